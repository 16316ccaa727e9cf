// The AI functions of buildings and other objects: plat-mine access points,
// warp gates, the delayed caster, fading effects running out, building
// damage states and an armed building that fights, traps, projectiles
// with and without a spell to proc, and the sound emitters' paths and
// timers.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/sim/aiobject.h"
#include "game/sim/imports.h"
#include "game/sim/proximitylist.h"
#include "game/sim/spell.h"
#include "game/sim/spelleffect.h"
#include "game/sim/unitstate.h"
#include "ground_fixture.h"
#include "spell_fixture.h"
#include "support/report_capture.h"

using namespace objtest;

namespace {
constexpr int kMine = OBJDEF_ID_PLAT_MINE;  // 3 x 3
constexpr int kTower = 54;                  // Sentry Tower: armed, aggro radius 7
}  // namespace

class AIObjectTest : public GroundTest {
protected:
    void SetUp() override {
        GroundTest::SetUp();
        saved = *simimports_Get();
        for (int a = 1; a <= 2; a++)
            for (int b = 1; b <= 2; b++) teammgr_SetRelation(a, b, a == b ? ATTITUDE_SELF : ATTITUDE_HOSTILE);
    }
    void TearDown() override {
        plistserver_Free();
        simimports_Set(&saved);
        GroundTest::TearDown();
    }
    SimImports saved;
    static void RefreshLists() {
        plistserver_Free();
        ASSERT_TRUE(plistserver_Init());
        for (int i = 0; i < PLIST_SERVER_SLICES; i++) plistserver_Update();
    }
    // The test ability at every rank: a harmful spell of the given type and
    // onset (an object's rank picks the row it casts).
    static MegaSpell* PlainAbility(int type, float onset, float radius) {
        MegaSpell* m = spelltest::Ability(0);
        Spell* first = m ? spells_GetSpellByID(m->rankID[0]) : nullptr;
        if (!first) return nullptr;
        first->typeID = type;
        first->onsetTime = onset;
        first->radius = radius;
        for (int32_t id : m->rankID)
            if (Spell* s = spells_GetSpellByID(id); s && s != first && id != SPELL_ID_NONE) {
                *s = *first;
                s->id = id;
            }
        return m;
    }
    // A definition of the demo table given another AI function.
    static ObjDef* WithAI(int id, const char* ai) {
        ObjDef* d = Def(id);
        if (d) snprintf(d->aifunc, sizeof d->aifunc, "%s", ai);
        return d;
    }
};

// The four points lie one cell beyond the footprint's sides; a blocked cell
// is not usable. The Update Mine event records who stands on each.
TEST_F(AIObjectTest, PlatMineAccessPointsAndTheirOccupants) {
    Block(16, 18);  // north of a mine at (16, 16)
    BuildGround();
    DCB* mine = Make(kMine, 16.5f, 16.5f, 0);
    ASSERT_NE(mine, nullptr);
    aifunc_PlatMineFunc(mine, AIEVENT_CALLBACK);
    const MineAccessPoint* a = mine->extra->access;
    ASSERT_EQ(mine->extra->accessSetUp, 1);
    const int expected[4][3] = {{16, 18, 0}, {18, 16, 1}, {16, 14, 1}, {14, 16, 1}};
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a[i].x, expected[i][0]);
        EXPECT_EQ(a[i].y, expected[i][1]);
        EXPECT_EQ(a[i].usable, expected[i][2]);
    }
    DCB* cart = Make(kTroop, 18.5f, 16.5f, 1);
    ASSERT_NE(cart, nullptr);
    aifunc_PlatMineFunc(mine, AIEVENT_UPDATE_MINE);
    EXPECT_EQ(a[1].occupant, cart);
    EXPECT_EQ(a[1].occupantID, cart->id);
    EXPECT_EQ(a[2].occupant, nullptr);
    dcbs_RemoveDCB(cart);
    aifunc_PlatMineFunc(mine, AIEVENT_UPDATE_MINE);
    EXPECT_EQ(a[1].occupant, nullptr);
}

