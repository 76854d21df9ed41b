/*
 * Builds a touch-screen file chooser in two layers: a window-free navigation state and a dialog
 * that turns its events into calls on that state. The state holds the shown folder, the chosen
 * file path and the extension filter, and rebuilds its folder and file lists from disk through
 * ListFolderEntries on each Refresh. The "Drive" button swaps those lists for a list of places
 * until a row is double-clicked. The dialog reads the state back into the path line, the file line
 * and a one-column grid after each action. Only "Ok" writes the chosen path into the caller's
 * string.
 */
#include "dialogs/FileBrowser.h"

#include "controls/DialogLook.h"
#include "controls/EmiStringGrid.h"
#include "controls/LbButton.h"
#include "controls/Popups.h"
#include "display/ViewPropertiesDM.h"
#include "platform/DataFolder.h"
#include "platform/FileUtil.h"
#include "platform/LanguageDM.h"

#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace zorvat {

namespace fs = std::filesystem;

namespace {

// The Touchstone folder has one spelling wherever a file kind names it.
constexpr std::array<TFileKindInfo, 10> kFileKinds = {{
    {"Touchstone", ".s1p"},
    {"CSV", ".csv"},
    {"State", ".cfg"},
    {"Image", ".png"},
    {"Touchstone", ".s2p"},
    {"PerformanceTest", ".fct"},
    {"Segment", ".seg"},
    {"Limit", ".lim"},
    {"Limit", ".rlm"},
    {"Cable", ".cbl"},
}};

std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Orders case-insensitively first and breaks ties by the exact bytes, so "a" and "A" always sort
// in a fixed order (uppercase bytes sort lower: "A" before "a").
bool LessNoCase(const std::string& a, const std::string& b) {
    const std::string la = Lower(a);
    const std::string lb = Lower(b);
    return la != lb ? la < lb : a < b;
}

// Only a path equal to its own root, such as "/", counts as a root, so "/home" gets a ".." row and
// "/" does not.
bool IsRoot(const fs::path& folder) {
    return folder == folder.root_path();
}

// A folder that exists and whose entries can be read.
bool CanList(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    return !ec;
}

// Falls back to a single blank when no language module is loaded; the path and file lines wrap
// their text in this on both sides.
std::string ValuePrefix() {
    return LangModule != nullptr ? LangModule->ValuePrefix : std::string(" ");
}

} // namespace

// Kinds 0 to 9 index kFileKinds directly; anything else gives nothing rather than reading past the
// table.
std::optional<TFileKindInfo> FileKindInfo(int kind) {
    if (kind < 0 || kind >= static_cast<int>(kFileKinds.size()))
        return std::nullopt;
    return kFileKinds[static_cast<std::size_t>(kind)];
}

// The name must be strictly longer than the extension, so a bare ".cfg" never matches; an empty
// extension matches nothing, so a kind-less listing shows folders only.
bool MatchesExtension(std::string_view name, std::string_view ext) {
    if (ext.empty() || name.size() <= ext.size())
        return false;
    return Lower(name.substr(name.size() - ext.size())) == Lower(ext);
}

TFolderListing ListFolderEntries(const std::string& folder, std::string_view extension) {
    TFolderListing out;
    std::error_code ec;
    // On any iteration error the loop just stops and keeps what was already gathered; an
    // unreadable folder yields empty lists.
    for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Dot-names are skipped here, which also drops the "." and ".." entries; ".." is added
        // back below on purpose.
        if (name.empty() || name.front() == '.')
            continue;
        std::error_code kindError;
        // directory_entry::is_directory follows symlinks, so a link to a folder lists as a folder;
        // a failed type check counts as neither kind and the entry is dropped.
        if (it->is_directory(kindError))
            out.Folders.push_back(name);
        else if (it->is_regular_file(kindError) && MatchesExtension(name, extension))
            out.Files.push_back(name);
    }
    // Sorting happens before ".." is inserted, so ".." stays first whatever its sort position.
    std::sort(out.Folders.begin(), out.Folders.end(), LessNoCase);
    std::sort(out.Files.begin(), out.Files.end(), LessNoCase);
    // The way up stays even when the folder itself cannot be read, so the user is never stuck in it.
    if (!IsRoot(fs::path(folder)))
        out.Folders.insert(out.Folders.begin(), "..");
    return out;
}

