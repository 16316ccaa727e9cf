// The map source: documents written, read back and written again give the
// same five files and the same document; the reader's recoveries, warnings
// and bounds, each from a small source; and sources that would break the
// open map refused with the map left as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "editor/animtable.h"
#include "editor/camtools.h"
#include "editor/costmapwnd.h"
#include "editor/lightlist.h"
#include "editor/objtype.h"
#include "editor/scriptedit.h"
#include "editor/soundlist.h"
#include "editor/stringtable.h"
#include "editor/teamedit.h"
#include "editor/terr.h"
#include "editor/terrlxt.h"
#include "editor/terrobj.h"
#include "editor/undo.h"
#include "platform/win32/windlg.h"
#include "platform/win32/winrange.h"
#include "platform/win32/winuser.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/render/light.h"
#include "shared/render/lightmgr.h"
#include "shared/render/scene.h"
#include "shared/render/tload.h"
#include "shared/world/terrain.h"
#include "support/editor_defs.h"
#include "support/report_capture.h"
#include "support/temp_folder.h"

namespace {

using namespace editortest;
using testsupport::ReportCapture;
using testsupport::TempFolder;

// Caption and message of one captured report, copied out by Boxes so that the tests compare plain
// strings and need not hold on to the capture's own records.
struct SeenReportText {
    std::string caption, text;
};

// Handed to the undo code by SetUp in place of its pause. It returns at once whatever length is
// asked for, so no test spends real time waiting.
void NoPause(unsigned) {}

// Binary mode keeps the carriage returns, which the byte comparisons and the "\r\n" checks depend
// on. A file that cannot be opened gives an empty string, so two absent files would compare equal;
// the round trip tests for emptiness separately for that reason.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Fixture(const char* name) { return std::string(ORU_FIXTURES) + "/lxt/" + name; }

// What a document holds, as far as the source keeps it.
struct Snapshot {
    // Everything is held as numbers or as printed lines, so two snapshots compare with plain ==
    // and a failure shows readable text. Nothing here points into the editor's tables, so a
    // snapshot stays valid after terr_NewMap or terr_OpenMap has replaced the map.
    int width = 0, height = 0;
    std::vector<uint8_t> heights, textures;
    // Level and colour of the wet cells in row order. The coordinates are not kept, so the
    // comparison rests on order and content.
    std::vector<std::pair<float, uint32_t>> water;
    std::vector<uint16_t> cost;
    std::vector<std::string> lights;  // kind, id, description
    std::vector<std::string> scenes;  // name and its light ids
    std::vector<std::string> objects;
    std::vector<std::string> teams;
    // Strings, animations and sounds go in here too. Each line starts with a word for its table,
    // which keeps entries of different tables from matching one another.
    std::vector<std::string> tables;  // masks, diplomacy, scripts, cameras, groups
    std::string author;
};

// Declared apart from its definition because GCC does not take the attribute on a function
// definition. With it the compiler checks the arguments against a literal format string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    // vsnprintf stops at 511 characters and a terminator, so a longer line is cut without notice.
    // A caller that builds large sources has to join many short pieces, as the limit tests do in
    // their loops.
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// Reads the open document through the editor's own getters, never through the written file. Taken
// before a save and after an open, two snapshots tell whether the source carried everything listed
// here.
Snapshot Take() {
    Snapshot s;
    s.width = terr_GetWidth();
    s.height = terr_GetHeight();
    // Heights belong to the corners and textures to the cells, hence one more in each direction: a
    // 64 x 64 map has 65 * 65 = 4225 heights and 64 * 64 = 4096 texture ids.
    s.heights.assign(terrain_GetHeightMap(), terrain_GetHeightMap() + (s.width + 1) * (s.height + 1));
    s.textures.assign(terrain_GetTextureMap(), terrain_GetTextureMap() + s.width * s.height);
    for (int y = 0; y < TERRAIN_WATER_SIDE; y++)
        for (int x = 0; x < TERRAIN_WATER_SIDE; x++) {
            TerrainWaterCell c = terrain_GetWaterCell(x, y);
            // Level 0 stands for a dry cell, so the colour of a dry cell is not compared.
            if (c.level != 0.0f) s.water.push_back({c.level, c.colour});
        }
    for (int y = 0; y < costmapwnd_GetHeight(); y++)
        for (int x = 0; x < costmapwnd_GetWidth(); x++)
            s.cost.push_back((uint16_t)(costmapwnd_GetCell(x, y) & (COST_GROUND_BLOCKED | COST_AIR_BLOCKED)));
    for (int i = 0; i < lightlist_GetCount(); i++) {
        const EditorLight* e = lightlist_GetAt(i);
        s.lights.push_back(Format("%u %u %s %.3f", e->light->kind, e->light->id, e->description, e->light->range));
    }
    for (int i = 0; i < terr_GetSceneCount(); i++) {
        const Scene* scene = terr_GetScene(i);
        std::string line = Scene_GetName(scene);
        for (int k = 0; k < Scene_GetLightCount(scene); k++) {
            // The light comes with a reference of its own, which is given back below once its id
            // has been printed. Leaving out the release would raise the light's count with every
            // snapshot.
            Light* l = Scene_GetLight(scene, k);
            line += Format(" %u", l->id);
            light_Release(l);
        }
        s.scenes.push_back(line);
    }
    for (int slot = 0; slot < TERR_OBJECT_SLOTS; slot++) {
        const TerrObject* o = terr_GetObject(slot);
        // Id 0 marks an empty slot. The slot number opens the printed line, so an object that
        // comes back in another slot counts as a difference even if its fields agree.
        if (!o->id) continue;
        // The floats are printed with three decimals, so tiny differences from writing them as
        // text are tolerated. Only the first and fourth entries of the groups, items and charges
        // are looked at, the entries that stand for the rest.
        s.objects.push_back(Format(
            "%d %d %s %d %.3f %.3f %.3f %.3f %.3f %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d",
            slot, o->id, o->name, o->unitid, o->position[0], o->position[1], o->rotation[2], o->scale, o->voffset,
            o->behavior, o->notransfer, o->factionswap, o->team, o->group[0], o->group[3], o->level, o->exppercent,
            o->hppercent, o->plat, o->particle, o->items[0], o->charges[0], o->items[3], o->charges[3], o->soundid,
            o->soundvolume, o->soundradius, o->soundflag, o->light, o->shade, (int)o->flags));
    }
    // The team records start at 1, while the diplomacy table further down is walked from team 0 in
    // both directions.
    for (int t = 1; t < TEAMEDIT_TEAMS; t++) {
        const TeamRecord* r = teamedit_GetTeam(t);
        s.teams.push_back(Format("%s %u %d %d %d", r->name, r->attributes, r->plat, r->baseUnitCap, r->megaFaction));
    }
    for (int i = 0; i < TEAMEDIT_BUILD_MASKS; i++) s.tables.push_back(Format("mask %u", teamedit_GetBuildMask(i)));
    for (int a = 0; a < TEAMEDIT_TEAMS; a++)
        for (int b = 0; b < TEAMEDIT_TEAMS; b++) s.tables.push_back(Format("dt %d", teamedit_GetDiplomacy(a, b)));
    for (int i = 0; i < scriptedit_GetScriptCount(); i++) {
        const ScriptEditRecord* r = scriptedit_GetScript(i);
        // The first condition and the first action are printed only if the script has one;
        // otherwise a fixed 0 takes their place, so stale contents of an unused entry cannot cause
        // a difference.
        s.tables.push_back(Format("script %s %u %d %d %d %d %.1f", r->name, r->flags, r->timer, r->conditionCount,
                                  r->actionCount, r->conditionCount ? (int)r->conditions[0].unused : 0,
                                  r->actionCount ? r->actions[0].time : 0.0f));
    }
    for (int i = 0; i < stringtable_GetCount(); i++)
        s.tables.push_back(Format("string %d %s", stringtable_GetEntry(i)->id, stringtable_GetEntry(i)->text));
    for (int i = 0; i < animtable_GetCount(); i++) {
        const AnimTableEntry* e = animtable_Get(i);
        s.tables.push_back(Format("anim %d [%s] [%s]", e->id, e->name, e->file));
    }
    for (int i = 0; i < soundlist_GetCount(); i++) {
        const SoundListEntry* e = soundlist_GetEntry(i);
        s.tables.push_back(Format("sound %d [%s] [%s]", e->id, e->name, e->file));
    }
    for (int c = 0; c < CAMTOOLS_CAMERAS; c++)
        for (int st = 0; st < CAMTOOLS_STATES; st++) {
            const CamToolsState* k = camtools_GetState(c, st);
            // A negative terrIndex marks an unused camera state. Skipping those keeps the snapshot
            // short, and camera and state number in the line show if a state comes back in the
            // wrong place.
            if (k->terrIndex >= 0)
                s.tables.push_back(Format("camera %d %d %s %d %.2f %d", c, st, k->name, k->terrIndex, k->yaw, k->iris));
        }
    for (int g = 0; g < SCRIPTEDIT_GROUPS; g++)
        if (scriptedit_GetGroupName(g)[0]) s.tables.push_back(Format("group %d %s", g, scriptedit_GetGroupName(g)));
    s.author = terr_GetMapInfo()->author;
    return s;
}

// Gives every test a started editor with a fresh 64 x 64 map, and offers static helpers that fill
// it. The helpers work on the open map, so terr_NewMap has to come before them. An ASSERT inside a
// helper marks the test as failed but returns from the helper only.
class TerrLxtTest : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp here, before the capture and the editor are started.
        if (!LoadDefinitions()) GTEST_SKIP() << "no demo definitions in " << ORU_RUN_DIR;
        ReportCapture::Start();
        ASSERT_TRUE(terr_Init());
        undo_SetPause(NoPause);
        ASSERT_TRUE(terr_NewMap(64, 64));
        objtype_Reset();
    }
    void TearDown() override {
        // After a skip neither terr_Init nor ReportCapture::Start has run, so there is nothing to
        // shut down.
        if (IsSkipped()) return;
        terr_Shutdown();
        ReportCapture::Stop();
    }
    // Lays a repeating pattern over the whole map that depends on the seed. With seed 1, height 0
    // is 60 + 1 % 5 = 61 and height 1 is 60 + (7 + 1) % 5 = 63. Heights stay within 60 to 64 and
    // texture ids within 0 to 15. Seeds that differ by a multiple of 5 give the same heights.
    static void Fill(int seed, int waterCells, int costCells) {
        const int w = terr_GetWidth(), h = terr_GetHeight();
        std::vector<uint8_t> heights((size_t)((w + 1) * (h + 1))), ids((size_t)(w * h));
        for (size_t i = 0; i < heights.size(); i++) heights[i] = (uint8_t)(60 + (i * 7 + (size_t)seed) % 5);
        for (size_t i = 0; i < ids.size(); i++) ids[i] = (uint8_t)((i + (size_t)seed) % 16);
        ASSERT_TRUE(terrain_SetHeightMap(heights.data(), (uint32_t)heights.size()));
        ASSERT_TRUE(terrain_SetTextureMap(ids.data(), (uint32_t)ids.size()));
        // The cells lie side by side in row 5 from x = 3, and each has its own colour, so cells
        // read back in another order are noticed.
        for (int i = 0; i < waterCells; i++) terrain_SetWaterCell(3 + i, 5, 7.25f, 0xFF000000u + (uint32_t)i);
        for (int i = 0; i < costCells; i++) {
            // Ground blocks run along row 12 and air blocks down column 11. The two kinds lie in
            // different directions, so a swap of x and y or of the two bits changes the snapshot.
            costmapwnd_BlockGround(10 + i, 12);
            costmapwnd_BlockAir(11, 20 + i);
        }
    }
    static void Scenes(int count) {
        // Counting starts at 1 because a new map already has one scene: Scenes(2) adds a single
        // scene and the map then has two. The round trip relies on this when it compares the scene
        // count with the number passed in.
        for (int i = 1; i < count; i++) {
            Scene* scene = Scene_Create(Format("Scene %d", i).c_str());
            // Point lights get ids from 21 and spot lights from 41, so the two ranges stay apart
            // for fewer than 21 scenes. Each scene refers to its lights by these ids, which is
            // what the snapshot prints after the scene's name.
            EditorLight* e = lightlist_CreateEditorLight(LIGHT_POINT, (uint32_t)(20 + i));
            ASSERT_NE(e, nullptr);
            lightlist_SetDesc(e, "Torch light");
            e->light->range = 12.5f;
            e->light->position[0] = 3.0f;
            Scene_AddLight(scene, e->light);
            EditorLight* spot = lightlist_CreateEditorLight(LIGHT_SPOT, (uint32_t)(40 + i));
            spot->light->falloff = 2.0f;
            lightlist_SetYaw(spot, 45.0f);
            lightlist_SetPitch(spot, 30.0f);
            Scene_AddLight(scene, spot->light);
            terr_AddScene(scene);
            // Gives up the reference held since Scene_Create once the map has the scene. The
            // snapshot taken later still reaches the scene through the map.
            Scene_Release(scene);
        }
    }
    static void Objects(int decorations) {
        const int w = terr_GetWidth();
        int placed = 0;
        // Walks a grid of places four units apart and goes on until enough trees stand, since a
        // place can be refused. On a 256 wide map a row is 2 * 256 - 8 = 504 units long: i = 125
        // gives x 504.5, y 4.5, and i = 126 starts the next row at x 4.5, y 8.5.
        for (int i = 0; placed < decorations; i++) {
            float x = 4.5f + (float)((i * 4) % (2 * w - 8)), y = 4.5f + (float)((i * 4) / (2 * w - 8)) * 4.0f;
            // Bounds the walk: if every further place were refused, placed would stand still and
            // the loop would not end.
            ASSERT_LT(i, 100000);
            if (terr_PlaceObject(x, y, kOakTree) >= 0) placed++;
        }
        // These two stand well below the rows of trees: 400 trees without a refusal end at y =
        // 16.5. They come on top of the decorations, which is why the round trip expects two more
        // objects than it asked for.
        int a = terr_PlaceObject(100.5f, 90.5f, kWarrior), b = terr_PlaceObject(104.5f, 90.5f, kRaider);
        ASSERT_GE(a, 0);
        ASSERT_GE(b, 0);
        TerrObject* o = terr_GetObject(a);
        // The fields set here are ones the snapshot prints, mostly with values that differ from
        // one another, so a field written or read in another's place shows up. The first and
        // fourth group entries are set because those are the two compared.
        o->team = 1;
        str_SafeCopy(o->name, "First Guard", sizeof o->name);
        o->group[0] = 3;
        o->group[3] = 9;
        o->plat = 0;
        o->items[0] = 41;
        o->charges[0] = 2;
        o->soundid = 7;
        o->soundvolume = 80;
        o->soundflag = 5;
        o->behavior = 1;
        o->hppercent = 50;
        terr_GetObject(b)->team = 2;
        terr_GetObject(b)->level = 3;
    }
    static void Tables(int scripts) {
        // Changes one or a few entries in each table and leaves the neighbours at their defaults,
        // so an entry that is written or read one place off changes two lines of the snapshot.
        teamedit_GetTeam(2)->plat = 750;
        teamedit_GetTeam(2)->attributes = TEAMEDIT_PLAYER;
        str_SafeCopy(teamedit_GetTeam(4)->name, "Hill Folk", sizeof teamedit_GetTeam(4)->name);
        teamedit_SetBuildMask(1, 0x30);
        teamedit_SetDiplomacy(2, 3, TEAMEDIT_ALLIED);
        for (int i = 0; i < scripts; i++) {
            ScriptEditRecord* s = scriptedit_AppendScript();
            str_SafeCopy(s->name, Format("Wave %d", i).c_str(), sizeof s->name);
            // The flags cycle through 0, 1 and 2 while the timer runs in tens, so neighbouring
            // scripts differ in more than their name. Script 4 has flags 1 and timer 40.
            s->flags = (uint32_t)(i % 3);
            s->timer = i * 10;
            s->conditionCount = 2;
            s->conditions[0].unused = (uint32_t)i;
            s->actionCount = 1;
            s->actions[0].time = 1.5f;
        }
        CamToolsState* k = camtools_GetState(3, 1);
        str_SafeCopy(k->name, "Gate View", sizeof k->name);
        // Index 0 is the lowest one that counts as used, next to the negative mark for an unused
        // state.
        k->terrIndex = 0;
        k->yaw = 12.25f;
        k->iris = 1;
        scriptedit_SetGroupName(5, "Raiders");
        for (int i = 0; i < scripts; i++) stringtable_AddString(Format("Line %d of the tale", i).c_str());
        // An empty text followed by a removal leaves the table less regular than plain additions
        // would. The snapshot prints id and text, so whichever ids result have to come back
        // unchanged.
        stringtable_AddString("");
        stringtable_RemoveString(1);
        soundlist_AddString("voices\\hail.wav");
        soundlist_AddString("drums.mp3");
        soundlist_SetName(1, "War Drums");
        animtable_AddAnim("sub\\wave.gr2");
        animtable_AddAnim("walk.gr2");
        // Names stand between double quotes in the source, so a name with quotes and a comma in it
        // is the hard case for both writer and reader. Whatever the table stores here must come
        // back letter for letter.
        animtable_SetName(1, "Walk, \"slow\"", ANIMTABLE_NAME_LIMIT);
    }
};