// Units defending the gate go through to the linked object; others stay.
// A gate with no linked object moves nobody.
TEST_F(AIObjectTest, WarpGateSendsItsDefendersToTheLinkedObject) {
    BuildGround();
    ObjDef* def = WithAI(kBuilding, "WarpGate");
    def->aggroradius = 5;
    DCB* gate = Make(kBuilding, 8.5f, 8.5f, 1);
    DCB* far = Make(kProp, 24.5f, 24.5f, 0);
    DCB* guard = Make(kTroop, 11.5f, 8.5f, 1);
    DCB* idle = Make(kTroop, 8.5f, 11.5f, 1);
    ASSERT_TRUE(gate && far && guard && idle);
    guard->extra->command.kind = AIFUNC_DEFEND;
    guard->extra->command.target = gate->id;
    RefreshLists();
    aifunc_WarpGateFunc(gate, AIEVENT_CALLBACK);
    EXPECT_EQ(gate->extra->callbackCountdown, 50);
    EXPECT_EQ(guard->x >> 16, 11) << "no linked object: nobody moves";

    aifunc_SetLinkedObject(gate, far->id);
    aifunc_WarpGateFunc(gate, AIEVENT_CALLBACK);
    int dx = (guard->x >> 16) - 24, dy = (guard->y >> 16) - 24;
    EXPECT_LE(dx * dx + dy * dy, 8) << "next to the destination";
    EXPECT_EQ(idle->x >> 16, 8);
    EXPECT_EQ(idle->y >> 16, 11);
}

// The delayed caster applies its spell from its source to the stored
// targets once the onset has passed, not before.
TEST_F(AIObjectTest, DelayedCasterAppliesItsSpellAtTheOnset) {
    BuildGround();
    MegaSpell* m = PlainAbility(SPELLTYPE_DAMAGE, 0.4f, 0.0f);  // onset after 20 frames
    ASSERT_NE(m, nullptr);
    ObjDef* def = WithAI(kEffect, "ProxyCaster");
    def->specialMegaID[0] = m->id;
    DCB* source = Make(kTroop, 10.5f, 10.5f, 1);
    DCB* victim = Make(kTroop, 12.5f, 10.5f, 2);
    ASSERT_TRUE(source && victim);
    DCB* proxy = Make(kEffect, 12.5f, 10.5f, 1);
    ASSERT_NE(proxy, nullptr);
    proxy->extra->ownerID = source->id;
    proxy->extra->gatheredTargets[0] = victim->id;
    proxy->extra->gatheredCount = 1;
    proxy->extra->lifetime = 100;
    proxy->extra->callbackCountdown = 1;
    int hp = victim->extra->hitPoints;
    int struckAt = 0;
    for (int f = 1; f <= 40 && !struckAt; f++) {
        RunFrames(1);
        if (victim->extra->hitPoints < hp) struckAt = proxy->extra->age;
    }
    EXPECT_EQ(struckAt, 20);
    hp = victim->extra->hitPoints;
    RunFrames(30);
    EXPECT_GE(victim->extra->hitPoints, hp) << "once only";
}

