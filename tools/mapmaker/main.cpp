// mapmaker: writes the demo data set's maps through the map writer.
//
//   mapmaker <folder>
//   mapmaker --seeds <folder>
//
// writes "<folder>/Twin Fords.bms", a two-team skirmish map of 64 x 64 tiles
// (rolling ground with two gentle hills; a ridge of cliffs with one pass; a
// deep river with two shallow fords; a deep lake around an island that only
// air units reach; cost cells made by the game's cost-map rules; a scene
// with three lights, a start marker, a hero placeholder with a Healing
// Draught, a main base, a plat mine, two harvesters and three fighters for
// each team, trees, a string table, a small script, and river strips along
// the river meeting at the fords and one one-sided along the lake's shore),
// "<folder>/Four Winds.bms", a four-team skirmish map of 64 x 64 tiles
// (rolling ground, a deep lake in the middle and four low hills between the
// corners; in each corner a start marker, a hero placeholder, a main base, a
// plat mine, two harvesters and three fighters; the map is the same seen
// from every corner; the west's two teams are allied against the east's), "<folder>/Hallow Stones.bms", a small two-team map
// of 48 x 48 tiles for the heroes' spells (a plain with two hills; a ring
// of stones held by one team's warband; the other team's Kest of level 21
// and a Knight; a start marker and a main base for each team),
// "<folder>/Cinder Gate.bms", a stand-alone mission of 48 x 48 tiles with
// scripts (an opening cinematic with two lines of dialogue, two objectives,
// pads built from their markers, a countdown; see MakeCinderGate),
// "<folder>/Ember Hollow.bms", a saved game of a mission on a 48 x 40
// map with the object mix a saved game holds (units, buildings, a mine, a
// marker and decorations as game records) and every saved-game chunk,
// "<folder>/Reed Marsh.bms", a stand-alone skirmish against a computer team
// whose units pay a plat bounty when they fall,
// and the story maps "<folder>/tutorial/tutorial.bms", "<folder>/credits/TMW_Credits.bms", "<folder>/Quelmoor/qm-1.bms"
// to "qm-12.bms", "<folder>/Jevra Tessmund/jt-1.bms" to "jt-12.bms" and
// "<folder>/Vossan Quorath/vq-1.bms" to "vq-12.bms" (see MakeReedMarsh and MakeStory), and
// "<folder>/Thrask Crossing.bms", a small two-team map with a warp gate a
// script binds, a sound marker and two Vossan Kests of different auras.
// Twin Fords, Hallow Stones, Cinder Gate and Reed Marsh are offered for
// single play (the quick mission screen lists only those).
//
// With --seeds it writes small fuzz seeds instead: the two maps' chunks cut
// apart, one file per chunk kind (at most three chunks of it) after the
// terrain size chunk, and the demo mission's script chunks with their texts
// and sounds in one file ("map_scripts.bms"), leaving out the kinds of fixed size that weigh
// hundreds of kilobytes (header, water cells, cost maps, campaign), which
// only the whole maps carry.
//
// Everything is computed in integers, or by the cost-map rules the
// simulation itself runs on every machine, so that every build writes the
// same bytes; the test suite compares the output with the committed copies.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/play/bmsformat.h"
#include "game/play/bmssave.h"
#include "game/play/scriptbin.h"
#include "game/sim/costmap.h"
#include "game/sim/dcbrecord.h"
#include "game/sim/dcbs.h"
#include "game/sim/fow.h"
#include "game/sim/teammgr.h"
#include "shared/core/binfile.h"
#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/data/builtinids.h"
#include "shared/world/terrain.h"
#include "tools/picgen/groundpalette.h"

namespace {

// Object definitions of the demo data set.
constexpr int kOakTree = 1600;
constexpr int kBoulder = 1601;
constexpr int kKest = OBJDEF_ID_KEST_HUMAN_WARRIOR;
constexpr int kWarrior = 10;  // Clan Warrior
constexpr int kKnight = 26;   // Priest Knight
constexpr int kGarrison = 45;
constexpr int kAxeBearer = 16;
constexpr int kSpearman = 21;  // Militia Spearman
constexpr int kShieldbearer = 23;
constexpr int kRaider = 35;          // Vossan Quorath infantry
constexpr int kMuleTrain = 132;      // Quelmoor harvester
constexpr int kPlatCart = 133;       // Jevra Tessmund harvester
constexpr int kHealingDraught = 60;  // an item of one charge
constexpr int kPadMarker = 410;      // a marker whose first tag names a pad
constexpr int kEffectMarker = 550;

// The header flag that offers a map on the quick mission screen.
constexpr uint32_t kSinglePlay = 0x4;

int ShowReport(const char* message, const char* caption, int level, uint32_t) {
    fprintf(stderr, "mapmaker: %s%s%s\n", caption ? caption : "", caption ? ": " : "", message);
    return 1;
}

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { byteorder_PutU32(b.data() + at, v); }
void PutName(std::vector<uint8_t>& b, size_t at, const char* name, size_t field) {
    memcpy(b.data() + at, name, strnlen(name, field - 1));
}

/*
==============
Terrain
==============
*/
struct Terrain {
    int width, height;
    std::vector<uint8_t> gen, heights, textures, water, cost, sky;
    uint32_t climate = 0;
    bool costsMade = false;
};

// The skirmish map's ground, in terrain vertices of its 64 x 64 tiles. A
// height byte is a tenth of a world unit and a tile two units wide, so a
// rise of more than 8 from one vertex to the next is too steep to climb.
constexpr int kRiverWest = 30, kRiverEast = 34;                     // vertex columns of the river's banks
constexpr int kFords[2][2] = {{14, 18}, {46, 50}};                  // vertex rows of the shallow fords
constexpr int kRidgeSouth = 30, kRidgeNorth = 34, kRidgeEast = 31;  // a wall of cliffs west of the river
constexpr int kPassWest = 15, kPassEast = 18;                       // its one gap
constexpr int kLake[4] = {40, 20, 52, 32};                          // low x, low y, high x, high y
constexpr int kIsland[4] = {44, 24, 48, 28};
constexpr int kWaterLevel = 50;  // 5 world units
constexpr int kDeepBed = 20, kFordBed = 44, kRidgeTop = 200;
constexpr uint32_t kWaterColour = 0x9030608Au;
// The water over the fords' flat beds stands a little lower than the
// river's, so that a ford shows its bed through the water (the water hides
// the bed from half a unit deep). Above every bank height between the river's
// bank vertices and the ford's, and less than a unit over the ford's bed, so
// that the cost maps' wet cells and their depths stay as they were.
constexpr float kFordLevel = 4.75f;

bool Inside(const int box[4], int x, int y) { return x >= box[0] && x <= box[2] && y >= box[1] && y <= box[3]; }
int Triangle8(int v) { return std::abs(v % 8 - 4); }

// Tiles under water: the river (but its fords) and the lake around the island.
bool IsRiver(int x, int y) { return x >= kRiverWest && x < kRiverEast && y >= 0; }
// River tiles whose four corners lie on a ford's flat bed.
bool IsFord(int x, int y) {
    for (auto& f : kFords)
        if (IsRiver(x, y) && y >= f[0] && y < f[1]) return true;
    return false;
}
// The lake's tiles reach its far vertex row and column: a cost cell takes
// the water of the nearest tile, and the lake's last cells must see it.
bool IsLake(int x, int y) {
    const int island[4] = {kIsland[0], kIsland[1], kIsland[2] - 1, kIsland[3] - 1};
    return Inside(kLake, x, y) && !Inside(island, x, y);
}

// Rolling ground with two gentle hills, falling in steps of 6 toward the
// river; the river bed deep but for the fords, the lake deep around its
// island, and the ridge a plateau whose sides are cliffs.
int SkirmishHeight(int x, int y) {
    if (x >= 0 && x <= kRidgeEast && y >= kRidgeSouth && y <= kRidgeNorth && !(x >= kPassWest && x <= kPassEast))
        return kRidgeTop;
    if (x > kRiverWest && x < kRiverEast) {
        for (auto& f : kFords)
            if (y >= f[0] && y <= f[1]) return kFordBed;
        return kDeepBed;
    }
    if (Inside(kLake, x, y) && !Inside(kIsland, x, y)) return kDeepBed;
    int h = 60 + Triangle8(x) + Triangle8(y + 3);
    const int hills[2][2] = {{16, 12}, {48, 51}};
    for (auto& c : hills) {
        int dx = x - c[0], dy = y - c[1];
        int d2 = dx * dx + dy * dy;
        if (d2 < 100) h += (100 - d2) / 6;
    }
    int fromRiver = x <= kRiverWest ? kRiverWest - x : x - kRiverEast;
    return std::min(h, kFordBed + 6 * fromRiver);
}

// The four-team map's ground: rolling, with a deep lake in the middle and
// four low hills between the corners, mirrored in both axes so that no
// corner is favoured.
constexpr int kWindsLake[4] = {26, 26, 38, 38};  // vertices; its tiles are 26 to 37
int WindsHeight(int x, int y) {
    if (x > kWindsLake[0] && x < kWindsLake[2] && y > kWindsLake[1] && y < kWindsLake[3]) return kDeepBed;
    int h = 60 + Triangle8(x) + Triangle8(y);
    const int hills[4][2] = {{32, 8}, {8, 32}, {56, 32}, {32, 56}};
    for (auto& c : hills) {
        int dx = x - c[0], dy = y - c[1];
        int d2 = dx * dx + dy * dy;
        if (d2 < 100) h += (100 - d2) / 6;
    }
    return h;
}
bool IsWindsLake(int x, int y) {
    return x >= kWindsLake[0] && x < kWindsLake[2] && y >= kWindsLake[1] && y < kWindsLake[3];
}

// The saved game's ground: a plain that rolls, with two hills.
int PlainHeight(const Terrain& t, int x, int y) {
    int h = 60 + ((x * 37 + y * 23) % 11);
    int hills[2][2] = {{t.width / 4, t.height / 5}, {t.width * 3 / 4, t.height * 4 / 5}};
    for (auto& c : hills) {
        int dx = x - c[0], dy = y - c[1];
        int d2 = dx * dx + dy * dy;
        if (d2 < 100) h += (100 - d2) / 2;
    }
    return h > 255 ? 255 : h;
}

// The cost chunks are what the game's own cost-map rules make of the ground
// (outlines, slopes, water), so that a map's COST and CSKY equal what the
// map reader computes from them.
bool ComputeCosts(Terrain& t, int cw, int ch) {
    if (!terrain_Allocate(t.width, t.height)) return false;
    const uint8_t* g = t.gen.data();
    bool ok = terrain_SetMargins(byteorder_GetU16(g + 20), byteorder_GetU16(g + 22), byteorder_GetU16(g + 24),
                                 byteorder_GetU16(g + 26)) &&
              terrain_SetHeightMap(t.heights.data(), (uint32_t)t.heights.size()) &&
              terrain_SetTextureMap(t.textures.data(), (uint32_t)t.textures.size()) &&
              terrain_SetWaterCells(t.water.data(), (uint32_t)t.water.size()) && costmapserver_init(cw, ch);
    CostMapContainer* c = costmapserver_Get();
    for (int set : {COSTMAP_SET_GROUND, COSTMAP_SET_AIR}) {
        std::vector<uint8_t>& chunk = set == COSTMAP_SET_GROUND ? t.cost : t.sky;
        ok = ok && costmap_compute(c, set, chunk.data(), (uint32_t)chunk.size()) != 0;
        if (ok) memcpy(chunk.data(), costmap_GetLayer(c, COSTMAP_LAYER_BASE, set, COSTMAP_UNIT_NORMAL), chunk.size());
    }
    costmapserver_Shutdown();
    terrain_Free();
    return ok;
}

enum class Ground { Plain, Fords, Winds };

// The climates the maps are set in (the texture set each is drawn with).
constexpr uint32_t kForest = 0, kDesert = 1, kSnow = 3, kBlight = 4;

Terrain MakeTerrain(int width, int height, uint32_t textureSet, Ground ground) {
    Terrain t;
    t.width = width;
    t.height = height;
    t.climate = textureSet;
    t.gen.resize(BMS_GEN_SIZE);
    bmsformat_EncodeTerrainSize((uint32_t)width, (uint32_t)height, textureSet, t.gen.data());
    t.heights.resize((size_t)(width + 1) * (height + 1));
    for (int y = 0; y <= height; y++)
        for (int x = 0; x <= width; x++)
            t.heights[(size_t)y * (width + 1) + x] = (uint8_t)(ground == Ground::Fords   ? SkirmishHeight(x, y)
                                                               : ground == Ground::Winds ? WindsHeight(x, y)
                                                                                         : PlainHeight(t, x, y));
    t.textures.resize((size_t)width * height);
    t.water.assign(BMS_WATER_SIZE, 0);
    auto wet = [&](int x, int y) {
        if (x < 0 || x >= width) return false;
        if (ground == Ground::Winds) return IsWindsLake(x, y);
        return ground == Ground::Fords && (IsRiver(x, y) || IsLake(x, y));
    };
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            uint8_t texture = 0;  // grass
            int h = t.heights[(size_t)y * (width + 1) + x];
            if (h > 90) texture = 3;  // rock on the hills and the ridge
            if (wet(x, y)) {
                texture = 2;  // river and lake bed
                size_t cell = ((size_t)y * 256 + x) * 8;
                bool ford = ground == Ground::Fords && IsFord(x, y);
                byteorder_PutF32(t.water.data() + cell, ford ? kFordLevel : (float)kWaterLevel * 0.1f);
                byteorder_PutU32(t.water.data() + cell + 4, kWaterColour);
            } else if (wet(x - 1, y) || wet(x + 1, y)) {
                texture = 1;  // banks
            }
            t.textures[(size_t)y * width + x] = texture;
        }
    // Cost maps: (2 x W2) x (2 x H2) cells of one byte, the cells beyond
    // the map and its two outer rows blocked, the rest open before the
    // rules add slopes and water.
    uint32_t w2 = 1, h2 = 1;
    while (w2 < (uint32_t)width) w2 <<= 1;
    while (h2 < (uint32_t)height) h2 <<= 1;
    int cw = (int)w2 * 2, ch = (int)h2 * 2;
    t.cost.assign((size_t)cw * ch, 255);
    t.sky.assign((size_t)cw * ch, 255);
    for (int cy = 2; cy < height * 2 - 2; cy++)
        for (int cx = 2; cx < width * 2 - 2; cx++) {
            t.cost[(size_t)cy * cw + cx] = 64;
            t.sky[(size_t)cy * cw + cx] = 64;
        }
    t.costsMade = ComputeCosts(t, cw, ch);
    return t;
}

// The preview in the colours of the climate the ground is drawn with: each
// kind's base colour as the map's light shows it, the open ground a little
// lighter on the heights. The header takes the terrain's climate with it.
void Preview(const Terrain& t, MapHeader* h) {
    h->textureSet = t.climate;
    const groundpalette::Kind* kinds = groundpalette::kKindsOf[groundpalette::DrawnClimate((int)t.climate)];
    auto argb = [](int r, int g, int b) {
        auto c = [](int v) { return (uint32_t)(v < 0 ? 0 : v > 255 ? 255 : v); };
        return 0xFF000000u | c(r) << 16 | c(g) << 8 | c(b);
    };
    for (int py = 0; py < BMS_PREVIEW_SIDE; py++)
        for (int px = 0; px < BMS_PREVIEW_SIDE; px++) {
            int x = px * t.width / BMS_PREVIEW_SIDE, y = py * t.height / BMS_PREVIEW_SIDE;
            int id = t.textures[(size_t)y * t.width + x];
            const groundpalette::Kind& k = kinds[id < groundpalette::kKinds ? id : groundpalette::kGround];
            // The maps' light (ambient and a high sun) leaves flat ground at
            // about 86 in 100 of its texture's colour; the heights a little lighter.
            int percent = 86;
            if (id == groundpalette::kGround) percent = 78 + t.heights[(size_t)y * (t.width + 1) + x] / 8;
            h->preview[py * BMS_PREVIEW_SIDE + px] =
                argb(k.r * percent / 100, k.g * percent / 100, k.b * percent / 100);
        }
}

