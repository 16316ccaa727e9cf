// A test program of the window layer with the dialog module's window system:
// a frame with a menu, a toolbar and a status bar, and a modeless dialog that
// holds each common control kind. Every notification its procedures hear is
// written to standard error as
//     win <dialog id> <control id> <message> <code> <value>
// (dialog id 0 for the frame). Once everything is shown it writes where its
// parts are on the screen ("where <name> <left> <top> <right> <bottom>") and
// "ready". It ends on WM_CLOSE (SIGTERM sends one) or after a minute.
//
// "winshow frame <folder>" shows the editor's kind of frame instead: menu,
// toolbar and status bar, a tool frame it owns, an OpenGL 3D view cleared red
// through the device, and two panes painted from DIBs with StretchBlt: the
// mini-map's picture rendered green off-screen by the view's device and read
// back ("minimap rendered <AARRGGBB>"), the preview's blue made in memory. It grabs the frame into
// <folder>/before.tga, grows the frame by 200 pixels each way, draws again,
// grabs <folder>/after.tga, resizes to the same size once more, and ends.
// The tool frame holds dialog 301 with a button (rect name "raise").
// Each grab is announced by "grab <file>" before its rect lines; after each
// resize it writes "backbuffer <w> <h>", "view <w> <h>" and "resets <n>".
//
// "winshow dialogs <folder>" shows the common dialogs one after the other,
// as the toolkit shows them, and writes what each answered: "open <path>"
// (an open dialog in <folder> for *.lxt files with child template 370, whose
// hook writes "initdone", and for each selection "selchange <path> text
// <its text>" and where its text is, "where template ..."), "save <path>"
// (a save dialog in <folder>, default extension lxt), "colour <RRGGBB>
// <custom 0 as RRGGBB>" (the chooser started on 336699, its first custom
// colour 123456), "folder <path>" (the browser
// rooted at <folder>), or "<dialog> cancel <error>"; then "done".
//
// "winshow cases" shows a frame made with menu 109 by CreateWindowEx (its
// View pop-up: Grid checked, Textures grayed), a view (a child of the OpenGL
// view class) with a field of the frame (1203) at its right, and a modeless
// dialog 302 with two fields (1201, 1202). It
// writes "msg <window> <message> <wParam> <lParam>" for what the frame and
// the view hear of keys, buttons, the wheel, commands and sizes, and for the
// fields' focus messages; the frame's keys do: M another menu, B no menu, X
// maximise, P the pointer to (100, 200), O an owned window "Past the edge"
// placed past the screen's corner, G the Grid check toggled, F the focus on
// field 1201. It writes "where" lines for the view and both fields, and
// "ready".
//
// "winshow sheet" shows a modeless property sheet of pages 105 to 109 over
// the frame, each page a field of id 1000 + its own; its pages' notifications
// are "win <page> 0 78 <code> 0" lines. Once shown it writes where the tab
// control, each tab and page 105's field are ("where ...") and "ready".
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/d3d8/d3d8_gl.h"
#include "platform/d3d8/d3d8view.h"
#include "platform/d3d8/d3dx.h"
#include "platform/win32/wincommdlg.h"
#include "platform/win32/wingdi.h"
#include "platform/win32/winsheet.h"
#include "platform/win32/winview.h"

#include "platform/win32/winctl.h"
#include "platform/win32/windlg.h"
#include "platform/win32/winlistview.h"
#include "platform/win32/winloop.h"
#include "platform/win32/winmenu.h"
#include "platform/win32/winrange.h"
#include "platform/win32/wintree.h"

