#include "automation/server/AutomationServer.h"

#include "automation/ScpiParser.h"
#include "automation/ScpiSession.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>
#include <deque>

namespace zorvat {

// One client: its socket, its session and the bytes of the line not yet complete.
class TAutomationConnection {
public:
    explicit TAutomationConnection(QTcpSocket* socket) : Socket(socket) {
        // Qt stops reading from the system once this much waits unread, so a client that floods a
        // waiting session meets TCP back-pressure instead of a growing buffer.
        Socket->setReadBufferSize(1024 * 1024);
        // Answers are small and awaited one by one: send them at once.
        Socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        Session.OnResponse = [this](const std::string& text) {
            Socket->write(text.data(), static_cast<qint64>(text.size()));
            // Out now rather than at the next turn of the event loop: the client is waiting for it.
            Socket->flush();
        };
        Session.OnResumed = [this] { Pump(); };
        QObject::connect(Socket, &QTcpSocket::readyRead, Socket, [this] { Pump(); });
        QObject::connect(Socket, &QTcpSocket::bytesWritten, Socket, [this] {
            if (Socket->bytesToWrite() <= TAutomationServer::kMaxPendingOutput / 2)
                Pump();
        });
    }
    ~TAutomationConnection() {
        Session.OnResponse = nullptr;
        Session.OnResumed = nullptr;
        Socket->disconnect();
        Socket->abort();
        Socket->deleteLater();
    }
    QTcpSocket* GetSocket() const { return Socket; }

private:
    // Reads what has arrived and runs the complete lines, a few per turn of the event loop.
    void Pump() {
        int ran = 0;
        // A client that does not read its answers is not served further until it does.
        while (!Session.IsWaiting() && Socket->bytesToWrite() <= TAutomationServer::kMaxPendingOutput) {
            if (Lines.empty()) {
                if (Socket->bytesAvailable() <= 0)
                    return;
                Feed(Socket->read(256 * 1024));
                continue;
            }
            if (ran == TAutomationServer::kLinesPerTurn) {
                QTimer::singleShot(0, Socket, [this] { Pump(); });
                return;
            }
            std::string line = std::move(Lines.front());
            Lines.pop_front();
            ++ran;
            Session.Execute(std::move(line));
        }
    }

    void Feed(const QByteArray& data) {
        qsizetype pos = 0;
        while (pos < data.size()) {
            const qsizetype newline = data.indexOf('\n', pos);
            const qsizetype end = newline < 0 ? data.size() : newline;
            const qsizetype length = end - pos;
            if (Discarding) {
                Discarding = newline < 0;
            } else if (static_cast<qsizetype>(Partial.size()) + length > TAutomationServer::kMaxLineBytes) {
                Session.PushError(scpistd::kInputBufferOverrun,
                                  std::string(scpistd::Message(scpistd::kInputBufferOverrun)));
                Partial.clear();
                Partial.shrink_to_fit();
                Discarding = newline < 0;
            } else {
                Partial.append(data.constData() + pos, static_cast<std::size_t>(length));
                if (newline >= 0) {
                    if (!Partial.empty() && Partial.back() == '\r')
                        Partial.pop_back();
                    Lines.push_back(std::move(Partial));
                    Partial.clear();
                }
            }
            pos = end + 1;
        }
    }

    QTcpSocket* Socket; // owned: freed with deleteLater by the destructor
    TScpiSession Session;
    std::string Partial;
    std::deque<std::string> Lines;
    bool Discarding = false;
};

TAutomationServer::TAutomationServer(QObject* parent) : QObject(parent), Listener(new QTcpServer(this)) {
    connect(Listener, &QTcpServer::newConnection, this, [this] { AcceptPending(); });
}

TAutomationServer::~TAutomationServer() {
    Connections.clear();
}

bool TAutomationServer::Listen(quint16 port) {
    if (Listener->listen(QHostAddress::LocalHost, port)) {
        Error.clear();
        return true;
    }
    Error = QStringLiteral("The automation server cannot listen on 127.0.0.1:%1: %2")
                .arg(port)
                .arg(Listener->errorString());
    return false;
}

bool TAutomationServer::IsListening() const {
    return Listener->isListening();
}

quint16 TAutomationServer::Port() const {
    return Listener->serverPort();
}

void TAutomationServer::AcceptPending() {
    while (QTcpSocket* socket = Listener->nextPendingConnection()) {
        Connections.push_back(std::make_unique<TAutomationConnection>(socket));
        HadSession = true;
        TAutomationConnection* connection = Connections.back().get();
        // Queued: the connection is freed outside the socket's own signal.
        connect(
            socket, &QTcpSocket::disconnected, this, [this, connection] { Closed(connection); },
            Qt::QueuedConnection);
    }
}

void TAutomationServer::Closed(TAutomationConnection* connection) {
    std::erase_if(Connections, [connection](const auto& c) { return c.get() == connection; });
    if (!Connections.empty() || !HadSession)
        return;
    emit LastSessionClosed();
    if (QuitWhenIdle)
        QCoreApplication::quit();
}

namespace {

TAutomationServer* MakeListening(int port, QObject* parent, QString* error) {
    auto* server = new TAutomationServer(parent);
    if (port < 0 || port > 65535 || !server->Listen(static_cast<quint16>(port))) {
        const QString text = server->ErrorText().isEmpty()
                                 ? QStringLiteral("Invalid automation port %1").arg(port)
                                 : server->ErrorText();
        if (error != nullptr)
            *error = text;
    }
    return server;
}

// The port taken, for whoever started the program (port 0 picks one); the last step of the start.
void Announce(const TAutomationServer& server) {
    if (!server.IsListening())
        return;
    std::printf("SCPI server on 127.0.0.1:%u\n", static_cast<unsigned>(server.Port()));
    std::fflush(stdout);
}

} // namespace

TAutomationServer* StartAutomationServer(int port, QObject* parent, QString* error) {
    TAutomationServer* server = MakeListening(port, parent, error);
    Announce(*server);
    return server;
}

TAutomationServer* StartAutomation(const TAutomationSwitches& switches, const std::string& programPath,
                                   QObject* parent, QString* error) {
    TAutomationServer* server = MakeListening(switches.Port, parent, error);
    server->SetQuitWhenLastSessionCloses(switches.Automation);
    if (server->IsListening() && switches.WritesRecord()) {
        std::string message;
        if (!WriteAutomationRecord(programPath, server->Port(), message) && error != nullptr)
            *error = QString::fromStdString(message);
    }
    Announce(*server);
    return server;
}

} // namespace zorvat
