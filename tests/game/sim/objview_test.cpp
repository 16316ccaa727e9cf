// The view records: a slot taken or freed gets a fresh record, and nothing
// written into them, however wrong, changes what the simulation does.
#include <random>
#include <vector>

#include "game/sim/dcbs.h"
#include "support/objects_fixture.h"

using namespace objtest;

namespace {

void ForeignView(DCB*) {}

// Garbage in every view record: shades, samples, emitters and functions
// that are never the bound ones.
void ScribbleViews(uint32_t& seed) {
    static char junk[64];
    for (int i = 0; i < OBJVIEW_SLOTS; i++) {
        ObjView* v = objview_Get(i);
        seed = seed * 1664525u + 1013904223u;
        v->shade = seed;
        v->soundSample = (seed >> 16) & 1 ? reinterpret_cast<MilesSample*>(junk) : nullptr;
        for (ParticleEmitter*& em : v->emitters) em = reinterpret_cast<ParticleEmitter*>(junk + (seed >> 26));
        for (uint32_t& serial : v->emitterSerials) serial = seed | 1u;
        v->drawFunc = ForeignView;
        v->visualUpdate = ForeignView;
        // The visuals' own words: tracks, countdowns, what the effects were
        // asked, facings and places (their pointers stay: those the view
        // follows itself).
        ObjViewParts* parts = objview_GetParts(i);
        gblock* blocks[] = {&v->visual, parts ? &parts->rightHand : nullptr, parts ? &parts->leftHand : nullptr,
                            parts ? &parts->effectVisual[0] : nullptr, parts ? &parts->effectVisual[1] : nullptr};
        for (gblock* g : blocks) {
            if (!g) continue;
            for (GBlockTrack& t : g->track) {
                t.state = (int32_t)(seed % GBLOCK_STATES);
                t.active = (int32_t)(seed >> 5) & 1;
                t.ticksLeft = (int32_t)(seed >> 8) % 300;
                t.param = (float)(seed >> 20) / 4096.0f;
            }
            g->tickCountdown = (int32_t)(seed >> 12) % 200;
            g->emitterScript[0] = (int32_t)(seed >> 3) % 50;
            g->emitterSeconds[1] = (float)(seed >> 24);
            g->facing = seed * 7u;
            g->fade = (float)(seed >> 25) / 128.0f;
            g->lifetime = (float)(seed >> 26);
            g->position[0] = (float)(seed >> 22);
            g->color = seed;
        }
    }
}

uint64_t Mix(uint64_t h, uint64_t v) { return (h ^ v) * 1099511628211ull; }

// The game-state checksum and, beyond it, every record's kind, id, flags,
// place, opacity and vitals.
uint64_t Digest(void) {
    uint64_t h = Mix(14695981039346656037ull, dcbs_ComputeChecksum());
    const DCBSData* d = dcbs_GetData();
    for (const DCB& r : d->slots) {
        if (r.kind == 0) continue;
        uint32_t opacity;
        memcpy(&opacity, &r.fade, sizeof opacity);
        for (uint64_t v : {(uint64_t)r.kind, (uint64_t)r.id, (uint64_t)r.flags, (uint64_t)(uint32_t)r.x,
                           (uint64_t)(uint32_t)r.y, (uint64_t)(uint32_t)r.z, (uint64_t)r.facing, (uint64_t)opacity})
            h = Mix(h, v);
        uint32_t bound;
        memcpy(&bound, &r.boundRadius, sizeof bound);
        h = Mix(Mix(h, bound), (uint32_t)r.emitterBone);
        // What comes of the model's data: bones, animation lengths and the
        // countdowns they set.
        if (dcbs_HasOwnState(&r))
            for (int32_t v : {r.extra->hitPoints, r.extra->callbackCountdown, r.extra->damageState, r.extra->age,
                              r.extra->lifetime, r.extra->baseFrame, r.extra->actionCountdown, r.extra->headBone,
                              r.extra->bodyBone, r.extra->castCountdown, r.extra->attackCountdown})
                h = Mix(h, (uint32_t)v);
    }
    return h;
}

// Creations, kills and removals of every kind, with frames between; the
// digest after each batch of frames.
std::vector<uint64_t> RunScenario(bool scribble) {
    std::mt19937 rng(777);
    uint32_t junk = 99;
    std::vector<DCB*> all;
    std::vector<uint64_t> digests;
    const int kinds[] = {objtest::kTroop,  objtest::kKnight, objtest::kBuilding, objtest::kProjectile,
                         objtest::kEffect, objtest::kMarker, objtest::kProp};
    for (int step = 0; step < 1200; step++) {
        int op = rng() % 10;
        if (op < 5 || all.size() < 4) {
            const ObjDef* def = objdef_GetObjDefByID(kinds[rng() % 7]);
            DCBPlacement p;
            memset(&p, 0, sizeof p);
            p.x = 2.5f + rng() % 60;
            p.y = 2.5f + rng() % 60;
            p.team = 1 + rng() % 3;
            p.effect = def->type == OBJDEF_TYPE_EFFECT;
            if (DCB* r = dcbs_CreateNewDCB(def, &p, 1.0f)) all.push_back(r);
        } else if (op < 9) {
            DCB* r = all[rng() % all.size()];
            if (r->kind != 0) dcbs_KillDCB(r, rng() % 2);
        } else {
            DCB* r = all[rng() % all.size()];
            if (r->kind != 0) dcbs_RemoveDCB(r);
        }
        if (step % 25 == 0) {
            for (int f = 0; f < 10; f++) {
                dcbs_SetGameFrame(dcbs_GetGameFrame() + 1);
                dcb_Update();
                if (scribble) ScribbleViews(junk);
            }
            digests.push_back(Digest());
        }
    }
    return digests;
}

}  // namespace

