/*
Export of the game's map file (see terrexport.h).

Order: the header, terrain size record, scenes and lights, object count,
cost layers and strip table first; then the (empty) scripts; the teams, diplomacy and build tree;
the text, sound and animation tables; then the writer with the object
callback; then every table freed (the text, sound and animation tables
keep their blocks until the next export). What the later editors will fill
stands in its least form: the teams and tables (teamedit), the scripts
(scriptedit) and the cost layers (costexport). The preview is the
mini-map's picture (automap).

The writer writes a temporary file beside the target and renames it over
the target only when every byte reached the disk, so a failed export keeps
the old file whole.
*/
#include "editor/terrexport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "editor/animtable.h"
#include "editor/automap.h"
#include "editor/buildtreedlg.h"
#include "editor/costexport.h"
#include "editor/export.h"
#include "editor/scriptedit.h"
#include "editor/soundlist.h"
#include "editor/stringtable.h"
#include "editor/teamedit.h"
#include "editor/terr.h"
#include "editor/terrobj.h"
#include "game/play/bmssave.h"
#include "game/sim/dcbrecord.h"
#include "game/view/maplights.h"
#include "shared/core/byteorder.h"
#include "shared/core/error.h"
#include "shared/core/mem.h"
#include "shared/core/str.h"
#include "shared/data/objdef.h"
#include "shared/render/scene.h"
#include "shared/world/strips.h"
#include "shared/world/terrain.h"

