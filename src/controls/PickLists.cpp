/*
 * Describes each pop-up pick list by its title, its rows and a pair of closures: Current reads the
 * value it shows and Apply writes a chosen row. It computes the list's geometry and shows the list
 * in TPickListFrm, a frameless dialog with a grid and Cancel and Ok buttons. The closures look up
 * the active view, trace, marker or module each time they run, so a list holds no pointer into the
 * model. The dialog builds its Def from the request, fills the grid, selects the current row and
 * then lays itself out. Ok, a double click or Cancel end it once, guarded by Ended; a modeless
 * list that deactivates also closes when it loses focus.
 */
#include "controls/PickLists.h"

#include "analysis/MarkersUnit.h"
#include "analysis/TraceLookup.h"
#include "calibration/CalKitsDM.h"
#include "controls/Concealment.h"
#include "controls/EmiStringGrid.h"
#include "controls/LbButton.h"
#include "display/ViewPropertiesDM.h"
#include "instrument/PowerMeterDM.h"
#include "instrument/ScannerDM.h"
#include "model/MainServices.h"
#include "model/MeasureList.h"
#include "model/Measurement.h"
#include "model/Range.h"
#include "model/RangeViewFrame.h"
#include "platform/LanguageDM.h"

#include <QFontMetrics>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace zorvat {

namespace {

// ---- The objects a list writes to, looked up at the moment of the call ----

TRangeView* ActiveView() {
    return MainServices != nullptr ? MainServices->GetActiveView() : nullptr;
}

TMeasurement* ActiveTrace() {
    // An empty trace list gives null before the list is asked for its active measurement.
    TRangeView* view = ActiveView();
    if (view == nullptr || view->GetMeasureList().GetCount() == 0)
        return nullptr;
    return view->GetMeasureList().GetActiveMeasurement();
}

TMarker* ActiveMarker() {
    TMeasurement* trace = ActiveTrace();
    return trace != nullptr && trace->GetMarkers() != nullptr ? trace->GetMarkers()->GetActiveMarker()
                                                              : nullptr;
}

TCalKits* Kits() {
    return CalKitsModule != nullptr ? CalKitsModule->GetKits() : nullptr;
}

std::vector<std::string> Translated(std::initializer_list<const char*> rows) {
    std::vector<std::string> out;
    for (const char* row : rows)
        out.emplace_back(Translate(row));
    return out;
}

// A list whose rows stand for the values of a table: the current row is the value's place (-1 when it
// has none), Ok writes the row's value.
template <std::size_t N> int RowOf(const std::array<int, N>& values, int value) {
    // -1 here makes ShowCurrentValue fall back to the first row.
    const auto it = std::find(values.begin(), values.end(), value);
    return it != values.end() ? static_cast<int>(it - values.begin()) : -1;
}

constexpr std::array<int, 10> kFormats = {4, 16, 17, 11, 18, 19, 1, 2, 3, 7};
constexpr std::array<int, 5> kDataMaths = {4, 0, 1, 2, 3};
constexpr std::array<int, 6> kIfbws = {30000, 10000, 3000, 1000, 300, 100};
constexpr std::array<int, 7> kPoints = {16001, 10001, 1601, 801, 401, 201, 101};
constexpr std::array<int, 5> kMeasModes = {0, 2, 3, 6, 4};
constexpr std::array<int, 3> kSweepModes = {kSweepLinear, kSweepLog, kSweepSegment};

template <std::size_t N> int ValueOf(const std::array<int, N>& values, int row) {
    // The row is clamped into the table. For example, row 12 on kFormats gives the last value, 7,
    // and row -1 gives the first, 4.
    return values[static_cast<std::size_t>(std::clamp(row, 0, static_cast<int>(N) - 1))];
}

std::function<int()> ScannerValue(int TScannerModule::*field) {
    // The member is read when the closure runs, not when the list is built; -1 means there is no
    // scanner module.
    return [field] { return ScannerModule != nullptr ? ScannerModule->*field : -1; };
}

// Every marker of every trace of every channel, the reference marker included, keeps its relative place
// on the axis when the distance unit changes.
void ReplaceMarkersForDistanceUnit() {
    if (MainServices == nullptr)
        return;
    for (std::int32_t i = 0; i < kViewCount; ++i) {
        TRangeView* view = MainServices->GetView(i);
        if (view == nullptr)
            continue;
        TMeasureList& traces = view->GetMeasureList();
        for (std::int32_t j = 0; j < traces.GetCount(); ++j) {
            TMeasurement* trace = traces.GetItemAs<TMeasurement>(j);
            TMarkerList* markers = trace->GetMarkers();
            if (markers == nullptr)
                continue;
            // By position in the list rather than by number, so that no marker is skipped or met twice.
            for (std::int32_t k = 0; k < markers->GetCount(); ++k) {
                auto* marker = markers->GetItemAs<TMarker>(k);
                marker->SetArgument(RelativeToStimulus(*trace, marker->RelativeX));
            }
        }
        // Each existing view is repainted, even one with no traces.
        view->RequestRepaint();
    }
}

} // namespace

