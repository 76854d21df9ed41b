// The program's own file chooser, made for a touch screen: a path line, one list of folders and then files
// of one kind, a file-name line typed on the text keyboard, "Drive", "Cancel" and "Ok". It only chooses a
// path: whether the file exists, and whether to replace it, is the caller's business.
//
// The navigation is TFileBrowserState, which tests drive without a window; TDriveListFrm turns the
// window's events into its calls and shows what it holds. The browser keeps its folder to itself: it never
// changes the process's current directory.
#pragma once

#include "controls/DialogLook.h"

#include <QDialog>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QFrame;
class QLabel;

namespace zorvat {

class TEmiStringGrid;
class TLbButton;

// File kinds: the default folder (inside the data folder) and the extension that the list shows.
inline constexpr int kFileKindTouchstone = 0; // ".s1p"
inline constexpr int kFileKindCsv = 1;
inline constexpr int kFileKindState = 2;
inline constexpr int kFileKindImage = 3;
inline constexpr int kFileKindTouchstone2 = 4; // ".s2p"
inline constexpr int kFileKindPerformance = 5;
inline constexpr int kFileKindSegment = 6;
inline constexpr int kFileKindLimit = 7;
inline constexpr int kFileKindRipple = 8;
inline constexpr int kFileKindCable = 9;

struct TFileKindInfo {
    std::string_view Folder;
    std::string_view Extension; // with its dot
};
// Nothing for a kind outside 0..9.
std::optional<TFileKindInfo> FileKindInfo(int kind);

// The name's extension equals ext without regard to case: "A.CFG" is a ".cfg" file, "c.cfg.bak" is not.
bool MatchesExtension(std::string_view name, std::string_view ext);

// One folder's entries as the list shows them: ".." first (none at the root), then the folders, then the
// files with the extension, each group sorted without regard to case. Names beginning with '.' are hidden
// files and folders and are left out, and so are entries that are no regular files (sockets, devices).
// A folder that cannot be read lists only the way up.
struct TFolderListing {
    std::vector<std::string> Folders;
    std::vector<std::string> Files;
};
TFolderListing ListFolderEntries(const std::string& folder, std::string_view extension);

// What the "Drive" button offers in place of drive letters: the data folder, the home folder, the root and
// the mounted media, each once and only when it exists.
std::vector<std::string> ListPlaces();

class TFileBrowserState {
public:
    // callerPath: the caller's path (usually empty). The kind's default folder is made when the path has
    // no folder; std::invalid_argument for a kind outside 0..9 with no folder in the path.
    TFileBrowserState(const std::string& callerPath, int kind);

    const std::string& GetFolderPath() const { return FolderPath; }
    const std::string& GetFilePath() const { return FilePath; }
    std::string GetFileName() const;
    const std::string& GetExtension() const { return Extension; }
    bool IsDriveMode() const { return DriveMode; }
    int GetKind() const { return FileKind; }
    // The lines the panels show: one blank, the text, one blank.
    std::string PathLine() const;
    std::string FileLine() const;

    // The rows of the list: the places in drive mode, else the folders, then the files.
    std::vector<std::string> Rows() const;
    int FolderCount() const { return static_cast<int>(FolderList.size()); }

    // A click on a file row chooses that file; other rows do nothing.
    void Click(int row);
    // A place or folder is entered (when it can be read; otherwise the list shows the folder it was in),
    // carrying the file name along; a file row is chosen as by a click.
    void DoubleClick(int row);
    // "Drive": the list shows the places.
    void ShowPlaces();
    // A name typed on the keyboard, kept as typed (no extension is added). False, and nothing changes, for
    // an empty name or one that is no plain file name ("/", "..").
    bool SetFileName(const std::string& name);
    // Lists the folder shown again.
    void Refresh();

private:
    bool EnterFolder(const std::string& folder);

    std::vector<std::string> DriveList;
    std::vector<std::string> FolderList;
    std::vector<std::string> FileList;
    bool DriveMode = false;
    std::string FilePath;
    std::string FolderPath;
    std::string Extension;
    int FileKind = 0;
};

class TDriveListFrm : public QDialog {
public:
    // owner: the main window (may be null); title: already translated; path: the caller's string, not
    // owned, read now and written on "Ok" only. The modal result is 1 for "Ok", 2 for "Cancel".
    TDriveListFrm(QWidget* owner, const std::string& title, std::string* path, int kind);

    const TFileBrowserState& State() const { return Browser; }
    TEmiStringGrid* Grid() const { return sgList; }
    TLbButton* GetButton(const char* name) const;
    QLabel* PathValue() const { return pnPathValue; }
    QLabel* FileValue() const { return pnFileValue; }

    // ---- Actions ----
    void ListClick(int row);
    void ListDoubleClick(int row);
    void DrivePress();
    // The text keyboard on the file name; the browser hides while it is shown.
    void EditFileName();
    void OkPress();
    void CancelPress();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowList();
    void ShowLines();
    void ShowDriveColors();
    void LayoutControls();
    void UpdateScrollThumb();

    TFileBrowserState Browser;
    std::string* ResultPath; // not owned
    QLabel* TopPanel = nullptr;
    TLbButton* btDrive = nullptr;
    QLabel* pnPath = nullptr;
    QLabel* pnPathValue = nullptr;
    TEmiStringGrid* sgList = nullptr;
    QFrame* VScrollShape = nullptr;
    QLabel* pnFile = nullptr;
    QLabel* pnFileValue = nullptr;
    TLbButton* btCancel = nullptr;
    TLbButton* btOk = nullptr;
    TCaptionDrag TitleDrag;
};

// Shows the browser modally over the main window and frees it: 1 with the chosen path in path, else 2 and
// path unchanged.
int ChooseFile(const std::string& title, std::string& path, int kind);

} // namespace zorvat
