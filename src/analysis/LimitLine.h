// Limit and ripple tests of a trace: tables of stimulus segments, the tests against the trace's
// displayed values, and the results the chart and the automation server read. The trace owns one of
// each; the tables travel in the trace's state-file section and in ".lim" and ".rlm" files.
#pragma once

#include "model/FStorage.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace zorvat {

class IniFile;
class TMeasurement;

inline constexpr std::int32_t kLimitOff = 0;
inline constexpr std::int32_t kLimitLower = 1;
inline constexpr std::int32_t kLimitUpper = 2;
inline constexpr std::int32_t kRippleOn = 1;

// Rows a table file may bring; a count beyond it is taken as this many. A count beyond the rows the file
// holds is refused.
inline constexpr std::int32_t kMaxLineSegments = 10000;

struct LimitSegment {
    double BegArgument = 0.0;
    double EndArgument = 0.0;
    double BegValue = 0.0;
    double EndValue = 0.0;
    std::int32_t LimitType = kLimitOff;
};
using TLimitSegments = std::vector<LimitSegment>;

// A run of consecutive failing points of one segment (LastPoint inclusive).
struct FailSegment {
    std::int32_t SegmentIndex = 0;
    std::int32_t FirstPoint = 0;
    std::int32_t LastPoint = 0;
};
using TFailSegments = std::vector<FailSegment>;

// A segment whose end values fail; stored only with at least one flag set.
struct FailBound {
    std::int32_t SegmentIndex = 0;
    bool FailAtBegin = false;
    bool FailAtEnd = false;
};
using TFailBounds = std::vector<FailBound>;

struct RippleSegment {
    double BegArgument = 0.0;
    double EndArgument = 0.0;
    double Mean = 0.0;
    double Min = 0.0;
    double Max = 0.0;
    double RippleLimit = 0.0;
    std::int32_t RippleType = 0;
};
using TRippleSegments = std::vector<RippleSegment>;

// Row indexes outside the table read as 0 and are ignored by the setters: results may name rows of an
// older table, and callers look rows up by them.
class TLimitLine : public TFObject {
public:
    // owner: the trace (std::invalid_argument for anything else).
    explicit TLimitLine(TObject* owner);

    TMeasurement& GetMeasurement() const { return *Measurement; }

    void Clear();
    std::int32_t GetSegmentCount() const { return static_cast<std::int32_t>(Segments.size()); }
    bool IsValidSegment(std::int32_t i) const { return i >= 0 && i < GetSegmentCount(); }
    double GetBegArgument(std::int32_t i) const;
    double GetEndArgument(std::int32_t i) const;
    double GetBegValue(std::int32_t i) const;
    double GetEndValue(std::int32_t i) const;
    double GetAbsBegArgument(std::int32_t i) const { return GetBegArgument(i) + RelativeArgument; }
    double GetAbsEndArgument(std::int32_t i) const { return GetEndArgument(i) + RelativeArgument; }
    double GetAbsBegValue(std::int32_t i) const { return GetBegValue(i) + RelativeValue; }
    double GetAbsEndValue(std::int32_t i) const { return GetEndValue(i) + RelativeValue; }
    std::int32_t GetLimitType(std::int32_t i) const;
    double GetRelativeArgument() const { return RelativeArgument; }
    double GetRelativeValue() const { return RelativeValue; }

    // Setters test and notify.
    void SetBegArgument(std::int32_t i, double x);
    void SetEndArgument(std::int32_t i, double x);
    void SetBegValue(std::int32_t i, double y);
    void SetEndValue(std::int32_t i, double y);
    void SetLimitType(std::int32_t i, std::int32_t type);
    void SetRelativeArgument(double x);
    void SetRelativeValue(double y);
    // Table edits re-run the test, so that no result names a moved or removed row.
    void InsertSegment(std::int32_t i);
    void DeleteSegment(std::int32_t i);

    void Test();
    bool Passed() const { return FailSegments.empty() && FailBounds.empty(); }
    const TFailSegments& GetFailSegments() const { return FailSegments; }
    const TFailBounds& GetFailBounds() const { return FailBounds; }
    std::int32_t GetFailSegmentCount() const { return static_cast<std::int32_t>(FailSegments.size()); }
    std::int32_t GetFailBoundCount() const { return static_cast<std::int32_t>(FailBounds.size()); }
    // Out of range: an empty record.
    FailSegment GetFailSegment(std::int32_t i) const;
    FailBound GetFailBound(std::int32_t i) const;
    // The limit of segment i at stimulus x (x within the segment).
    double LimitAt(std::int32_t i, double x) const;

    void SaveToIni(IniFile& ini, std::string_view section) const;
    // Replaces the table (missing keys read as 0) and clears the results of the old one. A "SegmentCount"
    // beyond the rows present throws EFileError (the reason alone) and changes nothing.
    void LoadFromIni(const IniFile& ini, std::string_view section);
    void Changed();

private:
    void Edited();

    TMeasurement* Measurement = nullptr;
    double RelativeArgument = 0.0;
    double RelativeValue = 0.0;
    TLimitSegments Segments;
    TFailSegments FailSegments;
    TFailBounds FailBounds;
};

class TRippleLine : public TFObject {
public:
    explicit TRippleLine(TObject* owner);

    TMeasurement& GetMeasurement() const { return *Measurement; }

    void Clear();
    std::int32_t GetSegmentCount() const { return static_cast<std::int32_t>(Segments.size()); }
    bool IsValidSegment(std::int32_t i) const { return i >= 0 && i < GetSegmentCount(); }
    double GetBegArgument(std::int32_t i) const;
    double GetEndArgument(std::int32_t i) const;
    double GetRippleLimit(std::int32_t i) const;
    double GetMean(std::int32_t i) const;
    double GetMin(std::int32_t i) const;
    double GetMax(std::int32_t i) const;
    std::int32_t GetRippleType(std::int32_t i) const;

    void SetBegArgument(std::int32_t i, double x);
    void SetEndArgument(std::int32_t i, double x);
    void SetRippleLimit(std::int32_t i, double y);
    void SetRippleType(std::int32_t i, std::int32_t type);
    void InsertSegment(std::int32_t i);
    void DeleteSegment(std::int32_t i);

    void Test();
    bool Passed() const { return FailPoints.empty() && FailBounds.empty(); }
    const std::vector<std::int32_t>& GetFailPoints() const { return FailPoints; }
    const TFailBounds& GetFailBounds() const { return FailBounds; }
    std::int32_t GetFailBoundCount() const { return static_cast<std::int32_t>(FailBounds.size()); }
    FailBound GetFailBound(std::int32_t i) const;

    void SaveToIni(IniFile& ini, std::string_view section) const;
    // As TLimitLine::LoadFromIni, with "RippleSegmentCount".
    void LoadFromIni(const IniFile& ini, std::string_view section);
    void Changed();

private:
    void Edited();

    TMeasurement* Measurement = nullptr;
    TRippleSegments Segments;
    std::vector<std::int32_t> FailPoints;
    TFailBounds FailBounds;
};

} // namespace zorvat
