// The video configuration (see config.h).
//
// The dialog runs before the text table is loaded at start-up, so it loads the
// table itself while it is open; labels fall back to built-in texts when the
// table has none.
#include "game/program/config.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "game/frontend/options.h"
#include "platform/d3d8/d3d8.h"
#include "platform/win32/windlg.h"
#include "shared/core/cmdline.h"
#include "shared/core/error.h"
#include "shared/core/registry.h"
#include "shared/core/str.h"
#include "shared/core/sysinfo.h"
#include "shared/core/text.h"
#include "shared/render/d3d.h"

namespace {
// Keeps one video record, config, that start-up fills, the dialog and the setters change, and the
// save writes back. config_Init loads the stored values, enumerates the adapters and opens the
// dialog when the stored choice no longer fits them. The dialog procedure writes the chosen
// adapter and mode indexes straight into the record; config_FillModeList supplies the mode index
// behind each list row. Both indexes refer to the device layer's list, so they have a meaning only
// after config_EnumAdapters has built it. Saving has to come before config_Shutdown, which clears
// the record together with its loaded flag.
VideoConfig config;
// Owner of the dialog, null until config_SetParentWindow is called.
HWND parentWindow;
int dialogLoadedTexts;  // the dialog loaded the text table itself and frees it on closing

// The texts are empty because WM_INITDIALOG fills them in. Neither list has a sort style: adapters
// must stay in device-list order, since the combo box position is used as the adapter index. The
// combo box's height of 80 includes its dropped-down part, which is why it reaches over the
// controls below it.
const DialogItem videoDialogItems[] = {
    {"STATIC", "", IDC_CONFIG_TEXT1, 7, 7, 226, 10, 0},
    {"STATIC", "", IDC_CONFIG_ADAPTER_LABEL, 7, 22, 226, 9, 0},
    {"COMBOBOX", "", IDC_CONFIG_ADAPTER, 7, 32, 226, 80, CBS_DROPDOWNLIST | WS_TABSTOP},
    {"STATIC", "", IDC_CONFIG_MODE_LABEL, 7, 50, 226, 9, 0},
    {"LISTBOX", "", IDC_CONFIG_MODES, 7, 60, 226, 70, LBS_NOTIFY | WS_TABSTOP},
    {"BUTTON", "", IDC_CONFIG_ALLMODES, 7, 134, 110, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
    {"BUTTON", "", IDC_CONFIG_16BIT, 123, 134, 110, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
    {"STATIC", "", IDC_CONFIG_TEXT2, 7, 148, 226, 10, 0},
    {"BUTTON", "", IDOK, 125, 162, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {"BUTTON", "", IDCANCEL, 183, 162, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
};
const DialogTemplate videoDialog = {
    CONFIG_DLG_VIDEO,
    "",
    DS_MODALFRAME | DS_CENTER | WS_CAPTION | WS_SYSMENU,
    0,
    0,
    240,
    183,
    videoDialogItems,
    (int)(sizeof(videoDialogItems) / sizeof(videoDialogItems[0])),
};

// The standard modes offered while "all modes" is off.
const int32_t standardModes[][2] = {{800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}};

// The modes offered for an adapter are those of its current device.
const DeviceRecord* config_AdapterDevice(const D3DDeviceList* list, int adapter) {
    // The adapter index is not checked here, so callers test it against adapterCount first. Only
    // the device index is repaired: with 2 devices, a currentDevice of -1 or 2 gives device 0.
    const AdapterRecord& a = list->adapters[adapter];
    int device = a.currentDevice >= 0 && a.currentDevice < a.deviceCount ? a.currentDevice : 0;
    return &a.devices[device];
}

void config_SetDialogText(HWND dialog, int id, int textId, const char* fallback) {
    SetDlgItemText(dialog, id, text_GetTextOr(textId, fallback));
}

// Without a display and without headless running there is no device to find: say what to do.
const char* config_NoDisplayHint(void) {
    // One non-empty variable is enough to count as a display, and the hint is then an empty
    // string, which adds nothing to the error message it is appended to.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = getenv(name);
        if (value && *value) return "";
    }
    const char* headless = getenv("ORU_HEADLESS");
    // Only the exact value "1" counts, the same test config_Init uses for config.headless.
    if (headless && strcmp(headless, "1") == 0) return "";
    return "\nThere is no display: set DISPLAY to an X server, or ORU_HEADLESS=1 to run without one.";
}

/*
config_MustChoose

The stored choice is stale when asked to choose again, when the machine has
another number of adapters, or when an adapter at a stored index has another
description (a new graphics card).
*/
int config_MustChoose(const D3DDeviceList* list) {
    if (cmdline_GetResetVideo()) return 1;
    // The default count of -1 differs from any real count, so a first start, or one whose settings
    // were rejected for their version, ends here with 1.
    if (list->adapterCount != config.adapterCount) return 1;
    // The count may exceed the number of stored names: with 10 adapters only the first 8
    // descriptions are compared.
    int n = config.adapterCount < CONFIG_MAX_ADAPTERS ? config.adapterCount : CONFIG_MAX_ADAPTERS;
    for (int i = 0; i < n; i++)
        if (strcmp(config.adapterNames[i], list->adapters[i].identifier.Description) != 0) return 1;
    return 0;
}
}  // namespace

// The pointer is to the live record, so later setter calls show through it, and after
// config_Shutdown it reads as zeros.
const VideoConfig* config_GetData(void) { return &config; }
void config_SetFullScreen(int32_t fullScreen) { config.fullScreen = fullScreen; }
void config_SetGamma(int32_t percent) { config.gamma = percent; }
// The index is stored unchecked. config_GetModeSize and the next config_Init test it against the
// device's mode count.
void config_SetVideoMode(int32_t mode) { config.videoMode = mode; }
VideoConfig* config_GetDataForTest(void) { return &config; }
void config_SetParentWindow(HWND window) { parentWindow = window; }

// The three -1 values mean "nothing chosen" and make config_Init open the dialog unless stored
// values replace them. The cancelled, loaded and headless fields are left alone; config_Init
// clears them beforehand.
void config_SetDefaults(void) {
    config.overrideFullScreen = 0;
    config.fullScreen = 1;
    config.gamma = 100;
    memset(config.adapterNames, 0, sizeof(config.adapterNames));
    config.adapterCount = -1;
    config.adapter = -1;
    config.videoMode = -1;
    options_SetDetailLevel(2);
}

// Defaults go in first and each stored value then replaces its own, so a missing value keeps its
// default.
void config_LoadConfigData(void) {
    config_SetDefaults();
    if (registry_ValueExists("Version")) {
        const char* version = registry_ReadString("Version");
        // Settings of another version are ignored as a whole: the defaults stay, and their adapter
        // count of -1 leads to the dialog. When there is no Version value at all, the remaining
        // values are still read.
        if (!version || strcasecmp(version, registry_GetConfigVersion()) != 0) return;
    }
    if (registry_ValueExists("FullScreen")) config.fullScreen = (int32_t)registry_ReadDword("FullScreen");
    if (registry_ValueExists("OverrideFullScreen"))
        config.overrideFullScreen = (int32_t)registry_ReadDword("OverrideFullScreen");
    if (registry_ValueExists("Gamma")) config.gamma = (int32_t)registry_ReadDword("Gamma");
    if (registry_ValueExists("RenderDetail")) {
        int32_t detail = (int32_t)registry_ReadDword("RenderDetail");
        // The separate texture detail belongs to level 3 only, the one level for which
        // config_SaveConfigData writes it.
        if (detail == 3 && registry_ValueExists("TextureDetail"))
            options_SetTextureDetail((int32_t)registry_ReadDword("TextureDetail"));
        options_SetDetailLevel(detail);
    }
    for (int i = 0; i < CONFIG_MAX_ADAPTERS; i++) {
        char name[16];
        str_SafeSprintf(name, sizeof(name), "Adapter%i", i);
        if (!registry_ValueExists(name)) continue;
        const char* text = registry_ReadString(name);
        str_SafeCopy(config.adapterNames[i], text ? text : "", CONFIG_NAME_SIZE);
    }
    if (registry_ValueExists("NumAdapters")) config.adapterCount = (int32_t)registry_ReadDword("NumAdapters");
    if (registry_ValueExists("Adapter")) config.adapter = (int32_t)registry_ReadDword("Adapter");
    if (registry_ValueExists("VideoMode")) config.videoMode = (int32_t)registry_ReadDword("VideoMode");
}

// The Direct3D object is needed only while the list is built; the results are read afterwards
// through d3d_GetDeviceList. A failed build counts as 0 adapters, which config_Init reports as no
// device.
int config_EnumAdapters(void) {
    IDirect3D8* direct3d = Direct3DCreate8(D3D_SDK_VERSION);
    HRESULT hr = d3d_BuildDeviceList(direct3d);
    if (direct3d) direct3d->Release();
    return D3D_FAILED(hr) ? 0 : d3d_GetDeviceList()->adapterCount;
}

int config_Init(void) {
    memset(&config, 0, sizeof(config));
    config_LoadConfigData();
    // Without this flag config_SaveConfigData writes nothing.
    config.loaded = 1;
    const char* headless = getenv("ORU_HEADLESS");
    config.headless = headless && strcmp(headless, "1") == 0;
    windlg_RegisterTemplate(&videoDialog);

    int count = config_EnumAdapters();
    const D3DDeviceList* list = d3d_GetDeviceList();
    if (count <= 0) {
        REPORT(ERROR_LEVEL_ERROR, "Unable to find compatible D3D Device.\nLast result: %s%s", list->lastResult,
               config_NoDisplayHint());
        return 0;
    }
    int choose = config_MustChoose(list);
    // The order of these tests matters: config_AdapterDevice indexes the adapter array, so the
    // adapter must be known to be in range before the mode count is read.
    if (choose || config.adapter < 0 || config.adapter >= count || config.videoMode < 0 ||
        config.videoMode >= config_AdapterDevice(list, config.adapter)->modeCount) {
        // The dialog preselects config.adapter, and OK leaves a field alone when its list has no
        // selection, so both start from a valid index rather than the rejected one.
        config.adapter = 0;
        config.videoMode = 0;
        if (!config_ShowVideoDialog()) {
            fprintf(stderr, "ORU: the video settings were cancelled, so the game ends; start it again to choose.\n");
            return 0;
        }
    }
    // Records the machine as it is now, for config_MustChoose to compare at the next start.
    // Clearing first leaves the slots of adapters that are gone empty.
    memset(config.adapterNames, 0, sizeof(config.adapterNames));
    for (int i = 0; i < count && i < CONFIG_MAX_ADAPTERS; i++)
        str_SafeCopy(config.adapterNames[i], list->adapters[i].identifier.Description, CONFIG_NAME_SIZE);
    config.adapterCount = count;
    return 1;
}

void config_SaveConfigData(void) {
    if (!config.loaded) return;
    VideoConfig zero;
    memset(&zero, 0, sizeof(zero));
    // The check works on a copy with loaded cleared, because that flag is 1 here and would hide an
    // otherwise empty record. A normally loaded record passes, for instance through its default
    // gamma of 100.
    VideoConfig check = config;
    check.loaded = 0;
    if (memcmp(&check, &zero, sizeof(zero)) == 0) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "config_SaveConfigData", "About to write out null config data");
        return;
    }
    // A headless run leaves the stored full-screen choice alone but still saves gamma and the
    // detail levels.
    if (!config.headless) registry_WriteDword("FullScreen", (uint32_t)config.fullScreen);
    registry_WriteDword("Gamma", (uint32_t)config.gamma);
    int detail = options_GetDetailLevel();
    if (detail == 3) registry_WriteDword("TextureDetail", (uint32_t)options_GetTextureDetail());
    registry_WriteString("Version", registry_GetConfigVersion());
    registry_WriteDword("RenderDetail", (uint32_t)detail);
    // A headless run found only the null renderer: writing it would make the
    // next start with a display ask for the video mode again.
    if (config.headless) return;
    for (int i = 0; i < CONFIG_MAX_ADAPTERS; i++) {
        char name[16];
        str_SafeSprintf(name, sizeof(name), "Adapter%i", i);
        registry_WriteString(name, config.adapterNames[i]);
    }
    // Negative values survive the unsigned store: -1 is written as 0xFFFFFFFF and the cast on
    // loading turns it back into -1.
    registry_WriteDword("Adapter", (uint32_t)config.adapter);
    registry_WriteDword("VideoMode", (uint32_t)config.videoMode);
    registry_WriteDword("NumAdapters", (uint32_t)config.adapterCount);
}

void config_Shutdown(void) { memset(&config, 0, sizeof(config)); }

// Runs the dialog modally and returns 1 when it was accepted. The answer comes from
// config.cancelled, not from the dialog call's result; the choice itself is already in
// config.adapter and config.videoMode.
int config_ShowVideoDialog(void) {
    windlg_RegisterTemplate(&videoDialog);
    DialogBoxParam(nullptr, MAKEINTRESOURCE(CONFIG_DLG_VIDEO), parentWindow, config_VideoDlgProc, 0);
    return !config.cancelled;
}

// The size is set to 0 x 0 before the checks, so a caller that ignores the result gets no stale
// numbers. Both indexes are tested because the record may still hold -1.
int config_GetModeSize(int32_t* width, int32_t* height) {
    const D3DDeviceList* list = d3d_GetDeviceList();
    *width = *height = 0;
    if (config.adapter < 0 || config.adapter >= list->adapterCount) return 0;
    const DeviceRecord& a = *config_AdapterDevice(list, config.adapter);
    if (config.videoMode < 0 || config.videoMode >= a.modeCount) return 0;
    *width = a.modes[config.videoMode].width;
    *height = a.modes[config.videoMode].height;
    return 1;
}

/*
config_FillModeList

Lists the selected adapter's modes with the mode index as item data. Without
"all modes" only the four standard sizes in the chosen depth are offered; when
that leaves nothing, "all modes" is switched on and the list filled again.

The refilled list keeps the mode the user had selected when it still holds
it; otherwise it selects its first mode of the depth the 16-bit box says (the
modes come deepest first, so the list's first entry would often be a depth
nobody chose), and only when it has none of that depth its first entry.
*/
void config_FillModeList(HWND dialog) {
    const D3DDeviceList* list = d3d_GetDeviceList();
    // The selection must be read before the list is emptied. When the dialog opens there is none
    // yet, so kept is -1 and matches no mode.
    LRESULT before = SendDlgItemMessage(dialog, IDC_CONFIG_MODES, LB_GETCURSEL, 0, 0);
    int kept = before >= 0 ? (int)SendDlgItemMessage(dialog, IDC_CONFIG_MODES, LB_GETITEMDATA, (WPARAM)before, 0) : -1;
    SendDlgItemMessage(dialog, IDC_CONFIG_MODES, LB_RESETCONTENT, 0, 0);
    int adapter = (int)SendDlgItemMessage(dialog, IDC_CONFIG_ADAPTER, CB_GETCURSEL, 0, 0);
    if (adapter < 0 || adapter >= list->adapterCount) return;
    const DeviceRecord& a = *config_AdapterDevice(list, adapter);
    int select = -1, firstOfDepth = -1;
    for (int pass = 0; pass < 2; pass++) {
        // The box is read again in each pass, since the first pass may have checked it. If an
        // adapter offers only 640 x 480 x 32, pass 0 adds nothing and checks the box, and pass 1
        // lists that mode.
        int all = IsDlgButtonChecked(dialog, IDC_CONFIG_ALLMODES) == BST_CHECKED;
        int depth = IsDlgButtonChecked(dialog, IDC_CONFIG_16BIT) == BST_CHECKED ? 16 : 32;
        int added = 0;
        for (int m = 0; m < a.modeCount; m++) {
            const ModeRecord& mode = a.modes[m];
            if (!all) {
                if (mode.bitsPerPixel != depth) continue;
                bool standard = false;
                for (const auto& s : standardModes) standard |= mode.width == s[0] && mode.height == s[1];
                if (!standard) continue;
            }
            char text[48];
            str_SafeSprintf(text, sizeof(text), "%i x %i x %i", mode.width, mode.height, mode.bitsPerPixel);
            LRESULT item = SendDlgItemMessage(dialog, IDC_CONFIG_MODES, LB_ADDSTRING, 0, (LPARAM)text);
            if (item >= 0) {
                // Filtering makes row and mode index differ: if mode 0 is 640 x 480 x 32 and mode
                // 1 is 800 x 600 x 32, row 0 carries the value 1. OK reads this value back, not
                // the row.
                SendDlgItemMessage(dialog, IDC_CONFIG_MODES, LB_SETITEMDATA, (WPARAM)item, m);
                if (m == kept) select = (int)item;
                if (firstOfDepth < 0 && mode.bitsPerPixel == depth) firstOfDepth = (int)item;
            }
            // Counts modes that passed the filter even if the list box refused the row, so only
            // the filter can trigger the second pass.
            added++;
        }
        // With all modes already shown a second pass could add nothing more, so an adapter without
        // modes ends here too.
        if (added || all) break;
        CheckDlgButton(dialog, IDC_CONFIG_ALLMODES, BST_CHECKED);
    }
    if (select < 0) select = firstOfDepth >= 0 ? firstOfDepth : 0;
    SendDlgItemMessage(dialog, IDC_CONFIG_MODES, LB_SETCURSEL, (WPARAM)select, 0);
}

intptr_t config_VideoDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        // A cancel from an earlier opening would otherwise still stand after OK.
        config.cancelled = 0;
        sysinfo_CenterWindow(dialog, nullptr, 0);
        // At start-up the text table is not loaded yet: the dialog loads it for its labels.
        dialogLoadedTexts = 0;
        // A table that is already loaded belongs to the program, so only one loaded here is marked
        // for freeing in WM_DESTROY.
        if (text_GetCount() == 0) {
            text_SetDebugMode(0);
            dialogLoadedTexts = 1;
        }
        config_SetDialogText(dialog, IDC_CONFIG_ADAPTER_LABEL, TEXT_VIDEO_ADAPTER_ID, "Display adapter:");
        config_SetDialogText(dialog, IDC_CONFIG_MODE_LABEL, TEXT_VIDEO_MODE_ID, "Screen mode:");
        config_SetDialogText(dialog, IDC_CONFIG_ALLMODES, TEXT_VIDEO_ALL_MODES_ID, "Show all modes");
        config_SetDialogText(dialog, IDC_CONFIG_16BIT, TEXT_VIDEO_16BIT_ID, "16-bit colour");
        config_SetDialogText(dialog, IDC_CONFIG_TEXT1, TEXT_VIDEO_HELP1_ID,
                             "Choose the display adapter and the screen mode.");
        config_SetDialogText(dialog, IDC_CONFIG_TEXT2, TEXT_VIDEO_HELP2_ID, "Start with /resetvideo to choose again.");
        config_SetDialogText(dialog, IDOK, TEXT_OK_ID, "OK");
        config_SetDialogText(dialog, IDCANCEL, TEXT_CANCEL_ID, "Cancel");
        SetWindowText(dialog, text_GetTextOr(TEXT_VIDEO_TITLE_ID, "Video Settings"));
        const D3DDeviceList* list = d3d_GetDeviceList();
        for (int i = 0; i < list->adapterCount; i++)
            SendDlgItemMessage(dialog, IDC_CONFIG_ADAPTER, CB_ADDSTRING, 0,
                               (LPARAM)list->adapters[i].identifier.Description);
        int selected = config.adapter >= 0 && config.adapter < list->adapterCount ? config.adapter : 0;
        SendDlgItemMessage(dialog, IDC_CONFIG_ADAPTER, CB_SETCURSEL, (WPARAM)selected, 0);
        // Setting the combo box selection from code sends no CBN_SELCHANGE, so the first fill is
        // called directly, and after the selection because it reads the adapter from there.
        config_FillModeList(dialog);
        return 1;
    }
    case WM_DESTROY:
        if (dialogLoadedTexts) text_Shutdown();
        dialogLoadedTexts = 0;
        return 0;
    case WM_COMMAND: {
        int id = LOWORD(wParam), code = HIWORD(wParam);
        if (id == IDOK) {
            int adapter = (int)SendDlgItemMessage(dialog, IDC_CONFIG_ADAPTER, CB_GETCURSEL, 0, 0);
            int item = (int)SendDlgItemMessage(dialog, IDC_CONFIG_MODES, LB_GETCURSEL, 0, 0);
            // An index below 0 means no selection, and the value already in the record is kept.
            if (adapter >= 0) config.adapter = adapter;
            if (item >= 0)
                config.videoMode =
                    (int32_t)SendDlgItemMessage(dialog, IDC_CONFIG_MODES, LB_GETITEMDATA, (WPARAM)item, 0);
            EndDialog(dialog, IDOK);
            return 1;
        }
        if (id == IDCANCEL) {
            // Adapter and mode are not touched, so a cancelled dialog leaves the record's choice
            // as it was on opening.
            config.cancelled = 1;
            EndDialog(dialog, IDCANCEL);
            return 1;
        }
        // An automatic check box has already changed its state when BN_CLICKED arrives, so the
        // refill sees the new setting.
        if ((id == IDC_CONFIG_ALLMODES || id == IDC_CONFIG_16BIT) && code == BN_CLICKED) {
            config_FillModeList(dialog);
            return 1;
        }
        if (id == IDC_CONFIG_ADAPTER && code == CBN_SELCHANGE) {
            config_FillModeList(dialog);
            return 1;
        }
        return 0;
    }
    default: return 0;
    }
}
