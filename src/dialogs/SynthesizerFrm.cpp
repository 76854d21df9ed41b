/*
 * Builds and runs the service dialog that edits one synthesizer settings holder, with the model
 * chosen by which of Kt3 and Kt90 is set. Build lays out named line edits (registered in Fields),
 * checkboxes and two register bit grids. ShowSettings copies the holder's form fields and grid
 * texts into the controls. ApplySettings reads them back through CommonFields plus the
 * model-specific fields and hands them to the holder's Apply. While the form exists it swaps its
 * own refresh into the holder's OnShowSettings and puts the previous callback back in the
 * destructor; grid mouse and key events reach ClickCell and EditBit through eventFilter.
 */
#include "dialogs/SynthesizerFrm.h"

#include "controls/EmiStringGrid.h"
#include "controls/Popups.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zorvat {

TSynthesizerFrm::TSynthesizerFrm(QWidget* owner, TSynthesizerLV& synth)
    : TSynthesizerFrm(owner, synth, &synth, nullptr) {}

TSynthesizerFrm::TSynthesizerFrm(QWidget* owner, TSynthesizerLV90& synth)
    : TSynthesizerFrm(owner, synth, nullptr, &synth) {}

// Both public constructors delegate here with exactly one of kt3 and kt90 set, and synth is the
// same object seen through its base, so later code branches on Kt3 != nullptr alone.
TSynthesizerFrm::TSynthesizerFrm(QWidget* owner, TSynthesizerBase& synth, TSynthesizerLV* kt3,
                                 TSynthesizerLV90* kt90)
    : QDialog(owner), Synth(synth), Kt3(kt3), Kt90(kt90) {
    setObjectName(kt3 != nullptr ? "SynthesizerLV" : "SynthesizerLV90");
    // Build must run first: the checkbox lines and ShowSettings below dereference the controls it
    // creates.
    Build();
    // A preset in service mode reloads the defaults while the form may be open.
    SavedShowSettings = std::exchange(Synth.OnShowSettings, [self = QPointer<TSynthesizerFrm>(this)] {
        // The guard turns the call into a no-op once the form object is gone.
        if (self)
            self->ShowSettings();
    });
    // The power-down boxes are set only here, once; ShowSettings never touches them, so Defaults
    // and preset refreshes keep what the user ticked.
    cbSignalPD->setChecked(Synth.SignalPD);
    cbHeterPD->setChecked(Synth.HeterPD);
    ShowSettings();
}

TSynthesizerFrm::~TSynthesizerFrm() {
    // Hands the earlier callback back, so the holder stops calling into this form.
    Synth.OnShowSettings = std::move(SavedShowSettings);
}

// The group's layout must be a QFormLayout, since the static_cast assumes it; Build sets one on
// each group before adding rows. A repeated name overwrites the earlier Fields entry.
QLineEdit* TSynthesizerFrm::AddField(QWidget* group, const char* name, const char* caption, bool readOnly) {
    auto* edit = new QLineEdit(group);
    edit->setObjectName(name);
    edit->setReadOnly(readOnly);
    static_cast<QFormLayout*>(group->layout())->addRow(QString::fromUtf8(caption), edit);
    Fields[name] = edit;
    return edit;
}

