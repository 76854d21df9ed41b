// Every entry popup (numeric keypad, text keyboard, pick list) is opened through one factory. The program
// installs the window factory; tests install their own and read back what was asked for. Popups reach
// their target only through the closures they are given, so one shown without waiting never keeps a
// pointer to a trace or marker that the automation server or a state recall may delete meanwhile.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace zorvat {

// A keypad's unit: kind 0..11 of the main window's unit tables and the index the value is kept in.
struct TKeypadUnit {
    std::int32_t Kind = 5;
    std::int32_t Index = 0;
    bool operator==(const TKeypadUnit&) const = default;
};

struct TKeypadRequest {
    std::int32_t UnitIndex = 0; // the unit the closures work in
    std::int32_t UnitKind = 5;  // 0..11, the main window's unit tables
    std::function<void(double)> Setter;
    std::function<double()> Getter;
    bool Modal = true;
    // A key typed on the field before the keypad opened ('0'..'9', '-', '.'; 0 none): the keypad's first
    // keystroke, replacing the value shown.
    char FirstKey = 0;
};

enum class TPickListKind {
    DTFWindow,
    SaveType,
    Measure,
    Allign,
    DataMath,
    Ripple,
    Metric,
    PeakPolarity,
    CalKit,
    TargetTransition,
    Limit,
    IFBW,
    PowerMeter,
    TouchStone,
    GatingShape,
    GatingType,
    MarkerNum,
    Trigger,
    Conversion,
    Points,
    MeasMode,
    ClockSource,
    TriggerSource,
    SweepType,
};
inline constexpr int kPickListKindCount = 24;

struct TPickListRequest {
    TPickListKind Kind = TPickListKind::Measure;
    bool Modal = true;
    // The opener's int of the ripple, limit, gating shape and gating type lists (value in and out).
    int* Value = nullptr;
    // The marker number list's closures.
    std::function<void(double)> Setter;
    std::function<double()> Getter;
};

class IPopupFactory {
public:
    virtual ~IPopupFactory() = default;
    // Modal: the modal result (1 Ok, 2 Cancel). Without waiting: 0 at once; the popup frees itself.
    virtual int OpenKeypad(const TKeypadRequest& request) = 0;
    // Modal; on 1 the text holds the edited line.
    virtual int OpenKeyboard(std::string& text) = 0;
    virtual int OpenPickList(const TPickListRequest& request) = 0;
};

// The factory in use: the one installed, else the window factory.
IPopupFactory& Popups();

class ScopedPopupFactory {
public:
    explicit ScopedPopupFactory(IPopupFactory& factory);
    ~ScopedPopupFactory();
    ScopedPopupFactory(const ScopedPopupFactory&) = delete;
    ScopedPopupFactory& operator=(const ScopedPopupFactory&) = delete;

private:
    IPopupFactory* previous_;
};

// The owner of popups: the main window when there is one.
QWidget* PopupOwner();

} // namespace zorvat