// Builds candidates in a fixed order (data folder, HOME, "/", then each mounted entry) and keeps
// only existing folders, dropping exact string duplicates while keeping the first.
std::vector<std::string> ListPlaces() {
    std::vector<std::string> candidates = {GetDataFolder()};
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        candidates.emplace_back(home);
    candidates.emplace_back("/");
    std::vector<std::string> mediaRoots = {"/media", "/mnt"};
    // Each insert at the front pushes the previous one back, so the search order becomes
    // /media/USER, /run/media/USER, /media, /mnt.
    if (const char* user = std::getenv("USER"); user != nullptr && *user != '\0') {
        mediaRoots.insert(mediaRoots.begin(), std::string("/run/media/") + user);
        mediaRoots.insert(mediaRoots.begin(), std::string("/media/") + user);
    }
    for (const std::string& root : mediaRoots) {
        // An empty extension lists folders only; ".." is filtered out so a media root itself is
        // not offered as a place.
        const TFolderListing media = ListFolderEntries(root, "");
        for (const std::string& name : media.Folders) {
            if (name != "..")
                candidates.push_back(root + "/" + name);
        }
    }
    std::vector<std::string> places;
    for (const std::string& place : candidates) {
        std::error_code ec;
        if (!fs::is_directory(place, ec))
            continue;
        if (std::find(places.begin(), places.end(), place) == places.end())
            places.push_back(place);
    }
    return places;
}

// ---- The navigation ----

TFileBrowserState::TFileBrowserState(const std::string& callerPath, int kind) : FileKind(kind) {
    const fs::path given(NormalizePath(callerPath));
    std::string name = given.filename().string();
    // A caller path with no file name (empty, or ending in a separator) still gets a name to carry
    // through navigation.
    if (name.empty())
        name = "noname";
    // A path with a folder part uses that folder (made absolute); only a bare name falls back to
    // the kind's default folder, which is the only branch that can throw.
    if (given.has_parent_path()) {
        FolderPath = fs::absolute(given.parent_path()).lexically_normal().string();
    } else {
        const std::optional<TFileKindInfo> info = FileKindInfo(kind);
        if (!info)
            throw std::invalid_argument("No default folder for file kind " + std::to_string(kind));
        FolderPath = DataPath(std::string(info->Folder));
        // A folder that cannot be made shows empty; the writer that follows reports why.
        std::error_code ec;
        // The error is ignored: a folder that cannot be made simply lists as empty.
        fs::create_directories(FolderPath, ec);
    }
    // Trims trailing separators but keeps one character, so "/" survives as the root.
    while (FolderPath.size() > 1 && FolderPath.back() == '/')
        FolderPath.pop_back();
    Extension = given.extension().string();
    // Example: caller path "" with kind 2 gives the name "noname.cfg" and the filter ".cfg"; a
    // caller path "x.csv" keeps ".csv" whatever the kind.
    if (Extension.empty()) {
        if (const std::optional<TFileKindInfo> info = FileKindInfo(kind)) {
            Extension = info->Extension;
            name += Extension;
        }
    }
    FilePath = (fs::path(FolderPath) / name).string();
    Refresh();
}

std::string TFileBrowserState::GetFileName() const {
    return fs::path(FilePath).filename().string();
}

std::string TFileBrowserState::PathLine() const {
    return ValuePrefix() + FolderPath + ValuePrefix();
}

std::string TFileBrowserState::FileLine() const {
    return ValuePrefix() + GetFileName() + ValuePrefix();
}

// Row indices follow this order: with folders ["..", "a"] and files ["x.cfg"], rows 0 and 1 are
// folders and row 2 is FileList[0].
std::vector<std::string> TFileBrowserState::Rows() const {
    if (DriveMode)
        return DriveList;
    std::vector<std::string> rows = FolderList;
    rows.insert(rows.end(), FileList.begin(), FileList.end());
    return rows;
}

