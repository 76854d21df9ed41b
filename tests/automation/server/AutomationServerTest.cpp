// The automation server's socket on loopback: sessions per connection, the line bound, a failed listen,
// and the end of the last session. Every wait is bounded.
#include "automation/server/AutomationServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>

namespace zorvat::test {
namespace {

constexpr int kWaitMs = 10000;

class AutomationServerTest : public ::testing::Test {
protected:
    AutomationServerTest() { EXPECT_TRUE(server.Listen(0)) << server.ErrorText().toStdString(); }

    std::unique_ptr<QTcpSocket> Connect() {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, server.Port());
        EXPECT_TRUE(socket->waitForConnected(kWaitMs));
        return socket;
    }

    // Sends the bytes and returns the next answer line ("" when none came in time).
    static QByteArray Ask(QTcpSocket& socket, const QByteArray& bytes) {
        socket.write(bytes);
        QElapsedTimer clock;
        clock.start();
        while (!socket.canReadLine() && clock.elapsed() < kWaitMs) {
            socket.waitForBytesWritten(10);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            socket.waitForReadyRead(10);
        }
        return socket.readLine().trimmed();
    }

    TAutomationServer server;
};

TEST_F(AutomationServerTest, EachConnectionHasItsOwnSession) {
    auto a = Connect();
    auto b = Connect();
    EXPECT_EQ(Ask(*a, "FOO\nSYST:ERR:COUN?\n"), "1");
    EXPECT_EQ(Ask(*b, "SYST:ERR?\r\n"), "0,\"No error\"");
    EXPECT_EQ(Ask(*a, "SYST:ERR?\n"), "-113,\"Undefined header\"");
    EXPECT_EQ(server.SessionCount(), 2);
}

TEST_F(AutomationServerTest, ALineOverTheBoundIsDroppedAndTheSessionGoesOn) {
    auto socket = Connect();
    socket->write(QByteArray(TAutomationServer::kMaxLineBytes + 1024, 'A'));
    QElapsedTimer clock;
    clock.start();
    while (socket->bytesToWrite() > 0 && clock.elapsed() < 6 * kWaitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(socket->bytesToWrite(), 0);
    EXPECT_EQ(Ask(*socket, "\nSYST:ERR?\n"), "-363,\"Input buffer overrun\"");
    EXPECT_EQ(Ask(*socket, "*OPC?\n"), "1");
}

TEST_F(AutomationServerTest, AFailedListenSaysWhereAndWhy) {
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    QString error;
    std::unique_ptr<TAutomationServer> second(StartAutomationServer(taken.serverPort(), nullptr, &error));
    EXPECT_FALSE(second->IsListening());
    EXPECT_TRUE(error.contains(QString::number(taken.serverPort()))) << error.toStdString();
}

TEST_F(AutomationServerTest, TheLastSessionClosingIsAnnounced) {
    QSignalSpy closed(&server, &TAutomationServer::LastSessionClosed);
    auto a = Connect();
    auto b = Connect();
    EXPECT_EQ(Ask(*a, "*OPC?\n"), "1");
    EXPECT_EQ(Ask(*b, "*OPC?\n"), "1");
    a->disconnectFromHost();
    QElapsedTimer clock;
    clock.start();
    while (server.SessionCount() > 1 && clock.elapsed() < kWaitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(closed.count(), 0);
    b->disconnectFromHost();
    EXPECT_TRUE(closed.wait(kWaitMs));
    EXPECT_EQ(server.SessionCount(), 0);
}

} // namespace
} // namespace zorvat::test

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