void HandTerrain(const Terrain& t) {
    bmssave_SetTerrainData(t.gen.data(), t.heights.data(), (int)t.heights.size(), t.textures.data(),
                           (int)t.textures.size(), t.water.data(), (int)t.water.size());
    uint32_t w2 = byteorder_GetU16(t.gen.data() + 16), h2 = byteorder_GetU16(t.gen.data() + 18);
    bmssave_AllocCostMapWriters((int)w2, (int)h2);
    memcpy(bmssave_GetCostMapWriter(0), t.cost.data(), t.cost.size());
    memcpy(bmssave_GetCostMapWriter(1), t.sky.data(), t.sky.size());
}

/*
==============
Lights, teams, tables
==============
*/
// Positions and directions are world (x, y, z) with z up, as the ground's
// vertices are. The sun shines from the west, a little from the south and
// from high up, so west-facing slopes are the sunlit ones; its colours leave
// room above flat ground (ambient and sun together reach about 0.87 there),
// so a slope turned to the sun still shows brighter than one turned away.
// The torch burns a few units over its base's ground (heights 6 to 9).
std::vector<MapLightRecord> Lights(float baseX, float baseY) {
    MapLightRecord ambient{}, sun{}, torch{};
    ambient.kind = BMS_LIGHT_AMBIENT;
    ambient.id = 1;
    ambient.ambient = 0xFF404850u;
    sun.kind = BMS_LIGHT_DIRECTIONAL;
    sun.id = 2;
    sun.ambient = 0xFF202020u;
    sun.diffuse = 0xFF9C9480u;
    sun.specular = 0xFF808080u;
    sun.direction[0] = 0.5f;
    sun.direction[1] = 0.25f;
    sun.direction[2] = -0.75f;
    torch.kind = BMS_LIGHT_POINT;
    torch.id = 3;
    torch.ambient = 0xFF100800u;
    torch.diffuse = 0xFFFFA040u;
    torch.specular = 0xFF402010u;
    torch.position[0] = baseX;
    torch.position[1] = baseY;
    torch.position[2] = 11.0f;
    torch.position[3] = 1.0f;
    torch.attenuation[0] = 1.0f;
    torch.attenuation[1] = 0.125f;
    torch.range = 12.0f;
    return {ambient, sun, torch};
}

struct Side {
    const char* name;
    int faction;
    bool playable = true;   // a person may take it; a mission's own foe is not
    bool computer = false;  // a foe the computer player plays in a mission of one player
    bool bounty = false;    // its fallen units pay plat to the player teams that see them fall
};

// The first side is the player's, the others the computer's.
void Teams(TeamRecord teams[TEAM_COUNT], const std::vector<Side>& sides) {
    for (int t = 0; t < TEAM_COUNT; t++) {
        teams[t] = TeamRecord{};
        teams[t].index = t;
        teams[t].requestedKest = OBJDEF_ID_NONE;
        teams[t].baseUnitCap = 10;
        teams[t].unitCapMaximum = 50;
    }
    snprintf(teams[0].name, TEAM_NAME, "%s", "Wilds");
    teams[0].attributes = TEAM_ATTR_IN_USE;
    teams[0].megaFaction = 4;
    const uint32_t colours[4] = {0xCD2020u, 0x2050D2u, 0x20A040u, 0xD0B020u};
    for (size_t i = 0; i < sides.size() && i < 4; i++) {
        TeamRecord* r = &teams[1 + i];
        snprintf(r->name, TEAM_NAME, "%s", sides[i].name);
        r->attributes = sides[i].playable ? TEAM_ATTR_PLAYABLE | TEAM_ATTR_IN_USE : TEAM_ATTR_IN_USE;
        if (sides[i].computer) r->attributes = TEAM_ATTR_COMPUTER | TEAM_ATTR_IN_USE;
        if (sides[i].bounty) r->attributes |= TEAM_ATTR_BOUNTY;
        r->colorValue = colours[i];
        r->megaFaction = sides[i].faction;
        r->controller = i == 0 ? TEAM_CONTROLLER_PLAYER : TEAM_CONTROLLER_COMPUTER;
        r->plat = 1500;
        r->unitCap = 10;
    }
}

// Teams 1 to sides are each other's enemies; the rest are neutral.
void Diplomacy(uint8_t table[BMS_DIPT_SIZE], int sides = 2) {
    memset(table, 0, BMS_DIPT_SIZE);  // neutral
    for (int t = 0; t < TEAM_COUNT; t++) table[t * TEAM_COUNT + t] = 3;
    for (int a = 1; a <= sides; a++)
        for (int b = 1; b <= sides; b++)
            if (a != b) table[a * TEAM_COUNT + b] = 1;  // hostile in files
}

std::vector<uint8_t> IdText(const std::vector<std::pair<uint32_t, const char*>>& entries) {
    std::vector<uint32_t> ids;
    std::vector<const char*> texts;
    for (auto& e : entries) {
        ids.push_back(e.first);
        texts.push_back(e.second);
    }
    std::vector<uint8_t> out(1 << 16);
    int n = bmsformat_BuildIdTextList(ids.data(), texts.data(), (int)ids.size(), out.data(), (int)out.size());
    out.resize((size_t)n);
    return out;
}

/*
==============
Objects
==============
*/
struct Placed {
    int def, id, team;
    float x, y, degrees;
    int plat;
    const char* name;
    int marker1;
    int item = 0;                 // carried in the first item slot, with one charge; 0 none
    int level = 0;                // 0: the definition's starting level
    int tag = 0;                  // the first script tag (a group or a pad number)
    std::array<int, 4> marker{};  // the second to fifth marker values (a sound marker's sound, radius, volume, flags)
};

std::vector<Placed> gPlaced;
std::vector<std::vector<uint8_t>> gGameRecords;  // DCBG bodies
std::vector<std::vector<uint8_t>> gDecorations;  // DEC0 bodies

// The object records are written with the object-record module's codecs.
std::vector<uint8_t> EncodeDCBE(const Placed& p) {
    DCBERecord r{};
    r.head = {(uint32_t)p.def, (uint32_t)p.id, 0, p.x, p.y, 0.0f, p.degrees, 0, 1.0f};
    snprintf(r.name, sizeof r.name, "%s", p.name ? p.name : "");
    r.team = (uint32_t)p.team;
    r.markerValues[0] = p.marker1;
    for (int i = 0; i < 4; i++) r.markerValues[i + 1] = p.marker[(size_t)i];
    r.startHitPointPercent = 100;
    r.level = p.level ? p.level : p.def == OBJDEF_ID_RANDOM_KEST ? 11 : 1;  // a Kest starts at level 11
    r.plat = p.plat;
    r.scriptTags[0] = (uint8_t)p.tag;
    for (int i = 0; i < DCBS_ITEMS; i++) r.itemIDs[i] = 1;  // empty slots
    if (p.item) {
        r.itemIDs[0] = (uint32_t)p.item;
        r.itemValues[0] = 1;
    }
    std::vector<uint8_t> b(DCBRECORD_DCBE_SIZE, 0);
    dcbrecord_EncodeDCBE(&r, b.data());
    return b;
}

std::vector<uint8_t> EncodeDEC0(int def, int id, float x, float y, float degrees, float scale) {
    DEC0Record r{};
    r.head = {(uint32_t)def, (uint32_t)id, 0, x, y, 0.0f, degrees, 0, scale};
    std::vector<uint8_t> b(DCBRECORD_DEC0_SIZE, 0);
    dcbrecord_EncodeDEC0(&r, b.data());
    return b;
}

int WritePlacedObjects(int file) {
    for (const Placed& p : gPlaced) {
        if (p.def == kOakTree || p.def == kBoulder) {
            std::vector<uint8_t> b = EncodeDEC0(p.def, p.id, p.x, p.y, p.degrees, 1.0f);
            if (!binfile_WriteChunk(file, BMS_ID_DEC0, 0, b.data(), (int)b.size())) return 0;
            continue;
        }
        std::vector<uint8_t> b = EncodeDCBE(p);
        if (!binfile_WriteChunk(file, BMS_ID_DCBE, 1, b.data(), (int)b.size())) return 0;
    }
    return 1;
}

// Writes the map set up so far with the placed objects as "<folder>/<name>.bms".
int SavePlaced(const std::string& folder, const char* name) {
    std::string path = folder + "/" + name + ".bms";
    int ok = bmssave_SaveBMS(path.c_str(), WritePlacedObjects, 0);
    bmssave_Reset();
    return ok;
}

int WriteGameObjects(int file) {
    for (auto& b : gDecorations)
        if (!binfile_WriteChunk(file, BMS_ID_DEC0, 0, b.data(), (int)b.size())) return 0;
    for (auto& b : gGameRecords)
        if (!binfile_WriteChunk(file, BMS_ID_DCBG, 7, b.data(), (int)b.size())) return 0;
    return 1;
}

// A saved game's object (DCBG version 7): the fields a unit or building of
// a running mission carries.
std::vector<uint8_t> EncodeDCBG(int def, int id, int team, float x, float y, uint32_t facing, int hp, int level,
                                int experience, int carried, const char* name, const int32_t* markers = nullptr) {
    DCBGRecord r{};
    r.head = {(uint32_t)def, (uint32_t)id, 0, x, y, 0.0f, 0.0f, facing, 1.0f};
    snprintf(r.name, sizeof r.name, "%s", name);
    r.scriptTags[0] = (uint8_t)(team * 10);  // a script tag per team
    r.team = (uint32_t)team;
    r.teamBeforeConversion = (uint32_t)team;
    if (markers) memcpy(r.markerValues, markers, sizeof r.markerValues);
    r.level = level;
    r.experience = experience;
    r.carriedResource = carried;
    r.opacity = 1.0f;
    r.opacityTarget = 1.0f;
    r.hitPoints = hp;
    r.age = 1200;
    r.command.kind = 5;  // Defend its own cell
    r.command.x = (int32_t)x;
    r.command.y = (int32_t)y;
    std::vector<uint8_t> b(DCBRECORD_DCBG_SIZE, 0);
    dcbrecord_EncodeDCBG(&r, b.data());
    return b;
}

/*
==============
The maps
==============
*/
MapHeader gHeader;

// What the writer points at from a map's build until it is saved; each map
// fills what it hands over afresh.
struct WriterTables {
    std::vector<MapLightRecord> lights;
    MapScene scenes[1];
    std::vector<uint8_t> strings, anims, sounds;
    TeamRecord teams[TEAM_COUNT];
    TeamRestrictions restrictions;
    std::vector<uint8_t> script, condition, action, cinematic, cinematicActions, dialogs, pads, fog, campaign;
};
WriterTables gTables;

TeamRecord* FreshTeams(void) {
    for (TeamRecord& team : gTables.teams) team = TeamRecord{};
    return gTables.teams;
}
TeamRestrictions* NoRestrictions(void) {
    gTables.restrictions = TeamRestrictions{};
    return &gTables.restrictions;
}
std::vector<uint8_t>& Filled(std::vector<uint8_t>& bytes, size_t size, uint8_t value = 0) {
    bytes.assign(size, value);
    return bytes;
}

// The header fields the skirmish maps share, on side x side tiles.
MapHeader* SkirmishHeader(uint32_t maxPlayers, uint16_t side = 64) {
    MapHeader* h = &gHeader;
    *h = MapHeader{};
    h->flags = BMS_HEADER_MULTIPLAYER;
    h->nameText = 1;
    h->descriptionText = 2;
    h->objectiveText = 3;
    h->areaText = 4;
    h->textureSet = 1;
    h->minPlayers = 2;
    h->maxPlayers = maxPlayers;
    h->width = side;
    h->height = side;
    h->troopTransfer[0] = 2;
    h->troopTransfer[1] = 4;
    h->troopTransfer[2] = 6;
    h->teamGroupings = 1;
    h->headerVersion = 2;
    h->teams[0].attributes = TEAM_ATTR_IN_USE;
    h->teams[0].megaFaction = 4;
    return h;
}

// A skirmish map's three lights, the torch at (x, y), in its one scene. The
// writer keeps the pointers until the map is saved.
void SkirmishLights(float x, float y) {
    std::vector<MapLightRecord>& lights = gTables.lights = Lights(x, y);
    bmssave_SetLightData(lights.data(), (int)lights.size());
    MapScene* scenes = gTables.scenes;
    scenes[0] = MapScene{};
    snprintf(scenes[0].name, sizeof scenes[0].name, "%s", "Mission");
    scenes[0].lightCount = 3;
    scenes[0].lightIds[0] = 1;
    scenes[0].lightIds[1] = 2;
    scenes[0].lightIds[2] = 3;
    bmssave_SetSceneData(scenes, 1);
}

// Twin Fords' river strips: three along the river that meet at the fords
// (each ford's middle is one strip's last point and the next one's first),
// and a one-sided one along the lake's western shore. At the water level, so
// they lie on the surface; a look only, the simulation never reads them.
constexpr uint32_t kStripOneSided = 0x2000;
void FordsStrips() {
    const float level = (float)kWaterLevel * 0.1f, x = (float)(kRiverWest + kRiverEast);  // the river's middle
    const float fordA = (float)(kFords[0][0] + kFords[0][1]), fordB = (float)(kFords[1][0] + kFords[1][1]);
    struct Row {
        uint32_t flags;
        std::vector<std::array<float, 4>> points;  // x, y, z, width
    };
    const float lakeX = 2.0f * (float)kLake[0] + 1.0f;
    const std::vector<Row> rows = {
        {0,
         {{x, 0.0f, level, 6.0f},
          {x - 0.5f, fordA * 0.35f, level, 6.5f},
          {x + 0.5f, fordA * 0.7f, level, 6.0f},
          {x, fordA, level, 5.0f}}},
        {0,
         {{x, fordA, level, 5.0f},
          {x + 0.8f, fordA + (fordB - fordA) * 0.3f, level, 6.5f},
          {x - 0.8f, fordA + (fordB - fordA) * 0.6f, level, 6.5f},
          {x, fordB, level, 5.0f}}},
        {0, {{x, fordB, level, 5.0f}, {x + 0.5f, fordB + 12.0f, level, 6.0f}, {x, 128.0f, level, 6.0f}}},
        {kStripOneSided,
         {{lakeX, 2.0f * (float)kLake[1] + 2.0f, level, 3.0f},
          {lakeX, 2.0f * (float)kLake[1] + 12.0f, level, 3.0f},
          {lakeX, 2.0f * (float)kLake[3] - 2.0f, level, 3.0f}}},
    };
    bmssave_AllocStripWriter((int)rows.size());
    for (size_t i = 0; i < rows.size(); i++) {
        std::vector<uint8_t> bytes(rows[i].points.size() * BMS_STRIP_POINT_SIZE, 0);
        for (size_t k = 0; k < rows[i].points.size(); k++) {
            uint8_t* p = bytes.data() + k * BMS_STRIP_POINT_SIZE;
            for (int f = 0; f < 4; f++) byteorder_PutF32(p + 4 + 4 * f, rows[i].points[k][(size_t)f]);
            byteorder_PutF32(p + 28, 1.0f);  // up
        }
        bmssave_SetStrip((int)i, (int)rows[i].points.size(), rows[i].flags, 0, bytes.data());
    }
}

// A team the single-play copy hands to the computer is one a person may
// take in the hosted copy: a networked game seats people and computers by
// its staging room, not by the map.
uint32_t HostedAttributes(uint32_t attributes) {
    if (!(attributes & TEAM_ATTR_COMPUTER)) return attributes;
    return (attributes & ~TEAM_ATTR_COMPUTER) | TEAM_ATTR_PLAYABLE;
}

// The skirmish maps the host set-up screen offers: the same map in the
// multiplayer folder, with header value 11 at 0 (the host list's condition),
// every side a person may take.
int SavePlacedForHosting(const std::string& folder, const char* name) {
    std::string hosted = folder + "/multiplayer";
    mkdir(hosted.c_str(), 0755);
    MapHeader header = gHeader;
    header.teamGroupings = 0;
    for (int t = 1; t < TEAM_COUNT; t++) header.teams[t].attributes = HostedAttributes(header.teams[t].attributes);
    TeamRecord single[TEAM_COUNT];
    memcpy(single, gTables.teams, sizeof single);
    for (int t = 1; t < TEAM_COUNT; t++) gTables.teams[t].attributes = HostedAttributes(gTables.teams[t].attributes);
    bmssave_SetHeader(&header);
    std::string path = hosted + "/" + name + ".bms";
    int ok = bmssave_SaveBMS(path.c_str(), WritePlacedObjects, 0);
    memcpy(gTables.teams, single, sizeof single);
    bmssave_SetHeader(&gHeader);
    return ok && SavePlaced(folder, name);
}

