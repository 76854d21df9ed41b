/*
 * Runs SCPI program lines against a tree of nodes and members. Execute stores the line and builds
 * a parser over it, then Run takes units in order. RunUnit sends each unit to the common '*'
 * commands, the SYSTem:ERRor queue, or a walk down the tree that ends in RunMember's query, put or
 * call. Query answers collect in Answers_, and FinishLine joins them into one response for
 * OnResponse. Errors go into a bounded queue and set event-status bits. A member may hand back a
 * wait; BeginWait then holds the session, and the wait's callback resumes Run at the next unit.
 */
#include "automation/ScpiSession.h"

#include "automation/ScpiWait.h"
#include "platform/TextUtil.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <span>
#include <utility>

namespace zorvat {

// ---- Responses ----

void AppendScpiNumber(std::string& out, double v) {
    // Not-a-number and the infinities are written as the SCPI values 9.91E+37 and ±9.9E+37,
    // because a double's own text for them would not parse back as a number.
    if (std::isnan(v)) {
        out += "9.91E+37";
        return;
    }
    if (std::isinf(v)) {
        out += v > 0 ? "9.9E+37" : "-9.9E+37";
        return;
    }
    char buffer[32];
    // std::to_chars writes the shortest text that reads back as the same double. If it fails, end
    // is set to buffer, so nothing is appended.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    out.append(buffer, ec == std::errc() ? end : buffer);
}

namespace {

// Accepts the shape the parser reads as a word: a letter first, then letters, digits or '_'.
// Anything else is quoted, so "MY TRACE" comes out as "\"MY TRACE\"" and parses back as a string.
bool IsPlainWord(std::string_view s) {
    if (s.empty() || !std::isalpha(static_cast<unsigned char>(s.front())))
        return false;
    for (char c : s) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return false;
    }
    return true;
}

// Doubles each embedded '"', so a"b becomes "a""b", which ReadParameter turns back into a"b.
std::string Quoted(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        out += c;
        if (c == '"')
            out += '"';
    }
    out += '"';
    return out;
}

// The status byte bits of the event status register.
constexpr int kEsrOperationComplete = 0x01;
constexpr int kEsrQueryError = 0x04;
constexpr int kEsrDeviceError = 0x08;
constexpr int kEsrExecutionError = 0x10;
constexpr int kEsrCommandError = 0x20;

// Maps an error code to its event-status bit. -100 to -199 give 0x20 and -200 to -299 give 0x10.
// -400 to -499 give 0x04. Everything else gives 0x08, including -300 to -399 and positive codes;
// for example, -222 sets 0x10 and -363 sets 0x08.
int EsrBitOf(int code) {
    if (code <= -100 && code > -200)
        return kEsrCommandError;
    if (code <= -200 && code > -300)
        return kEsrExecutionError;
    if (code <= -400 && code > -500)
        return kEsrQueryError;
    return kEsrDeviceError;
}

} // namespace

// Renders a value as response text. Word values are quoted unless they are plain words, Text
// values are sent raw, and arrays become comma-separated numbers. None gives an empty string.
std::string FormatScpiValue(TScpiType type, const TScpiValue& value) {
    std::string out;
    switch (type) {
    case TScpiType::Long:
        return std::to_string(AsLong(value));
    case TScpiType::Double:
        AppendScpiNumber(out, AsDouble(value));
        return out;
    case TScpiType::Bool:
        return AsBool(value) ? "1" : "0";
    case TScpiType::Word: {
        const std::string& w = AsWord(value);
        return IsPlainWord(w) ? w : Quoted(w);
    }
    case TScpiType::Text:
        return AsWord(value);
    case TScpiType::Array: {
        const TScpiArray& a = AsArray(value);
        out.reserve(a.size() * 24);
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (i > 0)
                out += ',';
            AppendScpiNumber(out, a[i]);
        }
        return out;
    }
    case TScpiType::None:
        break;
    }
    return out;
}

// ---- The session ----

TScpiSession::~TScpiSession() {
    // Cancels a pending wait. The wait's callback also checks Alive_, so a completion that arrives
    // after destruction does nothing.
    if (Wait_)
        Wait_->Cancel();
}

