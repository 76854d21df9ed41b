#include "automation/server/AutomationServer.h"

#include "automation/ScpiLines.h"
#include "automation/ScpiParser.h"
#include "automation/ScpiSession.h"
#include "automation/server/SocketOwner.h"
#include "platform/Diagnostics.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace zorvat {

// One client: its socket, its session and its input cut into lines.
class TAutomationConnection {
public:
    TAutomationConnection(TAutomationServer& server, QTcpSocket* socket)
        : Server(server), Socket(socket),
          Splitter(static_cast<std::size_t>(TAutomationServer::kMaxLineBytes)) {
        // Qt stops reading from the system once this much waits unread, so a client that floods a
        // waiting session meets TCP back-pressure instead of a growing buffer.
        Socket->setReadBufferSize(1024 * 1024);
        // Answers are small and awaited one by one: send them at once.
        Socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        if (server.GetLimits().SendBufferBytes > 0)
            Socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption,
                                    server.GetLimits().SendBufferBytes);
        Session.OnResponse = [this](const std::string& text) {
            TurnOutput += static_cast<qint64>(text.size());
            if (Gone)
                return;
            Socket->write(text.data(), static_cast<qint64>(text.size()));
            // Out now rather than at the next turn of the event loop: the client is waiting for it.
            Socket->flush();
        };
        Session.OnResumed = [this] { Pump(); };
        QObject::connect(Socket, &QTcpSocket::readyRead, Socket, [this] { Pump(); });
        QObject::connect(Socket, &QTcpSocket::bytesWritten, Socket, [this] {
            if (Socket->bytesToWrite() <= Server.GetLimits().MaxPendingOutput / 2)
                Pump();
            Server.OutputDrained();
        });
        // A reset or closed client reads no answers: what it sent and is still queued is not run.
        QObject::connect(Socket, &QTcpSocket::disconnected, Socket, [this] { Drop(); });
        QObject::connect(Socket, &QTcpSocket::errorOccurred, Socket, [this](QAbstractSocket::SocketError) {
            if (Socket->state() != QAbstractSocket::ConnectedState)
                Drop();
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
    qint64 Unsent() const { return Gone ? 0 : Socket->bytesToWrite(); }

    // Reads what has arrived and runs complete lines until the turn ends, the session waits or the
    // output bounds hold it back. The scheduled turn runs what arrived meanwhile: reads and written
    // bytes do not start another.
    void Pump() {
        if (Gone || Pumping || TurnScheduled)
            return;
        Run();
    }

    // Runs again if it stopped for the total output bound.
    void Resume() {
        if (WaitsForOutput)
            ScheduleTurn();
    }

    // Its queued turn has come.
    void TakeTurn() {
        TurnScheduled = false;
        if (!Gone && !Pumping)
            Run();
    }

private:
    void Run() {
        // Writing an answer may report bytes written, which comes back here: the running turn goes on.
        Pumping = true;
        WaitsForOutput = false;
        QElapsedTimer clock;
        clock.start();
        TurnOutput = 0;
        int ran = 0;
        while (!Gone && !Session.IsWaiting()) {
            if (!Server.MayFormat(*this)) {
                // A client that does not read its answers is not served further until output drains.
                WaitsForOutput = true;
                break;
            }
            if (!Splitter.HasLine()) {
                if (Socket->bytesAvailable() <= 0)
                    break;
                Feed(Socket->read(256 * 1024));
                continue;
            }
            const TAutomationLimits& limits = Server.GetLimits();
            if (ran >= limits.LinesPerTurn || TurnOutput >= limits.OutputPerTurn ||
                clock.elapsed() >= limits.TurnMs) {
                ScheduleTurn();
                break;
            }
            ++ran;
            std::string line = Splitter.TakeLine();
            if (LooksLikeHttp(line)) {
                CloseForHttp();
                break;
            }
            Session.Execute(std::move(line));
        }
        Pumping = false;
    }

    // Nothing more of this client runs: what it sent is a web request, perhaps made by a page that a
    // browser shows, and its body may be SCPI.
    void CloseForHttp() {
        Diag("automation", DiagLevel::Warning,
             "An HTTP request reached the automation server from " +
                 Socket->peerAddress().toString().toStdString() + ":" + std::to_string(Socket->peerPort()) +
                 "; the connection was closed without running it");
        Drop();
        Socket->disconnectFromHost();
    }

    void ScheduleTurn() {
        if (TurnScheduled || Gone)
            return;
        TurnScheduled = true;
        Server.QueueTurn(this);
    }

    void Feed(const QByteArray& data) {
        const std::size_t overruns =
            Splitter.Feed(std::string_view(data.constData(), static_cast<std::size_t>(data.size())));
        for (std::size_t k = 0; k < overruns; ++k)
            Session.PushError(scpistd::kInputBufferOverrun,
                              std::string(scpistd::Message(scpistd::kInputBufferOverrun)));
    }

    void Drop() {
        Gone = true;
        Splitter.Clear();
    }

    TAutomationServer& Server;
    QTcpSocket* Socket; // owned: freed with deleteLater by the destructor
    TScpiSession Session;
    TScpiLineSplitter Splitter;
    qint64 TurnOutput = 0;
    bool Gone = false;
    bool Pumping = false;
    bool TurnScheduled = false;
    bool WaitsForOutput = false;
};

TAutomationServer::TAutomationServer(QObject* parent) : QObject(parent), Listener(new QTcpServer(this)) {
    connect(Listener, &QTcpServer::newConnection, this, [this] { AcceptPending(); });
}

TAutomationServer::~TAutomationServer() {
    Turns.clear();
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

QByteArray TAutomationServer::RefusalText() const {
    return QStringLiteral("Connection refused: the automation server already serves %1 clients\n")
        .arg(Limits.MaxConnections)
        .toUtf8();
}

qint64 TAutomationServer::PendingOutput() const {
    qint64 total = 0;
    for (const auto& c : Connections)
        total += c->Unsent();
    return total;
}

bool TAutomationServer::MayFormat(const TAutomationConnection& connection) const {
    const qint64 own = connection.Unsent();
    return own == 0 || (own <= Limits.MaxPendingOutput && PendingOutput() <= Limits.MaxTotalOutput);
}

void TAutomationServer::OutputDrained() {
    if (PendingOutput() > Limits.MaxTotalOutput)
        return;
    for (const auto& c : Connections)
        c->Resume();
}

void TAutomationServer::QueueTurn(TAutomationConnection* connection) {
    Turns.push_back(connection);
    PostTurn();
}

void TAutomationServer::PostTurn() {
    if (TurnPosted || Turns.empty())
        return;
    TurnPosted = true;
    // One turn per pass of the event loop: between two turns the loop reads every socket and paints, so
    // a client that just sent a line waits for one turn, not for one of every busy connection.
    QTimer::singleShot(0, this, [this] {
        TurnPosted = false;
        if (Turns.empty())
            return;
        TAutomationConnection* next = Turns.front();
        Turns.pop_front();
        next->TakeTurn();
        PostTurn();
    });
}

QByteArray TAutomationServer::ForeignClientText(QTcpSocket& socket) const {
    std::string why;
    const auto fd = static_cast<int>(socket.socketDescriptor());
    const std::optional<uid_t> owner = FindOwner ? FindOwner(fd, why) : ConnectedClientOwner(fd, why);
    if (!owner) {
        Diag("automation", DiagLevel::Warning, "A connection to the automation server was refused: " + why);
        return QStringLiteral("Connection refused: the automation server cannot tell which user this "
                              "connection belongs to (%1)\n")
            .arg(QString::fromStdString(why))
            .toUtf8();
    }
    if (*owner == ::geteuid())
        return {};
    return QStringLiteral("Connection refused: the automation server serves only the user who started the "
                          "program (uid %1), and this connection belongs to uid %2\n")
        .arg(::geteuid())
        .arg(*owner)
        .toUtf8();
}

void TAutomationServer::Refuse(QTcpSocket* socket, const QByteArray& text) {
    socket->setParent(this);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->write(text);
    // Closes once the line is out; whatever the client sends meanwhile is never read.
    socket->disconnectFromHost();
}

void TAutomationServer::AcceptPending() {
    while (QTcpSocket* socket = Listener->nextPendingConnection()) {
        if (const QByteArray foreign = ForeignClientText(*socket); !foreign.isEmpty()) {
            Refuse(socket, foreign);
            continue;
        }
        if (static_cast<int>(Connections.size()) >= Limits.MaxConnections) {
            Refuse(socket, RefusalText());
            continue;
        }
        Connections.push_back(std::make_unique<TAutomationConnection>(*this, socket));
        HadSession = true;
        TAutomationConnection* connection = Connections.back().get();
        // Queued: the connection is freed outside the socket's own signal.
        connect(
            socket, &QTcpSocket::disconnected, this, [this, connection] { Closed(connection); },
            Qt::QueuedConnection);
    }
}

void TAutomationServer::Closed(TAutomationConnection* connection) {
    std::erase(Turns, connection);
    std::erase_if(Connections, [connection](const auto& c) { return c.get() == connection; });
    OutputDrained();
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
