// The common dialogs in the window model: the file dialog is a window of its
// own class (the parent of the caller's child template and its hook), the
// user's actions come from the driver, and every answer is checked before it
// reaches the caller's buffers.
#include "platform/win32/wincommdlg.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

struct ItemIdListTag {
    char path[1];  // the NUL-ended path, allocated to its length
};

namespace {

constexpr const char* kFileDialogClass = "oru_FileDialog";
constexpr int kBlankTemplateId = 0x7F00;  // the hook's child when the caller gives no template

const DialogTemplate kBlankTemplate = {kBlankTemplateId, "", 0, 0, 0, 0, 0, nullptr, 0};

struct FileDialog {
    OPENFILENAME* ofn = nullptr;
    std::string folder;
    std::string selected;  // the full path of the selection; empty for none
};

struct WinCommDlg {
    CommonDialogDriverFn driver = nullptr;
    void* driverUser = nullptr;
    const CommonDialogView* view = nullptr;
    bool viewSought = false;
    DWORD lastError = 0;
};

WinCommDlg& wincommdlg() {
    static WinCommDlg state;
    return state;
}

// A refusal is said on standard error: the user of a shown dialog would have seen it.
BOOL wincommdlg_Fail(DWORD code) {
    wincommdlg().lastError = code;
    if (code) fprintf(stderr, "common dialog: error 0x%04X\n", (unsigned)code);
    return FALSE;
}

bool wincommdlg_IsDir(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool wincommdlg_IsFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string wincommdlg_FolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string wincommdlg_NameOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string wincommdlg_Join(const std::string& folder, const std::string& name) {
    if (!name.empty() && name[0] == '/') return name;
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// A name the user could type: not empty, no control characters, not a folder's own.
bool wincommdlg_ValidName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

std::string wincommdlg_CurrentFolder(void) {
    char cwd[PATH_MAX];
    return getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string(".");
}

// The canonical form of an existing path; empty when it does not exist.
std::string wincommdlg_Canonical(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

FileDialog* wincommdlg_File(HWND hwnd) {
    if (!IsWindow(hwnd) || strcmp(GetWindowClassName(hwnd), kFileDialogClass) != 0) return nullptr;
    return (FileDialog*)GetWindowUserData(hwnd);
}

// The child dialog's procedure: it hands each message to the caller's hook,
// found through the file dialog that owns the child. The hook answers with
// its own type, so it is called as what it is, never through a cast.
INT_PTR wincommdlg_HookProc(HWND child, UINT message, WPARAM wParam, LPARAM lParam) {
    FileDialog* f = wincommdlg_File(GetParent(child));
    if (!f || !f->ofn || !f->ofn->lpfnHook) return FALSE;
    return (INT_PTR)f->ofn->lpfnHook(child, message, wParam, lParam);
}

// Copies text (NUL included) into the caller's buffer only when it fits; answers the size needed.
LRESULT wincommdlg_Answer(const std::string& text, WPARAM size, LPARAM buffer) {
    LRESULT needed = (LRESULT)text.size() + 1;
    if (buffer && (LRESULT)size >= needed) memcpy((char*)buffer, text.c_str(), (size_t)needed);
    return needed;
}

LRESULT wincommdlg_FileProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    FileDialog* f = wincommdlg_File(hwnd);
    if (f && message == CDM_GETFILEPATH)
        return f->selected.empty() ? -1 : wincommdlg_Answer(f->selected, wParam, lParam);
    if (f && message == CDM_GETFOLDERPATH) return wincommdlg_Answer(f->folder, wParam, lParam);
    return DefWindowProc(hwnd, message, wParam, lParam);
}

void wincommdlg_Notify(HWND dialog, HWND child, FileDialog* f, UINT code) {
    if (!IsWindow(child)) return;
    OFNOTIFY n{};
    n.hdr.hwndFrom = dialog;
    n.hdr.idFrom = 0;
    n.hdr.code = code;
    n.lpOFN = f->ofn;
    n.pszFile = f->ofn->lpstrFile;
    SendMessage(child, WM_NOTIFY, 0, (LPARAM)(uintptr_t)&n);
}

void wincommdlg_Select(HWND dialog, HWND child, FileDialog* f, const std::string& path) {
    std::string in = wincommdlg_FolderOf(path);
    if (!in.empty() && in != f->folder) {
        f->folder = in;
        wincommdlg_Notify(dialog, child, f, CDN_FOLDERCHANGE);
    }
    f->selected = path;
    wincommdlg_Notify(dialog, child, f, CDN_SELCHANGE);
}

CommonDialogScreen wincommdlg_Ask(CommonDialogScreen screen) {
    WinCommDlg& c = wincommdlg();
    screen.ok = 0;
    screen.pathCount = 0;
    if (c.driver) {
        c.driver(&screen, c.driverUser);
    } else if (!windlg_AnswerWithDefaults()) {
        if (!c.view && !c.viewSought) {
            c.viewSought = true;
            auto entry = (const CommonDialogView* (*)(void))windlg_ModuleEntry(WINCOMMDLG_MODULE_ENTRY);
            c.view = entry ? entry() : nullptr;
        }
        if (c.view) c.view->ask(&screen);
    }
    if (screen.pathCount < 0 || screen.pathCount > kCommonMaxAnswers) screen.pathCount = 0;
    return screen;
}

// Puts the chosen files in the caller's buffers; FALSE (with the error set) when they do not fit.
BOOL wincommdlg_Deliver(OPENFILENAME* ofn, const std::vector<std::string>& chosen) {
    std::string list;  // exactly what lpstrFile receives, its closing NULs included
    std::string first = chosen[0];
    WORD offset = 0;
    if (chosen.size() == 1) {
        list = first;
        list.push_back('\0');
        if (ofn->Flags & OFN_ALLOWMULTISELECT) list.push_back('\0');
        offset = (WORD)(first.size() - wincommdlg_NameOf(first).size());
    } else {
        std::string folder = wincommdlg_FolderOf(first);
        list = folder;
        list.push_back('\0');
        offset = (WORD)list.size();
        for (const std::string& path : chosen) {
            list += wincommdlg_NameOf(path);
            list.push_back('\0');
        }
        list.push_back('\0');
    }
    // Never a partial list and never a cut path: the caller's buffer holds all of it or nothing changes.
    if (list.size() > ofn->nMaxFile || list.size() > 0xFFFF) return wincommdlg_Fail(FNERR_BUFFERTOOSMALL);
    std::string title = wincommdlg_NameOf(first);
    if (ofn->lpstrFileTitle && chosen.size() == 1 && title.size() + 1 > ofn->nMaxFileTitle)
        return wincommdlg_Fail(FNERR_BUFFERTOOSMALL);
    memcpy(ofn->lpstrFile, list.data(), list.size());
    if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > 0) {
        if (chosen.size() == 1)
            memcpy(ofn->lpstrFileTitle, title.c_str(), title.size() + 1);
        else
            ofn->lpstrFileTitle[0] = 0;
    }
    ofn->nFileOffset = offset;
    ofn->nFileExtension = 0;
    if (chosen.size() == 1) {
        size_t dot = title.find_last_of('.');
        if (dot != std::string::npos && dot + 1 < title.size()) ofn->nFileExtension = (WORD)(offset + dot + 1);
    }
    if (ofn->nFilterIndex == 0 && ofn->lpstrFilter) ofn->nFilterIndex = 1;
    wincommdlg().lastError = 0;
    return TRUE;
}

BOOL wincommdlg_FileDialog(OPENFILENAME* ofn, bool save) {
    WinCommDlg& c = wincommdlg();
    c.lastError = 0;
    if (!ofn) return wincommdlg_Fail(CDERR_INITIALIZATION);
    if (ofn->lStructSize != sizeof(OPENFILENAME)) return wincommdlg_Fail(CDERR_STRUCTSIZE);
    if (!ofn->lpstrFile || ofn->nMaxFile == 0) return wincommdlg_Fail(CDERR_INITIALIZATION);
    bool multi = !save && (ofn->Flags & OFN_ALLOWMULTISELECT);

    // The folder first shown: the initial folder, else the starting name's, else the current one.
    std::string folder;
    std::string start(ofn->lpstrFile, strnlen(ofn->lpstrFile, ofn->nMaxFile));
    if (ofn->lpstrInitialDir && *ofn->lpstrInitialDir)
        folder = ofn->lpstrInitialDir;
    else if (!wincommdlg_FolderOf(start).empty())
        folder = wincommdlg_FolderOf(start);
    else
        folder = wincommdlg_CurrentFolder();

    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = wincommdlg_FileProc;
    wc.lpszClassName = kFileDialogClass;
    RegisterClassEx(&wc);
    FileDialog f;
    f.ofn = ofn;
    f.folder = folder;
    const char* caption = ofn->lpstrTitle ? ofn->lpstrTitle : save ? "Save As" : "Open";
    HWND dialog = CreateWindowEx(0, kFileDialogClass, caption, WS_POPUP | WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT,
                                 CW_USEDEFAULT, 560, 380, ofn->hwndOwner, nullptr, nullptr, nullptr);
    if (!dialog) return wincommdlg_Fail(CDERR_INITIALIZATION);
    SetWindowUserData(dialog, &f);

    // The caller's child dialog beside the file list, run by its hook.
    HWND child = nullptr;
    if (ofn->Flags & OFN_ENABLEHOOK) {
        const char* name = ofn->lpTemplateName;
        if (!(ofn->Flags & OFN_ENABLETEMPLATE) || !name) {
            windlg_RegisterTemplate(&kBlankTemplate);
            name = MAKEINTRESOURCE(kBlankTemplateId);
        }
        if (!ofn->lpfnHook || !windlg_FindTemplate((int)(uintptr_t)name)) {
            DestroyWindow(dialog);
            return wincommdlg_Fail(ofn->lpfnHook ? CDERR_FINDRESFAILURE : CDERR_INITIALIZATION);
        }
        child = CreateDialogParam(ofn->hInstance, name, dialog, wincommdlg_HookProc, (LPARAM)(uintptr_t)ofn);
        if (!child) {
            DestroyWindow(dialog);
            return wincommdlg_Fail(FNERR_SUBCLASSFAILURE);
        }
    }
    wincommdlg_Notify(dialog, child, &f, CDN_INITDONE);

    CommonDialogScreen screen{};
    screen.kind = save ? kCommonSave : kCommonOpen;
    screen.dialog = dialog;
    screen.title = caption;
    screen.folder = f.folder.c_str();
    screen.multiSelect = multi;
    screen.filter = ofn->lpstrFilter;
    screen.filterIndex = ofn->nFilterIndex > 0 ? (int)ofn->nFilterIndex - 1 : 0;
    screen.defExt = ofn->lpstrDefExt;
    screen.child = child;
    screen.userSelect = wincommdlg_UserSelect;
    screen = wincommdlg_Ask(screen);

    // The user walks through the selections: each one the hook hears of.
    std::vector<std::string> chosen;
    DWORD error = 0;
    for (int i = 0; i < screen.pathCount && screen.ok && !error; i++) {
        std::string path = wincommdlg_Join(f.folder, screen.paths[i] ? screen.paths[i] : "");
        std::string name = wincommdlg_NameOf(path);
        if (!wincommdlg_ValidName(name)) {
            error = FNERR_INVALIDFILENAME;
            break;
        }
        if (!multi) chosen.clear();
        chosen.push_back(path);
        // A shown dialog told the hook of its last selection as the user made it: not twice.
        if (path != f.selected) wincommdlg_Select(dialog, child, &f, path);
    }
    if (IsWindow(child)) DestroyWindow(child);
    DestroyWindow(dialog);
    if (error) return wincommdlg_Fail(error);
    if (!screen.ok || chosen.empty()) return wincommdlg_Fail(0);

    // The name typed without an extension gets the default one.
    if (ofn->lpstrDefExt && *ofn->lpstrDefExt)
        for (std::string& path : chosen)
            if (wincommdlg_NameOf(path).find('.') == std::string::npos) path += std::string(".") + ofn->lpstrDefExt;
    for (const std::string& path : chosen) {
        if (multi && wincommdlg_FolderOf(path) != wincommdlg_FolderOf(chosen[0]))
            return wincommdlg_Fail(FNERR_INVALIDFILENAME);
        // The dialog itself refuses a missing file or folder: the user never leaves it with one.
        bool folderMissing = (ofn->Flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) &&
                             !wincommdlg_IsDir(wincommdlg_FolderOf(path).empty() ? "." : wincommdlg_FolderOf(path));
        bool fileMissing = (ofn->Flags & OFN_FILEMUSTEXIST) && !wincommdlg_IsFile(path);
        if (folderMissing || fileMissing) {
            fprintf(stderr, "common dialog: %s does not exist\n", path.c_str());
            return wincommdlg_Fail(0);
        }
    }
    return wincommdlg_Deliver(ofn, chosen);
}

}  // namespace

BOOL GetOpenFileName(OPENFILENAME* ofn) { return wincommdlg_FileDialog(ofn, false); }
BOOL GetSaveFileName(OPENFILENAME* ofn) { return wincommdlg_FileDialog(ofn, true); }
DWORD CommDlgExtendedError(void) { return wincommdlg().lastError; }

void wincommdlg_SetView(const CommonDialogView* view) {
    wincommdlg().view = view;
    wincommdlg().viewSought = view != nullptr;
}

void wincommdlg_UserSelect(HWND dialog, const char* path) {
    FileDialog* f = wincommdlg_File(dialog);
    if (!f) return;
    if (!path || !*path) {
        f->selected.clear();
        return;
    }
    std::string chosen = wincommdlg_Join(f->folder, path);
    if (chosen == f->selected) return;
    // The child is the one dialog the file dialog holds.
    wincommdlg_Select(dialog, GetChildWindow(dialog, 0), f, chosen);
}

void wincommdlg_SetDriver(CommonDialogDriverFn driver, void* user) {
    wincommdlg().driver = driver;
    wincommdlg().driverUser = user;
}

BOOL ChooseColor(CHOOSECOLOR* cc) {
    wincommdlg().lastError = 0;
    if (!cc) return wincommdlg_Fail(CDERR_INITIALIZATION);
    if (cc->lStructSize != sizeof(CHOOSECOLOR)) return wincommdlg_Fail(CDERR_STRUCTSIZE);
    if (!cc->lpCustColors) return wincommdlg_Fail(CDERR_INITIALIZATION);
    CommonDialogScreen screen{};
    screen.kind = kCommonColor;
    screen.title = "Color";
    screen.fullOpen = (cc->Flags & CC_FULLOPEN) != 0;
    screen.color = (cc->Flags & CC_RGBINIT) ? cc->rgbResult & 0xFFFFFF : 0;
    memcpy(screen.custom, cc->lpCustColors, sizeof screen.custom);
    screen = wincommdlg_Ask(screen);
    if (!screen.ok) return wincommdlg_Fail(0);
    cc->rgbResult = screen.color & 0xFFFFFF;
    for (int i = 0; i < 16; i++) cc->lpCustColors[i] = screen.custom[i] & 0xFFFFFF;
    return TRUE;
}

PIDLIST ILCreateFromPath(const char* path) {
    if (!path) return nullptr;
    std::string canonical = wincommdlg_Canonical(path);
    if (canonical.empty()) return nullptr;
    auto* list = (PIDLIST)malloc(canonical.size() + 1);
    if (list) memcpy(list->path, canonical.c_str(), canonical.size() + 1);
    return list;
}

PIDLIST SHBrowseForFolder(BROWSEINFO* info) {
    if (!info) return nullptr;
    std::string root = info->pidlRoot ? std::string(info->pidlRoot->path) : std::string("/");
    CommonDialogScreen screen{};
    screen.kind = kCommonFolder;
    screen.title = info->lpszTitle;
    screen.folder = root.c_str();
    screen.showFiles = (info->ulFlags & BIF_BROWSEINCLUDEFILES) != 0;
    screen = wincommdlg_Ask(screen);
    if (!screen.ok || screen.pathCount < 1 || !screen.paths[0]) return nullptr;

    // Only what lies under the root can be picked: the picked path is
    // resolved (links and ".." included) before it is compared.
    std::string picked = wincommdlg_Canonical(wincommdlg_Join(root, screen.paths[0]));
    bool under =
        !picked.empty() && (picked == root || root == "/" || picked.compare(0, root.size() + 1, root + "/") == 0);
    if (!under || (!screen.showFiles && !wincommdlg_IsDir(picked))) {
        fprintf(stderr, "folder browser: %s is not a folder under %s\n", screen.paths[0], root.c_str());
        return nullptr;
    }
    std::string name = picked == "/" ? "/" : wincommdlg_NameOf(picked);
    if (info->pszDisplayName) {
        if (name.size() + 1 > (size_t)kCommonMaxPath) return nullptr;
        memcpy(info->pszDisplayName, name.c_str(), name.size() + 1);
    }
    return ILCreateFromPath(picked.c_str());
}

BOOL SHGetPathFromIDList(PIDLIST list, char* path) {
    if (!path) return FALSE;
    path[0] = 0;
    if (!list) return FALSE;
    size_t length = strlen(list->path);
    if (length + 1 > (size_t)kCommonMaxPath) return FALSE;
    memcpy(path, list->path, length + 1);
    return TRUE;
}

void CoTaskMemFree(void* memory) { free(memory); }

BOOL MessageBeep(UINT) { return TRUE; }

BOOL FlashWindow(HWND window, BOOL) { return IsWindow(window) && window == GetForegroundWindow(); }
