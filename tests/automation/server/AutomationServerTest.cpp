// The automation server's socket on loopback: sessions per connection, the line bound, a failed listen,
// the end of the last session, and the server under load (the connection limit, clients that flood, do not
// read or reset). Clients that must run beside the server's event loop are plain sockets on their own
// threads. Every wait and loop is bounded.
#include "automation/server/AutomationServer.h"
#include "automation/AutomationTestSupport.h"
#include "automation/server/SocketOwner.h"
#include "platform/Diagnostics.h"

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
#include <sys/wait.h>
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

// The bound for every single wait, in milliseconds. Longer phases use multiples of it.
constexpr int kWaitMs = 10000;

using SteadyClock = std::chrono::steady_clock;

// A blocking loopback client for a thread of its own. A small receive buffer keeps the system from
// swallowing answers that a client does not read, so they stay with the server.
class RawClient {
public:
    // The receive buffer is set before connect, because Linux takes the connection's buffer size
    // from the socket at that point. If connect fails, Connected stays false and the socket is
    // still closed by the destructor.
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
            // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE.
            const ssize_t n = ::send(Fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }

    // Reads what has arrived within waitMs; the number of complete lines it finished.
    int Drain(int waitMs) {
        // At most one recv of up to 64 KiB per call. A partial line waits in Pending for the next
        // call, and each newline moves the finished line, without its newline, into LastLine. A
        // timeout or a closed peer gives 0.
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
        // Polls in 10 ms steps. Only the last line finished in a step is returned.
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
        // Non-blocking. One copy of the line stays in flight, and out is refilled only once it has
        // been sent in full, so partial sends resume where they stopped. The loop ends on a poll
        // error or hang-up.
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
        // A zero linger time makes close send a reset. Fd becomes -1 so that the destructor does
        // not close it again.
        const linger hard{1, 0};
        ::setsockopt(Fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        ::close(Fd);
        Fd = -1;
    }

    std::string LastLine;

private:
    // True once poll reports any of the asked events. False on a poll error or the deadline.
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

    // -1 once Reset has closed it.
    int Fd = -1;
    bool Connected = false;
    // The bytes received after the last newline.
    std::string Pending;
};

// `count` units of `unit` in one line.
std::string Line(const std::string& unit, int count) {
    // For example, Line("*OPC?", 3) gives "*OPC?;*OPC?;*OPC?\n".
    std::string line;
    for (int k = 0; k < count; ++k)
        line += (k == 0 ? "" : ";") + unit;
    return line + "\n";
}

// Runs the server's event loop until done() holds; false after limitMs.
bool Serve(const std::function<bool()>& done, int limitMs) {
    // The server lives on this thread, so nothing is served unless this loop processes events.
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Bytes a loopback client sends before it reads; the first line it reads, or "" when the connection closed
// without one. Only system calls: it also runs in a forked child.
std::string SendAndReadLine(quint16 port, const std::string& bytes, int limitMs) {
    // A single send, with no retry for a partial send. Bytes are then read one at a time until a
    // newline, a close or about limitMs of polling in 10 ms steps. The newline is not part of the
    // result.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string line;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        for (int waited = 0; waited < limitMs; waited += 10) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0)
                continue;
            char c = 0;
            if (::recv(fd, &c, 1, 0) != 1 || c == '\n')
                break;
            line += c;
        }
    }
    ::close(fd);
    return line;
}

// The node tree over the core's own objects, so that queries such as *IDN? answer.
class AutomationServerTest : public AutomationFixture {
protected:
    // Port 0 lets the system choose. The tests read the port back from server.Port().
    AutomationServerTest() { EXPECT_TRUE(server.Listen(0)) << server.ErrorText().toStdString(); }

    // Qt sockets on the test thread: the connection completes only while the server also runs on
    // this thread, and waitForConnected allows for that.
    std::unique_ptr<QTcpSocket> Connect() {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, server.Port());
        EXPECT_TRUE(socket->waitForConnected(kWaitMs));
        return socket;
    }

    // Sends the bytes and returns the next answer line ("" when none came in time).
    static QByteArray Ask(QTcpSocket& socket, const QByteArray& bytes) {
        // Client and server share this thread, so the loop alternates writing, a turn for the
        // server and reading. trimmed drops the "\r\n" or "\n" at the end of the answer.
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
    // The unknown header FOO puts one error in a's queue only. b's queue stays empty, so each
    // connection has its own error queue.
    EXPECT_EQ(Ask(*a, "FOO\nSYST:ERR:COUN?\n"), "1");
    EXPECT_EQ(Ask(*b, "SYST:ERR?\r\n"), "0,\"No error\"");
    EXPECT_EQ(Ask(*a, "SYST:ERR?\n"), "-113,\"Undefined header\"");
    EXPECT_EQ(server.SessionCount(), 2);
}

