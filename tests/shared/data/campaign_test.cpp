// The three faction campaigns: loading, a missing file, the selection.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "shared/core/file.h"
#include "shared/data/campaign.h"
#include "support/report_capture.h"
#include "support/temp_folder.h"

namespace {

// ASSERT_NE leaves this helper alone, not the test that called it: a failed open marks the test
// failed, yet the caller goes on. The folders come first because fopen creates none.
void Write(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

class Campaigns : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.Enter());
        file_Init(nullptr);
    }
    void TearDown() override {
        // The campaigns go before the file layer, the reverse of the order in which a test starts
        // them.
        campaign_Shutdown();
        file_Shutdown();
    }
    testsupport::TempFolder folder{"oru_campaign"};
};

TEST_F(Campaigns, MissingSecondFileLeavesItsRecordEmpty) {
    // Mission numbers index the array from 0, so BeginMission 1 fills missions[1]. The file of
    // campaign 1 is left out, and campaign 2 must still load after that gap.
    Write("maps/Quelmoor/QM Campaign.cxt", "NumMissions 2\nBeginMission 1\n  BMSName \"qm-2.bms\"\nEndMission 1\n");
    Write("maps/Vossan Quorath/VQ Campaign.cxt", "NumMissions 5\n");
    testsupport::ReportCapture capture;
    EXPECT_EQ(campaign_Init(), 1);
    EXPECT_EQ(campaign_GetCurrentCampaign(), nullptr);
    EXPECT_EQ(campaign_GetCampaign(0)->missionCount, 2);
    EXPECT_STREQ(campaign_GetCampaign(0)->missions[1].bmsName, "qm-2.bms");
    EXPECT_EQ(campaign_GetCampaign(1)->missionCount, 0);
    EXPECT_EQ(campaign_GetCampaign(2)->missionCount, 5);
    ASSERT_EQ(capture.Reports().size(), 1u);
    EXPECT_TRUE(capture.Saw("Unable to open maps\\Jevra Tessmund\\JT Campaign.cxt", 2));

    EXPECT_EQ(campaign_SelectCampaign(2), 1);
    EXPECT_EQ(campaign_GetCurrentCampaign(), campaign_GetCampaign(2));
    // 3 and -1 lie just outside the indexes 0 to 2. A refused choice returns 0 and leaves the
    // earlier selection, campaign 2, in force.
    EXPECT_EQ(campaign_SelectCampaign(3), 0);
    EXPECT_EQ(campaign_SelectCampaign(-1), 0);
    EXPECT_EQ(campaign_GetCurrentCampaign(), campaign_GetCampaign(2));
    EXPECT_EQ(campaign_GetCurrentIndex(), 2);

    // A second start forgets the selection.
    campaign_Init();
    EXPECT_EQ(campaign_GetCurrentCampaign(), nullptr);
}

}  // namespace