int MakeSkirmish(const std::string& folder) {
    bmssave_Reset();
    Terrain t = MakeTerrain(64, 64, kForest, Ground::Fords);
    if (!t.costsMade) return 0;
    MapHeader* h = SkirmishHeader(2);
    h->flags |= kSinglePlay;
    // Played alone, the Red Host is the person's (its placeholder is the one
    // the Kest screen reads) and the Blue Host the computer's.
    h->teams[1] = {TEAM_ATTR_PLAYABLE | TEAM_ATTR_IN_USE, 0, 0, 3, 1, {}};
    h->teams[2] = {TEAM_ATTR_COMPUTER | TEAM_ATTR_IN_USE, 0, 0, 1, 2, {}};
    Preview(t, h);
    bmssave_SetHeader(h);

    std::vector<uint8_t>& strings = gTables.strings =
        IdText({{1, "Twin Fords"},
                {2, "Two hosts face each other across the ford of the Dun."},
                {3, "Destroy the enemy's main base."},
                {4, "Dunmarrow Marches"},
                {5, "The ford is open!"}});
    std::vector<uint8_t>& anims = gTables.anims = IdText({{1, "Kest_Victory.gr2"}, {2, "Kest_Salute.gr2"}});
    std::vector<uint8_t>& sounds = gTables.sounds = IdText({{1, "ambient\\river.wav"}, {2, "voice\\ford_open.mp3"}});
    bmssave_SetStringTable(strings.data(), (int)strings.size());
    bmssave_SetAnimTable(anims.data(), (int)anims.size());
    bmssave_SetSoundList(sounds.data(), (int)sounds.size());

    TeamRecord* teams = FreshTeams();
    Teams(teams, {{"Red Host", 3}, {"Blue Host", 1, false, true}});
    bmssave_SetTeamData(teams);
    uint8_t diplomacy[BMS_DIPT_SIZE];
    Diplomacy(diplomacy);
    bmssave_SetDiplomaticTable(diplomacy);
    bmssave_SetBuildTreeDisableList(NoRestrictions());

    // One script: the ford opens half a minute in (the timer condition holds
    // while no countdown runs, and the script's delay waits), and every
    // player is told so (string 5). Written through the records' encoders,
    // which put each field where the reader takes it.
    std::vector<uint8_t>& script = Filled(gTables.script, BMS_SCRIPT_SIZE);
    std::vector<uint8_t>& condition = Filled(gTables.condition, BMS_CONDITION_SIZE);
    std::vector<uint8_t>& action = Filled(gTables.action, BMS_ACTION_SIZE);
    ScriptRecord fordOpens{};
    snprintf(fordOpens.name, sizeof fordOpens.name, "%s", "Ford opens");
    fordOpens.delay = 30;  // seconds
    fordOpens.conditionCount = 1;
    fordOpens.actionCount = 1;
    scriptbin_EncodeScript(&fordOpens, script.data());
    const ScriptCondition timer = scriptbin_Condition(8, 1, 60);
    scriptbin_EncodeCondition(&timer, condition.data());
    const ScriptAction message = scriptbin_Action(7, 3, 5);
    scriptbin_EncodeAction(&message, action.data());
    bmssave_SetScriptData(1, script.data(), 1, condition.data(), 1, action.data());
    bmssave_SetCinematicData(0, nullptr, 0, nullptr);
    bmssave_SetDialogData(0, nullptr);
    std::vector<uint8_t>& pads = Filled(gTables.pads, BMS_PAD_SIZE);
    // Pad 1: the southern ford, in 16.16 cells.
    Put32(pads, 32 + 16, (uint32_t)((2 * kRiverWest) << 16));
    Put32(pads, 32 + 20, (uint32_t)((2 * kRiverEast) << 16));
    Put32(pads, 32 + 24, (uint32_t)((2 * kFords[0][0]) << 16));
    Put32(pads, 32 + 28, (uint32_t)((2 * kFords[0][1]) << 16));
    bmssave_SetPadData(pads.data(), (int)pads.size());

    HandTerrain(t);
    FordsStrips();
    SkirmishLights(24.0f, 26.0f);

    // Objects: per team a start marker, a hero placeholder (carrying a
    // Healing Draught), a main base and a plat mine; trees and boulders
    // along the river; then each team's harvesters and fighters.
    gPlaced.clear();
    int id = 1;
    const float base[2][2] = {{24.0f, 26.0f}, {104.0f, 102.0f}};
    for (int team = 1; team <= 2; team++) {
        float bx = base[team - 1][0], by = base[team - 1][1];
        float turn = team == 1 ? 45.0f : 225.0f;
        gPlaced.push_back({OBJDEF_ID_PLAYER_START, id++, team, bx, by, turn, 0, "", 0});
        gPlaced.push_back({OBJDEF_ID_RANDOM_KEST, id++, team, bx + 4.0f, by + 4.0f, turn, 0, "", 0, kHealingDraught});
        gPlaced.push_back(
            {team == 1 ? OBJDEF_ID_STRONGHOLD : OBJDEF_ID_RALLYHALL, id++, team, bx - 6.0f, by - 6.0f, turn, 0, "", 0});
        gPlaced.push_back({OBJDEF_ID_PLAT_MINE, id++, 0, bx + 12.0f, by - 8.0f, 0.0f, -1, "", 0});
    }
    for (int i = 0; i < 8; i++) {
        float y = 8.0f + (float)(i * 14);
        gPlaced.push_back(
            {i % 3 == 2 ? kBoulder : kOakTree, id++, 0, 52.0f + (float)(i % 2) * 3.0f, y, (float)(i * 40), 0, "", 0});
        gPlaced.push_back({kOakTree, id++, 0, 74.0f - (float)(i % 2) * 3.0f, y + 6.0f, (float)(i * 25), 0, "", 0});
    }
    // An opening force per team after the trees, so that the ids above
    // stay as they were: two harvesters between the base (a drop-off) and
    // its mine, and three fighters beside the Kest on its far side from the
    // river.
    for (int team = 1; team <= 2; team++) {
        float bx = base[team - 1][0], by = base[team - 1][1];
        float turn = team == 1 ? 45.0f : 225.0f;
        float side = team == 1 ? -1.0f : 1.0f;  // away from the river, off the Kest's way to it
        int harvester = team == 1 ? kMuleTrain : kPlatCart;
        gPlaced.push_back({harvester, id++, team, bx + 3.0f, by - 8.0f, 90.0f, 0, "", 0});
        gPlaced.push_back({harvester, id++, team, bx + 3.0f, by - 5.0f, 90.0f, 0, "", 0});
        const int fighters[2][3] = {{kWarrior, kWarrior, kAxeBearer}, {kSpearman, kSpearman, kShieldbearer}};
        // The second fighter stands between the Kest and the main base, in
        // reach of an attack on the base: a guard that no attack passes
        // would keep its side in the game with nobody to end it.
        const float at[3][2] = {{3.0f, 0.0f}, {3.0f, 1.0f}, {6.0f, 0.0f}};
        for (int i = 0; i < 3; i++)
            gPlaced.push_back({fighters[team - 1][i], id++, team, bx + 4.0f + side * at[i][0],
                               by + 4.0f + side * at[i][1], turn, 0, "", 0});
    }
    return SavePlacedForHosting(folder, "Twin Fords");
}

// The tables of a skirmish map without scripts, cinematics, dialogs or
// pads: its texts, its sides (each other's enemies), no build restrictions,
// the terrain and the lights with the torch at (x, y). The writer keeps the
// pointers until the map is saved.
void PlainSkirmish(const Terrain& t, const std::vector<std::pair<uint32_t, const char*>>& texts,
                   const std::vector<Side>& sides, float x, float y) {
    std::vector<uint8_t>& strings = gTables.strings = IdText(texts);
    bmssave_SetStringTable(strings.data(), (int)strings.size());
    TeamRecord* teams = FreshTeams();
    Teams(teams, sides);
    bmssave_SetTeamData(teams);
    uint8_t diplomacy[BMS_DIPT_SIZE];
    Diplomacy(diplomacy, (int)sides.size());
    bmssave_SetDiplomaticTable(diplomacy);
    bmssave_SetBuildTreeDisableList(NoRestrictions());
    bmssave_SetScriptData(0, nullptr, 0, nullptr, 0, nullptr);
    bmssave_SetCinematicData(0, nullptr, 0, nullptr);
    bmssave_SetDialogData(0, nullptr);
    std::vector<uint8_t>& pads = Filled(gTables.pads, BMS_PAD_SIZE);
    bmssave_SetPadData(pads.data(), (int)pads.size());
    HandTerrain(t);
    SkirmishLights(x, y);
}

// How far a corner's Kest and fighters stand from its start marker toward
// the middle: near enough to the main base that an attack on it meets them,
// so that no team whose base has fallen is kept in the game by a force no
// attack ever passes.
constexpr float kForce = 1.0f;

// fighters: with a number over 0, that many more fighters stand on the
// northern shore, half of team 1's in the west and half of team 3's in the
// east, ranked ten abreast (twenty past 250) facing each other across a gap
// of eight units, and
// the map is saved as "Four Winds fight" (the drawing's busiest scene).
int MakeFourWinds(const std::string& folder, int fighters = 0) {
    bmssave_Reset();
    Terrain t = MakeTerrain(64, 64, kDesert, Ground::Winds);
    if (!t.costsMade) return 0;
    MapHeader* h = SkirmishHeader(4);
    // Quelmoor in the north-west and north-east, Jevra Tessmund in the
    // south-east and south-west: each faction holds two opposite corners.
    // The west (teams 1 and 4) and the east (2 and 3) are the two team
    // groups a staging room starts with.
    const int factions[5] = {0, 3, 1, 3, 1};
    const int groups[5] = {0, 1, 2, 2, 1};
    for (int team = 1; team <= 4; team++)
        h->teams[team] = {
            TEAM_ATTR_PLAYABLE | TEAM_ATTR_IN_USE, 0, 0, (uint8_t)factions[team], (uint8_t)groups[team], {}};
    Preview(t, h);
    bmssave_SetHeader(h);

    PlainSkirmish(t,
                  {{1, "Four Winds"},
                   {2, "Four hosts hold the corners of the windswept lake."},
                   {3, "Destroy every enemy main base."},
                   {4, "Dunmarrow Marches"}},
                  {{"Red Host", 3}, {"Blue Host", 1}, {"Green Host", 3}, {"Gold Host", 1}}, 64.0f, 64.0f);
    // Two alliances, west (teams 1 and 4) against east (2 and 3), each of
    // both factions: with every team everyone's foe, two sides could trade
    // attacks for ever while a third sat untouched, and the game never end.
    uint8_t diplomacy[BMS_DIPT_SIZE];
    Diplomacy(diplomacy, 4);
    for (const auto& pair : {std::pair{1, 4}, std::pair{2, 3}}) {
        diplomacy[pair.first * TEAM_COUNT + pair.second] = ATTITUDE_ALLIED;
        diplomacy[pair.second * TEAM_COUNT + pair.first] = ATTITUDE_ALLIED;
    }
    bmssave_SetDiplomaticTable(diplomacy);

    // Each corner is the north-west one mirrored: sx and sy point from the
    // start marker away from the middle. Team 1 north-west, 2 south-east,
    // 3 north-east, 4 south-west, so that teams 1 and 2 face each other
    // across the lake as they do on the two-team map.
    struct Corner {
        float x, y, sx, sy, turn;
    };
    const Corner corners[4] = {{24.0f, 24.0f, -1.0f, -1.0f, 45.0f},
                               {104.0f, 104.0f, 1.0f, 1.0f, 225.0f},
                               {104.0f, 24.0f, 1.0f, -1.0f, 135.0f},
                               {24.0f, 104.0f, -1.0f, 1.0f, 315.0f}};
    gPlaced.clear();
    int id = 1;
    for (int team = 1; team <= 4; team++) {
        const Corner& c = corners[team - 1];
        bool quelmoor = factions[team] == 3;
        gPlaced.push_back({OBJDEF_ID_PLAYER_START, id++, team, c.x, c.y, c.turn, 0, "", 0});
        gPlaced.push_back(
            {OBJDEF_ID_RANDOM_KEST, id++, team, c.x - kForce * c.sx, c.y - kForce * c.sy, c.turn, 0, "", 0});
        gPlaced.push_back({quelmoor ? OBJDEF_ID_STRONGHOLD : OBJDEF_ID_RALLYHALL, id++, team, c.x + 6.0f * c.sx,
                           c.y + 6.0f * c.sy, c.turn, 0, "", 0});
        gPlaced.push_back({OBJDEF_ID_PLAT_MINE, id++, 0, c.x - 12.0f * c.sx, c.y + 8.0f * c.sy, 0.0f, -1, "", 0});
    }
    // Trees around the lake, the same seen from every corner.
    for (int i = 0; i < 4; i++) {
        float sx = i % 2 ? 1.0f : -1.0f, sy = i / 2 ? 1.0f : -1.0f;
        gPlaced.push_back({kOakTree, id++, 0, 64.0f + 20.0f * sx, 64.0f + 8.0f * sy, (float)(i * 40), 0, "", 0});
        gPlaced.push_back({kOakTree, id++, 0, 64.0f + 8.0f * sx, 64.0f + 20.0f * sy, (float)(i * 25), 0, "", 0});
    }
    // The opening force: two harvesters between the base and its mine and
    // three fighters beside the Kest, on the base's side of it.
    for (int team = 1; team <= 4; team++) {
        const Corner& c = corners[team - 1];
        bool quelmoor = factions[team] == 3;
        int harvester = quelmoor ? kMuleTrain : kPlatCart;
        gPlaced.push_back({harvester, id++, team, c.x - 3.0f * c.sx, c.y + 8.0f * c.sy, 90.0f, 0, "", 0});
        gPlaced.push_back({harvester, id++, team, c.x - 3.0f * c.sx, c.y + 5.0f * c.sy, 90.0f, 0, "", 0});
        const int fighters[2][3] = {{kWarrior, kWarrior, kAxeBearer}, {kSpearman, kSpearman, kShieldbearer}};
        const float at[3][2] = {{3.0f, 0.0f}, {3.0f, -3.0f}, {6.0f, 0.0f}};
        for (int i = 0; i < 3; i++)
            gPlaced.push_back({fighters[quelmoor ? 0 : 1][i], id++, team, c.x - kForce * c.sx + c.sx * at[i][0],
                               c.y - kForce * c.sy + c.sy * at[i][1], c.turn, 0, "", 0});
    }
    // Past 250 the ranks are twenty abreast, so that a thousand stay on the map.
    const int abreast = fighters > 250 ? 20 : 10;
    for (int i = 0; i < fighters; i++) {
        bool west = i % 2 == 0;
        int k = i / 2, rank = k / abreast, file = k % abreast;
        float x = west ? 60.0f - 1.6f * (float)rank : 68.0f + 1.6f * (float)rank;
        float y = (abreast == 10 ? 10.0f : 2.0f) + 1.6f * (float)file;
        const int kinds[2][3] = {{kWarrior, kAxeBearer, kWarrior}, {kWarrior, kWarrior, kAxeBearer}};
        gPlaced.push_back({kinds[west ? 0 : 1][k % 3], id++, west ? 1 : 3, x, y, west ? 0.0f : 180.0f, 0, "", 0});
    }
    return fighters > 0 ? SavePlaced(folder, "Four Winds fight") : SavePlacedForHosting(folder, "Four Winds");
}

// A plat mine for each side of a 48 x 48 plain, near its main base (west at
// 8, 40; east at 88, 56): what a computer player harvests and sends its
// first expansion to. Placed last, so the ids of the rest stay. On the flat
// beside each base, clear of the two hills: on a hillside the cells around
// the mine are too steep to stand on, and no harvester reaches it.
void AddPlainMines(int* id) {
    gPlaced.push_back({OBJDEF_ID_PLAT_MINE, (*id)++, 0, 8.0f, 52.0f, 0.0f, -1, "", 0});
    gPlaced.push_back({OBJDEF_ID_PLAT_MINE, (*id)++, 0, 88.0f, 44.0f, 0.0f, -1, "", 0});
}

