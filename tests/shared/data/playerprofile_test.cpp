// Player profiles: the profile file, its eight slots, sorting and saving.
#include "shared/data/playerprofile.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>

#include "shared/core/byteorder.h"
#include "support/tables_fixture.h"

using namespace tabletest;

namespace {

using Bytes = std::vector<uint8_t>;

// Gives a profile filled by playerprofile_SetDefaults, so a test changes only the fields it is
// about. The struct holds several hundred thousand bytes, which is why the tests keep it on the
// heap rather than in a local variable.
std::unique_ptr<PlayerProfile> NewProfile(const char* name) {
    auto p = std::make_unique<PlayerProfile>();
    playerprofile_SetDefaults(p.get(), name);
    return p;
}

// Serializes a profile in memory, without touching the disk. The buffer is exactly
// PLAYERPROFILE_FILE_SIZE long and the writer must report that same size, so a layout that grows
// or shrinks fails in every test that builds an image.
Bytes Image(const PlayerProfile& p) {
    Bytes image(PLAYERPROFILE_FILE_SIZE);
    EXPECT_EQ(playerprofile_WriteBuffer(&p, image.data(), (int)image.size()), PLAYERPROFILE_FILE_SIZE);
    return image;
}

// Write takes its contents as a string. The iterator pair keeps zero bytes, where building from a
// C string would stop at the first one.
std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }

// The number is padded to two digits, so slot 3 gives Profile03.ppr. These must match the names
// the loader looks for in the working folder.
std::string FileName(int i) {
    char name[32];
    snprintf(name, sizeof name, "Profile%02d.ppr", i);
    return name;
}

// Reads in binary mode so that no byte is translated. A file that cannot be opened gives an empty
// result, the same as an empty file, so a test that has to tell the two apart must also look at
// FilesHere().
Bytes ReadFile(const std::string& path) {
    std::string s;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        char buffer[65536];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) s.append(buffer, n);
        fclose(f);
    }
    return Bytes(s.begin(), s.end());
}

// Lists the working folder by name, directories included. The set is a finished copy, so a caller
// may delete the files it names while looping over it. errors.txt is left out so that the result
// can be compared with the exact profile names a save should leave.
std::set<std::string> FilesHere() {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        if (entry.path().filename() != "errors.txt") names.insert(entry.path().filename().string());
    return names;
}

// A profile with a value in every kind of field, for the round trip.
std::unique_ptr<PlayerProfile> FilledProfile(void) {
    // The values differ from the defaults and mostly from each other, so a field written to a
    // neighbour's place shows up. Array elements are taken from inside or at the end of their
    // arrays, such as campaign 2, mission 7 and troop 1, because index 0 would hide a wrong
    // stride.
    auto p = NewProfile("Rowan");
    p->language = 3;
    p->currentCampaign = 2;
    ProfileCampaignBlock& b = p->campaigns[2];
    b.kestID = 303;
    b.currentMission = 7;
    b.reserved[5] = 0x5A;
    strcpy(b.kestName, "Vesh");
    b.revealed[6] = 1;
    b.flags = PLAYERPROFILE_CAMPAIGN_WON;
    ProfileMissionEntry& e = b.missions[7];
    e.kestLevel = 14;
    e.kestPercent = 37;
    e.count1 = 2;
    // The byte counts go with the counts: two troops of 124 bytes make 248, one makes 124. The
    // offset table below expects exactly these numbers.
    e.bytes1 = 2 * PLAYERPROFILE_TROOP_SIZE;
    e.count2 = 1;
    e.bytes2 = PLAYERPROFILE_TROOP_SIZE;
    e.transferPoints = -3;
    TroopRecord& t = e.list1[1];
    strcpy(t.name, "Archer");
    t.transferCost = 4;
    t.defID = 212;
    t.level = 9;
    t.percent = 50;
    t.flags = 1;
    t.damageType = 1;
    t.attack = 12;
    t.moveKind = 2;
    t.speed = 7;
    t.resistances[5] = {6, 0, 25};
    t.items[3] = {41, 2, 3, 0};
    e.list2[0].defID = 77;
    p->hud[9] = {1, {1, 2, 3, 4, 5, 6, 7, 8, 200}, 0};
    p->optionsA = 0x210;
    p->optionsB = 0x438;
    strcpy(p->accountName, "rowan77");
    strcpy(p->hostedPassword, "secret");
    strcpy(p->multiplayerMap, "Twin Fords");
    p->fogChoice = 3;
    p->gameSpeedFactor = 2.5f;
    p->startingPlatinum = 9;
    p->victoryCondition = 4;
    p->countdownMinutes = 60;
    p->multiplayerFaction = 2;
    p->multiplayerColour = 15;
    p->termsAccepted = 1;
    strcpy(p->quickMissionKestName, "Ilse");
    p->quickMissionKest = 288;
    p->ambientVolume = 33;
    p->audioSwitch9 = 1;
    return p;
}

class PlayerProfileTest : public TableTest {
protected:
    // Writes a profile as the file of a slot. The version is the fourth byte of the magic, and it
    // is patched after serializing, so a file with another version still has the current layout
    // and size behind it.
    void WriteProfile(int slot, const PlayerProfile& p, char version = PLAYERPROFILE_VERSION) {
        Bytes image = Image(p);
        image[3] = (uint8_t)version;
        Write(FileName(slot), Str(image));
    }
};