namespace {

// Header flags from the map's attribute bits.
constexpr uint32_t kAttribFlags[3][2] = {{0x1, 0x4}, {0x2, 0x8}, {0x4, 0x10}};
constexpr int kMaxPlayersCounted = 2;
constexpr int kGenNameSize = 32;
constexpr int kGenHeightName = 40, kGenTextureName = 72, kGenCloudName = 104;
constexpr int kLevelMax = 20;

struct ExportData {
    MapHeader header;
    uint8_t gen[BMS_GEN_SIZE];
    char failure[256];
};
ExportData ex;

void PutName(uint8_t* at, const char* name) {
    memset(at, 0, kGenNameSize);
    if (name) memcpy(at, name, strnlen(name, kGenNameSize - 1));
}

void FillHeader(void) {
    const TerrMapInfo* m = terr_GetMapInfo();
    MapHeader& h = ex.header;
    memset(&h, 0, sizeof h);
    for (const auto& f : kAttribFlags)
        if (m->attrib & f[0]) h.flags |= f[1];
    h.nameText = (uint16_t)m->nameTextId;
    h.descriptionText = (uint16_t)m->descTextId;
    h.objectiveText = (uint16_t)m->objectiveTextId;
    h.areaText = (uint16_t)m->areaTextId;
    // The mini-map's picture without markers; none without a device.
    const uint32_t* preview = automap_RenderPreview();
    if (preview) memcpy(h.preview, preview, sizeof h.preview);
    h.textureSet = (uint32_t)m->textureSet;
    const int players = teamedit_CountPlayerTeams();
    h.minPlayers = (uint32_t)(players < kMaxPlayersCounted ? players : kMaxPlayersCounted);
    h.maxPlayers = (uint32_t)players;
    h.width = m->width;
    h.height = m->height;
    for (int i = 0; i < 3; i++) h.troopTransfer[i] = (uint8_t)m->troopTransfer[i];
    h.teamGroupings = (uint32_t)m->teamGrouping;
    for (int t = 0; t < BMS_TEAMS; t++) {
        const TeamRecord* team = teamedit_GetTeam(t);
        h.teams[t].attributes = team->attributes;
        h.teams[t].megaFaction = (uint8_t)team->megaFaction;
        h.teams[t].teamGroup = team->reserved[0];  // the team group word starts the reserved bytes
    }
    bmssave_SetHeader(&h);
}

void FillTerrainSize(void) {
    const TerrMapInfo* m = terr_GetMapInfo();
    bmsformat_EncodeTerrainSize(m->width, m->height, (uint32_t)m->textureSet, ex.gen);
    for (int i = 0; i < 4; i++) byteorder_PutU16(ex.gen + 20 + 2 * i, m->bounds[i]);
    PutName(ex.gen + kGenHeightName, m->heightMapFile);
    PutName(ex.gen + kGenTextureName, m->textureMapFile);
    PutName(ex.gen + kGenCloudName, m->cloudName);
    const int vertices = (m->width + 1) * (m->height + 1), cells = m->width * m->height;
    // The water table is handed over as the writer's built ground: the
    // terrain module holds it, and the writer reads it there.
    bmssave_SetTerrainData(ex.gen, terrain_GetHeightMap(), vertices, terrain_GetTextureMap(), cells, nullptr, 0);
}

int FillStrips(void) {
    const int count = strip_CountInUse();
    if (!bmssave_AllocStripWriter(count)) return 0;
    int entry = 0;
    uint8_t* points = (uint8_t*)MEM_ALLOC(STRIP_MAX_CONTROL_POINTS * BMS_STRIP_POINT_SIZE, MEMA_ZERO, "stripobjwriter");
    if (!points) return 0;
    int ok = 1;
    for (int i = 0; i < STRIP_MAX && entry < count && ok; i++) {
        const Strip* s = strip_Get(i);
        if (!s || !(s->flags & STRIP_IN_USE)) continue;
        const int n = s->spline.count;
        if (n < 1 || n > STRIP_MAX_CONTROL_POINTS || !s->spline.points) {
            entry++;
            continue;
        }
        memset(points, 0, (size_t)n * BMS_STRIP_POINT_SIZE);
        for (int k = 0; k < n; k++) {
            // The point's ninth word (its flags) first, then the first eight.
            const BSplineControlPoint& p = s->spline.points[k];
            uint8_t* at = points + k * BMS_STRIP_POINT_SIZE;
            const float words[8] = {p.x, p.y, p.z, p.w, p.ux, p.uy, p.uz, p.unused};
            byteorder_PutU32(at, (uint32_t)p.user);
            for (int w = 0; w < 8; w++) byteorder_PutF32(at + 4 + 4 * w, words[w]);
        }
        ok = bmssave_SetStrip(entry++, n, s->flags, s->value, points);
    }
    MEM_FREE(points);
    return ok;
}

// The document's scenes and their lights: the game looks at the map through
// its first scene and lights it with them.
void FillScenes(void) {
    Scene* scenes[BMS_MAX_SCENES + 1];
    int count = 0;
    for (int s = 0; s < terr_GetSceneCount() && count < BMS_MAX_SCENES + 1; s++) scenes[count++] = terr_GetScene(s);
    maplights_SetSceneData(scenes, count);
}

void Fail(const char* reason) { str_SafeCopy(ex.failure, reason, sizeof ex.failure); }

}  // namespace

/*
==============
terr_MapLevelForExport
==============
*/
int terr_MapLevelForExport(int defId, int level) {
    const ObjDef* def = objdef_GetObjDefByID(defId);
    if (!def) return 0;
    const bool inRange = level >= 0 && level <= kLevelMax;
    if (def->type != OBJDEF_TYPE_OBJECT) return inRange ? level : 1;
    switch (def->unit_type) {
    case UNITTYPE_KNIGHT: return inRange ? level + 5 : 6;
    case UNITTYPE_KEST: return inRange ? level + 10 : 11;
    default: return inRange ? level : 1;
    }
}

