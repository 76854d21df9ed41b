/*
 * Holds the shared display settings and the font helpers that measure them. Construction and
 * SetDefaults fill every field from fixed defaults; RecalculateMetrics then measures the chart and
 * button fonts through MakeFont to derive the field, button and text-line heights, so every font
 * size change must be followed by it. Setters clamp their input to the limits below and report
 * through Changed to the single OnChange hook. Colour getters pass through Shown, so the inverse
 * switch applies at reading time. LoadFromIni rebuilds silently from the defaults, overlays the
 * saved values and remeasures; SaveToIni writes them back.
 */
#include "display/ViewPropertiesDM.h"

#include "display/ChartCanvas.h"

#include "model/Complex.h"
#include "platform/IniFile.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QString>

#include <algorithm>
#include <cmath>
#include <string>

namespace zorvat {

namespace {

// Default trace colours for indices 0..7; SetDefaultValues derives each aux default from the same
// entry.
constexpr std::array<TColor, TViewProperties::kColorCount> kMainColors = {
    0x7FFF7F, // (127, 255, 127)
    0x7FFFFF, // (255, 255, 127)
    0xFF7F7F, // (127, 127, 255)
    0x7F7FFF, // (255, 127, 127)
    0xFFFF7F, // (127, 255, 255)
    0xFF7FFF, // (255, 127, 255)
    0x7FFFBF, // (191, 255, 127)
    0x7FBFFF, // (255, 191, 127)
};
// Factor passed to ScaleColor to derive each aux default from its main default.
constexpr double kAuxColorFactor = 0.67;

// Limits shared by the setters and LoadFromIni, so a value from a file lands in the same range as
// one set in the program; a saved font size of 30 loads as 24.
constexpr std::int32_t kMinFontSize = 8;
constexpr std::int32_t kMaxFontSize = 24;
constexpr double kMinWidth = 1.0;
constexpr double kMaxWidth = 4.0;
constexpr std::int32_t kMinArgumentDigits = 5;
constexpr std::int32_t kMaxArgumentDigits = 10;
constexpr std::int32_t kMinValueDigits = 3;
constexpr std::int32_t kMaxValueDigits = 8;

// Section names of the state file; SaveToIni and LoadFromIni use the same key in the same section
// for each value.
constexpr const char* kSection = "ViewProperties";
constexpr const char* kFontSection = "Font";
constexpr const char* kButtonFontSection = "ButtonFont";
constexpr const char* kIconSection = "Icon";

// Height of the letter "H" as the canvas reports it: the font's line height.
std::int32_t TextHeightOfH(const std::string& name, std::int32_t size) {
    // MakeFont substitutes the application font's family when the name is not installed, so the
    // height is that of the font actually drawn.
    return QFontMetrics(MakeFont(name, size)).height();
}

// A width read from a file; a NaN becomes the default.
double WithinWidthRange(double width) {
    // NaN compares false against both limits, so it is caught before the clamp; the default width
    // 1.0 equals kMinWidth, so returning the minimum restores the default.
    if (std::isnan(width))
        return kMinWidth;
    return ClampToRange(width, kMinWidth, kMaxWidth);
}

TColor ReadColor(const IniFile& ini, const char* section, const std::string& key, TColor def) {
    // The colour travels through a signed 32-bit integer, the same conversion SaveToIni uses, and
    // the current value is passed as the fallback for a missing key.
    return static_cast<TColor>(ini.ReadInteger(section, key, static_cast<std::int32_t>(def)));
}

} // namespace

// Adding half of 72 before the integer division rounds to nearest: 8 pt is 10.67 px and comes out
// 11, 9 pt is exactly 12.
std::int32_t FontPixelSize(std::int32_t pointSize) {
    // Points at 96 dots per inch, rounded as the desktop does (MulDiv).
    return (pointSize * 96 + 36) / 72;
}

namespace {

// The font database asks fontconfig on every lookup, and every paint asks for the same name: whether the
// last name was found is kept until the fonts change.
struct TFontLookup {
    // Family last passed to MakeFont, compared against the next request.
    std::string Name;
    // Whether the font database had that family; meaningful only while Valid is set.
    bool Found = false;
    // Cleared by ForgetFontLookups to force a fresh query for the next name, even the same one.
    bool Valid = false;
};
TFontLookup& LastFontLookup() {
    // Created on first use and shared by every MakeFont call; only the last name is kept, so
    // alternating between two family names queries the database each time.
    static TFontLookup lookup;
    return lookup;
}

} // namespace

void ForgetFontLookups() {
    LastFontLookup().Valid = false;
    ForgetTextWidths();
}

QFont MakeFont(const std::string& name, std::int32_t pointSize) {
    // The program ships no proprietary font: without the named one, the application font stands in.
    TFontLookup& lookup = LastFontLookup();
    // Queries only when the cache was forgotten or the name differs; drawing many labels in the
    // chart font asks the database once.
    if (!lookup.Valid || lookup.Name != name) {
        lookup.Found = QFontDatabase::hasFamily(QString::fromStdString(name));
        lookup.Name = name;
        lookup.Valid = true;
    }
    QFont font(lookup.Found ? QString::fromStdString(name) : QGuiApplication::font().family());
    // FontPixelSize gives 0 for point sizes below 1 (0 pt is 36/72 = 0), so at least 1 pixel is
    // set.
    font.setPixelSize(std::max(1, FontPixelSize(pointSize)));
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

const TViewProperties& CurrentViewProperties() {
    // Covers drawing while the global pointer is null; the fallback instance is built on the first
    // such call, which measures fonts and so needs the Qt application.
    if (ViewProperties != nullptr)
        return *ViewProperties;
    static const TViewProperties defaults;
    return defaults;
}

// RecalculateMetrics reads the font names and sizes, so the defaults must be in place before it
// runs; OnChange is still empty, so nothing is fired.
TViewProperties::TViewProperties() {
    SetDefaultValues();
    RecalculateMetrics();
}

void TViewProperties::SetDefaultValues() {
    // MainColor and kMainColors both have kColorCount entries, so the index stays within both.
    for (std::size_t i = 0; i < MainColor.size(); ++i) {
        MainColor[i] = kMainColors[i];
        AuxColor[i] = ScaleColor(kMainColors[i], kAuxColorFactor);
    }
    LimitColor = MakeColor(255, 0, 0);
    LimitPassColor = MakeColor(0, 255, 0);
    FontName = "Lucida Console";
    FontSize = 9;
    FontColor = MakeColor(192, 192, 192);
    ButtonFontName = "Tahoma";
    ButtonFontSize = 9;
    UndergroundColor = MakeColor(15, 15, 15);
    GridColor = MakeColor(63, 63, 63);
    XAxisColor = MakeColor(47, 47, 47);
    MemoryWidth = 1.0;
    DataWidth = 1.0;
    GridWidth = 1.0;
    LimitWidth = 1.0;
    HideMenuBar = false;
    FullScreen = false;
    InverseColor = false;
    UseDigitalPanel = true;
    ArgumentDigits = 8;
    ValueDigits = 5;
    TopPanelColor = MakeColor(166, 202, 240);
}

void TViewProperties::SetDefaults() {
    // The metrics are measured from the default fonts just set, and OnChange comes last, so
    // listeners see only the finished state.
    SetDefaultValues();
    RecalculateMetrics();
    Changed();
}

void TViewProperties::RecalculateMetrics() {
    // Spacing and IconSize are fixed; only the heights depend on the fonts. If the button font's
    // line height is 15 px, FieldHeight is 32 and ButtonHeight is max(2*6+32, 32) = 44.
    Spacing = 6;
    IconSize = 32;
    FieldHeight = 2 * TextHeightOfH(ButtonFontName, ButtonFontSize) + 2;
    ButtonHeight = std::max(2 * Spacing + IconSize, FieldHeight);
    StrHeight = 2 * TextHeightOfH(FontName, FontSize) + 2;
}

void TViewProperties::Changed() {
    // An empty OnChange is skipped, so changes made before anyone hooks in are silent.
    if (OnChange)
        OnChange(this);
}

// ---- Colours ----

TColor TViewProperties::Shown(TColor color) const {
    // Inversion is applied at read time, so the stored colours, and what SaveToIni writes, do not
    // change when the switch flips.
    return InverseColor ? InvertColor(color) : color;
}

TColor TViewProperties::GetMainColor(std::int32_t i) const {
    return Shown(MainColor[static_cast<std::size_t>(i)]);
}
TColor TViewProperties::GetAuxColor(std::int32_t i) const {
    return Shown(AuxColor[static_cast<std::size_t>(i)]);
}
TColor TViewProperties::GetLimitColor() const {
    return Shown(LimitColor);
}
TColor TViewProperties::GetLimitPassColor() const {
    return Shown(LimitPassColor);
}
TColor TViewProperties::GetUndergroundColor() const {
    return Shown(UndergroundColor);
}
TColor TViewProperties::GetGridColor() const {
    return Shown(GridColor);
}
TColor TViewProperties::GetXAxisColor() const {
    return Shown(XAxisColor);
}
TColor TViewProperties::GetFontColor() const {
    return Shown(FontColor);
}

void TViewProperties::SetMainColor(std::int32_t i, TColor color) {
    MainColor[static_cast<std::size_t>(i)] = color;
    Changed();
}
void TViewProperties::SetAuxColor(std::int32_t i, TColor color) {
    AuxColor[static_cast<std::size_t>(i)] = color;
    Changed();
}
void TViewProperties::SetLimitColor(TColor color) {
    LimitColor = color;
    Changed();
}
void TViewProperties::SetLimitPassColor(TColor color) {
    LimitPassColor = color;
    Changed();
}

void TViewProperties::SetGridColor(TColor color) {
    if (color == GridColor)
        return;
    GridColor = color;
    Changed();
}
void TViewProperties::SetXAxisColor(TColor color) {
    if (color == XAxisColor)
        return;
    XAxisColor = color;
    Changed();
}
void TViewProperties::SetFontColor(TColor color) {
    if (color == FontColor)
        return;
    FontColor = color;
    Changed();
}

// ---- Widths, fonts, switches ----

void TViewProperties::SetDataWidth(double width) {
    // Clamped before the comparison: asking for 7.5 while the width is already 4 is a no-op and
    // fires nothing.
    width = ClampToRange(width, kMinWidth, kMaxWidth);
    if (width == DataWidth)
        return;
    DataWidth = width;
    Changed();
}

void TViewProperties::SetFontSize(std::int32_t size) {
    FontSize = ClampToRange(size, kMinFontSize, kMaxFontSize);
    // Must follow the size change, since FieldHeight, ButtonHeight and StrHeight derive from the
    // font sizes.
    RecalculateMetrics();
    Changed();
}

void TViewProperties::SetButtonFontSize(std::int32_t size) {
    ButtonFontSize = ClampToRange(size, kMinFontSize, kMaxFontSize);
    RecalculateMetrics();
    Changed();
}

void TViewProperties::SetFullScreen(bool on) {
    if (on == FullScreen)
        return;
    FullScreen = on;
    Changed();
}

void TViewProperties::SetUseDigitalPanel(bool on) {
    if (on == UseDigitalPanel)
        return;
    UseDigitalPanel = on;
    Changed();
}

void TViewProperties::SetInverseColor(bool on) {
    if (on == InverseColor)
        return;
    InverseColor = on;
    Changed();
}

void TViewProperties::SetArgumentDigits(std::int32_t digits) {
    // A request for 12 becomes 10; if ArgumentDigits is already 10, nothing fires.
    digits = ClampToRange(digits, kMinArgumentDigits, kMaxArgumentDigits);
    if (digits == ArgumentDigits)
        return;
    ArgumentDigits = digits;
    Changed();
}

void TViewProperties::SetValueDigits(std::int32_t digits) {
    // A request for 0 becomes 3, with the same no-op check as above.
    digits = ClampToRange(digits, kMinValueDigits, kMaxValueDigits);
    if (digits == ValueDigits)
        return;
    ValueDigits = digits;
    Changed();
}

void TViewProperties::SetImageWord(std::string_view text) {
    // Going through SetInverseColor means OnChange fires only on an actual switch; text matching
    // neither word leaves the switch unchanged.
    if (StartsWithWord(text, "NORM"))
        SetInverseColor(false);
    if (StartsWithWord(text, "INV"))
        SetInverseColor(true);
}

std::string TViewProperties::GetImageWord() const {
    // The same two words that SetImageWord accepts, so a value read back can be set again.
    return InverseColor ? "INV" : "NORM";
}

// ---- State file ----

void TViewProperties::SaveToIni(IniFile& ini) const {
    for (std::size_t i = 0; i < MainColor.size(); ++i) {
        // Keys run MainColor0..MainColor7 and AuxColor0..AuxColor7; colours are stored as signed
        // 32-bit integers, which ReadColor converts back.
        ini.WriteInteger(kSection, "MainColor" + std::to_string(i), static_cast<std::int32_t>(MainColor[i]));
        ini.WriteInteger(kSection, "AuxColor" + std::to_string(i), static_cast<std::int32_t>(AuxColor[i]));
    }
    ini.WriteInteger(kSection, "LimitColor", static_cast<std::int32_t>(LimitColor));
    ini.WriteInteger(kSection, "LimitPassColor", static_cast<std::int32_t>(LimitPassColor));
    // The key's spelling is what existing state files hold.
    ini.WriteInteger(kSection, "UndegroundColor", static_cast<std::int32_t>(UndergroundColor));
    ini.WriteInteger(kSection, "GridColor", static_cast<std::int32_t>(GridColor));
    ini.WriteInteger(kSection, "XAxisColor", static_cast<std::int32_t>(XAxisColor));
    ini.WriteFloat(kSection, "MemoryWidth", MemoryWidth);
    ini.WriteFloat(kSection, "DataWidth", DataWidth);
    ini.WriteFloat(kSection, "GridWidth", GridWidth);
    ini.WriteFloat(kSection, "LimitWidth", LimitWidth);
    ini.WriteInteger(kFontSection, "Size", FontSize);
    ini.WriteInteger(kFontSection, "Color", static_cast<std::int32_t>(FontColor));
    ini.WriteInteger(kFontSection, "StrHeight", StrHeight);
    ini.WriteInteger(kButtonFontSection, "Size", ButtonFontSize);
    ini.WriteInteger(kButtonFontSection, "FieldHeight", FieldHeight);
    ini.WriteInteger(kButtonFontSection, "ButtonHeight", ButtonHeight);
    ini.WriteInteger(kIconSection, "IconSize", IconSize);
    ini.WriteBool(kSection, "HideMenuBar", HideMenuBar);
    ini.WriteBool(kSection, "FullScreen", FullScreen);
    ini.WriteBool(kSection, "InverseColor", InverseColor);
    ini.WriteBool(kSection, "UseDigitalPanel", UseDigitalPanel);
    ini.WriteInteger(kSection, "ValueDigits", ValueDigits);
    ini.WriteInteger(kSection, "ArgumentDigits", ArgumentDigits);
}

void TViewProperties::LoadFromIni(const IniFile& ini) {
    // OnChange is moved aside so SetDefaults resets the fields without notifying listeners of the
    // interim default state; it is restored before any saved value is read.
    TNotifyEvent hooked = std::move(OnChange);
    OnChange = nullptr;
    SetDefaults();
    OnChange = std::move(hooked);

    for (std::size_t i = 0; i < MainColor.size(); ++i) {
        // Each read falls back to the default just set, so a missing key keeps the default.
        MainColor[i] = ReadColor(ini, kSection, "MainColor" + std::to_string(i), MainColor[i]);
        AuxColor[i] = ReadColor(ini, kSection, "AuxColor" + std::to_string(i), AuxColor[i]);
    }
    LimitColor = ReadColor(ini, kSection, "LimitColor", LimitColor);
    LimitPassColor = ReadColor(ini, kSection, "LimitPassColor", LimitPassColor);
    UndergroundColor = ReadColor(ini, kSection, "UndegroundColor", UndergroundColor);
    GridColor = ReadColor(ini, kSection, "GridColor", GridColor);
    XAxisColor = ReadColor(ini, kSection, "XAxisColor", XAxisColor);
    // A width of 0 or 5 from a file would make every trace, memory or grid line vanish.
    MemoryWidth = WithinWidthRange(ini.ReadFloat(kSection, "MemoryWidth", MemoryWidth));
    DataWidth = WithinWidthRange(ini.ReadFloat(kSection, "DataWidth", DataWidth));
    GridWidth = WithinWidthRange(ini.ReadFloat(kSection, "GridWidth", GridWidth));
    LimitWidth = WithinWidthRange(ini.ReadFloat(kSection, "LimitWidth", LimitWidth));
    // Font sizes are clamped before RecalculateMetrics measures with them.
    FontSize = ClampToRange(ini.ReadInteger(kFontSection, "Size", FontSize), kMinFontSize, kMaxFontSize);
    FontColor = ReadColor(ini, kFontSection, "Color", FontColor);
    ButtonFontSize =
        ClampToRange(ini.ReadInteger(kButtonFontSection, "Size", ButtonFontSize), kMinFontSize, kMaxFontSize);
    // "StrHeight", "FieldHeight", "ButtonHeight" and "IconSize" are measured, not read.
    RecalculateMetrics();

    HideMenuBar = ini.ReadBool(kSection, "HideMenuBar", HideMenuBar);
    FullScreen = ini.ReadBool(kSection, "FullScreen", FullScreen);
    // Set directly rather than through SetInverseColor, so no OnChange fires for it either.
    InverseColor = ini.ReadBool(kSection, "InverseColor", InverseColor);
    UseDigitalPanel = ini.ReadBool(kSection, "UseDigitalPanel", UseDigitalPanel);
    // A file value of 3 loads as 5 and one of 12 as 10.
    ArgumentDigits = ClampToRange(ini.ReadInteger(kSection, "ArgumentDigits", ArgumentDigits),
                                  kMinArgumentDigits, kMaxArgumentDigits);
    ValueDigits =
        ClampToRange(ini.ReadInteger(kSection, "ValueDigits", ValueDigits), kMinValueDigits, kMaxValueDigits);
}

} // namespace zorvat
