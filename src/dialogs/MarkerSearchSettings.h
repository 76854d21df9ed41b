// What the peak and target searches of the active marker share: a value of the marker on the keypad, a
// polarity on a pick list, a column of searches that move the marker at once, and Ok. The dialog stays
// open after a search.
#pragma once

#include "dialogs/MarkerDialogBase.h"

#include <cstdint>
#include <vector>

namespace zorvat {

class TMarker;

class TMarkerSearchSettingsFrm : public TMarkerDialogBase {
public:
    // A search button: it sets the marker's search type to Type and runs it.
    struct TSearchButton {
        const char* Name;
        const char* Caption;
        int Type;
    };
    // A caption/value pair: the caption's panel name and text, the value's panel name.
    struct TField {
        const char* CaptionName;
        const char* Caption;
        const char* ValueName;
    };
    struct TSetup {
        const char* FormName;
        const char* Title;
        TField Value;
        double TMarker::*Number;
        void (*SetNumber)(TMarker& marker, double value);
        TField Polarity;
        std::int32_t TMarker::*Sense;
        TPickListKind SenseList;
        std::vector<TSearchButton> Searches;
    };

    // ---- Presses ----
    void EditValue();
    void PickPolarity();
    // Sets the marker's search type and runs it.
    void Search(int type);

    void UpdateValues() override;

protected:
    TMarkerSearchSettingsFrm(QWidget* owner, TSetup setup);
    void ArrangeControls() override;

private:
    TSetup Setup;
    QLabel* ValueCaption = nullptr;
    QLabel* ValueField = nullptr;
    QLabel* PolarityCaption = nullptr;
    QLabel* PolarityField = nullptr;
    std::vector<TLbButton*> SearchButtons;
    TLbButton* btOk = nullptr;
};

} // namespace zorvat
