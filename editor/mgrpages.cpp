// The engine managers' settings pages (see mgrpages.h). One procedure serves
// every page, driven by the page's table of check boxes and its pending copy;
// the crash report's page adds its two number fields.
#include "editor/mgrpages.h"

#include <cstdlib>

#include "shared/core/error.h"
#include "shared/core/except.h"
#include "shared/core/mem.h"
#include "shared/core/registry.h"
#include "shared/core/text.h"
#include "shared/world/modelmgr.h"
#include "shared/world/terrainedit.h"

namespace {

// Control numbers are local to one page's dialog, so they repeat between tables: 1024 is bit
// 0x100000 on the error page and bit 0x1 on the memory page.
struct CheckBit {
    int control;
    uint32_t bit;
};

const CheckBit kErrorChecks[] = {{1019, 0x1},     {1035, 0x80000}, {1021, 0x2},      {1020, 0x4},    {1027, 0x8},
                                 {1028, 0x10},    {1029, 0x20},    {1024, 0x100000}, {1023, 0x40},   {1022, 0x80},
                                 {1030, 0x100},   {1025, 0x1000},  {1026, 0x2000},   {1031, 0x4000}, {1032, 0x10000},
                                 {1033, 0x20000}, {1034, 0x40000}};
const CheckBit kExceptionChecks[] = {{1050, ERROR_EXCEPT_NO_REPORT}};
const CheckBit kMemoryChecks[] = {{1024, 0x1}, {1025, 0x2}, {1026, 0x4}, {1027, 0x8}, {1028, 0x10}};
const CheckBit kTextChecks[] = {{1029, 0x1}, {1030, 0x2}};
const CheckBit kModelChecks[] = {{1035, 0x1}, {1036, 0x2}, {1034, 0x4}};
const CheckBit kTerrainChecks[] = {{1040, 0x1}, {1041, 0x2}, {1042, 0x4}, {1043, 0x8}, {1044, 0x10}};

// Other pages use these two numbers for check boxes, so Fill and Read test the template before
// they touch them.
constexpr int kEditRows = 1033, kEditWords = 1034;
constexpr int kNumberChars = 3;  // the crash report's fields read at most three digits

// What sets one page apart from another; CreatePage and PageProc are shared and take the rest from
// here. take may be null, which CreatePage tests, but apply is called untested and must be set.
struct PageDef {
    int templateId;
    const char* title;
    const CheckBit* checks;
    int checkCount;
    DLGPROC proc;
    void (*take)(void);   // the pending copy from the live manager
    void (*apply)(void);  // the pending copy into the live manager
};

// The pending copies are static and outlive a sheet. A page made again starts by overwriting its
// copy through take; the model page is the exception, guarded by modelTaken.
struct MgrPagesData {
    uint32_t error, memory, text, model, terrain;
    uint32_t exceptionFlags;
    int exceptionRows, exceptionWords;
    int writingNumbers;  // the exception page fills its fields: their changes are not the user's
    int modelTaken;
};
MgrPagesData mp;

// The reporter's settings under the editor's key (a missing value leaves them as they are).
void LoadError(void) {
    if (registry_ValueExists("ErrorManagerFlags")) error_SetSettingsFlags(registry_ReadDword("ErrorManagerFlags"));
}
// Reads the live flags and not the pending copy, so what is stored is what was last applied. The
// mask keeps bits outside the settings out of the registry.
void SaveError(void) { registry_WriteDword("ErrorManagerFlags", error_GetFlags() & ERROR_SETTINGS_BITS); }

void TakeError(void) { mp.error = error_GetFlags() & ERROR_SETTINGS_BITS; }
void ApplyError(void) { error_SetSettingsFlags(mp.error); }
void TakeException(void) {
    const ErrorExceptionSettings* e = error_GetExceptionSettings();
    mp.exceptionRows = e->codeRows;
    mp.exceptionWords = e->stackWords;
    mp.exceptionFlags = e->flags;
}
void ApplyException(void) {
    error_SetCodeDumpSize(mp.exceptionRows);
    error_SetStackDumpSize(mp.exceptionWords);
    error_SetExceptionFlags(mp.exceptionFlags);
}
void TakeMemory(void) { mp.memory = mem_GetFlags() & MEM_SETTINGS_BITS; }
void ApplyMemory(void) { mem_SetSettingsFlags(mp.memory); }
void TakeText(void) { mp.text = (uint32_t)text_GetDebugMode(); }
void ApplyText(void) { text_SetStoredDebugFlags((int)mp.text); }
void TakeModel(void) { mp.model = modelmgr_GetFlags(); }
void ApplyModel(void) { modelmgr_SetFlags(mp.model); }
void TakeTerrain(void) { mp.terrain = terrain_GetOptions(); }
void ApplyTerrain(void) { terrain_SetOptions(mp.terrain); }

// Gives a table and its row count as two initialisers: kTextChecks has two rows, so it yields
// kTextChecks, 2. It needs the array itself, since sizeof of a pointer would give a wrong count.
#define MGRPAGES_CHECKS(table) table, (int)(sizeof table / sizeof table[0])
const PageDef kError = {PROPSHEET_PAGE_ERROR,   "Error Manager", MGRPAGES_CHECKS(kErrorChecks),
                        mgrpages_ErrorPageProc, TakeError,       ApplyError};
const PageDef kException = {PROPSHEET_PAGE_EXCEPTION,   "Exception Manager", MGRPAGES_CHECKS(kExceptionChecks),
                            mgrpages_ExceptionPageProc, TakeException,       ApplyException};
const PageDef kMemory = {PROPSHEET_PAGE_MEMORY,   "Memory Manager", MGRPAGES_CHECKS(kMemoryChecks),
                         mgrpages_MemoryPageProc, TakeMemory,       ApplyMemory};
const PageDef kText = {PROPSHEET_PAGE_TEXT,   "Text Manager", MGRPAGES_CHECKS(kTextChecks),
                       mgrpages_TextPageProc, TakeText,       ApplyText};
// take is null so that CreatePage leaves mp.model alone; mgrpages_ModelPageProc calls TakeModel
// instead.
const PageDef kModel = {PROPSHEET_PAGE_MODEL,   "Model Manager", MGRPAGES_CHECKS(kModelChecks),
                        mgrpages_ModelPageProc, nullptr,         ApplyModel};
const PageDef kTerrain = {PROPSHEET_PAGE_TERRAIN,   "Terrain Options", MGRPAGES_CHECKS(kTerrainChecks),
                          mgrpages_TerrainPageProc, TakeTerrain,       ApplyTerrain};
#undef MGRPAGES_CHECKS

const PropSheetProvider kErrorProvider = {mgrpages_CreateErrorPage, LoadError, SaveError};
const PropSheetProvider kExceptionProvider = {mgrpages_CreateExceptionPage, except_LoadSettings, except_SaveSettings};
const PropSheetProvider kMemoryProvider = {mgrpages_CreateMemoryPage, mem_LoadSettings, mem_SaveSettings};
const PropSheetProvider kTextProvider = {mgrpages_CreateTextPage, text_LoadSettings, text_SaveSettings};
// With neither loader nor saver, this provider brings the model flags to the live manager but
// stores nothing.
const PropSheetProvider kModelProvider = {mgrpages_CreateModelPage, nullptr, nullptr};
const PropSheetProvider kTerrainProvider = {mgrpages_CreateTerrainPage, terrain_LoadSettings, terrain_SaveSettings};

// The flag word that a page's check boxes edit. Terrain is the default case, so a new page without
// a case of its own would edit the terrain options.
uint32_t* Pending(const PageDef& def) {
    switch (def.templateId) {
    case PROPSHEET_PAGE_ERROR: return &mp.error;
    case PROPSHEET_PAGE_EXCEPTION: return &mp.exceptionFlags;
    case PROPSHEET_PAGE_MEMORY: return &mp.memory;
    case PROPSHEET_PAGE_TEXT: return &mp.text;
    case PROPSHEET_PAGE_MODEL: return &mp.model;
    default: return &mp.terrain;
    }
}

// Null when the template is missing or Windows cannot make the page. The template is looked for
// first, so a missing one leaves the pending copy untouched. The handle is the caller's, to put in
// a sheet or destroy.
HPROPSHEETPAGE CreatePage(const PageDef& def, HINSTANCE instance, HMODULE resources) {
    if (!propsheet_FindTemplate(resources, def.templateId)) return nullptr;
    if (def.take) def.take();
    PROPSHEETPAGE page{};
    page.dwSize = sizeof page;
    page.dwFlags = PSP_USETITLE;
    page.hInstance = instance;
    page.pszTemplate = MAKEINTRESOURCE(def.templateId);
    page.pszTitle = def.title;
    page.pfnDlgProc = def.proc;
    return CreatePropertySheetPage(&page);
}

// GetDlgItemText cuts the text to the buffer, three characters and the end, so 1234 is read as
// 123. An empty field gives 0.
int ReadNumber(HWND page, int control) {
    char text[kNumberChars + 1] = "";
    GetDlgItemText(page, control, text, sizeof text);
    return atoi(text);
}

// Setting a check box from code sends no BN_CLICKED, but SetDlgItemInt makes the field send
// EN_CHANGE before it returns. writingNumbers is therefore raised around the two calls, for
// PageProc to see.
void Fill(HWND page, const PageDef& def) {
    const uint32_t flags = *Pending(def);
    for (int i = 0; i < def.checkCount; i++)
        CheckDlgButton(page, def.checks[i].control, (flags & def.checks[i].bit) ? BST_CHECKED : BST_UNCHECKED);
    if (def.templateId != PROPSHEET_PAGE_EXCEPTION) return;
    mp.writingNumbers = 1;
    SetDlgItemInt(page, kEditRows, (UINT)mp.exceptionRows, FALSE);
    SetDlgItemInt(page, kEditWords, (UINT)mp.exceptionWords, FALSE);
    mp.writingNumbers = 0;
}

// The reverse of Fill, run when the page loses activation. It changes the pending copy alone; the
// live manager waits for PSN_APPLY.
void Read(HWND page, const PageDef& def) {
    uint32_t* flags = Pending(def);
    for (int i = 0; i < def.checkCount; i++)
        propsheet_CheckBoxToFlag(page, def.checks[i].control, flags, def.checks[i].bit);
    if (def.templateId != PROPSHEET_PAGE_EXCEPTION) return;
    mp.exceptionRows = ReadNumber(page, kEditRows);
    mp.exceptionWords = ReadNumber(page, kEditWords);
}

// The sheet sends PSN_KILLACTIVE to the page in front before PSN_APPLY, so Read has stored the
// controls by the time apply uses the pending copy. A page that was never shown has no window and
// gets no PSN_APPLY, so its manager is left as it is.
INT_PTR PageProc(const PageDef& def, HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NOTIFY && lParam) {
        const NMHDR* header = (const NMHDR*)lParam;
        switch (header->code) {
        case PSN_SETACTIVE:
            Fill(page, def);
            SetWindowLongPtr(page, DWLP_MSGRESULT, 0);
            return 0;
        case PSN_KILLACTIVE:
            Read(page, def);
            // FALSE lets the page go: the values are taken as they stand, with no check that could
            // hold the user here.
            SetWindowLongPtr(page, DWLP_MSGRESULT, FALSE);
            return 0;
        case PSN_APPLY:
            // Must come before the save, because savers such as SaveError read the live manager.
            // Each page that has been shown gets its own PSN_APPLY, so the save runs once per such
            // page and the last one has all the changes.
            def.apply();
            propsheet_SaveAllSettings();
            SetWindowLongPtr(page, DWLP_MSGRESULT, PSNRET_NOERROR);
            return 1;
        default: return 0;
        }
    }
    if (message == WM_COMMAND) {
        const int code = HIWORD(wParam);
        // Changes made by Fill are left out, or merely showing the exception page would count as
        // an edit.
        const int editChange = def.templateId == PROPSHEET_PAGE_EXCEPTION && code == EN_CHANGE && !mp.writingNumbers;
        // PSM_CHANGED enables the sheet's Apply button; the values are not read until
        // PSN_KILLACTIVE.
        if (code == BN_CLICKED || editChange) SendMessage(GetParent(page), PSM_CHANGED, (WPARAM)page, 0);
    }
    return 0;
}

}  // namespace