/*
==============
terr_WriteObjectChunks
==============
*/
int terr_WriteObjectChunks(int file) {
    for (int s = 0; s < TERR_OBJECT_SLOTS; s++) {
        const TerrObject* o = terr_GetObject(s);
        if (!o || !o->id) continue;
        const ObjDef* def = objdef_GetObjDefByID(o->id);
        if (!def) {
            char text[EXPORT_TEXT_SIZE];
            snprintf(text, sizeof text, "Object %d (unit %d) skipped: definition %d is gone", s, o->unitid, o->id);
            export_LogMessage(EXPORT_WARNING, text);
            continue;
        }
        DCBRecordCommon head{};
        head.defID = (uint32_t)o->id;
        head.id = (uint32_t)o->unitid;
        head.x = o->position[0];
        head.y = o->position[1];
        head.heightOffset = o->voffset;
        head.rotation = o->rotation[2];
        head.scaleFactor = o->scale;
        if (def->type == OBJDEF_TYPE_DECORATION) {
            DEC0Record r{};
            r.head = head;
            uint8_t body[DCBRECORD_DEC0_SIZE];
            dcbrecord_EncodeDEC0(&r, body);
            if (!binfile_WriteChunk(file, BMS_ID_DEC0, DCBRECORD_DEC0_VERSION, body, (int)sizeof body)) return 0;
            continue;
        }
        DCBERecord r{};
        r.head = head;
        r.head.flags = (o->behavior == 1 ? (uint32_t)DCBE_FLAG_GUARD : 0u) |
                       (o->notransfer ? (uint32_t)DCBE_FLAG_NOT_KEPT : 0u) |
                       (o->factionswap ? (uint32_t)DCBE_FLAG_FACTION_SWAP : 0u);
        memcpy(r.name, o->name, strnlen(o->name, TERR_OBJECT_NAME_SIZE - 1));
        for (int g = 0; g < 4; g++) r.scriptTags[g] = (uint8_t)o->group[g];
        r.team = (uint32_t)o->team;
        r.markerValues[0] = o->particle;
        r.markerValues[1] = o->soundid;
        r.markerValues[2] = o->soundradius;
        r.markerValues[3] = o->soundvolume;
        r.markerValues[4] = o->soundflag & 0xF;
        r.startHitPointPercent = o->hppercent;
        r.level = terr_MapLevelForExport(o->id, o->level);
        r.expPercent = o->exppercent;
        r.plat = o->plat;
        r.shade = o->shade;
        for (int i = 0; i < DCBS_ITEMS && i < TERR_OBJECT_ITEMS; i++) {
            r.itemIDs[i] = (uint32_t)o->items[i];
            r.itemValues[i] = o->charges[i];
        }
        uint8_t body[DCBRECORD_DCBE_SIZE];
        dcbrecord_EncodeDCBE(&r, body);
        if (!binfile_WriteChunk(file, BMS_ID_DCBE, DCBRECORD_DCBE_VERSION, body, (int)sizeof body)) return 0;
    }
    return 1;
}

/*
==============
terr_WriteStripObjects
==============
*/
int terr_WriteStripObjects(void) {
    FillHeader();
    FillTerrainSize();
    FillScenes();
    terr_SetObjectCount(terrobj_CountObjects());
    const TerrMapInfo* m = terr_GetMapInfo();
    // The game's cost layers: 2 x width2 by 2 x height2 cells.
    if (!bmssave_AllocCostMapWriters(m->width2, m->height2)) {
        Fail("no memory for the cost layers");
        return 0;
    }
    costexport_FillWriters();
    if (!FillStrips()) {
        Fail("no memory for the strip table");
        return 0;
    }
    return 1;
}

void terr_FreeExportWriters(void) {
    bmssave_FreeStripWriter();
    bmssave_FreeCostMapWriters();
}

/*
==============
terr_ExportBms
==============
*/
int terr_ExportBms(const char* path, int) {
    ex.failure[0] = 0;
    if (!path || !*path) {
        Fail("no file named");
        return 0;
    }
    bmssave_Reset();
    int ok = terr_WriteStripObjects();
    if (ok) {
        scriptedit_BuildScriptTables();
        teamedit_PrepareExport();
        buildtreedlg_PrepareExport();
        stringtable_BuildBlock();
        soundlist_BuildBlock();
        animtable_BuildBlock();
        errno = 0;
        ok = bmssave_SaveBMS(path, terr_WriteObjectChunks, 0);
        if (!ok) Fail(errno ? strerror(errno) : "the file could not be written");
    }
    teamedit_FinishExport();
    buildtreedlg_FinishExport();
    scriptedit_FreeScriptTables();
    terr_FreeExportWriters();
    // Nothing of the document stays with the writer.
    bmssave_Reset();
    return ok;
}

const char* terr_ExportFailure(void) { return ex.failure; }
const MapHeader* terr_GetExportHeader(void) { return &ex.header; }
