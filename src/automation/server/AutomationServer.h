// The automation server's socket: SCPI text over TCP on 127.0.0.1 only, one session per connection, every
// command run on the UI thread between other events. Lines are bounded: a longer line is dropped with
// -363 "Input buffer overrun" and the buffer never grows past the bound.
#pragma once

#include "automation/AutomationOptions.h"

#include <QObject>
#include <QString>

#include <memory>
#include <string>
#include <vector>

class QTcpServer;

namespace zorvat {

class TAutomationConnection;

class TAutomationServer : public QObject {
    Q_OBJECT

public:
    static constexpr qsizetype kMaxLineBytes = 16 * 1024 * 1024;
    // Answers waiting for a client that does not read them; past this its lines wait too.
    static constexpr qint64 kMaxPendingOutput = 32 * 1024 * 1024;
    // Complete lines run in one go before other events get their turn.
    static constexpr int kLinesPerTurn = 64;

    explicit TAutomationServer(QObject* parent = nullptr);
    ~TAutomationServer() override;

    // Listens on 127.0.0.1; port 0 takes any free port. On failure ErrorText says why.
    bool Listen(quint16 port);
    bool IsListening() const;
    quint16 Port() const;
    QString ErrorText() const { return Error; }
    int SessionCount() const { return static_cast<int>(Connections.size()); }
    // Ends the program through its normal shutdown (QCoreApplication::quit) when the last session
    // closes after one was opened ("/Automation").
    void SetQuitWhenLastSessionCloses(bool on) { QuitWhenIdle = on; }

signals:
    void LastSessionClosed();

private:
    void AcceptPending();
    void Closed(TAutomationConnection* connection);

    QTcpServer* Listener = nullptr; // owned as a child
    std::vector<std::unique_ptr<TAutomationConnection>> Connections;
    QString Error;
    bool QuitWhenIdle = false;
    bool HadSession = false;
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
