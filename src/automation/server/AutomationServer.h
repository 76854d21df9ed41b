// The automation server's socket: SCPI text over TCP on 127.0.0.1 only, one session per connection, every
// command run on the UI thread between other events. Lines are bounded: a longer line is dropped with
// -363 "Input buffer overrun" and the buffer never grows past the bound. Under load the server stays
// bounded and fair: a client past the connection limit is told so and closed, unsent answers are bounded
// per connection and in total, and each connection's turn ends after a few lines, a megabyte of answers or
// a few milliseconds, so that other clients and the window get theirs. The lines of a client that went
// away are dropped unrun.
// A client may do whatever the program's user may (store, copy and delete files, set the clock), so only
// that user is served: a connection whose socket belongs to another user, or whose owner cannot be found,
// reads one line that says why and is closed before anything it sent is read. A connection whose line
// reads as HTTP (a page in a browser sending to the loopback port) is closed without running it.
#pragma once

#include "automation/AutomationOptions.h"

#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

class QTcpServer;
class QTcpSocket;

namespace zorvat {

class TAutomationConnection;

// What the server allows its clients under load.
struct TAutomationLimits {
    // Connections served at once; the next client reads the refusal line and is closed.
    int MaxConnections = 32;
    // Answers waiting for a client that does not read them; past this its lines wait too.
    qint64 MaxPendingOutput = 32 * 1024 * 1024;
    // Answers waiting in all connections together; past this only a connection with nothing unsent runs
    // lines, so the total stays within this plus one turn's answers per connection.
    qint64 MaxTotalOutput = 64 * 1024 * 1024;
    // A connection's turn: at most LinesPerTurn lines, and it ends after the line that brings its answers
    // to OutputPerTurn bytes or runs past TurnMs, so that the other clients and the window get theirs.
    int LinesPerTurn = 64;
    qint64 OutputPerTurn = 1024 * 1024;
    int TurnMs = 2;
    // The system's send buffer of each connection; 0 leaves it to the system, which grows it as needed.
    int SendBufferBytes = 0;
};

class TAutomationServer : public QObject {
    Q_OBJECT

public:
    static constexpr qsizetype kMaxLineBytes = 16 * 1024 * 1024;
    explicit TAutomationServer(QObject* parent = nullptr);
    ~TAutomationServer() override;

    // Listens on 127.0.0.1; port 0 takes any free port. On failure ErrorText says why.
    bool Listen(quint16 port);
    bool IsListening() const;
    quint16 Port() const;
    QString ErrorText() const { return Error; }
    int SessionCount() const { return static_cast<int>(Connections.size()); }
    // For connections and turns that start afterwards.
    void SetLimits(const TAutomationLimits& limits) { Limits = limits; }
    const TAutomationLimits& GetLimits() const { return Limits; }
    // The line a client past the limit reads before its connection closes.
    QByteArray RefusalText() const;
    // Answers not yet handed to the system, over all connections.
    qint64 PendingOutput() const;
    // Finds the owner of an accepted connection's client end (nullopt with the reason when it cannot);
    // ConnectedClientOwner unless replaced.
    using OwnerLookup = std::function<std::optional<uid_t>(int fd, std::string& why)>;
    void SetOwnerLookup(OwnerLookup lookup) { FindOwner = std::move(lookup); }
    // Ends the program through its normal shutdown (QCoreApplication::quit) when the last session
    // closes after one was opened ("/Automation").
    void SetQuitWhenLastSessionCloses(bool on) { QuitWhenIdle = on; }

signals:
    void LastSessionClosed();

private:
    friend class TAutomationConnection;

    void AcceptPending();
    // The refusal line for a client that is not the program's user, or "" for one that is.
    QByteArray ForeignClientText(QTcpSocket& socket) const;
    void Refuse(QTcpSocket* socket, const QByteArray& text);
    void Closed(TAutomationConnection* connection);
    // A connection may run its next line: one with nothing unsent always may, others within their own
    // bound and the total.
    bool MayFormat(const TAutomationConnection& connection) const;
    // Output went out (or a connection closed): connections that waited for the total run again.
    void OutputDrained();
    // Connections whose turn ended with work left take their next turns in order, one per pass of the
    // event loop.
    void QueueTurn(TAutomationConnection* connection);
    void PostTurn();

    QTcpServer* Listener = nullptr; // owned as a child
    std::vector<std::unique_ptr<TAutomationConnection>> Connections;
    QString Error;
    bool QuitWhenIdle = false;
    bool HadSession = false;
    TAutomationLimits Limits;
    OwnerLookup FindOwner;
    std::deque<TAutomationConnection*> Turns; // not owned: members of Connections
    bool TurnPosted = false;
};

// The main window's start-up hook: starts the server on 127.0.0.1:port (0 = any free port) and prints
// the port it took on standard output. A failed listen is returned in `error` with the server not
// listening; the program runs on without automation.
TAutomationServer* StartAutomationServer(int port, QObject* parent, QString* error = nullptr);

// The same for the start-up words: the server on their port, ending the program with the last session
// under "/Automation", and for a plain start the registration record written anew with the program's
// path and the port taken. Failures land in `error`; the program runs on.
TAutomationServer* StartAutomation(const TAutomationSwitches& switches, const std::string& programPath,
                                   QObject* parent, QString* error = nullptr);

} // namespace zorvat
