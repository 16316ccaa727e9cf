// The demo data set's texts, descriptions, team colours and campaigns load
// through the real readers under the game's reporter flags: any level-1
// report fails the test. The campaign files are written back and must come
// out as they are stored.
#include <gtest/gtest.h>

#include <unistd.h>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/text.h"
#include "shared/data/campaign.h"
#include "shared/data/campaignfile.h"
#include "shared/data/desc.h"
#include "shared/data/team.h"
#include "support/report_capture.h"
#include "support/temp_folder.h"

namespace {

// Binary mode keeps line ends as they are, so two files compare byte for byte. A file that cannot
// be opened gives an empty string, the same as an empty file.
std::string ReadAll(const std::string& path) {
    std::string out;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    fclose(f);
    return out;
}

class DemoTexts : public ::testing::Test {
protected:
    void SetUp() override {
        char cwd[PATH_MAX];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        old = cwd;
        data = std::string(ORU_SOURCE_DIR) + "/data";
        // The readers are given relative paths such as teamcolors.tab, so the test runs inside the
        // data folder. TearDown goes back to the old one.
        ASSERT_EQ(chdir(data.c_str()), 0);
        // The game's flags; the log goes to a folder of the test's own, not into the data.
        reports.Start(ERROR_GAME_FLAGS, (logFolder / "errors.txt").c_str(), "demo data");
        file_Init(nullptr);
    }
    void TearDown() override {
        campaign_Shutdown();
        desc_Shutdown();
        text_Shutdown();
        file_Shutdown();
        EXPECT_EQ(chdir(old.c_str()), 0);
        // The reports are read after the shutdowns, so an error raised while closing counts too.
        // Milder levels pass.
        for (const testsupport::SeenReport& r : reports.Reports())
            if (r.level == ERROR_LEVEL_ERROR) ADD_FAILURE() << "level-1 report: " << r.message;
        if (reports.QuitCalls()) ADD_FAILURE() << "the reporter asked to quit";
    }
    std::string old, data;
    // Declared before reports and therefore destroyed after it: the folder with the log outlives
    // the capture that uses it.
    testsupport::TempFolder logFolder{"oru_demotexts"};
    testsupport::ReportCapture reports;
};

TEST_F(DemoTexts, TextsDescriptionsColoursAndCampaignsLoad) {
    text_SetLanguage(0);
    EXPECT_EQ(text_SetDebugMode(0), TEXT_COUNT);
    const char* languages[] = {"English", "French", "Italian", "German", "Spanish", "Chinese", "Japanese", "Korean"};
    for (int i = 0; i < TEXT_LANGUAGES; i++) EXPECT_STREQ(text_GetLanguageName(i), languages[i]);
    for (int id = 0; id < TEXT_COUNT; id++) {
        ASSERT_NE(text_GetRawText(id), nullptr) << id;
        EXPECT_NE(text_GetRawText(id)[0], 0) << "text " << id << " is empty";
    }
    // Texts the engine formats keep the markers its callers fill in.
    EXPECT_NE(strstr(text_GetText(256), "%1"), nullptr);
    // Text 256 needs both markers, and text 257 needs a place for an eight-digit hexadecimal
    // number.
    EXPECT_NE(strstr(text_GetText(256), "%2"), nullptr);
    EXPECT_NE(strstr(text_GetText(257), "%08X"), nullptr);

    EXPECT_GT(desc_Init(0), 0);
    // The check reads the id in the result, not the pointer: an id of 0 counts as no description
    // found.
    for (int id : {265, 266, 267, 268, 269, 270, 271, 272, 352, 359, 360, 406, 407, 408})
        EXPECT_NE(desc_GetByID(id)->id, 0) << id;

    // Zeroing first means that no colour left from before can pass; each value must have been set
    // by the calls below.
    memset(team_Colors, 0, sizeof team_Colors);
    team_Init();
    EXPECT_EQ(team_ReadTeamColors("teamcolors.tab"), 1);
    for (int t = 0; t < TEAM_COLOR_COUNT; t++) EXPECT_NE(team_Colors[t], 0u) << t;

    EXPECT_EQ(campaign_Init(), 1);
    const char* prefixes[] = {"qm-", "jt-", "vq-"};
    for (int c = 0; c < CAMPAIGN_COUNT; c++) {
        const CampaignMissionList* list = campaign_GetCampaign(c);
        // Must come before the loop, which assumes 12 missions. File names count from 1 and the
        // array from 0: missions[0] of the first campaign is qm-1.bms, missions[11] of the last is
        // vq-12.bms.
        ASSERT_EQ(list->missionCount, 12) << c;
        for (int m = 0; m < 12; m++)
            EXPECT_EQ(std::string(list->missions[m].bmsName), prefixes[c] + std::to_string(m + 1) + ".bms");
    }
}

TEST_F(DemoTexts, CampaignFilesWriteBackAsStored) {
    testsupport::TempFolder folder("oru_demo");
    std::string out = folder.String();
    const char* files[] = {"maps/Quelmoor/QM Campaign.cxt", "maps/Jevra Tessmund/JT Campaign.cxt",
                           "maps/Vossan Quorath/VQ Campaign.cxt"};
    for (const char* file : files) {
        CampaignMissionList list;
        campaignfile_Read(&list, file);
        // The read returns 1 even for a missing file, so the mission count is what shows that the
        // file was found.
        ASSERT_GT(list.missionCount, 0) << file;
        // The copy goes to a temporary folder, so the stored file is read but not overwritten.
        std::string written = out + "/back.cxt";
        ASSERT_EQ(campaignfile_Write(&list, written.c_str()), 1);
        EXPECT_EQ(ReadAll(written), ReadAll(data + "/" + file)) << file;
    }
}

}  // namespace
