// The numeric keypad's editing rules and unit arithmetic without a window, then the window with presses,
// and a keypad shown without waiting whose marker is deleted before Ok.
#include "EntryTestSupport.h"
#include "KeypadTestSupport.h"

#include "analysis/MarkersUnit.h"
#include "controls/DigitalKeyboard.h"
#include "controls/EntryTargets.h"
#include "controls/KeypadEngine.h"
#include "controls/LbButton.h"

#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <cmath>
#include <cstring>

namespace zorvat::test {
namespace {

TEditLine Line(const char* text, int selStart, int selLength = 0) {
    TEditLine line;
    line.Text = QString::fromUtf8(text);
    line.SelStart = selStart;
    line.SelLength = selLength;
    return line;
}

// The text and caret before a key, the key, the text after.
struct KeyCase {
    const char* before;
    int selStart;
    int selLength;
    char key; // digit, '.', 'b' backspace, '-' sign
    const char* after;
};

TEST(KeypadEngine, KeysFollowTheEditingRules) {
    const KeyCase cases[] = {
        {"0", 1, 0, '5', "5"},                                // a lone zero is replaced
        {"0.", 2, 0, '5', "0.5"},                             // the point keeps its zero
        {"1500", 0, 4, '7', "7"},                             // the shown value, selected whole, is replaced
        {"12", 2, 0, '3', "123"},  {"1.5", 3, 0, '.', "1.5"}, // a second point does nothing
        {"15", 0, 0, '.', "0.15"},                            // at the start a zero comes with it
        {"15", 2, 0, '.', "15."},  {"15", 0, 2, '.', "0."},   // whole text selected
        {"7", 1, 0, 'b', "0"},                                // one character left: zero, selected
        {"123", 2, 1, 'b', "12"},                             // a selection goes alone
        {"123", 2, 0, 'b', "13"},  {"12.", 3, 0, '-', "-12"}, {"-0.5", 4, 0, '-', "0.5"},
        {"0", 1, 0, '-', "-0"}, // a zero keeps the sign for the digits to come
        {"-0", 2, 0, '-', "0"},    {"-0", 2, 0, '7', "-7"},   {"-0.", 3, 0, '7', "-0.7"},
    };
    for (const KeyCase& c : cases) {
        TEditLine line = Line(c.before, c.selStart, c.selLength);
        if (c.key == '.')
            KeypadPoint(line);
        else if (c.key == 'b')
            KeypadBackspace(line);
        else if (c.key == '-')
            EXPECT_TRUE(KeypadMinus(line));
        else
            EXPECT_TRUE(KeypadDigit(line, c.key - '0'));
        EXPECT_EQ(line.Text.toStdString(), c.after) << c.before << " key " << c.key;
    }
    TEditLine one = Line("7", 1);
    KeypadBackspace(one);
    EXPECT_TRUE(one.AllSelected()) << "the zero left by backspace is selected";
}

// Keys typed on the keyboard on a keypad just opened (the shown value selected whole), then Enter.
TEST(KeypadEngine, AMinusTypedBeforeTheFirstDigitMakesTheNumberNegative) {
    const struct {
        const char* shown;
        const char* keys;
        const char* text;
        double entered;
    } cases[] = {
        {"0", "-6", "-6", -6.0},       {"1500", "-6", "-6", -6.0}, // not -15006: the shown value goes
        {"0", "6-", "-6", -6.0},       {"1500", "6-", "-6", -6.0}, // after digits it turns the sign over
        {"0", "--6", "6", 6.0},        {"0", "-6-", "6", 6.0},     {"0", "-0.5", "-0.5", -0.5},
        {"12", "-.5", "-0.5", -0.5},   {"0", "-", "-0", 0.0},      {"-2.5", "-", "-0", 0.0},
        {"0", "12-3", "-123", -123.0},
    };
    for (const auto& c : cases) {
        TEditLine line = Line(c.shown, 0, static_cast<int>(std::strlen(c.shown)));
        for (const char* k = c.keys; *k != 0; ++k) {
            if (*k == '-')
                EXPECT_TRUE(KeypadTypedMinus(line));
            else if (*k == '.')
                KeypadPoint(line);
            else
                EXPECT_TRUE(KeypadDigit(line, *k - '0'));
        }
        EXPECT_EQ(line.Text.toStdString(), c.text) << c.shown << " then " << c.keys;
        const std::optional<double> entered = ParseKeypadNumber(line.Text);
        ASSERT_TRUE(entered.has_value()) << c.keys;
        EXPECT_EQ(*entered, c.entered) << c.shown << " then " << c.keys;
        EXPECT_FALSE(std::signbit(*entered) && *entered == 0.0) << "no negative zero reaches a setter";
    }
}

TEST(KeypadEngine, TextThatIsNotANumberRefusesTheKeysThatNeedIt) {
    TEditLine line = Line("", 0);
    EXPECT_FALSE(KeypadDigit(line, 5));
    EXPECT_FALSE(KeypadMinus(line));
    EXPECT_FALSE(KeypadTypedMinus(line));
    EXPECT_FALSE(ParseKeypadNumber("abc").has_value());
    EXPECT_DOUBLE_EQ(*ParseKeypadNumber(" 2,5 "), 2.5);
}

TEST(KeypadEngine, ValuesShowWithAtMostSixDecimals) {
    EXPECT_EQ(FormatKeypadValue(1500), "1500");
    EXPECT_EQ(FormatKeypadValue(0.1234567), "0.123457");
    EXPECT_EQ(FormatKeypadValue(-0.0000001), "0");
    EXPECT_EQ(FormatKeypadValue(2.5), "2.5");
}

TEST(KeypadEngine, TheSetterGetsTheNumberInTheCallersUnit) {
    const TMeasureUnitTables tables;
    // Frequency in MHz (kind 0, index 1).
    EXPECT_DOUBLE_EQ(KeypadToCallerUnit(tables, kFrequencyUnits, 0, 1, 2.4), 2400.0);   // GHz
    EXPECT_DOUBLE_EQ(KeypadToCallerUnit(tables, kFrequencyUnits, 3, 1, 100.0), 0.0001); // Hz
    EXPECT_DOUBLE_EQ(KeypadToCallerUnit(tables, kPlainUnits, 0, 0, 555.9), 555.9);
    EXPECT_EQ(KeypadUnitKeyCount(tables, kFrequencyUnits), 4);
    EXPECT_EQ(KeypadUnitKeyCount(tables, kPlainUnits), 0);
    EXPECT_EQ(KeypadUnitName(tables, kFrequencyUnits, 7), "");
    EXPECT_DOUBLE_EQ(KeypadUnitFactor(tables, kFrequencyUnits, 7), 1.0);
    EXPECT_DOUBLE_EQ(KeypadUnitFactor(tables, 40, 0), 1.0);
}

class KeypadWindow : public EntryFixture {
protected:
    double stored = 1500.0;
    std::vector<double> set;
};

TEST_F(KeypadWindow, KeysActOnPressAndOkHandsTheConvertedNumber) {
    TDigitalKeyboardFrm keypad(
        nullptr, 1, kFrequencyUnits, [this](double v) { set.push_back(v); }, [this] { return stored; });
    keypad.show();
    EXPECT_EQ(keypad.Text().toStdString(), "1500");
    EXPECT_TRUE(keypad.GetCommonEdit()->hasSelectedText()) << "the shown value is selected whole";
    EXPECT_TRUE(keypad.GetButton("btM3")->isVisible());
    EXPECT_FALSE(keypad.GetButton("btM4")->isVisible()) << "four frequency units";

    Press(keypad, "btM0"); // GHz
    Press(keypad, "bt2");
    QTest::mousePress(keypad.GetButton("btPoint"), Qt::LeftButton);
    EXPECT_EQ(keypad.Text().toStdString(), "2.") << "acts on press";
    QTest::mouseRelease(keypad.GetButton("btPoint"), Qt::LeftButton);
    Press(keypad, "bt4");
    Press(keypad, "btApply");
    ASSERT_EQ(set.size(), 1u);
    EXPECT_DOUBLE_EQ(set[0], 2400.0);
}

TEST_F(KeypadWindow, PlainKindHasNoUnitColumnAndEscapeCancels) {
    TDigitalKeyboardFrm keypad(
        nullptr, 0, kPlainUnits, [this](double v) { set.push_back(v); }, [this] { return stored; });
    const int s = props.Spacing;
    const int c = props.FieldHeight + 2;
    EXPECT_EQ(keypad.width(), 5 * s + 4 * c);
    EXPECT_EQ(keypad.height(), 7 * s + 6 * c);
    EXPECT_FALSE(keypad.GetButton("btM0")->isVisibleTo(&keypad));
    keypad.setModal(true);
    keypad.show();
    QTest::keyClick(keypad.GetCommonEdit(), Qt::Key_7);
    QTest::keyClick(keypad.GetCommonEdit(), Qt::Key_A); // dropped
    EXPECT_EQ(keypad.Text().toStdString(), "7");
    QTest::keyClick(keypad.GetCommonEdit(), Qt::Key_Escape);
    EXPECT_EQ(keypad.result(), 2);
    EXPECT_TRUE(set.empty());
}

TEST_F(KeypadWindow, MinusThenDigitsOnTheKeyboardEnterANegativeNumber) {
    for (const char* keys : {"-6", "6-"}) {
        set.clear();
        TDigitalKeyboardFrm keypad(
            nullptr, 0, kPlainUnits, [this](double v) { set.push_back(v); }, [this] { return stored; });
        keypad.setModal(true);
        keypad.show();
        QTest::keyClicks(keypad.GetCommonEdit(), QString::fromLatin1(keys));
        EXPECT_EQ(keypad.Text().toStdString(), "-6") << keys;
        QTest::keyClick(keypad.GetCommonEdit(), Qt::Key_Return);
        ASSERT_EQ(set.size(), 1u) << keys;
        EXPECT_EQ(set[0], -6.0) << keys;
    }
}

// A keypad shown without waiting keeps no pointer to its marker: the marker is deleted while it is
// open, and Ok then changes nothing and touches no freed memory (the sanitizer build would report it).
TEST_F(KeypadWindow, OkAfterTheMarkerWasDeletedChangesNothing) {
    TMarkerList& markers = *trace().GetMarkers();
    ASSERT_TRUE(markers.AddMarker());
    const TMarkerRef ref{0, 0, 0};
    ASSERT_NE(ref.Resolve(), nullptr);
    QPointer<TDigitalKeyboardFrm> keypad = new TDigitalKeyboardFrm(
        nullptr, 1, kFrequencyUnits, MarkerArgumentSetter(ref), MarkerArgumentGetter(ref));
    keypad->setAttribute(Qt::WA_DeleteOnClose);
    keypad->show();
    markers.SetActiveMarker(0);
    markers.DeleteActiveMarker();
    ASSERT_EQ(markers.GetMarkerCount(), 0);
    EXPECT_EQ(ref.Resolve(), nullptr);
    Press(*keypad, "bt5");
    Press(*keypad, "btApply");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(keypad.isNull()) << "a keypad shown without waiting frees itself on Ok";
    EXPECT_EQ(markers.GetMarkerCount(), 0);
}

// Deleting marker 1 renumbers marker 2 as 1, and a new marker can take the freed number: an entry opened
// for one marker object reaches that object or nothing.
TEST_F(KeypadWindow, AnEntryForOneMarkerFollowsNeitherARenumberedNorANewMarker) {
    TMarkerList& markers = *trace().GetMarkers();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(markers.AddMarker());
    const TMarkerRef first{0, 0, 1, markers.GetMarker(1)->GetSerial()};
    const TMarkerRef last{0, 0, 2, markers.GetMarker(2)->GetSerial()};
    const TMarker* lastMarker = markers.GetMarker(2);
    EXPECT_EQ(first.Resolve(), markers.GetMarker(1));
    markers.SetActiveMarker(1);
    markers.DeleteActiveMarker();
    ASSERT_EQ(markers.GetMarker(1), lastMarker);
    EXPECT_EQ(first.Resolve(), nullptr) << "the number now leads to another marker";
    EXPECT_EQ(last.Resolve(), nullptr) << "the marker moved to another number";
    EXPECT_EQ((TMarkerRef{0, 0, 1}).Resolve(), lastMarker) << "without a serial the number decides";
    ASSERT_TRUE(markers.AddMarker());
    const double before = markers.GetMarker(2)->GetArgument();
    MarkerArgumentSetter(last)(before + 1.0);
    EXPECT_DOUBLE_EQ(markers.GetMarker(2)->GetArgument(), before) << "a new marker under the old number";
}

TEST_F(KeypadWindow, AnEntryForADeletedMarkerDoesNotMoveTheOneThatTookItsPlace) {
    TMarkerList& markers = *trace().GetMarkers();
    ASSERT_TRUE(markers.AddMarker());
    ASSERT_TRUE(markers.AddMarker());
    const double before = markers.GetMarker(0)->GetArgument();
    auto setter = MarkerArgumentSetter(TMarkerRef{0, 0, 1});
    markers.SetActiveMarker(1);
    markers.DeleteActiveMarker();
    setter(before + 1.0);
    EXPECT_DOUBLE_EQ(markers.GetMarker(0)->GetArgument(), before);
}

} // namespace
} // namespace zorvat::test

namespace zorvat::test {
namespace {

// A popup shown without waiting goes away unapplied when another window becomes active.
TEST_F(KeypadWindow, AKeypadShownWithoutWaitingClosesWhenAnotherWindowIsActivated) {
    QWidget other;
    other.show();
    QPointer<TDigitalKeyboardFrm> keypad = new TDigitalKeyboardFrm(
        nullptr, 1, kFrequencyUnits, [this](double v) { set.push_back(v); }, [this] { return stored; });
    keypad->setAttribute(Qt::WA_DeleteOnClose);
    keypad->show();
    keypad->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(keypad));
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(keypad.isNull());
    EXPECT_TRUE(set.empty());
}

} // namespace
} // namespace zorvat::test
