// The sounds of game objects: voice lines and their repeats, the "null"
// set's stand-in lines, attack and spell names, splashes, and the checks
// made on each object.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/sim/combat.h"
#include "game/sim/fow.h"
#include "game/sim/imports.h"
#include "game/ui/c3.h"
#include "game/ui/objsound.h"
#include "game/ui/uistart.h"
#include "platform/miles/mss.h"
#include "shared/data/equipment.h"
#include "shared/data/playerprofile.h"
#include "shared/sound/miles.h"
#include "shared/sound/sound.h"
#include "support/objects_fixture.h"

namespace {

using objtest::ObjectsTest;

// MPEG-1 layer III frames of silence (128 kbit/s, 44,100 Hz), about two
// seconds: long enough that nothing ends by itself.
std::string SilentMp3() {
    // The header bytes choose MPEG-1 layer III without a checksum, 128 kbit/s at 44,100 Hz and no
    // padding, so a frame is 144 * 128000 / 44100 = 417 bytes, rounded down. Each frame decodes to
    // 1152 samples, and 80 of them last 92160 / 44100 = 2.09 seconds. The length of the string
    // must agree with the header, or a decoder would not find the next frame.
    std::string frame(417, '\0');
    frame[0] = (char)0xFF;
    frame[1] = (char)0xFB;
    frame[2] = (char)0x90;
    std::string out;
    for (int i = 0; i < 80; i++) out += frame;
    return out;
}

// Runs each test with the sound library up, the listener at (10, 10) and player 1 as the local
// one. The tests mostly judge a call by the requests it leaves behind, read back through Files,
// rather than by audible output.
class ObjectSounds : public ObjectsTest {
protected:
    // The profile is copied before its switches and volumes are overwritten, so that TearDown can
    // put it back. Manual output is chosen before miles_Init, and requests are cleared last, so a
    // test starts with an empty list.
    void SetUp() override {
        ObjectsTest::SetUp();
        c3_Init();
        c3_SetLocalPlayer(1, 1, 1);
        PlayerProfile* p = playerprofile_GetCurrent();
        saved = *p;
        p->effectsOn = p->speechOn = p->ambientOn = p->musicOn = 1;
        p->effectsVolume = p->speechVolume = p->ambientVolume = p->musicVolume = 100;
        mss_UseManualOutput(1);
        miles_Init();
        sound_SetEffectsEnabled(1);
        sound_SetListener(10.0f, 10.0f, 0.0f, 0);
        objsound_Reset();
        sound_ClearRequests();
        // A fixed seed gives rand() the same sequence in every test, whatever order they run in.
        srand(7);
    }
    // Undoes SetUp backwards: the sound library stops before manual output is switched off, and
    // the base fixture goes last.
    void TearDown() override {
        miles_Shutdown();
        mss_UseManualOutput(0);
        *playerprofile_GetCurrent() = saved;
        c3_Shutdown();
        ObjectsTest::TearDown();
    }
    // Takes a path relative to the working directory and makes its folders first, since ofstream
    // creates none. The temporary stream closes at the end of the statement, so the file is
    // complete on return.
    static void Write(const std::string& path, const std::string& bytes) {
        std::filesystem::path p(path);
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // The files requested since the last clear, oldest first: an object's
    // request keeps the path it played in its own record.
    static std::vector<std::string> Files() {
        std::vector<std::string> out;
        // Index 0 is the newest request, so counting down gives the oldest first. Requests that
        // are null or have an empty path are left out, which means the size of the result counts
        // only requests that reached a file.
        for (int i = sound_GetRequestCount() - 1; i >= 0; i--)
            if (const SoundRequest* r = sound_GetRequest(i); r && r->path[0]) out.push_back(r->path);
        return out;
    }
    static bool Has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }
    PlayerProfile saved;
};

// Selects one unit again and again until its lines change, then alternates two units to show that
// the count belongs to an unbroken run on one unit.
TEST_F(ObjectSounds, RepeatedSelectionTurnsIntoAnnoyance) {
    DCB* a = Make(objtest::kTroop);
    DCB* b = Make(objtest::kTroop, 12.5f, 10.5f);
    ASSERT_TRUE(a && b);
    // The low byte of pissed must not be zero, or the unit would have no such line for the test to
    // wait for.
    ASSERT_GT(a->def->soundset->pissed & 0xff, 0);
    // The threshold is random, so many runs are made; objsound_Reset starts the repeat count
    // afresh for each.
    for (int run = 0; run < 20; run++) {
        SCOPED_TRACE(run);
        objsound_Reset();
        sound_ClearRequests();
        // On the n-th selection the repeat count is n - 1. The largest threshold, 4 + 3 = 7, is
        // first exceeded by 8, so nine selections are just enough.
        for (int i = 0; i < 9; i++) sound_PlayUnitSound(a, 1, 0);
        std::vector<std::string> heard = Files();
        ASSERT_EQ(heard.size(), 9u);
        EXPECT_TRUE(Has(heard[0], "_What")) << heard[0];
        // Holds the selection number counted from 1. It stays -1 when the line is never heard,
        // which then fails the lower bound.
        int pissed = -1;
        for (int i = 0; i < 9 && pissed < 0; i++)
            if (Has(heard[i], "_Pissed")) pissed = i + 1;
        // The repeat count exceeds 4 + (0..3) on the 6th to the 9th selection.
        EXPECT_GE(pissed, 6);
        EXPECT_LE(pissed, 9);
    }
    objsound_Reset();
    sound_ClearRequests();
    // Each unit is selected five times, but never twice running, so no repeat builds up.
    for (int i = 0; i < 10; i++) sound_PlayUnitSound(i % 2 ? a : b, 1, 0);
    for (const std::string& f : Files()) EXPECT_FALSE(Has(f, "_Pissed")) << "another unit resets the count";
}

TEST_F(ObjectSounds, WithoutDeathLinesTheNullSetSpeaks) {
    DCB* a = Make(objtest::kTroop);
    ASSERT_TRUE(a);
    // Objects point at shared set data, so the test edits it in place and writes the copy back at
    // the end. The copy also keeps the unit's base name for the folder check.
    SoundSet* own = const_cast<SoundSet*>(a->def->soundset);
    SoundSet keep = *own;
    own->death = 0;
    sound_PlayUnitSound(a, 5, 0);
    EXPECT_TRUE(Files().empty()) << "no object uses the null set: nothing";
    DCB* b = Make(objtest::kBuilding, 14.5f, 14.5f);
    ASSERT_TRUE(b && b->def->soundset != own);
    SoundSet* other = const_cast<SoundSet*>(b->def->soundset);
    SoundSet keepOther = *other;
    // The name alone makes this the null set. The file name then starts with NULL_Death, while the
    // folder still comes from the speaking unit.
    strcpy(other->baseName, "NULL");
    other->death = 2;
    sound_PlayUnitSound(a, 5, 0);
    std::vector<std::string> heard = Files();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_TRUE(Has(heard[0], "\\NULL_Death")) << heard[0];
    EXPECT_TRUE(Has(heard[0], keep.baseName)) << "in the unit's own folder: " << heard[0];
    *own = keep;
    *other = keepOther;
}

// The weapon's own sound is the "Cursor Name" of the unit's active weapon,
// found by the sound itself; the weapon type chooses when it is empty.
TEST_F(ObjectSounds, AttackSoundNames) {
    DCB* a = Make(objtest::kTroop);
    ASSERT_TRUE(a);
    // The expected names below hold for a set whose low byte of extra2 is zero.
    ASSERT_EQ(a->def->soundset->extra2 & 0xff, 0);
    // This is the record the sound code looks up for itself, so changing its cursorName here
    // decides what the next call plays.
    Equipment* weapon = const_cast<Equipment*>(combat_GetWeapon(a, COMBAT_WEAPON_PRIMARY));
    ASSERT_TRUE(weapon);
    const Equipment keep = *weapon;
    struct Case {
        int weapon;
        const char* sound;
        // One match is enough, as a weapon type may have several sounds: 2HB may strike metal or
        // flesh.
        std::vector<const char*> oneOf;
    };
    // In the last two rows the weapon's own name wins over the type: RANGED with Twang.wav does
    // not play ArrowAttack1.wav.
    const Case cases[] = {
        {OBJSOUND_WEAPON_RANGED, "", {"audio\\ArrowAttack1.wav"}},
        {OBJSOUND_WEAPON_1HS, "", {"audio\\metallightslicemetal"}},
        {OBJSOUND_WEAPON_2HB, "", {"audio\\metalheavybashmetal", "audio\\metalheavybashflesh"}},
        {OBJSOUND_WEAPON_HTH, "", {"audio\\woodlightbashflesh"}},
        {OBJSOUND_WEAPON_1HS, "Swish.mp3", {"\\Swish.mp3"}},
        {OBJSOUND_WEAPON_RANGED, "Twang.wav", {"\\Twang.wav"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weapon);
        sound_ClearRequests();
        strcpy(weapon->cursorName, c.sound);
        sound_PlayAttackSound(c.weapon, a);
        std::vector<std::string> heard = Files();
        ASSERT_EQ(heard.size(), 1u);
        bool matched = false;
        for (const char* part : c.oneOf) matched = matched || Has(heard[0], part);
        EXPECT_TRUE(matched) << heard[0];
    }
    // Neither of the next two calls may leave a request: the first has no name and a type without
    // a sound, the second a name that climbs out of its folder.
    sound_ClearRequests();
    strcpy(weapon->cursorName, "");
    sound_PlayAttackSound(OBJSOUND_WEAPON_NULL, a);
    strcpy(weapon->cursorName, "..\\..\\secret.mp3");
    sound_PlayAttackSound(OBJSOUND_WEAPON_1HS, a);
    EXPECT_TRUE(Files().empty());
    // A name filling its whole field, without a terminator, is read within it.
    memset(weapon->cursorName, 'A', sizeof weapon->cursorName);
    // Overwrites the last four bytes, so the extension ends exactly at the end of the field and no
    // zero byte follows inside it.
    memcpy(weapon->cursorName + sizeof weapon->cursorName - 4, ".mp3", 4);
    sound_PlayAttackSound(OBJSOUND_WEAPON_1HS, a);
    std::vector<std::string> heard = Files();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_TRUE(Has(heard[0], std::string(sizeof weapon->cursorName - 4, 'A').append(".mp3").c_str())) << heard[0];
    // Without an active weapon the type alone chooses.
    const MegaEquipment* set = a->extra->equipmentSets[0];
    // With the first set gone no active weapon is found. The record still holds the long name from
    // above, so hearing ArrowAttack1.wav shows that it was not consulted.
    a->extra->equipmentSets[0] = nullptr;
    sound_ClearRequests();
    sound_PlayAttackSound(OBJSOUND_WEAPON_RANGED, a);
    heard = Files();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_TRUE(Has(heard[0], "audio\\ArrowAttack1.wav")) << heard[0];
    a->extra->equipmentSets[0] = set;
    *weapon = keep;
}

TEST_F(ObjectSounds, SpellNamesTakeUnderscoresAndProjectilesStayInBounds) {
    DCB* a = Make(objtest::kTroop);
    ASSERT_TRUE(a);
    // One byte is no playable sound, but the file has to exist to be found by name; only the
    // chosen path is checked.
    Write("audio/spells/Fire_Ball_caster1.mp3", "x");
    Write("audio/projectiles/Big_Arrow2.mp3", "x");
    // The blank becomes an underscore and the 1 adds "_caster", then the numbered file is found:
    // "Fire Ball" gives Fire_Ball_caster1.mp3.
    sound_PlaySpellSound(a, "Fire Ball", 1);
    // The "proj:" prefix selects the projectiles folder and is dropped together with the blank
    // after it. Only number 2 exists, so that is the one played.
    sound_PlaySpellSound(a, "proj: Big Arrow", 0);
    sound_PlaySpellSound(a, "Ice", 1);            // nothing matches
    sound_PlaySpellSound(a, "proj:", 0);          // ends at the colon
    sound_PlaySpellSound(a, "..\\Fire Ball", 1);  // not a plain name
    std::vector<std::string> heard = Files();
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0], "audio\\spells\\Fire_Ball_caster1.mp3");
    EXPECT_EQ(heard[1], "audio\\projectiles\\Big_Arrow2.mp3");
}

