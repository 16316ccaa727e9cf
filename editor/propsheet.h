// The "Configure Managers" sheet: the engine managers that take part hand
// over a provider (make the page, load and save the settings), the sheet is
// built from the list, and all settings load or save at once. The page
// templates come from the managers' resource module (propsheet_LoadManagerDll).
#pragma once
#include "platform/win32/winsheet.h"

constexpr int PROPSHEET_MAX_PAGES = 19;

struct PropSheetProvider {
    HPROPSHEETPAGE (*createPage)(HINSTANCE instance, HMODULE resources);
    void (*loadSettings)(void);  // may be null
    void (*saveSettings)(void);  // may be null
};

// The page templates of the resource module.
enum : int {
    PROPSHEET_PAGE_ERROR = 105,
    PROPSHEET_PAGE_MEMORY = 106,
    PROPSHEET_PAGE_TEXT = 107,
    PROPSHEET_PAGE_EXCEPTION = 108,
    PROPSHEET_PAGE_MODEL = 109,
    PROPSHEET_PAGE_TERRAIN = 112,
};

// Keeps a reference to the provider (the manager owns it). One without a
// create function is ignored; a twentieth is reported and dropped.
void propsheet_RegisterPage(const PropSheetProvider* provider);
// Every provider's page, then the modeless sheet over parent, first page
// current; the sheet's window. A sheet still open is brought forward and
// returned instead of opening a second one. Null when no page could be made
// (reported).
HWND propsheet_ShowConfigureManagers(HINSTANCE instance, HWND parent);
void propsheet_LoadAllSettings(void);
void propsheet_SaveAllSettings(void);
// Sets bit in *flags when the check box is ticked, else clears it.
void propsheet_CheckBoxToFlag(HWND page, int control, uint32_t* flags, uint32_t bit);

// The resource module holding the page templates; its free goes on the
// shutdown list. 0 when it could not be loaded.
int propsheet_LoadManagerDll(void);
HMODULE propsheet_GetManagerDll(void);
void propsheet_FreeManagerDll(void);
// The template id of the resource module (null for another module, or an id it lacks).
const DialogTemplate* propsheet_FindTemplate(HMODULE resources, int id);

// The list: how many providers, and the one at index (null out of range).
int propsheet_GetProviderCount(void);
const PropSheetProvider* propsheet_GetProvider(int index);
// Forgets the providers and the sheet (a fresh start of the editor).
void propsheet_Reset(void);