TCalKitEditor& CalKitEditor() {
    // One editor is shared by every list. The constructor tests it to enable the edit button, and
    // PressEditKit copies it before calling it.
    static TCalKitEditor editor;
    return editor;
}

int PointsRow(int points) {
    const int row = RowOf(kPoints, points);
    // A count that is not in the table maps to row 5, 201 points. For example, 16001 gives row 0
    // and 500 gives row 5.
    return row >= 0 ? row : 5;
}

TPickListDef MakePickListDef(const TPickListRequest& request) {
    TPickListDef s;
    int* value = request.Value;
    // Builds a list that stores the chosen row index into request.Value and shows what it holds; a
    // null Value shows -1, which selects row 0.
    auto openerInt = [&s, value](const char* title, std::vector<std::string> rows) {
        s.Title = title;
        s.Rows = std::move(rows);
        s.Slots = static_cast<int>(s.Rows.size());
        s.DragScroll = true;
        s.Deactivates = true;
        s.Current = [value] { return value != nullptr ? *value : -1; };
        s.Apply = [value](int row) {
            if (value != nullptr)
                *value = row;
        };
    };
    switch (request.Kind) {
    case TPickListKind::DTFWindow:
        s.Title = "Kaiser Window";
        s.Rows = Translated({"Minimum", "Normal", "Maximum"});
        s.Deactivates = true;
        s.Current = [] {
            TMeasurement* t = ActiveTrace();
            return t != nullptr ? t->GetWindowType() : -1;
        };
        s.Apply = [](int row) {
            if (TRangeView* v = ActiveView())
                v->SetWindowType(row);
        };
        break;
    case TPickListKind::SaveType:
    case TPickListKind::TouchStone:
        // The Files dialog owns these settings; it passes them in as closures.
        s.Title = request.Kind == TPickListKind::SaveType ? "Save Type" : "Touchstone Format";
        s.Rows = request.Kind == TPickListKind::SaveType
                     ? Translated({"State", "State and Cal"})
                     : Translated({"Real-Imaginary", "Magnitude-Angle", "dB-Angle"});
        s.ModalOnly = true;
        // The closure captures a copy of the request's getter, so the list does not depend on the
        // request staying alive.
        s.Current = [getter = request.Getter] { return getter ? static_cast<int>(getter()) : -1; };
        s.Apply = [setter = request.Setter](int row) {
            if (setter)
                setter(row);
        };
        break;
    case TPickListKind::Measure:
        s.Title = "Measurement";
        s.Rows = Translated({"SWR", "Return Loss", "Cable Loss", "Smith Chart", "DTF SWR", "DTF Return Loss",
                             "Phase", "Expand Phase", "Group Delay", "Lin Magnitude"});
        // Ten rows in seven slots, so this list scrolls and shows a scroll shape.
        s.Slots = 7;
        s.ScrollShape = true;
        s.DragScroll = true;
        s.Deactivates = true;
        s.Current = [] {
            TMeasurement* t = ActiveTrace();
            return t != nullptr ? RowOf(kFormats, t->GetTraceFormat()) : -1;
        };
        s.Apply = [](int row) {
            if (TMeasurement* t = ActiveTrace())
                t->SetFormat(ValueOf(kFormats, row));
        };
        break;
    case TPickListKind::Allign:
        s.Title = "Allign";
        s.Rows = Translated({"Vertical", "Horizontal", "OFF"});
        s.Deactivates = true;
        s.Current = [] {
            TRangeView* v = ActiveView();
            return v != nullptr ? v->GetMarkerAlign() : -1;
        };
        s.Apply = [](int row) {
            if (TRangeView* v = ActiveView())
                v->SetMarkerAlign(row);
        };
        break;
    case TPickListKind::DataMath:
        s.Title = "Data Math";
        s.Rows = Translated({"OFF", "Data / Mem", "Data * Mem", "Data - Mem", "Data + Mem"});
        s.Deactivates = true;
        s.Current = [] {
            TMeasurement* t = ActiveTrace();
            return t != nullptr ? RowOf(kDataMaths, t->GetDataMath()) : -1;
        };
        s.Apply = [](int row) {
            if (TMeasurement* t = ActiveTrace())
                t->SetDataMath(ValueOf(kDataMaths, row));
        };
        break;
    case TPickListKind::Ripple:
        openerInt("Type", Translated({"OFF", "ON"}));
        break;
    case TPickListKind::Limit:
        openerInt("Type", Translated({"OFF", "Min", "Max"}));
        break;
    case TPickListKind::GatingShape:
        openerInt("Shape", Translated({"Minimum", "Normal", "Wide", "Maximum"}));
        break;
    case TPickListKind::GatingType:
        openerInt("Type", Translated({"BandPass", "Notch"}));
        break;
    case TPickListKind::Metric:
        s.Title = "DTF Unit";
        s.Rows = Translated({"Time, ns", "Metric, m", "Imperial, ft"});
        s.ModalOnly = true;
        s.Current = ScannerValue(&TScannerModule::DistanceUnits);
        s.Apply = [](int row) {
            if (ScannerModule != nullptr)
                ScannerModule->SetDistanceUnits(row);
            ReplaceMarkersForDistanceUnit();
        };
        break;
    case TPickListKind::PeakPolarity:
    case TPickListKind::TargetTransition: {
        const bool peak = request.Kind == TPickListKind::PeakPolarity;
        s.Title = peak ? "Peak Polarity" : "Target Transition";
        s.Rows = Translated({"Positive", "Negative", "Both"});
        s.Deactivates = true;
        s.Current = [peak] {
            TMarker* m = ActiveMarker();
            return m == nullptr ? -1 : peak ? m->PeakPolarity : m->TargetTrans;
        };
        s.Apply = [peak](int row) {
            if (TMarker* m = ActiveMarker())
                peak ? m->SetPeakPolarity(row) : m->SetTargetTrans(row);
        };
        break;
    }
    case TPickListKind::CalKit: {
        s.Title = "Calibration Kits";
        s.Columns = 2;
        s.Slots = 5;
        s.ScrollShape = true;
        s.DragScroll = true;
        s.ModalOnly = true;
        if (TCalKits* kits = Kits())
            for (std::int32_t i = 0; i < kits->GetCount(); ++i)
                s.Rows.push_back(kits->GetKit(i)->GetName());
        s.Current = [] {
            TCalKits* kits = Kits();
            return kits != nullptr ? kits->GetSelectedIndex() : -1;
        };
        s.Apply = [](int row) {
            if (TCalKits* kits = Kits())
                kits->SelectKit(row);
        };
        break;
    }
    case TPickListKind::IFBW:
        s.Title = "IFBW";
        for (int hz : kIfbws)
            s.Rows.push_back(hz >= 1000 ? std::to_string(hz / 1000) + " " + Translate("kHz")
                                        : std::to_string(hz) + " " + Translate("Hz"));
        s.Deactivates = true;
        s.Current = [] {
            TRangeView* v = ActiveView();
            return v != nullptr ? RowOf(kIfbws, v->GetChannelRange().GetCommonIFBW()) : -1;
        };
        s.Apply = [](int row) {
            if (TRangeView* v = ActiveView())
                v->GetChannelRange().SetCommonIFBW(ValueOf(kIfbws, row));
        };
        break;
    case TPickListKind::PowerMeter:
        s.Title = "Power Meter Type";
        s.Rows = {"R&&S NRVS", "R&&S NRP-Z"};
        s.Slots = 3;
        s.Deactivates = true;
        s.Current = [] {
            if (PowerMeter == nullptr)
                return -1;
            // Any sensor type other than NRVS shows as the second row.
            return PowerMeter->SensorType == TPowerMeter::kSensorNrvs ? 0 : 1;
        };
        s.Apply = [](int row) {
            if (PowerMeter != nullptr)
                PowerMeter->SetSensorType(row == 0 ? TPowerMeter::kSensorNrvs : TPowerMeter::kSensorNrpz);
        };
        break;
    case TPickListKind::MarkerNum:
        s.Title = "Marker";
        s.Rows.push_back(Translate("Reference Marker"));
        for (int r = 1; r <= kMaxMarkers; ++r)
            s.Rows.push_back(Translate("Marker") + " " + std::to_string(r));
        s.Slots = 4;
        s.ScrollShape = true;
        s.DragScroll = true;
        s.ModalOnly = true;
        s.Current = [getter = request.Getter] {
            if (!getter)
                return -1;
            const int v = static_cast<int>(getter());
            // Row 0 is the reference marker and row r is marker value r - 1. For example, a getter
            // value of 2 selects row 3, "Marker 3".
            return v == kReferenceMarker ? 0 : v + 1;
        };
        s.Apply = [setter = request.Setter](int row) {
            if (setter)
                setter(row == 0 ? static_cast<double>(kReferenceMarker) : row - 1.0);
        };
        break;
    case TPickListKind::Trigger:
        s.Title = "Trigger Mode";
        s.Rows = Translated({"Hold", "Single", "Continuous"});
        s.ModalOnly = true;
        s.Current = ScannerValue(&TScannerModule::TriggerMode);
        s.Apply = [](int row) {
            if (ScannerModule != nullptr)
                ScannerModule->SetTriggerMode(row);
        };
        break;
    case TPickListKind::Conversion:
        s.Title = "Conversion";
        s.Rows = Translated({"Impedance Z", "Admittance Y", "Inverse 1/S", "Conjugation"});
        s.ModalOnly = true;
        s.Current = [] {
            TMeasurement* t = ActiveTrace();
            return t != nullptr ? t->GetConversionType() : -1;
        };
        s.Apply = [](int row) {
            if (TMeasurement* t = ActiveTrace())
                t->SetConversionType(row);
        };
        break;
    case TPickListKind::Points:
        s.Title = "Points";
        for (int n : kPoints)
            s.Rows.push_back(std::to_string(n));
        s.DragScroll = true;
        s.Deactivates = true;
        s.Current = [] {
            TRangeView* v = ActiveView();
            // With no view, this shows row 5 instead of -1, matching PointsRow's fallback.
            return v != nullptr ? PointsRow(v->GetChannelRange().GetNPoints()) : 5;
        };
        s.Apply = [](int row) {
            if (TRangeView* v = ActiveView())
                v->GetChannelRange().SetPointCount(ValueOf(kPoints, row));
        };
        break;
    case TPickListKind::MeasMode:
        s.Title = "Measure Mode";
        s.Rows = {"S11", "Abs. A", "Abs. B", "Abs. R", "Power"};
        s.ModelessOnly = true;
        s.OwnerCentred = true;
        s.Current = [] {
            TMeasurement* t = ActiveTrace();
            return t != nullptr ? RowOf(kMeasModes, t->GetMeasMode()) : -1;
        };
        s.Apply = [](int row) {
            if (TMeasurement* t = ActiveTrace())
                t->SetMeasMode(ValueOf(kMeasModes, row));
        };
        break;
    case TPickListKind::SweepType:
        s.Title = "Sweep Type";
        s.Rows = Translated({"Lin", "Log", "Segment"});
        s.Deactivates = true;
        s.Current = [] {
            TRangeView* v = ActiveView();
            return v != nullptr ? RowOf(kSweepModes, v->GetChannelRange().GetSweepMode()) : -1;
        };
        s.Apply = [](int row) {
            if (TRangeView* v = ActiveView())
                v->GetChannelRange().SetSweepMode(ValueOf(kSweepModes, row));
        };
        break;
    case TPickListKind::ClockSource:
    case TPickListKind::TriggerSource: {
        const bool clock = request.Kind == TPickListKind::ClockSource;
        s.Title = clock ? "Reference Source" : "Trigger Source";
        s.Rows = clock ? Translated({"Internal", "External"}) : Translated({"Internal", "External", "Bus"});
        s.ModalOnly = true;
        s.OwnerCentred = true;
        s.Current = ScannerValue(clock ? &TScannerModule::ReferenceSource : &TScannerModule::TriggerSource);
        s.Apply = [clock](int row) {
            if (ScannerModule == nullptr)
                return;
            clock ? ScannerModule->SetReferenceSource(row) : ScannerModule->SetTriggerSource(row);
        };
        break;
    }
    }
    // Any list that did not set its slots shows all of its rows at once.
    if (s.Slots == 0)
        s.Slots = static_cast<int>(s.Rows.size());
    if (request.Kind == TPickListKind::SaveType || request.Kind == TPickListKind::Trigger)
        s.OwnerCentred = true;
    return s;
}

