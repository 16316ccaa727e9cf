// The mission list reader (see bmslist.h).
//
// The list's block only grows: a smaller folder after a larger one reuses it.
// Before every refill the previews of the entries held are released and the
// count goes to 0, so no count ever describes entries of a block that was
// freed or not yet filled. Names from a folder listing become paths, so each
// must be a plain name inside that folder; others are refused and reported.
#include "game/play/bmslist.h"

#include <strings.h>
#include <cstring>

#include "game/play/bmsload.h"
#include "game/play/imports.h"
#include "shared/core/error.h"
#include "shared/core/filesearch.h"
#include "shared/core/mem.h"
#include "shared/core/path.h"
#include "shared/core/str.h"
#include "shared/data/objdef.h"

// The header's pixel array goes to createPreview as a bare pointer with no size, so a mismatch
// between the two constants would not show up in any call.
static_assert(BMSLIST_PREVIEW_SIDE == BMS_PREVIEW_SIDE, "a preview is the header's picture");

namespace {

// One static instance holds everything: the list that each folder read refills, and the campaign
// name callback, which is kept across a shutdown and the next start-up.
struct BmsListData {
    int32_t initialised;
    MissionList list;
    BmsListNameFn campaignName;
};

BmsListData bmslist;

// Releases the previews of the entries held (folders have none); count := 0.
void ReleasePreviews(MissionList* list) {
    for (int i = 0; i < list->count; i++) {
        MissionListEntry* e = &list->entries[i];
        if (!e->folder && e->preview) playimports_Get()->releasePreview(e->preview);
        e->preview = nullptr;
    }
    list->count = 0;
}

// Previews go first because their pointers live inside the block. Zeroing the capacity afterwards
// makes the next Reserve of one or more entries allocate.
void FreeBlock(MissionList* list) {
    ReleasePreviews(list);
    if (list->entries) MEM_FREE(list->entries);
    list->entries = nullptr;
    list->capacity = 0;
}

// Room for n entries; 0 (reported) when the block cannot grow.
int Reserve(MissionList* list, int n) {
    // Growing replaces the block and carries no entries over. With a capacity of 10, asking for 8
    // keeps the block, while asking for 12 frees it and allocates 12 zeroed entries. After a
    // failed allocation the list is left empty with capacity 0.
    if (n <= list->capacity) return 1;
    FreeBlock(list);
    auto* block = (MissionListEntry*)MEM_ALLOC((uint32_t)((size_t)n * sizeof(MissionListEntry)), MEMA_ZERO, "bmslist");
    if (!block) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "bmslist", "Unable to allocate the mission list for %i files", n);
        return 0;
    }
    list->entries = block;
    list->capacity = n;
    return 1;
}

// Copies values only, so the header can be freed afterwards. Name, path, file time and preview are
// not touched here; the callers set them.
void FillFromHeader(MissionListEntry* e, const MapHeader* h, uint32_t checksum) {
    e->valid = 1;
    e->folder = 0;
    e->flags = h->flags;
    e->minPlayers = (int32_t)h->minPlayers;
    e->maxPlayers = (int32_t)h->maxPlayers;
    e->textureSet = (int32_t)h->textureSet;
    e->width = h->width;
    e->height = h->height;
    e->nameText = h->nameText;
    e->descriptionText = h->descriptionText;
    e->objectiveText = h->objectiveText;
    e->areaText = h->areaText;
    e->kestDef = h->kestDef;
    e->campaign = h->campaign;
    e->missionIndex = h->missionIndex;
    e->missionType = h->missionType;
    e->checksum = checksum;
}

// The two entries the items name, or false when either index is outside the list.
bool Lookup(const MissionListItem* a, const MissionListItem* b, const MissionList* list, const MissionListEntry** ea,
            const MissionListEntry** eb) {
    // List items carry an index, not a pointer, so an item made before a refill may point past the
    // current count. The comparisons then answer 0 instead of reading outside the entries.
    if (!list || !list->entries) return false;
    if (a->index < 0 || a->index >= list->count || b->index < 0 || b->index >= list->count) return false;
    *ea = &list->entries[a->index];
    *eb = &list->entries[b->index];
    return true;
}

// A folder and a file keep their places whatever the order asked.
bool SameKind(const MissionListEntry* a, const MissionListEntry* b) { return (a->folder != 0) == (b->folder != 0); }

