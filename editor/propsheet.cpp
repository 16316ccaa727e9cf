/*
The "Configure Managers" sheet and its list of providers.

Each manager that takes part registers a provider as it starts; the sheet is
made from the list in registration order, and the settings of every
provider load and save together (nothing at all while the command line's
run-clean switch is set).

propsheet_LoadManagerDll is a least form: the managers' resource library is
no part of the editor, so the page templates are the editor's own, defined
here, and "loading" the library hands out this table as the module. A page
asks its template from the module it is given; another module has none.
*/
#include "editor/propsheet.h"

#include "shared/core/cmdline.h"
#include "shared/core/error.h"
#include "shared/core/shutdown.h"

namespace {

constexpr DWORD kCheck = BS_AUTOCHECKBOX | WS_TABSTOP;

const DialogItem kErrorItems[] = {
    {"BUTTON", "Log every report", 1019, 8, 8, 110, 10, kCheck},
    {"BUTTON", "Log errors", 1035, 8, 20, 110, 10, kCheck},
    {"BUTTON", "Show errors", 1021, 8, 32, 110, 10, kCheck},
    {"BUTTON", "Show warnings", 1020, 8, 44, 110, 10, kCheck},
    {"BUTTON", "Show asset reports", 1027, 8, 56, 110, 10, kCheck},
    {"BUTTON", "Show in-game reports", 1028, 8, 68, 110, 10, kCheck},
    {"BUTTON", "Show debug reports", 1029, 8, 80, 110, 10, kCheck},
    {"BUTTON", "Debugger output", 1024, 8, 92, 110, 10, kCheck},
    {"BUTTON", "Flag 0x10000", 1032, 8, 104, 110, 10, kCheck},
    {"BUTTON", "Quit after an error", 1023, 124, 8, 130, 10, kCheck},
    {"BUTTON", "Quit after a warning", 1022, 124, 20, 130, 10, kCheck},
    {"BUTTON", "Quit after an asset report", 1030, 124, 32, 130, 10, kCheck},
    {"BUTTON", "Quietly quit after an error", 1025, 124, 44, 130, 10, kCheck},
    {"BUTTON", "Quietly quit after a warning", 1026, 124, 56, 130, 10, kCheck},
    {"BUTTON", "Quietly quit after an asset report", 1031, 124, 68, 130, 10, kCheck},
    {"BUTTON", "Flag 0x20000", 1033, 124, 80, 130, 10, kCheck},
    {"BUTTON", "Flag 0x40000", 1034, 124, 92, 130, 10, kCheck},
};
const DialogItem kMemoryItems[] = {
    {"BUTTON", "Zero every allocation", 1024, 8, 8, 200, 10, kCheck},
    {"BUTTON", "Fill the pool and freed blocks with 0xDEADBEEF", 1025, 8, 20, 200, 10, kCheck},
    {"BUTTON", "Check every guard on each allocation", 1026, 8, 32, 200, 10, kCheck},
    {"BUTTON", "Log allocations and frees", 1027, 8, 44, 200, 10, kCheck},
    {"BUTTON", "Keep statistics", 1028, 8, 56, 200, 10, kCheck},
};
const DialogItem kTextItems[] = {
    {"BUTTON", "Mark missing texts with \"!\"", 1029, 8, 8, 200, 10, kCheck},
    {"BUTTON", "Show every text as \"!\"", 1030, 8, 20, 200, 10, kCheck},
};
const DialogItem kExceptionItems[] = {
    {"STATIC", "Rows of code bytes:", 1051, 8, 10, 90, 10, 0},
    {"EDIT", "", 1033, 100, 8, 40, 12, ES_NUMBER | WS_TABSTOP},
    {"STATIC", "Stack words:", 1052, 8, 26, 90, 10, 0},
    {"EDIT", "", 1034, 100, 24, 40, 12, ES_NUMBER | WS_TABSTOP},
    {"BUTTON", "Write no exception report", 1050, 8, 44, 200, 10, kCheck},
};
const DialogItem kModelItems[] = {
    {"BUTTON", "Flag 0x1", 1035, 8, 8, 200, 10, kCheck},
    {"BUTTON", "Flag 0x2", 1036, 8, 20, 200, 10, kCheck},
    {"BUTTON", "Flag 0x4", 1034, 8, 32, 200, 10, kCheck},
};
const DialogItem kTerrainItems[] = {
    {"BUTTON", "Option 0x1", 1040, 8, 8, 200, 10, kCheck},   {"BUTTON", "Option 0x2", 1041, 8, 20, 200, 10, kCheck},
    {"BUTTON", "Option 0x4", 1042, 8, 32, 200, 10, kCheck},  {"BUTTON", "Option 0x8", 1043, 8, 44, 200, 10, kCheck},
    {"BUTTON", "Option 0x10", 1044, 8, 56, 200, 10, kCheck},
};

#define PROPSHEET_ITEMS(items) items, (int)(sizeof items / sizeof items[0])
const DialogTemplate kTemplates[] = {
    {PROPSHEET_PAGE_ERROR, "Error Manager", 0, 0, 0, 260, 120, PROPSHEET_ITEMS(kErrorItems)},
    {PROPSHEET_PAGE_MEMORY, "Memory Manager", 0, 0, 0, 260, 120, PROPSHEET_ITEMS(kMemoryItems)},
    {PROPSHEET_PAGE_TEXT, "Text Manager", 0, 0, 0, 260, 120, PROPSHEET_ITEMS(kTextItems)},
    {PROPSHEET_PAGE_EXCEPTION, "Exception Manager", 0, 0, 0, 260, 120, PROPSHEET_ITEMS(kExceptionItems)},
    {PROPSHEET_PAGE_MODEL, "Model Manager", 0, 0, 0, 260, 120, PROPSHEET_ITEMS(kModelItems)},
    {PROPSHEET_PAGE_TERRAIN, "Terrain Options", 0, 0, 0, 260, 120, PROPSHEET_ITEMS(kTerrainItems)},
};
#undef PROPSHEET_ITEMS

struct PropSheetData {
    const PropSheetProvider* providers[PROPSHEET_MAX_PAGES];
    int count;
    HMODULE managerDll;
    HWND sheet;
};
PropSheetData ps;

// The module handle the least form hands out: the template table itself.
HMODULE propsheet_TableHandle(void) { return (HMODULE)(uintptr_t)kTemplates; }

// The sheet is still open: a window whose sheet was not closed.
int propsheet_SheetOpen(HWND sheet) {
    return sheet && IsWindow(sheet) && SendMessage(sheet, PSM_GETCURRENTPAGEHWND, 0, 0) != 0;
}

}  // namespace