TEST_F(ObjectsTest, GarbageInTheViewRecordsChangesNoFrame) {
    std::vector<uint64_t> plain = RunScenario(false);
    dcbs_RemoveAllDCBs();
    dcbs_ResetIDs();
    dcbs_SetGameFrame(0);
    rand_Seed(1, 1);
    std::vector<uint64_t> scribbled = RunScenario(true);
    ASSERT_EQ(plain.size(), scribbled.size());
    for (size_t i = 0; i < plain.size(); i++) ASSERT_EQ(plain[i], scribbled[i]) << "digest " << i;
    // The run is alive: its state moves from digest to digest.
    int moves = 0;
    for (size_t i = 1; i < plain.size(); i++) moves += plain[i] != plain[i - 1];
    EXPECT_GT(moves, (int)plain.size() / 2);
}

// Each record has its own view, fresh when its slot is taken and again when
// it is freed; the ghost, the block's slots and the local pool never share.
TEST_F(ObjectsTest, ViewRecordsFollowTheirSlots) {
    DCB* unit = Make(kTroop);
    DCB* building = Make(kBuilding, 20.5f, 20.5f);
    DCBPlacement p = Place(30.5f, 30.5f, 1, 1);
    DCB* local = dcbs_CreateLocalDCB(Def(kEffect), &p, 1.0f);
    DCBPlacement gp = Place(40.5f, 40.5f);
    gp.id = DCBS_ID_GHOST;
    DCB* ghost = dcbs_CreateNewDCB(Def(kBuilding), &gp, 1.0f);
    ASSERT_NE(unit, nullptr);
    ASSERT_NE(building, nullptr);
    ASSERT_NE(local, nullptr);
    ASSERT_NE(ghost, nullptr);
    std::vector<int> indexes;
    for (DCB* r : {unit, building, local, ghost}) {
        ASSERT_NE(dcbs_GetView(r), nullptr);
        EXPECT_EQ(dcbs_GetView(r)->shade, OBJVIEW_SHADE_WHITE);
        indexes.push_back(dcbs_GetViewIndex(r));
    }
    EXPECT_EQ(indexes[3], DCBS_SLOTS);
    EXPECT_EQ(indexes[2], DCBS_SLOTS + 1);
    EXPECT_NE(indexes[0], indexes[1]);

    DCB outside = {};  // a preview record has no view until it takes one
    EXPECT_EQ(dcbs_GetView(&outside), nullptr);
    EXPECT_EQ(dcbs_GetView(nullptr), nullptr);
    EXPECT_EQ(dcbs_GetParts(&outside), nullptr);
    ASSERT_TRUE(dcbs_BindPreviewView(&outside));
    EXPECT_GE(dcbs_GetViewIndex(&outside), DCBS_SLOTS + 1 + DCBS_LOCAL_SLOTS);
    EXPECT_NE(dcbs_GetParts(&outside), nullptr);
    dcbs_UnbindPreviewView(&outside);
    EXPECT_EQ(dcbs_GetView(&outside), nullptr);

    // The records with a state block have parts; a decoration has none.
    DCB* tree = Make(kDecoration, 50.5f, 50.5f);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(dcbs_GetParts(tree), nullptr);
    for (DCB* r : {unit, building, local, ghost}) EXPECT_NE(dcbs_GetParts(r), nullptr);
    EXPECT_NE(dcbs_GetParts(unit), dcbs_GetParts(building));

    ObjView* v = dcbs_GetView(building);
    v->shade = 0x12345678u;
    v->drawFunc = ForeignView;
    v->visual.track[0].state = 21;
    dcbs_GetParts(building)->effectVisual[1].emitterScript[0] = 9;
    dcbs_RemoveDCB(building);
    EXPECT_EQ(v->shade, OBJVIEW_SHADE_WHITE);
    EXPECT_EQ(v->drawFunc, nullptr);
    EXPECT_EQ(v->visual.modelID, MODELDATA_NONE) << "the visual is emptied with its slot";
    EXPECT_EQ(v->visual.track[0].state, 0);
    EXPECT_EQ(dcbs_GetParts(building)->effectVisual[1].emitterScript[0], 0);
    v->shade = 0;
    DCB* again = Make(kBuilding, 20.5f, 20.5f);
    ASSERT_EQ(again, building);  // the same slot, taken anew
    EXPECT_EQ(dcbs_GetView(again)->shade, OBJVIEW_SHADE_WHITE);
}

TEST(ObjView, ShadeAlphaKeepsTheColourAndIsClamped) {
    const struct {
        float alpha;
        uint32_t shade;
    } cases[] = {
        {1.0f, 0xFF102030u}, {0.5f, 0x7F102030u}, {0.0f, 0x00102030u}, {-3.0f, 0x00102030u}, {7.0f, 0xFF102030u}};
    for (const auto& c : cases) {
        objview_Get(5)->shade = 0xAA102030u;
        objview_SetShadeAlpha(5, c.alpha);
        EXPECT_EQ(objview_Get(5)->shade, c.shade) << c.alpha;
    }
    objview_Reset(5);
    EXPECT_EQ(objview_Get(5)->shade, OBJVIEW_SHADE_WHITE);
    objview_SetShadeAlpha(OBJVIEW_SLOTS, 0.5f);  // out of range: nothing
    EXPECT_EQ(objview_Get(OBJVIEW_SLOTS), nullptr);
    EXPECT_EQ(objview_Get(-1), nullptr);
}