namespace {

enum {
    kToolbar = 136,
    kStatus = 32811,
    kList = 1001,
    kCombo = 1002,
    kReport = 1003,
    kTrack = 1004,
    kEdit = 1006,
    kSpin = 1007,
    kProgress = 1008,
    kOwner = 1009,
    kPicture = 1010,
    kTree = 1122,
};

const MenuTemplateItem kMenu[] = {
    {MF_POPUP, 0, "&File"},
    {MF_STRING, 57600, "&New"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING | MF_END, 105, "E&xit"},
    {MF_POPUP | MF_END, 0, "&View"},
    {MF_STRING, 32801, "&Grid"},
    {MF_STRING | MF_END, 32802, "&Textures"},
};
const MenuTemplate kMenu109 = {109, kMenu, (int)(sizeof kMenu / sizeof kMenu[0])};

const DialogItem kItems[] = {
    {"LISTBOX", "", kList, 4, 4, 70, 40, LBS_NOTIFY | WS_TABSTOP},
    {"COMBOBOX", "", kCombo, 4, 50, 70, 60, CBS_DROPDOWNLIST | WS_TABSTOP},
    {WC_LISTVIEW, "", kReport, 80, 4, 110, 50, LVS_REPORT | LVS_SINGLESEL | WS_TABSTOP},
    {WC_TREEVIEW, "", kTree, 80, 60, 110, 70, TVS_HASBUTTONS | WS_TABSTOP},
    {TRACKBAR_CLASS, "", kTrack, 4, 136, 110, 16, TBS_AUTOTICKS | WS_TABSTOP},
    {"EDIT", "5", kEdit, 120, 136, 30, 12, WS_TABSTOP},
    {UPDOWN_CLASS, "", kSpin, 150, 136, 10, 12, UDS_SETBUDDYINT | UDS_AUTOBUDDY},
    {PROGRESS_CLASS, "", kProgress, 4, 158, 110, 10, 0},
    {"BUTTON", "", kOwner, 120, 156, 16, 16, BS_OWNERDRAW},
    {"BUTTON", "", kPicture, 140, 156, 16, 16, BS_PUSHBUTTON | BS_BITMAP},
};
const DialogTemplate kControls = {300, "Controls", 0, 0, 0, 196, 178, kItems, (int)(sizeof kItems / sizeof kItems[0])};

HWND frame, toolbar, status, dialog;
HBITMAP picture;

void Say(int dialogId, int control, UINT message, long long code, long long value) {
    fprintf(stderr, "win %d %d %u %lld %lld\n", dialogId, control, message, code, value);
    fflush(stderr);
}

// The notifications of a window's children, as one line each.
bool Report(int dialogId, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        if (lParam && GetDlgCtrlID((HWND)lParam) == kToolbar)
            Say(dialogId, kToolbar, message, HIWORD(wParam), LOWORD(wParam));
        else
            Say(dialogId, LOWORD(wParam), message, HIWORD(wParam), 0);
        return true;
    case WM_HSCROLL:
    case WM_VSCROLL:
        Say(dialogId, GetDlgCtrlID((HWND)lParam), message, LOWORD(wParam), (int16_t)HIWORD(wParam));
        return true;
    case WM_NOTIFY: {
        auto* header = (NMHDR*)lParam;
        long long value = 0;
        if (header->code == TVN_SELCHANGED) value = ((NMTREEVIEW*)lParam)->itemNew.lParam;
        if (header->code == TVN_ITEMEXPANDED) value = ((NMTREEVIEW*)lParam)->itemNew.lParam;
        if (header->code == TTN_NEEDTEXT) {
            static char text[32];
            snprintf(text, sizeof text, "Tool %d", (int)header->idFrom);
            ((NMTTDISPINFO*)lParam)->lpszText = text;
        }
        Say(dialogId, (int)header->idFrom, message, (int)header->code, value);
        return true;
    }
    default: return false;
    }
}

INT_PTR ControlsProc(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) return 1;
    if (message == WM_DRAWITEM) {
        auto* item = (DRAWITEMSTRUCT*)lParam;
        HBRUSH brush = CreateSolidBrush((item->itemState & ODS_DISABLED) ? RGB(90, 90, 90) : RGB(200, 40, 40));
        FillRect(item->hDC, &item->rcItem, brush);
        DeleteObject(brush);
        return 1;
    }
    return Report(300, message, wParam, lParam) ? 1 : 0;
}

LRESULT FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (Report(0, message, wParam, lParam)) return 0;
    switch (message) {
    case WM_SIZE:
        if (status) SendMessage(status, WM_SIZE, 0, 0);
        if (toolbar) SendMessage(toolbar, TB_AUTOSIZE, 0, 0);
        return 0;
    case WM_TIMER: PostMessage(hwnd, WM_CLOSE, 0, 0); return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// 16 x 16 pictures side by side, each of one light colour.
HBITMAP Strip(int count) {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 16 * count, -16, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP strip = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const uint32_t colours[] = {0xF0E060, 0x60E0F0, 0x90F090, 0xF0A0F0, 0xF0C080, 0xA0A0F0};
    auto* p = (uint32_t*)bits;
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16 * count; x++) p[y * 16 * count + x] = colours[(x / 16) % 6];
    return strip;
}

void MakeFrame(WNDPROC proc) {
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.lpszClassName = "winshowframe";
    RegisterClassEx(&wc);
    frame = CreateWindowEx(0, "winshowframe", "Window test", WS_CAPTION | WS_SYSMENU, 0, 0, 640, 400, nullptr, nullptr,
                           nullptr, nullptr);
    winmenu_RegisterTemplate(&kMenu109);
    SetMenu(frame, LoadMenu(nullptr, MAKEINTRESOURCE(109)));
    CheckMenuItem(GetMenu(frame), 32801, MF_BYCOMMAND | MF_CHECKED);

    toolbar = CreateWindowEx(0, TOOLBARCLASSNAME, "", WS_CHILD | WS_VISIBLE | TBSTYLE_TOOLTIPS | TBSTYLE_FLAT, 0, 0, 0,
                             0, frame, (HMENU)kToolbar, nullptr, nullptr);
    HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR8, 6, 0);
    HBITMAP strip = Strip(6);
    ImageList_Add(images, strip, nullptr);
    DeleteObject(strip);
    SendMessage(toolbar, TB_SETIMAGELIST, 0, (LPARAM)images);
    const int ids[] = {32804, 32805, 32806, 0, 32822, 32838, 32839};
    TBBUTTON buttons[7] = {};
    for (int i = 0, image = 0; i < 7; i++) {
        buttons[i].idCommand = ids[i];
        buttons[i].iBitmap = ids[i] ? image++ : 0;
        buttons[i].fsState = TBSTATE_ENABLED;
        buttons[i].fsStyle = ids[i] ? TBSTYLE_BUTTON : TBSTYLE_SEP;
    }
    SendMessage(toolbar, TB_ADDBUTTONS, 7, (LPARAM)buttons);
    SendMessage(toolbar, TB_AUTOSIZE, 0, 0);
    SendMessage(toolbar, TB_PRESSBUTTON, 32805, MAKELPARAM(1, 0));  // the tool mode's mark

    status = CreateWindowEx(0, STATUSCLASSNAME, "Status", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0, 0, frame,
                            (HMENU)kStatus, nullptr, nullptr);
    RECT client;
    GetClientRect(status, &client);
    const float edges[] = {0.30f, 0.34f, 0.40f, 0.44f, 0.48f, 0.52f, 0.56f, 0.60f, 0.90f, 1.00f};
    int parts[10];
    for (int i = 0; i < 10; i++) parts[i] = (int)((float)(client.right + 1) * edges[i]);
    SendMessage(status, SB_SETPARTS, 10, (LPARAM)parts);
    SendMessage(status, SB_SETTEXT, 0, (LPARAM) "Status");
    SendMessage(status, SB_SETTEXT, 1, (LPARAM) "64 x 64");
    ShowWindow(frame, SW_SHOW);
}