// The layout is the file's: a field of each part lands on its offset.
TEST_F(PlayerProfileTest, RecordRoundTripsAtTheFileOffsets) {
    auto p = FilledProfile();
    Bytes image = Image(*p);
    EXPECT_EQ(Str(Bytes(image.begin(), image.begin() + 4)), "PPR6");
    // The table's offsets count from the record, which starts after the four magic bytes. An
    // offset in the file is therefore 4 higher: the name is at record offset 0 and file offset 4.
    const uint8_t* r = image.data() + PLAYERPROFILE_MAGIC_SIZE;  // record offsets below
    // Each step goes one level deeper: the campaigns start at 64 and this is the third, a block
    // has 192 bytes ahead of its missions, and an entry has 20 bytes ahead of its first list. The
    // last step skips one troop, because the filled one is list1[1].
    const int block = 64 + 2 * PLAYERPROFILE_CAMPAIGN_SIZE;
    const int entry = block + 192 + 7 * PLAYERPROFILE_MISSION_ENTRY_SIZE;
    const int troop = entry + 20 + PLAYERPROFILE_TROOP_SIZE;
    struct Case {
        int offset;
        int size;
        uint32_t value;
    } cases[] = {
        {0, 1, 'R'},
        {32, 4, 1},
        {36, 4, 100},
        {44, 4, 3},
        {block, 2, 303},
        {block + 2, 2, 7},
        {block + 4 + 5, 1, 0x5A},
        {block + 132, 1, 'V'},
        {block + 164 + 6, 1, 1},
        {block + 176, 4, PLAYERPROFILE_CAMPAIGN_WON},
        {entry, 4, 248},
        {entry + 4, 4, 124},
        {entry + 8, 2, 14},
        {entry + 10, 2, 37},
        {entry + 12, 2, 2},
        {entry + 14, 2, 1},
        {entry + 16, 2, 0xFFFD},
        {troop, 1, 'A'},
        {troop + 32, 2, 4},
        {troop + 34, 2, 212},
        {troop + 36, 2, 9},
        {troop + 38, 2, 50},
        {troop + 40, 4, 1},
        {troop + 44, 1, 1},
        {troop + 46, 2, 12},
        {troop + 48, 1, 2},
        {troop + 50, 2, 7},
        {troop + 52 + 20, 1, 6},
        {troop + 52 + 22, 2, 25},
        {troop + 76 + 24, 2, 41},
        {entry + 7956 + 34, 2, 77},
        {764416, 4, 2},
        {764452, 4, 335},
        {764456 + 9 * 44, 4, 1},
        {764456 + 9 * 44 + 36, 4, 200},
        {765160, 4, 0x210},
        {765164, 4, 0x438},
        {765168, 1, 'r'},
        {765232, 1, 0},  // the host password is never written
        {765248, 1, 'T'},
        {765288, 4, 3},
        {765300, 4, 9},
        {765304, 1, 4},
        {765305, 1, 60},
        {765307, 1, 1},
        {765360, 4, 335},
        {765364, 4, 2},
        {765400, 4, 15},
        {765404, 1, 1},
        {765448, 1, 'I'},
        {765484, 4, 288},
        {765488, 4, 1},
        {765508, 4, 75},
        {765516, 4, 33},
        {765528, 4, 1},
    };
    for (const Case& c : cases) {
        // Signed fields are compared by their bit pattern: transferPoints of -3 is read as the
        // 16-bit value 0xFFFD. The two float fields do not fit this table and are checked after
        // the loop.
        uint32_t got = c.size == 1   ? r[c.offset]
                       : c.size == 2 ? byteorder_GetU16(r + c.offset)
                                     : byteorder_GetU32(r + c.offset);
        EXPECT_EQ(got, c.value) << "offset " << c.offset;
    }
    EXPECT_EQ(byteorder_GetF32(r + 765292), 2.5f);
    EXPECT_EQ(byteorder_GetF32(r + 765296), 1.0f);

    // The table checks only the first password byte. This covers all of them, since a leak could
    // begin later in the field.
    for (int i = 0; i < PLAYERPROFILE_PASSWORD_SIZE; i++) EXPECT_EQ(r[765232 + i], 0) << "password byte " << i;

    auto back = std::make_unique<PlayerProfile>();
    ASSERT_EQ(playerprofile_ReadBuffer(back.get(), "round", image.data(), (int)image.size()), 1);
    // The file holds zeros for the password, so the source must be cleared before the two structs
    // can match. memcmp looks at every byte, including what lies behind the end of a text, so a
    // field the reader misses is found even if no line here names it.
    memset(p->hostedPassword, 0, sizeof p->hostedPassword);
    EXPECT_EQ(memcmp(back.get(), p.get(), sizeof *p), 0);
    // Writing the profile again must give the same image, so loading and saving does not change a
    // file. The language of 3 survives playerprofile_ReadBuffer too, unlike in a load through
    // playerprofile_LoadAllProfiles.
    EXPECT_EQ(Image(*back), image);
}

// With no files the loader makes one profile in slot 0, flags it as created and leaves the other
// seven slots unused. That is a normal first start, so no warning or worse may be reported. Saving
// then writes used slots only, which is why one file appears and not eight.
TEST_F(PlayerProfileTest, NoFilesGiveTheDefaultPlayerSavedAsProfile00Only) {
    ClearReports();
    EXPECT_EQ(playerprofile_LoadAllProfiles(), 1);
    EXPECT_TRUE(playerprofile_CreatedDefault());
    EXPECT_EQ(playerprofile_GetCurrentSlot(), 0);
    const PlayerProfile* p = playerprofile_GetCurrent();
    EXPECT_STREQ(p->name, "Default Player");
    EXPECT_EQ(p->used, 1);
    for (int i = 1; i < PLAYERPROFILE_COUNT; i++) EXPECT_EQ(playerprofile_GetSlot(i)->used, 0) << i;
    EXPECT_FALSE(SawAnyBelow3()) << AllReports();

    // The replacement text goes to the player name and the hosted game's name. The profile's own
    // name must stay, since the slots are sorted by it.
    playerprofile_SetDefaultTexts("Wanderer");
    EXPECT_STREQ(p->playerName, "Wanderer");
    EXPECT_STREQ(p->hostedGameName, "Wanderer");
    EXPECT_STREQ(p->name, "Default Player");

    playerprofile_SaveAllProfiles();
    EXPECT_EQ(FilesHere(), std::set<std::string>{"Profile00.ppr"});
    Bytes file = ReadFile("Profile00.ppr");
    ASSERT_EQ(file.size(), (size_t)PLAYERPROFILE_FILE_SIZE);
    EXPECT_EQ(Str(Bytes(file.begin(), file.begin() + 4)), "PPR6");
    EXPECT_EQ(file, Image(*p));
}

// A slot number is a place in the sorted order and not tied to the file a profile came from. The
// files 03 and 05 load into slots 1 and 0, and the save writes them as 01 and 00 and removes the
// old names. Left behind, they would load as duplicates next time.
TEST_F(PlayerProfileTest, SlotsSortByNameAndTheFilesFollow) {
    WriteProfile(3, *NewProfile("zed"));
    WriteProfile(5, *NewProfile("Alpha"));
    playerprofile_LoadAllProfiles();
    EXPECT_FALSE(playerprofile_CreatedDefault());
    EXPECT_STREQ(playerprofile_GetSlot(0)->name, "Alpha");
    EXPECT_STREQ(playerprofile_GetSlot(1)->name, "zed");
    EXPECT_EQ(playerprofile_GetSlot(2)->used, 0);
    EXPECT_EQ(playerprofile_GetCurrentSlot(), 0);

    playerprofile_SaveAllProfiles();
    EXPECT_EQ(FilesHere(), (std::set<std::string>{"Profile00.ppr", "Profile01.ppr"}));
    auto back = std::make_unique<PlayerProfile>();
    ASSERT_EQ(playerprofile_LoadProfile(back.get(), "Profile01.ppr"), 1);
    EXPECT_STREQ(back->name, "zed");
}

