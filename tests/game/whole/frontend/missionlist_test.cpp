// The front end's mission list: a map's header values and preview in a
// record, folders read in listing order with every entry keeping its place,
// the array kept for a smaller folder, and the twelve missions of a campaign
// with their titles. The previews are made by the program (it fills the
// missions' import table with the renderer's texture maker).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "game/frontend/missionlist.h"
#include "shared/render/d3d.h"
#include "shared/render/texturemgr.h"
#include "support/bms_fixture.h"
#include "support/child_process.h"

namespace {

using namespace bmstest;

class MissionListTest : public BmsTest {
protected:
    void SetUp() override {
        BmsTest::SetUp();
        setenv("ORU_HEADLESS", "1", 1);
        ASSERT_EQ(d3d_Init(nullptr, 0, 0, 0, 0), 1) << AllReports();
    }
    void TearDown() override {
        frontend_FreeMissionList();
        d3d_Shutdown();
        BmsTest::TearDown();
    }

    // The skirmish map with its header changed, written as path.
    static void WriteMap(const std::string& path, const std::function<void(MapHeader*)>& change) {
        std::vector<Chunk> chunks = MapChunks(kSkirmish);
        Chunk* hdr = Find(chunks, BMS_ID_HDR0);
        ASSERT_NE(hdr, nullptr);
        static MapHeader h;
        ASSERT_TRUE(bmsformat_DecodeHeader(hdr->body.data(), (uint32_t)hdr->body.size(), hdr->version, &h));
        change(&h);
        hdr->body.assign(BMS_HEADER_SIZE, 0);
        bmsformat_EncodeHeader(&h, hdr->body.data());
        hdr->version = 2;
        WriteBytes(path, Join(chunks));
    }
    static void Copy(const char* from, const std::string& to) {
        std::filesystem::copy_file(std::string("maps/") + from, to);
    }
    static std::vector<std::string> Names() {
        std::vector<std::string> names;
        const FrontEndMissionList* list = frontend_GetMissionList();
        for (int i = 0; i < list->count; i++) names.push_back(list->missions[i].name);
        return names;
    }
    static uint32_t Texel(TmTexture* t, int x, int y) {
        D3DLOCKED_RECT locked{};
        if (t->texture->LockRect(0, &locked, nullptr, 0) != D3D_OK) return 0xDEADBEEFu;
        uint32_t p;
        memcpy(&p, (const uint8_t*)locked.pBits + (size_t)y * locked.Pitch + 4 * x, 4);
        t->texture->UnlockRect(0);
        return p;
    }
};

TEST_F(MissionListTest, AHeaderBecomesARecordWithItsPreview) {
    WriteMap("maps/pix.bms", [](MapHeader* h) {
        h->flags = 0x4 | 0x8;
        h->preview[0] = 0xFF000000u;
        h->preview[1] = 0xFF010203u;
        h->preview[2] = 0x80123456u;
        h->preview[127 * 128 + 127] = 0xFF000000u;
        h->textureSet = 3;
        h->minPlayers = 2;
        h->maxPlayers = 4;
        h->width = 96;
        h->height = 64;
        h->nameText = 11;
        h->descriptionText = 12;
        h->objectiveText = 13;
        h->areaText = 14;
        h->troopTransfer[1] = 7;
        h->teamGroupings = 5;
        h->teams[3] = MapHeaderTeam{1, 0xFFFE, 300, 2, 0, {}};
    });
    uint32_t checksum = 0;
    ASSERT_TRUE(bmsload_ReadHeader("maps/pix.bms", nullptr, &checksum, BMSLOAD_FILTER_ANY));
    FrontEndMission r;
    memset(&r, 0x5A, sizeof r);
    EXPECT_EQ(frontend_ReadMissionHeader("maps/pix.bms", &r), 1);
    EXPECT_STREQ(r.name, "pix.bms");
    EXPECT_STREQ(r.path, "maps/pix.bms");
    EXPECT_EQ(r.valid, 1);
    EXPECT_EQ(r.isFolder, 0);
    EXPECT_EQ(r.mapFlags, FRONTEND_MAP_SINGLE_PLAY | FRONTEND_MAP_MULTIPLAYER);
    EXPECT_EQ(r.climate, 3);
    EXPECT_EQ(r.value2, 2);
    EXPECT_EQ(r.playerPositions, 4);
    EXPECT_EQ(r.width, 96);
    EXPECT_EQ(r.height, 64);
    EXPECT_EQ(r.titleText, 11);
    EXPECT_EQ(r.descriptionText, 12);
    EXPECT_EQ(r.secondText, 13);
    EXPECT_EQ(r.thirdText, 14);
    EXPECT_EQ(r.value10, 7);
    EXPECT_EQ(r.value11, 5u);
    EXPECT_EQ(r.extra, checksum);
    EXPECT_EQ(r.starts[3].attributes, 1u);
    EXPECT_EQ(r.starts[3].value1, -2) << "signed values are widened with their sign";
    EXPECT_EQ(r.starts[3].value2, 300);
    EXPECT_EQ(r.starts[3].value3, 2);

    ASSERT_NE(r.preview, nullptr);
    EXPECT_STREQ(r.preview->name, "m_pix.bms");
    struct Case {
        int x, y;
        uint32_t want;
    } cases[] = {{0, 0, 0x00000000u},  // exactly 0xFF000000: transparent
                 {1, 0, 0xFF010203u},  // near black stays
                 {2, 0, 0xFF123456u},  // alpha forced
                 {127, 127, 0x00000000u}};
    for (const Case& c : cases) EXPECT_EQ(Texel(r.preview, c.x, c.y), c.want) << c.x << "," << c.y;
    tmtexture_Release(r.preview);

    // A file that cannot be read: its name and path, nothing else.
    memset(&r, 0x5A, sizeof r);
    EXPECT_EQ(frontend_ReadMissionHeader("maps/none.bms", &r), 1);
    EXPECT_STREQ(r.name, "none.bms");
    EXPECT_EQ(r.valid, 0);
    EXPECT_EQ(r.preview, nullptr);
    EXPECT_EQ(r.width, 0);
}

// Three maps, two sub-folders and the ".." the listing adds below the top
// folders: six records in listing order, previews only for the maps.
TEST_F(MissionListTest, AFolderGivesARecordPerEntryInListingOrder) {
    std::filesystem::create_directories("maps/pack/first");
    std::filesystem::create_directories("maps/pack/second");
    for (const char* name : {"c.bms", "a.bms", "b.bms"}) Copy(kSkirmish, std::string("maps/pack/") + name);
    frontend_ReadMissionList("maps/pack");
    ASSERT_EQ(Names(), (std::vector<std::string>{"..", "a.bms", "b.bms", "c.bms", "first", "second"}));
    const FrontEndMissionList* list = frontend_GetMissionList();
    for (int i = 0; i < list->count; i++) {
        const FrontEndMission& m = list->missions[i];
        bool map = i >= 1 && i <= 3;
        EXPECT_EQ(m.valid, 1) << i;
        EXPECT_EQ(m.isFolder, map ? 0 : 1) << i;
        EXPECT_EQ(m.preview != nullptr, map) << i;
    }
    EXPECT_STREQ(list->missions[2].path, "maps/pack\\b.bms");
    EXPECT_FALSE(SawAnyBelow3()) << AllReports();
}

// A cut map and a name that would leave the folder keep their places unread.
TEST_F(MissionListTest, BadMapsKeepTheirPlaces) {
    std::filesystem::create_directories("maps/bad");
    Copy(kSkirmish, "maps/bad/a.bms");
    std::vector<uint8_t> file = ReadBytes(std::string("maps/") + kSkirmish);
    WriteBytes("maps/bad/b.bms", std::vector<uint8_t>(file.begin(), file.begin() + 5000));
    Copy(kSkirmish, "maps/bad/c.bms");
    Copy(kSkirmish, "maps/bad/..\\d.bms");
    frontend_ReadMissionList("maps/bad");
    ASSERT_EQ(Names(), (std::vector<std::string>{"..", "..\\d.bms", "a.bms", "b.bms", "c.bms"}));
    const FrontEndMissionList* list = frontend_GetMissionList();
    const int valid[] = {1, 0, 1, 0, 1};
    for (int i = 0; i < list->count; i++) {
        EXPECT_EQ(list->missions[i].valid, valid[i]) << i;
        EXPECT_EQ(list->missions[i].preview != nullptr, i == 2 || i == 4) << i;
    }
    EXPECT_TRUE(Saw("..\\d.bms leaves the folder", ERROR_LEVEL_WARNING)) << AllReports();
    EXPECT_FALSE(testsupport::ReportCapture::SawAnyAtOrBelow(ERROR_LEVEL_ERROR)) << AllReports();
}

// The array grows for a larger folder and is kept for a smaller one; the
// previews of the records before are released on every refill.
TEST_F(MissionListTest, ASmallerFolderAfterALargerKeepsTheCapacity) {
    std::filesystem::create_directories("maps/large");
    std::filesystem::create_directories("maps/small");
    for (int i = 0; i < 4; i++) Copy(kSkirmish, "maps/large/m" + std::to_string(i) + ".bms");
    Copy(kSkirmish, "maps/small/only.bms");
    frontend_ReadMissionList("maps/large");
    const FrontEndMissionList* list = frontend_GetMissionList();
    ASSERT_EQ(list->count, 5);
    EXPECT_EQ(list->capacity, 5);
    TmTexture* held = list->missions[1].preview;
    ASSERT_NE(held, nullptr);
    ASSERT_EQ(held->refs, 1);
    held->refs++;  // held here too, to see the list let its own go
    const FrontEndMission* array = list->missions;

    frontend_ReadMissionList("maps/small");
    EXPECT_EQ(list->count, 2);
    EXPECT_EQ(list->capacity, 5);
    EXPECT_EQ(list->missions, array);
    EXPECT_EQ(held->refs, 1) << "the refill released the preview";
    EXPECT_EQ(tmtexture_Release(held), 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"..", "only.bms"}));

    frontend_ReadMissionList(nullptr);
    EXPECT_EQ(list->count, 0);
    EXPECT_EQ(list->capacity, 5);
    frontend_FreeMissionList();
    EXPECT_EQ(list->missions, nullptr);
    EXPECT_EQ(list->capacity, 0);
}