// ---------------------------------------------------------------- round trips

struct RoundTrip {
    // One document to build: name is only for the trace, scenes counts the one a new map has, and
    // decorations 0 means no objects at all, without the two soldiers.
    const char* name;
    int width, height, water, cost, scenes, decorations, scripts;
    const char* author;
};

TEST_F(TerrLxtTest, DocumentsWrittenReadAndWrittenAgainGiveTheSameFilesAndFields) {
    // One nearly empty document and one with something in each field. The second is 256 x 160, not
    // square, so width and height taken for each other cannot go unnoticed.
    const RoundTrip cases[] = {
        {"new 64 x 64", 64, 64, 0, 0, 1, 0, 0, ""},
        {"256 x 160", 256, 160, 12, 9, 2, 400, 40, "North Map Team"},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(terr_NewMap(c.width, c.height));
        Fill(c.width, c.water, c.cost);
        Scenes(c.scenes);
        if (c.decorations) Objects(c.decorations);
        Tables(c.scripts);
        // The map info is changed in a copy and handed back as a whole. Fields not touched here
        // therefore keep the values of the new map.
        TerrMapInfo info = *terr_GetMapInfo();
        str_SafeCopy(info.author, c.author, sizeof info.author);
        info.bounds[1] = 4;
        info.troopTransfer[2] = 7;
        terr_SetMapInfo(&info);
        terr_SetModified();
        // Taken straight before the save: anything changed in between would be blamed on the
        // source.
        const Snapshot before = Take();

        TempFolder first("lxt"), second("lxt");
        ASSERT_TRUE(terr_WriteLxt((first / "m.lxt").c_str(), 0));
        EXPECT_FALSE(terr_IsModified());
        // A map of a third size takes the document's place, so a value the reader fails to set
        // cannot pass just because the old one is still there.
        ASSERT_TRUE(terr_NewMap(96, 96));
        ReportCapture::Forget();
        ASSERT_TRUE(terr_OpenMap((first / "m.lxt").c_str(), nullptr));
        // What the writer produces has to be read without a single complaint; a warning here means
        // that writer and reader disagree about the format.
        EXPECT_EQ(terrlxt_GetWarningCount(), 0);
        const Snapshot after = Take();
        EXPECT_EQ(after.width, c.width);
        EXPECT_EQ(after.height, c.height);
        EXPECT_EQ(after.heights, before.heights);
        EXPECT_EQ(after.textures, before.textures);
        EXPECT_EQ(after.water, before.water);
        EXPECT_EQ(after.cost, before.cost);
        EXPECT_EQ(after.lights, before.lights);
        EXPECT_EQ(after.scenes, before.scenes);
        EXPECT_EQ(after.objects, before.objects);
        EXPECT_EQ(after.teams, before.teams);
        EXPECT_EQ(after.tables, before.tables);
        EXPECT_EQ(after.author, c.author);
        EXPECT_EQ(terr_GetMapInfo()->bounds[1], 4);
        EXPECT_EQ(terr_GetMapInfo()->troopTransfer[2], 7);
        EXPECT_EQ((int)after.objects.size(), c.decorations ? c.decorations + 2 : 0);
        EXPECT_EQ(terr_GetSceneCount(), c.scenes);

        // Writes the document as it was read, not the one first built. Equal bytes show that a
        // value has settled after one trip and does not drift with further saves.
        ASSERT_TRUE(terr_WriteLxt((second / "m.lxt").c_str(), 0));
        for (const char* file : {"m.lxt", "mh.pcx", "mt.pcx", "mst.tab", "msnd.tab"}) {
            SCOPED_TRACE(file);
            std::string a = Slurp(first / file), b = Slurp(second / file);
            // The source and the three pictures must have content, while the two .tab files may be
            // empty. Without this line, picture files missing from both folders would count as
            // equal.
            EXPECT_FALSE(a.empty() && std::string(file).find(".tab") == std::string::npos);
            // Compared as a truth value, so a mismatch does not print whole pictures into the test
            // log.
            EXPECT_TRUE(a == b);
        }
        std::string text = Slurp(first / "m.lxt");
        // A search backwards from position 0 can match only at the very start, so this checks how
        // the text begins. The next line checks that the first line break is a carriage return
        // with a line feed.
        EXPECT_EQ(text.rfind("/\r\nbegin general\r\n", 0), 0u);
        EXPECT_EQ(text.find("\n", 0), text.find("\r\n", 0) + 1);
    }
}