TPickListGeometry PickListGeometry(TPickListKind kind, const TPickListDef& def, int s, int h, int w,
                                   int w30) {
    TPickListGeometry g;
    const int n = def.Slots;
    // Turns edge coordinates into a QRect. QRect::bottom() is top + height - 1, which is why the
    // later lines add 1 to get the edge below.
    auto box = [](int l, int t, int r, int b) { return QRect(l, t, r - l, b - t); };
    if (kind == TPickListKind::CalKit) {
        // The two buttons share the 30-character width with one spacing between them.
        const int bw = (w30 - s) / 2;
        const int W = 2 * s + w30;
        g.Form = QSize(W, 8 * h + 5 * s + 5);
        g.Title = box(s, s, W - s, s + h);
        // The list is 5h + 5 high: five slots of h + 1, each matching the row height set in
        // LayoutControls. It stops 3s short of the right edge to leave room for the scroll shape.
        g.List = box(s, 2 * s + h, W - 3 * s, 2 * s + 6 * h + 5);
        const int G = g.List.bottom() + 1;
        g.Extra = box(s, G + s, W - s, G + s + h);
        g.Cancel = box(s, G + 2 * s + h, s + bw, G + 2 * s + 2 * h);
        g.Ok = box(2 * s + bw, G + 2 * s + h, 2 * s + 2 * bw, G + 2 * s + 2 * h);
    } else if (kind == TPickListKind::Points) {
        const int W = 2 * w + 3 * s;
        g.Form = QSize(W, 10 * h + 5 * s + 7);
        g.Title = box(s, s, W - s, s + h);
        // The list is 7h + 7 high, seven rows of h + 1, one for each entry in kPoints. The More
        // button sits in its own row below.
        g.List = box(s, 2 * s + h, W - s, 2 * s + 8 * h + 7);
        const int G = g.List.bottom() + 1;
        g.Extra = box(s, G + s, W - s, G + s + h);
        g.Cancel = box(s, G + 2 * s + h, s + w, G + 2 * s + 2 * h);
        g.Ok = box(2 * s + w, G + 2 * s + h, 2 * s + 2 * w, G + 2 * s + 2 * h);
    } else {
        const int W = 2 * w + 3 * s;
        // The height is title, list of n slots of h + 1, and button row, with spacings. For
        // example, n = 3, h = 20 and s = 4 give 5 * 20 + 16 + 3 = 119.
        g.Form = QSize(W, (n + 2) * h + 4 * s + n);
        g.Title = box(s, s, W - s, s + h);
        g.List = box(s, 2 * s + h, def.ScrollShape ? W - 3 * s : W - s, 2 * s + (n + 1) * h + n);
        const int B = g.List.bottom() + 1 + s;
        g.Cancel = box(s, B, s + w, B + h);
        g.Ok = box(2 * s + w, B, 2 * s + 2 * w, B + h);
    }
    if (def.ScrollShape)
        g.ScrollShape = QRect(g.List.right() + 1 + s, g.List.top(), s, g.List.height());
    return g;
}