void TSynthesizerFrm::Build() {
    setWindowTitle(QString::fromUtf8("Параметры синтезаторов RFFC507x"));
    auto* settings = new QGroupBox(QString::fromUtf8(" Параметры синтезаторов "), this);
    settings->setObjectName("GroupBox_1");
    settings->setLayout(new QFormLayout);
    AddField(settings, "edIFAccuracy", Kt3 != nullptr ? "Точность ПЧ1, Hz" : "Точность ПЧ, Hz", false);
    AddField(settings, "edReferenceFreq", "Опорная част., MHz", true);
    AddField(settings, "edIntermedFreq", "Значение ПЧ, kHz", true);
    AddField(settings, "edMinFrequency", "Мин.частота, MHz", false);
    AddField(settings, "edMaxFrequency", "Макс.частота, MHz", false);
    // These rows and the switching delay exist only for the KT90; on the KT3, Field returns null
    // for their names.
    if (Kt90 != nullptr) {
        AddField(settings, "ed2xMultiplier", "Умножитель х2, MHz", false);
        AddField(settings, "ed3xMultiplier", "Умножитель х3, MHz", false);
    }
    auto* delays = new QGroupBox(QString::fromUtf8(" Задержки "), this);
    delays->setObjectName("GroupBox_2");
    delays->setLayout(new QFormLayout);
    AddField(delays, "edMeasureDelay", "Измерения, мкс", false);
    AddField(delays, "edBackScanDelay", "Обратный ход, мкс", false);
    if (Kt90 != nullptr)
        AddField(delays, "edSwitch", "Переключение, мкс", false);

    auto check = [this](const char* name, const char* caption) {
        auto* box = new QCheckBox(QString::fromUtf8(caption), this);
        box->setObjectName(name);
        return box;
    };
    cbSignalPD = check("cbSignalPD", "Откл. сигнальный генератор");
    cbHeterPD = check("cbHeterPD", "Откл. гетеродинный генератор");
    auto* left = new QVBoxLayout;
    left->addWidget(settings);
    left->addWidget(delays);
    left->addWidget(cbSignalPD);
    left->addWidget(cbHeterPD);
    // The harmonic boxes exist only for the KT3, so cbHeter3x and cbSignal3x stay null for the
    // KT90 and are only touched behind a Kt3 check.
    if (Kt3 != nullptr) {
        cbHeter3x = check("cbHeter3x", "3я гармоника гетеродина");
        cbSignal3x = check("cbSignal3x", "3я гармоника сигнала");
        // The two harmonics exclude each other.
        connect(cbHeter3x, &QCheckBox::toggled, this, [this](bool on) {
            if (on)
                cbSignal3x->setChecked(false);
        });
        connect(cbSignal3x, &QCheckBox::toggled, this, [this](bool on) {
            if (on)
                cbHeter3x->setChecked(false);
        });
        left->addWidget(cbHeter3x);
        left->addWidget(cbSignal3x);
    }
    left->addStretch();

    // One fixed header row per grid. The filter goes on the grid for key presses and on its
    // viewport for mouse releases; eventFilter tells them apart.
    auto grid = [this](const char* name, const char* title) {
        auto* g = new TEmiStringGrid(this);
        g->setObjectName(name);
        g->DefaultDrawing = true;
        g->FixedRows = 1;
        g->SetRowCount(kRegisterGridRows);
        g->SetColCount(kRegisterGridColumns);
        g->installEventFilter(this);
        g->viewport()->installEventFilter(this);
        auto* box = new QVBoxLayout;
        box->addWidget(new QLabel(QString::fromUtf8(title), this));
        box->addWidget(g);
        return std::pair{g, box};
    };
    auto [signal, signalBox] = grid("sgSignalRegMap", "Сигнальный генератор:");
    auto [heter, heterBox] = grid("sgHeterRegMap", "Гетеродинный генератор:");
    sgSignalRegMap = signal;
    sgHeterRegMap = heter;
    auto* grids = new QVBoxLayout;
    grids->addLayout(signalBox);
    grids->addLayout(heterBox);

    // No auto-default, so Enter on a focused button does not press it; the dialog's default is
    // ButtonEnter alone.
    auto button = [this](const char* name, const char* caption, auto action) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, action);
        return b;
    };
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(button("SetDefaults_Button", "Defaults", [this] { Defaults(); }));
    buttons->addStretch();
    buttons->addWidget(button("ButtonApply", "Apply", [this] { ApplySettings(); }));
    // Cancel closes with 2; ApplySettings closes with 1.
    buttons->addWidget(button("ButtonCancel", "Cancel", [this] { done(2); }));
    // Enter steps through the fields as Tab does, unless a grid has the focus (there it edits a bit).
    ButtonEnter = button("ButtonEnter", "", [this] {
        if (!sgSignalRegMap->hasFocus() && !sgHeterRegMap->hasFocus())
            focusNextChild();
    });
    // Zero-sized and out of the tab chain, so it is never seen or focused; being the default
    // button is what routes an unhandled Enter to it.
    ButtonEnter->setFixedSize(0, 0);
    ButtonEnter->setFocusPolicy(Qt::NoFocus);
    ButtonEnter->setDefault(true);

    auto* top = new QHBoxLayout;
    top->addLayout(left);
    // Stretch factor 1 gives the grid column all spare width.
    top->addLayout(grids, 1);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addLayout(buttons);
}

