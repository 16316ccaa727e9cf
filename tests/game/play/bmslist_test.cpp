// The mission list reader: folders of saved games and maps read into the
// list in the listing's order, the filters, damaged files and names that
// would leave the folder, and the sort comparisons of the save and load
// windows. The previews, which the renderer makes, are tried where it is
// linked (tests/game/whole/play/bmslistpreview_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/play/bmslist.h"
#include "shared/core/filesearch.h"
#include "shared/data/objdef.h"
#include "support/bmslist_fixture.h"

namespace {

using namespace bmstest;

// Gives these tests their own suite name over the shared fixture. BmsListCompareTest builds on it
// too and calls its SetUp before adding a list made by hand.
class BmsListTest : public BmsListFixture {};

// A folder below the top one: "..", the files in name order, then the
// sub-folders; with filter 1 the map among the saved games is left out.
TEST_F(BmsListTest, AFolderListsDotsFilesAndFoldersInListingOrder) {
    std::filesystem::create_directories("games/older");
    // The files are made in the order b, a, c, so the sorted result cannot come from the order of
    // creation.
    for (const char* name : {"b.bms", "a.bms", "c.bms"}) Copy(kSaved, std::string("games/") + name);
    Copy(kSkirmish, "games/map.bms");
    const MissionList* list = bmslist_ReadFolder("games", BMSLOAD_FILTER_SAVEDGAMES, 0);
    ASSERT_EQ(Names(list), (std::vector<std::string>{"..", "a.bms", "b.bms", "c.bms", "older"})) << AllReports();
    EXPECT_FALSE(SawAnyBelow3()) << AllReports();

    // Places 0 and 4 are ".." and "older". Combining the four numbers with OR gives 0 just when
    // each of them is 0, so one check covers them.
    for (int i : {0, 4}) {
        const MissionListEntry& e = list->entries[i];
        EXPECT_EQ(e.valid, 1);
        EXPECT_EQ(e.folder, 1);
        EXPECT_EQ(e.path[0], '\0');
        EXPECT_EQ(e.flags | e.kestDef | e.fileTime[0] | e.fileTime[1], 0u) << "a folder has only its name";
    }
    MapHeader h;
    // The expected values are read straight from the header of the map the copies are compared
    // with, so the test does not need to know the numbers in it.
    ASSERT_TRUE(bmsload_ReadHeader("maps/Ember Hollow.bms", &h, nullptr, BMSLOAD_FILTER_ANY));
    FileListEntry* files = nullptr;
    // The plain listing has 6 entries against the reader's 5, because it does not look inside the
    // files and still holds map.bms. The two agree in their places up to c.bms, which is why index
    // 1 may be used for a.bms in both.
    ASSERT_EQ(bmslist_ListFolder("games", &files), 6);
    const MissionListEntry& a = list->entries[1];
    // The path is joined with a backslash, though the folder was made and listed with the host's
    // own calls.
    EXPECT_STREQ(a.path, "games\\a.bms");
    EXPECT_EQ(a.valid, 1);
    EXPECT_EQ(a.folder, 0);
    EXPECT_EQ(a.flags, h.flags);
    EXPECT_EQ(a.kestDef, h.kestDef);
    EXPECT_EQ(a.width, (int32_t)h.width);
    EXPECT_EQ(a.missionType, h.missionType);
    EXPECT_EQ(a.nameText, h.nameText);
    EXPECT_NE(a.checksum, 0u);
    EXPECT_EQ(a.preview, nullptr);
    // The file time is the listing's.
    EXPECT_STREQ(files[1].name, "a.bms");
    // fileTime[1] is the high half and fileTime[0] the low half of the 64-bit time in the listing.
    // CompareDates relies on the same order of the halves.
    EXPECT_EQ(((uint64_t)a.fileTime[1] << 32) | a.fileTime[0], files[1].lastWrite);
    EXPECT_NE(files[1].lastWrite, 0u);
    // The caller owns the listing and frees it, after the last use of files[1].
    file_FreeFileList(&files);
}

TEST_F(BmsListTest, FiltersChooseMapsSavedGamesOrBoth) {
    std::filesystem::create_directory("mixed");
    Copy(kSaved, "mixed/game.bms");
    Copy(kSkirmish, "mixed/map.bms");
    // One saved game and one map lie in the same folder. Each filter must still let ".." through,
    // as it is not a file that could be judged by its header.
    struct Case {
        int filter;
        std::vector<std::string> names;
    } cases[] = {{BMSLOAD_FILTER_MAPS, {"..", "map.bms"}},
                 {BMSLOAD_FILTER_SAVEDGAMES, {"..", "game.bms"}},
                 {BMSLOAD_FILTER_ANY, {"..", "game.bms", "map.bms"}}};
    for (const Case& c : cases) EXPECT_EQ(Names(bmslist_ReadFolder("mixed", c.filter, 0)), c.names) << c.filter;
    // No folder: an empty list.
    EXPECT_EQ(bmslist_ReadFolder(nullptr, BMSLOAD_FILTER_ANY, 0)->count, 0);
}

// The top folders get no "..": the listing adds it only below them.
TEST_F(BmsListTest, TheMapFolderHasNoDots) {
    // Both files of the folder are expected, the saved game and the map, since this filter takes
    // either kind.
    EXPECT_EQ(Names(bmslist_ReadFolder("maps", BMSLOAD_FILTER_ANY, 0)), (std::vector<std::string>{kSaved, kSkirmish}));
}

// A damaged or cut file, and a file whose name would reach outside the
// folder, are left out; the rest of the folder is read.
TEST_F(BmsListTest, BadFilesAndNamesLeavingTheFolderAreLeftOut) {
    std::filesystem::create_directory("some");
    Copy(kSkirmish, "some/a.bms");
    Copy(kSkirmish, "some/z.bms");
    std::vector<uint8_t> file = ReadBytes(std::string("maps/") + kSkirmish);
    // The same first 1032 bytes are written twice, once as they were cut and once after FixCrc.
    // The second copy is there so that a cut file is refused for its missing contents and not just
    // for its checksum.
    WriteBytes("some/cut.bms", std::vector<uint8_t>(file.begin(), file.begin() + 16 + 16 + 1000));
    std::vector<uint8_t> cut(file.begin(), file.begin() + 16 + 16 + 1000);
    FixCrc(cut);
    WriteBytes("some/cutfixed.bms", cut);
    WriteBytes("some/empty.bms", {});
    // Where the backslash is an ordinary character in file names, this makes a file inside "some"
    // whose name is literally "..\escape.bms". The reader treats the backslash as a separator, so
    // using that name would lead out of the folder.
    Copy(kSkirmish, "some/..\\escape.bms");
    const MissionList* list = bmslist_ReadFolder("some", BMSLOAD_FILTER_ANY, 0);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"..", "a.bms", "z.bms"}));
    EXPECT_TRUE(Saw("..\\escape.bms leaves the folder", ERROR_LEVEL_WARNING)) << AllReports();
    // Leaving a file out counts as a warning at most; nothing is reported at the error level, and
    // a.bms and z.bms on either side of the bad ones are still listed.
    EXPECT_FALSE(testsupport::ReportCapture::SawAnyAtOrBelow(ERROR_LEVEL_ERROR)) << AllReports();
}