// ---- The dialog ----

TPickListFrm::TPickListFrm(QWidget* owner, const TPickListRequest& request)
    : QDialog(owner, Qt::FramelessWindowHint | Qt::Dialog), Request(request), Def(MakePickListDef(request)) {
    setObjectName("PickList");
    TopPanel = new QLabel(QString::fromStdString(Translate(Def.Title)), this);
    TopPanel->setObjectName("TopPanel");
    TopPanel->setAlignment(Qt::AlignCenter);
    TopPanel->setAutoFillBackground(true);
    QPalette palette = TopPanel->palette();
    palette.setColor(QPalette::Window, QColor(166, 202, 240));
    TopPanel->setPalette(palette);
    // Mouse events on the title go to TitleDrag so the frameless dialog can be moved by its title.
    TopPanel->installEventFilter(this);

    sgList = new TEmiStringGrid(this);
    sgList->setObjectName("sgList");
    FillRows();
    // Filtering the viewport rather than the grid sees the presses and moves over the rows
    // themselves.
    sgList->viewport()->installEventFilter(this);
    connect(sgList, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        SelectRow(row);
        ApplySelected();
    });

    btCancel = MakeDialogButton(this, Translate("Cancel"));
    btCancel->setObjectName("btCancel");
    btCancel->OnMouseDown = [this](TLbButton*, Qt::MouseButton) { CancelList(); };
    btApply = MakeDialogButton(this, Translate("Ok"));
    btApply->setObjectName("btApply");
    // Both buttons act on the press, not the release.
    btApply->OnMouseDown = [this](TLbButton*, Qt::MouseButton) { ApplySelected(); };
    if (request.Kind == TPickListKind::Points) {
        btExtra = MakeDialogButton(this, Translate("More..."));
        btExtra->setObjectName("btMore");
        btExtra->OnMouseDown = [this](TLbButton*, Qt::MouseButton) { PressMore(); };
    } else if (request.Kind == TPickListKind::CalKit) {
        btExtra = MakeDialogButton(this, Translate("Edit Cal Kit"));
        btExtra->setObjectName("btEditKit");
        // Whether an editor is installed is checked once here. The handler tests the flag again
        // because a disabled TLbButton still receives the mouse.
        btExtra->SetEnabledButton(static_cast<bool>(CalKitEditor()));
        btExtra->OnMouseDown = [this](TLbButton* b, Qt::MouseButton) {
            if (b->IsEnabledButton())
                PressEditKit();
        };
    }
    if (Def.ScrollShape) {
        VScrollShape = new QFrame(this);
        VScrollShape->setObjectName("VScrollShape");
        VScrollShape->setFrameShape(QFrame::Box);
        VScrollShape->setAutoFillBackground(true);
        // Every redraw of the grid moves the thumb, so scrolling by any means keeps it in step.
        sgList->OnCellsDrawn = [this] { UpdateScrollThumb(); };
    }
    // The current row is selected before layout; LayoutControls does not change the selection.
    ShowCurrentValue();
    LayoutControls();
}

