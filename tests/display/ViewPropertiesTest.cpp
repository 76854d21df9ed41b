/*
 * Tests TViewProperties: its default colours and fonts, metrics measured from Qt font metrics,
 * inverted colours, the ranges setters clamp to, when OnChange fires, image words, and saving to
 * and loading from an IniFile. The fixture counts OnChange calls and checks each comes from the
 * instance under test. ExpectedDoubleHeight measures the expected metric separately with
 * QFontMetrics, so the checks hold on machines without the named fonts. The last test checks
 * CurrentViewProperties against the global ViewProperties pointer, which must be null when it
 * starts.
 */
#include "display/ViewPropertiesDM.h"

#include "platform/IniFile.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvat::test {
namespace {

TColor Rgb(int r, int g, int b) {
    // Red in bits 0-7, green in 8-15, blue in 16-23: Rgb(1, 2, 3) is 0x030201.
    return static_cast<TColor>(r | (g << 8) | (b << 16));
}

// 2 x the line height of the named font (or the application font where it is not installed) at size
// points, 96 dots per inch, + 2.
std::int32_t ExpectedDoubleHeight(const char* name, int points) {
    const QString family = QString::fromUtf8(name);
    QFont font(QFontDatabase::hasFamily(family) ? family : QGuiApplication::font().family());
    // Points to pixels at 96 dpi, rounded by adding half of 72: 9 points gives (864 + 36) / 72 =
    // 12 pixels.
    font.setPixelSize((points * 96 + 36) / 72);
    return 2 * QFontMetrics(font).height() + 2;
}

class ViewPropertiesTest : public ::testing::Test {
protected:
    ViewPropertiesTest() {
        props.OnChange = [this](TObject* sender) {
            EXPECT_EQ(sender, &props);
            ++changes;
        };
    }