HTREEITEM Insert(HWND tree, HTREEITEM parent, const char* text, LPARAM param) {
    TVINSERTSTRUCT in{};
    in.hParent = parent;
    in.hInsertAfter = TVI_SORT;
    in.item.mask = TVIF_TEXT | TVIF_PARAM;
    in.item.pszText = const_cast<char*>(text);
    in.item.lParam = param;
    return (HTREEITEM)SendMessage(tree, TVM_INSERTITEM, 0, (LPARAM)&in);
}

void FillDialog() {
    for (const char* n : {"Forest", "Desert", "Snow"}) SendDlgItemMessage(dialog, kList, LB_ADDSTRING, 0, (LPARAM)n);
    for (const char* n : {"Tiles 1", "Tiles 2"}) SendDlgItemMessage(dialog, kCombo, CB_ADDSTRING, 0, (LPARAM)n);
    SendDlgItemMessage(dialog, kCombo, CB_SETCURSEL, 0, 0);
    HWND report = GetDlgItem(dialog, kReport);
    LVCOLUMN column{LVCF_TEXT | LVCF_WIDTH, 0, 80, const_cast<char*>("Name"), 0, 0};
    SendMessage(report, LVM_INSERTCOLUMN, 0, (LPARAM)&column);
    LVITEM row{};
    row.mask = LVIF_TEXT;
    row.pszText = const_cast<char*>("Tower");
    SendMessage(report, LVM_INSERTITEM, 0, (LPARAM)&row);
    HWND tree = GetDlgItem(dialog, kTree);
    SendMessage(tree, WM_SETREDRAW, FALSE, 0);
    HTREEITEM category = Insert(tree, TVI_ROOT, "Buildings", -2);
    HTREEITEM faction = Insert(tree, category, "Elves", -2);
    HTREEITEM type = Insert(tree, faction, "Tower (1)", -1);
    Insert(tree, type, "Tower 1", 7 + 1);
    SendMessage(tree, WM_SETREDRAW, TRUE, 0);
    HWND track = GetDlgItem(dialog, kTrack);
    SendMessage(track, TBM_SETRANGE, TRUE, MAKELPARAM(0, 20));
    SendMessage(track, TBM_SETTICFREQ, 5, 0);
    SendMessage(track, TBM_SETPOS, TRUE, 5);
    SendDlgItemMessage(dialog, kSpin, UDM_SETRANGE, 0, MAKELPARAM(10, 1));
    SendDlgItemMessage(dialog, kSpin, UDM_SETPOS, 0, MAKELPARAM(5, 0));
    SendDlgItemMessage(dialog, kProgress, PBM_SETRANGE, 0, MAKELPARAM(0, 4));
    SendDlgItemMessage(dialog, kProgress, PBM_SETPOS, 3, 0);
    picture = Strip(1);
    SendDlgItemMessage(dialog, kPicture, BM_SETIMAGE, IMAGE_BITMAP, (LPARAM)picture);
}

void Where(const char* name, HWND control, const RECT* inside) {
    RECT r;
    if (!windlg_GetScreenRect(control, &r)) return;
    if (inside) r = {r.left + inside->left, r.top + inside->top, r.left + inside->right, r.top + inside->bottom};
    fprintf(stderr, "where %s %d %d %d %d\n", name, (int)r.left, (int)r.top, (int)r.right, (int)r.bottom);
}

// ------------------------------------------------------------ the frame mode

constexpr int kMinimapSide = 154, kPreviewSide = 154, kPaneX = 4, kPaneY = 37, kGap = 8, kPictureSide = 128;
constexpr D3DCOLOR kViewColour = 0xFFFF0000;
HWND view, minimap, preview, toolframe, toolDialog;

