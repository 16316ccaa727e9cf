// Mission headers and the front end's mission list (see missionlist.h).
//
// Every listing entry keeps its place: a map whose header cannot be read, or
// whose name is not a plain name inside the folder, stays in the list with
// valid = 0 and no preview. The array only grows; before every refill the
// previews held are released and the count goes to 0, so the count never
// describes records of an array that was freed or not yet filled.
#include "game/frontend/missionlist.h"

#include <cstring>

#include "game/play/bmslist.h"
#include "game/play/bmsload.h"
#include "game/play/mission.h"
#include "shared/core/error.h"
#include "shared/core/filesearch.h"
#include "shared/core/mem.h"
#include "shared/core/path.h"
#include "shared/core/str.h"
#include "shared/render/texturemgr.h"

namespace {

// The campaigns' folders and file name prefixes, by front-end faction.
const char* const kCampaignPrefixes[FRONTEND_CAMPAIGN_FACTIONS] = {
    "maps\\Quelmoor\\qm-",
    "maps\\Jevra Tessmund\\jt-",
    "maps\\Vossan Quorath\\vq-",
};

struct MissionListData {
    FrontEndMissionList list;
    char titles[FRONTEND_CAMPAIGN_FACTIONS][FRONTEND_CAMPAIGN_MISSIONS][FRONTEND_CAMPAIGN_TITLE_SIZE];
};

MissionListData ml;

// Releases the previews of the records held (folders have none); count := 0.
void ReleasePreviews(void) {
    for (int i = 0; i < ml.list.count; i++) {
        FrontEndMission* m = &ml.list.missions[i];
        if (m->preview) tmtexture_Release(m->preview);
        m->preview = nullptr;
    }
    ml.list.count = 0;
}

// Room for n records, the previews of the old ones released; 0 (reported)
// when the array cannot grow.
int Reserve(int n) {
    ReleasePreviews();
    if (n <= ml.list.capacity) return 1;
    if (ml.list.missions) MEM_FREE(ml.list.missions);
    ml.list.missions = nullptr;
    ml.list.capacity = 0;
    auto* array =
        (FrontEndMission*)MEM_ALLOC((uint32_t)((size_t)n * sizeof(FrontEndMission)), MEMA_ZERO, "FrontEndData.bmslist");
    if (!array) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "frontend", "Unable to allocate the mission list for %i maps", n);
        return 0;
    }
    ml.list.missions = array;
    ml.list.capacity = n;
    return 1;
}

void CopyHeader(FrontEndMission* r, const MapHeader* h, uint32_t extra) {
    r->valid = 1;
    r->mapFlags = h->flags;
    r->value2 = (int32_t)h->minPlayers;
    r->playerPositions = (int32_t)h->maxPlayers;
    r->climate = (int32_t)h->textureSet;
    r->width = h->width;
    r->height = h->height;
    r->titleText = h->nameText;
    r->descriptionText = h->descriptionText;
    r->secondText = h->objectiveText;
    r->thirdText = h->areaText;
    r->value10 = h->troopTransfer[1];
    r->extra = extra;
    r->value11 = h->teamGroupings;
    for (int i = 0; i < FRONTEND_START_POSITIONS; i++) {
        const MapHeaderTeam& t = h->teams[i];
        r->starts[i] = {t.attributes, (int16_t)t.reserved0, (int16_t)t.reserved1, t.megaFaction};
    }
}

}  // namespace

int frontend_ReadMissionHeader(const char* path, FrontEndMission* record) {
    if (!record) return 1;
    memset(record, 0, sizeof *record);
    if (!path) return 1;
    str_SafeCopy(record->name, path_GetFileName(path), sizeof record->name);
    str_SafeCopy(record->path, path, sizeof record->path);
    auto* header = (MapHeader*)MEM_ALLOC((uint32_t)sizeof(MapHeader), 0, "missionheader");
    if (!header) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "frontend", "Unable to allocate a map header for %s", path);
        return 1;
    }
    uint32_t extra = 0;
    if (bmsload_ReadHeader(path, header, &extra, BMSLOAD_FILTER_ANY)) {
        CopyHeader(record, header, extra);
        char name[FRONTEND_MISSION_NAME_SIZE + 4];
        str_SafeSprintf(name, sizeof name, "m_%s", record->name);
        record->preview = bmslist_CreatePreview(header->preview, name, 1);
    }
    MEM_FREE(header);
    return 1;
}

void frontend_ReadMissionList(const char* folder) {
    FileListEntry* files = nullptr;
    int n = bmslist_ListFolder(folder, &files);
    if (!Reserve(n)) n = 0;
    for (int i = 0; i < n; i++) {
        const FileListEntry* f = &files[i];
        FrontEndMission* r = &ml.list.missions[ml.list.count++];
        memset(r, 0, sizeof *r);
        if (!bmslist_CheckListedName(folder, f)) {
            // Kept in its place, unread: its name is no file or folder inside this one.
            str_SafeCopy(r->name, f->name, sizeof r->name);
            continue;
        }
        if (f->flags & FILELIST_FOLDER) {
            str_SafeCopy(r->name, f->name, sizeof r->name);
            r->valid = 1;
            r->isFolder = 1;
            continue;
        }
        char path[FRONTEND_MISSION_PATH_SIZE];
        str_SafeSprintf(path, sizeof path, "%s\\%s", folder, f->name);
        frontend_ReadMissionHeader(path, r);
    }
    file_FreeFileList(&files);
}

void frontend_LoadCampaignMissions(int faction) {
    if (!Reserve(FRONTEND_CAMPAIGN_MISSIONS)) return;
    if (faction < 0 || faction >= FRONTEND_CAMPAIGN_FACTIONS) {
        REPORT_CAPTION(ERROR_LEVEL_ERROR, "frontend", "Unknown Campaign");
        return;
    }
    for (int m = 1; m <= FRONTEND_CAMPAIGN_MISSIONS; m++) {
        char path[FRONTEND_MISSION_PATH_SIZE];
        str_SafeSprintf(path, sizeof path, "%s%d.bms", kCampaignPrefixes[faction], m);
        FrontEndMission* r = &ml.list.missions[ml.list.count];
        frontend_ReadMissionHeader(path, r);
        const char* title = nullptr;
        if (r->titleText && mission_LoadStringTable(path)) title = mission_GetString(r->titleText);
        // The QM campaign shows nothing for a missing title, the others the file name.
        if (!title || !title[0]) title = faction == 0 ? "" : r->name;
        str_SafeCopy(ml.titles[faction][m - 1], title, FRONTEND_CAMPAIGN_TITLE_SIZE);
        ml.list.count++;
    }
}

void frontend_FreeMissionList(void) {
    ReleasePreviews();
    if (ml.list.missions) MEM_FREE(ml.list.missions);
    ml.list = FrontEndMissionList{};
}

const FrontEndMissionList* frontend_GetMissionList(void) { return &ml.list; }

const char* frontend_GetCampaignMissionTitle(int faction, int mission) {
    if (faction < 0 || faction >= FRONTEND_CAMPAIGN_FACTIONS || mission < 0 || mission >= FRONTEND_CAMPAIGN_MISSIONS)
        return "";
    return ml.titles[faction][mission];
}