TEST_F(AutomationServerTest, ALineOverTheBoundIsDroppedAndTheSessionGoesOn) {
    auto socket = Connect();
    // A line longer than kMaxLineBytes. Writing it can take a while, hence the longer bound.
    socket->write(QByteArray(TAutomationServer::kMaxLineBytes + 1024, 'A'));
    QElapsedTimer clock;
    clock.start();
    while (socket->bytesToWrite() > 0 && clock.elapsed() < 6 * kWaitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(socket->bytesToWrite(), 0);
    // The leading newline ends the overlong line. Its error is -363, and the session then answers
    // normally.
    EXPECT_EQ(Ask(*socket, "\nSYST:ERR?\n"), "-363,\"Input buffer overrun\"");
    EXPECT_EQ(Ask(*socket, "*OPC?\n"), "1");
}

TEST_F(AutomationServerTest, AFailedListenSaysWhereAndWhy) {
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    QString error;
    // The port is already held by another server. The failure message names that port.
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
    // One of two sessions closing is not announced.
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

    // The third connection gets the refusal text as its only line, is closed, and leaves the count
    // at 2. The text names the limit, here 2, between spaces.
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
        // Each flooder sends lines of 100 *IDN? queries, keeps reading the answers, and counts
        // itself once its first answer arrives. The probe starts only when all 20 are flooding.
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
    // Five single queries on a fresh connection. Each must be answered within 500 ms despite the
    // flood.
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
    // After stop, the loop gets 100 ms more so the flooders can finish their last exchange before
    // the threads are joined.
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
    // The server may hold at most 256 KiB of answers in total and 128 KiB per connection, and
    // sends at most 16 KiB per connection in each turn.
    limits.MaxTotalOutput = 256 * 1024;
    limits.MaxPendingOutput = 128 * 1024;
    limits.OutputPerTurn = 16 * 1024;
    // The system keeps no more than this per connection, so the answers stay with the server.
    limits.SendBufferBytes = 16 * 1024;
    server.SetLimits(limits);
    constexpr int kClients = 8;
    constexpr int kLines = 100;
    // The answer line has 2000 ones joined by 1999 semicolons: 3999 characters, plus the newline,
    // makes 4000 bytes.
    const std::string line = Line("*OPC?", 2000); // answers "1;1;...;1": 4000 bytes
    const quint16 port = server.Port();

    std::atomic<int> sent{0};
    std::atomic<bool> read{false};
    std::vector<std::atomic<int>> received(kClients);
    std::vector<std::string> last(kClients);
    std::vector<std::thread> clients;
    for (int k = 0; k < kClients; ++k) {
        clients.emplace_back([&, k, port] {
            // A 4 KiB receive buffer means the system takes only a little of each client's
            // answers.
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
    // The total may be exceeded by at most one turn's output plus one 4000-byte answer per client.
    // For 8 clients that is 256 KiB plus 8 x (16 KiB + 4000) bytes.
    EXPECT_LE(most, limits.MaxTotalOutput + kClients * (limits.OutputPerTurn + 4000));

    // A client with nothing unsent is still served.
    auto fresh = Connect();
    // Output held for the other clients does not delay a client that has nothing pending.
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
        // Every answer arrives once the clients read. The last line is the full 3999-character
        // answer.
        EXPECT_EQ(last[k].size(), 3999u) << "client " << k;
    }
}

// Written from Qt's message handler and read on the test thread, so it is atomic.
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
        // 3000 lines of 200 queries each, far more than the server runs before the reset arrives.
        // The client reads one answer and then resets.
        for (int n = 0; n < 3000; ++n)
            lines += Line("*OPC?", 200);
        raw.Send(lines, SteadyClock::now() + std::chrono::seconds(30));
        raw.ReadLine(SteadyClock::now() + std::chrono::seconds(10));
        raw.Reset();
        done = true;
    });
    notOpenWarnings = 0;
    // Lines still queued for the reset connection must not be run. Writing their answers to the
    // closed socket would log a Qt warning containing "not open".
    const QtMessageHandler previous = qInstallMessageHandler(CountNotOpen);
    EXPECT_TRUE(Serve([&] { return done && server.SessionCount() == 0; }, 6 * kWaitMs));
    Serve([] { return false; }, 200);
    qInstallMessageHandler(previous);
    client.join();
    EXPECT_EQ(notOpenWarnings, 0);
}