// Places the view beside the panes, between the toolbar and the status bar.
void LayOut(HWND hwnd) {
    if (!view) return;
    RECT client, bar;
    GetClientRect(hwnd, &client);
    GetWindowRect(status, &bar);
    int left = kPaneX + kMinimapSide + kGap, top = kPaneY;
    int bottom = (int)bar.top - 4;
    MoveWindow(view, left, top, (int)client.right - 4 - left, bottom - top, TRUE);
}

LRESULT ViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SIZE) {
        d3d8view_Resize(LOWORD(lParam), HIWORD(lParam));
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

LRESULT EditorFrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SIZE) {
        if (status) SendMessage(status, WM_SIZE, 0, 0);
        if (toolbar) SendMessage(toolbar, TB_AUTOSIZE, 0, 0);
        LayOut(hwnd);
        return 0;
    }
    return FrameProc(hwnd, message, wParam, lParam);
}

// A pane shows a 128 x 128 picture (32-bit pixels, top row first) stretched over its client area.
void PaintPane(HWND pane, const uint32_t* pixels) {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), kPictureSide, -kPictureSide, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP picture = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!picture) return;
    memcpy(bits, pixels, sizeof(uint32_t) * kPictureSide * kPictureSide);
    HDC source = CreateCompatibleDC(nullptr);
    SelectObject(source, picture);
    RECT client;
    GetClientRect(pane, &client);
    HDC dc = GetDC(pane);
    StretchBlt(dc, 0, 0, (int)client.right, (int)client.bottom, source, 0, 0, kPictureSide, kPictureSide, SRCCOPY);
    ReleaseDC(pane, dc);
    DeleteDC(source);
    DeleteObject(picture);
}

// The mini-map's way: the view's one device clears a render-target texture
// off-screen, and a system-memory copy of it is read back into pixels. The
// view's own target and depth buffer are put back afterwards, and nothing of
// the default pool outlives the call (a reset would refuse it).
bool RenderPicture(D3DCOLOR colour, uint32_t* pixels) {
    IDirect3DDevice8* device = d3d8view_Device();
    if (!device || !d3d8view_CanDraw()) return false;
    IDirect3DTexture8 *target = nullptr, *copy = nullptr;
    IDirect3DSurface8 *targetSurface = nullptr, *copySurface = nullptr, *oldTarget = nullptr, *oldDepth = nullptr;
    bool ok = device->CreateTexture(kPictureSide, kPictureSide, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                    D3DPOOL_DEFAULT, &target) == D3D_OK &&
              target->GetSurfaceLevel(0, &targetSurface) == D3D_OK && device->GetRenderTarget(&oldTarget) == D3D_OK;
    if (ok) {
        device->GetDepthStencilSurface(&oldDepth);  // none is fine
        ok = device->SetRenderTarget(targetSurface, nullptr) == D3D_OK &&
             device->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 1.0f, 0) == D3D_OK;
        device->SetRenderTarget(oldTarget, oldDepth);
    }
    ok = ok &&
         D3DXCreateTexture(device, kPictureSide, kPictureSide, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy) ==
             D3D_OK &&
         copy->GetSurfaceLevel(0, &copySurface) == D3D_OK &&
         D3DXLoadSurfaceFromSurface(copySurface, nullptr, nullptr, targetSurface, nullptr, nullptr, D3DX_FILTER_NONE,
                                    0) == D3D_OK;
    D3DLOCKED_RECT locked{};
    if (ok && copy->LockRect(0, &locked, nullptr, D3DLOCK_READONLY) == D3D_OK) {
        for (int y = 0; y < kPictureSide; y++)
            memcpy(pixels + y * kPictureSide, (const uint8_t*)locked.pBits + (size_t)y * (size_t)locked.Pitch,
                   sizeof(uint32_t) * kPictureSide);
        copy->UnlockRect(0);
    } else {
        ok = false;
    }
    for (IUnknown8* taken : {(IUnknown8*)copySurface, (IUnknown8*)copy, (IUnknown8*)targetSurface, (IUnknown8*)target,
                             (IUnknown8*)oldTarget, (IUnknown8*)oldDepth})
        if (taken) taken->Release();
    return ok;
}

void DrawView() {
    IDirect3DDevice8* device = d3d8view_Device();
    if (!device || !d3d8view_CanDraw()) return;
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kViewColour, 1.0f, 0);
    device->Present(nullptr, nullptr, nullptr, nullptr);
}

void Turn(int times) {
    int code = 0;
    for (int i = 0; i < times; i++) {
        winloop_Turn(nullptr, nullptr, &code);
        DrawView();
        usleep(10 * 1000);
    }
}

void SaySizes() {
    IDirect3DSurface8* back = nullptr;
    D3DSURFACE_DESC desc{};
    if (d3d8view_Device() && d3d8view_Device()->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back) == D3D_OK) {
        back->GetDesc(&desc);
        back->Release();
    }
    RECT client;
    GetClientRect(view, &client);
    fprintf(stderr, "backbuffer %u %u\nview %d %d\nresets %d\n", desc.Width, desc.Height, (int)client.right,
            (int)client.bottom, d3d8view_ResetCount());
    fflush(stderr);
}

