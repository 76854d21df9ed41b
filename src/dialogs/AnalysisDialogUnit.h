// The "Analysis" dialog of the left menu, on four pages: the fixture simulator of the active channel's
// range (port impedance conversion, de-embedding and embedding with Touchstone files, port 1 only), the
// conversion of the active trace, and its limit and ripple tests with their table editors. Every change
// goes into the model at once.
#pragma once

#include "dialogs/PagedDialog.h"
#include "dialogs/SaveRecallFrm.h"

#include <functional>
#include <utility>
#include <vector>

namespace zorvat {

// The file name a fixture field shows: the part after the last folder separator, "-" for none.
std::string FixtureFileText(const std::string& path);

class TAnalysisFrm : public TPagedDialog {
public:
    // prompts: the file browser for the fixture files, handed on to the table editors with the replace
    // question and the error report.
    TAnalysisFrm(QWidget* owner, TFilesPrompts prompts);

    // The limit and ripple table editors, run modally with the given owner (the real ones by default;
    // tests put their own here).
    std::function<int(QWidget* owner)> LimitEditor;
    std::function<int(QWidget* owner)> RippleEditor;

    enum TPage { kFixture = 0, kConversion = 1, kLimitTest = 2, kRippleTest = 3 };

    // ---- Presses ----
    void ChooseDeembFile();
    void ChooseEmbFile();
    void EditLimitLine();
    void EditRippleLimit();

    void UpdateValues() override;

protected:
    void ArrangeControls() override;

private:
    void ChooseFixtureFile(bool deembedding);
    void RunEditor(const std::function<int(QWidget*)>& editor);

    TFilesPrompts Prompts;
    TLbButton* btOk = nullptr;
};

} // namespace zorvat
