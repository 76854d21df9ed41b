// One client's conversation: runs program messages line by line against the node tree, keeps the
// current path between units of a line, answers queries, and keeps the client's error queue and event
// status register. A unit that waits (TRIGger:SEQuence:SINGle) suspends the session until the wait
// reports; the rest of its line runs then, and no further line is taken meanwhile. *OPC? and *WAI wait so
// for the sweep that the session's last INITiate, *TRG or TRIGger:IMMediate started, while it runs.
#pragma once

#include "automation/ScpiNode.h"
#include "automation/ScpiParser.h"
#include "automation/ScpiWait.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zorvat {

class TScpiSession {
public:
    static constexpr std::size_t kErrorQueueLimit = 32;

    TScpiSession() = default;
    // A pending wait is cancelled; it reports to nobody.
    ~TScpiSession();
    TScpiSession(const TScpiSession&) = delete;
    TScpiSession& operator=(const TScpiSession&) = delete;

    // The answer to the queries of one line, joined by ';' and ended by "\n"; not called for a line
    // without a successful query.
    std::function<void(const std::string& response)> OnResponse;
    // A suspended line has run to its end: the caller may give the next one.
    std::function<void()> OnResumed;

    // Runs one line (without its terminator). Not while IsWaiting().
    void Execute(std::string line);
    bool IsWaiting() const { return Wait_ != nullptr; }

    // Queues an error (the server's input overrun); the oldest stays, the newest becomes -350 when full.
    void PushError(int code, std::string message);
    std::size_t GetErrorCount() const { return Errors_.size(); }
    // The next error as SYSTem:ERRor? answers it: <code>,"<message>"; 0,"No error" when empty.
    std::string PopError();

private:
    struct QueuedError {
        int Code;
        std::string Message;
    };

    void Run();
    void RunUnit(const TScpiUnit& unit);
    void RunCommon(const TScpiUnit& unit);
    bool RunSystemError(const TScpiUnit& unit);
    // number: the header's suffix (1 when there was none).
    void RunMember(const TScpiNode& node, const TScpiMember& member, std::int32_t number, const TScpiUnit& unit);
    // answer: queued once the wait has reported, whatever its outcome (*OPC?).
    void BeginWait(std::shared_ptr<TScpiWait> wait, std::optional<std::string> answer = std::nullopt);
    // *OPC? and *WAI: on at once unless a sweep this session started still runs; a sweep that was stopped
    // leaves 200 in the queue.
    void AwaitStartedSweep(std::optional<std::string> answer);
    void PushFailure(const TScpiFailure& failure);
    void PushStandard(int code);
    void Answer(std::string text) { Answers_.push_back(std::move(text)); }
    void FinishLine();

    std::string Line_;
    std::unique_ptr<TScpiParser> Parser_;
    std::vector<std::string> Answers_;
    TScpiNode Path_ = ScpiRoot();
    std::deque<QueuedError> Errors_;
    int Esr_ = 0;
    int Ese_ = 0;
    int Sre_ = 0;
    std::shared_ptr<TScpiWait> Wait_;
    std::optional<TStartedSweep> StartedSweep_;
    std::shared_ptr<TScpiSession*> Alive_ = std::make_shared<TScpiSession*>(this);
};

// Response texts: doubles in their shortest exact form (not-a-number as 9.91E+37, infinities as
// +-9.9E+37), booleans 1/0, arrays as comma lists, words as they are or as a quoted string when they are
// no plain word.
void AppendScpiNumber(std::string& out, double v);
std::string FormatScpiValue(TScpiType type, const TScpiValue& value);

} // namespace zorvat