bool Grab(const std::string& folder, const char* name) {
    std::string path = folder + "/" + name;
    fprintf(stderr, "grab %s\n", path.c_str());
    const WinViewGrabItem items[] = {{"view", view},
                                     {"minimap", minimap},
                                     {"preview", preview},
                                     {"toolframe", toolframe},
                                     {"toolbar", toolbar},
                                     {"status", status},
                                     {"raise", GetDlgItem(toolDialog, 1200)}};
    return winview_Grab(frame, path.c_str(), items, (int)(sizeof items / sizeof items[0])) != 0;
}

int RunFrame(const std::string& folder) {
    d3d8gl_Install();
    MakeFrame(EditorFrameProc);
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "winshowpane";
    RegisterClassEx(&wc);
    wc.style = 0;
    wc.lpszClassName = "winshowtool";
    RegisterClassEx(&wc);
    minimap = CreateWindowEx(0, "winshowpane", "", WS_CHILD | WS_VISIBLE, kPaneX, kPaneY, kMinimapSide, kMinimapSide,
                             frame, (HMENU)1, nullptr, nullptr);
    preview = CreateWindowEx(0, "winshowpane", "", WS_CHILD | WS_VISIBLE, kPaneX, kPaneY + kMinimapSide + kGap,
                             kPreviewSide, kPreviewSide, frame, (HMENU)2, nullptr, nullptr);
    view = winview_CreateGLView(frame, 3, 0, 0, 100, 100, ViewProc);
    RECT outer;
    GetWindowRect(frame, &outer);
    toolframe = CreateWindowEx(WS_EX_TOOLWINDOW, "winshowtool", "Tools", WS_POPUP | WS_CAPTION | WS_VISIBLE,
                               (int)outer.left + 470, (int)outer.top + 60, 160, 100, frame, nullptr, nullptr, nullptr);
    // The tool frame holds a dialog of its own, shown inside it.
    static const DialogItem kToolItems[] = {{"BUTTON", "Raise", 1200, 4, 4, 60, 16, BS_PUSHBUTTON | WS_TABSTOP}};
    static const DialogTemplate kTools = {301, "Tools", 0, 0, 0, 160, 100, kToolItems, 1};
    windlg_RegisterTemplate(&kTools);
    toolDialog = CreateDialogParam(nullptr, MAKEINTRESOURCE(301), toolframe, ControlsProc, 0);
    ShowWindow(toolDialog, SW_SHOW);
    LayOut(frame);
    Turn(30);  // the frame and its widgets are on the screen before the device binds to the view

    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    if (!d3d || !d3d8view_Create(d3d, view)) {
        fprintf(stderr, "winshow: no device for the view\n");
        return 3;
    }
    static uint32_t picture[kPictureSide * kPictureSide];
    if (!RenderPicture(0xFF00FF00, picture)) {
        fprintf(stderr, "winshow: the mini-map was not rendered\n");
        return 3;
    }
    fprintf(stderr, "minimap rendered %08X\n", picture[kPictureSide * kPictureSide / 2 + kPictureSide / 2]);
    PaintPane(minimap, picture);
    for (uint32_t& p : picture) p = 0x0000FF;  // the preview stays a picture made in memory
    PaintPane(preview, picture);
    Turn(30);
    SaySizes();
    bool ok = Grab(folder, "before.tga");

    RECT r;
    GetWindowRect(frame, &r);
    MoveWindow(frame, (int)r.left, (int)r.top, (int)(r.right - r.left) + 200, (int)(r.bottom - r.top) + 200, TRUE);
    Turn(30);
    SaySizes();
    ok = Grab(folder, "after.tga") && ok;

    // The same size again, from the frame and as a repeated WM_SIZE of the view's own.
    GetWindowRect(frame, &r);
    MoveWindow(frame, (int)r.left, (int)r.top, (int)(r.right - r.left), (int)(r.bottom - r.top), TRUE);
    RECT client;
    GetClientRect(view, &client);
    SendMessage(view, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
    Turn(5);
    SaySizes();
    d3d8view_Destroy();
    d3d->Release();
    DestroyWindow(frame);
    winuser_Shutdown();
    return ok ? 0 : 4;
}

// ---------------------------------------------------------- the dialogs mode

// The open dialog's child template: a text the hook fills with the selected file's name.
constexpr int kOpenTemplate = 370;
constexpr int kOpenName = 3701;
const DialogItem kOpenItems[] = {{"STATIC", "", kOpenName, 4, 4, 160, 10, WS_VISIBLE}};
const DialogTemplate kOpenTemplateDef = {kOpenTemplate, "", WS_CHILD | WS_VISIBLE, 0, 0, 170, 18, kOpenItems, 1};

UINT_PTR OpenHook(HWND child, UINT message, WPARAM, LPARAM lParam) {
    if (message != WM_NOTIFY) return 0;
    const auto* n = (const OFNOTIFY*)(uintptr_t)lParam;
    if (n->hdr.code == CDN_INITDONE) {
        SetDlgItemText(child, kOpenName, "template 370");
        fprintf(stderr, "initdone\n");
    } else if (n->hdr.code == CDN_SELCHANGE) {
        char path[kCommonMaxPath] = "";
        if (CommDlg_OpenSave_GetFilePath(GetParent(child), path, sizeof path) <= 0) return 0;
        const char* name = strrchr(path, '/') ? strrchr(path, '/') + 1 : path;
        SetDlgItemText(child, kOpenName, name);
        char shown[kCommonMaxPath] = "";
        GetDlgItemText(child, kOpenName, shown, sizeof shown);
        fprintf(stderr, "selchange %s text %s\n", path, shown);
        Where("template", GetDlgItem(child, kOpenName), nullptr);
    }
    fflush(stderr);
    return 0;
}

int RunDialogs(const std::string& folder) {
    char file[kCommonMaxPath] = "";
    windlg_RegisterTemplate(&kOpenTemplateDef);
    OPENFILENAME open{};
    open.lStructSize = sizeof open;
    open.lpstrFilter = "Maps (*.lxt)\0*.lxt\0";
    open.lpstrFile = file;
    open.nMaxFile = sizeof file;
    open.lpstrInitialDir = folder.c_str();
    open.lpstrTitle = "Open map";
    open.lpstrDefExt = "lxt";
    open.lpfnHook = OpenHook;
    open.lpTemplateName = MAKEINTRESOURCE(kOpenTemplate);
    open.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    if (GetOpenFileName(&open))
        fprintf(stderr, "open %s\n", file);
    else
        fprintf(stderr, "open cancel %u\n", (unsigned)CommDlgExtendedError());
    fflush(stderr);

    file[0] = 0;
    OPENFILENAME ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFilter = "Maps (*.lxt)\0*.lxt\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = folder.c_str();
    ofn.lpstrTitle = "Save map";
    ofn.lpstrDefExt = "lxt";
    ofn.Flags = OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT;
    if (GetSaveFileName(&ofn))
        fprintf(stderr, "save %s\n", file);
    else
        fprintf(stderr, "save cancel %u\n", (unsigned)CommDlgExtendedError());
    fflush(stderr);

    COLORREF custom[16] = {};
    custom[0] = RGB(0x12, 0x34, 0x56);
    CHOOSECOLOR cc{};
    cc.lStructSize = sizeof cc;
    cc.rgbResult = RGB(0x33, 0x66, 0x99);
    cc.lpCustColors = custom;
    cc.Flags = CC_RGBINIT | CC_FULLOPEN;
    if (ChooseColor(&cc))
        fprintf(stderr, "colour %02X%02X%02X %02X%02X%02X\n", GetRValue(cc.rgbResult), GetGValue(cc.rgbResult),
                GetBValue(cc.rgbResult), GetRValue(custom[0]), GetGValue(custom[0]), GetBValue(custom[0]));
    else
        fprintf(stderr, "colour cancel %u\n", (unsigned)CommDlgExtendedError());
    fflush(stderr);

    BROWSEINFO bi{};
    char name[kCommonMaxPath] = "";
    bi.pidlRoot = ILCreateFromPath(folder.c_str());
    bi.pszDisplayName = name;
    bi.lpszTitle = "Choose a folder";
    bi.ulFlags = BIF_RETURNONLYFSDIRS;
    PIDLIST picked = SHBrowseForFolder(&bi);
    char path[kCommonMaxPath] = "";
    if (picked && SHGetPathFromIDList(picked, path))
        fprintf(stderr, "folder %s\n", path);
    else
        fprintf(stderr, "folder cancel 0\n");
    CoTaskMemFree(picked);
    CoTaskMemFree(bi.pidlRoot);
    fprintf(stderr, "done\n");
    fflush(stderr);
    winuser_Shutdown();
    return 0;
}

// ------------------------------------------------------------ the cases mode

const MenuTemplateItem kOtherMenu[] = {
    {MF_POPUP | MF_END, 0, "&Other"},
    {MF_STRING | MF_END, 40001, "&Ping"},
};
const MenuTemplate kOtherMenu110 = {110, kOtherMenu, (int)(sizeof kOtherMenu / sizeof kOtherMenu[0])};
const DialogItem kFieldItems[] = {
    {"EDIT", "", 1201, 8, 8, 80, 12, WS_TABSTOP},
    {"EDIT", "", 1202, 8, 28, 80, 12, WS_TABSTOP},
};
const DialogTemplate kFields = {302, "Fields", 0, 0, 0, 100, 50, kFieldItems, 2};

HWND caseView, fields;
WNDPROC editProc;

void Heard(const char* who, UINT message, WPARAM wParam, LPARAM lParam) {
    fprintf(stderr, "msg %s %u %llu %lld\n", who, message, (unsigned long long)wParam, (long long)lParam);
    fflush(stderr);
}

bool Input(UINT message) {
    return (message >= WM_KEYDOWN && message <= WM_SYSKEYUP) ||
           (message >= WM_MOUSEMOVE && message <= WM_MOUSEWHEEL && message != WM_MOUSEMOVE);
}

LRESULT FieldProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SETFOCUS || message == WM_KILLFOCUS) {
        char who[16];
        snprintf(who, sizeof who, "field%d", GetDlgCtrlID(hwnd));
        Heard(who, message, 0, 0);
    }
    return editProc(hwnd, message, wParam, lParam);
}

