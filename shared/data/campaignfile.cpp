// Campaign mission list files.
//
// The keyword reader hands each statement line over as tokens; the line
// callback fills the target record. The record has room for missions 0 to
// 23 only, so a "BeginMission" outside that range is refused (reported, and
// the mission keywords up to the next "BeginMission" are skipped) and a
// "NumMissions" outside 0 to 24 is refused as well; the writer never walks
// past the 24 missions whatever count a caller has put in the record.
#include "shared/data/campaignfile.h"

#include <strings.h>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/mem.h"
#include "shared/core/str.h"

namespace {

struct CampaignFileState {
    CampaignMissionList* target;
    int current;  // current mission, -1 after a refused "BeginMission"
    const char* path;
};

CampaignFileState cf;

const char* Token(const FileTokenLine* t, int i) { return i < t->count ? t->tokens[i] : ""; }

int Number(const FileTokenLine* t, int i) { return (int)strtol(Token(t, i), nullptr, 10); }

// Appends to the text at `at`; -1 once it does not fit.
__attribute__((format(printf, 4, 5))) int Append(char* out, int capacity, int at, const char* format, ...) {
    if (at < 0) return at;
    va_list args;
    va_start(args, format);
    int n = vsnprintf(out + at, (size_t)(capacity - at), format, args);
    va_end(args);
    return n < 0 || n >= capacity - at ? -1 : at + n;
}

void Refuse(const char* what, int value) {
    REPORT(ERROR_LEVEL_WARNING, "campaignfile_Read(): %s %i out of range in %s", what, value, cf.path ? cf.path : "");
}

}  // namespace

/*
==================
campaignfile_LineCB

Go on for every known keyword and at the end of the file; stop at an
unknown keyword.
==================
*/
static int campaignfile_LineCB(const FileTokenLine* t, int lineNumber) {
    (void)lineNumber;
    if (!t || t->count == 0) return 1;
    CampaignMissionList* list = cf.target;
    if (!list) return 0;
    const char* key = t->tokens[0];
    CampaignMission* m = cf.current >= 0 ? &list->missions[cf.current] : nullptr;

    if (!strcasecmp(key, "NumMissions")) {
        int n = Number(t, 1);
        if (n < 0 || n > CAMPAIGN_MAX_MISSIONS)
            Refuse("Mission count", n);
        else
            list->missionCount = n;
    } else if (!strcasecmp(key, "MapGraphic")) {
        str_SafeCopy(list->mapGraphic, Token(t, 1), CAMPAIGN_NAME_SIZE);
    } else if (!strcasecmp(key, "IntroFMVName")) {
        str_SafeCopy(list->introMovie, Token(t, 1), CAMPAIGN_NAME_SIZE);
    } else if (!strcasecmp(key, "CompletionFMVName")) {
        str_SafeCopy(list->completionMovie, Token(t, 1), CAMPAIGN_NAME_SIZE);
    } else if (!strcasecmp(key, "BeginMission")) {
        int n = Number(t, 1);
        if (n < 0 || n >= CAMPAIGN_MAX_MISSIONS) {
            Refuse("Mission number", n);
            cf.current = -1;
        } else {
            cf.current = n;
        }
    } else if (!strcasecmp(key, "BMSName")) {
        if (m) str_SafeCopy(m->bmsName, Token(t, 1), CAMPAIGN_NAME_SIZE);
    } else if (!strcasecmp(key, "ButtonName")) {
        if (m) str_SafeCopy(m->buttonName, Token(t, 1), CAMPAIGN_NAME_SIZE);
    } else if (!strcasecmp(key, "ButtonPosition")) {
        if (m) {
            m->buttonX = Number(t, 1);
            m->buttonY = Number(t, 2);
        }
    } else if (!strcasecmp(key, "Prerequisites")) {
        if (m) m->prerequisite = Number(t, 1);
    } else if (!strcasecmp(key, "EndMission")) {
        // Its number is only there for the reader of the file.
    } else {
        return 0;
    }
    return 1;
}

