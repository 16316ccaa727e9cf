/*
optionsinfo.cpp

The Info page of the options window and its system report (see optionsinfo.h).

The report is built fresh each time from the system record, the processor
tests, the program's title, the local address and the device layer, so the
list and the file always say the same thing. Texts of the text table are
data: a text that asks for a name or a number is filled without being used
as a printf format, and the numbered ones through the positional markers.
The file goes through a temporary name so that a failed write never leaves
a half report in place of the last good one.
*/
#include "game/frontend/optionsinfo.h"
#include "game/frontend/frontend.h"
#include "game/frontend/imports.h"
#include "game/frontend/options.h"
#include "game/frontend/patchcheck.h"
#include "game/play/imports.h"  // the main states

#include <cstdio>
#include <cstring>

#include "game/ui/rwin.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinlist.h"
#include "game/ui/rwinutil.h"
#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/str.h"
#include "shared/core/sysinfo.h"
#include "shared/core/text.h"
#include "shared/core/textids.h"
#include "shared/render/d3d.h"

namespace {

OptionsCpuInfoFn cpuInfoSource;

// Text ids of the report.
constexpr int kYesText = 2, kNoText = 3;
constexpr int kPageTitleText = 81;
constexpr int kProgramHeading = 391, kSystemHeading = 392;
constexpr int kMemoryText = 402, kPageFileText = 403;
constexpr int kProcessorHeading = 404, kProcessorCountText = 405, kVendorText = 406, kFamilyText = 407;
constexpr int kNetworkHeading = 410, kGraphicsHeading = 411, kDeviceText = 412, kTexturesText = 413;
constexpr int kWrittenText = 414, kNotWrittenText = 415;
constexpr int kSpeedText = 1815;
constexpr int kFeatureTexts = 1816;  // hyper-threading, MMX, MMX ext., SSE, SSE2, 3DNow!, 3DNow! ext.

// The page.
constexpr int kListX = 0, kListY = 30, kListWidth = 560, kListHeight = 320;
constexpr uint32_t kListBackground = 0x80000000u;
constexpr int kListFont = 2;
constexpr int kWrapMargin = 20;
constexpr int kTitleFont = 5;
constexpr uint32_t kTitleColour = 0xFF1B3247u;

void options_ReadCpuInfo(CpuInfo* info) {
    memset(info, 0, sizeof(*info));
    if (cpuInfoSource)
        cpuInfoSource(info);
    else
        sysinfo_GetCpuInfo(info);
    info->vendor[sizeof(info->vendor) - 1] = 0;
    info->servicePack[sizeof(info->servicePack) - 1] = 0;
}

const char* options_Text(int id) {
    const char* text = text_GetText(id);
    return text ? text : "";
}

// A text with one %s or one %i of the table filled in.
void options_EmitData(RWin* list, int file, const char* prefix, int id, const char* string, int number) {
    char filled[OPTIONS_INFO_LINE_SIZE], line[OPTIONS_INFO_LINE_SIZE];
    str_FormatDataText(filled, sizeof(filled), options_Text(id), string, number);
    str_SafeCopy(line, prefix, sizeof(line));
    str_SafeCat(line, filled, sizeof(line));
    options_AddInfoText(list, file, line, OPTIONS_INFO_VALUE);
}

// A text with its %1.. markers filled with numbers.
void options_EmitNumbers(RWin* list, int file, int id, int count, const int64_t* numbers) {
    char digits[9][24];
    const char* args[9];
    for (int i = 0; i < count && i < 9; i++) {
        snprintf(digits[i], sizeof(digits[i]), "%lld", (long long)numbers[i]);
        args[i] = digits[i];
    }
    char line[OPTIONS_INFO_LINE_SIZE];
    str_FormatPositionalV(line, sizeof(line), options_Text(id), count, args);
    options_AddInfoText(list, file, line, OPTIONS_INFO_VALUE);
}

void options_Heading(RWin* list, int file, int id) {
    options_AddInfoText(list, file, options_Text(id), OPTIONS_INFO_HEADING);
}
void options_Blank(RWin* list, int file) { options_AddInfoText(list, file, "", OPTIONS_INFO_BLANK); }

void options_PageCommand(int64_t id) {
    if (id == OPTIONS_BUTTON_UPDATE) {
        patch_CheckForUpdate(0);
    } else if (id == OPTIONS_BUTTON_SYSINFO) {
        int written = options_WriteSystemInfo();
        rwin_MessageBox(nullptr, options_Text(written ? kWrittenText : kNotWrittenText), "", RWIN_MB_OK, nullptr);
    }
}

void options_InfoCreate(RWin* page) {
    RWinDesc desc;
    memset(&desc, 0, sizeof(desc));
    desc.parent = page;
    desc.id = OPTIONS_INFO_LIST_ID;
    desc.flags = RWF_VISIBLE;
    desc.x = kListX;
    desc.y = kListY;
    desc.width = kListWidth;
    desc.height = kListHeight;
    desc.backgroundColour = kListBackground;
    desc.font = kListFont;
    desc.itemColour = options_InfoItemColour;
    RWin* list = rwin_CreateWindow(RWIN_KIND_LISTBOX, &desc);
    if (list) options_BuildSystemInfo(list, 0);
}
}  // namespace