TEST_F(BmsListTest, PlainNames) {
    struct Case {
        const char* name;
        int plain;
    } cases[] = {{"map.bms", 1}, {"Twin Fords.bms", 1}, {"..bms", 1},    {"", 0},          {".", 0},
                 {"..", 0},      {"a/b.bms", 0},        {"a\\b.bms", 0}, {"..\\x.bms", 0}, {"/x.bms", 0},
                 {"c:x.bms", 0}, {"\\x.bms", 0}};
    // A plain name has no folder part at all, so "a/b.bms" is refused even though it would stay
    // inside. Of the names made of dots just "." and ".." are refused, while "..bms" is a normal
    // file name. The colon is refused as well, because "c:x.bms" names a drive.
    for (const Case& c : cases) EXPECT_EQ(bmslist_IsPlainName(c.name), c.plain) << c.name;
    EXPECT_EQ(bmslist_IsPlainName(nullptr), 0);
}

// A list made by hand: two folders and four files, with the values each
// comparison reads.
class BmsListCompareTest : public BmsListTest {
protected:
    // A failed ASSERT here ends the setup, and GoogleTest then skips the test body, so no test
    // runs with half a list.
    void SetUp() override {
        BmsListTest::SetUp();
        const ObjDef* k1 = objdef_GetObjDefByIndex(0);
        const ObjDef* k2 = objdef_GetObjDefByIndex(1);
        ASSERT_TRUE(k1 && k2);
        // kestLow's name sorts before kestHigh's.
        bool lowFirst = strcasecmp(k1->name, k2->name) < 0;
        // The ids are chosen by comparing names, not by index, so the expected order holds
        // whichever of the two definitions comes first in the data.
        kestLow = (uint16_t)(lowFirst ? k1 : k2)->id;
        kestHigh = (uint16_t)(lowFirst ? k2 : k1)->id;
        // The entries start zeroed, so the folders keep 0 for mission, campaign, kest and time.
        // The size must be final before list takes the address of the data, since a later resize
        // could move it.
        entries.resize(6);
        auto file = [&](int i, const char* name, uint16_t mission, uint16_t campaign, uint16_t kest, uint32_t high,
                        uint32_t low) {
            MissionListEntry& e = entries[(size_t)i];
            strcpy(e.name, name);
            e.valid = 1;
            e.missionIndex = mission;
            e.campaign = campaign;
            e.kestDef = kest;
            e.fileTime[0] = low;
            e.fileTime[1] = high;
        };
        // A folder differs from a file by this flag alone as far as the comparisons can tell; its
        // other values stay 0.
        auto folder = [&](int i, const char* name) {
            strcpy(entries[(size_t)i].name, name);
            entries[(size_t)i].valid = entries[(size_t)i].folder = 1;
        };
        folder(0, "..");
        // The places matter, because the pair tests name entries by these numbers: folders at 0
        // and 2, files at 1, 3, 4 and 5. delta and alpha share the high word 9 but not the low
        // word, and delta and Charlie share campaign and kest.
        file(1, "delta.bms", 3, 1, kestHigh, 9, 0);
        folder(2, "Archive");
        file(3, "alpha.bms", 1, 0, kestLow, 9, 500);
        file(4, "Charlie.bms", 2, 1, kestHigh, 10, 0);
        // The low word is as large as it can be while the high word 8 is the smallest of the
        // files, so a comparison that looked at the low word first would put this file last. Its
        // kest of 0 stands for none.
        file(5, "bravo.bms", 5, 1, 0, 8, 0xFFFFFFFFu);
        list = {6, 6, entries.data()};
        // The name function is kept outside the fixture, so it is set again for each test; the
        // test that sets it to null cannot affect the others.
        bmslist_SetCampaignNames(CampaignName);
    }
    // The names run against the index order and differ in case: "eta" comes before "Zeta" only
    // when case is ignored, as a capital Z has the lower code. So campaign 1 must sort before
    // campaign 0.
    static const char* CampaignName(int index) { return index == 0 ? "Zeta" : index == 1 ? "eta" : "Other"; }

