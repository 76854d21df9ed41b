// The synthesizer service forms over the settings holders of both models: the fields as the holder gives
// them, Apply with its limits and its refusal of a field that is not a number, the exclusive harmonics,
// register bits typed on the keypad (at once, before Apply), Defaults, and the preset's refresh hook.
#include "controls/EntryTestSupport.h"

#include "controls/EmiStringGrid.h"
#include "dialogs/SynthesizerFrm.h"
#include "instrument/CodedError.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace zorvat::test {
namespace {

class SynthesizerForm : public EntryFixture {
protected:
    // Both holders count each sweep restart in restarts and report version as their calibration
    // version, so a test can change version before it builds a form.
    SynthesizerForm() {
        for (TSynthesizerBase* s : std::initializer_list<TSynthesizerBase*>{kt3.get(), kt90.get()}) {
            s->RestartSweep = [this] { ++restarts; };
            s->SystemCalVersion = [this] { return version; };
        }
    }
    // ASSERT_NE inside a void helper returns only from the helper; the test goes on, and its later
    // checks fail instead.
    static void Set(TSynthesizerFrm& form, const char* field, const char* text) {
        ASSERT_NE(form.Field(field), nullptr) << field;
        form.Field(field)->setText(QString::fromUtf8(text));
    }
    static std::string Text(TSynthesizerFrm& form, const char* field) {
        return form.Field(field)->text().toStdString();
    }