// A small two-team map for the heroes' spells: on a plain of 48 x 48 tiles
// a warband of team 2 holds a ring of old stones in the middle; team 1
// comes from the west with a seasoned Kest (level 21, so it has the spells
// of its third rank) and a Knight. Each team has a main base, far from the
// stones, so that neither has lost at the start.
int MakeHallowStones(const std::string& folder) {
    bmssave_Reset();
    Terrain t = MakeTerrain(48, 48, kSnow, Ground::Plain);
    if (!t.costsMade) return 0;
    MapHeader* h = SkirmishHeader(2, 48);
    h->flags |= kSinglePlay;
    // The wardens are the person's, the raiders the computer's.
    h->teams[1] = {TEAM_ATTR_PLAYABLE | TEAM_ATTR_IN_USE, 0, 0, 1, 1, {}};
    h->teams[2] = {TEAM_ATTR_COMPUTER | TEAM_ATTR_IN_USE, 0, 0, 3, 2, {}};
    Preview(t, h);
    bmssave_SetHeader(h);

    PlainSkirmish(t,
                  {{1, "Hallow Stones"},
                   {2, "A warband holds the old stones; the wardens of the vale mean to take them back."},
                   {3, "Destroy the enemy's main base."},
                   {4, "Dunmarrow Marches"}},
                  {{"Vale Wardens", 1}, {"Stone Raiders", 3, false, true}}, 14.0f, 48.0f);

    gPlaced.clear();
    int id = 1;
    gPlaced.push_back({OBJDEF_ID_PLAYER_START, id++, 1, 14.0f, 48.0f, 0.0f, 0, "", 0});
    gPlaced.push_back({OBJDEF_ID_RALLYHALL, id++, 1, 8.0f, 40.0f, 0.0f, 0, "", 0});
    gPlaced.push_back({kKest, id++, 1, 20.0f, 48.0f, 0.0f, 0, "", 0, 0, 21});
    gPlaced.push_back({kKnight, id++, 1, 22.0f, 51.0f, 0.0f, 0, "", 0, 0, 6});
    gPlaced.push_back({OBJDEF_ID_PLAYER_START, id++, 2, 82.0f, 48.0f, 180.0f, 0, "", 0});
    gPlaced.push_back({OBJDEF_ID_STRONGHOLD, id++, 2, 88.0f, 56.0f, 180.0f, 0, "", 0});
    // The warband within the ring, facing west.
    const float guards[4][2] = {{50.0f, 46.0f}, {50.0f, 50.0f}, {52.0f, 48.0f}, {54.0f, 48.0f}};
    for (int i = 0; i < 4; i++)
        gPlaced.push_back({i == 3 ? kAxeBearer : kWarrior, id++, 2, guards[i][0], guards[i][1], 180.0f, 0, "", 0});
    // The ring: six stones nine cells from its middle, open to the west.
    const float stones[6][2] = {{48.0f, 38.0f}, {56.0f, 43.0f}, {56.0f, 53.0f},
                                {48.0f, 58.0f}, {40.0f, 53.0f}, {40.0f, 43.0f}};
    for (int i = 0; i < 6; i++)
        gPlaced.push_back({kBoulder, id++, 0, stones[i][0], stones[i][1], (float)(i * 60), 0, "", 0});
    AddPlainMines(&id);
    return SavePlaced(folder, "Hallow Stones");
}

/*
==============
Ashen Reach

A small two-team skirmish map of 48 x 48 tiles where the Vossan Quorath
play: their warband (a Necromancer Kest, two Raiders, a Troll Brute in
hide armour and a Shadow Adept) and Assembly Hall in the west, a Quelmoor
Stronghold and two Clan Warriors in the east. Between them, things the
other maps leave out: a chest holding the Cursed Idol, a Ruined Tower, a
worked plat mine, a Palisade and a snare the hold has laid; behind the
warband the other Vossan Kests (a Rogue, an Ogre Warrior, a Magician and a
Shaman), a Thrall Hauler and a Wolf Rider.
==============
*/
constexpr int kNecromancerKest = OBJDEF_ID_KEST_DARK_ELF_NECROMANCER;
constexpr int kTrollBrute = 37;
constexpr int kShadowAdept = 32;
constexpr int kCursedIdol = 65;
constexpr int kPalisade = 1605;
constexpr int kSnareTrap = 539;
constexpr int kWolfRider = 34;
constexpr int kOgreKnuckles = 67;  // a warriors-only item whose blows may daze

// The start of a Vossan map: a fresh writer, a 48 x 48 plain, and the
// header of two playable teams, Vossan Quorath (2) against Quelmoor (3).
bool StartVossanPlain(Terrain* t, uint32_t climate) {
    bmssave_Reset();
    *t = MakeTerrain(48, 48, climate, Ground::Plain);
    if (!t->costsMade) return false;
    MapHeader* h = SkirmishHeader(2, 48);
    h->teams[1] = {TEAM_ATTR_PLAYABLE | TEAM_ATTR_IN_USE, 0, 0, 2, 1, {}};
    h->teams[2] = {TEAM_ATTR_PLAYABLE | TEAM_ATTR_IN_USE, 0, 0, 3, 2, {}};
    Preview(*t, h);
    bmssave_SetHeader(h);
    return true;
}

int MakeAshenReach(const std::string& folder) {
    Terrain t;
    if (!StartVossanPlain(&t, kBlight)) return 0;

    PlainSkirmish(t,
                  {{1, "Ashen Reach"},
                   {2, "A Vossan warband crosses the ash fields toward a Quelmoor hold."},
                   {3, "Destroy every enemy."},
                   {4, "Dunmarrow Marches"}},
                  {{"Ash Warband", 2}, {"Hold of the Reach", 3}}, 14.0f, 48.0f);

    gPlaced.clear();
    int id = 1;
    gPlaced.push_back({OBJDEF_ID_PLAYER_START, id++, 1, 14.0f, 48.0f, 0.0f, 0, "", 0});
    gPlaced.push_back({OBJDEF_ID_ASSEMBLY_HALL, id++, 1, 8.0f, 40.0f, 0.0f, 0, "", 0});
    gPlaced.push_back({kNecromancerKest, id++, 1, 20.0f, 48.0f, 0.0f, 0, "", 0, 0, 11});  // id 3
    gPlaced.push_back({kRaider, id++, 1, 22.0f, 45.0f, 0.0f, 0, "", 0});
    gPlaced.push_back({kRaider, id++, 1, 22.0f, 51.0f, 0.0f, 0, "", 0});
    gPlaced.push_back({kTrollBrute, id++, 1, 24.0f, 48.0f, 0.0f, 0, "", 0});
    gPlaced.push_back({kShadowAdept, id++, 1, 18.0f, 52.0f, 0.0f, 0, "", 0});  // id 7
    gPlaced.push_back({OBJDEF_ID_PLAYER_START, id++, 2, 82.0f, 48.0f, 180.0f, 0, "", 0});
    gPlaced.push_back({OBJDEF_ID_STRONGHOLD, id++, 2, 88.0f, 56.0f, 180.0f, 0, "", 0});  // id 9
    gPlaced.push_back({kWarrior, id++, 2, 62.0f, 46.0f, 180.0f, 0, "", 0});
    gPlaced.push_back({kWarrior, id++, 2, 62.0f, 50.0f, 180.0f, 0, "", 0});  // id 11
    // Between the two: a chest with the Cursed Idol, a Ruined Tower and a
    // worked mine of 5,000 plat.
    gPlaced.push_back({OBJDEF_ID_GROUND_ITEM, id++, 0, 36.0f, 40.0f, 0.0f, 0, "", 0, kCursedIdol});  // id 12
    gPlaced.push_back({OBJDEF_ID_RUINED_TOWER, id++, 0, 48.0f, 30.0f, 0.0f, 0, "", 0});
    gPlaced.push_back({OBJDEF_ID_WORKED_PLAT_MINE, id++, 0, 30.0f, 62.0f, 0.0f, 5000, "", 0});  // id 14
    // Behind the warband, out of its way: a Vossan Kest of each other class
    // with spells of its own (ids 15 to 18; the Ogre Warrior wears the Ogre
    // Knuckles), a Thrall Hauler (19) and a short
    // Palisade before the mine (20 to 22).
    const int kests[4] = {OBJDEF_ID_KEST_ZHURR_ROGUE, OBJDEF_ID_KEST_OGRE_WARRIOR, OBJDEF_ID_KEST_RHISSA_MAGICIAN,
                          OBJDEF_ID_KEST_TROLL_SHAMAN};
    for (int i = 0; i < 4; i++)
        gPlaced.push_back(
            {kests[i], id++, 1, 10.0f + 3.0f * (float)i, 58.0f, 0.0f, 0, "", 0, i == 1 ? kOgreKnuckles : 0, 11});
    gPlaced.push_back({OBJDEF_ID_THRALL_HAULER, id++, 1, 24.0f, 60.0f, 0.0f, 0, "", 0});
    for (int i = 0; i < 3; i++) gPlaced.push_back({kPalisade, id++, 0, 36.0f, 60.0f + (float)i, 0.0f, 0, "", 0});
    // A snare the hold has laid south of the road (23).
    gPlaced.push_back({kSnareTrap, id++, 2, 30.0f, 56.0f, 0.0f, 0, "", 0});
    // A Wolf Rider (24): when it falls its wolf lies dead and it fights on
    // as a Raider on foot.
    gPlaced.push_back({kWolfRider, id++, 1, 16.0f, 64.0f, 0.0f, 0, "", 0});
    AddPlainMines(&id);
    return SavePlaced(folder, "Ashen Reach");
}

/*
==============
Cinder Gate

A stand-alone mission of 48 x 48 tiles with scripts: a skippable opening
cinematic (camera moves, two lines of dialogue), two objectives in the
quest log (reach the gate pad, destroy the watch tower's group), a mission
flag per objective, an exit pad, the computer team's personality and
building wish, and defeat when the Kest dies or the two-minute countdown
ends.
==============
*/
constexpr int kCinderKest = 3;      // the player's Kest
constexpr int kCinderMarker = 20;   // where the reinforcements stand
constexpr int kCinderTowerTag = 5;  // the watch tower's group
constexpr int kCinderGatePad = 1;
constexpr int kCinderExitPad = 2;

struct CinderScript {
    const char* name;
    int delay;
    std::vector<ScriptCondition> conditions;
    std::vector<ScriptAction> actions;
};

int MakeCinderGate(const std::string& folder) {
    bmssave_Reset();
    Terrain t = MakeTerrain(48, 48, kBlight, Ground::Plain);
    if (!t.costsMade) return 0;
    MapHeader* h = SkirmishHeader(2, 48);
    h->flags |= kSinglePlay;
    // The raiders are the mission's own foe: only the wardens may be
    // played, so a single player never takes the raiders' side.
    h->teams[1] = {TEAM_ATTR_PLAYABLE | TEAM_ATTR_IN_USE, 0, 0, 1, 1, {}};
    h->teams[2] = {TEAM_ATTR_IN_USE, 0, 0, 3, 2, {}};
    Preview(t, h);
    bmssave_SetHeader(h);

    PlainSkirmish(t,
                  {{1, "Cinder Gate"},
                   {2, "Raiders hold the burnt gate of the vale; the wardens must win it back before dusk."},
                   {3, "Reach the gate and destroy the watch tower's guard within two minutes."},
                   {4, "Dunmarrow Marches"},
                   {10, "Reach the Cinder Gate."},
                   {11, "Destroy the watch tower's guard."},
                   {12, "The gate is ours: reinforcements are on their way."},
                   {13, "The Cinder Gate is won."},
                   {14, "The Kest has fallen."},
                   {15, "Dusk has come and the gate still stands against us."},
                   {20, "The gate lies ahead."},
                   {21, "Follow me to the gate, and hold fast."},
                   {22, "The tower's guard has seen us!"}},
                  {{"Vale Wardens", 1}, {"Cinder Raiders", 3, false}}, 14.0f, 48.0f);
    // The pads come from their markers: no pad table.
    bmssave_SetPadData(nullptr, 0);
    std::vector<uint8_t>& sounds = gTables.sounds = IdText({{1, "voices\\cinder_gate_guard.wav"}});
    bmssave_SetSoundList(sounds.data(), (int)sounds.size());

    const uint32_t W = SCRIPT_ACTION_WAIT, A = SCRIPT_ACTION_ALWAYS;
    const std::vector<CinderScript> scripts = {
        {"Opening", 0, {}, {scriptbin_Action(11, 1, 1)}},
        {"Orders",
         0,
         {},
         {scriptbin_Action(13, 1, 120), scriptbin_Action(7, 7, 10), scriptbin_Action(7, 7, 11),
          scriptbin_Action(2, 16, 2, 1, 2), scriptbin_Action(2, 15, 2, kGarrison, 6)}},
        {"Gate reached",
         0,
         {scriptbin_Condition(4, 3, kCinderGatePad, kCinderKest)},
         {scriptbin_Action(7, 3, 12), scriptbin_Action(2, 5, 1, kGarrison, kCinderMarker, 6),
          scriptbin_Action(7, 8, 10), scriptbin_Action(5, 1, 1), scriptbin_Action(8, 3, kCinderExitPad, 1)}},
        {"Tower taken",
         0,
         {scriptbin_Condition(2, 1, kCinderTowerTag)},
         {scriptbin_Action(7, 8, 11), scriptbin_Action(5, 1, 2)}},
        {"Victory", 0, {scriptbin_Condition(5, 1, 1), scriptbin_Condition(5, 1, 2)}, {scriptbin_Action(1, 0, 1, 13)}},
        {"Kest lost",
         0,
         {scriptbin_Condition(3, 1, kCinderKest, 0, 0, SCRIPT_COND_OR),
          scriptbin_Condition(3, 10, kCinderKest, 0, 0, SCRIPT_COND_NEGATE)},
         {scriptbin_Action(1, 0, 2, 14)}},
        {"Dusk", 0, {scriptbin_Condition(8, 1, 0), scriptbin_Condition(6, 2, 1)}, {scriptbin_Action(1, 0, 2, 15)}},
    };
    const std::vector<ScriptAction> opening = {
        scriptbin_Action(11, 13, 0, 1400, 4800, 900, W, 2.0f),   // the camera over the vale
        scriptbin_Action(11, 4, kCinderKest, 1, 0, 0, W),        // the Kest speaks (text only)
        scriptbin_Action(11, 4, 5, 2, 0, 0, W, 1.0f),            // a warrior answers (voiced)
        scriptbin_Action(2, 4, 1, 200),                          // the wardens' purse
        scriptbin_Action(11, 14, 0, 120, 90, 0, A),              // the camera's last zoom, even when skipped
        scriptbin_Action(11, 13, 0, 1400, 4800, 1600, W, 1.0f),  // and back over the Kest
    };
    int nc = 0, na = 0;
    for (const CinderScript& sc : scripts) {
        nc += (int)sc.conditions.size();
        na += (int)sc.actions.size();
    }
    std::vector<uint8_t>& script = Filled(gTables.script, scripts.size() * BMS_SCRIPT_SIZE);
    std::vector<uint8_t>& condition = Filled(gTables.condition, (size_t)nc * BMS_CONDITION_SIZE);
    std::vector<uint8_t>& action = Filled(gTables.action, (size_t)na * BMS_ACTION_SIZE);
    int ci = 0, ai = 0;
    for (size_t i = 0; i < scripts.size(); i++) {
        ScriptRecord r{};
        snprintf(r.name, sizeof r.name, "%s", scripts[i].name);
        r.delay = scripts[i].delay;
        r.conditionCount = (int)scripts[i].conditions.size();
        r.actionCount = (int)scripts[i].actions.size();
        scriptbin_EncodeScript(&r, script.data() + i * BMS_SCRIPT_SIZE);
        for (const ScriptCondition& c : scripts[i].conditions)
            scriptbin_EncodeCondition(&c, condition.data() + (ci++) * BMS_CONDITION_SIZE);
        for (const ScriptAction& a : scripts[i].actions)
            scriptbin_EncodeAction(&a, action.data() + (ai++) * BMS_ACTION_SIZE);
    }
    bmssave_SetScriptData((int)scripts.size(), script.data(), nc, condition.data(), na, action.data());
    std::vector<uint8_t>& cinematic = Filled(gTables.cinematic, BMS_CINEMATIC_SIZE);
    std::vector<uint8_t>& cinematicActions = Filled(gTables.cinematicActions, opening.size() * BMS_ACTION_SIZE);
    CinematicRecord c{};
    snprintf(c.name, sizeof c.name, "Opening");
    c.id = 1;
    c.actionCount = (int)opening.size();
    scriptbin_EncodeCinematic(&c, cinematic.data());
    for (size_t i = 0; i < opening.size(); i++)
        scriptbin_EncodeAction(&opening[i], cinematicActions.data() + i * BMS_ACTION_SIZE);
    bmssave_SetCinematicData(1, cinematic.data(), (int)opening.size(), cinematicActions.data());
    // Dialogue 1: the Kest's own line (the Kest of the map speaks as speaker
    // 10 once the lists are linked); dialogue 2: a voiced line.
    DialogRecord lines[2] = {};
    lines[0].id = 1;
    lines[0].texts[0] = 20;
    lines[0].texts[10] = 21;
    lines[1].id = 2;
    lines[1].texts[0] = 22;
    lines[1].sounds[0] = 1;
    std::vector<uint8_t>& dialogs = Filled(gTables.dialogs, 2 * BMS_DIALOG_SIZE);
    for (int i = 0; i < 2; i++) scriptbin_EncodeDialog(&lines[i], dialogs.data() + i * BMS_DIALOG_SIZE);
    bmssave_SetDialogData(2, dialogs.data());

    gPlaced.clear();
    int id = 1;
    gPlaced.push_back({OBJDEF_ID_PLAYER_START, id++, 1, 14.0f, 48.0f, 0.0f, 0, "", 0});
    gPlaced.push_back({OBJDEF_ID_RALLYHALL, id++, 1, 8.0f, 40.0f, 0.0f, 0, "", 0});
    gPlaced.push_back({kKest, id++, 1, 30.0f, 48.0f, 0.0f, 0, "", 0, 0, 21});  // id 3
    gPlaced.push_back({kKnight, id++, 1, 30.0f, 51.0f, 0.0f, 0, "", 0, 0, 6});
    gPlaced.push_back({kWarrior, id++, 1, 28.0f, 46.0f, 0.0f, 0, "", 0});  // id 5
    gPlaced.push_back({kWarrior, id++, 1, 28.0f, 50.0f, 0.0f, 0, "", 0});
    gPlaced.push_back({OBJDEF_ID_PLAYER_START, id++, 2, 82.0f, 48.0f, 180.0f, 0, "", 0});
    gPlaced.push_back({OBJDEF_ID_STRONGHOLD, id++, 2, 88.0f, 56.0f, 180.0f, 0, "", 0});
    // The watch tower's guard (group 5): two warriors north-east of the gate.
    for (int i = 0; i < 2; i++) {
        Placed guard{kWarrior, id++, 2, 52.0f + 2.0f * (float)i, 40.0f, 180.0f, 0, "", 0};
        guard.tag = kCinderTowerTag;
        gPlaced.push_back(guard);
    }
    // The gate pad's corners (pad 1) and the exit pad's (pad 2).
    const float padCorners[4][3] = {{44.0f, 44.0f, 1}, {48.0f, 52.0f, 1}, {40.0f, 60.0f, 2}, {44.0f, 64.0f, 2}};
    for (const auto& corner : padCorners) {
        Placed marker{kPadMarker, id++, 0, corner[0], corner[1], 0.0f, 0, "", 0};
        marker.tag = (int)corner[2];
        gPlaced.push_back(marker);
    }
    while (id < kCinderMarker) id++;
    gPlaced.push_back({kEffectMarker, id++, 1, 20.0f, 44.0f, 0.0f, 0, "", 0});  // id 20
    return SavePlaced(folder, "Cinder Gate");
}