// While a wait is pending, the new line is dropped, not queued. Each line starts at the root with
// no answers, but the error queue and status registers carry over.
void TScpiSession::Execute(std::string line) {
    if (IsWaiting())
        return;
    Line_ = std::move(line);
    // The parser holds a view of Line_, so Line_ must stay unchanged until FinishLine resets the
    // parser.
    Parser_ = std::make_unique<TScpiParser>(Line_);
    Path_ = ScpiRoot();
    Answers_.clear();
    Run();
}

void TScpiSession::Run() {
    // A parse error is queued and stops the line, but answers from earlier units are still sent by
    // FinishLine.
    while (Parser_ != nullptr) {
        TScpiParseResult next = Parser_->Next();
        if (std::holds_alternative<TScpiEnd>(next))
            break;
        if (const auto* error = std::get_if<TScpiParseError>(&next)) {
            PushError(error->Code, error->Message);
            break;
        }
        // Members are guarded one by one; this catches what the session's own work might throw, so
        // nothing reaches the event loop.
        if (auto failure = ScpiGuard([&] { RunUnit(std::get<TScpiUnit>(next)); })) {
            PushFailure(*failure);
            break;
        }
        // Returns with the parser and answers kept. The wait's callback calls Run again, and it
        // continues with the unit after this one.
        if (IsWaiting())
            return;
    }
    FinishLine();
}

void TScpiSession::FinishLine() {
    Parser_.reset();
    // A line of commands only (no answers) produces no response at all.
    if (Answers_.empty())
        return;
    std::string response;
    for (std::size_t i = 0; i < Answers_.size(); ++i) {
        if (i > 0)
            response += ';';
        response += Answers_[i];
    }
    response += '\n';
    Answers_.clear();
    if (OnResponse)
        OnResponse(response);
}

void TScpiSession::PushError(int code, std::string message) {
    // The status bit is set even when the queue is full. At the limit, the newest entry is
    // overwritten with the queue-overflow error, so the queue never grows past kErrorQueueLimit
    // and ends with that error.
    Esr_ |= EsrBitOf(code);
    if (Errors_.size() >= kErrorQueueLimit) {
        Errors_.back() = {scpistd::kQueueOverflow, std::string(scpistd::Message(scpistd::kQueueOverflow))};
        return;
    }
    Errors_.push_back({code, std::move(message)});
}

void TScpiSession::PushStandard(int code) {
    PushError(code, std::string(scpistd::Message(code)));
}

// A coded error keeps its code as a positive, device-specific number; one without a code is the
// standard device-specific error with its own text behind.
void TScpiSession::PushFailure(const TScpiFailure& failure) {
    if (failure.Code != 0)
        PushError(failure.Code, failure.Message);
    else
        PushError(scpistd::kDeviceSpecific,
                  std::string(scpistd::Message(scpistd::kDeviceSpecific)) + ";" + failure.Message);
}

// Takes the oldest error first and formats it as code, comma, quoted text, for example
// -113,"Undefined header". An empty queue answers 0,"No error".
std::string TScpiSession::PopError() {
    if (Errors_.empty())
        return "0,\"No error\"";
    QueuedError e = std::move(Errors_.front());
    Errors_.pop_front();
    return std::to_string(e.Code) + "," + Quoted(e.Message);
}

// ---- Units ----