// The delayed caster shows the caster's visual item on its source through
// the effect its Var03 names at the first callback, and the target's item
// on each target through Var04 at the visual time. Both are local: the
// simulation's effects are the delayed caster alone.
TEST_F(AIObjectTest, DelayedCasterShowsItsVisualItems) {
    constexpr int kBurst = 1271;  // an effect definition
    constexpr int kGlowItem = 7;  // a visual item
    BuildGround();
    MegaSpell* m = PlainAbility(SPELLTYPE_DAMAGE, 0.4f, 0.0f);
    ASSERT_NE(m, nullptr);
    for (int32_t id : m->rankID)
        if (Spell* s = spells_GetSpellByID(id); s && id != SPELL_ID_NONE) {
            s->casterVisual = kGlowItem;
            s->targetVisual = kGlowItem;
        }
    ObjDef* def = WithAI(kEffect, "ProxyCaster");
    def->specialMegaID[0] = m->id;
    def->var02 = 0.2f;  // the visual time: 10 frames
    def->var03 = (float)kBurst;
    def->var04 = (float)kBurst;
    DCB* source = Make(kTroop, 10.5f, 10.5f, 1);
    DCB* a = Make(kTroop, 12.5f, 10.5f, 2);
    DCB* b = Make(kTroop, 12.5f, 12.5f, 2);
    DCB* proxy = Make(kEffect, 12.5f, 10.5f, 1);
    ASSERT_TRUE(source && a && b && proxy);
    proxy->extra->ownerID = source->id;
    proxy->extra->gatheredTargets[0] = a->id;
    proxy->extra->gatheredTargets[1] = b->id;
    proxy->extra->gatheredCount = 2;
    proxy->extra->lifetime = 100;
    proxy->extra->callbackCountdown = 1;
    RunFrames(1);
    EXPECT_EQ(dcbs_CountLocalDCBs(), 1) << "on the source";
    int shownAt = 0;
    for (int f = 0; f < 30 && !shownAt; f++) {
        RunFrames(1);
        if (dcbs_CountLocalDCBs() > 1) shownAt = proxy->extra->age;
    }
    EXPECT_EQ(shownAt, 10);
    EXPECT_EQ(dcbs_CountLocalDCBs(), 3) << "and one on each target";
    int simulated = 0;
    dcbs_ForEach(OBJDEF_TYPE_EFFECT, [&](DCB*) { simulated++; });
    EXPECT_EQ(simulated, 1);
}

