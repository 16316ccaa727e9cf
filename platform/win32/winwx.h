// The second window system behind the window layer: wxWidgets frames with
// their menu bars, and the controls of frames and dialogs drawn from the
// model. It lives in the dialog module (oru_dialogs.so) beside the dialog
// view, and a program chooses it instead of SDL's with
// windlg_InstallWindowSystem. Only the module's own sources include this.
#pragma once
#include "platform/win32/winuser_internal.h"

class wxWindow;
class wxPoint;
class wxSize;
class wxRect;

// Starts the toolkit once (both the dialog view and the frames need it); 0
// when there is no display or it could not start.
int winwx_StartToolkit(void);
// A widget for a common control or a picture button, drawn from the model
// and turning the user's actions into its user calls; null for a control the
// dialog view makes itself.
wxWindow* winwx_MakeControl(wxWindow* parent, HWND control, const wxPoint& pos, const wxSize& size);
// Whether the widget is one winwx_MakeControl made (it is redrawn, not synced).
bool winwx_IsControlWidget(wxWindow* widget);
// The screen's work area (the whole screen when nothing reserves a part).
wxRect winwx_WorkArea(void);
// Moves a top-level window inside the work area; one larger than it keeps its top-left corner there.
void winwx_KeepInWorkArea(wxWindow* window);
// The window whose is the model's focus while the widget has the toolkit's:
// a frame's view, pictures and bars pass their keys to the frame, so the
// frame has it; any other control has it itself.
HWND winwx_FocusOwner(wxWindow* widget, HWND control);
// The toolkit's window showing a top-level window (null when it has none).
wxWindow* winwx_TopWindowOf(HWND hwnd);

// The dialog view's side, which the frames share: its widget table and the
// end of a modal dialog after a user's action.
void wxview_Adopt(HWND control, wxWindow* widget);
wxWindow* wxview_MakeWidget(wxWindow* parent, HWND control, const wxPoint& pos, const wxSize& size);
void wxview_AfterUserAction(HWND dialog);
// With ORU_TRACE_CONTROLS=1, writes where the controls now show (see windlg_wx.cpp).
void wxview_TraceControls(void);
// The control's widget takes the toolkit's focus (nothing when it has none).
void wxview_FocusControl(HWND control);

// The module's second entry, looked up by the dialog layer.
extern "C" __attribute__((visibility("default"))) const WinUserVideo* winwx_ModuleVideo(void);

// The module's third entry: the OpenGL views and the grab (winview.h).
struct WinViewSystem;
extern "C" __attribute__((visibility("default"))) const WinViewSystem* winwx_ModuleViews(void);
