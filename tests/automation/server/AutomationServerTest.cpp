// The automation server's socket on loopback: sessions per connection, the line bound, a failed listen,
// the end of the last session, and the server under load (the connection limit, clients that flood, do not
// read or reset). Clients that must run beside the server's event loop are plain sockets on their own
// threads. Every wait and loop is bounded.
#include "automation/server/AutomationServer.h"
#include "automation/AutomationTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace zorvat::test {
namespace {

constexpr int kWaitMs = 10000;

using SteadyClock = std::chrono::steady_clock;

// A blocking loopback client for a thread of its own. A small receive buffer keeps the system from
// swallowing answers that a client does not read, so they stay with the server.
class RawClient {
public:
    explicit RawClient(quint16 port, int receiveBuffer = 0) {
        Fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer > 0)
            ::setsockopt(Fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        Connected = ::connect(Fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawClient() {
        if (Fd >= 0)
            ::close(Fd);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool IsConnected() const { return Connected; }

    // Sends all bytes; false when the connection fails or stays full past the deadline.
    bool Send(const std::string& bytes, SteadyClock::time_point deadline) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            if (!WaitFor(POLLOUT, deadline))
                return false;
            const ssize_t n = ::send(Fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }

    // Reads what has arrived within waitMs; the number of complete lines it finished.
    int Drain(int waitMs) {
        pollfd p{Fd, POLLIN, 0};
        if (::poll(&p, 1, waitMs) <= 0)
            return 0;
        char buffer[65536];
        const ssize_t n = ::recv(Fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0)
            return 0;
        int lines = 0;
        for (ssize_t k = 0; k < n; ++k) {
            if (buffer[k] == '\n') {
                ++lines;
                LastLine = std::move(Pending);
                Pending.clear();
            } else {
                Pending += buffer[k];
            }
        }
        return lines;
    }

    // The next answer line, or "" after the deadline.
    std::string ReadLine(SteadyClock::time_point deadline) {
        while (SteadyClock::now() < deadline) {
            if (Drain(10) > 0)
                return LastLine;
        }
        return "";
    }

    // Sends `line` over and over and reads what comes back, until stop or the deadline; calls answered
    // after the first complete answer.
    void Flood(const std::string& line, const std::atomic<bool>& stop, SteadyClock::time_point deadline,
               const std::function<void()>& answered) {
        std::string out;
        bool first = true;
        while (!stop && SteadyClock::now() < deadline) {
            pollfd p{Fd, POLLIN | POLLOUT, 0};
            if (::poll(&p, 1, 10) < 0 || (p.revents & (POLLERR | POLLHUP)) != 0)
                return;
            if ((p.revents & POLLOUT) != 0) {
                if (out.empty())
                    out = line;
                const ssize_t n = ::send(Fd, out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0)
                    out.erase(0, static_cast<std::size_t>(n));
            }
            if ((p.revents & POLLIN) != 0 && Drain(0) > 0 && first) {
                first = false;
                answered();
            }
        }
    }

    // Closes with a reset instead of an orderly end.
    void Reset() {
        const linger hard{1, 0};
        ::setsockopt(Fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        ::close(Fd);
        Fd = -1;
    }

    std::string LastLine;

private:
    bool WaitFor(short events, SteadyClock::time_point deadline) {
        while (SteadyClock::now() < deadline) {
            pollfd p{Fd, events, 0};
            const int ready = ::poll(&p, 1, 10);
            if (ready < 0)
                return false;
            if (ready > 0)
                return (p.revents & events) != 0;
        }
        return false;
    }

    int Fd = -1;
    bool Connected = false;
    std::string Pending;
};

// `count` units of `unit` in one line.
std::string Line(const std::string& unit, int count) {
    std::string line;
    for (int k = 0; k < count; ++k)
        line += (k == 0 ? "" : ";") + unit;
    return line + "\n";
}

// Runs the server's event loop until done() holds; false after limitMs.
bool Serve(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The node tree over the core's own objects, so that queries such as *IDN? answer.
class AutomationServerTest : public AutomationFixture {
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

TEST_F(AutomationServerTest, AClientPastTheConnectionLimitIsToldSoAndClosed) {
    TAutomationLimits limits;
    limits.MaxConnections = 2;
    server.SetLimits(limits);
    auto a = Connect();
    auto b = Connect();
    EXPECT_EQ(Ask(*a, "*OPC?\n"), "1");
    EXPECT_EQ(Ask(*b, "*OPC?\n"), "1");

    auto refused = Connect();
    EXPECT_EQ(Ask(*refused, "*OPC?\n"), server.RefusalText().trimmed());
    EXPECT_TRUE(Serve([&] { return refused->state() == QAbstractSocket::UnconnectedState; }, kWaitMs));
    EXPECT_EQ(server.SessionCount(), 2);
    EXPECT_TRUE(server.RefusalText().contains(" 2 ")) << server.RefusalText().toStdString();

    // A place that frees is taken by the next client.
    a->disconnectFromHost();
    ASSERT_TRUE(Serve([&] { return server.SessionCount() == 1; }, kWaitMs));
    auto next = Connect();
    EXPECT_EQ(Ask(*next, "*OPC?\n"), "1");
    EXPECT_EQ(Ask(*b, "*OPC?\n"), "1");
}

TEST_F(AutomationServerTest, AnotherClientIsAnsweredWhileTwentyFlood) {
    constexpr int kFlooders = 20;
    const quint16 port = server.Port();
    std::atomic<bool> stop{false};
    std::atomic<int> flooding{0};
    std::vector<std::thread> flooders;
    // Each sends lines whose answers are long to format and reads them back, as fast as it can.
    for (int k = 0; k < kFlooders; ++k) {
        flooders.emplace_back([&, port] {
            RawClient client(port);
            client.Flood(Line("*IDN?", 100), stop, SteadyClock::now() + std::chrono::seconds(60),
                         [&] { ++flooding; });
        });
    }
    EXPECT_TRUE(Serve([&] { return flooding == kFlooders; }, 6 * kWaitMs)) << flooding << " flooding";

    std::atomic<bool> probed{false};
    std::vector<double> answerMs;
    std::string answer;
    std::thread probe([&, port] {
        RawClient client(port);
        for (int k = 0; k < 5; ++k) {
            const auto asked = SteadyClock::now();
            client.Send("*IDN?\n", asked + std::chrono::seconds(10));
            answer = client.ReadLine(asked + std::chrono::seconds(10));
            answerMs.push_back(std::chrono::duration<double, std::milli>(SteadyClock::now() - asked).count());
        }
        probed = true;
    });
    EXPECT_TRUE(Serve([&] { return probed.load(); }, 6 * kWaitMs));
    stop = true;
    Serve([] { return false; }, 100);
    probe.join();
    for (auto& t : flooders)
        t.join();

    EXPECT_FALSE(answer.empty());
    ASSERT_EQ(answerMs.size(), 5u);
    for (double ms : answerMs)
        EXPECT_LT(ms, 500) << "an answer took " << ms << " ms with " << kFlooders << " clients flooding";
}

TEST_F(AutomationServerTest, AnswersForClientsThatDoNotReadStayWithinTheTotalAndAllArriveLater) {
    TAutomationLimits limits;
    limits.MaxTotalOutput = 256 * 1024;
    limits.MaxPendingOutput = 128 * 1024;
    limits.OutputPerTurn = 16 * 1024;
    // The system keeps no more than this per connection, so the answers stay with the server.
    limits.SendBufferBytes = 16 * 1024;
    server.SetLimits(limits);
    constexpr int kClients = 8;
    constexpr int kLines = 100;
    const std::string line = Line("*OPC?", 2000); // answers "1;1;...;1": 4000 bytes
    const quint16 port = server.Port();

    std::atomic<int> sent{0};
    std::atomic<bool> read{false};
    std::vector<std::atomic<int>> received(kClients);
    std::vector<std::string> last(kClients);
    std::vector<std::thread> clients;
    for (int k = 0; k < kClients; ++k) {
        clients.emplace_back([&, k, port] {
            RawClient client(port, 4096);
            std::string lines;
            for (int n = 0; n < kLines; ++n)
                lines += line;
            if (client.Send(lines, SteadyClock::now() + std::chrono::seconds(30)))
                ++sent;
            // Reads nothing until told to.
            const auto end = SteadyClock::now() + std::chrono::seconds(60);
            while (!read && SteadyClock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            while (received[k] < kLines && SteadyClock::now() < end)
                received[k] += client.Drain(10);
            last[k] = client.LastLine;
        });
    }
    // Serves until the answers stop moving past the total: what the clients' systems take is taken, the
    // rest is held back.
    qint64 most = 0;
    qint64 previous = -1;
    QElapsedTimer still;
    still.start();
    Serve(
        [&] {
            const qint64 pending = server.PendingOutput();
            most = std::max(most, pending);
            if (pending != previous) {
                previous = pending;
                still.restart();
            }
            return sent == kClients && pending > limits.MaxTotalOutput && still.elapsed() > 500;
        },
        6 * kWaitMs);
    EXPECT_EQ(sent, kClients);
    EXPECT_GT(most, limits.MaxTotalOutput) << "the clients took the answers: the test shows nothing";
    EXPECT_LE(most, limits.MaxTotalOutput + kClients * (limits.OutputPerTurn + 4000));

    // A client with nothing unsent is still served.
    auto fresh = Connect();
    EXPECT_EQ(Ask(*fresh, "*OPC?\n"), "1");

    read = true;
    EXPECT_TRUE(Serve(
        [&] {
            for (int k = 0; k < kClients; ++k) {
                if (received[k] < kLines)
                    return false;
            }
            return true;
        },
        6 * kWaitMs));
    for (auto& t : clients)
        t.join();
    for (int k = 0; k < kClients; ++k) {
        EXPECT_EQ(received[k].load(), kLines) << "client " << k;
        EXPECT_EQ(last[k].size(), 3999u) << "client " << k;
    }
}

std::atomic<int> notOpenWarnings{0};

void CountNotOpen(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (message.contains("not open"))
        ++notOpenWarnings;
}

TEST_F(AutomationServerTest, TheQueuedLinesOfAResetClientAreNotRun) {
    const quint16 port = server.Port();
    std::atomic<bool> done{false};
    std::thread client([&, port] {
        RawClient raw(port);
        std::string lines;
        for (int n = 0; n < 3000; ++n)
            lines += Line("*OPC?", 200);
        raw.Send(lines, SteadyClock::now() + std::chrono::seconds(30));
        raw.ReadLine(SteadyClock::now() + std::chrono::seconds(10));
        raw.Reset();
        done = true;
    });
    notOpenWarnings = 0;
    const QtMessageHandler previous = qInstallMessageHandler(CountNotOpen);
    EXPECT_TRUE(Serve([&] { return done && server.SessionCount() == 0; }, 6 * kWaitMs));
    Serve([] { return false; }, 200);
    qInstallMessageHandler(previous);
    client.join();
    EXPECT_EQ(notOpenWarnings, 0);
}

} // namespace
} // namespace zorvat::test

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