TEST_F(TerrLxtTest, AWaterColourIsWrittenUnsignedWithItsLetterAndReadsBack) {
    // 4278190335 is 0xFF0000FF, past the range of a signed 32-bit number. Written as a signed
    // value it would come out as -16776961, which the search for the exact text below rules out.
    terrain_SetWaterCell(6, 9, 4.5f, 4278190335u);
    TempFolder folder("lxt");
    ASSERT_TRUE(terr_WriteLxt((folder / "w.lxt").c_str(), 0));
    EXPECT_NE(Slurp(folder / "w.lxt").find("\t\tcolor 4278190335l\r\n"), std::string::npos);
    ASSERT_TRUE(terr_NewMap(64, 64));
    ASSERT_TRUE(terr_OpenMap((folder / "w.lxt").c_str(), nullptr));
    EXPECT_EQ(terrain_GetWaterCell(6, 9).colour, 4278190335u);
    EXPECT_EQ(terrain_GetWaterCell(6, 9).level, 4.5f);
}

// A cinematic with an empty name keeps its id: the empty name is no token,
// and the id after it was once read as the name.
TEST_F(TerrLxtTest, ACinematicWithoutANameKeepsItsId) {
    const char* names[] = {"", "Opening"};
    for (const char* name : names) {
        // Clears what the previous pass read, so the count of one below speaks of this pass alone.
        scriptedit_Reset();
        CinematicEditRecord* c = scriptedit_AppendCinematic();
        ASSERT_NE(c, nullptr);
        str_SafeCopy(c->name, name, sizeof c->name);
        c->id = 5;
        TempFolder folder("lxt");
        ASSERT_TRUE(terr_WriteLxt((folder / "c.lxt").c_str(), 0));
        ASSERT_TRUE(terr_NewMap(64, 64));
        ASSERT_TRUE(terr_OpenMap((folder / "c.lxt").c_str(), nullptr));
        ASSERT_EQ(scriptedit_GetCinematicCount(), 1) << name;
        EXPECT_EQ(scriptedit_GetCinematic(0)->id, 5) << name;
        EXPECT_STREQ(scriptedit_GetCinematic(0)->name, name);
    }
}

