// The automation server through a real socket on 127.0.0.1, each figure beside its reference in the same
// run: the trace query CALC1:SEL:DATA:FDAT? on 16001 points against std::to_chars writing the same 32002
// numbers into one buffer (goal: at most 2x), and the *IDN? round trip against a minimal loopback server
// that answers every line with a fixed reply, through the same client (goal: at most 1.5x).
#include "BenchMainServices.h"
#include "BenchSupport.h"

#include "analysis/TraceAnalysis.h"
#include "automation/server/AutomationServer.h"
#include "instrument/DeviceDM.h"
#include "model/Format.h"
#include "model/MainServices.h"
#include "model/Measurement.h"
#include "model/RangeViewFrame.h"

#include <QCoreApplication>
#include <QThread>
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zorvat {
namespace {

constexpr std::int32_t kPoints = 16001;

// Channel 1 over 1 .. 3 GHz, a band-pass response in Log Mag with a little noise, so that the numbers
// have their full length as a measured trace's do.
struct BenchChannel {
    BenchChannel() : installed(&setup), services(main) {
        InstallTraceAnalysis();
        Device = &device; // the identity *IDN? answers with
        TRange& r = main.GetView(0)->GetChannelRange();
        RangeParam p = r.GetParam();
        p.SweepMode = kSweepLinear;
        p.MinFrequency = 1000;
        p.MaxFrequency = 3000;
        p.NPoints = kPoints;
        r.SetParam(true, p, r.GetSegments());
        TMeasurement& t = *main.GetView(0)->GetMeasureList().GetActiveMeasurement();
        t.SetFormat(kFormatLogMag);
        t.Recalculate();
        std::uint32_t seed = 7;
        for (std::size_t i = 0; i < t.DisplayData.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            const double u = (t.GetStimulus(static_cast<std::int32_t>(i)) - 2000) / 150;
            t.DisplayData[i] =
                TComplex(-10 * std::log10(1 + std::pow(u, 6)) + (seed >> 8) / 16777216.0 * 1e-3, 0);
        }
    }
    ~BenchChannel() {
        Device = nullptr;
        TraceEnvironment() = TTraceEnvironment{};
    }
    TDevice device;
    AcceptingPointSetup setup;
    ScopedPointSetup installed;
    BenchMain main;
    ScopedMainServices services;
};

// The program's server on a thread of its own with its event loop, as on the UI thread.
class ServerThread {
public:
    ServerThread() {
        context_.moveToThread(&thread_);
        thread_.start();
        QMetaObject::invokeMethod(
            &context_,
            [this] {
                server_ = new TAutomationServer();
                if (server_->Listen(0))
                    port_ = server_->Port();
            },
            Qt::BlockingQueuedConnection);
        if (port_ == 0)
            throw std::runtime_error("the automation server does not listen");
    }
    ~ServerThread() {
        QMetaObject::invokeMethod(
            &context_, [this] { delete server_; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    std::uint16_t Port() const { return port_; }

private:
    QThread thread_;
    QObject context_;
    TAutomationServer* server_ = nullptr;
    std::uint16_t port_ = 0;
};

int Listening(std::uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 1) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0)
        throw std::runtime_error("no loopback socket");
    port = ntohs(a.sin_port);
    return fd;
}

// The reference: one connection, every line answered with a fixed reply, nothing else.
class MinimalServer {
public:
    explicit MinimalServer(std::string reply) : reply_(std::move(reply)) {
        listener_ = Listening(port_);
        thread_ = std::thread([this] {
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0)
                return;
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            char buffer[4096];
            for (;;) {
                const ssize_t got = ::read(fd, buffer, sizeof buffer);
                if (got <= 0)
                    break;
                for (ssize_t i = 0; i < got; ++i)
                    if (buffer[i] == '\n' && ::write(fd, reply_.data(), reply_.size()) < 0)
                        break;
            }
            ::close(fd);
        });
    }
    ~MinimalServer() {
        thread_.join();
        ::close(listener_);
    }
    std::uint16_t Port() const { return port_; }

private:
    std::string reply_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

// The client of both servers: a blocking socket, a line out, the answer in up to its newline.
class Client {
public:
    explicit Client(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            throw std::runtime_error("cannot connect");
        const int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        buffer_.resize(1 << 20);
    }
    ~Client() { ::close(fd_); }
    // The answer's length, its newline included.
    std::size_t Ask(std::string_view line) {
        if (::write(fd_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            throw std::runtime_error("write failed");
        std::size_t total = 0;
        for (;;) {
            if (total == buffer_.size())
                buffer_.resize(buffer_.size() * 2);
            const ssize_t got = ::read(fd_, buffer_.data() + total, buffer_.size() - total);
            if (got <= 0)
                throw std::runtime_error("connection closed");
            total += static_cast<std::size_t>(got);
            if (buffer_[total - 1] == '\n')
                return total;
        }
    }
    std::string Text(std::size_t n) const { return std::string(buffer_.data(), n); }

private:
    int fd_ = -1;
    std::vector<char> buffer_;
};

void TraceQueryFdat(benchmark::State& state) {
    BenchChannel channel;
    ServerThread server;
    Client client(server.Port());
    std::size_t bytes = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(bytes = client.Ask("CALC1:SEL:DATA:FDAT?\n"));
    state.counters["bytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(TraceQueryFdat)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: the same 32002 numbers (real and imaginary part of every point) to text in one buffer.
void TraceQueryToCharsReference(benchmark::State& state) {
    BenchChannel channel;
    const TMeasurement& t = *channel.main.GetView(0)->GetMeasureList().GetActiveMeasurement();
    std::vector<double> values;
    for (std::int32_t i = 0; i < t.GetPointCount(); ++i) {
        const TComplex z = t.GetFormattedScpiPoint(i);
        values.push_back(z.real());
        values.push_back(z.imag());
    }
    std::vector<char> buffer(values.size() * 32);
    std::size_t bytes = 0;
    for (auto _ : state) {
        char* p = buffer.data();
        char* const end = buffer.data() + buffer.size();
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i > 0)
                *p++ = ',';
            p = std::to_chars(p, end, values[i]).ptr;
        }
        *p++ = '\n';
        bytes = static_cast<std::size_t>(p - buffer.data());
        benchmark::DoNotOptimize(buffer.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(TraceQueryToCharsReference)->Unit(benchmark::kMillisecond)->UseRealTime();

std::string ProgramIdn() {
    BenchChannel channel;
    ServerThread server;
    Client client(server.Port());
    return client.Text(client.Ask("*IDN?\n"));
}

void IdnRoundTrip(benchmark::State& state) {
    BenchChannel channel;
    ServerThread server;
    Client client(server.Port());
    for (auto _ : state)
        benchmark::DoNotOptimize(client.Ask("*IDN?\n"));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(IdnRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The reference: a server that answers every line with the program's own *IDN? reply.
void IdnMinimalServerReference(benchmark::State& state) {
    MinimalServer server(ProgramIdn());
    {
        Client client(server.Port());
        for (auto _ : state)
            benchmark::DoNotOptimize(client.Ask("*IDN?\n"));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(IdnMinimalServerReference)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
} // namespace zorvat

// The server's sockets need a Qt application; its events run on the server's own thread.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