// Lower-case "brook" sorts before "Default Player" only if case is ignored, as 'b' comes after 'D'
// in ASCII. Each new profile becomes the current one, and the current slot must be taken after
// sorting: both times the new name lands in slot 0.
TEST_F(PlayerProfileTest, CreatingSortsWithoutCaseAndTheCurrentFollows) {
    playerprofile_LoadAllProfiles();  // Default Player in slot 0
    ASSERT_EQ(playerprofile_CreateProfile("brook"), 1);
    EXPECT_STREQ(playerprofile_GetSlot(0)->name, "brook");
    EXPECT_STREQ(playerprofile_GetCurrent()->name, "brook");
    ASSERT_EQ(playerprofile_CreateProfile("Aspen"), 1);
    EXPECT_STREQ(playerprofile_GetSlot(0)->name, "Aspen");
    EXPECT_STREQ(playerprofile_GetSlot(1)->name, "brook");
    EXPECT_STREQ(playerprofile_GetSlot(2)->name, "Default Player");
    EXPECT_EQ(playerprofile_GetCurrentSlot(), 0);
    // Slots 0 to 2 are taken, so five more fill all eight. They share the name "x", which shows
    // that duplicate names are accepted. The ninth is refused with 0 and must leave no trace in
    // any slot.
    for (int i = 3; i < PLAYERPROFILE_COUNT; i++) EXPECT_EQ(playerprofile_CreateProfile("x"), 1) << i;
    EXPECT_EQ(playerprofile_CreateProfile("ninth"), 0);
    for (int i = 0; i < PLAYERPROFILE_COUNT; i++) EXPECT_STRNE(playerprofile_GetSlot(i)->name, "ninth");
}

TEST_F(PlayerProfileTest, OlderVersionKeepsItsCampaignsAndTakesTheDefaultName) {
    auto old = FilledProfile();
    // These three values differ from the defaults of 100, 10 and 0. If the reader took the front
    // part of an older file as it stands, the checks below would see 150, 3 and 9.
    old->gameSpeed = 150;
    old->cameraSpeed = 3;
    old->reserved1[0] = 9;
    WriteProfile(0, *old, PLAYERPROFILE_OLD_VERSION);
    auto p = std::make_unique<PlayerProfile>();
    ClearReports();
    ASSERT_EQ(playerprofile_LoadProfile(p.get(), "Profile00.ppr"), 1);
    EXPECT_FALSE(SawAnyBelow3()) << AllReports();
    EXPECT_STREQ(p->name, "Default Player");
    EXPECT_EQ(p->used, 1);
    EXPECT_EQ(p->gameSpeed, 100);
    EXPECT_EQ(p->cameraSpeed, 10);
    EXPECT_EQ(p->language, 0);
    EXPECT_EQ(p->reserved1[0], 0);
    // Everything from the campaigns on is the file's, but the host password,
    // which is never written.
    memset(old->hostedPassword, 0, sizeof old->hostedPassword);
    // Compares from the campaigns to the end of the struct in one go, so the order of the members
    // matters: a field moved ahead of the campaigns leaves this check and falls under the part
    // that is reset to defaults.
    EXPECT_EQ(memcmp(&p->campaigns, &old->campaigns, sizeof *p - offsetof(PlayerProfile, campaigns)), 0);
    EXPECT_EQ(p->campaigns[2].missions[7].list1[1].defID, 212);
}

// Whatever a file holds that is not a whole profile of a known version is
// reported and refused; the file itself outlives the save, the profiles
// found go into the other names, and the held name is never given out.
TEST_F(PlayerProfileTest, RefusedFilesAreReportedAndSurviveTheSave) {
    // The image of Bob is the sound base for the bad files and also what the saved file must equal
    // at the end of each case.
    Bytes good = Image(*NewProfile("Bob"));
    auto versioned = [&](uint8_t v) {
        Bytes b = good;
        b[3] = v;
        return b;
    };
    Bytes foreign = good;
    foreign[1] = 'Q';
    Bytes oversized = good;
    oversized.push_back(0);
    // An older version that can still be read must pass the size check as well. The version alone
    // does not make it acceptable.
    Bytes olderShort = versioned(PLAYERPROFILE_OLD_VERSION);
    olderShort.resize(100);
    struct Case {
        const char* what;
        Bytes file;
        const char* report;
    } cases[] = {
        {"newer", versioned('7'), "is a newer player profile file than this exe supports."},
        {"newer, past 0x7F", versioned(0x90), "is a newer player profile file than this exe supports."},
        {"older", versioned('4'), "is an old player profile file."},
        {"foreign", foreign, "is not a player profile file."},
        {"empty", {}, "is not a player profile file."},
        {"magic only", Bytes(good.begin(), good.begin() + 4), "is damaged: 4 bytes"},
        {"short", Bytes(good.begin(), good.end() - 1), "is damaged: 765539 bytes, a profile has 765540."},
        {"oversized", oversized, "is damaged: 765541 bytes"},
        {"older and short", olderShort, "is damaged: 100 bytes"},
    };
    // The reports show the order of the checks. The magic comes first, so an empty file is foreign
    // and not damaged; then the version; then the size, so four correct magic bytes alone count as
    // damaged with 4 bytes. Version 0x90 has to be compared unsigned, since as a negative char it
    // would look older than '6'.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one folder. Without this the files saved by the case before would be
        // loaded again and change the slots.
        for (const std::string& name : FilesHere()) std::filesystem::remove(name);
        Write(FileName(0), Str(c.file));
        WriteProfile(2, *NewProfile("Bob"));
        ClearReports();
        playerprofile_LoadAllProfiles();
        EXPECT_TRUE(
            Saw(std::string("playerprofile_LoadProfile(): File Profile00.ppr ") + c.report, ERROR_LEVEL_WARNING))
            << AllReports();
        // A refused file is a warning and does not end the game. It takes no slot either: Bob,
        // read from Profile02.ppr, is in slot 0 and slot 1 is unused.
        EXPECT_EQ(QuitCalls(), 0);
        EXPECT_STREQ(playerprofile_GetCurrent()->name, "Bob");
        EXPECT_EQ(playerprofile_GetSlot(1)->used, 0);

        playerprofile_SaveAllProfiles();
        EXPECT_EQ(ReadFile(FileName(0)), c.file);
        // Bob is in slot 0, but Profile00.ppr is held by the refused file, so he is saved as
        // Profile01.ppr and his former Profile02.ppr goes away. For the empty case this set is
        // also the proof that Profile00.ppr still exists, because ReadFile gives the same result
        // for a missing file.
        EXPECT_EQ(FilesHere(), (std::set<std::string>{"Profile00.ppr", "Profile01.ppr"}));
        EXPECT_EQ(ReadFile(FileName(1)), good);
    }
}

// There are eight file names, so a refused file lowers the number of profiles that can be saved.
// One held file, the default player and six new ones make eight, and the next creation fails
// although a slot in memory is still unused. Otherwise the save would have a profile with no name
// to go to.
TEST_F(PlayerProfileTest, HeldFilesCountAgainstNewProfiles) {
    Write(FileName(4), "PPR7 from a later game");
    playerprofile_LoadAllProfiles();  // the default player
    for (int i = 2; i < PLAYERPROFILE_COUNT; i++) EXPECT_EQ(playerprofile_CreateProfile("p"), 1) << i;
    EXPECT_EQ(playerprofile_CreateProfile("eighth"), 0);
    playerprofile_SaveAllProfiles();
    EXPECT_EQ(FilesHere().size(), 8u);
    EXPECT_EQ(Str(ReadFile(FileName(4))), "PPR7 from a later game");
}