INT_PTR FieldsProc(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) return 1;
    return Report(302, message, wParam, lParam) ? 1 : 0;
}

LRESULT CaseViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (Input(message)) Heard("view", message, wParam, lParam);
    return DefWindowProc(hwnd, message, wParam, lParam);
}

LRESULT CaseFrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (Input(message) || message == WM_COMMAND || message == WM_SIZE) Heard("frame", message, wParam, lParam);
    switch (message) {
    case WM_KEYDOWN:
        switch (wParam) {
        case 'M': SetMenu(hwnd, LoadMenu(nullptr, MAKEINTRESOURCE(110))); break;
        case 'B': SetMenu(hwnd, nullptr); break;
        case 'X': ShowWindow(hwnd, SW_MAXIMIZE); break;
        case 'P': SetCursorPos(100, 200); break;
        case 'G': {
            UINT state = GetMenuState(GetMenu(hwnd), 32801, MF_BYCOMMAND);
            CheckMenuItem(GetMenu(hwnd), 32801, MF_BYCOMMAND | ((state & MF_CHECKED) ? MF_UNCHECKED : MF_CHECKED));
            break;
        }
        case 'F': SetFocus(GetDlgItem(fields, 1201)); break;
        case 'O':
            CreateWindowEx(0, "winshowframe", "Past the edge", WS_POPUP | WS_CAPTION | WS_VISIBLE,
                           GetSystemMetrics(SM_CXSCREEN) - 100, GetSystemMetrics(SM_CYSCREEN) - 80, 400, 300, hwnd,
                           nullptr, nullptr, nullptr);
            break;
        default: break;
        }
        return 0;
    case WM_SIZE: return 0;
    case WM_TIMER: PostMessage(hwnd, WM_CLOSE, 0, 0); return 0;
    case WM_DESTROY:
        if (hwnd == frame) PostQuitMessage(0);
        return 0;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

int RunCases() {
    winmenu_RegisterTemplate(&kMenu109);  // the frame mode's menu 109
    winmenu_RegisterTemplate(&kOtherMenu110);
    windlg_RegisterTemplate(&kFields);
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = CaseFrameProc;
    wc.lpszClassName = "winshowframe";
    RegisterClassEx(&wc);
    HMENU menu = LoadMenu(nullptr, MAKEINTRESOURCE(109));
    CheckMenuItem(menu, 32801, MF_BYCOMMAND | MF_CHECKED);
    EnableMenuItem(menu, 32802, MF_BYCOMMAND | MF_GRAYED);
    frame = CreateWindowEx(0, "winshowframe", "Window cases", WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, 0, 0, 640, 400,
                           nullptr, menu, nullptr, nullptr);
    if (GetMenu(frame) != menu) {
        fprintf(stderr, "winshow: the frame was made without its menu\n");
        return 3;
    }
    caseView = winview_CreateGLView(frame, 3, 20, 20, 300, 200, CaseViewProc);
    HWND side = CreateWindowEx(0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 330, 20, 100, 20, frame,
                               (HMENU)(intptr_t)1203, nullptr, nullptr);
    ShowWindow(frame, SW_SHOW);
    fields = CreateDialogParam(nullptr, MAKEINTRESOURCE(302), frame, FieldsProc, 0);
    for (int id : {1201, 1202}) editProc = SetWindowProc(GetDlgItem(fields, id), FieldProc);
    SetWindowProc(side, FieldProc);
    winuser_CloseOnSignals(frame);
    SetTimer(frame, 1, 60000, nullptr);
    int code = 0;
    RECT probe;
    for (int i = 0; i < 500; i++) {
        if (!winloop_Turn(nullptr, nullptr, &code)) return code;
        if (windlg_GetScreenRect(caseView, &probe) && windlg_GetScreenRect(GetDlgItem(fields, 1202), &probe)) break;
        usleep(10 * 1000);
    }
    for (int i = 0; i < 20; i++) {
        winloop_Turn(nullptr, nullptr, &code);
        usleep(10 * 1000);
    }
    Where("view", caseView, nullptr);
    Where("field1201", GetDlgItem(fields, 1201), nullptr);
    Where("field1202", GetDlgItem(fields, 1202), nullptr);
    fprintf(stderr, "ready\n");
    fflush(stderr);
    code = winloop_Run(nullptr, nullptr);
    winuser_Shutdown();
    return code;
}

// ------------------------------------------------------------ the sheet mode

const DialogItem kPageItems[5][1] = {
    {{"EDIT", "", 1105, 8, 8, 100, 14, WS_TABSTOP}}, {{"EDIT", "", 1106, 8, 8, 100, 14, WS_TABSTOP}},
    {{"EDIT", "", 1107, 8, 8, 100, 14, WS_TABSTOP}}, {{"EDIT", "", 1108, 8, 8, 100, 14, WS_TABSTOP}},
    {{"EDIT", "", 1109, 8, 8, 100, 14, WS_TABSTOP}},
};
const char* const kPageTitles[5] = {"General", "Players", "Forces", "Terrain", "Script"};

INT_PTR PageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) return 1;
    if (message != WM_NOTIFY) return 0;
    for (int id = 105; id <= 109; id++)
        if (GetDlgItem(page, 1000 + id)) Say(id, 0, message, (int)((NMHDR*)lParam)->code, 0);
    return 0;
}

