// The editing rules of the numeric keypad and the text keyboard on a line of text with its caret and
// selection, and the unit arithmetic of the keypad. Plain functions: the windows only turn presses into
// these calls and show the result.
#pragma once

#include "model/MeasureUnits.h"

#include <QString>

#include <optional>
#include <string>

namespace zorvat {

// A line of text with a selection [SelStart, SelStart + SelLength); the caret sits at its end.
struct TEditLine {
    QString Text;
    int SelStart = 0;
    int SelLength = 0;

    int Caret() const { return SelStart + SelLength; }
    bool AllSelected() const { return !Text.isEmpty() && SelStart == 0 && SelLength == Text.size(); }
    void SelectAll();
    void SetCaret(int position);
    void ReplaceSelection(const QString& text);
    // With no selection, the character before (after) the caret is selected first; then the selection goes.
    void Backspace();
    void Delete();
    void CaretLeft() { SetCaret(Caret() - 1); }
    void CaretRight() { SetCaret(Caret() + 1); }
};

// "###0.######": at least one digit before the point, at most six decimals, no thousands separator.
std::string FormatKeypadValue(double value);
// Blanks trimmed, "." or "," as the decimal separator; nothing for a text that is not a number.
std::optional<double> ParseKeypadNumber(const QString& text);

// ---- Keys of the numeric keypad; false when the text is not a number and the key needs it ----
bool KeypadDigit(TEditLine& line, int digit);
void KeypadPoint(TEditLine& line);
void KeypadBackspace(TEditLine& line);
// "±": the number negated; a zero (no point typed yet) shows "-0" and back, so the digits typed next keep
// the sign.
bool KeypadMinus(TEditLine& line);
// The keyboard's "-": before anything is typed (the shown value selected whole) it starts a negative
// number, "-0", whose zero the first digit replaces; afterwards it is "±".
bool KeypadTypedMinus(TEditLine& line);

// The name and factor of unit index k of a kind: beyond the table, an empty name and 1.0; the plain
// kind and unknown kinds have no name and the factor 1.0.
std::string KeypadUnitName(const TMeasureUnitTables& tables, int kind, int index);
double KeypadUnitFactor(const TMeasureUnitTables& tables, int kind, int index);
// How many unit keys a kind shows (none for the plain kind).
int KeypadUnitKeyCount(const TMeasureUnitTables& tables, int kind);
// The typed number in the caller's unit: typed x factor(chosen) / factor(caller).
double KeypadToCallerUnit(const TMeasureUnitTables& tables, int kind, int chosen, int caller, double typed);

// The unit tables the keypad reads: the main window's, or tables of its own while there is none.
const TMeasureUnitTables& KeypadUnitTables();

} // namespace zorvat