TLbButton* TPickListFrm::GetButton(const char* name) const {
    // Finds a button by its object name, for example "btApply", "btMore" or "btEditKit"; null when
    // there is none.
    return findChild<TLbButton*>(QString::fromUtf8(name));
}

void TPickListFrm::FillRows() {
    sgList->SetColCount(Def.Columns);
    sgList->SetRowCount(static_cast<int>(Def.Rows.size()));
    for (int r = 0; r < static_cast<int>(Def.Rows.size()); ++r) {
        if (Def.Columns == 2) {
            // With two columns, the first shows a 1-based number; for example, row 0 shows "1".
            sgList->SetCell(0, r, std::to_string(r + 1));
            sgList->SetCell(1, r, Def.Rows[static_cast<std::size_t>(r)]);
        } else {
            sgList->SetCell(0, r, Def.Rows[static_cast<std::size_t>(r)]);
        }
    }
}

void TPickListFrm::ShowCurrentValue() {
    const int row = Def.Current ? Def.Current() : -1;
    // A value that has no row, or lies outside the grid, selects the first row.
    SelectRow(row >= 0 && row < sgList->rowCount() ? row : 0);
}

void TPickListFrm::SelectRow(int row) {
    if (row >= 0 && row < sgList->rowCount())
        sgList->setCurrentCell(row, 0);
}