TEST_F(TerrLxtTest, ASaveThatCannotBeWrittenKeepsTheOldFilesAndTheModifiedFlag) {
    TempFolder folder("lxt");
    Fill(1, 0, 0);
    ASSERT_TRUE(terr_WriteLxt((folder / "k.lxt").c_str(), 0));
    const std::string old = Slurp(folder / "kh.pcx");
    // Seed 2 gives different heights from seed 1, 62 instead of 61 in the first corner. Had the
    // second save touched the picture on disk, the comparison with the old bytes would show it.
    Fill(2, 0, 0);
    terr_SetModified();
    // The height picture's staging name is taken by a folder: that write fails.
    ASSERT_EQ(mkdir((folder / "kh.pcx.new").c_str(), 0755), 0);
    EXPECT_FALSE(terr_WriteLxt((folder / "k.lxt").c_str(), 0));
    EXPECT_TRUE(terr_IsModified());
    EXPECT_EQ(Slurp(folder / "kh.pcx"), old);
    EXPECT_NE(std::string(terrlxt_GetFailure()), "");
}

TEST_F(TerrLxtTest, AllThousandCameraStatesAreWrittenAndReadBack) {
    for (int c = 0; c < CAMTOOLS_CAMERAS; c++)
        for (int st = 0; st < CAMTOOLS_STATES; st++) {
            CamToolsState* k = camtools_GetState(c, st);
            str_SafeCopy(k->name, Format("Cam %d %d", c, st).c_str(), sizeof k->name);
            // Gives each state a number of its own: camera 3, state 7 gets 1037, and the last one,
            // camera 99, state 9, gets 1999. A quarter is exact both as a float and in two
            // decimals, so the pitch can be compared with == after the trip through text.
            k->terrIndex = 1000 + c * 10 + st;
            k->pitch = (float)st + 0.25f;
        }
    TempFolder folder("lxt");
    ASSERT_TRUE(terr_WriteLxt((folder / "c.lxt").c_str(), 0));
    ASSERT_TRUE(terr_NewMap(64, 64));
    EXPECT_EQ(camtools_GetState(99, 9)->terrIndex, -1);  // a new map has none
    ASSERT_TRUE(terr_OpenMap((folder / "c.lxt").c_str(), nullptr));
    int read = 0;
    for (int c = 0; c < CAMTOOLS_CAMERAS; c++)
        for (int st = 0; st < CAMTOOLS_STATES; st++) {
            const CamToolsState* k = camtools_GetState(c, st);
            // Index, pitch and name must all match for a state to count. Adding up the matches
            // gives one failure with a number, not a long list of them.
            read += k->terrIndex == 1000 + c * 10 + st && k->pitch == (float)st + 0.25f &&
                    std::string(k->name) == Format("Cam %d %d", c, st);
        }
    EXPECT_EQ(read, 1000);
}

