// The program with its automation server on a free port and clients on real sockets, for the window tests
// that also script the program.
#pragma once

#include "AppTestSupport.h"

#include "automation/AutomationOptions.h"
#include "automation/server/AutomationServer.h"

#include <QObject>
#include <QTcpSocket>

#include <memory>
#include <string>

namespace zorvat::test {

class ScriptedProgramFixture : public ProgramFixture {
protected:
    // Generous: under the sanitizers a calibration standard's sweep alone takes seconds.
    static constexpr int kAnswerMs = 30000;

    // Starts the server as "/Port=0" does; null, failing the test, when it does not listen.
    TAutomationServer* Serve() {
        QString error;
        server = StartAutomation(ParseAutomationSwitches({"/Port=0"}), "zorvat", &serverOwner, &error);
        if (server == nullptr || !server->IsListening()) {
            ADD_FAILURE() << "the automation server does not listen: " << error.toStdString();
            return nullptr;
        }
        return server;
    }
    // A client connected to the server that Serve started.
    std::unique_ptr<QTcpSocket> ConnectClient() {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost("127.0.0.1", server->Port());
        EXPECT_TRUE(WaitFor([&] { return socket->state() == QAbstractSocket::ConnectedState; }, 5000));
        return socket;
    }

    static void Send(QTcpSocket& socket, const std::string& line) {
        socket.write(QByteArray::fromStdString(line + "\n"));
        socket.flush();
    }
    // The next answer line without its terminator.
    static std::string Answer(QTcpSocket& socket) {
        if (!WaitFor([&] { return socket.canReadLine(); }, kAnswerMs))
            return "(no answer)";
        return socket.readLine().trimmed().toStdString();
    }
    static std::string Ask(QTcpSocket& socket, const std::string& line) {
        Send(socket, line);
        return Answer(socket);
    }

    // Members of this fixture go before the program does: the server never outlives it.
    QObject serverOwner;
    TAutomationServer* server = nullptr; // owned by serverOwner
};

} // namespace zorvat::test