// Each fading function runs its object's opacity and the object ends at its
// lifetime; the table says what the opacity does on the way.
TEST_F(AIObjectTest, FadingEffectsRunOutAndEnd) {
    BuildGround();
    struct Case {
        const char* name;
        int lifetime;
        bool reachesFull;  // rises to 1 after starting lower
        float endAtMost;   // the opacity seen last is at most this
        float start;       // the opacity its maker gives it
    };
    const Case cases[] = {
        {"DeadSplat", 300, true, 0.05f, 0.0f},       {"DeadMount", 400, false, 0.05f, 1.0f},
        {"HoETarget", 200, false, 0.0f, 1.0f},       {"BbBTarget", 400, true, 0.6f, 1.0f},
        {"BuildingDestruc", 400, false, 0.3f, 1.0f}, {"ICTargetFunc", 400, false, 0.9f, 1.0f},
        {"AnimFadeProp", 200, false, 1.0f, 1.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        DCB* owner = Make(kTroop, 6.5f, 6.5f, 1);
        DCB* fx = Make(kEffect, 10.5f, 10.5f, 1);
        ASSERT_TRUE(owner && fx);
        fx->extra->ownerID = owner->id;
        fx->extra->aiFunc = aifunc_GetAIFunc(k.name);
        fx->extra->lifetime = k.lifetime;
        fx->extra->callbackCountdown = 1;
        dcb_SetAlpha(fx, k.start, 1);
        int32_t id = fx->id;
        DCB* slot = fx;
        float lowest = 2.0f, last = fx->fade;
        bool full = false, dipped = false;
        int frames = 0;
        while (slot->kind != 0 && frames < k.lifetime + 5) {
            RunFrames(1);
            frames++;
            if (slot->kind == 0) break;
            last = slot->fade;
            if (last < lowest) lowest = last;
            if (last < 1.0f) dipped = true;
            if (dipped && last >= 1.0f) full = true;
        }
        EXPECT_EQ(slot->kind, 0u) << "removed at its lifetime";
        EXPECT_EQ(frames, k.lifetime + 1);
        EXPECT_EQ(full, k.reachesFull);
        EXPECT_LE(last, k.endAtMost);
        (void)id;
        dcbs_RemoveAllDCBs();
    }
}

// Repair marks end when the repair stops.
TEST_F(AIObjectTest, RepairEffectEndsWithTheRepair) {
    BuildGround();
    DCB* b = Make(kBuilding, 12.5f, 12.5f, 1);
    DCB* fx = Make(kEffect, 12.5f, 12.5f, 1);
    ASSERT_TRUE(b && fx);
    b->flags |= DCBF_REPAIRING;
    fx->extra->ownerID = b->id;
    fx->extra->aiFunc = aifunc_GetAIFunc("RepairEffect");
    fx->extra->callbackCountdown = 1;
    fx->extra->lifetime = 0;
    for (int i = 0; i < 401; i++) {
        b->flags |= DCBF_REPAIRING;  // the repair itself stops at full health
        RunFrames(1);
    }
    EXPECT_NE(fx->kind, 0u);
    b->flags &= ~DCBF_REPAIRING;
    RunFrames(201);
    EXPECT_EQ(fx->kind, 0u);
}

// The damage look changes on the Update event only; 79 % is state 2.
TEST_F(AIObjectTest, BuildingDamageStateFollowsHitPoints) {
    BuildGround();
    const int table[][2] = {{100, 0}, {80, 1}, {79, 2}, {60, 2}, {41, 3}, {20, 4}, {15, 5}, {10, 6}, {9, 7}, {0, 7}};
    for (const auto& row : table) EXPECT_EQ(aifunc_GetBuildingDamageState(row[0]), row[1]) << row[0];
    DCB* b = Make(kBuilding, 12.5f, 12.5f, 1);
    ASSERT_NE(b, nullptr);
    int mh = dcbs_GetMaxHitPoints(b);
    dcbs_SetVitals(b, mh * 79 / 100, 0, 0);
    aifunc_BuildingFunc(b, AIEVENT_CALLBACK);
    EXPECT_EQ(b->extra->damageState, 0);
    aifunc_BuildingFunc(b, AIEVENT_UPDATE);
    EXPECT_EQ(b->extra->damageState, 2);
    dcbs_SetVitals(b, mh, 0, 0);
    aifunc_BuildingFunc(b, AIEVENT_UPDATE);
    EXPECT_EQ(b->extra->damageState, 0);
}

// An armed building takes on an enemy in its aggro radius by itself; one
// under construction does not.
TEST_F(AIObjectTest, ArmedBuildingsFight) {
    BuildGround();
    for (bool constructing : {false, true}) {
        SCOPED_TRACE(constructing);
        DCB* tower = Make(kTower, 12.5f, 12.5f, 1);
        DCB* enemy = Make(kTroop, 16.5f, 12.5f, 2);
        ASSERT_TRUE(tower && enemy);
        if (constructing) tower->flags |= DCBF_CONSTRUCTING;
        RefreshLists();
        int hp = enemy->extra->hitPoints;
        for (int f = 0; f < 150; f++) {
            RunFrames(1);
            if (constructing) tower->flags |= DCBF_CONSTRUCTING;
        }
        if (constructing)
            EXPECT_EQ(enemy->extra->hitPoints, hp);
        else
            EXPECT_LT(enemy->extra->hitPoints, hp);
        dcbs_RemoveAllDCBs();
    }
}

// A trap fires its spell at a hostile neighbour and dies; a neighbour that
// can disarm traps does not set it off.
TEST_F(AIObjectTest, TrapsFireUnlessTheNeighbourCanDisarmThem) {
    BuildGround();
    MegaSpell* m = PlainAbility(SPELLTYPE_DAMAGE, 0.0f, 3.0f);
    ASSERT_NE(m, nullptr);
    ObjDef* trapDef = WithAI(kBuilding, "Trap");
    trapDef->aggroradius = 3;
    trapDef->specialMegaID[0] = m->id;
    for (bool disarms : {false, true}) {
        SCOPED_TRACE(disarms);
        ObjDef* walker = Def(kTroop);
        if (disarms)
            walker->attrib |= OBJDEF_DISARM_TRAPS;
        else
            walker->attrib &= ~(uint32_t)OBJDEF_DISARM_TRAPS;
        DCB* trap = Make(kBuilding, 12.5f, 12.5f, 1);
        DCB* enemy = Make(kTroop, 14.5f, 12.5f, 2);
        ASSERT_TRUE(trap && enemy);
        RefreshLists();
        aifunc_TrapFunc(trap, AIEVENT_UPDATE);
        EXPECT_EQ((trap->flags & DCBF_DYING) != 0, !disarms);
        dcbs_RemoveAllDCBs();
    }
}

// A projectile without a spell to release reports once per hit and stays.
TEST_F(AIObjectTest, AProjectileWithoutASpellReportsAndStays) {
    BuildGround();
    DCB* a = Make(kTroop, 8.5f, 8.5f, 1);
    DCB* b = Make(kTroop, 12.5f, 8.5f, 2);
    Def(kProjectile)->specialMegaID[0] = 0;  // the demo arrow procs a spell
    DCB* p = dcbs_CreateProjectile(kProjectile, a, b, 12, 8);
    ASSERT_NE(p, nullptr);
    ClearReports();
    aifunc_ProjectileFunc(p, AIEVENT_PROJECTILE_HIT);
    aifunc_ProjectileFunc(p, AIEVENT_PROJECTILE_HIT);
    EXPECT_EQ(testsupport::ReportCapture::Count("does not have a spell to proc"), 2);
    EXPECT_NE(p->kind, 0u);
}

namespace {
DCB* OnlyProjectile(void) {
    DCB* found = nullptr;
    int n = 0;
    dcbs_ForEach(OBJDEF_TYPE_PROJECTILE, [&](DCB* r) {
        found = r;
        n++;
    });
    return n == 1 ? found : nullptr;
}
}  // namespace

// The demo Shadow Bolt at the caster's rank: the cast pays and launches the
// bolt, whose arrival procs the damage of the matching rank on its target
// once and ends it. A foe beyond the hit's radius is spared, and nothing is
// reported missing.
TEST_F(AIObjectTest, ADemoShadowBoltHurtsItsTargetOnceAndEnds) {
    constexpr int kShadowBolt = 6;  // the demo ability; its bolt is definition 1604
    struct Case {
        int rank;
        int mana;    // what the cast costs at that rank
        int damage;  // the magical damage of the hit spell of that rank
    };
    const Case cases[] = {{0, 20, 25}, {2, 30, 40}};
    BuildGround();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rank);
        DCB* caster = Make(kTroop, 8.5f, 8.5f, 1);
        DCB* target = Make(kTroop, 14.5f, 8.5f, 2);
        DCB* aside = Make(kTroop, 14.5f, 11.5f, 2);
        ASSERT_TRUE(caster && target && aside);
        caster->extra->rank = (uint8_t)c.rank;
        caster->extra->spellSlots[0] = spells_GetMegaSpellByID(kShadowBolt);
        dcbs_SetMana(caster, 100);
        int mana = caster->extra->mana;
        const Spell* bolt = dcb_GetSlotSpell(caster, 0);
        ASSERT_NE(bolt, nullptr);
        int expected = spell_EstimateDamage(target, bolt);
        EXPECT_EQ(spell_EstimateDamage(nullptr, bolt), c.damage) << "rated by what the bolt procs";
        int full = target->extra->hitPoints;
        ClearReports();

        spell_StartCast(caster, 0, target);
        ASSERT_TRUE(spell_ApplyCast(caster, 0, target));
        EXPECT_EQ(caster->extra->mana, mana - c.mana);
        DCB* p = OnlyProjectile();
        ASSERT_NE(p, nullptr);
        int id = p->id;
        int frames = 0;
        while (frames < 50 && dcbs_GetDCBByID(id)) {
            RunFrames(1);
            frames++;
        }
        EXPECT_EQ(dcbs_GetDCBByID(id), nullptr) << "the bolt ends on arrival";
        EXPECT_GT(frames, 1) << "it flew";
        EXPECT_EQ(target->extra->hitPoints, full - expected);
        EXPECT_GT(expected, 0);
        EXPECT_EQ(aside->extra->hitPoints, full);
        RunFrames(20);
        EXPECT_EQ(target->extra->hitPoints, full - expected) << "once only";
        EXPECT_FALSE(testsupport::ReportCapture::SawAnyAtOrBelow(ERROR_LEVEL_ASSET))
            << testsupport::ReportCapture::Text();
        dcbs_RemoveAllDCBs();
    }
}