int TPickListFrm::GetSelectedIndex() const {
    // Can be negative when no row is current; ApplySelected checks the range before using it.
    return sgList->currentRow() - sgList->FixedRows;
}

void TPickListFrm::LayoutControls() {
    const TViewProperties& vp = CurrentViewProperties();
    const QFont font = ButtonFont();
    setFont(font);
    for (QWidget* w : {static_cast<QWidget*>(TopPanel), static_cast<QWidget*>(sgList)})
        w->setFont(font);
    const QFontMetrics fm(font);
    // Button widths come from ten H's and the calibration kit list width from thirty, so the
    // dialog scales with the button font.
    const int w = fm.horizontalAdvance(QStringLiteral("HHHHHHHHHH"));
    const int w30 = fm.horizontalAdvance(QString(30, QChar('H')));
    const int h = vp.FieldHeight;
    const TPickListGeometry g = PickListGeometry(Request.Kind, Def, vp.Spacing, h, w, w30);
    setFixedSize(g.Form);
    TopPanel->setGeometry(g.Title);
    sgList->setGeometry(g.List);
    for (int r = 0; r < sgList->rowCount(); ++r)
        sgList->setRowHeight(r, h + 1);
    if (Def.Columns == 2) {
        const int first = fm.horizontalAdvance(QStringLiteral("HHHH"));
        sgList->setColumnWidth(0, first);
        // The number column is four H's wide; the names take the rest less 2.
        sgList->setColumnWidth(1, g.List.width() - first - 2);
    } else {
        sgList->setColumnWidth(0, g.List.width() - (Request.Kind == TPickListKind::Measure ? 1 : 2));
    }
    btCancel->setGeometry(g.Cancel);
    btApply->setGeometry(g.Ok);
    if (btExtra != nullptr)
        btExtra->setGeometry(g.Extra);
    if (VScrollShape != nullptr) {
        VScrollShape->setGeometry(g.ScrollShape);
        UpdateScrollThumb();
    }
    // The mask is applied last, after the final size is known.
    ApplyDialogMask(*this);
}