namespace {

// Number is the header number passed on to the member, 1 when the mnemonic matched whole. Suffixed
// records that trailing digits were taken as that number.
struct TMatch {
    const TScpiMember* Member = nullptr;
    std::int32_t Number = 1;
    bool Suffixed = false;
};

// Names ending in digits are whole mnemonics; otherwise the digits are the suffix. Where two members share
// a short form (SWEep's POINts and POINt), the position decides: a node inside the header, a value or
// command at its end.
TMatch MatchMember(const TScpiNodeClass& cls, const TScpiMnemonic& m, bool last) {
    // The first matching candidate is kept even if it does not fit the position. A later candidate
    // that fits replaces it and ends the search, so a fitting match always beats an earlier one
    // that does not fit.
    TMatch match;
    for (const TScpiMember& candidate : cls.Members) {
        const bool whole = ScpiMnemonicMatches(candidate.Name, m.Token);
        if (!whole && !(m.Suffix && ScpiMnemonicMatches(candidate.Name, m.Letters)))
            continue;
        const bool fits = (candidate.Kind == TScpiMemberKind::Child) == !last;
        if (match.Member != nullptr && !fits)
            continue;
        // A whole-token match carries number 1. A match on the letters carries the suffix, so
        // "SENS2" matched through "SENS" gives number 2 with Suffixed set.
        match = {&candidate, whole ? 1 : *m.Suffix, !whole};
        if (fits)
            break;
    }
    return match;
}

// Nodes that SCPI marks optional may be left out: the mnemonic is looked for below them, depth first.
// `chain` receives the optional children passed on the way.
constexpr int kOptionalDepth = 4;
TMatch MatchBelowOptional(const TScpiNodeClass& cls, const TScpiMnemonic& m, bool last,
                          std::vector<const TScpiMember*>& chain, int depth = 0) {
    // The search below optional nodes stops after four levels.
    if (depth >= kOptionalDepth)
        return {};
    for (const TScpiMember& candidate : cls.Members) {
        if (!candidate.Optional || candidate.Kind != TScpiMemberKind::Child)
            continue;
        // Each optional child is pushed before searching below it and popped again on a miss. On
        // success, chain therefore lists the optional nodes from cls down to the node holding the
        // match.
        chain.push_back(&candidate);
        const TScpiNodeClass& below = candidate.ChildClass();
        if (TMatch match = MatchMember(below, m, last); match.Member != nullptr)
            return match;
        if (TMatch match = MatchBelowOptional(below, m, last, chain, depth + 1); match.Member != nullptr)
            return match;
        chain.pop_back();
    }
    return {};
}

// Returns the first member marked optional, in declaration order.
const TScpiMember* OptionalMember(const TScpiNodeClass& cls) {
    for (const TScpiMember& m : cls.Members) {
        if (m.Optional)
            return &m;
    }
    return nullptr;
}

// Unit suffixes behind numbers: the multiplier to the interface's unit, by what the number measures.
struct TUnitSuffix {
    std::string_view Name;
    TScpiQuantity Unit;
    double Factor;
};
// Factors convert to the base unit of each quantity. For example, 2.4 GHZ becomes 2.4e9 and 5 MS
// becomes 0.005.
constexpr TUnitSuffix kUnitSuffixes[] = {
    {"HZ", TScpiQuantity::Hertz, 1},      {"KHZ", TScpiQuantity::Hertz, 1e3},
    {"MHZ", TScpiQuantity::Hertz, 1e6},   {"GHZ", TScpiQuantity::Hertz, 1e9},
    {"S", TScpiQuantity::Second, 1},      {"MS", TScpiQuantity::Second, 1e-3},
    {"US", TScpiQuantity::Second, 1e-6},  {"NS", TScpiQuantity::Second, 1e-9},
    {"PS", TScpiQuantity::Second, 1e-12}, {"DBM", TScpiQuantity::DecibelMilliwatt, 1},
    {"DB", TScpiQuantity::Decibel, 1},
};

struct TParameterFailure {
    int Code;
};

// Throws so that conversion errors deep in argument building unwind to RunMember's catch, which
// queues the standard error.
[[noreturn]] void FailParameter(int code) {
    throw TParameterFailure{code};
}

// A number with no suffix is returned unchanged. A suffix is accepted only if the table lists it
// for the requested quantity, and never for None. "10 DB" given where Hertz is wanted gives
// kInvalidSuffix.
double NumberOf(const TScpiParameter& p, TScpiQuantity unit) {
    if (p.Suffix.empty())
        return p.Number;
    for (const TUnitSuffix& u : kUnitSuffixes) {
        if (SameText(p.Suffix, u.Name) && u.Unit == unit && unit != TScpiQuantity::None)
            return p.Number * u.Factor;
    }
    FailParameter(scpistd::kInvalidSuffix);
}

// One parameter as a value of the type.
TScpiValue ConvertParameter(TScpiType type, TScpiQuantity unit, const TScpiParameter& p) {
    using Kind = TScpiParameter::Kind;
    switch (type) {
    case TScpiType::Long: {
        if (p.Type != Kind::Number)
            FailParameter(scpistd::kDataTypeError);
        // Integers take no unit and are rounded with std::nearbyint, so 2.5 gives 2 in the default
        // rounding mode. 3e9 falls outside the 32-bit range and gives kDataOutOfRange.
        const double r = std::nearbyint(NumberOf(p, TScpiQuantity::None));
        if (!(r >= std::numeric_limits<std::int32_t>::min() && r <= std::numeric_limits<std::int32_t>::max()))
            FailParameter(scpistd::kDataOutOfRange);
        return static_cast<std::int32_t>(r);
    }
    case TScpiType::Double:
        if (p.Type != Kind::Number)
            FailParameter(scpistd::kDataTypeError);
        return NumberOf(p, unit);
    case TScpiType::Bool:
        // A boolean accepts any number, with nonzero meaning true, or the words ON and OFF. A
        // string or any other word gives a data type error.
        if (p.Type == Kind::Number)
            return NumberOf(p, TScpiQuantity::None) != 0;
        if (p.Type == Kind::Word && SameText(p.Text, "ON"))
            return true;
        if (p.Type == Kind::Word && SameText(p.Text, "OFF"))
            return false;
        FailParameter(scpistd::kDataTypeError);
    case TScpiType::Array:
        if (p.Type != Kind::Number)
            FailParameter(scpistd::kDataTypeError);
        // A single parameter for an array type becomes an array of one element.
        return TScpiArray{NumberOf(p, unit)};
    default:
        // Other types take the parameter's text as written, so a plain 5 becomes "5". A number
        // with a unit suffix is refused.
        if (p.Type == Kind::Number && !p.Suffix.empty())
            FailParameter(scpistd::kInvalidSuffix);
        return p.Text;
    }
}

// The value of a put: the parameters after the member's own.
TScpiValue PutValue(const TScpiMember& member, std::span<const TScpiParameter> params) {
    // An array put gathers every remaining parameter as a number in the member's unit. Any other
    // put takes exactly one parameter, so a second one gives kParameterNotAllowed.
    if (params.empty())
        FailParameter(scpistd::kMissingParameter);
    if (member.Type == TScpiType::Array) {
        TScpiArray values;
        values.reserve(params.size());
        for (const TScpiParameter& p : params) {
            if (p.Type != TScpiParameter::Kind::Number)
                FailParameter(scpistd::kDataTypeError);
            values.push_back(NumberOf(p, member.Unit));
        }
        return values;
    }
    if (params.size() > 1)
        FailParameter(scpistd::kParameterNotAllowed);
    return ConvertParameter(member.Type, member.Unit, params.front());
}

// The member's arguments: the header's number when it takes one, then its own parameters, which lead
// the unit's parameters. `exact`: nothing may follow them (queries and commands).
TScpiArgs MemberArgs(const TScpiMember& member, std::int32_t number, std::span<const TScpiParameter> params,
                     bool exact) {
    TScpiArgs args;
    // For an indexed member, the header number comes first, so "TRAC3" passes 3 before the
    // member's own arguments.
    if (member.TakesIndex())
        args.push_back(number);
    if (params.size() < member.Params.size())
        FailParameter(scpistd::kMissingParameter);
    if (exact && params.size() > member.Params.size())
        FailParameter(scpistd::kParameterNotAllowed);
    // The member's own parameters are converted without a unit, so a suffix on them is refused.
    for (std::size_t i = 0; i < member.Params.size(); ++i)
        args.push_back(ConvertParameter(member.Params[i], TScpiQuantity::None, params[i]));
    return args;
}

} // namespace