// Every demo projectile procs a harmful spell where it lands, and ends.
TEST_F(AIObjectTest, EveryDemoProjectileHurtsWhereItLands) {
    BuildGround();
    for (int def : {1602, 1603, 1604}) {
        SCOPED_TRACE(def);
        DCB* a = Make(kTroop, 8.5f, 8.5f, 1);
        DCB* b = Make(kTroop, 13.5f, 8.5f, 2);
        ASSERT_TRUE(a && b);
        int full = b->extra->hitPoints;
        ClearReports();
        DCB* p = dcbs_CreateProjectile(def, a, b, 13, 8);
        ASSERT_NE(p, nullptr);
        int id = p->id;
        for (int f = 0; f < 100 && dcbs_GetDCBByID(id); f++) RunFrames(1);
        EXPECT_EQ(dcbs_GetDCBByID(id), nullptr);
        EXPECT_LT(b->extra->hitPoints, full);
        EXPECT_FALSE(testsupport::ReportCapture::SawAnyAtOrBelow(ERROR_LEVEL_ASSET))
            << testsupport::ReportCapture::Text();
        dcbs_RemoveAllDCBs();
    }
}

// Sound files come from the map: only relative paths inside the sound folder.
TEST_F(AIObjectTest, SoundPathsStayInsideTheSoundFolder) {
    struct Case {
        const char* name;
        const char* path;  // null: refused
    };
    const Case cases[] = {
        {"wind.wav", "audio\\wind.wav"},
        {"ambient\\birds.mp3", "audio\\ambient\\birds.mp3"},
        {"..\\..\\secret.wav", nullptr},
        {"ambient/../../x.wav", nullptr},
        {"..", nullptr},
        {"C:\\windows\\x.wav", nullptr},
        {"\\root.wav", nullptr},
        {"/etc/passwd", nullptr},
        {"", nullptr},
        {"a..b.wav", "audio\\a..b.wav"},
    };
    for (const Case& k : cases) {
        char out[64];
        EXPECT_EQ(aifunc_BuildSoundPath(out, sizeof out, k.name), k.path != nullptr) << k.name;
        EXPECT_STREQ(out, k.path ? k.path : "") << k.name;
    }
    char tiny[8];
    EXPECT_EQ(aifunc_BuildSoundPath(tiny, sizeof tiny, "long.wav"), 0);
}