/*
==================
campaignfile_Read
==================
*/
static void campaignfile_Begin(CampaignMissionList* list, const char* name) {
    cf.target = list;
    cf.current = 0;
    cf.path = name;
}

static void campaignfile_End(void) {
    cf.target = nullptr;
    cf.path = nullptr;
}

int campaignfile_Read(CampaignMissionList* list, const char* path) {
    if (!list) return 1;
    campaignfile_Clear(list);
    if (!path) return 1;
    campaignfile_Begin(list, path);
    file_ParseTextFile(path, campaignfile_LineCB, nullptr);
    campaignfile_End();
    return 1;
}

int campaignfile_ReadBuffer(CampaignMissionList* list, const char* name, const char* data, int length) {
    if (!list) return 1;
    campaignfile_Clear(list);
    if (!data || length <= 0) return 1;
    // The keyword reader cuts lines in place.
    char* text = (char*)MEM_ALLOC((uint32_t)length + 1, 0, "campaignfile");
    if (!text) return 1;
    memcpy(text, data, (size_t)length);
    text[length] = 0;
    campaignfile_Begin(list, name);
    file_ParseTextBuffer(text, length, campaignfile_LineCB);
    campaignfile_End();
    MEM_FREE(text);
    return 1;
}

/*
==================
campaignfile_Write
==================
*/
int campaignfile_WriteBuffer(const CampaignMissionList* list, char* out, int capacity) {
    if (!list || !out || capacity <= 0) return -1;
    // A name that fills its whole field has no terminator: never print past it.
    const int kText = CAMPAIGN_NAME_SIZE - 1;
    int at = Append(out, capacity, 0, "NumMissions %i\n", list->missionCount);
    at = Append(out, capacity, at, "MapGraphic \"%.*s\"\n", kText, list->mapGraphic);
    at = Append(out, capacity, at, "IntroFMVName \"%.*s\"\n", kText, list->introMovie);
    at = Append(out, capacity, at, "CompletionFMVName \"%.*s\"\n", kText, list->completionMovie);
    at = Append(out, capacity, at, "\n");
    int count = list->missionCount;
    if (count < 0) count = 0;
    if (count > CAMPAIGN_MAX_MISSIONS) count = CAMPAIGN_MAX_MISSIONS;
    for (int i = 0; i < count; i++) {
        const CampaignMission* m = &list->missions[i];
        at = Append(out, capacity, at, "BeginMission %i\n", i);
        at = Append(out, capacity, at, "  BMSName \"%.*s\"\n", kText, m->bmsName);
        at = Append(out, capacity, at, "  ButtonName \"%.*s\"\n", kText, m->buttonName);
        at = Append(out, capacity, at, "  ButtonPosition %i %i\n", m->buttonX, m->buttonY);
        at = Append(out, capacity, at, "  Prerequisites %i\n", m->prerequisite);
        at = Append(out, capacity, at, "EndMission %i\n\n", i);
    }
    return at;
}

int campaignfile_Write(const CampaignMissionList* list, const char* path) {
    if (!list || !path) return 0;
    char text[CAMPAIGN_TEXT_SIZE];
    int length = campaignfile_WriteBuffer(list, text, sizeof text);
    if (length < 0) return 0;
    // Written under a temporary name: a failed write keeps the old file.
    int id = file_OpenReplacing(path, FILE_WRITE_TEXT);
    if (!id) return 0;
    if (file_Write(id, text, length) != length) {
        REPORT(ERROR_LEVEL_WARNING, "campaignfile_Write(): Unable to write %s, the old file is kept", path);
        file_CloseReplacing(id, 0);
        return 0;
    }
    return file_CloseReplacing(id, 1);
}

void campaignfile_Clear(CampaignMissionList* list) {
    if (list) memset(list, 0, sizeof *list);
}

void campaignfile_Reset(CampaignMissionList* list) {
    if (!list) return;
    campaignfile_Clear(list);
    list->missionCount = 12;
    list->lastMission = 11;
}