void TFileBrowserState::Refresh() {
    TFolderListing listing = ListFolderEntries(FolderPath, Extension);
    FolderList = std::move(listing.Folders);
    FileList = std::move(listing.Files);
}

void TFileBrowserState::Click(int row) {
    // Ignores drive mode and folder rows, and bounds-checks the file index, so a stray row number
    // leaves FilePath as it was.
    if (DriveMode || row < FolderCount() || row >= FolderCount() + static_cast<int>(FileList.size()))
        return;
    FilePath = (fs::path(FolderPath) / FileList[static_cast<std::size_t>(row - FolderCount())]).string();
}

void TFileBrowserState::DoubleClick(int row) {
    if (row < 0)
        return;
    // Any double-click in drive mode leaves drive mode; a row beyond the places just returns to
    // the folder shown before "Drive".
    if (DriveMode) {
        if (row < static_cast<int>(DriveList.size()))
            EnterFolder(DriveList[static_cast<std::size_t>(row)]);
        DriveMode = false;
        Refresh();
        return;
    }
    // File rows behave like a single click; the lists are not refreshed.
    if (row >= FolderCount()) {
        Click(row);
        return;
    }
    // Joining ".." here works because EnterFolder canonicalises the result; when entering fails,
    // FolderPath stays put and Refresh relists it.
    EnterFolder((fs::path(FolderPath) / FolderList[static_cast<std::size_t>(row)]).string());
    Refresh();
}

bool TFileBrowserState::EnterFolder(const std::string& folder) {
    std::error_code ec;
    // canonical resolves "..", "." and symlinks, and fails for a missing path, so FolderPath is
    // always an absolute real path after a successful entry.
    const fs::path target = fs::canonical(folder, ec);
    if (ec || !fs::is_directory(target, ec) || !CanList(target))
        return false;
    // The current file name is read before FolderPath changes and moves with the user into the new
    // folder.
    const std::string name = GetFileName();
    FolderPath = target.string();
    FilePath = (target / name).string();
    return true;
}

void TFileBrowserState::ShowPlaces() {
    DriveMode = true;
    DriveList = ListPlaces();
}

// Rejects anything that could leave the current folder or is not a single path component; on
// false, FilePath keeps its previous value.
bool TFileBrowserState::SetFileName(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\\') != std::string::npos || name.find('\0') != std::string::npos)
        return false;
    // The parent of FilePath is the shown folder, so only the name part is replaced.
    FilePath = (fs::path(FilePath).parent_path() / name).string();
    return true;
}

// ---- The window ----

namespace {

constexpr TColor kDriveFace = 0x808080;
constexpr TColor kDriveLight = 0xC0C0C0;
constexpr TColor kDriveModeColor = 0xC0FFFF;
// Rows visible at once, used for the scroll thumb's proportion.
constexpr int kListRows = 5;

} // namespace