void TPickListFrm::UpdateScrollThumb() {
    if (VScrollShape == nullptr)
        return;
    PlaceGridVScrollShape(*VScrollShape, sgList->geometry(), sgList->TopRow(), sgList->FixedRows,
                          sgList->rowCount(), Def.Slots);
}

void TPickListFrm::ApplySelected() {
    if (Ended)
        return;
    const int row = GetSelectedIndex();
    // Ok with no valid row still ends the list with result 1 but writes nothing.
    if (Def.Apply && row >= 0 && row < static_cast<int>(Def.Rows.size()))
        Def.Apply(row);
    // Ended is set inside End, so a double click followed by a press cannot apply twice.
    End(1);
}

void TPickListFrm::CancelList() {
    if (!Ended)
        End(2);
}

void TPickListFrm::End(int result) {
    // Set before closing, so the activation change that closing causes does not close the list a
    // second time in changeEvent.
    Ended = true;
    // A list marked ModalOnly always ends through done; a modeless one is closed.
    if (Def.ModalOnly || isModal())
        done(result);
    else
        close();
}

void TPickListFrm::PressMore() {
    TKeypadRequest keypad;
    keypad.UnitKind = 5;
    keypad.UnitIndex = 0;
    // Neither closure uses the list: it may be gone before the keypad closes.
    keypad.Setter = [](double value) {
        if (TRangeView* v = ActiveView())
            v->GetChannelRange().SetPointCount(static_cast<std::int32_t>(value));
    };
    keypad.Getter = [] {
        TRangeView* v = ActiveView();
        return v != nullptr ? static_cast<double>(v->GetChannelRange().GetNPoints()) : 0.0;
    };
    keypad.Modal = true;
    QPointer<TPickListFrm> self(this);
    Popups().OpenKeypad(keypad);
    // The list may have been destroyed while the keypad was open; the guarded pointer is null
    // then.
    if (self && !self->Ended)
        self->End(2);
}