// Missions 1 to 3 of a campaign: a title in the map's strings, a title id
// the strings lack, and no title id; the rest of the twelve are missing.
// Without a title the QM campaign shows nothing, the others the file name.
TEST_F(MissionListTest, CampaignMissionsAndTheirTitles) {
    struct Case {
        int faction;
        const char* folder;
        const char* prefix;
        std::vector<std::string> titles;
    } cases[] = {
        {0, "maps/Quelmoor", "qm-", {"Twin Fords", "", ""}},
        {1, "maps/Jevra Tessmund", "jt-", {"Twin Fords", "jt-2.bms", "jt-3.bms"}},
        {2, "maps/Vossan Quorath", "vq-", {"Twin Fords", "vq-2.bms", "vq-3.bms"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.faction);
        std::filesystem::create_directories(c.folder);
        std::string base = std::string(c.folder) + "/" + c.prefix;
        Copy(kSkirmish, base + "1.bms");
        WriteMap(base + "2.bms", [](MapHeader* h) { h->nameText = 60000; });
        WriteMap(base + "3.bms", [](MapHeader* h) { h->nameText = 0; });
        frontend_LoadCampaignMissions(c.faction);
        const FrontEndMissionList* list = frontend_GetMissionList();
        ASSERT_EQ(list->count, FRONTEND_CAMPAIGN_MISSIONS);
        EXPECT_GE(list->capacity, FRONTEND_CAMPAIGN_MISSIONS);
        for (int m = 0; m < FRONTEND_CAMPAIGN_MISSIONS; m++) {
            std::string file = std::string(c.prefix) + std::to_string(m + 1) + ".bms";
            EXPECT_EQ(list->missions[m].name, file);
            EXPECT_EQ(list->missions[m].valid, m < 3 ? 1 : 0) << m;
            // A missing map has no title either.
            std::string title = m < 3 ? c.titles[(size_t)m] : c.faction == 0 ? "" : file;
            EXPECT_EQ(frontend_GetCampaignMissionTitle(c.faction, m), title) << m;
        }
    }
    EXPECT_FALSE(SawAnyBelow3()) << AllReports();
    // The other factions' tables are kept.
    EXPECT_STREQ(frontend_GetCampaignMissionTitle(1, 1), "jt-2.bms");
    EXPECT_STREQ(frontend_GetCampaignMissionTitle(3, 0), "");

    frontend_LoadCampaignMissions(3);
    EXPECT_TRUE(Saw("Unknown Campaign", ERROR_LEVEL_ERROR)) << AllReports();
    EXPECT_EQ(frontend_GetMissionList()->count, 0);
}

// The demo campaigns as mapmaker writes them into the run folder: every one
// of the twelve missions of each campaign is there, read as valid, with a
// title of its own from its string table.
TEST_F(MissionListTest, TheRunFoldersCampaignsHaveEveryMissionWithItsTitle) {
    std::filesystem::path run = testsupport::BuildFolder() / "run" / "maps";
    if (!std::filesystem::exists(run / "Quelmoor" / "qm-1.bms")) GTEST_SKIP() << "the run folder is not laid out";
    const char* folders[] = {"Quelmoor", "Jevra Tessmund", "Vossan Quorath"};
    for (int c = 0; c < 3; c++) {
        SCOPED_TRACE(folders[c]);
        std::filesystem::copy(run / folders[c], std::filesystem::path("maps") / folders[c],
                              std::filesystem::copy_options::recursive);
        frontend_LoadCampaignMissions(c);
        const FrontEndMissionList* list = frontend_GetMissionList();
        ASSERT_EQ(list->count, FRONTEND_CAMPAIGN_MISSIONS);
        std::set<std::string> titles;
        for (int m = 0; m < FRONTEND_CAMPAIGN_MISSIONS; m++) {
            EXPECT_EQ(list->missions[m].valid, 1) << m;
            std::string title = frontend_GetCampaignMissionTitle(c, m);
            EXPECT_FALSE(title.empty()) << m;
            EXPECT_EQ(title.find(".bms"), std::string::npos) << title;
            titles.insert(title);
        }
        EXPECT_EQ(titles.size(), (size_t)FRONTEND_CAMPAIGN_MISSIONS);
    }
    EXPECT_FALSE(SawAnyBelow3()) << AllReports();
}

}  // namespace