void mgrpages_RegisterErrorPage(void) { propsheet_RegisterPage(&kErrorProvider); }
void mgrpages_RegisterExceptionPage(void) { propsheet_RegisterPage(&kExceptionProvider); }
void mgrpages_RegisterMemoryPage(void) { propsheet_RegisterPage(&kMemoryProvider); }
void mgrpages_RegisterTextPage(void) { propsheet_RegisterPage(&kTextProvider); }
void mgrpages_RegisterModelPage(void) { propsheet_RegisterPage(&kModelProvider); }
void mgrpages_RegisterTerrainPage(void) { propsheet_RegisterPage(&kTerrainProvider); }

HPROPSHEETPAGE mgrpages_CreateErrorPage(HINSTANCE instance, HMODULE resources) {
    return CreatePage(kError, instance, resources);
}
HPROPSHEETPAGE mgrpages_CreateExceptionPage(HINSTANCE instance, HMODULE resources) {
    return CreatePage(kException, instance, resources);
}
HPROPSHEETPAGE mgrpages_CreateMemoryPage(HINSTANCE instance, HMODULE resources) {
    return CreatePage(kMemory, instance, resources);
}
HPROPSHEETPAGE mgrpages_CreateTextPage(HINSTANCE instance, HMODULE resources) {
    return CreatePage(kText, instance, resources);
}
HPROPSHEETPAGE mgrpages_CreateModelPage(HINSTANCE instance, HMODULE resources) {
    return CreatePage(kModel, instance, resources);
}
HPROPSHEETPAGE mgrpages_CreateTerrainPage(HINSTANCE instance, HMODULE resources) {
    return CreatePage(kTerrain, instance, resources);
}

// A DLGPROC gets no argument that names its page, so each wrapper binds one PageDef and hands on
// to PageProc.
INT_PTR mgrpages_ErrorPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    return PageProc(kError, page, message, wParam, lParam);
}
INT_PTR mgrpages_ExceptionPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    return PageProc(kException, page, message, wParam, lParam);
}
INT_PTR mgrpages_MemoryPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    return PageProc(kMemory, page, message, wParam, lParam);
}
INT_PTR mgrpages_TextPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    return PageProc(kText, page, message, wParam, lParam);
}
INT_PTR mgrpages_ModelPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    // The model page takes its copy once, on the first message it ever hears, and keeps it.
    if (!mp.modelTaken) {
        // Done ahead of PageProc, so that PSN_SETACTIVE cannot fill the boxes from the zeroed
        // static copy.
        TakeModel();
        mp.modelTaken = 1;
    }
    return PageProc(kModel, page, message, wParam, lParam);
}
INT_PTR mgrpages_TerrainPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    return PageProc(kTerrain, page, message, wParam, lParam);
}