void options_SetCpuInfoSource(OptionsCpuInfoFn source) { cpuInfoSource = source; }

uint32_t options_InfoItemColour(int64_t itemData, int32_t) { return (uint32_t)itemData; }

void options_AddInfoText(RWin* list, int file, const char* text, uint32_t colour) {
    if (!text) text = "";
    if (list) {
        // The wrap's lines live in a shared buffer: copy each before the toolkit formats again.
        const RWinWrapLayout* wrap = rwin_WrapText(list->font, text, list->width - kWrapMargin, 0);
        int count = wrap->lineCount;
        if (count == 0) {
            int index = (int)rwin_SendMessage(list, RWM_LB_ADDITEM, (int64_t)(intptr_t) "", 0);
            rwin_SendMessage(list, RWM_LB_SETDATA, index, (int64_t)colour);
            return;
        }
        // Each row packed after the last, with its indent; a text is at most a line's size, so the
        // room for it twice over holds every row and its indent.
        char rows[OPTIONS_INFO_LINE_SIZE * 3];
        int starts[RWIN_WRAP_LINES];
        int used = 0, rowCount = 0;
        for (int n = 0; n < count && used < (int)sizeof(rows) - 1; n++) {
            starts[rowCount++] = used;
            int room = (int)sizeof(rows) - used;
            if (n > 0 && text[0] == ' ')
                str_SafeSprintf(rows + used, room, "  %s", wrap->lines[n]);
            else
                str_SafeCopy(rows + used, wrap->lines[n], room);
            used += (int)strlen(rows + used) + 1;
        }
        for (int n = 0; n < rowCount; n++) {
            int index = (int)rwin_SendMessage(list, RWM_LB_ADDITEM, (int64_t)(intptr_t)(rows + starts[n]), 0);
            rwin_SendMessage(list, RWM_LB_SETDATA, index, (int64_t)colour);
        }
    } else if (file) {
        const RWinWrapLayout* wrap = rwin_WrapText(OPTIONS_INFO_FILE_FONT, text, OPTIONS_INFO_FILE_WIDTH, 0);
        if (wrap->lineCount == 0) file_Printf(file, "\n");
        for (int n = 0; n < wrap->lineCount; n++) file_Printf(file, "%s\n", wrap->lines[n]);
    }
}

void options_FormatWindowsVersion(const CpuInfo* info, char* out, int size) {
    int name = -1;
    if (info->platformID == SYSINFO_PLATFORM_WIN32_WINDOWS) {
        name = TEXT_OS_WINDOWS_9X_ID;
        if (info->minorVersion == 0) name = TEXT_OS_WINDOWS_95_ID;
        if (info->minorVersion == 10) name = TEXT_OS_WINDOWS_98_ID;
        if (info->minorVersion == 90) name = TEXT_OS_WINDOWS_ME_ID;
    } else if (info->platformID == SYSINFO_PLATFORM_WIN32_NT) {
        name = TEXT_OS_WINDOWS_NT_ID;
        if (info->minorVersion == 0) name = info->majorVersion == 4 ? TEXT_OS_WINDOWS_NT4_ID : TEXT_OS_WINDOWS_2000_ID;
        if (info->minorVersion == 1) name = TEXT_OS_WINDOWS_XP_ID;
    }
    if (name >= 0) {
        str_SafeSprintf(out, size, "  %s (%i.%i) %s", options_Text(name), info->majorVersion, info->minorVersion,
                        info->servicePack);
        return;
    }
    char major[16], minor[16];
    snprintf(major, sizeof(major), "%i", info->majorVersion);
    snprintf(minor, sizeof(minor), "%i", info->minorVersion);
    str_FormatPositional(out, size, options_Text(TEXT_OS_VERSION_ID), 3, major, minor, info->servicePack);
}