namespace {
const char* FileOfSound(int id) { return id == 7 ? "ambient\\wind.wav" : id == 8 ? "..\\x.wav" : nullptr; }
}  // namespace

// The emitter's next callback by its sound settings, and the report for a
// sound the map does not list (or lists outside the sound folder).
TEST_F(AIObjectTest, SoundEmitterTimersAndMissingSounds) {
    BuildGround();
    SimImports ops = *simimports_Get();
    ops.soundFile = FileOfSound;
    simimports_Set(&ops);
    DCB* s = Make(OBJDEF_ID_SOUND_MARKER, 10.5f, 10.5f, 0);
    ASSERT_NE(s, nullptr);
    struct Case {
        int flags, low, high;
    };
    const Case cases[] = {{0, 250, 450}, {1, 250, 700}, {2, 1000, 1950}, {4, 250, 450}};
    s->extra->markerValues[1] = 7;
    for (const Case& k : cases) {
        s->extra->markerValues[4] = k.flags;
        for (int i = 0; i < 20; i++) {
            aifunc_SoundFunc(s, AIEVENT_CALLBACK);
            EXPECT_GE(s->extra->callbackCountdown, k.low) << k.flags;
            EXPECT_LE(s->extra->callbackCountdown, k.high) << k.flags;
            EXPECT_EQ(s->extra->callbackCountdown % 50, 0);
        }
    }
    for (int id : {9, 8}) {
        ClearReports();
        s->extra->markerValues[1] = id;
        aifunc_SoundFunc(s, AIEVENT_CALLBACK);
        EXPECT_EQ(testsupport::ReportCapture::Count("Unable to find sound " + std::to_string(id)), 1);
    }
    s->extra->markerValues[1] = 0;
    aifunc_SoundFunc(s, AIEVENT_CALLBACK);
    EXPECT_EQ(s->extra->callbackCountdown, 0);
    aifunc_SoundFunc(s, AIEVENT_UPDATE);
    EXPECT_GE(s->extra->callbackCountdown, 750);
    EXPECT_LE(s->extra->callbackCountdown, 1700);
}