void TScpiSession::RunUnit(const TScpiUnit& unit) {
    if (unit.Common)
        return RunCommon(unit);
    // SYSTem:ERRor is answered from this session's queue before the tree is walked.
    if (RunSystemError(unit))
        return;

    // A relative header continues from Path_, the node where the previous unit on this line ended.
    TScpiNode node = unit.Absolute ? ScpiRoot() : Path_;
    const std::size_t last = unit.Header.size() - 1;
    // Steps into a child node. If GetChild throws, the failure is queued and false ends the unit.
    const auto descend = [&](const TScpiMember& member, std::int32_t number) {
        TScpiNode child;
        if (auto failure = ScpiGuard([&] { child = GetChild(node, member, number); })) {
            PushFailure(*failure);
            return false;
        }
        node = child;
        return true;
    };
    for (std::size_t i = 0; i <= last; ++i) {
        const TScpiMnemonic& m = unit.Header[i];
        const bool atEnd = i == last;
        TMatch match = MatchMember(*node.Class, m, atEnd);
        if (match.Member == nullptr) {
            std::vector<const TScpiMember*> chain;
            // When no member matches directly, optional nodes below are searched. Every optional
            // node on the way is entered with number 1 before the matched member is used.
            match = MatchBelowOptional(*node.Class, m, atEnd, chain);
            if (match.Member == nullptr)
                return PushStandard(scpistd::kUndefinedHeader);
            for (const TScpiMember* optional : chain) {
                if (!descend(*optional, 1))
                    return;
            }
        }
        const TScpiMember* member = match.Member;
        // Digits on a member that takes no index give a header-suffix error instead of being
        // dropped.
        if (match.Suffixed && !member->TakesIndex())
            return PushStandard(scpistd::kHeaderSuffix);
        if (member->Kind == TScpiMemberKind::Child) {
            if (!descend(*member, match.Number))
                return;
            if (!atEnd)
                continue;
            // A header that ends at a node means its optional member, down to a value or command.
            std::int32_t steps = 0;
            // A header that ends at a node follows each node's first optional member, up to four
            // steps, until it reaches a value or command. The final member then gets number 1,
            // because the header named only the node.
            while (member->Kind == TScpiMemberKind::Child) {
                member = OptionalMember(*node.Class);
                if (member == nullptr || ++steps > kOptionalDepth)
                    return PushStandard(scpistd::kUndefinedHeader);
                if (member->Kind == TScpiMemberKind::Child && !descend(*member, 1))
                    return;
            }
            match.Number = 1;
        } else if (!atEnd) {
            return PushStandard(scpistd::kUndefinedHeader);
        }
        if (atEnd) {
            // The unit's final node becomes the path that the next relative unit on the line
            // starts from.
            Path_ = node;
            RunMember(node, *member, match.Number, unit);
        }
    }
}