int RunSheet() {
    MakeFrame(FrameProc);
    static DialogTemplate pages[5];
    PROPSHEETPAGE psp[5] = {};
    for (int i = 0; i < 5; i++) {
        pages[i] = {105 + i, kPageTitles[i], 0, 0, 0, 200, 120, kPageItems[i], 1};
        windlg_RegisterTemplate(&pages[i]);
        psp[i] = {sizeof(PROPSHEETPAGE), PSP_DEFAULT, nullptr, MAKEINTRESOURCE(105 + i), nullptr, PageProc, 0};
    }
    PROPSHEETHEADER header{};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_MODELESS;
    header.hwndParent = frame;
    header.pszCaption = "Map properties";
    header.nPages = 5;
    header.ppsp = psp;
    auto sheet = (HWND)PropertySheet(&header);
    if (!sheet) return 3;
    winloop_AddFilter(sheet, winsheet_LoopFilter);
    winuser_CloseOnSignals(frame);
    SetTimer(frame, 1, 60000, nullptr);
    HWND tab = GetDlgItem(sheet, IDTAB_SHEET);
    HWND field = GetDlgItem(winsheet_Page(sheet, 0), 1105);
    int code = 0;
    RECT probe;
    for (int i = 0; i < 500; i++) {
        if (!winloop_Turn(nullptr, nullptr, &code)) return code;
        if (windlg_GetScreenRect(tab, &probe) && windlg_GetScreenRect(field, &probe)) break;
        usleep(10 * 1000);
    }
    for (int i = 0; i < 20; i++) {
        winloop_Turn(nullptr, nullptr, &code);
        usleep(10 * 1000);
    }
    Where("tabcontrol", tab, nullptr);
    for (int i = 0; i < 5; i++) {
        RECT r;
        SendMessage(tab, TCM_GETITEMRECT, (WPARAM)i, (LPARAM)&r);
        char name[16];
        snprintf(name, sizeof name, "tab%d", i);
        Where(name, tab, &r);
    }
    Where("field105", field, nullptr);
    fprintf(stderr, "ready\n");
    fflush(stderr);
    code = winloop_Run(nullptr, nullptr);
    winuser_Shutdown();
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    if (!windlg_InstallWindowSystem()) {
        fprintf(stderr, "winshow: no window system (no display, or the dialog module is missing)\n");
        return 2;
    }
    INITCOMMONCONTROLSEX controls = {sizeof controls, 0};
    InitCommonControlsEx(&controls);
    if (argc == 3 && strcmp(argv[1], "frame") == 0) return RunFrame(argv[2]);
    if (argc == 3 && strcmp(argv[1], "dialogs") == 0) return RunDialogs(argv[2]);
    if (argc == 2 && strcmp(argv[1], "sheet") == 0) return RunSheet();
    if (argc == 2 && strcmp(argv[1], "cases") == 0) return RunCases();
    MakeFrame(FrameProc);
    windlg_RegisterTemplate(&kControls);
    dialog = CreateDialogParam(nullptr, MAKEINTRESOURCE(300), frame, ControlsProc, 0);
    FillDialog();
    winloop_AddFilter(dialog, nullptr);
    winuser_CloseOnSignals(frame);
    SetTimer(frame, 1, 60000, nullptr);

    // Turns until every part is on the screen, then a few more for their paint.
    int code = 0;
    RECT probe;
    for (int i = 0; i < 500; i++) {
        if (!winloop_Turn(nullptr, nullptr, &code)) return code;
        if (windlg_GetScreenRect(toolbar, &probe) && windlg_GetScreenRect(GetDlgItem(dialog, kProgress), &probe) &&
            windlg_GetScreenRect(GetDlgItem(dialog, kTree), &probe))
            break;
        usleep(10 * 1000);
    }
    for (int i = 0; i < 20; i++) {
        winloop_Turn(nullptr, nullptr, &code);
        usleep(10 * 1000);
    }
    for (int i = 0; i < 7; i++) {
        TBBUTTON b{};
        RECT r;
        SendMessage(toolbar, TB_GETBUTTON, (WPARAM)i, (LPARAM)&b);
        winctl_ToolbarButtonRect(toolbar, i, &r);
        if (!b.idCommand) continue;
        char name[32];
        snprintf(name, sizeof name, "button%d", b.idCommand);
        Where(name, toolbar, &r);
    }
    Where("trackbar", GetDlgItem(dialog, kTrack), nullptr);
    Where("tree", GetDlgItem(dialog, kTree), nullptr);
    Where("progress", GetDlgItem(dialog, kProgress), nullptr);
    Where("status", status, nullptr);
    fprintf(stderr, "ready\n");
    fflush(stderr);
    code = winloop_Run(nullptr, nullptr);
    DeleteObject(picture);
    winuser_Shutdown();
    return code;
}
