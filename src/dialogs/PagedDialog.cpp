/*
 * Implements the four-page dialog. The constructor makes four opaque page widgets and four tab
 * buttons whose presses call ShowPage. Subclasses fill the pages with AddRow and AddPageControl,
 * which move the panels onto a page and record them in Rows. ArrangePages then places the tabs,
 * the pages and every recorded row. Front remembers the page in front, so ArrangePages can raise
 * it again after laying everything out.
 */
#include "dialogs/PagedDialog.h"

#include "controls/LbButton.h"
#include "display/ChartCanvas.h"

#include <QLabel>
#include <QPalette>

namespace zorvat {

namespace {

// The colour of the front tab and the colour of the other three.
constexpr TColor kFrontTab = 0xC0FFFF;
constexpr TColor kOtherTab = 0xC0C0C0;

} // namespace

// The pages are named pn1 to pn4 and tab i calls ShowPage(i).
TPagedDialog::TPagedDialog(QWidget* owner, const char* name, const std::string& title,
                           const std::array<const char*, 4>& tabNames,
                           const std::array<const char*, 4>& tabCaptions)
    : TDialogBase(owner, name, title, true) {
    for (int i = 0; i < 4; ++i) {
        QWidget* page = new QWidget(this);
        page->setObjectName(QStringLiteral("pn%1").arg(i + 1));
        // Opaque in the face colour, so the page in front covers the others.
        page->setAutoFillBackground(true);
        QPalette face = page->palette();
        face.setColor(QPalette::Window, ToQColor(kDialogFace));
        page->setPalette(face);
        Pages[static_cast<std::size_t>(i)] = page;
        Tabs[static_cast<std::size_t>(i)] =
            AddButton(tabNames[static_cast<std::size_t>(i)], tabCaptions[static_cast<std::size_t>(i)],
                      [this, i] { ShowPage(i); });
    }
}

// The base creates both panels, and they are then moved onto the page. The action is copied for
// the caption before it is moved into the value's handler, so the caption's copy is taken while
// the action is still intact.
void TPagedDialog::AddRow(int page, const char* caption, const char* value, const char* text,
                          std::function<void()> action) {
    QLabel* c = AddCaption(caption, text);
    QLabel* v = AddValue(value);
    c->setParent(Pages[static_cast<std::size_t>(page)]);
    v->setParent(Pages[static_cast<std::size_t>(page)]);
    OnPress(c, action);
    OnPress(v, std::move(action));
    Rows[static_cast<std::size_t>(page)].emplace_back(c, v);
}

// Recorded with a null value, so ArrangePages gives the control the whole row and ClearPageValues
// skips it.
void TPagedDialog::AddPageControl(int page, QWidget* control) {
    control->setParent(Pages[static_cast<std::size_t>(page)]);
    Rows[static_cast<std::size_t>(page)].emplace_back(control, nullptr);
}

// Walks all four pages, not just the one in front, and skips rows that hold a lone control.
void TPagedDialog::ClearPageValues() {
    for (const auto& rows : Rows)
        for (const auto& [control, value] : rows)
            if (value != nullptr)
                ShowValue(value, "");
}

// Pages outside 0..3 are ignored. The tab's shadow colour is kept, and only its two face colours
// change.
void TPagedDialog::ShowPage(int page) {
    if (page < 0 || page > 3)
        return;
    Front = page;
    Pages[static_cast<std::size_t>(page)]->raise();
    for (int i = 0; i < 4; ++i) {
        TLbButton* tab = Tabs[static_cast<std::size_t>(i)];
        const TColor c = i == page ? kFrontTab : kOtherTab;
        tab->SetColors(c, c, tab->ShadowColor);
    }
}

// For example, with W = 200 and S = 4, leftWidth = 196 / 2 - 4 = 94, right = 204 / 2 = 102 and
// rightWidth = 200 - 4 - 102 = 94. i % 2 puts tabs 0 and 2 on row 1 and tabs 1 and 3 on row 2, so
// tabs 0 and 1 are on the left.
void TPagedDialog::ArrangePages(int formRows, QWidget& last) {
    const TDialogRows rows = ApplyMetrics();
    const int S = rows.Spacing;
    const int F = rows.FieldHeight;
    const int W = rows.Width;
    setFixedSize(W, rows.Height(formRows));
    TopPanel->setGeometry(rows.Row(0));
    // Tabs: left halves from S to (W - S) / 2, right halves from (W + S) / 2 to W - S.
    const int leftWidth = (W - S) / 2 - S;
    const int right = (W + S) / 2;
    const int rightWidth = W - S - right;
    for (int i = 0; i < 4; ++i) {
        const int top = rows.Row(1 + i % 2).top();
        if (i < 2)
            Tabs[static_cast<std::size_t>(i)]->setGeometry(S, top, leftWidth, F);
        else
            Tabs[static_cast<std::size_t>(i)]->setGeometry(right, top, rightWidth, F);
    }
    // For example, with F = 20, S = 4 and formRows = 10, the page starts at y = 72 and is 9 * 20 +
    // 40 - 72 = 148 high, ending at 220; it is inset by 1 on each side.
    const QRect page(1, 3 * F + 3 * S, W - 2, ((formRows - 1) * F + formRows * S) - (3 * F + 3 * S));
    for (std::size_t i = 0; i < 4; ++i) {
        Pages[i]->setGeometry(page);
        Pages[i]->setFont(font());
        for (std::size_t k = 0; k < Rows[i].size(); ++k) {
            // The row scheme in the dialog's coordinates, shifted into the page.
            const QRect r = rows.Row(static_cast<int>(k)).translated(-1, 0);
            if (Rows[i][k].second != nullptr)
                PlacePair(*Rows[i][k].first, *Rows[i][k].second, r);
            else
                Rows[i][k].first->setGeometry(r);
        }
    }
    // Raising Front again keeps the page shown before the rearrangement in front.
    last.setGeometry(rows.Row(formRows - 1));
    Pages[static_cast<std::size_t>(Front)]->raise();
    ApplyDialogMask(*this);
}

} // namespace zorvat