// The emitter's timer is part of the object's record, so every machine must
// set it alike, whatever its interface drew from the C library meanwhile;
// it still varies from one callback to the next.
TEST_F(AIObjectTest, SoundEmitterTimersDoNotFollowTheCLibrarysGenerator) {
    BuildGround();
    DCB* s = Make(OBJDEF_ID_SOUND_MARKER, 10.5f, 10.5f, 0);
    ASSERT_NE(s, nullptr);
    s->extra->markerValues[1] = 7;
    s->extra->markerValues[4] = 2;
    std::vector<int> first, second;
    for (unsigned seed : {1u, 99u}) {
        srand(seed);
        std::vector<int>& got = seed == 1 ? first : second;
        for (int age = 0; age < 40; age++) {
            s->extra->age = age;
            for (int i = 0; i < (int)seed % 7; i++) (void)rand();
            aifunc_SoundFunc(s, AIEVENT_CALLBACK);
            got.push_back(s->extra->callbackCountdown);
        }
    }
    EXPECT_EQ(first, second);
    std::sort(first.begin(), first.end());
    EXPECT_GT(std::unique(first.begin(), first.end()) - first.begin(), 5);
}

namespace {
MilesSample* endedSample;
int samplePlays;
void EndSample(MilesSample* sample) { endedSample = sample; }
int SamplePlays(MilesSample*) { return samplePlays; }
}  // namespace

// Removing an emitter ends its kept loop through the sound seam; a one-shot,
// or a loop that stopped already, is left to the sound system.
TEST_F(AIObjectTest, RemovingAnEmitterEndsItsLoop) {
    BuildGround();
    SimImports ops = *simimports_Get();
    ops.sampleEnd = EndSample;
    ops.sampleStillPlays = SamplePlays;
    simimports_Set(&ops);
    struct Case {
        int flags, plays;
        bool ended;
    };
    const Case cases[] = {{0, 1, true}, {8, 1, true}, {1, 1, false}, {4, 1, false}, {0, 0, false}};
    int token = 0;
    MilesSample* sample = reinterpret_cast<MilesSample*>(&token);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.flags * 10 + k.plays);
        DCB* s = Make(OBJDEF_ID_SOUND_MARKER, 10.5f, 10.5f, 0);
        ASSERT_NE(s, nullptr);
        s->extra->markerValues[4] = k.flags;
        dcbs_GetView(s)->soundSample = sample;
        endedSample = nullptr;
        samplePlays = k.plays;
        dcbs_RemoveDCB(s);
        EXPECT_EQ(endedSample, k.ended ? sample : nullptr);
    }
    // Nothing kept, nothing ended.
    DCB* quiet = Make(OBJDEF_ID_SOUND_MARKER, 10.5f, 10.5f, 0);
    ASSERT_NE(quiet, nullptr);
    samplePlays = 1;
    dcbs_RemoveDCB(quiet);
    EXPECT_EQ(endedSample, nullptr);
}