// Null for a name never added, such as the KT90-only fields on a KT3.
QLineEdit* TSynthesizerFrm::Field(const char* name) const {
    const auto it = Fields.find(name);
    return it != Fields.end() ? it->second : nullptr;
}

// Searches the dialog's children by object name rather than Fields; null when no such box exists.
QCheckBox* TSynthesizerFrm::Check(const char* name) const {
    return findChild<QCheckBox*>(QString::fromUtf8(name));
}

TEmiStringGrid* TSynthesizerFrm::Grid(TRegisterGrid grid) const {
    return grid == TRegisterGrid::Signal ? sgSignalRegMap : sgHeterRegMap;
}

// Every cell is filled from the holder, header row and last column included; SetCell takes the
// column first.
void TSynthesizerFrm::FillGrid(TRegisterGrid grid) {
    TEmiStringGrid* g = Grid(grid);
    for (int r = 0; r < kRegisterGridRows; ++r)
        for (int c = 0; c < kRegisterGridColumns; ++c)
            g->SetCell(c, r, Synth.GetRegisterGridText(grid, r, c));
}

void TSynthesizerFrm::ShowSettings() {
    // Names missing for this model are skipped silently.
    auto set = [this](const char* name, const std::string& text) {
        if (QLineEdit* edit = Field(name))
            edit->setText(QString::fromStdString(text));
    };
    TSynthFormFields common;
    if (Kt3 != nullptr) {
        const TSynthesizerLV::TFormFields f = Kt3->GetFormFields();
        // Copies only the common base part of the model's fields.
        common = f;
        cbHeter3x->setChecked(f.Heter3x);
        cbSignal3x->setChecked(f.Signal3x);
    } else {
        const TSynthesizerLV90::TFormFields f = Kt90->GetFormFields();
        common = f;
        set("edSwitch", f.SwitchDelay);
        set("ed2xMultiplier", f.Freq2x);
        set("ed3xMultiplier", f.Freq3x);
    }
    set("edIFAccuracy", common.IFAccuracy);
    set("edReferenceFreq", common.ReferenceFreq);
    set("edIntermedFreq", common.IntermediateFreq);
    set("edMeasureDelay", common.MeasureDelay);
    set("edBackScanDelay", common.BackScanDelay);
    set("edMinFrequency", common.MinFrequency);
    set("edMaxFrequency", common.MaxFrequency);
    FillGrid(TRegisterGrid::Signal);
    FillGrid(TRegisterGrid::Heterodyne);
}

// A field absent for this model reads as an empty string.
TSynthFormFields TSynthesizerFrm::CommonFields() const {
    auto text = [this](const char* name) {
        const QLineEdit* edit = Field(name);
        return edit != nullptr ? edit->text().toStdString() : std::string();
    };
    TSynthFormFields f;
    f.IFAccuracy = text("edIFAccuracy");
    f.ReferenceFreq = text("edReferenceFreq");
    f.IntermediateFreq = text("edIntermedFreq");
    f.MeasureDelay = text("edMeasureDelay");
    f.BackScanDelay = text("edBackScanDelay");
    f.MinFrequency = text("edMinFrequency");
    f.MaxFrequency = text("edMaxFrequency");
    f.SignalPD = cbSignalPD->isChecked();
    f.HeterPD = cbHeterPD->isChecked();
    // The words as the bit cells show them: any text but "0" is a set bit.
    for (TRegisterGrid grid : {TRegisterGrid::Signal, TRegisterGrid::Heterodyne}) {
        TRegisterPreset& words = grid == TRegisterGrid::Signal ? f.SignalRegisters : f.HeterRegisters;
        // Grid row 0 is the header, so grid row r is register word r-1. Columns 1 to 16 become the
        // 16 bit texts in order (column 1 into bits[0]); column 0 and any column past 16 are not
        // read.
        for (int r = 1; r < kRegisterGridRows; ++r) {
            std::array<std::string, 16> bits;
            for (int c = 1; c <= 16; ++c)
                bits[static_cast<std::size_t>(c - 1)] = Grid(grid)->Cell(c, r);
            words[static_cast<std::size_t>(r - 1)] = RegisterWordFromBitTexts(bits);
        }
    }
    return f;
}