TEST_F(ObjectSounds, SplashesAreLimited) {
    // The recordings last about two seconds, so earlier splashes still hold their slots when later
    // ones are asked for.
    for (int n = 1; n <= 3; n++) Write("audio/ambient/Water_Splash_0" + std::to_string(n) + ".mp3", SilentMp3());
    std::vector<DCB*> units;
    for (int i = 0; i < 3; i++) units.push_back(Make(objtest::kTroop, 10.5f + i, 10.5f));
    DCB* enemy = Make(objtest::kTroop, 10.5f, 12.5f, 2);
    // Counts the general slots that are playing a splash right now, recognised by the sample's
    // name.
    auto playing = [] {
        int n = 0;
        for (int i = 0; i < MILES_GENERAL_SLOTS; i++) {
            MilesSample* s = &miles_GetMutable()->slots[i];
            n += miles_IsPlaying(s) && strstr(s->name, "Water_Splash_") != nullptr;
        }
        return n;
    };
    for (int i = 0; i < 4; i++) sound_PlayWaterSplash(units[0]);
    EXPECT_EQ(playing(), 3) << "one object holds three at most";
    sound_PlayWaterSplash(enemy);
    EXPECT_EQ(playing(), 3) << "only the local team splashes";
    sound_PlayWaterSplash(units[1]);
    sound_PlayWaterSplash(units[1]);
    EXPECT_EQ(playing(), 5);
    // This unit has no splash yet, so its own limit of three cannot be the reason; the five
    // already playing, 3 + 2, are.
    sound_PlayWaterSplash(units[2]);
    EXPECT_EQ(playing(), 5) << "a sixth is ignored";
}