    // The item borrows the name from entries and carries the index by which the comparison finds
    // the other values in list.
    MissionListItem Item(int index) const { return {entries[(size_t)index].name, index}; }
    // Returns 1 when a stands before b, with direction 1 for ascending and 0 for descending.
    int Compare(BmsListCompareFn fn, int a, int b, int direction) {
        MissionListItem ia = Item(a), ib = Item(b);
        return fn(&ia, &ib, direction, &list);
    }
    // The windows' exchange sort: b's item comes to a's place when it stands before it.
    std::vector<std::string> Sorted(BmsListCompareFn fn, int direction) {
        std::vector<MissionListItem> items;
        for (int i = 0; i < list.count; i++) items.push_back(Item(i));
        // The comparisons may answer 1 for a pair both ways round, for example with equal names,
        // which std::sort does not allow. This exchange sort makes a fixed number of passes and so
        // ends whatever they answer. A folder and a file compare as 0, so an exchange is always
        // between two of a kind.
        for (size_t a = 0; a < items.size(); a++)
            for (size_t b = a + 1; b < items.size(); b++)
                if (fn(&items[b], &items[a], direction, &list)) std::swap(items[a], items[b]);
        std::vector<std::string> names;
        for (const MissionListItem& i : items) names.push_back(i.text);
        return names;
    }

    std::vector<MissionListEntry> entries;
    // Points into entries, so it is good only as long as that vector keeps its storage.
    MissionList list{};
    uint16_t kestLow = 0, kestHigh = 0;
};

TEST_F(BmsListCompareTest, PairsInBothDirections) {
    struct Case {
        const char* what;
        BmsListCompareFn fn;
        int a, b;
        int ascending, descending;
    } cases[] = {
        {"names, case ignored", bmslist_CompareNames, 3, 5, 1, 0},
        {"names, case ignored (upper)", bmslist_CompareNames, 4, 1, 1, 0},
        {"equal names stand before", bmslist_CompareNames, 3, 3, 1, 1},
        {"names of two folders", bmslist_CompareNames, 0, 2, 1, 0},
        {"mission index", bmslist_CompareMissionIndex, 4, 1, 1, 0},
        {"equal mission index", bmslist_CompareMissionIndex, 1, 1, 0, 0},
        {"campaign names", bmslist_CompareCampaigns, 1, 3, 1, 0},
        {"same campaign: mission index ascending", bmslist_CompareCampaigns, 4, 1, 1, 1},
        {"same campaign: later mission", bmslist_CompareCampaigns, 1, 4, 0, 1},
        {"kest names", bmslist_CompareKests, 3, 1, 1, 0},
        {"no kest sorts first", bmslist_CompareKests, 5, 3, 1, 0},
        {"same kest: mission index", bmslist_CompareKests, 4, 1, 1, 1},
        {"dates by the high word", bmslist_CompareDates, 5, 1, 1, 0},
        {"same high word: by name", bmslist_CompareDates, 3, 1, 1, 0},
        {"same high word, later low word: still by name", bmslist_CompareDates, 1, 3, 0, 1},
    };
    // Descending is not simply the opposite of ascending. For two files of the same campaign, 4
    // against 1 and 1 against 4 both give 1 when descending, so the mission index orders them in
    // the ascending direction only. Equal names give 1 in both directions, and equal mission
    // indexes 0.
    for (const Case& c : cases) {
        EXPECT_EQ(Compare(c.fn, c.a, c.b, 1), c.ascending) << c.what;
        EXPECT_EQ(Compare(c.fn, c.a, c.b, 0), c.descending) << c.what;
    }
}