void propsheet_RegisterPage(const PropSheetProvider* provider) {
    if (!provider || !provider->createPage) return;
    if (ps.count >= PROPSHEET_MAX_PAGES) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "Register Property Sheet Page", "Too many property sheet pages");
        return;
    }
    ps.providers[ps.count++] = provider;
}

HWND propsheet_ShowConfigureManagers(HINSTANCE instance, HWND parent) {
    // F5 again brings the open sheet forward: a second one would lose the first.
    if (propsheet_SheetOpen(ps.sheet)) {
        ShowWindow(ps.sheet, SW_SHOW);
        SetForegroundWindow(ps.sheet);
        return ps.sheet;
    }
    HPROPSHEETPAGE pages[PROPSHEET_MAX_PAGES];
    int made = 0;
    for (int i = 0; i < ps.count; i++) {
        HPROPSHEETPAGE page = ps.providers[i]->createPage(instance, ps.managerDll);
        if (page) pages[made++] = page;
    }
    if (!made) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "Configure Managers", "The managers' settings pages could not be found");
        ps.sheet = nullptr;
        return nullptr;
    }
    PROPSHEETHEADER header{};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_MODELESS;
    header.hwndParent = parent;
    header.hInstance = instance;
    header.pszCaption = "Configure Managers";
    header.nPages = (UINT)made;
    header.nStartPage = 0;
    header.phpage = pages;
    INT_PTR sheet = PropertySheet(&header);
    // The sheet keeps copies of the pages: the handles go.
    for (int i = 0; i < made; i++) DestroyPropertySheetPage(pages[i]);
    ps.sheet = sheet == -1 ? nullptr : (HWND)sheet;
    return ps.sheet;
}

void propsheet_LoadAllSettings(void) {
    if (cmdline_GetRunClean()) return;
    for (int i = 0; i < ps.count; i++)
        if (ps.providers[i]->loadSettings) ps.providers[i]->loadSettings();
}

void propsheet_SaveAllSettings(void) {
    if (cmdline_GetRunClean()) return;
    for (int i = 0; i < ps.count; i++)
        if (ps.providers[i]->saveSettings) ps.providers[i]->saveSettings();
}

void propsheet_CheckBoxToFlag(HWND page, int control, uint32_t* flags, uint32_t bit) {
    if (!flags) return;
    if (IsDlgButtonChecked(page, control) == BST_CHECKED)
        *flags |= bit;
    else
        *flags &= ~bit;
}

int propsheet_LoadManagerDll(void) {
    for (const DialogTemplate& t : kTemplates) windlg_RegisterTemplate(&t);
    ps.managerDll = propsheet_TableHandle();
    shutdown_Register(propsheet_FreeManagerDll);
    return 1;
}

HMODULE propsheet_GetManagerDll(void) { return ps.managerDll; }

void propsheet_FreeManagerDll(void) { ps.managerDll = nullptr; }

const DialogTemplate* propsheet_FindTemplate(HMODULE resources, int id) {
    if (!resources || resources != propsheet_TableHandle()) return nullptr;
    for (const DialogTemplate& t : kTemplates)
        if (t.id == id) return windlg_FindTemplate(id) == &t ? &t : nullptr;
    return nullptr;
}

int propsheet_GetProviderCount(void) { return ps.count; }

const PropSheetProvider* propsheet_GetProvider(int index) {
    return index >= 0 && index < ps.count ? ps.providers[index] : nullptr;
}

void propsheet_Reset(void) {
    ps.count = 0;
    ps.sheet = nullptr;
}