// The progress box steps once an object while the map loads; paints are
// handled meanwhile, and they see it move.
std::vector<int> progressSeen;
// Holds the first text seen that is not empty. These variables stand outside the test because a
// window procedure is a plain function and cannot capture locals.
std::string progressText;
int commandsWhileLoading;
// Window procedure of the owner window. It samples the progress bar on paints and counts commands
// that arrive during a load; everything else goes to DefWindowProc.
LRESULT ProgressOwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && terrlxt_IsLoading()) commandsWhileLoading++;
    if (message == WM_PAINT) {
        // Paints also arrive while there is no progress box; those take no sample.
        if (HWND box = terrlxt_GetProgressBox()) {
            progressSeen.push_back((int)SendDlgItemMessage(box, TERRLXT_PROGRESS_BAR, PBM_GETPOS, 0, 0));
            char text[128] = "";
            GetDlgItemText(box, TERRLXT_PROGRESS_TEXT, text, sizeof text);
            if (progressText.empty()) progressText = text;
        }
        // Asks for the next paint straight away, so one is waiting each time the loader lets
        // paints through and the bar is sampled again.
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

TEST_F(TerrLxtTest, LoadingShowsTheProgressBoxMovingOverItsOwner) {
    // Two rows of 20 trees, at y 10.5 and 30.5 with x from 4.5 to 80.5. The total of 40 is the
    // number of steps expected from the bar further down.
    for (int i = 0; i < 40; i++)
        ASSERT_GE(terr_PlaceObject(4.5f + 4.0f * (float)(i % 20), 10.5f + 20.0f * (float)(i / 20), kOakTree), 0);
    TempFolder folder("lxt");
    ASSERT_TRUE(terr_WriteLxt((folder / "p.lxt").c_str(), 0));
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ProgressOwnerProc;
    wc.lpszClassName = "LxtProgressOwner";
    RegisterClassEx(&wc);
    HWND owner = CreateWindowEx(0, "LxtProgressOwner", "owner", WS_OVERLAPPED, 0, 0, 640, 480, nullptr, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    ShowWindow(owner, SW_SHOW);
    terrlxt_SetProgressOwner(owner);
    progressSeen.clear();
    progressText.clear();
    commandsWhileLoading = 0;
    InvalidateRect(owner, nullptr, FALSE);
    // A command waiting meanwhile waits until the map is open.
    PostMessage(owner, WM_COMMAND, 32778, 0);
    ASSERT_TRUE(terr_OpenMap((folder / "p.lxt").c_str(), nullptr));
    // The command must still be in the queue, not merely uncounted: the peek below finds it and
    // takes it out, before the window is destroyed.
    EXPECT_EQ(commandsWhileLoading, 0);
    MSG waiting{};
    EXPECT_TRUE(PeekMessage(&waiting, owner, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    terrlxt_SetProgressOwner(nullptr);
    DestroyWindow(owner);
    EXPECT_EQ(terrlxt_GetProgressBox(), nullptr);
    // One sample or more for each of the 40 objects, none lower than the one before it, and the
    // last at 40. Together these say that the bar moves with the objects and ends full.
    ASSERT_GE(progressSeen.size(), 40u);
    EXPECT_TRUE(std::is_sorted(progressSeen.begin(), progressSeen.end()));
    EXPECT_EQ(progressSeen.back(), 40);
    EXPECT_EQ(progressText, std::string(" ") + text_GetTextOr(1301, "Loading objects") + "...");
}

// ---------------------------------------------------------------- the reader

TEST_F(TerrLxtTest, NothingOfThePreviousMapStaysWithTheNextOne) {
    // Puts a value that a fresh document does not hold into each of several tables, then opens a
    // source after it.
    teamedit_GetTeam(2)->plat = 999;
    teamedit_SetDiplomacy(4, 5, TEAMEDIT_ALLIED);
    teamedit_SetBuildMask(0, 0xFF);
    camtools_GetState(7, 2)->terrIndex = 12;
    ScriptEditRecord* s = scriptedit_AppendScript();
    ASSERT_NE(s, nullptr);
    scriptedit_SetGroupName(3, "Left Over");
    ASSERT_TRUE(terr_OpenMap(Fixture("objectlist_count.lxt").c_str(), nullptr));
    teamedit_ResetTeams();
    // A copy, not the pointer, since the next open works on the live record. Taking the expected
    // values from the reset table keeps the default plat out of the test as a number.
    const TeamRecord fresh = *teamedit_GetTeam(2);
    const int32_t freshDiplomacy = teamedit_GetDiplomacy(4, 5);
    ASSERT_TRUE(terr_OpenMap(Fixture("objectlist_count.lxt").c_str(), nullptr));
    EXPECT_EQ(teamedit_GetTeam(2)->plat, fresh.plat);
    EXPECT_EQ(teamedit_GetDiplomacy(4, 5), freshDiplomacy);
    EXPECT_EQ(teamedit_GetDiplomacy(4, 5), TEAMEDIT_HOSTILE);
    EXPECT_EQ(teamedit_GetBuildMask(0), 0u);
    EXPECT_EQ(camtools_GetState(7, 2)->terrIndex, -1);
    EXPECT_EQ(scriptedit_GetScriptCount(), 0);
    EXPECT_STREQ(scriptedit_GetGroupName(3), "");
}

// A companion named with folders is looked for in the source's own folder only.
TEST_F(TerrLxtTest, CompanionNamesNeverLeaveTheSourcesFolder) {
    TempFolder folder("lxt");
    std::filesystem::create_directories(folder / "maps");
    // The two pictures differ only in their height, 80 inside the source's folder and 20 above it.
    // The source asks for "../ph.pcx", so a first height of 80 proves that the folder part was
    // dropped and the inner picture read.
    std::vector<uint8_t> inside(65 * 65, 80), outside(65 * 65, 20);
    ASSERT_EQ(tload_WritePCX((folder / "maps/ph.pcx").c_str(), 65, 65, inside.data(), nullptr), 1);
    ASSERT_EQ(tload_WritePCX((folder / "ph.pcx").c_str(), 65, 65, outside.data(), nullptr), 1);
    std::ofstream(folder / "maps/p.lxt", std::ios::binary)
        << "begin general\n\tdimension 64 64\n\theightmapname \"../ph.pcx\"\nend general\n";
    ASSERT_TRUE(terr_OpenMap((folder / "maps/p.lxt").c_str(), nullptr));
    EXPECT_EQ(terrain_GetHeightMap()[0], 80);
}

TEST_F(TerrLxtTest, AnObjectListWithoutObjectsKeepsItsCount) {
    ASSERT_TRUE(terr_OpenMap(Fixture("objectlist_count.lxt").c_str(), nullptr));
    EXPECT_EQ(terr_GetObjectCount(), 5);
}

TEST_F(TerrLxtTest, TwoLightBeginsWarnOnceAndTheSecondBlockIsAFreshLight) {
    ASSERT_TRUE(terr_OpenMap(Fixture("two_light_begins.lxt").c_str(), nullptr));
    ASSERT_EQ(terrlxt_GetWarningCount(), 1);
    EXPECT_STREQ(terrlxt_GetWarning(0)->caption, "ORUEdit Warning");
    EXPECT_STREQ(terrlxt_GetWarning(0)->text, "Unmatch light begin tag found, Starting a new Light");
    // Each light is reduced to its kind and id as numbers, in list order. Both the lights read and
    // the defaults added after them are checked that way, together with their places in the list.
    std::vector<std::string> lights;
    for (int i = 0; i < lightlist_GetCount(); i++)
        lights.push_back(Format("%u %u", lightlist_GetAt(i)->light->kind, lightlist_GetAt(i)->light->id));
    // The scene had neither a directional nor an ambient light: the defaults come after them.
    EXPECT_EQ(lights, (std::vector<std::string>{"0 40", "2 41", "1 1", "3 0"}));
}

TEST_F(TerrLxtTest, FalloffIsSilentInASpotLightAndWarnsInAPointLight) {
    ASSERT_TRUE(terr_OpenMap(Fixture("falloff.lxt").c_str(), nullptr));
    ASSERT_EQ(terrlxt_GetWarningCount(), 1);
    EXPECT_STREQ(terrlxt_GetWarning(0)->text, "Falloff specified on a directional or point or ambient light...");
    EXPECT_STREQ(terrlxt_GetWarning(0)->caption, "OruEdit Warning");
}

TEST_F(TerrLxtTest, EveryReaderWarningComesUnderItsCaption) {
    struct Case {
        const char* lines;
        const char* text;
        const char* caption;
    };
    // Wording and caption are matched letter by letter, spelling and the two ways of writing
    // ORUEdit and OruEdit included. A change to a message in the reader has to be made here as
    // well.
    const Case cases[] = {
        {"begin lights\nend light\nend lights\n", "Unmatch light end tag found", "ORUEdit Warning"},
        {"begin Scenes\nbegin Scene \"a\"\nbegin Scene \"b\"\nend Scene\nend Scenes\n",
         "Unmatch scene begin tag found, Starting a new Scene", "ORUEdit Warning"},
        {"begin Scenes\nend Scene\nend Scenes\n", "Unmatch scene end tag found", "ORUEdit Warning"},
        {"begin Scenes\nbegin Scene \"a\"\nfog 1\nend Scene\nend Scenes\n", "Unknown tag found in scene definition",
         "ORUEdit Warning"},
        {"begin Scenes\nlight 3\nend Scenes\n", "Data found in 'Scenes' section", "OruEdit Warning"},
        {"begin lights\nfog 1\nend lights\n", "Unknow tag found in light block", "OruEdit Warning"},
        {"begin lights\nbegin light\ntype point\ntype spot\nend light\nend lights\n",
         "Light type found twice in one light block.  Second type ignored", "OruEdit Warning"},
        {"begin lights\nbegin light\ntype laser\nend light\nend lights\n", "Unknow Light type found in light block",
         "OruEdit Warning"},
        {"begin lights\nbegin light\ngeneral point\nend light\nend lights\n",
         "Incomplete light block found. A recovery will be attempted", "OruEdit Warning"},
        {"begin lights\nbegin light\nrange 4\nend light\nend lights\n", "Range tag file without a valid light",
         "OruEdit Warning"},
        {"begin lights\nbegin light\nrotation 1 2 3\nend light\nend lights\n",
         "Direction tag file without a valid light", "OruEdit Warning"},
        {"begin lights\nbegin light\ntype directional\nposition 1 2 3\nend light\nend lights\n",
         "Position specified on a directional or ambient light...", "OruEdit Warning"},
        {"begin lights\nbegin light\ntype point\nrotation 1 2 3\nend light\nend lights\n",
         "Direction specified on a point or ambient light...", "OruEdit Warning"},
        {"begin lights\nbegin light\ntype ambient\numbra 1\nend light\nend lights\n",
         "Umbra angle specified on a directional or point or ambient light...", "OruEdit Warning"},
        {"begin lights\nbegin light\ntype spot\nglow 1\nend light\nend lights\n",
         "unknown tag \"glow\" found in light block", "OruEdit Warning"},
        {"begin AnimList\nAnim 0 \"Idle\" \"idle.gr2\"\nend AnimList\n", "Anim entry with id 0 skipped",
         "OruEdit Warning"},
    };
    TempFolder folder("lxt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::ofstream(folder / "w.lxt", std::ios::binary) << "begin general\nend general\n" << c.lines;
        ASSERT_TRUE(terr_OpenMap((folder / "w.lxt").c_str(), nullptr));
        // A source may bring further warnings after the expected one, so the count is only a lower
        // bound. The expected text has to be the first.
        ASSERT_GE(terrlxt_GetWarningCount(), 1);
        EXPECT_STREQ(terrlxt_GetWarning(0)->text, c.text);
        EXPECT_STREQ(terrlxt_GetWarning(0)->caption, c.caption);
    }
}

TEST_F(TerrLxtTest, WithoutADimensionLineTheSizeStaysAndADimensionLineUndoesEarlierBounds) {
    // 96 differs from the 64 that SetUp leaves, so a width of 96 after the open can only be the
    // size of the map that was open before.
    ASSERT_TRUE(terr_NewMap(96, 96));
    ASSERT_TRUE(terr_OpenMap(Fixture("no_dimension.lxt").c_str(), nullptr));
    EXPECT_EQ(terr_GetWidth(), 96);
    EXPECT_EQ(terr_GetMapInfo()->bounds[0], 5);
    ASSERT_TRUE(terr_OpenMap(Fixture("bounds_before_dimension.lxt").c_str(), nullptr));
    EXPECT_EQ(terr_GetWidth(), 128);
    for (int i = 0; i < 4; i++) EXPECT_EQ(terr_GetMapInfo()->bounds[i], 0) << i;
}

TEST_F(TerrLxtTest, ObjectNamesComeBackJoinedWithSingleBlanks) {
    ASSERT_TRUE(terr_OpenMap(Fixture("object_names.lxt").c_str(), nullptr));
    EXPECT_STREQ(terr_GetObject(3)->name, "Old Bridge");
    EXPECT_STREQ(terr_GetObject(4)->name, "Old Bridge Stone");
}

TEST_F(TerrLxtTest, AnObjectWhoseDefinitionIsGoneIsDropped) {
    ASSERT_TRUE(terr_OpenMap(Fixture("definition_gone.lxt").c_str(), nullptr));
    EXPECT_EQ(terr_GetObject(0)->id, kOakTree);
    // Slot 1 stays behind as an empty slot while slot 0 keeps its tree: a dropped object does not
    // make the others move.
    EXPECT_EQ(terr_GetObject(1)->id, 0);
    EXPECT_EQ(terrobj_CountObjects(), 1);
}

TEST_F(TerrLxtTest, LinesNamingPlacesOutsideTheTablesChangeNothing) {
    // Copied before the open because teamedit_GetTeam gives the live record, which would otherwise
    // be compared with itself.
    const TeamRecord fifteen = *teamedit_GetTeam(15);
    ASSERT_TRUE(terr_OpenMap(Fixture("out_of_range.lxt").c_str(), nullptr));
    EXPECT_EQ(terrobj_CountObjects(), 0);
    for (int x = 0; x < TERRAIN_WATER_SIDE; x++) EXPECT_EQ(terrain_GetWaterCell(x, 2).level, 0.0f) << x;
    for (int c = 0; c < CAMTOOLS_CAMERAS; c++) EXPECT_EQ(camtools_GetState(c, 0)->terrIndex, -1) << c;
    EXPECT_STREQ(teamedit_GetTeam(15)->name, fifteen.name);
    EXPECT_EQ(teamedit_GetTeam(15)->plat, fifteen.plat);

    // A 257th script changes nothing either.
    TempFolder folder("lxt");
    {
        std::ofstream out(folder / "s.lxt", std::ios::binary);
        out << "begin scriptlist\n";
        // The number after the 0 becomes the script's timer, so each script carries its own
        // position. Script 255 still having timer 255 shows that the 257th line was dropped and
        // did not overwrite the last entry.
        for (int i = 0; i < 257; i++) out << "\tscript 0 " << i << " \"s" << i << "\"\n";
        out << "end scriptlist\n";
    }
    ASSERT_TRUE(terr_OpenMap((folder / "s.lxt").c_str(), nullptr));
    EXPECT_EQ(scriptedit_GetScriptCount(), 256);
    EXPECT_EQ(scriptedit_GetScript(255)->timer, 255);
}

TEST_F(TerrLxtTest, ACustomColourIndexOutsideTheTableIsReportedAndStoresNothing) {
    // The getter gives the live table, so the colours are copied out one by one before the source
    // is opened.
    std::vector<uint32_t> before;
    for (int i = 0; i < LIGHTLIST_CUSTOM_COLOURS; i++) before.push_back(lightlist_GetCustomColors()[i]);
    ReportCapture::Forget();
    ASSERT_TRUE(terr_OpenMap(Fixture("custom_colour_16.lxt").c_str(), nullptr));
    EXPECT_TRUE(ReportCapture::Saw("index out of range for custom colors"));
    for (int i = 0; i < LIGHTLIST_CUSTOM_COLOURS; i++) EXPECT_EQ(lightlist_GetCustomColors()[i], before[(size_t)i]);
}

// Sources cut, spliced and scrambled from a real one: each is refused or
// read, and a map read is always a map of a valid size.
TEST_F(TerrLxtTest, DamagedSourcesAreReadOrRefusedWithinTheirBounds) {
    TempFolder folder("lxt");
    Fill(5, 3, 3);
    Scenes(2);
    Tables(3);
    for (int i = 0; i < 6; i++) ASSERT_GE(terr_PlaceObject(8.5f + 6.0f * (float)i, 8.5f, kOakTree), 0);
    ASSERT_TRUE(terr_WriteLxt((folder / "good.lxt").c_str(), 0));
    const std::string good = Slurp(folder / "good.lxt");
    // The fixed seed makes a failing round come back when the same build runs again; the round
    // number in the trace tells which one it was.
    std::mt19937 random(93);
    // Words the reader knows, numbers at or past the usual ends, and bare punctuation. Dropped
    // into a good source they reach deeper than random bytes, which mostly make unknown words.
    const char* words[] = {
        "begin",      "end",   "light",    "Scene", "object",  "watercell",         "-1", "99999999", "\"", ",",
        "objectlist", "65535", "costcell", "row",   "general", "dimension 256 256", "\t"};
    for (int round = 0; round < 150; round++) {
        SCOPED_TRACE(round);
        std::string text = good;
        for (int k = 0; k < 12; k++) {
            // Needs a text that is not empty, or the remainder would divide by zero. Twelve
            // deletions of at most 39 characters take away 468 at the most, far less than the
            // source written above.
            size_t at = random() % text.size();
            switch (random() % 4) {
            case 0: text.erase(at, random() % 40); break;
            case 1: text.insert(at, words[random() % (sizeof words / sizeof words[0])]); break;
            case 2: text[at] = (char)(random() % 256); break;
            default: text.insert(at, text.substr(random() % text.size(), random() % 200)); break;
            }
        }
        std::ofstream(folder / "bad.lxt", std::ios::binary) << text;
        // A refusal is a valid outcome and asks for no further check. After a successful open the
        // size and counts must lie within the editor's limits. Each round starts from whatever map
        // the round before it left open.
        if (terr_OpenMap((folder / "bad.lxt").c_str(), nullptr)) {
            EXPECT_GE(terr_GetWidth(), TERR_MIN_SIDE);
            EXPECT_LE(terr_GetWidth(), TERR_MAX_SIDE);
            EXPECT_LE(terrobj_CountObjects(), TERR_OBJECT_SLOTS);
            EXPECT_LE(terr_GetSceneCount(), TERR_MAX_SCENES);
        }
    }
}

// ---------------------------------------------------------------- hostile sources

// The reports a person would see: those not marked for the log only.
std::vector<SeenReportText> Boxes() {
    // Filters the captured reports by their flags: those with ERRC_NO_DISPLAY are left out, the
    // others keep the order in which they came.
    std::vector<SeenReportText> boxes;
    for (const testsupport::SeenReport& r : ReportCapture::Reports())
        if (!(r.flags & ERRC_NO_DISPLAY)) boxes.push_back({r.caption, r.message});
    return boxes;
}

int WarningsOf(const std::string& text) {
    int n = 0;
    // The count includes warnings past the kept ones, whose texts cannot be fetched, so the loop
    // has to stop at both limits. A text is therefore searched for among the kept warnings only.
    for (int i = 0; i < terrlxt_GetWarningCount() && i < TERRLXT_WARNINGS_KEPT; i++)
        n += std::string(terrlxt_GetWarning(i)->text).find(text) != std::string::npos;
    return n;
}

// The stream is a temporary and closes at the end of the statement, so the file is complete on
// disk before the caller opens it. Binary mode writes the line ends just as the text has them.
void WriteSource(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A stray end once toggled its section back on: a second dimension line then
// resized the map after its 65 x 65 picture had been read, and the picture's
// block was copied as a 257 x 257 one. A begin sets and an end clears, and
// the map keeps the size its pictures were read at.
TEST_F(TerrLxtTest, AStrayEndNeverTurnsASectionBackOnNorResizesThePictures) {
    struct Case {
        const char* name;
        const char* lines;
        int warnings;
    };
    // A dimension line after the stray end lies outside any section and passes without a warning,
    // hence 0. In the other two it stands in a general section and is refused with one. The empty
    // lines of the last case make the loop put the second size into the first section itself.
    const Case cases[] = {
        {"end general twice", "end general\ndimension 256 256\nend general\n", 0},
        {"a second size inside", "begin general\ndimension 256 256\nend general\n", 1},
        {"a second size in the same section", "", 1},
    };
    TempFolder folder("lxt");
    std::vector<uint8_t> heights(65 * 65), textures(64 * 64);
    // A changing pattern rather than one flat height: rows copied with a wrong width would be
    // shifted and differ from the picture.
    for (size_t i = 0; i < heights.size(); i++) heights[i] = (uint8_t)(60 + (i * 7) % 5);
    for (size_t i = 0; i < textures.size(); i++) textures[i] = (uint8_t)(i % 16);
    ASSERT_EQ(tload_WritePCX((folder / "ah.pcx").c_str(), 65, 65, heights.data(), nullptr), 1);
    ASSERT_EQ(tload_WritePCX((folder / "at.pcx").c_str(), 64, 64, textures.data(), nullptr), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text =
            "begin general\n\tdimension 64 64\n\theightmapname \"ah.pcx\"\n\ttexturemapname \"at.pcx\"\n";
        if (!c.lines[0]) text += "\tdimension 128 128\n";
        text += "end general\n";
        text += c.lines;
        WriteSource(folder / "a.lxt", text);
        // The map open before each case is 96 x 96, so a 64 found afterwards comes from the source
        // and not from the case before.
        ASSERT_TRUE(terr_NewMap(96, 96));
        ReportCapture::Forget();
        ASSERT_TRUE(terr_OpenMap((folder / "a.lxt").c_str(), nullptr));
        EXPECT_EQ(terr_GetWidth(), 64);
        EXPECT_EQ(terr_GetHeight(), 64);
        EXPECT_EQ(std::vector<uint8_t>(terrain_GetHeightMap(), terrain_GetHeightMap() + 65 * 65), heights);
        EXPECT_EQ(std::vector<uint8_t>(terrain_GetTextureMap(), terrain_GetTextureMap() + 64 * 64), textures);
        EXPECT_EQ(terrlxt_GetWarningCount(), c.warnings);
        if (c.warnings) {
            EXPECT_EQ(WarningsOf("ignored: the map is 64 x 64"), 1);
        }
        // Saved again, the height picture is the one read, nothing from past its block.
        TempFolder again("lxt");
        ASSERT_TRUE(terr_WriteLxt((again / "b.lxt").c_str(), 0));
        // Equal bytes mean that the saved picture has the same size and the same 65 * 65 heights
        // as the one the source named.
        EXPECT_EQ(Slurp(again / "bh.pcx"), Slurp(folder / "ah.pcx"));
    }
}

// Every count the reader takes stops at its table with one warning, and the
// read ends in one box however many warnings it gathered.
TEST_F(TerrLxtTest, CountsPastTheirTablesAreSkippedWithOneWarningAndOneBox) {
    struct Case {
        const char* name;
        std::string text;
        const char* warning;  // the one limit warning, or null
        // A plain function pointer, so the editor's count functions fit directly, as do the
        // lambdas below, which capture nothing.
        int (*count)();
        int expected;
    };
    auto repeat = [](const std::string& line, int times) {
        std::string out;
        for (int i = 0; i < times; i++) out += line;
        return out;
    };
    std::string lights = "begin lights\n", sceneLights = "begin Scenes\nbegin Scene \"Main\"\n";
    // The same 3000 ids go into the light list and into the scene that refers to them. Those past
    // the limit are thus named by the scene without being in the list, and this must not bring a
    // second limit warning.
    for (int i = 0; i < 3000; i++) {
        lights += Format("begin light\ngeneral point %d\nrange 4\nend light\n", 100 + i);
        sceneLights += Format("light %d\n", 100 + i);
    }
    lights += "end lights\n";
    sceneLights += "end Scene\nend Scenes\n";
    std::string scenes = "begin Scenes\n";
    for (int i = 0; i < 200; i++) scenes += Format("begin Scene \"S%d\"\nend Scene\n", i);
    scenes += "end Scenes\n";
    std::string dialogs = "begin DialogList\n" + repeat("Dialog 1\nDialogSet 0 1 2 3\n", 300) + "end DialogList\n";
    std::string anims = "begin AnimList\n";
    for (int i = 1; i <= 600; i++) anims += Format("Anim %d \"a%d\" \"a%d.gr2\"\n", i, i, i);
    anims += "end AnimList\n";
    std::string igcs = "begin IGCList\n";
    // Forty cinematics and the "last" one make 41 against a table of 32. The action lines go on
    // after the table is full, so lines belonging to a cinematic that was not stored are covered
    // as well.
    for (int i = 1; i <= 40; i++) igcs += Format("IGC 0 \"c%d\" %d\nIGCAction 1 2 3 4 5 6 7 1.0\n", i, i);
    igcs += "IGC 0 \"last\" 99\n" + repeat("IGCAction 1 2 3 4 5 6 7 1.0\n", 10) + "end IGCList\n";
    std::string actions =
        "begin IGCList\nIGC 0 \"long\" 5\n" + repeat("IGCAction 1 2 3 4 5 6 7 1.0\n", 600) + "end IGCList\n";
    std::string scripts = "begin scriptlist\n";
    // Each script brings a condition, so from script 256 on the condition lines follow a script
    // that found no place.
    for (int i = 0; i < 300; i++) scripts += Format("script 0 %d \"s%d\"\ncondition 1 2 3 4 5 6 7 8\n", i, i);
    scripts += "end scriptlist\n";
    std::string conditions = "begin scriptlist\nscript 0 0 \"one\"\n" +
                             repeat("condition 1 2 3 4 5 6 7 8\naction 1 2 3 4 5 6 7 1.0\n", 40) + "end scriptlist\n";
    // The light count is 1026 because the default directional and ambient lights are added to the
    // 1024 read. The nested begins give no type, so none of those blocks leaves a light and only
    // the two defaults remain.
    const Case cases[] = {
        {"3,000 lights", lights + sceneLights, "More than 1024 lights", lightlist_GetCount, 1026},
        {"200 scenes", scenes, "More than 32 scenes", terr_GetSceneCount, 32},
        {"300 dialogues", dialogs, "More than 256 dialogues", scriptedit_GetDialogCount, 256},
        {"600 animations", anims, "More than 512 animation entries", animtable_GetCount, 512},
        {"41 cinematics", igcs, "More than 32 cinematics", scriptedit_GetCinematicCount, 32},
        {"600 cinematic actions", actions, "More than 512 actions in a cinematic",
         [] { return scriptedit_GetCinematic(0)->actionCount; }, 512},
        {"300 scripts", scripts, "More than 256 scripts", scriptedit_GetScriptCount, 256},
        {"40 conditions", conditions, "More than 16 conditions in a script",
         [] { return scriptedit_GetScript(0)->conditionCount; }, 16},
        {"100,000 nested light begins", "begin lights\n" + repeat("begin light\n", 100000) + "end lights\n", nullptr,
         lightlist_GetCount, 2},
    };
    TempFolder folder("lxt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSource(folder / "n.lxt", "begin general\nend general\n" + c.text);
        ReportCapture::Forget();
        ASSERT_TRUE(terr_OpenMap((folder / "n.lxt").c_str(), nullptr));
        EXPECT_EQ(c.count(), c.expected);
        if (c.warning) {
            EXPECT_EQ(WarningsOf(c.warning), 1);
        }
        // One box for the whole read; the scene list never reported itself full.
        const std::vector<SeenReportText> boxes = Boxes();
        // The single box must state the total from terrlxt_GetWarningCount, which can be higher
        // than the number of warnings whose texts are kept.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].text.find(Format("%d warning", terrlxt_GetWarningCount())), std::string::npos)
            << boxes[0].text;
        EXPECT_FALSE(ReportCapture::Saw("The scene list is full"));
    }
}

// A companion picture the source names but that is not there (or is named
// ".") once opened as flat ground without a word.
TEST_F(TerrLxtTest, AMissingCompanionPictureIsWarnedOfByName) {
    struct Case {
        const char* heights;
        const char* textures;
        const char* warning;
    };
    // An empty name asks for no picture and must not be warned of, while "." names a folder and
    // counts as missing. Each case has one bad name and one empty one, so exactly one warning is
    // expected.
    const Case cases[] = {
        {"gone.pcx", "", "The height picture \"gone.pcx\" is missing"},
        {".", "", "The height picture \".\" is missing"},
        {"", "nothere.pcx", "The texture picture \"nothere.pcx\" is missing"},
    };
    TempFolder folder("lxt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        WriteSource(folder / "m.lxt", Format("begin general\n\tdimension 64 64\n\theightmapname \"%s\"\n\t"
                                             "texturemapname \"%s\"\nend general\n",
                                             c.heights, c.textures));
        ASSERT_TRUE(terr_OpenMap((folder / "m.lxt").c_str(), nullptr));
        ASSERT_EQ(terrlxt_GetWarningCount(), 1);
        EXPECT_NE(std::string(terrlxt_GetWarning(0)->text).find(c.warning), std::string::npos)
            << terrlxt_GetWarning(0)->text;
    }
}

// A stance the game does not know made an export the game refused as "not
// supported": the reader keeps the table to the three stances.
TEST_F(TerrLxtTest, ADiplomacyStanceOutsideTheThreeIsWarnedOfAndNotStored) {
    TempFolder folder("lxt");
    std::string row = "\trow  2";
    // The first number of the row is the team, then one stance follows for each other team by
    // position. Columns 5 and 6 get 247 and -1, the rest 2, which is TEAMEDIT_ALLIED.
    for (int c = 0; c < TEAMEDIT_TEAMS; c++) row += c == 5 ? " 247" : c == 6 ? " -1" : " 2";
    WriteSource(folder / "d.lxt", "begin general\nend general\nbegin dtable\n" + row + "\nend dtable\n");
    teamedit_ResetTeams();
    const int32_t before5 = teamedit_GetDiplomacy(2, 5), before6 = teamedit_GetDiplomacy(2, 6);
    ASSERT_TRUE(terr_OpenMap((folder / "d.lxt").c_str(), nullptr));
    EXPECT_EQ(teamedit_GetDiplomacy(2, 5), before5);
    EXPECT_EQ(teamedit_GetDiplomacy(2, 6), before6);
    // The good value after the two bad ones is stored: a bad stance costs its own column, not the
    // rest of the row.
    EXPECT_EQ(teamedit_GetDiplomacy(2, 7), TEAMEDIT_ALLIED);
    EXPECT_EQ(WarningsOf("Diplomacy stance 247 of teams 2 and 5 is not 0 to 2"), 1);
    EXPECT_EQ(WarningsOf("Diplomacy stance -1 of teams 2 and 6"), 1);
    // The setter keeps the range by itself, for callers other than the reader. The check leaves
    // open whether it refuses a bad stance or brings it into range.
    for (int32_t bad : {3, 247, -1}) {
        teamedit_SetDiplomacy(1, 2, bad);
        EXPECT_GE(teamedit_GetDiplomacy(1, 2), TEAMEDIT_NEUTRAL);
        EXPECT_LE(teamedit_GetDiplomacy(1, 2), TEAMEDIT_ALLIED);
    }
}

// A source cut in the middle once opened without a word, the objects after
// the cut silently gone: the end of the text inside a section is warned of,
// naming the line it ends at and the section.
TEST_F(TerrLxtTest, ASourceCutInsideASectionIsWarnedOfWithItsLastLine) {
    TempFolder folder("lxt");
    for (int i = 0; i < 6; i++) ASSERT_GE(terr_PlaceObject(8.5f + 6.0f * (float)i, 8.5f, kOakTree), 0);
    ASSERT_TRUE(terr_WriteLxt((folder / "whole.lxt").c_str(), 0));
    const std::string whole = Slurp(folder / "whole.lxt");
    // Cut after the third object's name line.
    size_t at = whole.find("\t\tname", whole.find("\tbegin object 2"));
    ASSERT_NE(at, std::string::npos);
    const std::string cut = whole.substr(0, whole.find('\n', at) + 1);
    // The cut text ends with a line feed, so the number of line feeds is also the number of its
    // last line, the one the warning has to give.
    const int lines = (int)std::count(cut.begin(), cut.end(), '\n');
    std::ofstream(folder / "cut.lxt", std::ios::binary) << cut;
    ASSERT_TRUE(terr_OpenMap((folder / "cut.lxt").c_str(), nullptr));
    ASSERT_EQ(terrlxt_GetWarningCount(), 1);
    // The warning names the innermost open section, the object, although the list around it is
    // open as well.
    EXPECT_EQ(std::string(terrlxt_GetWarning(0)->text),
              Format("The source ends at line %d inside its object section: what followed is missing", lines));
    // The whole source opens without it.
    ASSERT_TRUE(terr_OpenMap((folder / "whole.lxt").c_str(), nullptr));
    EXPECT_EQ(terrlxt_GetWarningCount(), 0);
}

TEST_F(TerrLxtTest, ASourceThatWouldBreakTheMapIsRefusedAndTheOpenMapStays) {
    TempFolder folder("lxt");
    // A 128 map whose height picture is 65 x 65, and one whose picture is cut short.
    std::vector<uint8_t> small(65 * 65, 70), right(129 * 129, 70);
    // A 128 x 128 map needs 129 * 129 heights. The first picture is whole but of the wrong size;
    // the second has the right size in its header and too little data behind it.
    ASSERT_EQ(tload_WritePCX((folder / "ah.pcx").c_str(), 65, 65, small.data(), nullptr), 1);
    ASSERT_EQ(tload_WritePCX((folder / "bh.pcx").c_str(), 129, 129, right.data(), nullptr), 1);
    std::string cut = Slurp(folder / "bh.pcx");
    // A PCX header takes 128 bytes, so a file of 300 bytes still has its whole header and breaks
    // off within the picture data. The failure can then come up only while the rows are read.
    std::ofstream(folder / "bh.pcx", std::ios::binary) << cut.substr(0, 300);
    const char* source = "begin general\n\tdimension 128 128\n\theightmapname \"%sh.pcx\"\nend general\n";
    std::ofstream(folder / "a.lxt", std::ios::binary) << Format(source, "a");
    std::ofstream(folder / "b.lxt", std::ios::binary) << Format(source, "b");

    // The open map is 96 x 64 with heights, water, an object and the modified flag set, so that a
    // reader which clears or replaces something before it refuses the source leaves a trace.
    ASSERT_TRUE(terr_NewMap(96, 64));
    Fill(3, 2, 0);
    ASSERT_GE(terr_PlaceObject(20.5f, 20.5f, kOakTree), 0);
    terr_SetModified();
    const Snapshot before = Take();
    // Six refusals in a row against the same open map, compared each time with the one snapshot
    // taken before the first. Damage from an earlier refusal would still be there and fail the
    // later ones too.
    for (const std::string& path : {Fixture("dimension_48.lxt"), Fixture("dimension_300.lxt"), Fixture("no_map.lxt"),
                                    folder / "a.lxt", folder / "b.lxt", folder / "missing.lxt"}) {
        SCOPED_TRACE(path);
        ReportCapture::Forget();
        EXPECT_FALSE(terr_OpenMap(path.c_str(), nullptr));
        EXPECT_NE(std::string(terrlxt_GetFailure()), "");
        const Snapshot after = Take();
        EXPECT_EQ(after.width, 96);
        EXPECT_EQ(after.heights, before.heights);
        EXPECT_EQ(after.water, before.water);
        EXPECT_EQ(after.objects, before.objects);
        // The flag has to survive a refused open, since the changes behind it are still unsaved.
        EXPECT_TRUE(terr_IsModified());
    }
}

}  // namespace
