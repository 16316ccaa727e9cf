// The markers' effects in the 3D view on the null device over the demo data:
// an opened map's effect marker runs its sub-script in its block's emitter
// slot 0, raised by its vertical offset, though its definition has no model;
// a move, the undo of a move, a property change (the Particle page's pick
// among them) and a removal (and its undo) move, restart, release and
// restore it; an effect marker without an effect is dropped as the map is
// read. And the editor's start gives the effects their drawing side, twice
// in one process.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>

#include "editor/objectwnd.h"
#include "editor/objtype.h"
#include "editor/objvisual.h"
#include "editor/program/mainedit.h"
#include "editor/renderwnd.h"
#include "editor/terr.h"
#include "editor/terredit.h"
#include "editor/terrlxt.h"
#include "editor/terrobj.h"
#include "editor/toolwnd.h"
#include "editor/undo.h"
#include "platform/win32/windlg.h"
#include "platform/win32/winsheet.h"
#include "shared/core/file.h"
#include "shared/core/registry.h"
#include "shared/render/fontmgr.h"
#include "shared/world/gblock.h"
#include "shared/world/particle.h"
#include "shared/world/pdef.h"
#include "shared/world/pemitter.h"
#include "shared/world/terrain.h"
#include "support/editor_data.h"
#include "support/editor_defs.h"
#include "support/editor_view_fixture.h"
#include "support/editor_view_frame.h"
#include "support/report_capture.h"
#include "support/temp_folder.h"

