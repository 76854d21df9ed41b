// The service form of a model's synthesizer settings (KT3 or KT90): the tolerance, reference and
// intermediate frequencies, the frequency limits (and the KT90's band limits), the delays, the switches,
// and the register bit maps of the signal and heterodyne chips. The form shows the settings holder of the
// core and writes nothing until Apply, except register bits typed on the keypad, which change at once.
// Like the form it stands for, it is not translated.
#pragma once

#include "instrument/SynthezLV.h"
#include "instrument/SynthezLV90.h"

#include <QDialog>

#include <map>
#include <string>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace zorvat {

class TEmiStringGrid;

class TSynthesizerFrm : public QDialog {
public:
    // The settings holders are the program's (not owned) and outlive the form.
    TSynthesizerFrm(QWidget* owner, TSynthesizerLV& synth);
    TSynthesizerFrm(QWidget* owner, TSynthesizerLV90& synth);
    ~TSynthesizerFrm() override;

    // Settings into the controls (the two power-down boxes keep what the user set).
    void ShowSettings();
    // Reads the controls into the settings, restarts the sweep and closes with 1. A field that is not a
    // number leaves the settings unchanged and the form open, and the conversion error propagates.
    void ApplySettings();
    // The defaults into the settings at once, and shown.
    void Defaults();
    // A click on a register cell: a second click on the same cell edits it as a double click does.
    void ClickCell(TRegisterGrid grid, int row, int column);
    // The keypad for the bit of the grid's current cell (nothing in the hexadecimal column); firstKey is a
    // digit typed on the grid.
    void EditBit(TRegisterGrid grid, char firstKey = 0);

    QLineEdit* Field(const char* name) const;
    QCheckBox* Check(const char* name) const;
    TEmiStringGrid* Grid(TRegisterGrid grid) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TSynthesizerFrm(QWidget* owner, TSynthesizerBase& synth, TSynthesizerLV* kt3, TSynthesizerLV90* kt90);
    void Build();
    void FillGrid(TRegisterGrid grid);
    TSynthFormFields CommonFields() const;
    QLineEdit* AddField(QWidget* group, const char* name, const char* caption, bool readOnly);

    TSynthesizerBase& Synth;
    TSynthesizerLV* Kt3;    // not owned; null for the KT90
    TSynthesizerLV90* Kt90; // not owned; null for the KT3
    std::function<void()> SavedShowSettings;
    std::map<std::string, QLineEdit*> Fields;
    TEmiStringGrid* sgSignalRegMap = nullptr;
    TEmiStringGrid* sgHeterRegMap = nullptr;
    QCheckBox* cbSignalPD = nullptr;
    QCheckBox* cbHeterPD = nullptr;
    QCheckBox* cbHeter3x = nullptr;
    QCheckBox* cbSignal3x = nullptr;
    QPushButton* ButtonEnter = nullptr;
};

} // namespace zorvat