void TPickListFrm::PressEditKit() {
    // A copy: the editor may be uninstalled while it runs.
    const TCalKitEditor editor = CalKitEditor();
    const int row = GetSelectedIndex();
    // Does nothing without an editor, after the list has ended, or without a valid row.
    if (!editor || Ended || row < 0 || row >= static_cast<int>(Def.Rows.size()))
        return;
    QPointer<TPickListFrm> self(this);
    {
        // The concealment lasts exactly as long as the editor call.
        TConcealment concealed(*this);
        editor(PopupOwner(), row);
    }
    if (!self)
        return;
    // The editor may have renamed the kit.
    Def = MakePickListDef(Request);
    FillRows();
    SelectRow(row);
    LayoutControls();
}

void TPickListFrm::ListPress(int x, int y) {
    // Lists without drag scrolling never arm the drag, so presses there only select.
    if (Def.DragScroll)
        ListDrag.Press(x, y);
}

void TPickListFrm::ListMove(int x, int y) {
    const TDragScroll::TStep step = ListDrag.Move(x, y);
    if (step.Lines != 0)
        sgList->ScrollLines(step.Lines);
    // The thumb is moved even when the step scrolled no lines.
    UpdateScrollThumb();
}

void TPickListFrm::ListRelease() {
    ListDrag.Release();
}

void TPickListFrm::paintEvent(QPaintEvent*) {
    PaintDialogFrame(*this);
}

void TPickListFrm::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // Only a modeless list that deactivates and is still showing closes when another window takes
    // activation; modal lists and those that ended stay as they are.
    if (event->type() == QEvent::ActivationChange && Def.Deactivates && !isModal() && isVisible() &&
        !isActiveWindow() && !Ended) {
        Ended = true;
        close();
    }
}

void TPickListFrm::keyPressEvent(QKeyEvent* event) {
    // Escape is swallowed so that QDialog's default handling does not reject the dialog; only the
    // Cancel button cancels.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TPickListFrm::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return QDialog::eventFilter(watched, event);
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint at = mouse->position().toPoint();
    if (watched == TopPanel) {
        TitleDrag.Mouse(*this, type, at);
        // Title mouse events are consumed, so the label itself never sees them.
        return true;
    }
    if (watched == sgList->viewport()) {
        if (type == QEvent::MouseButtonPress)
            ListPress(at.x(), at.y());
        else if (type == QEvent::MouseMove && (mouse->buttons() & (Qt::LeftButton | Qt::RightButton)))
            ListMove(at.x(), at.y());
        else if (type == QEvent::MouseButtonRelease)
            ListRelease();
    }
    // Viewport events are passed on after the drag handling, so the grid still selects on press
    // and double click.
    return QDialog::eventFilter(watched, event);
}

} // namespace zorvat