namespace {

using testsupport::ReportCapture;

constexpr int kEffectMarker = 550;  // "Effect Marker": a marker without a model
constexpr int kFire = 5;            // sub-scripts of data/particlelookup.tab
constexpr int kSmoke = 6;

int Mode(void) { return TOOL_OBJECTS; }
int NoKey(int) { return 0; }
unsigned ticks = 1000;
unsigned Ticks(void) { return ticks; }

class MarkerEffects : public editortest::ViewOnDocumentTest {
protected:
    void SetUp() override {
        if (!editortest::LoadDefinitions() || !objdef_GetObjDefByID(kEffectMarker))
            GTEST_SKIP() << "no demo definitions";
        RenderWndHost h{};
        h.toolMode = Mode;
        h.keyHeld = NoKey;
        h.ticks = Ticks;
        ASSERT_NO_FATAL_FAILURE(StartView("MarkerEffects", h));
        // As the editor's particle step starts them, with the device there.
        ASSERT_TRUE(fontmgr_Init(0));
        particle_ReadTables();
        ASSERT_NE(particle_GetSubScript(kFire), nullptr);
        ASSERT_TRUE(terr_NewMap(64, 64));
    }
    void StopExtras() override {
        particle_FreeTables();
        fontmgr_Shutdown();
    }
    static void Frame() {
        ticks += 20;
        renderwnd_UpdateCameraAndPick(0);
        renderwnd_Draw(0);
    }
    static TerrObject* Place(float x, float y, int particle, float voffset) {
        int slot = terr_PlaceObject(x, y, kEffectMarker);
        if (slot < 0) return nullptr;
        TerrObject* o = terr_GetObject(slot);
        o->particle = particle;
        o->voffset = voffset;
        return o;
    }
    // The map written with its markers and opened again.
    void Reopen() {
        std::string path = folder.String() + "/markers.lxt";
        ASSERT_TRUE(terr_WriteLxt(path.c_str(), 0));
        ASSERT_TRUE(terr_OpenMap(path.c_str(), nullptr));
    }
    static TerrObject* FindMarker(int particle) {
        for (int s = 0; s < TERR_OBJECT_SLOTS; s++) {
            TerrObject* o = terr_GetObject(s);
            if (o->id == kEffectMarker && o->particle == particle) return o;
        }
        return nullptr;
    }
    static int CountMarkers(void) {
        int n = 0;
        for (int s = 0; s < TERR_OBJECT_SLOTS; s++) n += terr_GetObject(s)->id == kEffectMarker;
        return n;
    }
    static ParticleEmitter* Effect(const TerrObject* o) {
        gblock* g = objvisual_GetMarker(o);
        return g ? gblock_GetEmitter(g, 0) : nullptr;
    }
    static uint32_t Angle(const TerrObject* o) {
        ParticleEmitter* e = Effect(o);
        return e ? e->angle : 0xDEADu;
    }
    // The effect runs the sub-script at the ground under (x, y) raised by the offset.
    static void ExpectEffect(const TerrObject* o, int subScript, float x, float y, float voffset) {
        ParticleEmitter* e = Effect(o);
        gblock* g = objvisual_GetMarker(o);
        ASSERT_NE(g, nullptr) << "no marker block";
        EXPECT_EQ(g->markerSubScript, subScript);
        ASSERT_NE(e, nullptr);
        ASSERT_NE(e->definition, nullptr);
        EXPECT_STREQ(e->definition->name, particle_GetSubScript(subScript)->name);
        EXPECT_EQ(e->state, PEMITTER_LOOPING);
        EXPECT_FLOAT_EQ(e->position[0], x);
        EXPECT_FLOAT_EQ(e->position[1], y);
        EXPECT_FLOAT_EQ(e->position[2], terrain_GetHeight(x, y, 0) + voffset);
    }
};

TEST_F(MarkerEffects, AnOpenedMapStartsItsEffectMarkersAndDropsOneWithoutAnEffect) {
    ASSERT_NE(Place(20.0f, 22.0f, kFire, 1.5f), nullptr);
    ASSERT_NE(Place(30.0f, 30.0f, 0, 0.0f), nullptr);
    Reopen();
    EXPECT_EQ(CountMarkers(), 1) << "the effect marker without an effect was removed";
    TerrObject* o = FindMarker(kFire);
    ASSERT_NE(o, nullptr);
    ExpectEffect(o, kFire, 20.0f, 22.0f, 1.5f);
    EXPECT_EQ(Angle(o), 0u);
    EXPECT_EQ(objvisual_Get(o), nullptr) << "a marker without a model stays out of the model and decal passes";
    // The view's frames keep it running where it was started.
    Frame();
    Frame();
    ExpectEffect(o, kFire, 20.0f, 22.0f, 1.5f);
}

TEST_F(MarkerEffects, AMoveAndItsUndoTakeTheEffectAlong) {
    ASSERT_NE(Place(20.0f, 22.0f, kFire, 2.0f), nullptr);
    Reopen();
    TerrObject* o = FindMarker(kFire);
    ASSERT_NE(o, nullptr);
    ParticleEmitter* first = Effect(o);
    ASSERT_NE(first, nullptr);
    terrobj_MoveObject(o, 40.0f, 24.0f);
    ExpectEffect(o, kFire, 40.0f, 24.0f, 2.0f);
    // A drag of the selection, then its undo.
    terrobj_SelectObject(terrobj_SlotOf(o));
    terrobj_SetDragOffset(-10.0f, 6.0f);
    terrobj_MoveSelection();
    ExpectEffect(o, kFire, 30.0f, 30.0f, 2.0f);
    undo_Execute(UNDO_STACK_UNDO);
    ExpectEffect(o, kFire, 40.0f, 24.0f, 2.0f);
}

TEST_F(MarkerEffects, EffectsStartOnTheMapsGround) {
    for (int column = 8; column <= 12; column++)
        for (int row = 8; row <= 12; row++) terr_SetVertexHeight(column, row, 120);
    float ground = terrain_GetHeight(20.0f, 20.0f, 0);
    ASSERT_GT(ground, 1.0f) << "the raised ground";
    EXPECT_FLOAT_EQ(pemitter_GroundHeightAbove(20.0f, 20.0f), ground + 0.1f);
}

TEST_F(MarkerEffects, PropertiesRestartTheEffectAtTheirTurnAndOffset) {
    ASSERT_NE(Place(20.0f, 22.0f, kFire, 0.0f), nullptr);
    Reopen();
    TerrObject* o = FindMarker(kFire);
    ASSERT_NE(o, nullptr);
    terrobj_SelectObject(terrobj_SlotOf(o));
    struct Case {
        int control;
        int particle;
        float degrees, voffset;
        uint32_t angle;  // what the effect runs at
    } const cases[] = {
        {1144, kSmoke, 90.0f, 0.0f, 0x40000000u},  // a new effect at the object's turn
        {1202, kSmoke, 90.0f, 3.0f, 0u},           // the offset from the sheet
        {1010, kSmoke, 90.0f, 1.0f, 0u},           // and from the tool window
        {1007, kSmoke, 45.0f, 1.0f, 0x20000000u},  // the tool window's turn
        {1016, kSmoke, 180.0f, 1.0f, 0x80000000u}, {1144, kFire, 180.0f, 1.0f, 0x80000000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        o->rotation[2] = c.control == 1144 ? c.degrees : o->rotation[2];
        TerrObject value = *o;
        value.particle = c.particle;
        value.rotation[2] = c.degrees;
        value.voffset = c.voffset;
        terrobj_ApplyPropertyToSelection(&value, c.control);
        ExpectEffect(o, c.particle, 20.0f, 22.0f, c.voffset);
        EXPECT_EQ(Angle(o), c.angle);
    }
}

// The Particle page, as a person picks an effect in its box.
TEST_F(MarkerEffects, TheParticlePageRestartsTheEffectWithThePickedOne) {
    ASSERT_NE(Place(20.0f, 22.0f, kFire, 0.5f), nullptr);
    Reopen();
    TerrObject* o = FindMarker(kFire);
    ASSERT_NE(o, nullptr);
    o->rotation[2] = 90.0f;
    ASSERT_NE(objectwnd_Create(nullptr, frame), nullptr);
    terrobj_SelectObject(terrobj_SlotOf(o));
    objectwnd_ShowPropertySheet();
    HWND sheet = objectwnd_GetSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(winsheet_UserSelectTab(sheet, 2));
    HWND box = GetDlgItem(winsheet_Page(sheet, 2), 1144);
    int line = -1;
    for (int i = 0; i < (int)SendMessage(box, CB_GETCOUNT, 0, 0) && line < 0; i++)
        if (SendMessage(box, CB_GETITEMDATA, (WPARAM)i, 0) == kSmoke) line = i;
    ASSERT_GE(line, 0);
    windlg_UserSelect(box, line);
    EXPECT_EQ(o->particle, kSmoke);
    ExpectEffect(o, kSmoke, 20.0f, 22.0f, 0.5f);
    EXPECT_EQ(Angle(o), 0x40000000u) << "at the marker's turn";
}

TEST_F(MarkerEffects, ARemovedMarkerTakesItsEffectAndItsUndoBringsItBack) {
    ASSERT_NE(Place(20.0f, 22.0f, kFire, 1.0f), nullptr);
    Reopen();
    TerrObject* o = FindMarker(kFire);
    ASSERT_NE(o, nullptr);
    ParticleEmitter* e = Effect(o);
    ASSERT_NE(e, nullptr);
    uint32_t serial = e->serial;
    terrobj_SelectObject(terrobj_SlotOf(o));
    EXPECT_EQ(terrobj_DeleteSelection(), 1);
    EXPECT_FALSE(pemitter_IsHeld(e, serial)) << "the effect went with its marker";
    EXPECT_EQ(CountMarkers(), 0);
    undo_Execute(UNDO_STACK_UNDO);
    TerrObject* back = FindMarker(kFire);
    ASSERT_NE(back, nullptr);
    ExpectEffect(back, kFire, 20.0f, 22.0f, 1.0f);
    // Redo removes it again; a frame then finds nothing of it.
    undo_Execute(UNDO_STACK_REDO);
    Frame();
    EXPECT_EQ(FindMarker(kFire), nullptr);
    EXPECT_EQ(pemitter_GetLiveCount(), 0);
}

// The editor started twice in one process over the whole run folder, as the
// program starts it: each start gives the effects their drawing side (the
// particle font's shape, the scripts' definitions). The second start once
// read the font table that the first left behind in freed memory.
TEST(MainEditParticles, EachStartGivesTheEffectsTheirDrawingSide) {
    testsupport::TempFolder folder{"mainedit-particles"};
    const std::filesystem::path data = testsupport::LinkEditorRunData(folder.Path());
    setenv("ORU_HEADLESS", "1", 1);
    setenv("ORU_DIALOG_DEFAULTS", "1", 1);
    setenv("ORU_DATA", data.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    unsetenv("ORU_DEV_EDITOR_SCRIPT");
    mainedit_SetExitFn([](int) {});
    for (int start = 0; start < 2; start++) {
        SCOPED_TRACE(start);
        ASSERT_EQ(mainedit_Init(nullptr, ""), 1);
        EXPECT_NE(pdef_GetFontShape(), nullptr);
        const ParticleSubScript* fire = particle_GetSubScript(kFire);
        ASSERT_NE(fire, nullptr);
        EXPECT_NE(pdef_FindDefinition(fire->name), nullptr);
        mainedit_Shutdown();
    }
}

}  // namespace