// A folder and a file never change places; null items and indexes outside
// the list give each comparison's own answer.
TEST_F(BmsListCompareTest, FoldersAndFilesKeepTheirPlaces) {
    for (BmsListCompareFn fn : {bmslist_CompareNames, bmslist_CompareMissionIndex, bmslist_CompareCampaigns,
                                bmslist_CompareKests, bmslist_CompareDates})
        for (int direction : {0, 1}) {
            EXPECT_EQ(Compare(fn, 0, 3, direction), 0);
            EXPECT_EQ(Compare(fn, 3, 0, direction), 0);
            EXPECT_EQ(Compare(fn, 2, 5, direction), 0);
            // The list has 6 entries, so 6 is the first index past its end and -1 lies before its
            // start.
            MissionListItem a = Item(3), outside{"x", 6}, negative{"x", -1};
            EXPECT_EQ(fn(&a, &outside, direction, &list), 0);
            EXPECT_EQ(fn(&negative, &a, direction, &list), 0);
            // A missing second item is where the comparisons differ: CompareNames answers 1 and
            // the other four answer 0.
            EXPECT_EQ(fn(&a, nullptr, direction, &list), fn == bmslist_CompareNames);
        }
}

TEST_F(BmsListCompareTest, SortsKeepEveryPlacesKind) {
    struct Case {
        const char* what;
        BmsListCompareFn fn;
        int direction;
        std::vector<std::string> names;
    } cases[] = {
        {"names up", bmslist_CompareNames, 1, {"..", "alpha.bms", "Archive", "bravo.bms", "Charlie.bms", "delta.bms"}},
        {"names down",
         bmslist_CompareNames,
         0,
         {"Archive", "delta.bms", "..", "Charlie.bms", "bravo.bms", "alpha.bms"}},
        {"missions up",
         bmslist_CompareMissionIndex,
         1,
         {"..", "alpha.bms", "Archive", "Charlie.bms", "delta.bms", "bravo.bms"}},
        {"missions down",
         bmslist_CompareMissionIndex,
         0,
         {"..", "bravo.bms", "Archive", "delta.bms", "Charlie.bms", "alpha.bms"}},
        {"campaigns up",
         bmslist_CompareCampaigns,
         1,
         {"..", "Charlie.bms", "Archive", "delta.bms", "bravo.bms", "alpha.bms"}},
        {"dates up", bmslist_CompareDates, 1, {"..", "bravo.bms", "Archive", "alpha.bms", "delta.bms", "Charlie.bms"}},
        {"dates down",
         bmslist_CompareDates,
         0,
         {"Archive", "Charlie.bms", "..", "delta.bms", "alpha.bms", "bravo.bms"}},
    };
    // In each expected list the folders are at places 0 and 2. Sorting campaigns upward gives the
    // "eta" files by mission, Charlie 2, delta 3, bravo 5, and then alpha of "Zeta". The folders
    // change places when sorted downward by name or date, but not by mission, where both hold 0
    // and equal values give 0.
    for (const Case& c : cases) EXPECT_EQ(Sorted(c.fn, c.direction), c.names) << c.what;
}

// Without the front end's names every campaign is the same: mission index decides.
TEST_F(BmsListCompareTest, WithoutCampaignNamesTheMissionIndexDecides) {
    bmslist_SetCampaignNames(nullptr);
    // alpha has mission 1 and delta 3, so alpha now stands first. With the names set this pair
    // goes the other way, since delta's "eta" comes before alpha's "Zeta".
    EXPECT_EQ(Compare(bmslist_CompareCampaigns, 3, 1, 1), 1);
    EXPECT_EQ(Compare(bmslist_CompareCampaigns, 1, 3, 1), 0);
}

}  // namespace