/*
options_BuildSystemInfo

The report, heading by heading, in the order support reads it.
*/
void options_BuildSystemInfo(RWin* list, int file) {
    if (list)
        rwin_SendMessage(list, RWM_LB_CLEAR, 0, 0);
    else if (!file)
        return;
    CpuInfo info;
    options_ReadCpuInfo(&info);
    char line[OPTIONS_INFO_LINE_SIZE];

    options_Heading(list, file, kProgramHeading);
    str_SafeSprintf(line, sizeof(line), "  %s", frontendimports_Get()->getTitle());
    options_AddInfoText(list, file, line, OPTIONS_INFO_VALUE);
    str_SafeSprintf(line, sizeof(line), "  %s", options_Text(TEXT_ABOUT_ID));
    options_AddInfoText(list, file, line, OPTIONS_INFO_VALUE);
    options_Blank(list, file);

    options_Heading(list, file, kSystemHeading);
    options_FormatWindowsVersion(&info, line, sizeof(line));
    options_AddInfoText(list, file, line, OPTIONS_INFO_VALUE);
    const int64_t memory[] = {(int64_t)(info.totalPhys >> 20), (int64_t)(info.availPhys >> 20)};
    options_EmitNumbers(list, file, kMemoryText, 2, memory);
    const int64_t pageFile[] = {(int64_t)(info.totalPageFile >> 20), (int64_t)(info.availPageFile >> 20)};
    options_EmitNumbers(list, file, kPageFileText, 2, pageFile);
    options_Blank(list, file);

    options_Heading(list, file, kProcessorHeading);
    options_EmitData(list, file, "", kProcessorCountText, nullptr, info.processorCount);
    options_EmitData(list, file, "", kVendorText, info.vendor, 0);
    const int64_t identity[] = {info.family, info.model, info.stepping};
    options_EmitNumbers(list, file, kFamilyText, 3, identity);
    options_EmitData(list, file, "  ", kSpeedText, nullptr, (int)sysinfo_GetCpuSpeed());
    const int features[] = {sysinfo_CountHyperThreads() != 0,
                            sysinfo_HasMMX(),
                            sysinfo_HasMMXExtensions(),
                            sysinfo_HasSSE(),
                            sysinfo_HasSSE2(),
                            sysinfo_Has3DNow(),
                            sysinfo_Has3DNowExtensions()};
    for (int i = 0; i < (int)(sizeof(features) / sizeof(features[0])); i++)
        options_EmitData(list, file, "  ", kFeatureTexts + i, options_Text(features[i] ? kYesText : kNoText), 0);
    options_Blank(list, file);

    options_Heading(list, file, kNetworkHeading);
    uint32_t address = frontendimports_Get()->getLocalAddress();
    str_SafeSprintf(line, sizeof(line), "  IP: %i.%i.%i.%i", (int)(address >> 24) & 0xFF, (int)(address >> 16) & 0xFF,
                    (int)(address >> 8) & 0xFF, (int)address & 0xFF);
    options_AddInfoText(list, file, line, OPTIONS_INFO_VALUE);
    options_Blank(list, file);

    options_Heading(list, file, kGraphicsHeading);
    const DeviceLayerState* device = d3d_GetData();
    options_EmitData(list, file, "", kDeviceText, device->deviceDescription, 0);
    const int64_t textures[] = {device->caps.MaxSimultaneousTextures, device->caps.MaxTextureBlendStages};
    options_EmitNumbers(list, file, kTexturesText, 2, textures);
}

int options_WriteSystemInfo(void) {
    int file = file_OpenReplacing(OPTIONS_INFO_FILE, FILE_WRITE_TEXT);
    if (!file) {
        REPORT(ERROR_LEVEL_WARNING, "options_WriteSystemInfo(): could not open %s", OPTIONS_INFO_FILE);
        return 0;
    }
    options_BuildSystemInfo(nullptr, file);
    if (!file_CloseReplacing(file, 1)) {
        REPORT(ERROR_LEVEL_WARNING, "options_WriteSystemInfo(): %s was not written; the old one stays",
               OPTIONS_INFO_FILE);
        return 0;
    }
    return 1;
}

int64_t options_InfoPageProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE: options_InfoCreate(window); break;
    case RWM_DRAW: rwin_DrawText(window, kTitleFont, options_Text(kPageTitleText), 0, 0, kTitleColour, 0); break;
    case RWM_COMMAND:
        // The row's buttons are told to every page; this one answers only while shown.
        if (rwin_IsShown(window)) options_PageCommand(a);
        break;
    case RWM_SHOW:
        if (a == RWIN_SHOW) options_ShowPageButtons(window, 0);
        break;
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}