/*
==============
Maps of one player

"Reed Marsh", a stand-alone skirmish of 48 x 48 tiles for the quick
mission screen: team 1 the player's (a hero placeholder, so the Kest select
screen offers its Kests), team 2 a computer foe with a Kest, a base and an
opening force. A mission of one player has no server-side end, so its
scripts decide it: victory when team 2 has nothing left, defeat when team 1
has nothing left or its Kest dies.

The missions of the three campaigns are small story maps on the same
plain, won by script and lost when the Kest dies: the odd missions are won
by walking the Kest onto a pad, the even ones by leading three of the
Kest's followers out through an exit pad. Each campaign brings its own
side, followers and foes (StoryCast). The tutorial and the credits have
maps of their own (MakeTutorial, MakeCredits).
==============
*/
struct StoryScript {
    const char* name;
    std::vector<ScriptCondition> conditions;
    std::vector<ScriptAction> actions;
};

// Hands the scripts to the writer (no cinematics or dialogues).
void StoryScripts(const std::vector<StoryScript>& scripts) {
    int nc = 0, na = 0;
    for (const StoryScript& sc : scripts) {
        nc += (int)sc.conditions.size();
        na += (int)sc.actions.size();
    }
    std::vector<uint8_t>& script = Filled(gTables.script, scripts.size() * BMS_SCRIPT_SIZE);
    std::vector<uint8_t>& condition = Filled(gTables.condition, (size_t)nc * BMS_CONDITION_SIZE);
    std::vector<uint8_t>& action = Filled(gTables.action, (size_t)na * BMS_ACTION_SIZE);
    int ci = 0, ai = 0;
    for (size_t i = 0; i < scripts.size(); i++) {
        ScriptRecord r{};
        snprintf(r.name, sizeof r.name, "%s", scripts[i].name);
        r.conditionCount = (int)scripts[i].conditions.size();
        r.actionCount = (int)scripts[i].actions.size();
        scriptbin_EncodeScript(&r, script.data() + i * BMS_SCRIPT_SIZE);
        for (const ScriptCondition& c : scripts[i].conditions)
            scriptbin_EncodeCondition(&c, condition.data() + (ci++) * BMS_CONDITION_SIZE);
        for (const ScriptAction& a : scripts[i].actions)
            scriptbin_EncodeAction(&a, action.data() + (ai++) * BMS_ACTION_SIZE);
    }
    bmssave_SetScriptData((int)scripts.size(), script.data(), nc, condition.data(), na, action.data());
}

// The script that loses the mission when object kest dies or is gone, with text.
StoryScript KestLost(int kest, int text) {
    return {"Kest lost",
            {scriptbin_Condition(3, 1, kest, 0, 0, SCRIPT_COND_OR),
             scriptbin_Condition(3, 10, kest, 0, 0, SCRIPT_COND_NEGATE)},
            {scriptbin_Action(1, 0, 2, text)}};
}

// A pad's two corners as pad markers.
void PadCorners(int* id, int pad, float x0, float y0, float x1, float y1) {
    Placed a{kPadMarker, (*id)++, 0, x0, y0, 0.0f, 0, "", 0};
    a.tag = pad;
    gPlaced.push_back(a);
    Placed b{kPadMarker, (*id)++, 0, x1, y1, 0.0f, 0, "", 0};
    b.tag = pad;
    gPlaced.push_back(b);
}

constexpr int kReedKest = 2;  // the player's hero placeholder

int MakeReedMarsh(const std::string& folder) {
    bmssave_Reset();
    Terrain t = MakeTerrain(48, 48, kForest, Ground::Plain);
    if (!t.costsMade) return 0;
    MapHeader* h = SkirmishHeader(2, 48);
    h->flags = kSinglePlay;
    h->minPlayers = 1;
    h->maxPlayers = 1;
    h->teams[1] = {TEAM_ATTR_PLAYABLE | TEAM_ATTR_IN_USE, 0, 0, 3, 1, {}};
    h->teams[2] = {TEAM_ATTR_COMPUTER | TEAM_ATTR_IN_USE, 0, 0, 1, 2, {}};
    Preview(t, h);
    bmssave_SetHeader(h);

    PlainSkirmish(t,
                  {{1, "Reed Marsh"},
                   {2, "A Jevra Tessmund outpost has risen in the reeds; the clans mean to burn it out."},
                   {3, "Destroy everything the enemy holds."},
                   {4, "Dunmarrow Marches"},
                   {10, "Destroy the outpost in the marsh."},
                   {11, "The marsh is ours."},
                   {12, "The clans are driven from the marsh."},
                   {13, "The Kest has fallen."}},
                  {{"Marsh Clans", 3}, {"Reed Outpost", 1, false, true, true}}, 14.0f, 48.0f);
    // The outpost's computer player takes its orders from the script: it
    // digs in (a Squatter that never expands) and raises up to three
    // Garrisons where it would otherwise raise one.
    StoryScripts({
        {"Orders",
         {},
         {scriptbin_Action(7, 7, 10), scriptbin_Action(2, 16, 2, 2, 2), scriptbin_Action(2, 15, 2, kGarrison, 3)}},
        {"Victory", {scriptbin_Condition(1, 1, 2)}, {scriptbin_Action(7, 8, 10), scriptbin_Action(1, 0, 1, 11)}},
        {"Defeat", {scriptbin_Condition(1, 1, 1)}, {scriptbin_Action(1, 0, 2, 12)}},
        KestLost(kReedKest, 13),
    });

    gPlaced.clear();
    int id = 1;
    gPlaced.push_back({OBJDEF_ID_PLAYER_START, id++, 1, 14.0f, 48.0f, 0.0f, 0, "", 0});
    gPlaced.push_back({OBJDEF_ID_RANDOM_KEST, id++, 1, 18.0f, 48.0f, 0.0f, 0, "", 0});  // id 2
    gPlaced.push_back({OBJDEF_ID_STRONGHOLD, id++, 1, 8.0f, 40.0f, 0.0f, 0, "", 0});
    gPlaced.push_back({OBJDEF_ID_PLAT_MINE, id++, 0, 10.0f, 60.0f, 0.0f, -1, "", 0});
    gPlaced.push_back({kMuleTrain, id++, 1, 9.0f, 52.0f, 90.0f, 0, "", 0});
    gPlaced.push_back({kMuleTrain, id++, 1, 12.0f, 52.0f, 90.0f, 0, "", 0});
    gPlaced.push_back({kWarrior, id++, 1, 20.0f, 45.0f, 0.0f, 0, "", 0});
    gPlaced.push_back({kWarrior, id++, 1, 20.0f, 51.0f, 0.0f, 0, "", 0});
    gPlaced.push_back({kAxeBearer, id++, 1, 22.0f, 48.0f, 0.0f, 0, "", 0});
    gPlaced.push_back({OBJDEF_ID_PLAYER_START, id++, 2, 82.0f, 48.0f, 180.0f, 0, "", 0});
    gPlaced.push_back({OBJDEF_ID_KEST_HUMAN_PALADIN, id++, 2, 78.0f, 48.0f, 180.0f, 0, "", 0, 0, 11});
    gPlaced.push_back({OBJDEF_ID_RALLYHALL, id++, 2, 88.0f, 56.0f, 180.0f, 0, "", 0});
    gPlaced.push_back({OBJDEF_ID_PLAT_MINE, id++, 0, 86.0f, 36.0f, 0.0f, -1, "", 0});
    gPlaced.push_back({kPlatCart, id++, 2, 87.0f, 44.0f, 90.0f, 0, "", 0});
    gPlaced.push_back({kPlatCart, id++, 2, 84.0f, 44.0f, 90.0f, 0, "", 0});
    gPlaced.push_back({kSpearman, id++, 2, 76.0f, 45.0f, 180.0f, 0, "", 0});
    gPlaced.push_back({kSpearman, id++, 2, 76.0f, 51.0f, 180.0f, 0, "", 0});
    gPlaced.push_back({kShieldbearer, id++, 2, 74.0f, 48.0f, 180.0f, 0, "", 0});
    // Reeds: trees and boulders in the middle of the marsh.
    for (int i = 0; i < 6; i++)
        gPlaced.push_back({i % 3 == 2 ? kBoulder : kOakTree, id++, 0, 44.0f + (float)(i % 2) * 6.0f,
                           20.0f + (float)(i * 11), (float)(i * 40), 0, "", 0});
    return SavePlaced(folder, "Reed Marsh");
}

// Who stands on a campaign's story maps: the player's side with the
// followers it leads out, and the foe whose guards bar the way.
struct StoryCast {
    const char* side;
    int faction;
    int follower;
    const char* foe;
    int foeFaction;
    int guard;
    uint32_t climate;  // the side's home ground
};
constexpr StoryCast kQuelmoorCast = {"Clan of the Kest", 3, kWarrior, "Marsh Raiders", 1, kSpearman, kForest};
constexpr StoryCast kTessmundCast = {"Tessmund Levy", 1, kSpearman, "Quorath Raiders", 2, kRaider, kDesert};
constexpr StoryCast kQuorathCast = {"Quorath Warband", 2, kRaider, "Clan Hunters", 3, kWarrior, kBlight};

// What tells one story map from another.
struct Story {
    const char* file;                                     // without ".bms", under the folder given
    std::vector<std::pair<uint32_t, const char*>> texts;  // 1-4 the header's, 10 the objective, 11 won, 12 lost
    bool exitPad;  // won by leading three followers out through pad 1, else by the Kest reaching it
    int guards;    // foes of team 2 standing between the Kest and the pad
    const StoryCast* cast = &kQuelmoorCast;
};

constexpr int kStoryKest = 2;
constexpr int kStoryPad = 1;

int MakeStory(const std::string& folder, const Story& story) {
    bmssave_Reset();
    Terrain t = MakeTerrain(48, 48, story.cast->climate, Ground::Plain);
    if (!t.costsMade) return 0;
    MapHeader* h = SkirmishHeader(2, 48);
    h->flags = 0;
    h->minPlayers = 1;
    h->maxPlayers = 1;
    h->teams[1] = {TEAM_ATTR_PLAYABLE | TEAM_ATTR_IN_USE, 0, 0, 3, 1, {}};
    h->teams[2] = {TEAM_ATTR_IN_USE, 0, 0, 1, 2, {}};
    Preview(t, h);
    bmssave_SetHeader(h);
    const StoryCast& cast = *story.cast;
    PlainSkirmish(t, story.texts, {{cast.side, cast.faction}, {cast.foe, cast.foeFaction, false}}, 14.0f, 48.0f);
    bmssave_SetPadData(nullptr, 0);  // the pads come from their markers
    std::vector<StoryScript> scripts;
    if (story.exitPad) {
        scripts.push_back({"Orders", {}, {scriptbin_Action(7, 7, 10), scriptbin_Action(8, 3, kStoryPad, 1)}});
        scripts.push_back({"Led out",
                           {scriptbin_Condition(1, 9, 1, 3)},
                           {scriptbin_Action(7, 8, 10), scriptbin_Action(1, 0, 1, 11)}});
    } else {
        scripts.push_back({"Orders", {}, {scriptbin_Action(7, 7, 10)}});
        scripts.push_back({"Pad reached",
                           {scriptbin_Condition(4, 3, kStoryPad, kStoryKest)},
                           {scriptbin_Action(7, 8, 10), scriptbin_Action(1, 0, 1, 11)}});
    }
    scripts.push_back(KestLost(kStoryKest, 12));
    StoryScripts(scripts);

    gPlaced.clear();
    int id = 1;
    gPlaced.push_back({OBJDEF_ID_PLAYER_START, id++, 1, 14.0f, 48.0f, 0.0f, 0, "", 0});
    gPlaced.push_back({OBJDEF_ID_RANDOM_KEST, id++, 1, 18.0f, 48.0f, 0.0f, 0, "", 0});  // id 2
    for (int i = 0; i < 3; i++)
        gPlaced.push_back({cast.follower, id++, 1, 16.0f, 44.0f + 4.0f * (float)i, 0.0f, 0, "", 0});
    for (int i = 0; i < story.guards; i++)
        gPlaced.push_back({cast.guard, id++, 2, 56.0f, 44.0f + 4.0f * (float)i, 180.0f, 0, "", 0});
    PadCorners(&id, kStoryPad, 78.0f, 44.0f, 84.0f, 52.0f);
    for (int i = 0; i < 4; i++)
        gPlaced.push_back(
            {kOakTree, id++, 0, 36.0f + (float)(i % 2) * 8.0f, 24.0f + (float)(i * 16), (float)(i * 40), 0, "", 0});
    return SavePlaced(folder, story.file);
}

