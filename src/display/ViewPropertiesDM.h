// The display settings shared by every chart, menu panel and dialog: colours, pen widths, the chart and
// button fonts with the layout metrics measured from them, a few switches and the readout digit counts.
// One global instance, created by start-up before the main window; whoever draws asks it at drawing time.
#pragma once

#include "model/FStorage.h"
#include "model/NumericUtils.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class QFont;

namespace zorvat {

class IniFile;

class TViewProperties : public TObject {
public:
    using TNotifyEvent = std::function<void(TObject* sender)>;
    static constexpr std::int32_t kColorCount = 8;

    // Every field at its default; fires nothing (nobody is hooked yet). OnChange has this as sender.
    // Measuring the fonts needs the Qt application to exist.
    TViewProperties();
    TViewProperties(const TViewProperties&) = delete;
    TViewProperties& operator=(const TViewProperties&) = delete;

    // Every field to its default, the metrics of the default fonts, then OnChange.
    void SetDefaults();
    // Spacing, icon size and the three heights measured from the two fonts; fires nothing.
    void RecalculateMetrics();

    // ---- Colours: the stored colour, inverted while InverseColor is set ----
    // No range check on i: callers pass 0..7.
    TColor GetMainColor(std::int32_t i) const;
    TColor GetAuxColor(std::int32_t i) const;
    TColor GetLimitColor() const;
    TColor GetLimitPassColor() const;
    TColor GetUndergroundColor() const;
    TColor GetGridColor() const;
    TColor GetXAxisColor() const;
    TColor GetFontColor() const;
    // Fire OnChange also when the value is unchanged.
    void SetMainColor(std::int32_t i, TColor color);
    void SetAuxColor(std::int32_t i, TColor color);
    void SetLimitColor(TColor color);
    void SetLimitPassColor(TColor color);
    // Fire OnChange only on a change.
    void SetGridColor(TColor color);
    void SetXAxisColor(TColor color); // kept for the interface; unused
    void SetFontColor(TColor color);

    // ---- Pen widths (pixels, as doubles; the chart truncates them) ----
    double GetMemoryWidth() const { return MemoryWidth; }
    double GetDataWidth() const { return DataWidth; }
    double GetGridWidth() const { return GridWidth; }
    double GetLimitWidth() const { return LimitWidth; } // kept for the interface; unused
    // Kept within 1..4.
    void SetDataWidth(double width);

    // ---- Fonts ----
    const std::string& GetFontName() const { return FontName; }
    std::int32_t GetFontSize() const { return FontSize; }
    const std::string& GetButtonFontName() const { return ButtonFontName; }
    std::int32_t GetButtonFontSize() const { return ButtonFontSize; }
    // Kept within 8..24; the metrics are measured again and OnChange fires even when unchanged.
    void SetFontSize(std::int32_t size);
    void SetButtonFontSize(std::int32_t size);

    // ---- Switches and digit counts ----
    void SetFullScreen(bool on);
    void SetUseDigitalPanel(bool on);
    void SetInverseColor(bool on);
    // Kept within 5..10 and 3..8.
    void SetArgumentDigits(std::int32_t digits);
    void SetValueDigits(std::int32_t digits);

    // Automation: "NORM" and "INV" by prefix, case ignored; other text is ignored.
    void SetImageWord(std::string_view text);
    std::string GetImageWord() const;

    // The sections "ViewProperties", "Font", "ButtonFont" and "Icon". The reader starts from the defaults
    // without firing OnChange, brings every value within the setters' limits and fires nothing at the end.
    void SaveToIni(IniFile& ini) const;
    void LoadFromIni(const IniFile& ini);

    // Fields read directly by their users.
    std::array<TColor, kColorCount> MainColor{};
    std::array<TColor, kColorCount> AuxColor{};
    TColor LimitColor = 0;
    TColor LimitPassColor = 0;
    std::string FontName;
    std::int32_t FontSize = 9;
    TColor FontColor = 0;
    std::string ButtonFontName;
    std::int32_t ButtonFontSize = 9;
    TColor UndergroundColor = 0;
    TColor GridColor = 0;
    TColor XAxisColor = 0;
    double MemoryWidth = 1.0;
    double DataWidth = 1.0;
    double GridWidth = 1.0;
    double LimitWidth = 1.0;
    bool HideMenuBar = false;
    bool FullScreen = false;
    bool InverseColor = false;
    bool UseDigitalPanel = true;
    std::int32_t ArgumentDigits = 8;
    std::int32_t ValueDigits = 5;
    std::int32_t Spacing = 6;
    std::int32_t IconSize = 32;
    std::int32_t FieldHeight = 0;
    std::int32_t ButtonHeight = 0;
    std::int32_t StrHeight = 0;
    // Caption strip of every dialog; never saved, never inverted.
    TColor TopPanelColor = 0;

    TNotifyEvent OnChange;

private:
    TColor Shown(TColor color) const;
    void Changed();
    void SetDefaultValues();
};

// Created by start-up in its order, freed at shutdown; tests create what they need.
inline TViewProperties* ViewProperties = nullptr;

// The settings that drawing code reads: the global instance, or the defaults while there is none.
const TViewProperties& CurrentViewProperties();

// A font of the given name and size in points, as pixels at 96 dots per inch, so that text metrics do not
// depend on the paint device. A family that is not installed is replaced by the application font's.
QFont MakeFont(const std::string& name, std::int32_t pointSize);
// After fonts were added or removed: the next MakeFont asks the font database again.
void ForgetFontLookups();
std::int32_t FontPixelSize(std::int32_t pointSize);

} // namespace zorvat