// With all eight names held, the player still gets a working default profile in memory. Only the
// save has nowhere to put it, so it warns and leaves each of the files as it was.
TEST_F(PlayerProfileTest, EveryHeldNameLeavesTheDefaultPlayerUnsaved) {
    for (int i = 0; i < PLAYERPROFILE_COUNT; i++) Write(FileName(i), "junk");
    playerprofile_LoadAllProfiles();
    EXPECT_TRUE(playerprofile_CreatedDefault());
    EXPECT_STREQ(playerprofile_GetCurrent()->name, "Default Player");
    ClearReports();
    playerprofile_SaveAllProfiles();
    EXPECT_TRUE(
        Saw("playerprofile_SaveAllProfiles(): No profile file is free for Default Player.", ERROR_LEVEL_WARNING))
        << AllReports();
    for (int i = 0; i < PLAYERPROFILE_COUNT; i++) EXPECT_EQ(Str(ReadFile(FileName(i))), "junk");
}

TEST_F(PlayerProfileTest, AFailedWriteIsReportedAndKeepsTheOldFile) {
    auto p = NewProfile("Cato");
    WriteProfile(0, *p);
    Bytes before = ReadFile(FileName(0));
    playerprofile_LoadAllProfiles();
    // The change is made in memory so that the new image differs from the file. If the failed save
    // touched the file after all, the comparison at the end would show it.
    strcpy(playerprofile_GetCurrent()->name, "Renamed");
    // A directory under the name with the replace suffix blocks the file that the save needs there
    // before it can replace the profile. This makes the write fail without depending on file
    // permissions or a full disk.
    std::filesystem::create_directory(std::string("Profile00.ppr") + FILE_REPLACE_SUFFIX);
    ClearReports();
    playerprofile_SaveAllProfiles();
    EXPECT_TRUE(Saw("playerprofile_SaveProfile(): File Profile00.ppr could not be written.", ERROR_LEVEL_WARNING))
        << AllReports();
    EXPECT_EQ(ReadFile(FileName(0)), before);
}

TEST_F(PlayerProfileTest, TextsAreEndedAndTheLanguageStartsAtZero) {
    auto p = NewProfile("x");
    p->language = 5;
    Bytes image = Image(*p);
    memset(image.data() + 4, 'N', PLAYERPROFILE_NAME_SIZE);               // name
    // The password has to be put into the image by hand, since the writer leaves it zero. The
    // reader does take it from a file, and so must end it like any other text.
    memset(image.data() + 4 + 765232, 'w', PLAYERPROFILE_PASSWORD_SIZE);  // password
    Write(FileName(0), Str(image));
    playerprofile_LoadAllProfiles();
    const PlayerProfile* q = playerprofile_GetCurrent();
    // The fields are filled to their last byte, 32 for the name and 16 for the password, so no
    // terminator is left. The loader gives up the last character for one, which leaves 31 and 15.
    // Without that, reading the text would run on into the next field.
    EXPECT_EQ(std::string(q->name), std::string(31, 'N'));
    EXPECT_EQ(std::string(q->hostedPassword), std::string(15, 'w'));
    EXPECT_EQ(q->language, 0);
    EXPECT_EQ(playerprofile_GetLanguage(), 0);
}

// A missing file returns 0 without a report, as empty slots are normal. The struct is still filled
// with defaults, and only the cleared used field tells it from a real profile, so callers must
// look at the result or at that field.
TEST_F(PlayerProfileTest, AMissingFileGivesTheDefaultsNotInUse) {
    auto p = std::make_unique<PlayerProfile>();
    ClearReports();
    EXPECT_EQ(playerprofile_LoadProfile(p.get(), "Profile06.ppr"), 0);
    EXPECT_FALSE(SawAnyBelow3()) << AllReports();
    EXPECT_EQ(p->used, 0);
    EXPECT_STREQ(p->name, "Default Player");
    EXPECT_EQ(p->gameSpeed, 100);
}

TEST_F(PlayerProfileTest, NewProfileDefaults) {
    auto p = NewProfile("Neve");
    EXPECT_STREQ(p->name, "Neve");
    EXPECT_EQ(p->used, 1);
    EXPECT_EQ(p->gameSpeed, 100);
    EXPECT_EQ(p->cameraSpeed, 10);
    EXPECT_EQ(p->optionsA, 0u);
    EXPECT_EQ(p->optionsB, PLAYERPROFILE_TIPS_SHORT);
    EXPECT_EQ(p->currentCampaign, -1);
    // In a new profile each campaign starts at mission 0 with that mission revealed and the next
    // one hidden. The Kest level is checked at mission 11, the last entry, to show that the whole
    // list is set up and not just its start.
    for (int c = 0; c < PLAYERPROFILE_CAMPAIGNS; c++) {
        EXPECT_EQ(p->campaigns[c].currentMission, 0);
        EXPECT_EQ(p->campaigns[c].revealed[0], 1);
        EXPECT_EQ(p->campaigns[c].revealed[1], 0);
        EXPECT_EQ(p->campaigns[c].missions[11].kestLevel, PLAYERPROFILE_START_LEVEL);
    }
    EXPECT_EQ(p->kestID, OBJDEF_ID_KEST_BARBARIAN_QUARNVALD);
    EXPECT_EQ(p->multiplayerKest, OBJDEF_ID_KEST_BARBARIAN_QUARNVALD);
    EXPECT_EQ(p->multiplayerFaction, 0);
    EXPECT_EQ(p->gameSpeedFactor, 5.0f);
    EXPECT_EQ(p->combatSpeedFactor, 1.0f);
    EXPECT_EQ(p->startingPlatinum, 2);
    EXPECT_EQ(p->countdownMinutes, 10);
    EXPECT_EQ(p->victoryCondition, 1);
    EXPECT_EQ(p->teamSwitch, 0);
    EXPECT_EQ(p->gameOption1, 1);
    EXPECT_EQ(p->gameOption2, 0);
    EXPECT_STREQ(p->playerName, "Player");  // text 721; no text table here
    EXPECT_STREQ(p->hostedGameName, "Player");
    // Pairs each switch with its volume in the order music, effects, speech, ambient. Speech is
    // the one with a different default, 75 where the others have 50.
    int sound[][2] = {{p->musicOn, p->musicVolume},
                      {p->effectsOn, p->effectsVolume},
                      {p->speechOn, p->speechVolume},
                      {p->ambientOn, p->ambientVolume}};
    int volumes[] = {50, 50, 75, 50};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(sound[i][0], 1) << i;
        EXPECT_EQ(sound[i][1], volumes[i]) << i;
    }
}

}  // namespace

// ---------------------------------------------------------------- the current profile