    Owned<TSynthesizerLV> kt3 = CreateOwned<TSynthesizerLV>(nullptr);
    Owned<TSynthesizerLV90> kt90 = CreateOwned<TSynthesizerLV90>(nullptr);
    int restarts = 0;
    int version = 1;
};

TEST_F(SynthesizerForm, ApplyStoresTheFieldsWithinTheirLimitsAndRestartsTheSweep) {
    const struct {
        const char* typed;
        double stored;
    } cases[] = {{"5", 5e-6}, {"0.5", 1e-6}, {"500", 1e-4}, {"7,5", 7.5e-6}};
    for (const auto& c : cases) {
        TSynthesizerFrm form(nullptr, *kt3);
        form.open();
        EXPECT_EQ(Text(form, "edIntermedFreq"), "180");
        EXPECT_TRUE(form.Field("edReferenceFreq")->isReadOnly());
        Set(form, "edIFAccuracy", c.typed);
        Set(form, "edMinFrequency", "7000");
        form.ApplySettings();
        EXPECT_DOUBLE_EQ(kt3->IFAccuracy, c.stored) << c.typed;
        EXPECT_EQ(kt3->MinFrequency, 6000) << "clamped";
        EXPECT_EQ(form.result(), 1);
    }
    // One restart for each of the four successful Apply calls.
    EXPECT_EQ(restarts, 4);

    TSynthesizerFrm form(nullptr, *kt3);
    form.open();
    // A single field that is not a number makes ApplySettings throw before anything is stored: the
    // valid "9" is dropped, IFAccuracy keeps the last case's 7.5e-6, and the sweep is not
    // restarted.
    Set(form, "edMeasureDelay", "12x");
    Set(form, "edIFAccuracy", "9");
    EXPECT_THROW(form.ApplySettings(), EConvertError);
    EXPECT_DOUBLE_EQ(kt3->IFAccuracy, 7.5e-6) << "nothing stored";
    EXPECT_TRUE(form.isVisible()) << "the form stays open";
    EXPECT_EQ(restarts, 4);
}

TEST_F(SynthesizerForm, TheKt90FormHasItsOwnFieldsAndNoHarmonics) {
    TSynthesizerFrm form(nullptr, *kt90);
    form.open();
    EXPECT_EQ(form.Check("cbHeter3x"), nullptr);
    EXPECT_EQ(Text(form, "ed2xMultiplier"), "4800");
    Set(form, "edSwitch", "700000");
    Set(form, "ed3xMultiplier", "9700.5");
    form.ApplySettings();
    EXPECT_EQ(kt90->SwitchDelay, 327600);
    // The switch delay is checked to move without pulling the back-scan delay along with it.
    EXPECT_EQ(kt90->BackScanDelay, 1000) << "independent of the switch delay";
    EXPECT_DOUBLE_EQ(kt90->Freq3x, 9700.5);
}

TEST_F(SynthesizerForm, HarmonicsExcludeEachOtherAndCancelAppliesNothing) {
    TSynthesizerFrm form(nullptr, *kt3);
    form.open();
    form.Check("cbHeter3x")->setChecked(true);
    form.Check("cbSignal3x")->setChecked(true);
    // Checking Signal3x clears Heter3x, so at most one of the two harmonics is ever set.
    EXPECT_FALSE(form.Check("cbHeter3x")->isChecked());
    Set(form, "edIFAccuracy", "50");
    QTest::mouseClick(form.findChild<QPushButton*>("ButtonCancel"), Qt::LeftButton);
    EXPECT_EQ(form.result(), 2);
    EXPECT_FALSE(kt3->Signal3x);
    // 1e-5 is the holder's default, the value shown as "10" in the field under the same 1e-6
    // scale.
    EXPECT_DOUBLE_EQ(kt3->IFAccuracy, 1e-5);
    EXPECT_EQ(restarts, 0);
}

TEST_F(SynthesizerForm, RegisterBitsChangeAtOnceInTheActiveLoPreset) {
    // Version 2 selects LoPreset2 for the heterodyne grid; grid row 8 shows word 7 of that preset,
    // its hexadecimal value is in column 17, and bit 0 is in column 16.
    version = 2;
    TSynthesizerFrm form(nullptr, *kt3);
    form.show();
    TEmiStringGrid& heter = *form.Grid(TRegisterGrid::Heterodyne);
    EXPECT_EQ(heter.Cell(17, 8), "0xB200") << "the LO preset of version 2";
    // MIX_COUNT bit 0 (column 16): a repeated click on one cell edits it.
    heter.setCurrentCell(8, 16);
    popups.KeypadAnswer = 1;
    form.ClickCell(TRegisterGrid::Heterodyne, 8, 16);
    EXPECT_TRUE(popups.Keypads.empty()) << "a first click only selects";
    form.ClickCell(TRegisterGrid::Heterodyne, 8, 16);
    ASSERT_EQ(popups.Keypads.size(), 1u);
    EXPECT_EQ(popups.ShownValues[0], 0.0);
    // The keypad answer 1 sets bit 0 in the holder at once: 0xB200 becomes 0xB201.
    EXPECT_EQ(kt3->LoPreset2[7], 0xB201) << "before Apply";
    EXPECT_EQ(kt3->LoPreset1[7], 0x9200) << "the other LO preset stays";
    EXPECT_EQ(heter.Cell(17, 8), "0xB201");
    EXPECT_EQ(heter.Cell(16, 8), "1");

    popups.KeypadAnswer = 2; // anything but 1 clears the bit
    // EditBit edits the grid's current cell directly, without going through the two clicks.
    form.EditBit(TRegisterGrid::Heterodyne);
    EXPECT_EQ(kt3->LoPreset2[7], 0xB200);
    heter.setCurrentCell(8, 17);
    form.EditBit(TRegisterGrid::Heterodyne);
    EXPECT_EQ(popups.Keypads.size(), 2u) << "the hexadecimal column opens nothing";

    TEmiStringGrid& signal = *form.Grid(TRegisterGrid::Signal);
    signal.setCurrentCell(1, 1);
    // With no keypad answer set, the keystroke only opens the keypad, carrying the digit as its
    // first key.
    popups.KeypadAnswer.reset();
    QTest::keyClick(&signal, Qt::Key_1);
    ASSERT_EQ(popups.Keypads.size(), 3u);
    EXPECT_EQ(popups.Keypads.back().FirstKey, '1') << "the digit is the keypad's first keystroke";
}

TEST_F(SynthesizerForm, DefaultsAtOnceAndThePresetRefreshHookIsGivenBack) {
    int earlier = 0;
    // While the form is open it takes over OnShowSettings, so SetDefaults refreshes the form; when
    // the form is destroyed it hands the earlier handler back, and only the SetDefaults call after
    // that reaches it.
    kt3->OnShowSettings = [&] { ++earlier; };
    {
        TSynthesizerFrm form(nullptr, *kt3);
        form.open();
        kt3->IFAccuracy = 3e-5;
        kt3->SetDefaults(); // the main window's preset in service mode
        EXPECT_EQ(Text(form, "edIFAccuracy"), "10") << "the open form shows the defaults";
        EXPECT_EQ(earlier, 0);
        kt3->MaxFrequency = 3000;
        // The Defaults button writes the defaults into the holder straight away, without Apply:
        // MaxFrequency goes from 3000 back to 5400.
        QTest::mouseClick(form.findChild<QPushButton*>("SetDefaults_Button"), Qt::LeftButton);
        EXPECT_EQ(kt3->MaxFrequency, 5400) << "in the settings at once";
        EXPECT_EQ(Text(form, "edMaxFrequency"), "5400");
    }
    kt3->SetDefaults();
    EXPECT_EQ(earlier, 1);
}

} // namespace
} // namespace zorvat::test