// Browser is built before any widget, so an out-of-range kind with a bare name throws
// std::invalid_argument out of this constructor and no window appears.
TDriveListFrm::TDriveListFrm(QWidget* owner, const std::string& title, std::string* path, int kind)
    : QDialog(owner, Qt::FramelessWindowHint | Qt::Dialog), Browser(path != nullptr ? *path : "", kind),
      ResultPath(path) {
    setObjectName("DriveListFrm");
    TopPanel = new QLabel(QString::fromStdString(title), this);
    TopPanel->setObjectName("TopPanel");
    TopPanel->setAlignment(Qt::AlignCenter);
    TopPanel->setAutoFillBackground(true);
    QPalette palette = TopPanel->palette();
    palette.setColor(QPalette::Window, QColor(166, 202, 240));
    TopPanel->setPalette(palette);
    // Mouse events on the title go to eventFilter, which drags the frameless window.
    TopPanel->installEventFilter(this);

    btDrive = MakeDialogButton(this, Translate("Drive"));
    btDrive->setObjectName("btDrive");
    btDrive->OnMouseDown = [this](TLbButton*, Qt::MouseButton) { DrivePress(); };
    pnPath = MakeDialogPanel(this, "pnPath", ValuePrefix() + Translate("Path"), false);
    pnPathValue = MakeDialogPanel(this, "pnPathValue", "", true);

    sgList = new TEmiStringGrid(this);
    sgList->setObjectName("sgList");
    sgList->SetColCount(1);
    sgList->setShowGrid(true);
    sgList->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgList->OnCellsDrawn = [this] { UpdateScrollThumb(); };
    connect(sgList, &QTableWidget::cellClicked, this, [this](int row, int) { ListClick(row); });
    connect(sgList, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { ListDoubleClick(row); });
    VScrollShape = new QFrame(this);
    VScrollShape->setObjectName("VScrollShape");
    VScrollShape->setFrameShape(QFrame::Box);
    VScrollShape->setAutoFillBackground(true);

    pnFile = MakeDialogPanel(this, "pnFile", ValuePrefix() + Translate("File"), false);
    pnFileValue = MakeDialogPanel(this, "pnFileValue", "", true);
    // The file line has no edit field; a press on it is caught in eventFilter and opens the
    // keyboard.
    pnFileValue->installEventFilter(this);
    btCancel = MakeDialogButton(this, Translate("Cancel"));
    btCancel->setObjectName("btCancel");
    btCancel->OnMouseDown = [this](TLbButton*, Qt::MouseButton) { CancelPress(); };
    btOk = MakeDialogButton(this, Translate("Ok"));
    btOk->setObjectName("btOk");
    btOk->OnMouseDown = [this](TLbButton*, Qt::MouseButton) { OkPress(); };

    ShowDriveColors();
    ShowLines();
    ShowList();
    LayoutControls();
}

TLbButton* TDriveListFrm::GetButton(const char* name) const {
    return findChild<TLbButton*>(QString::fromUtf8(name));
}

// Refills every cell, resets row heights, selects the first row and scrolls to the top, so a new
// folder always starts at its first entry.
void TDriveListFrm::ShowList() {
    const std::vector<std::string> rows = Browser.Rows();
    sgList->SetRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r)
        sgList->SetCell(0, r, rows[static_cast<std::size_t>(r)]);
    const int h = CurrentViewProperties().FieldHeight;
    for (int r = 0; r < sgList->rowCount(); ++r)
        sgList->setRowHeight(r, h);
    if (!rows.empty())
        sgList->setCurrentCell(0, 0);
    sgList->SetTopRow(0);
    UpdateScrollThumb();
}

void TDriveListFrm::ShowLines() {
    pnPathValue->setText(QString::fromStdString(Browser.PathLine()));
    pnFileValue->setText(QString::fromStdString(Browser.FileLine()));
}

// The "Drive" button shows its highlighted colours while the places list is shown.
void TDriveListFrm::ShowDriveColors() {
    const bool places = Browser.IsDriveMode();
    btDrive->Color = places ? kDriveModeColor : kDriveFace;
    btDrive->LightColor = places ? kDriveModeColor : kDriveLight;
    btDrive->update();
}

void TDriveListFrm::ListClick(int row) {
    Browser.Click(row);
    ShowLines();
}

void TDriveListFrm::ListDoubleClick(int row) {
    // Taken before the call, because DoubleClick changes drive mode and the folder count; only
    // entering a place or folder needs the grid refilled, a file row just updates the lines.
    const bool refills = Browser.IsDriveMode() || row < Browser.FolderCount();
    Browser.DoubleClick(row);
    ShowLines();
    ShowDriveColors();
    if (refills)
        ShowList();
}

void TDriveListFrm::DrivePress() {
    Browser.ShowPlaces();
    ShowDriveColors();
    ShowList();
}

void TDriveListFrm::EditFileName() {
    std::string name = Browser.GetFileName();
    // Hiding a dialog would end its modal run: it steps out of sight instead while the keyboard is up.
    QPointer<TDriveListFrm> self(this);
    setWindowOpacity(0.0);
    const int result = Popups().OpenKeyboard(name);
    if (!self)
        return;
    setWindowOpacity(1.0);
    raise();
    activateWindow();
    // Only result 1 takes the typed name; a rejected name is dropped silently and ShowLines shows
    // the old one.
    if (result == 1)
        Browser.SetFileName(name);
    ShowLines();
}

