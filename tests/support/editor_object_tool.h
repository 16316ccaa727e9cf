// The object tool's window, made once in a parent of the test's, and the
// choices a person makes in it: a definition in its list, select mode.
#pragma once
#include "editor/objectwnd.h"
#include "platform/win32/windlg.h"

namespace editortest {

inline HWND ObjectTool(HWND parent) {
    HWND w = objectwnd_GetWindow();
    return w && IsWindow(w) ? w : objectwnd_Create(nullptr, parent);
}

// Picks the list's line of the definition; false when the list has none.
inline bool ChooseObjectDef(HWND parent, int defId) {
    HWND list = GetDlgItem(ObjectTool(parent), OBJECTWND_LIST);
    int count = (int)SendMessage(list, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < count; i++)
        if ((int)SendMessage(list, LB_GETITEMDATA, (WPARAM)i, 0) == defId) {
            windlg_UserSelect(list, i);
            return objectwnd_GetSelectedObjDefID() == defId;
        }
    return false;
}

inline void ChooseSelectMode(HWND parent) { windlg_UserClick(GetDlgItem(ObjectTool(parent), OBJECTWND_SELECT_BUTTON)); }

}  // namespace editortest