namespace {

// The default player of an empty folder, with experience levels 1000 apart
// (level 11 starts at 10,000).
class ProfileSettingsTest : public PlayerProfileTest {
protected:
    void SetUp() override {
        PlayerProfileTest::SetUp();
        std::vector<std::vector<std::string>> rows;
        uint32_t value = 0;
        for (int l = 0; l < 32; l++) {
            // Levels 0 and 1 both start at 0, and from level 2 on each start is 1000 higher, so
            // level n starts at (n - 1) * 1000. Level 13, used further down, starts at 12,000.
            if (l >= 2) value += 1000;
            rows.push_back({std::to_string(l), std::to_string(value)});
        }
        Write("explevel.tab", Table({"Level", "Exp"}, rows));
        // The table must be on disk before it is read, and the reports are cleared last so that
        // nothing from the setup is counted by a test.
        exp_ReadFile();
        playerprofile_LoadAllProfiles();
        ClearReports();
    }
    // Looked up on each call and not kept, because loading or creating profiles can change which
    // slot is current.
    static PlayerProfile& P() { return *playerprofile_GetCurrent(); }
    static ProfileCampaignBlock& Block(int c) { return P().campaigns[c]; }
};

TEST_F(ProfileSettingsTest, ACampaignNotChosenIsReportedOnceAndBecomesTheFirst) {
    ASSERT_EQ(playerprofile_GetCurrentCampaign(), -1);
    // Mission 4 is set in campaign 0 only, so getting 4 back shows that the missing campaign was
    // taken as the first. The choice is stored with the first call, which is why the second one
    // adds no report.
    Block(0).currentMission = 4;
    EXPECT_EQ(playerprofile_GetCurrentMission(), 4);
    EXPECT_EQ(playerprofile_GetCurrentMission(), 4);
    EXPECT_EQ(Count("Campaign not set"), 1);
    EXPECT_TRUE(Saw("Campaign not set", ERROR_LEVEL_WARNING));
    EXPECT_EQ(playerprofile_GetCurrentCampaign(), 0);

    // A file's campaign out of range is repaired the same way.
    P().currentCampaign = 7;
    ClearReports();
    EXPECT_EQ(playerprofile_GetKest(), 0);
    EXPECT_TRUE(Saw("Campaign 7 out of range", ERROR_LEVEL_WARNING)) << AllReports();
    EXPECT_EQ(playerprofile_GetCurrentCampaign(), 0);
}

// Runs the same steps for the campaign's Kest and the quick mission's, which must cycle alike.
// From 999 a forward step gives the same Kest as a step from the barbarian warrior, and a backward
// step gives Quarnvald, so an odd id in a file still leads to a Kest of the faction.
TEST_F(ProfileSettingsTest, KestsCycleInsideTheirFaction) {
    struct Case {
        int faction, from, forward, to;
    } cases[] = {
        {0, OBJDEF_ID_KEST_BARBARIAN_WARRIOR, 1, OBJDEF_ID_KEST_SJARENE_BARD},
        {0, OBJDEF_ID_KEST_SJARENE_BARD, 0, OBJDEF_ID_KEST_BARBARIAN_WARRIOR},
        {0, 999, 1, OBJDEF_ID_KEST_SJARENE_BARD},
        {0, 999, 0, OBJDEF_ID_KEST_BARBARIAN_QUARNVALD},
        {0, OBJDEF_ID_KEST_WOOD_ELF_DRUID, 1, OBJDEF_ID_KEST_WOOD_ELF_RANGER},
        {1, OBJDEF_ID_KEST_HUMAN_WARRIOR, 1, OBJDEF_ID_KEST_HIGH_ELF_WIZARD},
        {1, OBJDEF_ID_KEST_HIGH_ELF_WIZARD, 0, OBJDEF_ID_KEST_HUMAN_WARRIOR},
        {2, OBJDEF_ID_KEST_OGRE_WARRIOR, 1, OBJDEF_ID_KEST_TROLL_SHAMAN},
        {2, 0, 1, OBJDEF_ID_KEST_DARK_ELF_VORZEN_THRASK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.faction << " " << c.from << " " << c.forward);
        playerprofile_SetCurrentCampaign(c.faction);
        Block(c.faction).kestID = (uint16_t)c.from;
        // A new Kest must not inherit the progress of the one before. Level 20 and 40 percent are
        // planted in a mission other than the current one, to show that cycling resets more than
        // the current entry.
        Block(c.faction).missions[3].kestLevel = 20;
        Block(c.faction).missions[3].kestPercent = 40;
        playerprofile_SetKestName("Named");
        playerprofile_CycleKest(c.forward);
        EXPECT_EQ(playerprofile_GetKest(), c.to);
        EXPECT_STREQ(playerprofile_GetKestName(), "");
        EXPECT_EQ(Block(c.faction).missions[3].kestLevel, PLAYERPROFILE_START_LEVEL);
        EXPECT_EQ(Block(c.faction).missions[3].kestPercent, 0);

        playerprofile_SetQuickMissionFaction(c.faction);
        playerprofile_SetQuickMissionKest(c.from);
        playerprofile_SetQuickMissionKestName("Quick");
        playerprofile_CycleQuickMissionKest(c.forward);
        EXPECT_EQ(playerprofile_GetQuickMissionKest(), c.to);
        EXPECT_STREQ(playerprofile_GetQuickMissionKestName(), "");
    }
    const int defaults[] = {335, 238, 303};
    for (int f = 0; f < PLAYERPROFILE_CAMPAIGNS; f++) {
        playerprofile_SetCurrentCampaign(f);
        playerprofile_SetKestName("Named");
        playerprofile_SetDefaultKest();
        EXPECT_EQ(playerprofile_GetKest(), defaults[f]);
        EXPECT_STREQ(playerprofile_GetKestName(), "");
        playerprofile_SetQuickMissionFaction(f);
        playerprofile_SetDefaultQuickMissionKest();
        EXPECT_EQ(playerprofile_GetQuickMissionKest(), defaults[f]);
    }
    // Faction 3 has no default Kest, as there are only three campaigns, so the answer is 0 and not
    // the value left from faction 2.
    playerprofile_SetQuickMissionFaction(3);
    playerprofile_SetDefaultQuickMissionKest();
    EXPECT_EQ(playerprofile_GetQuickMissionKest(), 0);
}

// The mission end as the game loop runs it: the Kest and the troops go to
// the next mission's entry, then a won mission advances the campaign.
void WinMission(int defID, uint32_t exp, int level, const TroopRecord* troops, int count) {
    // Read before anything advances, since the branch below depends on the mission just finished.
    // The two store calls write to the entry after the current mission, so they too must run
    // before playerprofile_AdvanceMission; afterwards they would fill the entry one mission too
    // far.
    int finished = playerprofile_GetCurrentMission();
    playerprofile_StoreKestForNextMission(defID, exp, level);
    playerprofile_StoreTroopsForNextMission(troops, count);
    if (finished == PLAYERPROFILE_LAST_MISSION) {
        playerprofile_MarkCampaignWon();
        playerprofile_AdvanceMission();
    } else {
        playerprofile_AdvanceMission();
        playerprofile_RevealCurrentMission(1);
    }
}

// Mission 4 is won, so everything must arrive in entry 5. 12,500 points at level 13 are 500 past
// its start of 12,000, which is stored as 50 percent. The points are then worked out again from
// level and percent: 12,000 plus half of 1000 gives 12,500.
TEST_F(ProfileSettingsTest, WinningCarriesTheKestAndTroopsOn) {
    playerprofile_SetCurrentCampaign(1);
    playerprofile_SetKest(238);
    playerprofile_SetCurrentMission(4);
    std::vector<TroopRecord> troops(3);
    troops[2].defID = 212;
    WinMission(238, 12500, 13, troops.data(), 3);
    EXPECT_EQ(playerprofile_GetCurrentMission(), 5);
    EXPECT_TRUE(playerprofile_IsMissionRevealed(5));
    EXPECT_FALSE(playerprofile_IsCampaignWon());
    EXPECT_EQ(playerprofile_GetKestLevel(), 13);
    EXPECT_EQ(Block(1).missions[5].kestPercent, 50);  // 500 of a 1000-point level
    EXPECT_EQ(playerprofile_GetKestExp(), 12500u);
    const TroopRecord* got = nullptr;
    ASSERT_EQ(playerprofile_GetTroops(1, &got), 3);
    EXPECT_EQ(got[2].defID, 212);
    EXPECT_EQ(Block(1).missions[5].bytes1, 3u * PLAYERPROFILE_TROOP_SIZE);
    EXPECT_EQ(playerprofile_GetTroops(2, &got), 0);
}

TEST_F(ProfileSettingsTest, WinningTheLastMissionWinsTheCampaignAndStartsOver) {
    playerprofile_SetCurrentCampaign(2);
    playerprofile_RevealAllMissions(1);
    // Mission 0 is hidden again after revealing all, because the campaign wraps around to it. If
    // the wrap revealed the mission it arrives at, this flag would come back on.
    Block(2).revealed[0] = 0;
    playerprofile_SetCurrentMission(PLAYERPROFILE_LAST_MISSION);
    // Taken before the win to show that storing for a mission after the last one writes nothing.
    // An unchecked index would land behind the missions array.
    auto before = std::make_unique<ProfileCampaignBlock>(Block(2));
    TroopRecord troop = {};
    WinMission(303, 30000, 25, &troop, 1);
    EXPECT_TRUE(playerprofile_IsCampaignWon());
    EXPECT_EQ(Block(2).flags, PLAYERPROFILE_CAMPAIGN_WON);
    EXPECT_EQ(playerprofile_GetCurrentMission(), 0);
    EXPECT_FALSE(playerprofile_IsMissionRevealed(0));  // nothing revealed anew
    // Past the last mission nothing is stored.
    EXPECT_EQ(memcmp(before->missions, Block(2).missions, sizeof before->missions), 0);
}

TEST_F(ProfileSettingsTest, AMissionOutOfRangeAnswersTheFallbacks) {
    playerprofile_SetCurrentCampaign(0);
    // The setter ignores 12 and -1, one step outside the range of 0 to 11 on either side, and the
    // mission stays 0. A value from a file does not pass through the setter, so the field is set
    // directly below to test the getters.
    playerprofile_SetCurrentMission(12);
    playerprofile_SetCurrentMission(-1);
    EXPECT_EQ(playerprofile_GetCurrentMission(), 0);
    Block(0).currentMission = 300;  // as a file may hold it
    // Copied after the bad mission is planted, so the comparison covers the whole block,
    // currentMission included. The setters called in between must neither write through the bad
    // index nor quietly repair it. Only playerprofile_AdvanceMission brings the mission back, to
    // 0.
    auto before = std::make_unique<ProfileCampaignBlock>(Block(0));
    TroopRecord troop = {};
    EXPECT_EQ(playerprofile_GetKestLevel(), PLAYERPROFILE_START_LEVEL);
    EXPECT_EQ(playerprofile_GetKestExp(), exp_GetExpForLevel(PLAYERPROFILE_START_LEVEL));
    EXPECT_EQ(playerprofile_GetMissionEntry(), nullptr);
    EXPECT_EQ(playerprofile_GetTransferPoints(), 0);
    EXPECT_EQ(playerprofile_GetTroops(1, nullptr), 0);
    playerprofile_SetTransferPoints(5);
    EXPECT_EQ(playerprofile_SetTroops(&troop, 1, &troop, 1), 0);
    playerprofile_StoreKestForNextMission(335, 20000, 20);
    playerprofile_RevealCurrentMission(1);
    EXPECT_EQ(memcmp(before.get(), &Block(0), sizeof *before), 0);
    for (int index : {-1, 12, 300}) EXPECT_FALSE(playerprofile_IsMissionRevealed(index)) << index;
    playerprofile_AdvanceMission();
    EXPECT_EQ(playerprofile_GetCurrentMission(), 0);
}

// The limit is checked on both sides. A full list of 64 is accepted and 65 or -1 is refused with 0
// and a report. The vector holds 65 records so that even the refused calls point at real memory.
TEST_F(ProfileSettingsTest, UnitListsHoldAtMost64) {
    playerprofile_SetCurrentCampaign(0);
    playerprofile_SetCurrentMission(2);
    std::vector<TroopRecord> troops(PLAYERPROFILE_TROOPS + 1);
    for (size_t i = 0; i < troops.size(); i++) troops[i].defID = (uint16_t)(100 + i);
    EXPECT_EQ(playerprofile_SetTroops(troops.data(), PLAYERPROFILE_TROOPS, troops.data(), 2), 1);
    EXPECT_EQ(Block(0).missions[2].bytes1, (uint32_t)PLAYERPROFILE_TROOPS * PLAYERPROFILE_TROOP_SIZE);
    const TroopRecord* got = nullptr;
    EXPECT_EQ(playerprofile_GetTroops(2, &got), 2);
    EXPECT_EQ(got[1].defID, 101);

    ClearReports();
    EXPECT_EQ(playerprofile_SetTroops(troops.data(), PLAYERPROFILE_TROOPS + 1, nullptr, 0), 0);
    // Here the first list is valid and the second is not, and the call must be refused as a whole.
    // The two troops stored earlier in list 2 are still there afterwards, and nothing reached
    // mission 3.
    EXPECT_EQ(playerprofile_SetTroops(nullptr, 0, troops.data(), -1), 0);
    EXPECT_EQ(playerprofile_StoreTroopsForNextMission(troops.data(), PLAYERPROFILE_TROOPS + 1), 0);
    EXPECT_EQ(Count("a list holds 0-64."), 3) << AllReports();
    EXPECT_EQ(playerprofile_GetTroops(2, &got), 2);
    EXPECT_EQ(Block(0).missions[3].count1, 0);

    // The count of a loaded file is not trusted by the getter: 500 is answered as 64, the length
    // of the array, so a caller that loops up to the result stays inside the list.
    Block(0).missions[2].count1 = 500;  // as a file may hold it
    EXPECT_EQ(playerprofile_GetTroops(1, &got), PLAYERPROFILE_TROOPS);
    playerprofile_SetTransferPoints(-4);
    EXPECT_EQ(playerprofile_GetTransferPoints(), -4);
}

TEST_F(ProfileSettingsTest, RevealingAndResetting) {
    playerprofile_SetCurrentCampaign(1);
    playerprofile_SetCurrentMission(3);
    playerprofile_RevealCurrentMission(1);
    EXPECT_TRUE(playerprofile_IsMissionRevealed(3));
    playerprofile_RevealCurrentMission(0);
    EXPECT_FALSE(playerprofile_IsMissionRevealed(3));
    playerprofile_RevealAllMissions(1);
    for (int m = 0; m < PLAYERPROFILE_MISSIONS; m++) EXPECT_TRUE(playerprofile_IsMissionRevealed(m)) << m;
    playerprofile_RevealAllMissions(0);
    EXPECT_FALSE(playerprofile_IsMissionRevealed(0));
    ClearReports();
    // Mode 7 is neither reveal nor hide. It is reported as an error but still reveals: all
    // missions were hidden just before, and mission 3 is visible after the call.
    playerprofile_RevealCurrentMission(7);
    EXPECT_TRUE(Saw("Unknown mode in revealcurrentmission()", ERROR_LEVEL_ERROR));
    EXPECT_TRUE(playerprofile_IsMissionRevealed(3));

    playerprofile_SetKest(270);
    // A reset gives the campaign the state of a new one: no Kest, mission 0, and only the first
    // mission revealed. Mission 3, revealed a moment ago, is hidden again.
    playerprofile_ResetCampaign();
    EXPECT_EQ(playerprofile_GetKest(), 0);
    EXPECT_EQ(playerprofile_GetCurrentMission(), 0);
    EXPECT_TRUE(playerprofile_IsMissionRevealed(0));
    EXPECT_FALSE(playerprofile_IsMissionRevealed(3));
}

TEST_F(ProfileSettingsTest, InterfaceSettings) {
    EXPECT_EQ(playerprofile_GetTooltipLevel(), 1);  // a new profile
    struct Case {
        uint32_t flags;
        int level;
    } cases[] = {{0x00, 0}, {0x08, 0}, {0x18, 0}, {0x10, 1}, {0x30, 1}, {0x20, 2}, {0x420, 2}};
    for (const Case& c : cases) {
        P().optionsB = c.flags;
        EXPECT_EQ(playerprofile_GetTooltipLevel(), c.level) << c.flags;
    }
    // The lock is the bit 0x400 in the same word as the tooltip bits. Starting from 0x22 shows
    // that setting it gives 0x422 and clearing it returns exactly 0x22, with the neighbours
    // untouched.
    P().optionsB = 0x22;
    playerprofile_SetHUDLocked(1);
    EXPECT_TRUE(playerprofile_IsHUDLocked());
    EXPECT_EQ(P().optionsB, 0x422u);
    playerprofile_SetHUDLocked(0);
    EXPECT_FALSE(playerprofile_IsHUDLocked());
    EXPECT_EQ(P().optionsB, 0x22u);
}

TEST_F(ProfileSettingsTest, MultiplayerAndHostSettings) {
    playerprofile_SetMultiplayerName("A name longer than thirty-one characters");
    // The name field has 32 bytes, so 31 characters and the terminator fit. The rest of a longer
    // name is cut off.
    EXPECT_EQ(std::string(playerprofile_GetMultiplayerName()), "A name longer than thirty-one c");
    playerprofile_SetMultiplayerMap("Twin Fords");
    EXPECT_STREQ(playerprofile_GetMultiplayerMap(), "Twin Fords");
    playerprofile_SetQuickMissionMap("Ember Hollow");
    EXPECT_STREQ(P().quickMissionText, "Ember Hollow");
    playerprofile_SetMultiplayerKest(297);
    EXPECT_EQ(playerprofile_GetMultiplayerKest(), 297);
    playerprofile_SetHostChoice(5);
    playerprofile_SetHostComboValue(40);
    playerprofile_SetHostFlag(1);
    EXPECT_EQ(playerprofile_GetHostChoice(), 5);
    EXPECT_EQ(playerprofile_GetHostComboValue(), 40);
    EXPECT_EQ(playerprofile_GetHostFlag(), 1);
    // Colour and faction are bounded where they are read.
    struct Case {
        int stored, colour, faction;
    } cases[] = {{0, 0, 0}, {3, 3, 3}, {4, 4, 0}, {15, 15, 0}, {16, 0, 0}, {-1, 0, 0}};
    // Colours run from 0 to 15 and factions from 0 to 3, and anything else is read as 0. A stored
    // 4 is thus a valid colour but falls back to faction 0.
    for (const Case& c : cases) {
        playerprofile_SetMultiplayerColour(c.stored);
        playerprofile_SetMultiplayerFaction(c.stored);
        EXPECT_EQ(playerprofile_GetMultiplayerColour(), c.colour) << c.stored;
        EXPECT_EQ(playerprofile_GetMultiplayerFaction(), c.faction) << c.stored;
    }
}

// A saved game's campaign block: written in the file layout, read back only
// for a campaign of the profile and the right size.
TEST_F(ProfileSettingsTest, CampaignBlocksOfSavedGames) {
    auto filled = FilledProfile();
    Block(2) = filled->campaigns[2];
    playerprofile_SetCurrentCampaign(2);
    Bytes block(PLAYERPROFILE_CAMPAIGN_SIZE);
    ASSERT_EQ(playerprofile_WriteCampaignBlock(block.data(), (int)block.size()), PLAYERPROFILE_CAMPAIGN_SIZE);
    EXPECT_EQ(byteorder_GetU16(block.data()), 303);
    // A buffer one byte too small gives 0 instead of a partial block.
    EXPECT_EQ(playerprofile_WriteCampaignBlock(block.data(), PLAYERPROFILE_CAMPAIGN_SIZE - 1), 0);

    playerprofile_SetCurrentCampaign(0);
    // The index decides where the block goes, not the campaign it was written from: the data of
    // campaign 2 arrives in campaign 1. Restoring also makes that campaign the current one.
    ASSERT_EQ(playerprofile_RestoreCampaignBlock(1, block.data(), (int)block.size()), 1);
    EXPECT_EQ(playerprofile_GetCurrentCampaign(), 1);
    EXPECT_EQ(memcmp(&Block(1), &filled->campaigns[2], sizeof(ProfileCampaignBlock)), 0);

    auto before = std::make_unique<PlayerProfile>(P());
    ClearReports();
    struct Case {
        int index, size;
    } refused[] = {{3, PLAYERPROFILE_CAMPAIGN_SIZE},
                   {-1, PLAYERPROFILE_CAMPAIGN_SIZE},
                   {0, 1000},
                   {0, PLAYERPROFILE_CAMPAIGN_SIZE - 1}};
    // Every pair goes to both restore functions, so four pairs give the eight reports counted
    // below. Each is wrong by its index or its size, and a refusal must leave the whole profile
    // alone, including the current campaign.
    for (const Case& c : refused) {
        EXPECT_EQ(playerprofile_RestoreCampaignBlock(c.index, block.data(), c.size), 0) << c.index << " " << c.size;
        EXPECT_EQ(playerprofile_RestoreOldCampaignBlock(c.index, block.data(), c.size), 0) << c.index << " " << c.size;
    }
    EXPECT_EQ(Count("refused; a profile has campaigns 0-2"), 8) << AllReports();
    EXPECT_EQ(memcmp(before.get(), &P(), sizeof P()), 0);
}

TEST_F(ProfileSettingsTest, OlderSavedCampaignBlocksAreConverted) {
    // Builds a block in the older layout by hand: a head of 180 bytes, then mission entries 14,876
    // bytes apart, so entry 6 starts at 89,436. Its troop records are 116 bytes long, against 124
    // in the present layout.
    Bytes old(PLAYERPROFILE_OLD_CAMPAIGN_SIZE);
    memset(old.data(), 'K', 32);  // a name without an end
    byteorder_PutU16(&old[32], 260);
    byteorder_PutU16(&old[36], 6);
    old[40 + 127] = 0x77;
    old[168 + 6] = 1;
    uint8_t* entry = &old[180 + 6 * 14876];
    byteorder_PutF32(entry, 42.9f);
    byteorder_PutU16(entry + 4, 17);
    byteorder_PutU16(entry + 12, 2);
    byteorder_PutU16(entry + 7444, 1);
    entry[14872] = 0xFE;  // -2
    struct Unit {
        uint32_t kind;
        int damageType;
    } units[] = {{0, 1}, {5, 6}, {6, 1}, {0xFFFFFFFF, 1}};
    // Four records are filled while the count says 2. The checks below look at all four, so
    // records behind the count are converted as well.
    for (int u = 0; u < 4; u++) {
        uint8_t* rec = entry + 16 + u * 116;
        strcpy((char*)rec, "Pikeman");
        byteorder_PutU16(rec + 32, 3);
        byteorder_PutU16(rec + 48, (uint16_t)(400 + u));
        byteorder_PutU16(rec + 52, 8);
        byteorder_PutU16(rec + 56, 90);
        byteorder_PutU32(rec + 60, 1);
        byteorder_PutU32(rec + 64, units[u].kind);
    }
    uint8_t* list2 = entry + 7448;
    byteorder_PutU16(list2 + 48, 500);
    // A percentage that is not a number goes into another mission. Converting it to an integer
    // directly is undefined in C++, so it must be caught and read as 0.
    byteorder_PutF32(&old[180 + 2 * 14876], std::nanf(""));

    Block(0).missions[6].list1[1].items[2] = {41, 5, 6, 0};  // kept: the older layout has no equipment
    // The flags are set in the profile beforehand, like the item above. Both must still be there
    // after the restore, so the conversion has to update the existing block and not clear it
    // first.
    Block(0).flags = PLAYERPROFILE_CAMPAIGN_WON;
    ASSERT_EQ(playerprofile_RestoreOldCampaignBlock(0, old.data(), (int)old.size()), 1);
    EXPECT_EQ(playerprofile_GetCurrentCampaign(), 0);
    const ProfileCampaignBlock& b = Block(0);
    EXPECT_EQ(std::string(b.kestName), std::string(31, 'K'));
    EXPECT_EQ(b.kestID, 260);
    EXPECT_EQ(b.currentMission, 6);
    EXPECT_EQ(b.reserved[127], 0x77);
    EXPECT_EQ(b.revealed[6], 1);
    EXPECT_EQ(b.flags, PLAYERPROFILE_CAMPAIGN_WON);
    const ProfileMissionEntry& e = b.missions[6];
    // The older layout keeps the percentage as a float, and 42.9 is cut to 42, not rounded to 43.
    EXPECT_EQ(e.kestPercent, 42);
    EXPECT_EQ(e.kestLevel, 17);
    EXPECT_EQ(e.count1, 2);
    EXPECT_EQ(e.count2, 1);
    // The byte counts are worked out for the new record size: 2 * 124 is 248, where the old
    // records would have taken 232.
    EXPECT_EQ(e.bytes1, 248u);
    EXPECT_EQ(e.bytes2, 124u);
    // The points were a single byte here, and 0xFE must be read as signed to give -2 and not 254.
    EXPECT_EQ(e.transferPoints, -2);
    for (int u = 0; u < 4; u++) {
        const TroopRecord& t = e.list1[u];
        SCOPED_TRACE(u);
        EXPECT_STREQ(t.name, "Pikeman");
        EXPECT_EQ(t.transferCost, 3);
        EXPECT_EQ(t.defID, 400 + u);
        EXPECT_EQ(t.level, 8);
        EXPECT_EQ(t.percent, 90);
        EXPECT_EQ(t.flags, 1u);
        // Kinds 0 to 5 become damage types 1 to 6, so 5 gives 6. Anything above falls back to 1;
        // for 0xFFFFFFFF, adding one without a check would wrap around to 0.
        EXPECT_EQ(t.damageType, units[u].damageType);
        // What the older record does not hold gets fixed values: attack and speed 0, move kind 1,
        // and one resistance entry of 0 percent for each damage type, numbered from 1.
        EXPECT_EQ(t.attack, 0);
        EXPECT_EQ(t.moveKind, 1);
        EXPECT_EQ(t.speed, 0);
        for (int r = 0; r < PLAYERPROFILE_RESISTANCES; r++) {
            EXPECT_EQ(t.resistances[r].damageType, r + 1);
            EXPECT_EQ(t.resistances[r].percent, 0);
        }
    }
    EXPECT_EQ(e.list1[1].items[2].id, 41);
    EXPECT_EQ(e.list2[0].defID, 500);
    EXPECT_EQ(b.missions[2].kestPercent, 0);  // not a number
}

}  // namespace

// The game speed a file holds is read within what the options' slider
// offers: a mission never runs at a crawl because a file said so.
TEST_F(PlayerProfileTest, GameSpeedIsHeldToTheSlidersRange) {
    // The cases sit on both edges, 49 and 50 below and 100 and 101 above, with the extremes of the
    // type added to catch a sum or difference that overflows. Values inside the range, such as 75,
    // must pass unchanged.
    const struct {
        int32_t stored, read;
    } cases[] = {{INT32_MIN, 50}, {-100, 50}, {0, 50},    {49, 50},        {50, 50},
                 {75, 75},        {100, 100}, {101, 100}, {INT32_MAX, 100}};
    for (const auto& c : cases) {
        auto stored = NewProfile("Speedy");
        stored->gameSpeed = c.stored;
        WriteProfile(0, *stored);
        auto p = std::make_unique<PlayerProfile>();
        // An odd speed does not make the file damaged. It loads with 1 as usual, and only this one
        // value is moved to the nearer limit.
        ASSERT_EQ(playerprofile_LoadProfile(p.get(), "Profile00.ppr"), 1) << c.stored;
        EXPECT_EQ(p->gameSpeed, c.read) << c.stored;
    }
}