// A null wait leaves the session running. Otherwise the callback checks that the session still
// exists, then clears Wait_. It queues any failure, adds the held answer, and resumes Run, calling
// OnResumed only if no new wait began.
void TScpiSession::BeginWait(std::shared_ptr<TScpiWait> wait, std::optional<std::string> answer) {
    if (wait == nullptr)
        return;
    Wait_ = std::move(wait);
    std::weak_ptr<TScpiSession*> alive = Alive_;
    Wait_->Begin([alive, answer = std::move(answer)](const std::optional<TScpiFailure>& failure) {
        const auto self = alive.lock();
        if (!self)
            return;
        TScpiSession& session = **self;
        session.Wait_.reset();
        if (failure)
            session.PushFailure(*failure);
        if (answer)
            session.Answer(*answer);
        session.Run();
        if (!session.IsWaiting() && session.OnResumed)
            session.OnResumed();
    });
}

void TScpiSession::AwaitStartedSweep(std::optional<std::string> answer) {
    // std::exchange takes the recorded sweep and clears it, so it is awaited only once. With no
    // sweep the outcome counts as ended and the answer is given at once. A stopped sweep queues an
    // execution error before answering.
    const std::optional<TStartedSweep> sweep = std::exchange(StartedSweep_, std::nullopt);
    const TSweepOutcome outcome = sweep ? OutcomeOf(*sweep) : TSweepOutcome::Ended;
    if (outcome == TSweepOutcome::Running)
        return BeginWait(MakeStartedSweepWait(*sweep), std::move(answer));
    if (outcome == TSweepOutcome::Stopped)
        PushFailure(TScpiFailure{scpierr::kExecution, "Execution error"});
    if (answer)
        Answer(std::move(*answer));
}