// An empty string stands in for a missing name because strcasecmp needs valid strings. With no
// callback set, all campaign names compare equal and an ascending sort falls through to the
// mission index.
const char* CampaignName(const MissionListEntry* e) {
    const char* name = bmslist.campaignName ? bmslist.campaignName(e->campaign) : nullptr;
    return name ? name : "";
}

const char* KestName(const MissionListEntry* e) {
    if (!e->kestDef) return "";
    const char* name = objdef_GetNameByID(e->kestDef);
    return name ? name : "";
}

// By a name, then (ascending only) by mission index.
int CompareByName(const MissionListItem* a, const MissionListItem* b, int direction, const MissionList* list,
                  const char* (*nameOf)(const MissionListEntry*)) {
    // The answer is yes or no, not a three-way order: 1 means a may stand before b in the wanted
    // direction.
    if (!a || !b) return 0;
    const MissionListEntry *ea, *eb;
    if (!Lookup(a, b, list, &ea, &eb) || !SameKind(ea, eb)) return 0;
    int order = strcasecmp(nameOf(ea), nameOf(eb));
    if (!direction) return order >= 0;
    if (order == 0) return bmslist_CompareMissionIndex(a, b, 1, list);
    return order < 0;
}

}  // namespace

// Repeated calls change nothing. The reset overwrites the list without freeing it, so it counts on
// the list holding no block, as at program start or after bmslist_Shutdown.
int bmslist_Init(void) {
    if (bmslist.initialised) return 1;
    BmsListNameFn name = bmslist.campaignName;  // handed down before the start-up may run
    bmslist = BmsListData{};
    bmslist.campaignName = name;
    bmslist.initialised = 1;
    return 1;
}

// Releasing previews calls through playimports, so that table must still work at this point.
void bmslist_Shutdown(void) {
    FreeBlock(&bmslist.list);
    bmslist.initialised = 0;
}

void bmslist_SetCampaignNames(BmsListNameFn name) { bmslist.campaignName = name; }

// The pointer is to the one shared list. The next bmslist_ReadFolder rewrites its entries and may
// move the block, so entry pointers must not be kept across it.
const MissionList* bmslist_GetList(void) { return &bmslist.list; }

// Separators are refused even where the relative path would be acceptable: "a.bms" passes,
// "sub\a.bms" does not. A single dot would name the folder itself.
int bmslist_IsPlainName(const char* name) {
    if (!path_IsSafeRelative(name) || strpbrk(name, "/\\")) return 0;
    return strcmp(name, ".") != 0;
}

TmTexture* bmslist_CreatePreview(const uint32_t* pixels, const char* name, int keyBlack) {
    return pixels ? playimports_Get()->createPreview(pixels, name, keyBlack) : nullptr;
}

// The entry is wiped without releasing an earlier preview, so the caller must have done that. On a
// failed header read the name and path stay filled in but valid is 0.
int bmslist_ReadEntry(const char* path, MissionListEntry* entry, int filter, int previews) {
    if (!entry) return 0;
    memset(entry, 0, sizeof *entry);
    if (!path) return 0;
    // The picture alone takes 128 x 128 x 4 = 65,536 bytes, so the header is kept off the stack.
    auto* header = (MapHeader*)MEM_ALLOC((uint32_t)sizeof(MapHeader), 0, "missionheader");
    if (!header) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "bmslist", "Unable to allocate a map header for %s", path);
        return 0;
    }
    str_SafeCopy(entry->name, path_GetFileName(path), sizeof entry->name);
    str_SafeCopy(entry->path, path, sizeof entry->path);
    uint32_t checksum = 0;
    if (!bmsload_ReadHeader(path, header, &checksum, filter)) {
        MEM_FREE(header);
        return 0;
    }
    FillFromHeader(entry, header, checksum);
    if (previews) {
        // Four extra bytes leave room for the "mt_" prefix.
        char name[BMSLIST_NAME_SIZE + 4];
        str_SafeSprintf(name, sizeof name, "mt_%s", entry->name);
        entry->preview = bmslist_CreatePreview(header->preview, name, 0);
    }
    MEM_FREE(header);
    return 1;
}

// Returns the number of files found. The caller frees the array with file_FreeFileList; it is null
// on the early returns.
int bmslist_ListFolder(const char* folder, FileListEntry** files) {
    *files = nullptr;
    if (!folder) return 0;
    // The suffix "\*.bms" is 6 characters and the terminator needs one more. With a size of 260,
    // the longest folder accepted would have 253 characters.
    if (strlen(folder) + 6 >= BMSLIST_PATH_SIZE) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "bmslist", "The folder name %s is too long", folder);
        return 0;
    }
    char pattern[BMSLIST_PATH_SIZE];
    str_SafeSprintf(pattern, sizeof pattern, "%s\\*.bms", folder);
    return file_GetFileList(pattern, files, 1, 1);
}

