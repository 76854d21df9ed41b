// The program itself, started in demo mode with its own data, state and runtime folders, and ended by a
// signal: the shutdown runs as for a closed window, and a failure in it is reported without a window.
#include "platform/IniFile.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace zorvat::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// The program under test as a child process; killed if a test leaves it running.
class RunningProgram {
public:
    // fileSizeLimit: the kernel's limit on the size of a file the program writes (0: none); SIGXFSZ keeps
    // its default action, which ends a program that does not ignore it.
    RunningProgram(const TempDir& home, int port, rlim_t fileSizeLimit = 0) : port_(port) {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            if (!entry.starts_with("XDG_") && !entry.starts_with("HOME=") &&
                !entry.starts_with("QT_QPA_PLATFORM="))
                env.push_back(entry);
        }
        env.push_back("HOME=" + home.Path());
        env.push_back("XDG_DATA_HOME=" + home / "data");
        env.push_back("XDG_STATE_HOME=" + home / "state");
        env.push_back("XDG_CONFIG_HOME=" + home / "config");
        env.push_back("XDG_RUNTIME_DIR=" + home / "run");
        env.push_back("QT_QPA_PLATFORM=offscreen");
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string program = ZORVAT_PROGRAM, name = "zorvat", demo = "DemoMode", english = "English";
        std::string portSwitch = "/Port=" + std::to_string(port);
        char* argv[] = {name.data(), demo.data(), english.data(), portSwitch.data(), nullptr};
        const std::string output = home / "output.txt";

        pid_ = ::fork();
        if (pid_ == 0) {
            // Only async-signal-safe calls between fork and exec.
            const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(out, 1);
            ::dup2(out, 2);
            if (fileSizeLimit > 0) {
                struct sigaction byDefault {};
                byDefault.sa_handler = SIG_DFL;
                ::sigaction(SIGXFSZ, &byDefault, nullptr);
                rlimit limit{fileSizeLimit, fileSizeLimit};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            ::execve(program.c_str(), argv, envp.data());
            ::_exit(127);
        }
    }
    ~RunningProgram() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    // Whether the deferred start has run: channel 1 answers over SCPI (its view exists only then).
    bool WaitUntilStarted(std::chrono::seconds limit) {
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            if (Exited(std::chrono::milliseconds(0)))
                return false;
            if (const auto answer = Ask("SENS1:FREQ:STAR?\nSYST:ERR?\n"); answer && answer->starts_with("0,"))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return false;
    }

    // True when the program ended within the limit; its status is then kept.
    bool Exited(std::chrono::milliseconds limit) {
        if (status_)
            return true;
        const auto end = Clock::now() + limit;
        do {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                status_ = status;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } while (Clock::now() < end);
        return false;
    }

    void Signal(int signal) const { ::kill(pid_, signal); }
    int Status() const { return *status_; }

    // Sends the lines and returns the answer line that holds a quote (the error queue's), if any arrives.
    std::optional<std::string> Ask(const std::string& lines) const {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port_));
        std::optional<std::string> found;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::send(fd, lines.data(), lines.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(lines.size())) {
            std::string received;
            const auto end = Clock::now() + std::chrono::seconds(5);
            while (!found && Clock::now() < end) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 100) <= 0)
                    continue;
                char buffer[256];
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                received.append(buffer, static_cast<std::size_t>(n));
                std::size_t start = 0;
                for (std::size_t nl = received.find('\n'); nl != std::string::npos;
                     start = nl + 1, nl = received.find('\n', start)) {
                    const std::string line = received.substr(start, nl - start);
                    if (line.find('"') != std::string::npos)
                        found = line;
                }
            }
        }
        ::close(fd);
        return found;
    }

private:
    int port_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// A client of the program's automation server that keeps its connection.
class LoopbackClient {
public:
    explicit LoopbackClient(int port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~LoopbackClient() { ::close(fd_); }
    LoopbackClient(const LoopbackClient&) = delete;
    LoopbackClient& operator=(const LoopbackClient&) = delete;

    bool Send(const std::string& line) const {
        const std::string bytes = line + "\n";
        return connected_ &&
               ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // Whether an answer has arrived and waits to be read.
    bool HasAnswer() const {
        pollfd p{fd_, POLLIN, 0};
        return !received_.empty() || ::poll(&p, 1, 0) > 0;
    }
    // The next answer line, or "" when none came within the limit.
    std::string Ask(const std::string& line, std::chrono::seconds limit = std::chrono::seconds(30)) {
        if (!Send(line))
            return "";
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            if (const auto nl = received_.find('\n'); nl != std::string::npos) {
                std::string answer = received_.substr(0, nl);
                received_.erase(0, nl + 1);
                return answer;
            }
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            received_.append(buffer, static_cast<std::size_t>(n));
        }
        return "";
    }

private:
    int fd_;
    bool connected_ = false;
    std::string received_;
};

class SignalShutdownTest : public ::testing::Test {
protected:
    // An autosave of two channels that the program recalls at start, which switches autosave on.
    std::string WriteAutosave() {
        const std::string state = home / "data/zorvat/State";
        fs::create_directories(state);
        std::ofstream(state + "/Autosave.cfg", std::ios::binary)
            << "[Network analyzer]\r\nChannelLayout=1\r\nChannelCount=2\r\n";
        return state + "/Autosave.cfg";
    }

    static std::string Describe(int status) {
        if (WIFEXITED(status))
            return "exit code " + std::to_string(WEXITSTATUS(status));
        if (WIFSIGNALED(status))
            return "killed by signal " + std::to_string(WTERMSIG(status));
        return "status " + std::to_string(status);
    }

