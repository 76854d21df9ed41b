/*
 * Keypad presses become edits of a TEditLine: text plus a selection whose end is the caret. The
 * digit, point, backspace and sign keys first parse the text with ParseKeypadNumber, then rewrite
 * it. A zero with no point gets special handling so that a sign typed early survives. The unit
 * helpers index the tables from KeypadUnitTables and treat unknown or plain kinds as factor 1.0.
 */
#include "controls/KeypadEngine.h"

#include "model/MainServices.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zorvat {

void TEditLine::SelectAll() {
    SelStart = 0;
    SelLength = static_cast<int>(Text.size());
}

void TEditLine::SetCaret(int position) {
    SelStart = std::clamp(position, 0, static_cast<int>(Text.size()));
    SelLength = 0;
}

void TEditLine::ReplaceSelection(const QString& text) {
    // Example: "12345" with SelStart 1 and SelLength 2, replaced by "9", gives "1945" with the
    // caret at 2.
    Text = Text.left(SelStart) + text + Text.mid(SelStart + SelLength);
    SelStart += static_cast<int>(text.size());
    SelLength = 0;
}

void TEditLine::Backspace() {
    // With nothing selected, the character before the caret becomes the selection, so one
    // character goes; a caret at 0 deletes nothing.
    if (SelLength == 0 && SelStart > 0) {
        --SelStart;
        SelLength = 1;
    }
    ReplaceSelection(QString());
}

void TEditLine::Delete() {
    if (SelLength == 0 && SelStart < Text.size())
        SelLength = 1;
    ReplaceSelection(QString());
}

std::string FormatKeypadValue(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.6f", value);
    std::string text = buffer;
    // Example: 2.5 prints as "2.500000" and trims to "2.5"; -0.0000001 prints as "-0.000000",
    // trims to "-0" and becomes "0".
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    if (text == "-0")
        text = "0";
    return text;
}

std::optional<double> ParseKeypadNumber(const QString& text) {
    QString t = text.trimmed();
    t.replace(',', '.');
    bool ok = false;
    const double v = t.toDouble(&ok);
    // Infinity and NaN parse but are refused, so the keys never build on them.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v == 0.0 ? 0.0 : v; // "-0" is zero, not a negative zero
}

bool KeypadDigit(TEditLine& line, int digit) {
    const std::optional<double> value = ParseKeypadNumber(line.Text);
    if (!value)
        return false;
    // Example: "-0" followed by 5 becomes "-5", not "-05"; "0.", which has a point, keeps its
    // zero.
    if (*value == 0.0 && !line.Text.contains('.')) {
        // A typed sign stays in front of the digits that replace the zero.
        line.Text = line.Text.trimmed().startsWith('-') ? QStringLiteral("-") : QString();
        line.SetCaret(static_cast<int>(line.Text.size()));
    }
    line.ReplaceSelection(QString::number(digit));
    return true;
}

void KeypadPoint(TEditLine& line) {
    // The shown value selected whole is replaced by "0." instead of gaining a point.
    if (line.AllSelected()) {
        line.Text = "0.";
        line.SetCaret(2);
        return;
    }
    if (line.Text.contains('.'))
        return;
    line.ReplaceSelection(line.Caret() == 0 ? QStringLiteral("0.") : QStringLiteral("."));
}

void KeypadBackspace(TEditLine& line) {
    line.Backspace();
    // An emptied line shows "0" selected whole, so the next digit replaces it.
    if (line.Text.isEmpty()) {
        line.Text = "0";
        line.SelectAll();
    }
}

bool KeypadMinus(TEditLine& line) {
    const std::optional<double> value = ParseKeypadNumber(line.Text);
    if (!value)
        return false;
    if (*value == 0.0 && !line.Text.contains('.')) {
        // A zero has no sign of its own to turn over: the text keeps one for the digits still to come.
        line.Text = line.Text.trimmed().startsWith('-') ? QStringLiteral("0") : QStringLiteral("-0");
    } else {
        // Example: "12.5" becomes "-12.5"; "0.0" has a point and formats back to "0".
        line.Text = QString::fromStdString(FormatKeypadValue(-*value));
    }
    line.SetCaret(static_cast<int>(line.Text.size()));
    return true;
}

bool KeypadTypedMinus(TEditLine& line) {
    // The shown value, still selected whole, is what the first typed key replaces: a "-" there starts a
    // negative number instead of turning the shown one over.
    if (line.AllSelected()) {
        line.Text = QStringLiteral("-0");
        line.SetCaret(static_cast<int>(line.Text.size()));
        return true;
    }
    return KeypadMinus(line);
}

namespace {

const TMeasureUnit* UnitOf(const TMeasureUnitTables& tables, int kind, int index) {
    // Kinds outside the table range, the plain kind and negative indexes give null, which the
    // callers turn into an empty name or 1.0.
    if (kind < 0 || kind >= kUnitKindCount || kind == kPlainUnits || index < 0)
        return nullptr;
    const TMeasureUnits& units = tables.Get(kind);
    return static_cast<std::size_t>(index) < units.size() ? &units[static_cast<std::size_t>(index)] : nullptr;
}

} // namespace

std::string KeypadUnitName(const TMeasureUnitTables& tables, int kind, int index) {
    const TMeasureUnit* unit = UnitOf(tables, kind, index);
    return unit != nullptr ? unit->Name : std::string();
}

double KeypadUnitFactor(const TMeasureUnitTables& tables, int kind, int index) {
    const TMeasureUnit* unit = UnitOf(tables, kind, index);
    return unit != nullptr ? unit->Factor : 1.0;
}

int KeypadUnitKeyCount(const TMeasureUnitTables& tables, int kind) {
    if (kind < 0 || kind >= kUnitKindCount || kind == kPlainUnits)
        return 0;
    // At most five unit keys, however long the table is.
    return std::min<int>(5, static_cast<int>(tables.Get(kind).size()));
}

double KeypadToCallerUnit(const TMeasureUnitTables& tables, int kind, int chosen, int caller, double typed) {
    // Example: typed 2.5 with factor 1000 for the chosen unit and 1 for the caller's gives 2500.
    return typed * KeypadUnitFactor(tables, kind, chosen) / KeypadUnitFactor(tables, kind, caller);
}

const TMeasureUnitTables& KeypadUnitTables() {
    if (MainServices != nullptr) {
        if (const TMeasureUnitTables* tables = MainServices->GetKeypadUnits())
            return *tables;
    }
    // Built once and kept for the program's lifetime; used whenever MainServices or its tables are
    // absent.
    static const TMeasureUnitTables own;
    return own;
}

} // namespace zorvat
