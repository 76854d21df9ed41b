#include "automation/ScpiSession.h"

#include "automation/ScpiWait.h"
#include "platform/TextUtil.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace zorvat {

// ---- Responses ----

void AppendScpiNumber(std::string& out, double v) {
    if (std::isnan(v)) {
        out += "9.91E+37";
        return;
    }
    if (std::isinf(v)) {
        out += v > 0 ? "9.9E+37" : "-9.9E+37";
        return;
    }
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    out.append(buffer, ec == std::errc() ? end : buffer);
}

namespace {

bool IsPlainWord(std::string_view s) {
    if (s.empty() || !std::isalpha(static_cast<unsigned char>(s.front())))
        return false;
    for (char c : s) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return false;
    }
    return true;
}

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
    if (Wait_)
        Wait_->Cancel();
}

void TScpiSession::Execute(std::string line) {
    if (IsWaiting())
        return;
    Line_ = std::move(line);
    Parser_ = std::make_unique<TScpiParser>(Line_);
    Path_ = ScpiRoot();
    Answers_.clear();
    Run();
}

void TScpiSession::Run() {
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
        if (IsWaiting())
            return;
    }
    FinishLine();
}

void TScpiSession::FinishLine() {
    Parser_.reset();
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

std::string TScpiSession::PopError() {
    if (Errors_.empty())
        return "0,\"No error\"";
    QueuedError e = std::move(Errors_.front());
    Errors_.pop_front();
    return std::to_string(e.Code) + "," + Quoted(e.Message);
}

// ---- Units ----

void TScpiSession::RunUnit(const TScpiUnit& unit) {
    if (unit.Common)
        return RunCommon(unit);
    if (RunSystemError(unit))
        return;

    TScpiNode node = unit.Absolute ? ScpiRoot() : Path_;
    const std::size_t last = unit.Header.size() - 1;
    for (std::size_t i = 0; i <= last; ++i) {
        const TScpiMnemonic& m = unit.Header[i];
        // Names ending in digits are whole mnemonics; otherwise the digits are the suffix. Where two
        // members share a short form (SWEep's POINts and POINt), the position decides: a node inside
        // the header, a value or command at its end.
        const TScpiMember* member = nullptr;
        std::int32_t number = 1;
        bool suffixed = false;
        for (const TScpiMember& candidate : node.Class->Members) {
            const bool whole = ScpiMnemonicMatches(candidate.Name, m.Token);
            if (!whole && !(m.Suffix && ScpiMnemonicMatches(candidate.Name, m.Letters)))
                continue;
            const bool fits = (candidate.Kind == TScpiMemberKind::Child) == (i < last);
            if (member != nullptr && !fits)
                continue;
            member = &candidate;
            number = whole ? 1 : *m.Suffix;
            suffixed = !whole;
            if (fits)
                break;
        }
        if (member == nullptr)
            return PushStandard(scpistd::kUndefinedHeader);
        if (suffixed && !member->TakesIndex())
            return PushStandard(scpistd::kHeaderSuffix);
        if (i < last) {
            if (member->Kind != TScpiMemberKind::Child)
                return PushStandard(scpistd::kUndefinedHeader);
            TScpiNode child;
            if (auto failure = ScpiGuard([&] { child = GetChild(node, *member, number); }))
                return PushFailure(*failure);
            node = child;
            continue;
        }
        Path_ = node;
        RunMember(node, *member, unit);
    }
}

TScpiValue TScpiSession::ParameterValue(const TScpiMember& member, const TScpiUnit& unit) {
    using Kind = TScpiParameter::Kind;
    const auto& params = unit.Parameters;
    const auto fail = [](int code) -> TScpiValue {
        throw TScpiFailure{code, std::string(scpistd::Message(code))};
    };
    if (params.empty())
        return fail(scpistd::kMissingParameter);
    if (member.Type == TScpiType::Array) {
        TScpiArray values;
        values.reserve(params.size());
        for (const TScpiParameter& p : params) {
            if (p.Type != Kind::Number)
                return fail(scpistd::kDataTypeError);
            values.push_back(p.Number);
        }
        return values;
    }
    if (params.size() > 1)
        return fail(scpistd::kParameterNotAllowed);
    const TScpiParameter& p = params.front();
    switch (member.Type) {
    case TScpiType::Long: {
        if (p.Type != Kind::Number)
            return fail(scpistd::kDataTypeError);
        const double r = std::nearbyint(p.Number);
        if (!(r >= std::numeric_limits<std::int32_t>::min() && r <= std::numeric_limits<std::int32_t>::max()))
            return fail(scpistd::kDataOutOfRange);
        return static_cast<std::int32_t>(r);
    }
    case TScpiType::Double:
        if (p.Type != Kind::Number)
            return fail(scpistd::kDataTypeError);
        return p.Number;
    case TScpiType::Bool:
        if (p.Type == Kind::Number)
            return p.Number != 0;
        if (p.Type == Kind::Word && SameText(p.Text, "ON"))
            return true;
        if (p.Type == Kind::Word && SameText(p.Text, "OFF"))
            return false;
        return fail(scpistd::kDataTypeError);
    default:
        return p.Text;
    }
}

void TScpiSession::RunMember(const TScpiNode& node, const TScpiMember& member, const TScpiUnit& unit) {
    switch (member.Kind) {
    case TScpiMemberKind::Child:
        return PushStandard(scpistd::kUndefinedHeader);
    case TScpiMemberKind::Property:
        if (unit.Query) {
            if (member.Get == nullptr)
                return PushStandard(scpistd::kUndefinedHeader);
            if (!unit.Parameters.empty())
                return PushStandard(scpistd::kParameterNotAllowed);
            std::string text;
            if (auto failure = ScpiGuard([&] { text = FormatScpiValue(member.Type, member.Get(node)); }))
                return PushFailure(*failure);
            return Answer(std::move(text));
        }
        if (member.Put == nullptr)
            return PushStandard(scpistd::kUndefinedHeader);
        try {
            const TScpiValue value = ParameterValue(member, unit);
            if (auto failure = ScpiGuard([&] { member.Put(node, value); }))
                PushFailure(*failure);
        } catch (const TScpiFailure& f) {
            PushError(f.Code, f.Message);
        }
        return;
    case TScpiMemberKind::Call:
    case TScpiMemberKind::WaitCall:
        if (unit.Query)
            return PushStandard(scpistd::kUndefinedHeader);
        if (!unit.Parameters.empty())
            return PushStandard(scpistd::kParameterNotAllowed);
        if (member.Kind == TScpiMemberKind::Call) {
            if (auto failure = ScpiGuard([&] { member.Call(node); }))
                PushFailure(*failure);
            return;
        }
        std::shared_ptr<TScpiWait> wait;
        if (auto failure = ScpiGuard([&] { wait = member.Wait(node); }))
            return PushFailure(*failure);
        if (wait == nullptr)
            return;
        Wait_ = wait;
        std::weak_ptr<TScpiSession*> alive = Alive_;
        Wait_->Begin([alive](const std::optional<TScpiFailure>& failure) {
            const auto self = alive.lock();
            if (!self)
                return;
            TScpiSession& session = **self;
            session.Wait_.reset();
            if (failure)
                session.PushFailure(*failure);
            session.Run();
            if (!session.IsWaiting() && session.OnResumed)
                session.OnResumed();
        });
        return;
    }
}

// SYSTem:ERRor[:NEXT]? and SYSTem:ERRor:COUNt? read this session's queue.
bool TScpiSession::RunSystemError(const TScpiUnit& unit) {
    const auto& h = unit.Header;
    const auto is = [&](std::size_t i, std::string_view name) {
        return i < h.size() && !h[i].Suffix && ScpiMnemonicMatches(name, h[i].Token);
    };
    if (!(is(0, "SYSTem") && is(1, "ERRor")))
        return false;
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
    const std::string& word = unit.Header.front().Token;
    const auto named = [&](std::string_view w, bool query) {
        return SameText(word, w) && unit.Query == query;
    };
    const auto ieee = [&](std::string_view member) {
        const TScpiNode node = ScpiPath({{"IEEE4882"}});
        RunMember(node, ScpiMember(node, member), unit);
    };
    const bool takesNumber = named("ESE", false) || named("SRE", false);
    if (!unit.Parameters.empty() && !takesNumber)
        return PushStandard(scpistd::kParameterNotAllowed);
    if (named("IDN", true))
        return ieee("IDN");
    if (named("RST", false))
        return ieee("RST");
    if (named("TRG", false))
        return ieee("TRG");
    if (named("WAI", false))
        return ieee("WAI");
    if (named("CLS", false)) {
        Errors_.clear();
        Esr_ = 0;
        return ieee("CLS");
    }
    // Units run in order and a waiting unit holds the session, so everything before is complete.
    if (named("OPC", true))
        return Answer("1");
    if (named("OPC", false)) {
        Esr_ |= kEsrOperationComplete;
        return;
    }
    if (named("ESR", true)) {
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
        return Answer(std::to_string((Errors_.empty() ? 0 : 0x04) | mav | ((Esr_ & Ese_) != 0 ? 0x20 : 0)));
    }
    if (takesNumber) {
        if (unit.Parameters.size() != 1 || unit.Parameters.front().Type != TScpiParameter::Kind::Number)
            return PushStandard(unit.Parameters.empty() ? scpistd::kMissingParameter
                                                        : scpistd::kDataTypeError);
        const double v = unit.Parameters.front().Number;
        if (!(v >= 0 && v <= 255))
            return PushStandard(scpistd::kDataOutOfRange);
        (named("ESE", false) ? Ese_ : Sre_) = static_cast<int>(v);
        return;
    }
    PushStandard(scpistd::kUndefinedHeader);
}

} // namespace zorvat