// ---- Who may connect ----

TEST_F(AutomationServerTest, AnHttpRequestClosesTheConnectionAndRunsNothingOfIt) {
    // 777 must differ from the present count, or a command that ran could not be told apart.
    const std::int32_t points = RangeOfChannel(0).GetNPoints();
    ASSERT_NE(points, 777);
    const std::string body = "SENS1:SWE:POIN 777\n";
    const struct {
        const char* What;
        std::string Bytes;
    } cases[] = {
        {"a browser's POST",
         "POST / HTTP/1.1\r\nHost: 127.0.0.1:5025\r\nContent-Type: text/plain\r\nContent-Length: " +
             std::to_string(body.size()) + "\r\n\r\n" + body},
        {"headers without a request line", "Host: 127.0.0.1\r\nOrigin: http://example.com\r\n\r\n" + body},
        {"a request line alone first", "GET /index.html HTTP/1.0\n" + body},
    };
    std::vector<std::string> notes;
    const ScopedDiagHandler diagnostics([&](std::string_view area, DiagLevel, std::string_view text) {
        if (area == "automation")
            notes.emplace_back(text);
    });
    // Each form is closed without a reply, the point count stays the same, and the "automation"
    // area logs exactly one note per case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        auto socket = Connect();
        socket->write(QByteArray::fromStdString(c.Bytes));
        EXPECT_TRUE(Serve([&] { return socket->state() == QAbstractSocket::UnconnectedState; }, kWaitMs))
            << "the server closes the connection";
        EXPECT_TRUE(socket->readAll().isEmpty()) << "nothing ran, so nothing answered";
        EXPECT_EQ(RangeOfChannel(0).GetNPoints(), points);
    }
    EXPECT_EQ(notes.size(), std::size(cases));
    EXPECT_TRUE(Serve([&] { return server.SessionCount() == 0; }, kWaitMs));
    // SCPI from the same user goes on being served.
    auto socket = Connect();
    // The same SENS1:SWE:POIN line sent as plain SCPI runs and reads back 777.
    EXPECT_EQ(Ask(*socket, QByteArray::fromStdString(body) + "SENS1:SWE:POIN?\n"), "777");
}