TEST_F(ObjectSounds, ObjectsAreCheckedFirst) {
    sound_PlayUnitSound(nullptr, 1, 0);
    sound_PlayBuildingSound(nullptr, 1);
    sound_PlayAttackSound(OBJSOUND_WEAPON_RANGED, nullptr);
    EXPECT_TRUE(Files().empty());
    EXPECT_TRUE(Saw("dcb is null", ERROR_LEVEL_WARNING));
    // A decoration is a valid object, yet a unit sound asked of it leaves no request.
    DCB* d = Make(objtest::kDecoration);
    ASSERT_TRUE(d);
    sound_PlayUnitSound(d, 1, 0);
    EXPECT_TRUE(Files().empty());
}

// The interface's entries answer the simulation's sound entries: a strike
// asks for the attacker's weapon sound, and the emitters' sample-state answers
// come from the sound library; the list's imports step takes them back.
TEST_F(ObjectSounds, TheInterfaceAnswersTheSimulationsSoundEntries) {
    Write("audio/ambient/Loop.mp3", SilentMp3());
    // The pointer is kept for the whole test: entries changed by the shutdown below are seen
    // through it at once.
    const SimImports* t = simimports_Get();
    DCB* a = Make(objtest::kTroop);
    DCB* b = Make(objtest::kTroop, 11.5f, 10.5f, 2);
    ASSERT_TRUE(a && b);
    Equipment* weapon = const_cast<Equipment*>(combat_GetWeapon(a, COMBAT_WEAPON_PRIMARY));
    ASSERT_TRUE(weapon);
    const Equipment keep = *weapon;
    // With the name empty the weapon type has to choose, here the piercing sound for 1HP.
    strcpy(weapon->cursorName, "");
    weapon->weaponType = OBJSOUND_WEAPON_1HP;
    combat_PlayAttackEffects(a, b);
    std::vector<std::string> heard = Files();
    ASSERT_EQ(heard.size(), 1u) << "the strike's impact sound";
    EXPECT_TRUE(Has(heard[0], "audio\\metalpiercestabflesh")) << heard[0];
    *weapon = keep;

    MilesSample* s = sound_PlaySound("Loop.mp3", 11.5f, 10.5f, 1, "audio\\ambient", SOUND_CATEGORY_EFFECTS, 0.0f, 0);
    ASSERT_TRUE(s);
    EXPECT_EQ(t->sampleStillPlays(s), 1);
    float left = 0.0f, right = 0.0f;
    t->sampleLevels(s, &left, &right);
    EXPECT_GT(left + right, 0.0f);
    t->sampleTag(s, a);
    EXPECT_EQ(AIL_sample_user_data(miles_Handle(s), SAMPLE_DATA_OWNER), (intptr_t)a);
    // Tagged, the loop follows its object.
    a->x = (int32_t)(14.75f * 65536.0f);
    // Positions are 16.16 fixed point: 14.75 * 65536 = 966656, and the sample keeps the whole
    // part, 14.
    t->updateObjectSamples(a);
    EXPECT_EQ(AIL_sample_user_data(miles_Handle(s), SAMPLE_DATA_X), 14);
    t->sampleEnd(s);
    EXPECT_EQ(t->sampleStillPlays(s), 0);
    // The interface answers 0 for a null sample, while the table's default answers below zero; the
    // check after the shutdown relies on this difference.
    EXPECT_EQ(t->sampleStillPlays(nullptr), 0);
    // Starting from 0.5 shows that zeros are written, not merely left in place.
    left = right = 0.5f;
    t->sampleLevels(nullptr, &left, &right);
    EXPECT_EQ(left + right, 0.0f);

    // The interface's list's imports step filled them; its shutdown puts the
    // table back as it was before.
    int count = 0;
    const StartupStep* steps = uistart_GetSteps(&count);
    // The step is looked up by name, so its place in the list does not matter; the end pointer
    // means it was not found.
    const StartupStep* imports =
        std::find_if(steps, steps + count, [](const StartupStep& step) { return strcmp(step.name, "imports") == 0; });
    ASSERT_NE(imports, steps + count);
    imports->shutdown();
    // A freshly constructed table holds the default entries, to compare the restored ones with.
    const SimImports defaults;
    EXPECT_LT(t->sampleStillPlays(nullptr), 0);
    EXPECT_EQ(t->playAttackSound, defaults.playAttackSound);
    EXPECT_EQ(t->updateObjectSamples, defaults.updateObjectSamples);
    EXPECT_EQ(t->sampleTag, defaults.sampleTag);
    // Fills the table again, as it was when the test began.
    ASSERT_TRUE(imports->init());
}

