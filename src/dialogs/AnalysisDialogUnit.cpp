/*
 * A four-page dialog: fixture simulator, conversion, limit test and ripple test. Each row pairs a
 * value label with a closure. The closure toggles a setting of the range or the active trace,
 * opens a keypad or a pick list, or browses for a file. Every closure looks up its range, trace or
 * limit line again when it runs and then refreshes the page. UpdateValues rewrites the value texts
 * from whatever is current. The limit and ripple editors and the file browser run with this dialog
 * concealed, the editors under its parent.
 */
#include "dialogs/AnalysisDialogUnit.h"

#include "analysis/LimitLine.h"
#include "controls/LbButton.h"
#include "dialogs/FileBrowser.h"
#include "dialogs/LimitEditUnit.h"
#include "dialogs/RippleEditUnit.h"
#include "display/ChartCanvas.h"
#include "display/ViewPropertiesDM.h"
#include "model/MeasureUnits.h"
#include "model/Measurement.h"
#include "model/NumericUtils.h"
#include "model/Range.h"
#include "platform/LanguageDM.h"

#include <QLabel>
#include <QPointer>

#include <filesystem>

namespace zorvat {

namespace {

// The fixture settings shown are those of the test port.
constexpr std::int32_t kPort = 0;

// Conversion types 0..3 have names. Any other type gives null, which the function row shows as
// empty.
const char* ConversionName(int type) {
    static const char* const kNames[] = {"Impedance Z", "Admittance Y", "Inverse 1/S", "Conjugation"};
    return type >= 0 && type < 4 ? kNames[type] : nullptr;
}

// This is null when there is no active trace or the trace has no limit line.
TLimitLine* LimitLineOf(TDialogBase& dialog) {
    TMeasurement* trace = dialog.ActiveTrace();
    return trace != nullptr ? trace->GetLimitLine() : nullptr;
}

} // namespace

// An empty path shows as "-". Otherwise the text after the last slash or backslash is kept, so
// "C:\fix\a.s2p" gives "a.s2p", and a path with neither is kept whole.
std::string FixtureFileText(const std::string& path) {
    if (path.empty())
        return "-";
    const auto sep = path.find_last_of("/\\");
    return sep == std::string::npos ? path : path.substr(sep + 1);
}

TAnalysisFrm::TAnalysisFrm(QWidget* owner, TFilesPrompts prompts)
    : TPagedDialog(owner, "AnalysisFrm", "Analysis",
                   {"bt1Fixture", "bt2Conversion", "bt3LimitTest", "bt4RippleTest"},
                   {"Fixture Simulator", "Conversion", "Limit Test", "Ripple Test"}),
      Prompts(std::move(prompts)) {
    // The editors are members, built from a copy of the prompts. Each runs modally and gives back
    // its exec result.
    LimitEditor = [prompts = Prompts](QWidget* o) {
        TLimitEditFrm editor(o, prompts);
        return editor.exec();
    };
    RippleEditor = [prompts = Prompts](QWidget* o) {
        TRippleEditFrm editor(o, prompts);
        return editor.exec();
    };
    // A toggle of the range or of the active trace, then a refresh.
    auto range = [this](bool (TRange::*get)() const, void (TRange::*set)(bool)) {
        return [this, get, set] {
            if (TRange* r = Range())
                (r->*set)(!(r->*get)());
            UpdateValues();
        };
    };
    // The same flip as above, but only for the test port's setting.
    auto port = [this](bool (TRange::*get)(std::int32_t) const, void (TRange::*set)(std::int32_t, bool)) {
        return [this, get, set] {
            if (TRange* r = Range())
                (r->*set)(kPort, !(r->*get)(kPort));
            UpdateValues();
        };
    };
    auto trace = [this](bool (TMeasurement::*get)() const, void (TMeasurement::*set)(bool)) {
        return [this, get, set] {
            if (TMeasurement* t = ActiveTrace())
                (t->*set)(!(t->*get)());
            UpdateValues();
        };
    };
    // Offsets and the impedance are typed as the field shows them; the keypad closures look up again.
    auto keypad = [this](double (*get)(TDialogBase&), void (*set)(TDialogBase&, double)) {
        return [this, get, set] {
            OpenKeypad(
                kPlainUnits, 0, [this, get] { return get(*this); }, [this, set](double v) { set(*this, v); });
            UpdateValues();
        };
    };
    AddRow(kFixture, "pnPortZConversion", "pnPortZConversionValue", "Port ZConversion",
           range(&TRange::GetZConvEnabled, &TRange::SetZConvEnabled));
    AddRow(kFixture, "pnPortZ0", "pnPortZ0Value", "Port Z0",
           keypad([](TDialogBase& d) { return d.Range() != nullptr ? d.Range()->GetZConvValue(kPort) : 0.0; },
                  [](TDialogBase& d, double v) {
                      if (TRange* r = d.Range())
                          r->SetZConvValue(kPort, v);
                  }));
    AddRow(kFixture, "pnDeEmbedding", "pnDeEmbeddingValue", "De-Embedding",
           port(&TRange::GetDeembEnabled, &TRange::SetDeembEnabled));
    AddRow(kFixture, "pnDESparam", "pnDESparamValue", "S-parameters File", [this] { ChooseDeembFile(); });
    AddRow(kFixture, "pnEmbedding", "pnEmbeddingValue", "Embedding",
           port(&TRange::GetEmbEnabled, &TRange::SetEmbEnabled));
    AddRow(kFixture, "pnESparam", "pnESparamValue", "S-parameters File", [this] { ChooseEmbFile(); });
    AddRow(kConversion, "pnConversionState", "pnConversionValue", "Conversion",
           trace(&TMeasurement::GetConversionOn, &TMeasurement::SetConversionOn));
    // The function row opens the conversion pick list, which writes the trace's conversion type.
    AddRow(kConversion, "pnFunction", "pnFunctionValue", "Function",
           [this] { OpenPickList(TPickListKind::Conversion); });
    AddRow(kLimitTest, "pnLimitTestState", "pnLimitTestValue", "Limit Test",
           trace(&TMeasurement::GetLimitTest, &TMeasurement::SetLimitTest));
    AddRow(kLimitTest, "pnLimitLine", "pnLimitLineValue", "Limit Line",
           trace(&TMeasurement::GetShowLimit, &TMeasurement::SetShowLimit));
    AddRow(kLimitTest, "pnFailSign", "pnFailSignValue", "Fail Sign",
           trace(&TMeasurement::GetShowFailSign, &TMeasurement::SetShowFailSign));
    AddRow(kLimitTest, "pnStimulusOffset", "pnStimulusOffsetValue", "Stimulus Offset",
           keypad(
               [](TDialogBase& d) {
                   const TLimitLine* l = LimitLineOf(d);
                   return l != nullptr ? l->GetRelativeArgument() : 0.0;
               },
               [](TDialogBase& d, double v) {
                   if (TLimitLine* l = LimitLineOf(d))
                       l->SetRelativeArgument(v);
               }));
    AddRow(kLimitTest, "pnResponseOffset", "pnResponseOffsetValue", "Response Offset",
           keypad(
               [](TDialogBase& d) {
                   const TLimitLine* l = LimitLineOf(d);
                   return l != nullptr ? l->GetRelativeValue() : 0.0;
               },
               [](TDialogBase& d, double v) {
                   if (TLimitLine* l = LimitLineOf(d))
                       l->SetRelativeValue(v);
               }));
    // The edit buttons are not value rows. AddPageControl ties each one to its page.
    TLbButton* editLimit = AddButton("btEditLimitLine", "Edit Limit Line", [this] { EditLimitLine(); });
    AddPageControl(kLimitTest, editLimit);
    AddRow(kRippleTest, "pnRippleTestState", "pnRippleTestValue", "Ripple Test",
           trace(&TMeasurement::GetRippleTest, &TMeasurement::SetRippleTest));
    AddRow(kRippleTest, "pnRippleLine", "pnRippleLineValue", "Limit Line",
           trace(&TMeasurement::GetShowRippleLimit, &TMeasurement::SetShowRippleLimit));
    AddRow(kRippleTest, "pnRippleFailSign", "pnRippleFailSignValue", "Fail Sign",
           trace(&TMeasurement::GetShowRippleFailSign, &TMeasurement::SetShowRippleFailSign));
    TLbButton* editRipple =
        AddButton("btEditRippleLimit", "Edit Ripple Limit", [this] { EditRippleLimit(); });
    AddPageControl(kRippleTest, editRipple);
    btOk = AddButton("btOk", "Ok", [this] { OkMouseDown(); });
    Init();
    // The dialog opens on the fixture page.
    ShowPage(kFixture);
}

void TAnalysisFrm::ChooseDeembFile() {
    ChooseFixtureFile(true);
}

void TAnalysisFrm::ChooseEmbFile() {
    ChooseFixtureFile(false);
}

void TAnalysisFrm::ChooseFixtureFile(bool deembedding) {
    const TRange* range = Range();
    // Without a range or a file prompt the row does nothing.
    if (range == nullptr || !Prompts.ChooseFile)
        return;
    // The current name is read before the dialog is concealed. The range is looked up again before
    // it is written.
    const std::string current = deembedding ? range->GetDeembFile(kPort) : range->GetEmbFile(kPort);
    RunConcealed([this, deembedding, current] {
        // A bare name: the browser opens in its Touchstone folder with the current file chosen.
        std::string path = current.empty() ? std::string() : FixtureFileText(current);
        // Any answer other than 1 counts as cancelled and returns 0.
        if (Prompts.ChooseFile(Translate("Load Touchstone File"), path, kFileKindTouchstone2) != 1)
            return 0;
        // The file must exist as named; only then does a name without extension get ".s2p".
        std::error_code ec;
        // The error_code overload does not throw. A path that cannot be checked counts as missing.
        if (path.empty() || !std::filesystem::is_regular_file(path, ec))
            return 0;
        path = WithDefaultExtension(path, ".s2p");
        // A file that gives no data has turned the port off; the user hears why.
        try {
            if (TRange* r = Range())
                deembedding ? r->SetDeembFile(kPort, path) : r->SetEmbFile(kPort, path);
        } catch (const std::exception& e) {
            // Without a report prompt the exception leaves the closure unchanged.
            if (!Prompts.ReportError)
                throw;
            Prompts.ReportError(e.what());
        }
        // The result is 1 even when an error was reported, because the file was accepted from the
        // browser.
        return 1;
    });
}

void TAnalysisFrm::RunEditor(const std::function<int(QWidget*)>& editor) {
    if (!editor)
        return;
    // The editor is owned by this dialog's parent, since this dialog is concealed while the editor
    // runs.
    QWidget* owner = parentWidget();
    // A restored table file also restores the test switches and offsets this page shows.
    RunConcealed([&editor, owner] { return editor(owner); });
}

void TAnalysisFrm::EditLimitLine() {
    RunEditor(LimitEditor);
}

void TAnalysisFrm::EditRippleLimit() {
    RunEditor(RippleEditor);
}

void TAnalysisFrm::UpdateValues() {
    auto show = [this](const char* name, const std::string& text) { ShowValue(GetPanel(name), text); };
    // Without a range the fixture rows keep their previous texts.
    if (const TRange* range = Range()) {
        show("pnPortZConversionValue", OnOffText(range->GetZConvEnabled()));
        show("pnPortZ0Value", FormatGeneral(range->GetZConvValue(kPort), 6) + " " + Translate("Ohm"));
        show("pnDeEmbeddingValue", OnOffText(range->GetDeembEnabled(kPort)));
        show("pnDESparamValue", FixtureFileText(range->GetDeembFile(kPort)));
        show("pnEmbeddingValue", OnOffText(range->GetEmbEnabled(kPort)));
        show("pnESparamValue", FixtureFileText(range->GetEmbFile(kPort)));
    }
    const TMeasurement* trace = ActiveTrace();
    // Without an active trace the conversion, limit and ripple rows keep their previous texts.
    if (trace == nullptr)
        return;
    const TViewProperties& vp = CurrentViewProperties();
    show("pnConversionValue", OnOffText(trace->GetConversionOn()));
    const char* function = ConversionName(trace->GetConversionType());
    show("pnFunctionValue", function != nullptr ? Translate(function) : "");
    show("pnLimitTestValue", OnOffText(trace->GetLimitTest()));
    show("pnLimitLineValue", OnOffText(trace->GetShowLimit()));
    show("pnFailSignValue", OnOffText(trace->GetShowFailSign()));
    // The offsets are shown only when the trace has a limit line. Their digits come from the view
    // properties and their units from the trace.
    if (const TLimitLine* limit = trace->GetLimitLine()) {
        show("pnStimulusOffsetValue",
             FormatFixedDigits(vp.ArgumentDigits, trace->GetStimulusUnit(), limit->GetRelativeArgument()));
        show("pnResponseOffsetValue",
             FormatFixedDigits(vp.ValueDigits, trace->GetResponseUnit(), limit->GetRelativeValue()));
    }
    show("pnRippleTestValue", OnOffText(trace->GetRippleTest()));
    show("pnRippleLineValue", OnOffText(trace->GetShowRippleLimit()));
    show("pnRippleFailSignValue", OnOffText(trace->GetShowRippleFailSign()));
}

void TAnalysisFrm::ArrangeControls() {
    ArrangePages(10, *btOk);
}

} // namespace zorvat