void TDriveListFrm::OkPress() {
    // The caller's string is written here and nowhere else, so cancelling leaves it untouched.
    if (ResultPath != nullptr)
        *ResultPath = Browser.GetFilePath();
    done(1);
}

void TDriveListFrm::CancelPress() {
    done(2);
}

void TDriveListFrm::LayoutControls() {
    const TViewProperties& vp = CurrentViewProperties();
    const QFont font = ApplyButtonFont(*this);
    const QFontMetrics fm(font);
    const int w20 = fm.horizontalAdvance(QString(20, QChar('H')));
    const int w10 = fm.horizontalAdvance(QString(10, QChar('H')));
    const int s = vp.Spacing;
    const int h = vp.FieldHeight;
    // Two 20-character columns plus three spacings: left margin, gap between the buttons and right
    // margin.
    const int W = 2 * w20 + 3 * s;
    // Example with h = 30 and s = 5: B is 230, the buttons end at 300, and 305 leaves one spacing
    // below them.
    setFixedSize(W, 9 * h + 6 * s + 5);
    auto box = [](int left, int top, int right, int bottom) {
        return QRect(left, top, right - left, bottom - top);
    };
    TopPanel->setGeometry(box(s, s, W - 2 * s - w10, s + h));
    btDrive->setGeometry(box(W - s - w10, s, W - s, s + h));
    LayoutCaptionValuePanels(*pnPath, *pnPathValue, s, h + 2 * s, W - s, 2 * h + 2 * s);
    // The grid spans rows 2h+3s to B, seven field heights plus three spacings and five pixels, and
    // stops at W-3s to leave room for the thumb strip.
    sgList->setGeometry(box(s, 2 * h + 3 * s, W - 3 * s, kListRows * h + 2 * h + 3 * s + 5));
    sgList->setColumnWidth(0, W - 4 * s);
    // QRect::right() is one less than left plus width, so right()+1 is the grid's edge (W-3s); the
    // strip sits one spacing further and ends at W-s.
    VScrollShape->setGeometry(sgList->geometry().right() + 1 + s, sgList->y(), s, sgList->height());
    // The same bottom edge as the grid, named so the rows below can be placed from it.
    const int B = kListRows * h + 2 * h + 3 * s + 5;
    LayoutCaptionValuePanels(*pnFile, *pnFileValue, s, B + s, W - s, B + h + s);
    btCancel->setGeometry(box(s, B + h + 2 * s, s + w20, B + 2 * h + 2 * s));
    btOk->setGeometry(box(2 * s + w20, B + h + 2 * s, 2 * s + 2 * w20, B + 2 * h + 2 * s));
    UpdateScrollThumb();
    ApplyDialogMask(*this);
}

void TDriveListFrm::UpdateScrollThumb() {
    // Recomputed after each grid draw and layout so the thumb follows the grid's top row.
    PlaceGridVScrollShape(*VScrollShape, sgList->geometry(), sgList->TopRow(), sgList->FixedRows,
                          sgList->rowCount(), kListRows);
}

void TDriveListFrm::paintEvent(QPaintEvent*) {
    PaintDialogFrame(*this);
}

bool TDriveListFrm::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return QDialog::eventFilter(watched, event);
    // Only mouse press, move and release reach here, so the cast to QMouseEvent is limited to
    // them.
    const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
    if (watched == pnFileValue) {
        if (type == QEvent::MouseButtonPress)
            EditFileName();
        // Every mouse event on the file line is consumed; only the press opens the keyboard.
        return true;
    }
    if (watched == TopPanel) {
        TitleDrag.Mouse(*this, type, at);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

int ChooseFile(const std::string& title, std::string& path, int kind) {
    // The dialog lives on the stack and is freed on return; exec gives 1 for "Ok" and 2 for
    // "Cancel".
    TDriveListFrm browser(PopupOwner(), title, &path, kind);
    return browser.exec();
}

} // namespace zorvat
