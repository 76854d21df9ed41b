// A dialog of four pages behind four tab buttons in two rows, the first two pages' tabs on the left. Each
// page holds rows of caption/value pairs or single buttons; the page in front covers the others.
#pragma once

#include "dialogs/DialogBase.h"

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace zorvat {

class TPagedDialog : public TDialogBase {
public:
    // Brings a page to the front and lights its tab; nothing else changes.
    void ShowPage(int page);
    int FrontPage() const { return Front; }

protected:
    TPagedDialog(QWidget* owner, const char* name, const std::string& title,
                 const std::array<const char*, 4>& tabNames, const std::array<const char*, 4>& tabCaptions);

    // A caption/value pair on the page's next row; a press on either runs the action.
    void AddRow(int page, const char* caption, const char* value, const char* text,
                std::function<void()> action);
    // A control alone on the page's next row.
    void AddPageControl(int page, QWidget* control);
    // The form `formRows` rows high: the title, the tabs in rows 1 and 2, the pages over rows 3 to
    // formRows - 2 (their rows counted from the page's top), and `last` in the last row.
    void ArrangePages(int formRows, QWidget& last);
    // Empties the value field of every row.
    void ClearPageValues();

    std::array<QWidget*, 4> Pages{};

private:
    std::array<TLbButton*, 4> Tabs{};
    int Front = 0;
    // Each page's rows top to bottom: a caption/value pair, or a control alone (second null).
    std::array<std::vector<std::pair<QWidget*, QLabel*>>, 4> Rows;
};

} // namespace zorvat