// Missions 3 to 12 of the Quelmoor campaign: even numbers lead three
// warriors out through the pad, odd ones bring the Kest onto it.
struct LaterStory {
    int number;
    const char* title;
    const char* briefing;
    const char* objective;
    const char* won;
};
const LaterStory kLaterQuelmoor[] = {
    {3, "The Watchfire Hill", "Raiders hold the hill where the clan's watchfire stood; the Kest must reach its ashes.",
     "Bring the Kest to the watchfire's ashes.", "The watchfire burns again."},
    {4, "The Broken Ford", "Warriors are trapped across the broken ford; lead three of them back by the eastern path.",
     "Lead three warriors out through the eastern path.", "The warriors are home across the ford."},
    {5, "Barrow of the Elders", "The elders' barrow is beset; the Kest must stand at its door before it is opened.",
     "Bring the Kest to the barrow's door.", "The barrow is kept."},
    {6, "The Peat Cutters", "The peat cutters are cut off in the bog; lead three of them out to safety.",
     "Lead three warriors out through the eastern path.", "The peat cutters are safe."},
    {7, "Grey Tor", "From the top of Grey Tor the whole moor can be seen; the Kest must climb to it.",
     "Bring the Kest to the top of Grey Tor.", "The moor lies open below the tor."},
    {8, "The Drovers' Road",
     "Drovers and their guards wait on the old road; lead three warriors out ahead of the raid.",
     "Lead three warriors out through the eastern path.", "The road is clear."},
    {9, "Stonebridge", "The raiders mean to break the stone bridge; the Kest must reach its keystone first.",
     "Bring the Kest to the bridge's keystone.", "The bridge stands."},
    {10, "Mistfall", "Mist hides the raiders' camp; lead three warriors through it and out by the eastern path.",
     "Lead three warriors out through the eastern path.", "The mist is crossed."},
    {11, "The Raiders' Hall", "The raiders' hall stands on the moor's edge; the Kest must reach its threshold.",
     "Bring the Kest to the hall's threshold.", "The hall has fallen."},
    {12, "Quelmoor Free", "The last raiders flee; lead three warriors out to tell the clans the moor is free.",
     "Lead three warriors out through the eastern path.", "Quelmoor is free."},
};

// The Jevra Tessmund campaign: the levy holds the kingdom's marches
// against the Quorath raiders; odd missions bring the Kest to a pad, even
// ones lead three spearmen out.
const LaterStory kTessmund[] = {
    {1, "The Border Watch", "Raiders have crossed the border stones; the Kest must reach the watch post before dark.",
     "Bring the Kest to the watch post.", "The watch post is held."},
    {2, "The Burning Mill", "Spearmen are trapped by the burning mill; lead three of them out by the eastern lane.",
     "Lead three spearmen out through the eastern path.", "The spearmen are out of the fire."},
    {3, "Kingsford", "The ford at Kingsford must not fall; the Kest must stand on its far bank.",
     "Bring the Kest to the far bank of the ford.", "Kingsford is held."},
    {4, "The Tithe Barns", "The tithe barns are surrounded; lead three spearmen out with word for the duke.",
     "Lead three spearmen out through the eastern path.", "The duke has his word."},
    {5, "Chapel of the Ward", "The ward chapel's bell can call the levy; the Kest must reach its tower.",
     "Bring the Kest to the chapel's tower.", "The bell rings over the marches."},
    {6, "The Salt Road", "A salt train is cut off on the old road; lead three spearmen out ahead of the raiders.",
     "Lead three spearmen out through the eastern path.", "The salt road is open."},
    {7, "Harrowgate", "The raiders mass before Harrowgate; the Kest must reach the gatehouse first.",
     "Bring the Kest to the gatehouse.", "Harrowgate stands."},
    {8, "The Quarry Men", "Quarry men hide in the cuttings; lead three spearmen to them and out again.",
     "Lead three spearmen out through the eastern path.", "The quarry men are safe."},
    {9, "Wyvern Ridge", "From Wyvern Ridge the raiders' camp can be seen; the Kest must climb to its crest.",
     "Bring the Kest to the crest of the ridge.", "The raiders' camp lies open below."},
    {10, "Night at Ostmere", "Fog lies on Ostmere; lead three spearmen through it and out by the eastern path.",
     "Lead three spearmen out through the eastern path.", "The mere is crossed."},
    {11, "The Raider Fort", "The raiders' fort stands on the march; the Kest must reach its broken gate.",
     "Bring the Kest to the fort's gate.", "The fort has fallen."},
    {12, "The Marches Kept", "The last raiders flee; lead three spearmen out to tell the kingdom the marches are kept.",
     "Lead three spearmen out through the eastern path.", "Jevra Tessmund is safe."},
};

// The Vossan Quorath campaign: the warband breaks out of the wastes against
// the clans; odd missions bring the Kest to a pad, even ones lead three
// raiders out.
const LaterStory kQuorath[] = {
    {1, "Out of the Ash", "The warband wakes in the ash fields; the Kest must reach the old altar to claim it.",
     "Bring the Kest to the old altar.", "The altar is ours."},
    {2, "The Pit Chains", "Raiders are chained in the clan's pit; lead three of them out by the eastern path.",
     "Lead three raiders out through the eastern path.", "The raiders are free."},
    {3, "Bone Hollow", "The clans guard Bone Hollow; the Kest must stand at the hollow's heart.",
     "Bring the Kest to the heart of the hollow.", "Bone Hollow is taken."},
    {4, "The Slave Road", "Raiders are scattered along the slave road; lead three of them out before the clans come.",
     "Lead three raiders out through the eastern path.", "The raiders are gathered."},
    {5, "Cinder Shrine", "The cinder shrine holds the warband's banner; the Kest must reach it.",
     "Bring the Kest to the cinder shrine.", "The banner is raised."},
    {6, "The Troll Caves", "Raiders are lost in the troll caves; lead three of them out to the light.",
     "Lead three raiders out through the eastern path.", "The raiders are out of the caves."},
    {7, "Blackwater", "The clans hold the crossing at Blackwater; the Kest must reach the far bank.",
     "Bring the Kest to the far bank of the crossing.", "Blackwater is crossed."},
    {8, "The Hunters' Trap", "The clan hunters have closed a trap; lead three raiders out of it by the eastern path.",
     "Lead three raiders out through the eastern path.", "The trap is broken."},
    {9, "Skull Tor", "From Skull Tor the warband can see the moor; the Kest must climb to its top.",
     "Bring the Kest to the top of Skull Tor.", "The moor lies below the warband."},
    {10, "Smoke over the Fens", "Smoke hides the fens; lead three raiders through it and out by the eastern path.",
     "Lead three raiders out through the eastern path.", "The fens are crossed."},
    {11, "The Clan Hall", "The clans' hall stands at the moor's edge; the Kest must reach its threshold.",
     "Bring the Kest to the hall's threshold.", "The hall has fallen."},
    {12, "Quorath Unbound", "The clans scatter; lead three raiders out to tell the wastes the warband is unbound.",
     "Lead three raiders out through the eastern path.", "Vossan Quorath is unbound."},
};

// A campaign mission on the story plain from its table entry: by turns a
// pad to reach and a path to lead the followers out by, with one or two
// guards in the way.
int MakeCampaignStory(const std::string& folder, const std::string& file, const LaterStory& entry, const char* region,
                      const StoryCast* cast) {
    const Story story = {file.c_str(),
                         {{1, entry.title},
                          {2, entry.briefing},
                          {3, entry.objective},
                          {4, region},
                          {10, entry.objective},
                          {11, entry.won},
                          {12, "The Kest has fallen."}},
                         entry.number % 2 == 0,
                         1 + entry.number % 2,
                         cast};
    return MakeStory(folder, story);
}

// Hands a map's cinematics (each its id, name and actions, in list order)
// and its dialogue lines to the writer.
struct StoryCinematic {
    int id;
    const char* name;
    uint32_t flags;
    std::vector<ScriptAction> actions;
};
void StoryCinematics(const std::vector<StoryCinematic>& cinematics, const std::vector<DialogRecord>& lines) {
    size_t na = 0;
    for (const StoryCinematic& c : cinematics) na += c.actions.size();
    std::vector<uint8_t>& records = Filled(gTables.cinematic, cinematics.size() * BMS_CINEMATIC_SIZE);
    std::vector<uint8_t>& actions = Filled(gTables.cinematicActions, na * BMS_ACTION_SIZE);
    size_t ai = 0;
    for (size_t i = 0; i < cinematics.size(); i++) {
        CinematicRecord r{};
        snprintf(r.name, sizeof r.name, "%s", cinematics[i].name);
        r.id = cinematics[i].id;
        r.flags = cinematics[i].flags;
        r.actionCount = (int)cinematics[i].actions.size();
        scriptbin_EncodeCinematic(&r, records.data() + i * BMS_CINEMATIC_SIZE);
        for (const ScriptAction& a : cinematics[i].actions)
            scriptbin_EncodeAction(&a, actions.data() + (ai++) * BMS_ACTION_SIZE);
    }
    bmssave_SetCinematicData((int)cinematics.size(), records.data(), (int)na, actions.data());
    std::vector<uint8_t>& dialogs = Filled(gTables.dialogs, lines.size() * BMS_DIALOG_SIZE);
    for (size_t i = 0; i < lines.size(); i++) scriptbin_EncodeDialog(&lines[i], dialogs.data() + i * BMS_DIALOG_SIZE);
    bmssave_SetDialogData((int)lines.size(), dialogs.data());
}

// A dialogue line of one variant: its text and its voice (a sound-list id, 0 none).
DialogRecord Line(int id, int text, int sound) {
    DialogRecord d{};
    d.id = id;
    d.texts[0] = text;
    d.sounds[0] = sound;
    return d;
}

/*
==============
The tutorial

Teaches a new player seven things, one after another: select the Kest,
walk it to the marker, select the two spearmen by dragging a box, attack
the raider with them, open the build tree and place a Garrison, train a
spearman there, and beat the raider lookout with the Kest, striking it
with Holy Smite (the script sees the lookout fall: no spell of the demo
tables names the object it is cast on to the scripts).
Each step adds its quest to the log (shown from the start), says its line
in a short cinematic (the line's subtitle also goes to the quest log, and
its voice is spoken) and reveals more of the HUD; the quest is marked done
once the player has done the step, and the next step follows. A watcher
per step notes the deed whenever it happens, so a step done early counts
as soon as it comes. The Kest and the spearmen rise again when they fall,
so that no step is left without the unit it needs. The last step won
ends the tutorial in a victory.
==============
*/
constexpr int kTutorialKest = 2;
constexpr int kTutorialSpearmen[2] = {3, 4};
constexpr int kTutorialFoe = 5;      // the raider the spearmen attack (group 4)
constexpr int kTutorialLookout = 6;  // the raider the Kest strikes with its spell (group 6)
constexpr int kTutorialLookoutTag = 6;
constexpr int kTutorialMarker = 7;  // where the Kest walks to (pad 1 around it)
constexpr int kTutorialFoeTag = 4;
constexpr int kTutorialPad = 1;
constexpr int kTutorialSteps = 7;
constexpr int kMarkerEffect = 3;  // particle script "aura": the marker glows

int MakeTutorial(const std::string& folder) {
    bmssave_Reset();
    Terrain t = MakeTerrain(48, 48, kForest, Ground::Plain);
    if (!t.costsMade) return 0;
    MapHeader* h = SkirmishHeader(2, 48);
    h->flags = 0;
    h->minPlayers = 1;
    h->maxPlayers = 1;
    h->teams[1] = {TEAM_ATTR_PLAYABLE | TEAM_ATTR_IN_USE, 0, 0, 1, 1, {}};
    h->teams[2] = {TEAM_ATTR_IN_USE, 0, 0, 2, 2, {}};
    Preview(t, h);
    bmssave_SetHeader(h);
    // Texts: 1-4 the header's, 10 + k step k's quest, 20 + k its line, 30 the victory.
    PlainSkirmish(t,
                  {{1, "The First Steps"},
                   {2, "Learn to lead your Kest and your troops, to build and to cast, one step at a time."},
                   {3, "Follow the steps in the quest log."},
                   {4, "Jevra Tessmund Marches"},
                   {11, "Select your Kest."},
                   {12, "Walk the Kest to the glowing marker."},
                   {13, "Drag a box around both spearmen."},
                   {14, "Attack the raider with the spearmen."},
                   {15, "Open the build tree and place a Garrison."},
                   {16, "Train a spearman at the Garrison."},
                   {17, "Beat the raider lookout with your Kest and its Holy Smite."},
                   {21, "Click your Kest with the left button to select it."},
                   {22, "Right click the glowing marker: the Kest walks there."},
                   {23, "Hold the left button and drag a box around both spearmen."},
                   {24, "With the spearmen selected, right click the raider to attack."},
                   {25, "Open the build tree from the button pad and place a Garrison."},
                   {26, "Select the Garrison and press its spearman button to train one."},
                   {27, "Your Kest is selected: right click the lookout, then press Holy Smite."},
                   {30, "You have learned the first steps: you are ready."}},
                  {{"Tessmund Levy", 1}, {"Quorath Raiders", 2, false}}, 14.0f, 48.0f);
    bmssave_SetPadData(nullptr, 0);  // the pad comes from its markers
    std::vector<std::pair<uint32_t, const char*>> voices;
    static const char* const kVoiceFiles[kTutorialSteps] = {
        "voices\\Tutorial\\tutorial_01.wav", "voices\\Tutorial\\tutorial_02.wav", "voices\\Tutorial\\tutorial_03.wav",
        "voices\\Tutorial\\tutorial_04.wav", "voices\\Tutorial\\tutorial_05.wav", "voices\\Tutorial\\tutorial_06.wav",
        "voices\\Tutorial\\tutorial_07.wav"};
    for (int k = 1; k <= kTutorialSteps; k++) voices.push_back({(uint32_t)k, kVoiceFiles[k - 1]});
    std::vector<uint8_t>& sounds = gTables.sounds = IdText(voices);
    bmssave_SetSoundList(sounds.data(), (int)sounds.size());

    // What each step shows as it begins (HUD elements 1 mini-map, 2 hero
    // panel, 3 chat, 4 stats, 5 portrait, 6 button pad, 7 quest log) and
    // what tells that the player has done it.
    struct Step {
        std::vector<ScriptAction> reveal;
        std::vector<ScriptCondition> done;
    };
    const ScriptAction kShowPad = scriptbin_Action(12, 2, 6);
    const std::vector<Step> steps = {
        {{scriptbin_Action(12, 2, 5), scriptbin_Action(12, 2, 4)}, {scriptbin_Condition(7, 1, kTutorialKest)}},
        {{scriptbin_Action(12, 2, 1), scriptbin_Action(2, 8, 1, kTutorialMarker),
          scriptbin_Action(4, 19, kTutorialMarker, kMarkerEffect)},
         {scriptbin_Condition(4, 3, kTutorialPad, kTutorialKest)}},
        {{scriptbin_Action(12, 2, 2)},
         {scriptbin_Condition(7, 1, kTutorialSpearmen[0]), scriptbin_Condition(7, 1, kTutorialSpearmen[1])}},
        {{scriptbin_Action(2, 8, 1, kTutorialFoe)}, {scriptbin_Condition(2, 1, kTutorialFoeTag)}},
        {{kShowPad, kShowPad, kShowPad}, {scriptbin_Condition(1, 4, 1, 2)}},  // the hall and one more
        {{kShowPad}, {scriptbin_Condition(1, 6, 1, 3, kSpearman)}},
        {{kShowPad, scriptbin_Action(2, 8, 1, kTutorialLookout), scriptbin_Action(12, 6, kTutorialKest)},
         {scriptbin_Condition(2, 1, kTutorialLookoutTag)}},
    };
    // Script list: 0 the opening, then per step k (from 0) its start at
    // 1 + 3k, its watcher at 2 + 3k and its end at 3 + 3k; then the
    // victory and the three risings.
    auto start = [](int k) { return 1 + 3 * k; };
    auto watcher = [](int k) { return 2 + 3 * k; };
    auto end = [](int k) { return 3 + 3 * k; };
    std::vector<StoryScript> scripts;
    // Only the quest log and the menu bar at first; the rest comes step by step.
    std::vector<ScriptAction> opening;
    for (int element : {1, 2, 3, 4, 5, 6, 8}) opening.push_back(scriptbin_Action(12, 2, element, 0, 1));
    opening.push_back(scriptbin_Action(12, 2, 7));
    scripts.push_back({"Opening", {}, opening});
    for (int k = 0; k < kTutorialSteps; k++) {
        std::vector<ScriptCondition> begins;
        begins.push_back(k == 0 ? scriptbin_Condition(6, 2, 0) : scriptbin_Condition(6, 2, end(k - 1)));
        std::vector<ScriptAction> actions = {scriptbin_Action(7, 7, 11 + k)};
        actions.insert(actions.end(), steps[(size_t)k].reveal.begin(), steps[(size_t)k].reveal.end());
        actions.push_back(scriptbin_Action(11, 1, 1 + k));
        scripts.push_back({"Step", begins, actions});
        scripts.push_back({"Step watched", steps[(size_t)k].done, {}});
        scripts.push_back({"Step done",
                           {scriptbin_Condition(6, 2, start(k)), scriptbin_Condition(6, 2, watcher(k))},
                           {scriptbin_Action(7, 8, 11 + k)}});
    }
    const int victory = end(kTutorialSteps - 1) + 1;
    scripts.push_back(
        {"Victory", {scriptbin_Condition(6, 2, end(kTutorialSteps - 1))}, {scriptbin_Action(1, 0, 1, 30)}});
    // Whoever a step needs rises again when it falls; the script clears
    // itself to watch for the next fall.
    int rising = victory + 1;
    for (int unit : {kTutorialKest, kTutorialSpearmen[0], kTutorialSpearmen[1]}) {
        scripts.push_back({"Rise again",
                           {scriptbin_Condition(3, 1, unit)},
                           {scriptbin_Action(4, 36, unit), scriptbin_Action(6, 1, rising)}});
        rising++;
    }
    StoryScripts(scripts);
    std::vector<StoryCinematic> cinematics;
    std::vector<DialogRecord> lines;
    for (int k = 0; k < kTutorialSteps; k++) {
        std::vector<ScriptAction> line;
        // The last step's line shows where the lookout stands: the view
        // stays there when the line ends, with the Kest selected (the
        // step's start).
        if (k == kTutorialSteps - 1) line.push_back(scriptbin_Action(11, 10, DCBS_ID_CAMERA, kTutorialLookout));
        line.push_back(scriptbin_Action(11, 4, kTutorialKest, 1 + k, 0, 0, SCRIPT_ACTION_WAIT));
        cinematics.push_back({1 + k, "Step line", 0, line});
        lines.push_back(Line(1 + k, 21 + k, 1 + k));
    }
    StoryCinematics(cinematics, lines);

    gPlaced.clear();
    int id = 1;
    gPlaced.push_back({OBJDEF_ID_PLAYER_START, id++, 1, 18.0f, 48.0f, 0.0f, 0, "", 0});
    gPlaced.push_back({kKest, id++, 1, 18.0f, 48.0f, 0.0f, 0, "", 0, 0, 11});  // id 2
    // All in the opening view and beyond each other's reach: the raider in
    // sight of the marker, the lookout west of the start.
    gPlaced.push_back({kSpearman, id++, 1, 14.0f, 45.0f, 0.0f, 0, "", 0});  // id 3
    gPlaced.push_back({kSpearman, id++, 1, 17.0f, 45.0f, 0.0f, 0, "", 0});  // id 4
    Placed foe{kRaider, id++, 2, 28.0f, 44.0f, 180.0f, 0, "", 0};           // id 5
    foe.tag = kTutorialFoeTag;
    gPlaced.push_back(foe);
    Placed lookout{kRaider, id++, 2, 10.0f, 52.0f, 0.0f, 0, "", 0};  // id 6
    lookout.tag = kTutorialLookoutTag;
    gPlaced.push_back(lookout);
    gPlaced.push_back({kEffectMarker, id++, 1, 26.0f, 52.0f, 0.0f, 0, "", 0});  // id 7
    PadCorners(&id, kTutorialPad, 24.0f, 50.0f, 28.0f, 54.0f);
    for (int i = 0; i < 4; i++)
        gPlaced.push_back(
            {kOakTree, id++, 0, 44.0f + (float)(i % 2) * 8.0f, 24.0f + (float)(i * 16), (float)(i * 40), 0, "", 0});
    // The levy's hall: a new building must stand within its reach.
    gPlaced.push_back({OBJDEF_ID_RALLYHALL, id++, 1, 12.0f, 38.0f, 0.0f, 0, "", 0});
    return SavePlaced(folder, "tutorial/tutorial");
}