void TScpiSession::RunMember(const TScpiNode& node, const TScpiMember& member, std::int32_t number,
                             const TScpiUnit& unit) {
    const std::span<const TScpiParameter> params(unit.Parameters);
    // TParameterFailure from argument or value conversion is caught here. Failures from member
    // code are caught by ScpiGuard.
    try {
        switch (member.Kind) {
        case TScpiMemberKind::Child:
            return PushStandard(scpistd::kUndefinedHeader);
        case TScpiMemberKind::Property: {
            if (unit.Query) {
                if (!member.Readable())
                    return PushStandard(scpistd::kUndefinedHeader);
                // A query takes exactly the member's own parameters. The index is checked before
                // the getter runs, and a failure queues an error instead of giving an answer.
                const TScpiArgs args = MemberArgs(member, number, params, true);
                std::string text;
                if (auto failure = ScpiGuard([&] {
                        if (member.TakesIndex())
                            CheckIndex(node, member.Index, number);
                        text = FormatScpiValue(member.Type, ScpiInvokeGet(node, member, args));
                    }))
                    return PushFailure(*failure);
                return Answer(std::move(text));
            }
            if (!member.Writable())
                return PushStandard(scpistd::kUndefinedHeader);
            const TScpiArgs args = MemberArgs(member, number, params, false);
            // The value comes from the parameters after the member's own. For a member with one
            // own parameter, the input "3,1.5" gives args [3] and value 1.5.
            const TScpiValue value = PutValue(member, params.subspan(member.Params.size()));
            std::shared_ptr<TScpiWait> wait;
            if (auto failure = ScpiGuard([&] {
                    if (member.TakesIndex())
                        CheckIndex(node, member.Index, number);
                    // A member with PutWait does its put through the wait, and BeginWait then
                    // holds the session until the wait completes.
                    if (member.PutWait != nullptr)
                        wait = member.PutWait(node, value);
                    else
                        ScpiInvokePut(node, member, args, value);
                }))
                return PushFailure(*failure);
            return BeginWait(std::move(wait));
        }
        case TScpiMemberKind::Call:
        case TScpiMemberKind::WaitCall: {
            if (unit.Query)
                return PushStandard(scpistd::kUndefinedHeader);
            const TScpiArgs args = MemberArgs(member, number, params, true);
            // The sweep-start count is read before the call, so SweepStartedSince can tell whether
            // this call started a sweep for *OPC? or *WAI to wait on.
            const std::uint64_t startsBefore = SweepStartCount();
            std::shared_ptr<TScpiWait> wait;
            if (auto failure = ScpiGuard([&] {
                    if (member.TakesIndex())
                        CheckIndex(node, member.Index, number);
                    if (member.Kind == TScpiMemberKind::Call)
                        ScpiInvokeCall(node, member, args);
                    else
                        wait = member.Wait(node);
                }))
                return PushFailure(*failure);
            if (member.StartsSweep) {
                if (auto started = SweepStartedSince(startsBefore))
                    StartedSweep_ = started;
            }
            return BeginWait(std::move(wait));
        }
        }
    } catch (const TParameterFailure& f) {
        PushStandard(f.Code);
    }
}

// SYSTem:ERRor[:NEXT]? and SYSTem:ERRor:COUNt? read this session's queue.
bool TScpiSession::RunSystemError(const TScpiUnit& unit) {
    // Returns true when it handles the unit, even if it only queues an error. It returns false so
    // that other SYSTem:ERRor forms go through the normal tree walk. The leading ':' makes no
    // difference here.
    const auto& h = unit.Header;
    const auto is = [&](std::size_t i, std::string_view name) {
        return i < h.size() && !h[i].Suffix && ScpiMnemonicMatches(name, h[i].Token);
    };
    if (!(is(0, "SYSTem") && is(1, "ERRor")))
        return false;
    // Two mnemonics, SYSTem:ERRor on its own, mean the same as SYSTem:ERRor:NEXT.
    const bool next = h.size() == 2 || (h.size() == 3 && is(2, "NEXT"));
    const bool count = h.size() == 3 && is(2, "COUNt");
    if (!next && !count)
        return false;
    if (!unit.Query)
        PushStandard(scpistd::kUndefinedHeader);
    else if (!unit.Parameters.empty())
        PushStandard(scpistd::kParameterNotAllowed);
    else
        Answer(next ? PopError() : std::to_string(Errors_.size()));
    return true;
}