int bmslist_CheckListedName(const char* folder, const FileListEntry* entry) {
    // The parent entry is let through only when it is flagged as a folder, so that a listing can
    // lead back up.
    bool dots = (entry->flags & FILELIST_FOLDER) && strcmp(entry->name, "..") == 0;
    if (!dots && !bmslist_IsPlainName(entry->name)) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "bmslist", "The name %s leaves the folder %s", entry->name, folder);
        return 0;
    }
    if (strlen(folder) + 1 + strlen(entry->name) >= BMSLIST_PATH_SIZE) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "bmslist", "The path of %s in %s is too long", entry->name, folder);
        return 0;
    }
    return 1;
}

const MissionList* bmslist_ReadFolder(const char* folder, int filter, int previews) {
    MissionList* list = &bmslist.list;
    FileListEntry* files = nullptr;
    int n = bmslist_ListFolder(folder, &files);
    // This must precede Reserve, which leaves the old entries in place when the block is already
    // large enough.
    ReleasePreviews(list);
    if (!Reserve(list, n)) n = 0;
    for (int i = 0; i < n; i++) {
        const FileListEntry* f = &files[i];
        if (!bmslist_CheckListedName(folder, f)) continue;
        // The slot follows the count, not i, so skipped files leave no gaps: if the second of
        // three fails, the third overwrites slot 1.
        MissionListEntry* e = &list->entries[list->count];
        if (f->flags & FILELIST_FOLDER) {
            memset(e, 0, sizeof *e);
            str_SafeCopy(e->name, f->name, sizeof e->name);
            e->valid = 1;
            e->folder = 1;
            list->count++;
            continue;
        }
        char path[BMSLIST_PATH_SIZE];
        str_SafeSprintf(path, sizeof path, "%s\\%s", folder, f->name);
        if (!bmslist_ReadEntry(path, e, filter, previews)) continue;
        // The 64-bit time is stored low word first; 0x0000000500000007 becomes 7 and 5.
        e->fileTime[0] = (uint32_t)f->lastWrite;
        e->fileTime[1] = (uint32_t)(f->lastWrite >> 32);
        list->count++;
    }
    file_FreeFileList(&files);
    return list;
}

int bmslist_CompareNames(const MissionListItem* a, const MissionListItem* b, int direction, const MissionList* list) {
    if (!a || !b) return 1;
    const MissionListEntry *ea, *eb;
    if (!Lookup(a, b, list, &ea, &eb) || !SameKind(ea, eb)) return 0;
    // Compares the text shown in the items, not the entries' file names. For "alpha" and "Beta",
    // ascending gives 1 and descending 0, as case is ignored.
    int order = strcasecmp(a->text ? a->text : "", b->text ? b->text : "");
    return direction ? order <= 0 : order >= 0;
}

int bmslist_CompareMissionIndex(const MissionListItem* a, const MissionListItem* b, int direction,
                                const MissionList* list) {
    if (!a || !b) return 0;
    const MissionListEntry *ea, *eb;
    if (!Lookup(a, b, list, &ea, &eb) || !SameKind(ea, eb)) return 0;
    // Strict both ways, so equal indices give 0 in either direction.
    return direction ? ea->missionIndex < eb->missionIndex : ea->missionIndex > eb->missionIndex;
}

int bmslist_CompareCampaigns(const MissionListItem* a, const MissionListItem* b, int direction,
                             const MissionList* list) {
    return CompareByName(a, b, direction, list, CampaignName);
}

int bmslist_CompareKests(const MissionListItem* a, const MissionListItem* b, int direction, const MissionList* list) {
    return CompareByName(a, b, direction, list, KestName);
}

int bmslist_CompareDates(const MissionListItem* a, const MissionListItem* b, int direction, const MissionList* list) {
    if (!a || !b) return 0;
    const MissionListEntry *ea, *eb;
    if (!Lookup(a, b, list, &ea, &eb) || !SameKind(ea, eb)) return 0;
    // Only the high words: times closer than about seven minutes order by name.
    uint32_t ta = ea->fileTime[1], tb = eb->fileTime[1];
    if (ta != tb) return direction ? ta < tb : ta > tb;
    return bmslist_CompareNames(a, b, direction, list);
}