/*
==============
The credits

A landscape of the three factions (their halls, their troops about them,
woods and stones) over which the camera follows a wanderer walking from
west to east, turning and drawing back as it goes, while the credit lines
roll as subtitles from the map's string table. The opening script starts
the roll, so the HUD stays hidden throughout; after the last line the
mission ends and the main menu follows.
==============
*/
// The roll, one subtitle each: what made the game, the tools that made its
// content, and the libraries it uses (by their Debian packages) with their licences.
const char* const kCreditLines[] = {
    "ORU",
    "A real-time strategy game and its world editor, TolanEditorD",
    "Written in C++ for Linux by the ORU project's engineers",
    "Its demo content is made at build time by the project's own tools:",
    "mapmaker (maps), picgen and uipicgen (pictures and icons), texconv (textures)",
    "soundgen (sounds, music and voices), modelc (models), matc (materials)",
    "moviegen (movies), fontgen (fonts), tlmpack (archives)",
    "It is built with cmake, ninja-build and ccache, and tested with googletest and libbenchmark-dev",
    "It uses these libraries, each under its own licence:",
    "libsdl2: the window, input and sound output (zlib licence)",
    "libgl and Mesa: drawing (MIT licence)",
    "libwxgtk3.2: the editor's and the dialogs' windows (wxWindows Library Licence)",
    "libtinygltf: model conversion (MIT licence)",
    "libmpg123: MP3 decoding (LGPL 2.1)",
    "libavformat, libavcodec, libswscale, libswresample: movies and sound encoding (LGPL 2.1 or later)",
    "libcurl4-openssl: the internet layer (curl licence)",
    "libfreetype and libfontconfig: fonts (FreeType licence; MIT-style licence)",
    "fonts-liberation: the typefaces (SIL Open Font Licence 1.1)",
    "zlib1g: compression (zlib licence)",
    "libxml2: XML reading (MIT licence)",
    "libtomcrypt: cryptography (public domain)",
    "Thank you for playing.",
};
constexpr int kCreditCount = (int)(sizeof kCreditLines / sizeof kCreditLines[0]);
constexpr int kCreditFirstText = 20;
constexpr float kCreditSeconds = 3.0f;  // each line's time on the screen
constexpr int kCreditWanderer = 2;
constexpr int kCreditGoal = 3;

int MakeCredits(const std::string& folder) {
    bmssave_Reset();
    Terrain t = MakeTerrain(48, 48, kForest, Ground::Plain);
    if (!t.costsMade) return 0;
    MapHeader* h = SkirmishHeader(3, 48);
    h->flags = 0;
    h->minPlayers = 1;
    h->maxPlayers = 1;
    h->teams[1] = {TEAM_ATTR_PLAYABLE | TEAM_ATTR_IN_USE, 0, 0, 1, 1, {}};
    h->teams[2] = {TEAM_ATTR_IN_USE, 0, 0, 3, 2, {}};
    h->teams[3] = {TEAM_ATTR_IN_USE, 0, 0, 2, 3, {}};
    Preview(t, h);
    bmssave_SetHeader(h);
    std::vector<std::pair<uint32_t, const char*>> texts = {
        {1, "Credits"}, {2, "Who and what made the game."}, {3, "Watch the credits roll."}, {4, "The Three Realms"}};
    for (int i = 0; i < kCreditCount; i++) texts.push_back({(uint32_t)(kCreditFirstText + i), kCreditLines[i]});
    PlainSkirmish(t, texts, {{"Jevra Tessmund", 1}, {"Quelmoor", 3, false}, {"Vossan Quorath", 2, false}}, 14.0f,
                  48.0f);
    // Nobody fights: the three sides are at peace.
    uint8_t peace[BMS_DIPT_SIZE];
    Diplomacy(peace, 0);
    bmssave_SetDiplomaticTable(peace);

    gPlaced.clear();
    int id = 1;
    gPlaced.push_back({OBJDEF_ID_PLAYER_START, id++, 1, 10.0f, 48.0f, 0.0f, 0, "", 0});
    gPlaced.push_back({kSpearman, id++, 1, 10.0f, 48.0f, 0.0f, 0, "", 0});      // id 2, the wanderer
    gPlaced.push_back({kEffectMarker, id++, 1, 88.0f, 48.0f, 0.0f, 0, "", 0});  // id 3, where it walks to
    // Each faction's hall with troops about it, west to east.
    gPlaced.push_back({OBJDEF_ID_RALLYHALL, id++, 1, 22.0f, 36.0f, 0.0f, 0, "", 0});
    gPlaced.push_back({OBJDEF_ID_STRONGHOLD, id++, 2, 48.0f, 62.0f, 180.0f, 0, "", 0});
    gPlaced.push_back({OBJDEF_ID_ASSEMBLY_HALL, id++, 3, 74.0f, 34.0f, 90.0f, 0, "", 0});
    const int troops[3][3] = {
        {kSpearman, kShieldbearer, kPlatCart}, {kWarrior, kAxeBearer, kMuleTrain}, {kRaider, kRaider, kRaider}};
    const float halls[3][2] = {{22.0f, 36.0f}, {48.0f, 62.0f}, {74.0f, 34.0f}};
    for (int f = 0; f < 3; f++)
        for (int i = 0; i < 3; i++)
            gPlaced.push_back({troops[f][i], id++, f + 1, halls[f][0] - 4.0f + 4.0f * (float)i, halls[f][1] + 7.0f,
                               (float)(i * 60), 0, "", 0});
    for (int i = 0; i < 12; i++)
        gPlaced.push_back({i % 4 == 3 ? kBoulder : kOakTree, id++, 0, 8.0f + (float)(i * 7),
                           i % 2 ? 20.0f + (float)(i % 3) * 4.0f : 74.0f - (float)(i % 3) * 4.0f, (float)(i * 30), 0,
                           "", 0});
    // The camera the mission makes for the player has an id of its own.
    const int camera = DCBS_ID_CAMERA;

    const uint32_t W = SCRIPT_ACTION_WAIT;
    std::vector<ScriptAction> roll = {
        scriptbin_Action(11, 10, camera, kCreditWanderer),     // the camera follows the wanderer
        scriptbin_Action(11, 14, camera, 45, 30),              // from near, a little turned
        scriptbin_Action(4, 4, kCreditWanderer, kCreditGoal),  // which walks east
    };
    std::vector<DialogRecord> lines;
    for (int i = 0; i < kCreditCount; i++) {
        // Every few lines the camera draws back and swings about the wanderer.
        if (i % 5 == 1)
            roll.push_back(scriptbin_Action(11, 14, camera, 45 + 15 * (i % 3), 30 + 40 * (i / 5), 0, 0, 18.0f));
        roll.push_back(scriptbin_Action(11, 4, kCreditWanderer, 1 + i, 0, 0, W, kCreditSeconds));
        lines.push_back(Line(1 + i, kCreditFirstText + i, 0));
    }
    roll.push_back(scriptbin_Action(1, 0, 1, 0));  // the end of the roll ends the mission
    StoryScripts({{"Roll", {}, {scriptbin_Action(11, 1, 1)}}});
    StoryCinematics({{1, "Credits", 0, roll}}, lines);
    return SavePlaced(folder, "credits/TMW_Credits");
}

int MakeStories(const std::string& folder) {
    const Story first = {"Quelmoor/qm-1",
                         {{1, "The Reed Crossing"},
                          {2, "Raiders watch the crossing; the clan's Kest must win through to the far bank."},
                          {3, "Bring the Kest to the far bank of the crossing."},
                          {4, "Quelmoor Highlands"},
                          {10, "Bring the Kest to the far bank."},
                          {11, "The crossing is won."},
                          {12, "The Kest has fallen."}},
                         false,
                         2};
    const Story second = {
        "Quelmoor/qm-2",
        {{1, "Out of the Fens"},
         {2, "The clan's warriors are cut off in the fens; lead three of them out by the eastern path."},
         {3, "Lead three warriors out through the eastern path while the Kest lives."},
         {4, "Quelmoor Highlands"},
         {10, "Lead three warriors out through the eastern path."},
         {11, "The warriors are out of the fens."},
         {12, "The Kest has fallen."}},
        true,
        1};
    for (const char* sub : {"/tutorial", "/credits", "/Quelmoor", "/Jevra Tessmund", "/Vossan Quorath"})
        mkdir((folder + sub).c_str(), 0777);
    if (!MakeTutorial(folder) || !MakeCredits(folder) || !MakeStory(folder, first) || !MakeStory(folder, second))
        return 0;
    // The rest of the Quelmoor campaign and the other two on the same plain.
    for (const LaterStory& later : kLaterQuelmoor)
        if (!MakeCampaignStory(folder, "Quelmoor/qm-" + std::to_string(later.number), later, "Quelmoor Highlands",
                               &kQuelmoorCast))
            return 0;
    for (const LaterStory& entry : kTessmund)
        if (!MakeCampaignStory(folder, "Jevra Tessmund/jt-" + std::to_string(entry.number), entry,
                               "Jevra Tessmund Marches", &kTessmundCast))
            return 0;
    for (const LaterStory& entry : kQuorath)
        if (!MakeCampaignStory(folder, "Vossan Quorath/vq-" + std::to_string(entry.number), entry,
                               "Vossan Quorath Wastes", &kQuorathCast))
            return 0;
    return 1;
}

/*
==============
Thrask Crossing

A small two-team skirmish map of 48 x 48 tiles for the Vossan rules the
other maps leave out: two Vossan Kests of different classes, each with a
Raider at its side (the Necromancer's Dark Aura slows her Raider's foes,
the Vorzen Thrask's Dread Aura hardens his); a Warp Gate that a script binds
to a marker across the plain at the start, and a Raider beside it; a sound
marker playing the wind of the crossing; a Quelmoor Stronghold and a Clan
Warrior in the east, the target of the Thrask's Ember Wisp.
==============
*/
constexpr int kVorzenKest = OBJDEF_ID_KEST_DARK_ELF_VORZEN_THRASK;
constexpr int kWarpGate = 1611;

int MakeThraskCrossing(const std::string& folder) {
    Terrain t;
    if (!StartVossanPlain(&t, kSnow)) return 0;

    PlainSkirmish(t,
                  {{1, "Thrask Crossing"},
                   {2, "Two Vossan Kests hold an old warp gate on the windy crossing."},
                   {3, "Destroy every enemy."},
                   {4, "Dunmarrow Marches"}},
                  {{"Crossing Watch", 2}, {"Hold of the Ford", 3}}, 14.0f, 48.0f);
    std::vector<uint8_t>& sounds = gTables.sounds = IdText({{1, "ambient\\crossing_wind.wav"}});
    bmssave_SetSoundList(sounds.data(), (int)sounds.size());
    // At the start a script binds the gate (10) to the marker (11) across
    // the plain: only a script links a gate to where it leads.
    StoryScripts({{"Gate bound", {}, {scriptbin_Action(4, 34, 10, 11)}}});

    gPlaced.clear();
    int id = 1;
    gPlaced.push_back({OBJDEF_ID_PLAYER_START, id++, 1, 14.0f, 48.0f, 0.0f, 0, "", 0});
    gPlaced.push_back({OBJDEF_ID_ASSEMBLY_HALL, id++, 1, 8.0f, 40.0f, 0.0f, 0, "", 0});
    // Two Kests of one faction and different classes, far enough apart that
    // each aura reaches only its own Raider (ids 3 to 6).
    gPlaced.push_back({kNecromancerKest, id++, 1, 20.0f, 44.0f, 0.0f, 0, "", 0, 0, 11});
    gPlaced.push_back({kRaider, id++, 1, 22.0f, 44.0f, 0.0f, 0, "", 0});
    gPlaced.push_back({kVorzenKest, id++, 1, 20.0f, 62.0f, 0.0f, 0, "", 0, 0, 11});
    gPlaced.push_back({kRaider, id++, 1, 22.0f, 62.0f, 0.0f, 0, "", 0});
    gPlaced.push_back({OBJDEF_ID_PLAYER_START, id++, 2, 82.0f, 48.0f, 180.0f, 0, "", 0});
    gPlaced.push_back({OBJDEF_ID_STRONGHOLD, id++, 2, 88.0f, 56.0f, 180.0f, 0, "", 0});
    gPlaced.push_back({kWarrior, id++, 2, 62.0f, 52.0f, 180.0f, 0, "", 0});  // id 9
    gPlaced.push_back({kWarpGate, id++, 1, 30.0f, 36.0f, 0.0f, 0, "", 0});   // id 10
    gPlaced.push_back({kEffectMarker, id++, 1, 40.0f, 16.0f, 0.0f, 0, "", 0});
    gPlaced.push_back({kRaider, id++, 1, 26.0f, 38.0f, 0.0f, 0, "", 0});  // id 12
    // The wind (sound 1), heard within 8 cells at volume 90, now and then.
    Placed wind{OBJDEF_ID_SOUND_MARKER, id++, 0, 48.0f, 48.0f, 0.0f, 0, "", 0};  // id 13
    wind.marker = {1, 8, 90, 1};
    gPlaced.push_back(wind);
    AddPlainMines(&id);
    return SavePlaced(folder, "Thrask Crossing");
}