void TScpiSession::RunCommon(const TScpiUnit& unit) {
    // Matches on the whole token together with query or command form. "*IDN" without '?' matches
    // nothing here and falls through to undefined header.
    const std::string& word = unit.Header.front().Token;
    const auto named = [&](std::string_view w, bool query) {
        return SameText(word, w) && unit.Query == query;
    };
    // Forwards to the member of the same name on the IEEE4882 node, with number 1.
    const auto ieee = [&](std::string_view member) {
        const TScpiNode node = ScpiPath({{"IEEE4882"}});
        RunMember(node, ScpiMember(node, member), 1, unit);
    };
    // Only the *ESE and *SRE commands accept a parameter, so any other common command given
    // parameters gets kParameterNotAllowed before it runs.
    const bool takesNumber = named("ESE", false) || named("SRE", false);
    if (!unit.Parameters.empty() && !takesNumber)
        return PushStandard(scpistd::kParameterNotAllowed);
    if (named("IDN", true))
        return ieee("IDN");
    if (named("RST", false)) {
        // The reset ends the sweeps, and with them what *OPC? would have waited for.
        StartedSweep_.reset();
        return ieee("RST");
    }
    if (named("TRG", false))
        return ieee("TRG");
    if (named("WAI", false)) {
        // *WAI runs its member, then holds the line until a sweep started earlier ends, without
        // giving an answer.
        ieee("WAI");
        return AwaitStartedSweep(std::nullopt);
    }
    if (named("CLS", false)) {
        // *CLS empties the error queue and clears the event-status register before its member
        // runs.
        Errors_.clear();
        Esr_ = 0;
        return ieee("CLS");
    }
    // Units run in order and a waiting unit holds the session, so everything before is complete but a
    // sweep that an earlier unit started.
    if (named("OPC", true))
        return AwaitStartedSweep("1");
    if (named("OPC", false)) {
        Esr_ |= kEsrOperationComplete;
        return;
    }
    if (named("ESR", true)) {
        // Reading the event-status register clears it, so a second *ESR? right after gives 0.
        const int esr = Esr_;
        Esr_ = 0;
        return Answer(std::to_string(esr));
    }
    if (named("ESE", true))
        return Answer(std::to_string(Ese_));
    if (named("SRE", true))
        return Answer(std::to_string(Sre_));
    if (named("STB", true)) {
        const int mav = 0; // answers are sent as they are made
        // Bit 0x04 is set while errors are queued, and 0x20 while an enabled event bit is set. For
        // example, one queued error with Esr_ and Ese_ both 0x20 answers 36.
        return Answer(std::to_string((Errors_.empty() ? 0 : 0x04) | mav | ((Esr_ & Ese_) != 0 ? 0x20 : 0)));
    }
    if (takesNumber) {
        // Exactly one numeric parameter is needed. None gives kMissingParameter, and anything else
        // gives kDataTypeError.
        if (unit.Parameters.size() != 1 || unit.Parameters.front().Type != TScpiParameter::Kind::Number)
            return PushStandard(unit.Parameters.empty() ? scpistd::kMissingParameter
                                                        : scpistd::kDataTypeError);
        const double v = unit.Parameters.front().Number;
        // Values from 0 to 255 are accepted, and a fraction is cut off by the cast, so 12.7 stores
        // 12.
        if (!(v >= 0 && v <= 255))
            return PushStandard(scpistd::kDataOutOfRange);
        (named("ESE", false) ? Ese_ : Sre_) = static_cast<int>(v);
        return;
    }
    PushStandard(scpistd::kUndefinedHeader);
}

} // namespace zorvat