TEST_F(AutomationServerTest, AClientOfAnotherUserOrOfNoKnownUserIsRefusedBeforeItsLinesAreRead) {
    const std::int32_t points = RangeOfChannel(0).GetNPoints();
    const struct {
        const char* What;
        std::optional<uid_t> Owner;
        const char* Says;
        bool Logged;
    } cases[] = {
        {"another user", ::geteuid() + 1, "serves only the user who started the program", false},
        {"no owner found", std::nullopt, "cannot tell which user this connection belongs to (no row)", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // The lookup stands in for the kernel table. Another user is refused without a log note.
        // An unknown owner is refused with a note, and the refusal carries the reason "no row".
        server.SetOwnerLookup([&](int fd, std::string& why) -> std::optional<uid_t> {
            EXPECT_GE(fd, 0);
            why = "no row";
            return c.Owner;
        });
        std::vector<std::string> notes;
        const ScopedDiagHandler diagnostics([&](std::string_view area, DiagLevel, std::string_view text) {
            if (area == "automation")
                notes.emplace_back(text);
        });
        auto socket = Connect();
        socket->write("SENS1:SWE:POIN 777\n*OPC?\n");
        ASSERT_TRUE(Serve([&] { return socket->state() == QAbstractSocket::UnconnectedState; }, kWaitMs));
        // The reply ends with a newline, so splitting gives the refusal line and an empty part.
        const QList<QByteArray> lines = socket->readAll().split('\n');
        EXPECT_EQ(lines.size(), 2) << "one line, then the end";
        EXPECT_TRUE(lines.front().startsWith("Connection refused: ")) << lines.front().toStdString();
        EXPECT_TRUE(lines.front().contains(c.Says)) << lines.front().toStdString();
        EXPECT_EQ(notes.size(), c.Logged ? 1u : 0u);
        EXPECT_EQ(server.SessionCount(), 0);
        EXPECT_EQ(RangeOfChannel(0).GetNPoints(), points);
    }
}

TEST_F(AutomationServerTest, AProcessOfAnotherUserIsRefusedWhileTheProgramsUserIsServed) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "switching to another user needs root";
    const std::int32_t points = RangeOfChannel(0).GetNPoints();
    const quint16 port = server.Port();
    // Running as root, the child switches its group and user to 65534. It exits with 0 only if the
    // refusal it reads names that uid.
    const pid_t child = ::fork();
    if (child == 0) {
        // Only system calls from here: the parent's threads are not here to finish what they hold.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        const std::string line = SendAndReadLine(port, "SENS1:SWE:POIN 777\n*OPC?\n", kWaitMs);
        ::_exit(line.starts_with("Connection refused: ") && line.find("uid 65534") != std::string::npos ? 0
                                                                                                        : 1);
    }
    ASSERT_GT(child, 0);
    int status = -1;
    // The parent keeps serving while it polls the child without blocking.
    EXPECT_TRUE(Serve([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 2 * kWaitMs));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child read no refusal: " << status;
    EXPECT_EQ(RangeOfChannel(0).GetNPoints(), points);
    // A connection from the program's own user is still served afterwards.
    auto socket = Connect();
    EXPECT_EQ(Ask(*socket, "*OPC?\n"), "1");
}

TEST(SocketOwnerTest, TheClientsRowIsFoundByItsExactAddressPair) {
    // A client 127.0.0.1:40000 -> 127.0.0.1:5025 (uid 1000), the server's end of it (uid 0) and the
    // listening socket, in the kernel's notation; a dual-stack client in the IPv6 table.
    const std::string v4 =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0100007F:13A9 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1 1\n"
        "   1: 0100007F:9C40 0100007F:13A9 01 00000000:00000000 00:00000000 00000000  1000        0 2 1\n"
        "   2: 0100007F:13A9 0100007F:9C40 01 00000000:00000000 00:00000000 00000000     0        0 3 1\n";
    const std::string v6 =
        "  sl  local_address                         remote_address                        st tx_queue "
        "rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0000000000000000FFFF00000100007F:9C41 0000000000000000FFFF00000100007F:13A9 01 "
        "00000000:00000000 00:00000000 00000000  1001        0 4 1\n";
    const struct {
        const char* What;
        const std::string& Table;
        const char* Local;
        const char* Remote;
        std::optional<uid_t> Owner;
    } cases[] = {
        {"the client's end", v4, "0100007F:9C40", "0100007F:13A9", 1000},
        {"the server's end", v4, "0100007F:13A9", "0100007F:9C40", 0},
        {"another port", v4, "0100007F:9C41", "0100007F:13A9", std::nullopt},
        {"a dual-stack client", v6, "0000000000000000FFFF00000100007F:9C41",
         "0000000000000000ffff00000100007f:13a9", 1001},
        {"an empty table", "", "0100007F:9C40", "0100007F:13A9", std::nullopt},
    };
    // Both addresses must match a row exactly. The client and server ends of one connection
    // therefore give different owners, and a different port gives none. The dual-stack case shows
    // that hex digits match regardless of case, and an empty table gives none.
    for (const auto& c : cases)
        EXPECT_EQ(FindSocketOwner(c.Table, c.Local, c.Remote), c.Owner) << c.What;
}

TEST(SocketOwnerTest, ALoopbackClientOfThisProcessBelongsToItsUser) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), size), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    // bind used port 0, so getsockname reads back the port it chose, which connect then uses.
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), size), 0);
    const int accepted = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    std::string why;
    EXPECT_EQ(ConnectedClientOwner(accepted, why), ::geteuid()) << why;
    // Once the client's socket is gone no table lists it.
    const linger hard{1, 0};
    ::setsockopt(client, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(client);
    why.clear();
    // With the peer gone, the lookup finds no owner and explains why in `why`.
    EXPECT_EQ(ConnectedClientOwner(accepted, why), std::nullopt);
    EXPECT_FALSE(why.empty());
    ::close(accepted);
    ::close(listener);
}

} // namespace
} // namespace zorvat::test

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The Qt sockets and the server's event processing need a QCoreApplication for the whole run.
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