    TempDir home;
};

TEST_F(SignalShutdownTest, InterruptAndQuitWriteTheAutosaveAndEndCleanly) {
    for (const int signal : {SIGINT, SIGQUIT}) {
        const std::string autosave = WriteAutosave();
        const std::string before = ReadText(autosave);
        RunningProgram program(home, FreePort());
        ASSERT_TRUE(program.WaitUntilStarted(std::chrono::seconds(60)))
            << "signal " << signal << ": " << ReadText(home / "output.txt");
        program.Signal(signal);
        ASSERT_TRUE(program.Exited(std::chrono::milliseconds(60000))) << "signal " << signal;
        EXPECT_TRUE(WIFEXITED(program.Status()) && WEXITSTATUS(program.Status()) == 0)
            << "signal " << signal << ": " << Describe(program.Status()) << "\n"
            << ReadText(home / "output.txt");
        // The shutdown wrote the whole setup, with the recalled channels.
        IniFile written(autosave);
        EXPECT_NE(ReadText(autosave), before) << "signal " << signal;
        EXPECT_TRUE(written.SectionExists("RangeView0")) << "signal " << signal;
        EXPECT_EQ(written.ReadInteger("Network analyzer", "ChannelCount", 0), 2) << "signal " << signal;
    }
}

TEST_F(SignalShutdownTest, AWritePastTheFileSizeLimitFailsAsAFullDiskDoesAndTheProgramGoesOn) {
    RunningProgram program(home, FreePort(), 4096);
    ASSERT_TRUE(program.WaitUntilStarted(std::chrono::seconds(60))) << ReadText(home / "output.txt");
    const auto answer = program.Ask("MMEM:STOR:STAT 'large'\nSYST:ERR?\n");
    ASSERT_TRUE(answer.has_value()) << "no answer; the program: "
                                    << (program.Exited(std::chrono::milliseconds(2000))
                                            ? Describe(program.Status())
                                            : std::string("still runs"));
    EXPECT_NE(answer->find("large.cfg"), std::string::npos) << *answer;
    EXPECT_NE(answer->find(std::strerror(EFBIG)), std::string::npos) << *answer;
    EXPECT_FALSE(program.Exited(std::chrono::milliseconds(0)));
    program.Signal(SIGTERM);
    EXPECT_TRUE(program.Exited(std::chrono::milliseconds(45000)));
}

TEST_F(SignalShutdownTest, AFailedAutosaveAfterASignalIsReportedOnStandardErrorAndInTheLog) {
    const std::string autosave = WriteAutosave();
    const std::string before = ReadText(autosave);
    // The disk takes the small files of the start, but no whole state.
    RunningProgram program(home, FreePort(), 4096);
    ASSERT_TRUE(program.WaitUntilStarted(std::chrono::seconds(60))) << ReadText(home / "output.txt");
    program.Signal(SIGTERM);
    // No message box waits for a click that never comes.
    ASSERT_TRUE(program.Exited(std::chrono::milliseconds(45000))) << "the program hangs after the signal";
    EXPECT_TRUE(WIFEXITED(program.Status()) && WEXITSTATUS(program.Status()) == 0)
        << Describe(program.Status());
    EXPECT_EQ(ReadText(autosave), before);
    const std::string output = ReadText(home / "output.txt");
    EXPECT_NE(output.find("zorvat: error program: Cannot write file \"" + autosave + "\""), std::string::npos)
        << output;
    const std::string log = ReadText(home / "state/zorvat/zorvat.log");
    EXPECT_NE(log.find("error program: Cannot write file \"" + autosave + "\""), std::string::npos) << log;
}

TEST_F(SignalShutdownTest, ATermSignalDuringARemoteCalibrationSweepEndsTheProgramWithItsAutosave) {
    const std::string autosave = WriteAutosave();
    const std::string before = ReadText(autosave);
    const int port = FreePort();
    RunningProgram program(home, port);
    ASSERT_TRUE(program.WaitUntilStarted(std::chrono::seconds(60))) << ReadText(home / "output.txt");
    // 1601 points of 2 ms each on both channels, whichever is active: the standard takes some three
    // seconds, under its wait window.
    LoopbackClient measuring(port);
    // The demo instrument attaches a little after the start; a standard measured before fails at once.
    const auto attached = Clock::now() + std::chrono::seconds(60);
    while (measuring.Ask("SYST:READ?") != "1" && Clock::now() < attached)
        std::this_thread::sleep_for(
            std::chrono::milliseconds(100)); // the attachment has no notice to wait on
    ASSERT_EQ(measuring.Ask("SENS1:SWE:POIN 1601;:SENS1:SWE:POIN:TIME 0.002;:SENS2:SWE:POIN 1601;"
                            ":SENS2:SWE:POIN:TIME 0.002;*OPC?"),
              "1");
    ASSERT_TRUE(measuring.Send("SENS1:CORR:COLL:ACQ:OPEN 1;:SYST:ERR?"));
    LoopbackClient other(port);
    ASSERT_EQ(other.Ask("*OPC?"), "1");
    // Half a second into the measurement (one event loop serves both clients, so it began with that answer).
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_FALSE(measuring.HasAnswer()) << "the measurement is over before the signal";
    program.Signal(SIGTERM);
    ASSERT_TRUE(program.Exited(std::chrono::milliseconds(60000))) << "the program hangs after the signal";
    EXPECT_TRUE(WIFEXITED(program.Status()) && WEXITSTATUS(program.Status()) == 0)
        << Describe(program.Status()) << "\n"
        << ReadText(home / "output.txt");
    IniFile written(autosave);
    EXPECT_NE(ReadText(autosave), before);
    EXPECT_TRUE(written.SectionExists("RangeView0"));
}

} // namespace
} // namespace zorvat::test