// While a mission shows the fog, a sound is heard only where the local team
// sees now; a loop out of sight ends.
TEST_F(ObjectSounds, TheFogSilencesWhatTheLocalTeamCannotSee) {
    Write("audio/ambient/Loop.mp3", SilentMp3());
    ASSERT_TRUE(fow_Init());
    // The map covers 0 to 16 in both directions, so the case at x = 17.5 lies outside it even
    // though every cell is set to seen.
    ASSERT_TRUE(fow_CreateMap(16, 16));
    struct Case {
        const char* why;
        bool mission;
        int mode;
        int fog;
        float x;
        bool heard;
    };
    const Case cases[] = {
        {"no mission runs", false, 0, FOW_NEVER_SEEN, 12.5f, true},
        {"never seen", true, 0, FOW_NEVER_SEEN, 12.5f, false},
        {"in sight", true, 0, FOW_SEEN, 12.5f, true},
        {"the fog display is off", true, C3_FOG_HIDDEN, FOW_NEVER_SEEN, 12.5f, true},
        {"outside the fog map", true, 0, FOW_SEEN, 17.5f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        if (c.mission)
            c3_BeginMission();
        else
            c3_EndMission();
        c3_SetFogDisplayMode(c.mode);
        // Sets every cell to the case's state, so only the map's edge makes the position matter.
        fow_UpdateAll(c.fog);
        MilesSample* s = sound_PlaySound("Loop.mp3", c.x, 10.5f, 0, "audio\\ambient", SOUND_CATEGORY_EFFECTS, 0.0f, 0);
        ASSERT_TRUE(s);
        float left = 0.0f, right = 0.0f;
        objsound_SampleLevels(s, &left, &right);
        EXPECT_EQ(left + right > 0.0f, c.heard);
        EXPECT_EQ(objsound_SampleStillPlays(s), 1) << "a silent one-shot plays on";
        // Frees the one-shot before the loop starts, so that each case leaves no sample behind.
        miles_EndSample(s);
        // Out of sight the call may give no sample at all or one that no longer plays; both count
        // as not heard.
        MilesSample* loop =
            sound_PlaySound("Loop.mp3", c.x, 10.5f, 1, "audio\\ambient", SOUND_CATEGORY_EFFECTS, 0.0f, 0);
        EXPECT_EQ(loop && objsound_SampleStillPlays(loop), c.heard) << "a silent loop ends";
        if (loop) miles_EndSample(loop);
    }
    c3_EndMission();
    c3_SetFogDisplayMode(0);
    fow_FreeMap();
}

}  // namespace
