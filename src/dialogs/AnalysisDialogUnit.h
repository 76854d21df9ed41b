// The "Analysis" dialog of the left menu, on four pages: the fixture simulator of the active channel's
// range (port impedance conversion, de-embedding and embedding with Touchstone files, port 1 only), the
// conversion of the active trace, and its limit and ripple tests with their table editors. Every change
// goes into the model at once.
#pragma once

#include "dialogs/DialogBase.h"
#include "dialogs/SaveRecallFrm.h"

#include <functional>
#include <utility>
#include <vector>

namespace zorvat {

// The file name a fixture field shows: the part after the last folder separator, "-" for none.
std::string FixtureFileText(const std::string& path);

class TAnalysisFrm : public TDialogBase {
public:
    // prompts: the file browser for the fixture files, handed on to the table editors with the replace
    // question and the error report.
    TAnalysisFrm(QWidget* owner, TFilesPrompts prompts);

    // The limit and ripple table editors, run modally with the given owner (the real ones by default;
    // tests put their own here).
    std::function<int(QWidget* owner)> LimitEditor;
    std::function<int(QWidget* owner)> RippleEditor;

    enum TPage { kFixture = 0, kConversion = 1, kLimitTest = 2, kRippleTest = 3 };
    // Brings a page to the front and lights its tab; nothing else changes.
    void ShowPage(int page);
    int FrontPage() const { return Front; }

    // ---- Presses ----
    void ChooseDeembFile();
    void ChooseEmbFile();
    void EditLimitLine();
    void EditRippleLimit();

    void UpdateValues() override;

protected:
    void ArrangeControls() override;

private:
    // A caption/value pair on a page; a press on either runs the action.
    void AddRow(int page, const char* caption, const char* value, const char* text,
                std::function<void()> action);
    void ChooseFixtureFile(bool deembedding);
    void RunEditor(const std::function<int(QWidget*)>& editor);

    TFilesPrompts Prompts;
    QWidget* Pages[4] = {};
    TLbButton* Tabs[4] = {};
    int Front = kFixture;
    // Each page's rows top to bottom: a caption/value pair, or a button (second null).
    std::vector<std::pair<QWidget*, QWidget*>> Rows[4];
    TLbButton* btOk = nullptr;
};

} // namespace zorvat