    TViewProperties props;
    int changes = 0;
};

TEST_F(ViewPropertiesTest, DefaultsAndTheMemoryColoursDerivedFromTheTraceColours) {
    EXPECT_EQ(props.GetMainColor(0), Rgb(127, 255, 127));
    EXPECT_EQ(props.GetMainColor(7), Rgb(255, 191, 127));
    EXPECT_EQ(props.GetAuxColor(0), Rgb(85, 170, 85));
    EXPECT_EQ(props.GetAuxColor(6), Rgb(127, 170, 85));
    EXPECT_EQ(props.GetAuxColor(7), Rgb(170, 127, 85));
    EXPECT_EQ(props.GetUndergroundColor(), Rgb(15, 15, 15));
    EXPECT_EQ(props.GetGridColor(), Rgb(63, 63, 63));
    EXPECT_EQ(props.GetXAxisColor(), Rgb(47, 47, 47));
    EXPECT_EQ(props.GetFontColor(), Rgb(192, 192, 192));
    EXPECT_EQ(props.GetFontName(), "Lucida Console");
    EXPECT_EQ(props.GetButtonFontName(), "Tahoma");
    EXPECT_EQ(props.GetFontSize(), 9);
    EXPECT_DOUBLE_EQ(props.GetDataWidth(), 1.0);
    EXPECT_TRUE(props.UseDigitalPanel);
    EXPECT_EQ(props.ArgumentDigits, 8);
    EXPECT_EQ(props.ValueDigits, 5);
    EXPECT_EQ(props.TopPanelColor, Rgb(166, 202, 240));
}

TEST_F(ViewPropertiesTest, MetricsComeFromTheFontsLineHeights) {
    EXPECT_EQ(props.FieldHeight, ExpectedDoubleHeight("Tahoma", 9));
    EXPECT_EQ(props.StrHeight, ExpectedDoubleHeight("Lucida Console", 9));
    // ButtonHeight never drops below 44, whatever the field height.
    EXPECT_EQ(props.ButtonHeight, std::max(44, props.FieldHeight));

    // The button font drives FieldHeight and ButtonHeight only; StrHeight follows the main font.
    props.SetButtonFontSize(24);
    EXPECT_EQ(props.FieldHeight, ExpectedDoubleHeight("Tahoma", 24));
    EXPECT_EQ(props.ButtonHeight, std::max(44, ExpectedDoubleHeight("Tahoma", 24)));
}

// TopPanelColor keeps its value, and the image word turns to "INV".
TEST_F(ViewPropertiesTest, InvertedColoursAffectEveryGetterButTheDialogCaption) {
    props.SetInverseColor(true);
    EXPECT_EQ(props.GetUndergroundColor(), Rgb(240, 240, 240));
    EXPECT_EQ(props.GetGridColor(), Rgb(192, 192, 192));
    EXPECT_EQ(props.GetMainColor(0), Rgb(128, 0, 128));
    EXPECT_EQ(props.TopPanelColor, Rgb(166, 202, 240));
    EXPECT_EQ(props.GetImageWord(), "INV");
}

TEST_F(ViewPropertiesTest, SettersKeepTheirRangesAndFireAsSpecified) {
    // 30 is clamped to 24, StrHeight is measured again for 24 points, and one event fires.
    props.SetFontSize(30);
    EXPECT_EQ(props.GetFontSize(), 24);
    EXPECT_EQ(props.StrHeight, ExpectedDoubleHeight("Lucida Console", 24));
    EXPECT_EQ(changes, 1);
    props.SetFontSize(24); // unchanged, still fires
    EXPECT_EQ(changes, 2);

    // Data widths are clamped to 1 to 4; 0.5 becomes 1.0, the current value, so no event fires,
    // while 9 becomes 4.0 and fires.
    props.SetDataWidth(0.5);
    EXPECT_DOUBLE_EQ(props.GetDataWidth(), 1.0);
    EXPECT_EQ(changes, 2) << "1.0 already";
    props.SetDataWidth(9);
    EXPECT_DOUBLE_EQ(props.GetDataWidth(), 4.0);
    EXPECT_EQ(changes, 3);

    // 12 digits clamp to 10 and 1 to 3; each call fires once, taking the count from 3 to 5.
    props.SetArgumentDigits(12);
    EXPECT_EQ(props.ArgumentDigits, 10);
    props.SetValueDigits(1);
    EXPECT_EQ(props.ValueDigits, 3);
    EXPECT_EQ(changes, 5);

    props.SetGridColor(props.GridColor); // unchanged: nothing
    props.SetFullScreen(false);
    EXPECT_EQ(changes, 5);
    // Changing a main colour leaves the matching aux colour at its default.
    props.SetMainColor(2, Rgb(1, 2, 3)); // always fires
    props.SetMainColor(2, Rgb(1, 2, 3));
    EXPECT_EQ(changes, 7);
    EXPECT_EQ(props.GetAuxColor(2), Rgb(85, 85, 170)) << "only the defaults derive the memory colours";
}

// "abc" matches neither word and leaves the flag; "IN" is shorter than "INV" and leaves it false;
// without inversion the word reads "NORM".
TEST_F(ViewPropertiesTest, ImageWordsByPrefixIgnoringCase) {
    props.SetImageWord("inverse");
    EXPECT_TRUE(props.InverseColor);
    props.SetImageWord("abc");
    EXPECT_TRUE(props.InverseColor);
    props.SetImageWord("Normal");
    EXPECT_FALSE(props.InverseColor);
    props.SetImageWord("IN");
    EXPECT_FALSE(props.InverseColor) << "shorter than the word";
    EXPECT_EQ(props.GetImageWord(), "NORM");
}

// Saving puts MainColor0 before AuxColor0, writes font sizes into separate sections, and writes
// IconSize 32; loading then restores every field without firing OnChange.
TEST_F(ViewPropertiesTest, SaveAndLoadRestoreEverySettingWithoutAnEvent) {
    TViewProperties saved;
    saved.SetMainColor(3, Rgb(1, 2, 3));
    saved.SetAuxColor(5, Rgb(4, 5, 6));
    saved.SetGridColor(Rgb(7, 8, 9));
    saved.SetFontColor(Rgb(10, 11, 12));
    saved.SetDataWidth(3);
    saved.MemoryWidth = 2;
    saved.SetFontSize(12);
    saved.SetButtonFontSize(14);
    saved.SetInverseColor(true);
    saved.SetUseDigitalPanel(false);
    saved.SetArgumentDigits(6);
    saved.SetValueDigits(7);
    IniFile ini;
    saved.SaveToIni(ini);

    const std::vector<std::string> keys = ini.ReadSection("ViewProperties");
    ASSERT_GE(keys.size(), 4u);
    EXPECT_EQ(keys[0], "MainColor0");
    EXPECT_EQ(keys[1], "AuxColor0");
    EXPECT_TRUE(ini.ValueExists("ViewProperties", "UndegroundColor"));
    EXPECT_EQ(ini.ReadInteger("Font", "Size", 0), 12);
    EXPECT_EQ(ini.ReadInteger("ButtonFont", "Size", 0), 14);
    EXPECT_EQ(ini.ReadInteger("Icon", "IconSize", 0), 32);

    props.LoadFromIni(ini);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(props.MainColor[3], Rgb(1, 2, 3));
    EXPECT_EQ(props.AuxColor[5], Rgb(4, 5, 6));
    EXPECT_EQ(props.GridColor, Rgb(7, 8, 9));
    EXPECT_EQ(props.FontColor, Rgb(10, 11, 12));
    EXPECT_DOUBLE_EQ(props.DataWidth, 3.0);
    EXPECT_DOUBLE_EQ(props.MemoryWidth, 2.0);
    EXPECT_EQ(props.FontSize, 12);
    EXPECT_EQ(props.ButtonFontSize, 14);
    EXPECT_EQ(props.StrHeight, saved.StrHeight);
    EXPECT_TRUE(props.InverseColor);
    EXPECT_FALSE(props.UseDigitalPanel);
    EXPECT_EQ(props.ArgumentDigits, 6);
    EXPECT_EQ(props.ValueDigits, 7);
}

// Values set earlier are reset on load; IconSize, StrHeight and ButtonHeight from the file are
// ignored, and the metrics are measured from the fonts.
TEST_F(ViewPropertiesTest, LoadingStartsFromTheDefaultsAndMeasuresTheMetrics) {
    props.SetGridColor(Rgb(1, 1, 1));
    props.SetFontSize(20);
    changes = 0;
    IniFile ini;
    ini.WriteInteger("Icon", "IconSize", 48);
    ini.WriteInteger("Font", "StrHeight", 99);
    ini.WriteInteger("ButtonFont", "ButtonHeight", 7);
    props.LoadFromIni(ini);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(props.GridColor, Rgb(63, 63, 63));
    EXPECT_EQ(props.FontSize, 9);
    EXPECT_EQ(props.IconSize, 32);
    EXPECT_EQ(props.StrHeight, ExpectedDoubleHeight("Lucida Console", 9));
    EXPECT_EQ(props.ButtonHeight, std::max(44, props.FieldHeight));
}

// A width of 0 or 5 would make every trace, memory or grid line vanish; a font of 200 points or a digit
// count of 0 would break the layout and the readouts.
TEST_F(ViewPropertiesTest, ValuesReadFromAFileAreBroughtWithinTheSettersRanges) {
    // Each case loads one key into a fresh instance and reads one field back; "nan" falls back to
    // 1, and 2.5 for MemoryWidth is within range and kept.
    const struct {
        const char* section;
        const char* key;
        const char* text;
        double expected;
        double (*get)(const TViewProperties&);
    } cases[] = {
        {"ViewProperties", "DataWidth", "0", 1, [](const TViewProperties& p) { return p.DataWidth; }},
        {"ViewProperties", "DataWidth", "5", 4, [](const TViewProperties& p) { return p.DataWidth; }},
        {"ViewProperties", "MemoryWidth", "0", 1, [](const TViewProperties& p) { return p.MemoryWidth; }},
        {"ViewProperties", "MemoryWidth", "2.5", 2.5, [](const TViewProperties& p) { return p.MemoryWidth; }},
        {"ViewProperties", "GridWidth", "5", 4, [](const TViewProperties& p) { return p.GridWidth; }},
        {"ViewProperties", "GridWidth", "nan", 1, [](const TViewProperties& p) { return p.GridWidth; }},
        {"Font", "Size", "200", 24, [](const TViewProperties& p) { return double(p.FontSize); }},
        {"Font", "Size", "0", 8, [](const TViewProperties& p) { return double(p.FontSize); }},
        {"ButtonFont", "Size", "3", 8, [](const TViewProperties& p) { return double(p.ButtonFontSize); }},
        {"ViewProperties", "ArgumentDigits", "0", 5,
         [](const TViewProperties& p) { return double(p.ArgumentDigits); }},
        {"ViewProperties", "ArgumentDigits", "11", 10,
         [](const TViewProperties& p) { return double(p.ArgumentDigits); }},
        {"ViewProperties", "ValueDigits", "0", 3,
         [](const TViewProperties& p) { return double(p.ValueDigits); }},
        {"ViewProperties", "ValueDigits", "9", 8,
         [](const TViewProperties& p) { return double(p.ValueDigits); }},
    };
    for (const auto& c : cases) {
        IniFile ini;
        ini.WriteString(c.section, c.key, c.text);
        TViewProperties loaded;
        loaded.LoadFromIni(ini);
        EXPECT_DOUBLE_EQ(c.get(loaded), c.expected) << c.section << "/" << c.key << "=" << c.text;
    }
    // The metrics come from the clamped 24 points, not the 200 in the file.
    IniFile big;
    big.WriteString("Font", "Size", "200");
    TViewProperties loaded;
    loaded.LoadFromIni(big);
    EXPECT_EQ(loaded.StrHeight, ExpectedDoubleHeight("Lucida Console", 24)) << "metrics of the clamped size";
}

// Relies on the widget fixture's ScopedValue having put the global back to null.
TEST(ViewPropertiesGlobal, DrawingFallsBackToTheDefaultsWithoutAnInstance) {
    ASSERT_EQ(ViewProperties, nullptr);
    EXPECT_EQ(CurrentViewProperties().GetGridColor(), Rgb(63, 63, 63));
    TViewProperties props;
    props.SetGridColor(Rgb(1, 2, 3));
    ViewProperties = &props;
    EXPECT_EQ(CurrentViewProperties().GetGridColor(), Rgb(1, 2, 3));
    ViewProperties = nullptr;
}

} // namespace
} // namespace zorvat::test