int MakeSavedGame(const std::string& folder) {
    bmssave_Reset();
    Terrain t = MakeTerrain(48, 40, 2, Ground::Plain);
    if (!t.costsMade) return 0;
    MapHeader* h = &gHeader;
    *h = MapHeader{};
    h->nameText = 1;
    h->descriptionText = 2;
    h->objectiveText = 3;
    h->areaText = 4;
    h->textureSet = 2;
    h->minPlayers = 1;
    h->maxPlayers = 1;
    h->width = 48;
    h->height = 40;
    h->troopTransfer[1] = 3;
    h->kestDef = kKest;
    h->missionType = 2;
    h->headerVersion = 2;
    h->teams[1] = {TEAM_ATTR_PLAYABLE | TEAM_ATTR_IN_USE, 0, 0, 1, 1, {}};
    h->teams[2] = {TEAM_ATTR_IN_USE, 0, 0, 3, 2, {}};
    Preview(t, h);
    bmssave_SetHeader(h);

    std::vector<uint8_t>& strings = gTables.strings =
        IdText({{1, "Ember Hollow"}, {2, "A saved stand at the hollow."}, {3, "Hold the hollow."}, {4, "Ashen Vale"}});
    bmssave_SetStringTable(strings.data(), (int)strings.size());
    TeamRecord* teams = FreshTeams();
    Teams(teams, {{"Hollow Guard", 1}, {"Raiders", 3}});
    teams[1].plat = 740;
    teams[1].unitsMade = 3;
    teams[2].enemyUnitsKilled = 1;
    bmssave_SetTeamData(teams);
    uint8_t diplomacy[BMS_DIPT_SIZE];
    Diplomacy(diplomacy);
    bmssave_SetDiplomaticTable(diplomacy);
    bmssave_SetScriptData(0, nullptr, 0, nullptr, 0, nullptr);
    bmssave_SetCinematicData(0, nullptr, 0, nullptr);
    bmssave_SetDialogData(0, nullptr);
    std::vector<uint8_t>& pads = Filled(gTables.pads, BMS_PAD_SIZE);
    bmssave_SetPadData(pads.data(), (int)pads.size());
    HandTerrain(t);
    std::vector<MapLightRecord>& lights = gTables.lights = Lights(20.0f, 20.0f);
    bmssave_SetLightData(lights.data(), 2);
    MapScene* scenes = gTables.scenes;
    scenes[0] = MapScene{};
    snprintf(scenes[0].name, sizeof scenes[0].name, "%s", "Mission");
    scenes[0].lightCount = 2;
    scenes[0].lightIds[0] = 1;
    scenes[0].lightIds[1] = 2;
    bmssave_SetSceneData(scenes, 1);

    // The objects of a running mission, as a saved game stores them.
    gDecorations.clear();
    gGameRecords.clear();
    for (int i = 0; i < 6; i++) {
        // A saved game writes the facing's upper 16 bits as degrees.
        uint32_t facing = (uint32_t)i * 0x20000000u;
        float degrees = (float)(facing >> 16) * 0.0054931640625f;
        gDecorations.push_back(EncodeDEC0(kOakTree, 100 + i, 10.0f + (float)i * 12.0f, 70.0f, degrees, 1.0f));
    }
    gGameRecords.push_back(EncodeDCBG(kKest, 1, 1, 20.5f, 20.5f, 0x40000000u, 310, 13, 1250, 0, "Aldric"));
    gGameRecords.push_back(EncodeDCBG(kKnight, 2, 1, 23.5f, 20.5f, 0x40000000u, 140, 8, 300, 0, ""));
    gGameRecords.push_back(EncodeDCBG(kWarrior, 3, 2, 60.5f, 50.5f, 0xC0000000u, 75, 1, 0, 0, ""));
    gGameRecords.push_back(EncodeDCBG(kGarrison, 4, 1, 14.0f, 14.0f, 0, 600, 1, 0, 0, ""));
    gGameRecords.push_back(EncodeDCBG(OBJDEF_ID_PLAT_MINE, 5, 0, 40.0f, 30.0f, 0, 1000, 1, 0, 6400, ""));
    const int32_t markerValues[5] = {12, 3, 8, 90, 1};  // sub-script, sound, radius, volume, flags
    gGameRecords.push_back(EncodeDCBG(OBJDEF_ID_EFFECT_MARKER, 6, 0, 30.0f, 60.0f, 0, 0, 1, 0, 0, "", markerValues));

    // Saved-game chunks.
    // The fog buffer of the 128 x 128 cells of the map's power-of-two size:
    // the west half of the playable area explored, the rest never seen.
    std::vector<uint8_t>& fog = Filled(gTables.fog, fow_BufferSize(128, 128), FOW_NEVER_SEEN);
    for (int y = 0; y < 40 * 2; y++)
        for (int x = 0; x < 48; x++) fog[(size_t)(128 + 1 + y * 128 + x)] = FOW_EXPLORED + 2;
    bmssave_SetFogData(fog.data(), (int)fog.size());
    float look[2] = {20.5f, 20.5f};
    uint32_t camera[4];
    memcpy(&camera[0], &look[0], 4);
    memcpy(&camera[1], &look[1], 4);
    camera[2] = 0x20000000u;
    camera[3] = 40;
    bmssave_SetCameraData(camera);
    std::vector<uint8_t>& campaign = Filled(gTables.campaign, BMS_CAMPAIGN_BLOCK_SIZE);
    PutName(campaign, 0, "Aldric", 32);
    bmssave_SetCampaignData(1, campaign.data(), (int)campaign.size());
    bmssave_SetMissionData(30000, kKest, "Ember Hollow.bms", "maps");
    bmssave_AllocQuestLogWriter(2);
    bmssave_GetQuestLogWriter()[0] = {3, 0};
    bmssave_GetQuestLogWriter()[1] = {4, 5};
    bmssave_AllocGroupWriter(BMS_GROUPS, BMS_GROUP_MEMBERS);
    MapGroupRecord* groups = bmssave_GetGroupWriter();
    groups[0].count = 2;
    groups[0].leader = 1;
    groups[0].members[0] = 1;
    groups[0].members[1] = 2;
    bmssave_AllocAIWriter(BMS_TEAMS);
    uint32_t* ai = bmssave_GetAIWriter();
    ai[2 * BMS_AI_WORDS + 0] = 1;  // team 2 attacks team 1
    ai[2 * BMS_AI_WORDS + 1] = 6;
    ai[2 * BMS_AI_WORDS + 2] = 0x5;
    for (int w = 3; w < BMS_AI_WORDS; w++) ai[2 * BMS_AI_WORDS + w] = (uint32_t)(w * 3);
    bmssave_AllocTransferWriter(2, 2 * BMS_TRANSFER_RECORD_SIZE);
    uint8_t* transfer = bmssave_GetTransferWriter();
    byteorder_PutU32(transfer, kKnight);
    byteorder_PutU32(transfer + BMS_TRANSFER_RECORD_SIZE, kWarrior);

    std::string path = folder + "/Ember Hollow.bms";
    int ok = bmssave_SaveBMS(path.c_str(), WriteGameObjects, 1);
    bmssave_Reset();
    return ok;
}

/*
==============
Fuzz seeds
==============
*/
struct Chunk {
    uint32_t id, version;
    std::vector<uint8_t> data;
};

std::vector<Chunk> ReadChunks(const std::string& path) {
    std::vector<Chunk> chunks;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return chunks;
    std::vector<uint8_t> bytes;
    uint8_t block[65536];
    for (size_t n; (n = fread(block, 1, sizeof block, f)) > 0;) bytes.insert(bytes.end(), block, block + n);
    fclose(f);
    for (size_t at = BINFILE_HEADER_SIZE; at + BINFILE_CHUNK_HEADER_SIZE <= bytes.size();) {
        const uint8_t* h = bytes.data() + at;
        uint32_t size = byteorder_GetU32(h + 8);
        if (size > bytes.size() - at - BINFILE_CHUNK_HEADER_SIZE) break;
        const uint8_t* d = h + BINFILE_CHUNK_HEADER_SIZE;
        chunks.push_back({byteorder_GetU32(h), byteorder_GetU32(h + 4), std::vector<uint8_t>(d, d + size)});
        at += BINFILE_CHUNK_HEADER_SIZE + size;
    }
    return chunks;
}

bool IsHeavy(uint32_t id) {
    return id == BMS_ID_HDR0 || id == BMS_ID_WCEL || id == BMS_ID_COST || id == BMS_ID_CSKY || id == BMS_ID_CAMP;
}

int WriteSeeds(const std::string& work, const std::string& folder) {
    if (!MakeSkirmish(work) || !MakeSavedGame(work)) return 0;
    for (const char* map : {"Twin Fords", "Ember Hollow"}) {
        std::vector<Chunk> chunks = ReadChunks(work + "/" + map + ".bms");
        if (chunks.empty()) return 0;
        const Chunk* gen = nullptr;
        for (const Chunk& c : chunks)
            if (c.id == BMS_ID_GEN) gen = &c;
        std::vector<uint32_t> kinds;
        for (const Chunk& c : chunks)
            if (!IsHeavy(c.id) && c.id != BMS_ID_GEN && std::find(kinds.begin(), kinds.end(), c.id) == kinds.end())
                kinds.push_back(c.id);
        for (uint32_t kind : kinds) {
            char name[8];
            for (int i = 0; i < 4; i++) name[i] = (char)(kind >> (24 - 8 * i));
            name[4] = 0;
            std::string path = folder + "/" + (map[0] == 'T' ? "map_" : "saved_") + name + ".bms";
            for (char& ch : path)
                if (ch == ' ') ch = '_';
            int file = binfile_CreateBinFile(path.c_str(), BMS_USER_VALUE);
            if (!file) return 0;
            int ok = !gen || binfile_WriteChunk(file, gen->id, gen->version, gen->data.data(), (int)gen->data.size());
            int taken = 0;
            for (const Chunk& c : chunks)
                if (ok && c.id == kind && taken++ < 3)
                    ok = binfile_WriteChunk(file, c.id, c.version, c.data.data(), (int)c.data.size());
            binfile_CloseBinFile(file);
            if (!ok) return 0;
            printf("mapmaker: wrote %s\n", path.c_str());
        }
    }
    // The demo mission's scripts, their texts and sounds together in one
    // seed, so that their counts, links and records are read as a whole.
    if (!MakeCinderGate(work)) return 0;
    std::vector<Chunk> mission = ReadChunks(work + "/Cinder Gate.bms");
    remove((work + "/Cinder Gate.bms").c_str());
    std::string path = folder + "/map_scripts.bms";
    int file = mission.empty() ? 0 : binfile_CreateBinFile(path.c_str(), BMS_USER_VALUE);
    if (!file) return 0;
    int ok = 1;
    for (uint32_t kind : {BMS_ID_GEN, BMS_ID_STBL, BMS_ID_SCRI, BMS_ID_SCRL, BMS_ID_SCRC, BMS_ID_SCRA, BMS_ID_IGCL,
                          BMS_ID_IGCA, BMS_ID_DLGS, BMS_ID_SNDL})
        for (const Chunk& c : mission)
            if (ok && c.id == kind) ok = binfile_WriteChunk(file, c.id, c.version, c.data.data(), (int)c.data.size());
    binfile_CloseBinFile(file);
    if (!ok) return 0;
    printf("mapmaker: wrote %s\n", path.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const char* usage =
        "usage: mapmaker <folder>\n       mapmaker --seeds <folder>\n"
        "Writes the demo maps (\"Twin Fords.bms\", \"Four Winds.bms\" and \"Hallow Stones.bms\", skirmish maps,\n"
        "\"Ashen Reach.bms\", \"Cinder Gate.bms\", a stand-alone mission with scripts, \"Ember Hollow.bms\", a\n"
        "saved game, \"Reed Marsh.bms\", a skirmish against the computer, and the story maps\n"
        "\"tutorial/tutorial.bms\", the hosted skirmish maps \"multiplayer/Twin Fords.bms\" and \"multiplayer/Four Winds.bms\", the credits' \"credits/TMW_Credits.bms\" and the campaigns' \"Quelmoor/qm-1.bms\" to \"Quelmoor/qm-12.bms\",\n"
        "\"Jevra Tessmund/jt-1.bms\" to \"jt-12.bms\" and \"Vossan Quorath/vq-1.bms\" to \"vq-12.bms\") "
        "into the folder, or with --seeds the fuzz seeds cut from them.\n"
        "       mapmaker --fight N <folder>\n"
        "Writes \"Four Winds fight.bms\": Four Winds with N more fighters (2 to 1000) ranked on its northern shore,\n"
        "half of team 1's facing half of team 3's, for drawing measurements.\n";
    if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
        fputs(usage, stdout);
        return 0;
    }
    if (argc > 1 && strcmp(argv[1], "--fight") == 0) {
        char* end = nullptr;
        long n = argc == 4 ? strtol(argv[2], &end, 10) : 0;
        if (argc != 4 || !end || *end || n < 2 || n > 1000) {
            fputs(usage, stderr);
            return 2;
        }
        error_Init(ShowReport, nullptr, nullptr, 0, "mapmaker");
        file_Init(nullptr);
        binfile_Init();
        bmssave_Init();
        if (!MakeFourWinds(argv[3], (int)n)) {
            fprintf(stderr, "mapmaker: unable to write the fight map into %s\n", argv[3]);
            return 1;
        }
        printf("mapmaker: wrote %s/Four Winds fight.bms\n", argv[3]);
        return 0;
    }
    bool seeds = argc > 1 && strcmp(argv[1], "--seeds") == 0;
    for (int i = seeds ? 2 : 1; i < argc; i++) {
        if (argv[i][0] == '-') {
            fprintf(stderr, "mapmaker: unknown option %s\n", argv[i]);
            fputs(usage, stderr);
            return 2;
        }
    }
    if (argc != (seeds ? 3 : 2)) {
        fputs(usage, stderr);
        return 2;
    }
    error_Init(ShowReport, nullptr, nullptr, 0, "mapmaker");
    file_Init(nullptr);
    binfile_Init();
    bmssave_Init();
    std::string folder = argv[argc - 1];
    int ok;
    if (seeds) {
        // The seeds are cut from the whole maps, written first to a folder of their own.
        char work[] = "/tmp/mapmaker.XXXXXX";
        ok = mkdtemp(work) && WriteSeeds(work, folder);
        for (const char* map : {"/Twin Fords.bms", "/Ember Hollow.bms", "/multiplayer/Twin Fords.bms"})
            remove((std::string(work) + map).c_str());
        rmdir((std::string(work) + "/multiplayer").c_str());
        rmdir(work);
    } else {
        ok = MakeSkirmish(folder) && MakeSavedGame(folder) && MakeFourWinds(folder) && MakeHallowStones(folder) &&
             MakeCinderGate(folder) && MakeAshenReach(folder) && MakeReedMarsh(folder) && MakeStories(folder) &&
             MakeThraskCrossing(folder);
        if (ok)
            for (const char* map :
                 {"Twin Fords.bms", "Ember Hollow.bms", "Four Winds.bms", "Hallow Stones.bms", "Cinder Gate.bms",
                  "Ashen Reach.bms", "Reed Marsh.bms", "tutorial/tutorial.bms", "credits/TMW_Credits.bms",
                  "multiplayer/Twin Fords.bms", "multiplayer/Four Winds.bms", "Quelmoor/qm-1.bms", "Quelmoor/qm-2.bms",
                  "Thrask Crossing.bms"})
                printf("mapmaker: wrote %s/%s\n", folder.c_str(), map);
        if (ok)
            for (const LaterStory& later : kLaterQuelmoor)
                printf("mapmaker: wrote %s/Quelmoor/qm-%d.bms\n", folder.c_str(), later.number);
        if (ok)
            for (int m = 1; m <= 12; m++)
                printf("mapmaker: wrote %s/Jevra Tessmund/jt-%d.bms and %s/Vossan Quorath/vq-%d.bms\n", folder.c_str(),
                       m, folder.c_str(), m);
    }
    if (!ok) fprintf(stderr, "mapmaker: unable to write the %s into %s\n", seeds ? "seeds" : "maps", folder.c_str());
    return ok ? 0 : 1;
}