void TSynthesizerFrm::ApplySettings() {
    const TSynthFormFields common = CommonFields();
    // Dereferences without a null check; it is only used for the KT90 names, which exist whenever
    // Kt90 is set.
    auto text = [this](const char* name) { return Field(name)->text().toStdString(); };
    if (Kt3 != nullptr) {
        TSynthesizerLV::TFormFields f;
        // Assigns the common part through a base reference, leaving the model-specific members for
        // the lines that follow.
        static_cast<TSynthFormFields&>(f) = common;
        f.Heter3x = cbHeter3x->isChecked();
        f.Signal3x = cbSignal3x->isChecked();
        Kt3->Apply(f);
    } else {
        TSynthesizerLV90::TFormFields f;
        static_cast<TSynthFormFields&>(f) = common;
        f.SwitchDelay = text("edSwitch");
        f.Freq2x = text("ed2xMultiplier");
        f.Freq3x = text("ed3xMultiplier");
        Kt90->Apply(f);
    }
    // Runs only if Apply returns normally; a throw skips it and the dialog stays open.
    done(1);
}

void TSynthesizerFrm::Defaults() {
    // Writes the defaults into the holder at once, without waiting for Apply.
    Synth.LoadDefaults();
    ShowSettings();
}

void TSynthesizerFrm::ClickCell(TRegisterGrid grid, int row, int column) {
    // The holder decides whether this click edits; EditBit then works on the grid's current cell,
    // not on row and column.
    if (Synth.ClickRegisterCell(grid, row, column))
        EditBit(grid);
}

void TSynthesizerFrm::EditBit(TRegisterGrid grid, char firstKey) {
    TEmiStringGrid* g = Grid(grid);
    const int row = g->currentRow();
    const int column = g->currentColumn();
    // The last column is never edited.
    if (column == kRegisterGridColumns - 1)
        return;
    // The keypad may outlive the form. The lambdas hold the holder pointer and a guarded form
    // pointer, so a value set after the form is gone still changes the bit but skips the grid
    // refresh.
    QPointer<TSynthesizerFrm> self(this);
    TSynthesizerBase* synth = &Synth;
    TKeypadRequest request;
    request.UnitKind = 5;
    request.UnitIndex = 0;
    request.Getter = [synth, grid, row, column] {
        return static_cast<double>(synth->GetRegisterBit(grid, row, column));
    };
    request.Setter = [self, synth, grid, row, column](double value) {
        // The bit changes in the holder immediately, not at Apply.
        synth->SetRegisterBit(grid, row, column, value);
        if (self)
            self->FillGrid(grid);
    };
    // Zero when opened by Enter or a click; a typed digit so the keypad starts with it.
    request.FirstKey = firstKey;
    Popups().OpenKeypad(request);
}

bool TSynthesizerFrm::eventFilter(QObject* watched, QEvent* event) {
    for (TRegisterGrid grid : {TRegisterGrid::Signal, TRegisterGrid::Heterodyne}) {
        TEmiStringGrid* g = Grid(grid);
        // The two clicks of a double click make it a repeated click, which edits.
        if (watched == g->viewport() && event->type() == QEvent::MouseButtonRelease) {
            // A release outside any cell is ignored; the event is not consumed, so it still falls
            // through to the base filter.
            const QModelIndex at = g->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            if (at.isValid())
                ClickCell(grid, at.row(), at.column());
        }
        if (watched == g && event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Consumed here so Enter on a focused grid never reaches the default ButtonEnter.
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                EditBit(grid);
                return true;
            }
            const QString text = key->text();
            // Only a single digit opens the keypad; any other key passes on.
            if (text.size() == 1 && text[0] >= '0' && text[0] <= '9') {
                EditBit(grid, static_cast<char>(text[0].unicode()));
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace zorvat
