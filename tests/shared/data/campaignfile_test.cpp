// Campaign mission list files: the reader's keywords, its refusals, and the
// writer's exact text.
#include "support/file_fixture.h"

#include <cstring>
#include <string>

#include "shared/data/campaignfile.h"

using namespace filetest;

namespace {

class CampaignFile : public FileTest {};

TEST_F(CampaignFile, ReadsKeywordsInAnyCase) {
    // The text mixes the forms the reader has to accept: a name with and without quotes, a space
    // inside quotes, a comma between two numbers, CRLF line ends and keywords in several
    // spellings.
    WriteBytes("c.cxt",
               "// a comment line\r\n"
               "bmsname \"first.bms\"\r\n"  // before any BeginMission: mission 0
               "NumMissions 3\r\n"
               "MAPGRAPHIC \"interface\\camp map.tga\"\r\n"
               "IntroFMVName intro.bik\r\n"
               "CompletionFMVName \"end.bik\"\r\n"
               "\r\n"
               "BeginMission 2\r\n"
               "  BMSName \"qm-3.bms\"\r\n"
               "  ButtonName \"btn3.tga\"\r\n"
               "  ButtonPosition 120, -7\r\n"
               "  Prerequisites 1\r\n"
               "EndMission 2\r\n");
    CampaignMissionList list;
    // Filling the record with 0x55 shows that the reader clears it first. Without that step
    // lastMission would not be 0 and the name of mission 1, which the file leaves out, would not
    // be empty.
    memset(&list, 0x55, sizeof list);
    EXPECT_EQ(campaignfile_Read(&list, "c.cxt"), 1);
    EXPECT_EQ(list.missionCount, 3);
    EXPECT_EQ(list.lastMission, 0);
    EXPECT_STREQ(list.mapGraphic, "interface\\camp map.tga");
    EXPECT_STREQ(list.introMovie, "intro.bik");
    EXPECT_STREQ(list.completionMovie, "end.bik");
    EXPECT_STREQ(list.missions[0].bmsName, "first.bms");
    EXPECT_STREQ(list.missions[2].bmsName, "qm-3.bms");
    EXPECT_STREQ(list.missions[2].buttonName, "btn3.tga");
    EXPECT_EQ(list.missions[2].buttonX, 120);
    EXPECT_EQ(list.missions[2].buttonY, -7);
    EXPECT_EQ(list.missions[2].prerequisite, 1);
    EXPECT_STREQ(list.missions[1].bmsName, "");
}

TEST_F(CampaignFile, UnknownKeywordStopsAndKeepsWhatWasRead) {
    // Colour is the unknown word. The movie line behind it is well formed, so its empty field
    // shows that reading ended there and did not just skip one line.
    WriteBytes("c.cxt", "NumMissions 2\nMapGraphic \"a.tga\"\nColour red\nIntroFMVName \"late.bik\"\n");
    CampaignMissionList list;
    campaignfile_Read(&list, "c.cxt");
    EXPECT_EQ(list.missionCount, 2);
    EXPECT_STREQ(list.mapGraphic, "a.tga");
    EXPECT_STREQ(list.introMovie, "");
}

TEST_F(CampaignFile, OutOfRangeNumbersAreRefusedNotWrittenPastTheRecord) {
    // The record has 24 missions, 0 to 23, so 24 and -1 miss it by one on either side. The lines
    // inside a refused block must be dropped with it, or far.bms and neg.bms would land in some
    // other mission. Unlike an unknown keyword, a refused number does not end the reading: mission
    // 23 comes last and still arrives.
    WriteBytes("c.cxt",
               "NumMissions 99\n"
               "BeginMission 24\n  BMSName \"far.bms\"\n  ButtonPosition 1 2\nEndMission 24\n"
               "BeginMission -1\n  BMSName \"neg.bms\"\nEndMission -1\n"
               "BeginMission 23\n  BMSName \"last.bms\"\nEndMission 23\n");
    CampaignMissionList list;
    campaignfile_Read(&list, "c.cxt");
    // A count of 99 is not cut down to 24; the field keeps its cleared value.
    EXPECT_EQ(list.missionCount, 0);
    for (int i = 0; i < 23; i++) EXPECT_STREQ(list.missions[i].bmsName, "") << i;
    EXPECT_STREQ(list.missions[23].bmsName, "last.bms");
    ExpectReported("Mission count 99 out of range");
    ExpectReported("Mission number 24 out of range");
    ExpectReported("Mission number -1 out of range");

    // 24 is the largest count accepted, one for each mission in the record.
    WriteBytes("c.cxt", "NumMissions 24\n");
    campaignfile_Read(&list, "c.cxt");
    EXPECT_EQ(list.missionCount, 24);
}

TEST_F(CampaignFile, WriterText) {
    CampaignMissionList list;
    // Two starting states: Reset gives a list of 12 missions with 11 as the last index, Clear
    // gives a count of 0. The text below is built on the cleared one.
    campaignfile_Reset(&list);
    EXPECT_EQ(list.missionCount, 12);
    EXPECT_EQ(list.lastMission, 11);
    campaignfile_Clear(&list);
    EXPECT_EQ(list.missionCount, 0);
    strcpy(list.mapGraphic, "m.tga");
    ASSERT_EQ(campaignfile_Write(&list, "empty.cxt"), 1);
    EXPECT_EQ(ReadBytes("empty.cxt"),
              "NumMissions 0\nMapGraphic \"m.tga\"\nIntroFMVName \"\"\nCompletionFMVName \"\"\n\n");

    list.missionCount = 2;
    strcpy(list.introMovie, "in.bik");
    strcpy(list.completionMovie, "out.bik");
    strcpy(list.missions[0].bmsName, "a-1.bms");
    strcpy(list.missions[0].buttonName, "b1.tga");
    list.missions[0].buttonX = 10;
    list.missions[0].buttonY = 20;
    list.missions[0].prerequisite = -1;
    strcpy(list.missions[1].bmsName, "a-2.bms");
    list.missions[1].prerequisite = 0;
    ASSERT_EQ(campaignfile_Write(&list, "two.cxt"), 1);
    EXPECT_EQ(ReadBytes("two.cxt"),
              "NumMissions 2\nMapGraphic \"m.tga\"\nIntroFMVName \"in.bik\"\nCompletionFMVName \"out.bik\"\n\n"
              "BeginMission 0\n  BMSName \"a-1.bms\"\n  ButtonName \"b1.tga\"\n  ButtonPosition 10 20\n"
              "  Prerequisites -1\nEndMission 0\n\n"
              "BeginMission 1\n  BMSName \"a-2.bms\"\n  ButtonName \"\"\n  ButtonPosition 0 0\n"
              "  Prerequisites 0\nEndMission 1\n\n");

    CampaignMissionList back;
    campaignfile_Read(&back, "two.cxt");
    // The comparison covers the whole record, including the bytes behind each terminator and the
    // unused missions. It holds because list was cleared before its names were copied in and the
    // reader clears back in the same way. A new field that the text does not carry must be 0 in
    // both.
    EXPECT_EQ(memcmp(&back, &list, sizeof list), 0);

    // A count beyond the record writes the 24 missions it has and no more;
    // names that fill their whole field are not read past.
    list.missionCount = 1000;
    // The name has no terminator now. The writer has to stop by the size of the field, and the
    // line expected below holds 63 letters before the closing quote.
    memset(list.missions[23].bmsName, 'z', CAMPAIGN_NAME_SIZE);
    ASSERT_EQ(campaignfile_Write(&list, "big.cxt"), 1);
    std::string big = ReadBytes("big.cxt");
    EXPECT_NE(big.find("BeginMission 23\n  BMSName \"" + std::string(63, 'z') + "\"\n"), std::string::npos);
    EXPECT_EQ(big.find("BeginMission 24"), std::string::npos);
    // The same text in memory; the fullest list fits the room named for it.
    for (CampaignMission& m : list.missions) memset(m.buttonName, 'y', CAMPAIGN_NAME_SIZE);
    ASSERT_EQ(campaignfile_Write(&list, "full.cxt"), 1);
    std::string full = ReadBytes("full.cxt");
    static char text[CAMPAIGN_TEXT_SIZE];
    // The result is the length of the text without its terminator, so it equals the size of the
    // file just written from the same list.
    ASSERT_EQ(campaignfile_WriteBuffer(&list, text, sizeof text), (int)full.size());
    EXPECT_EQ(std::string(text, full.size()), full);
    // A buffer of exactly that length is one byte short, since the terminator needs a place too;
    // the call then returns -1 instead of a cut text.
    EXPECT_EQ(campaignfile_WriteBuffer(&list, text, (int)full.size()), -1) << "no room for the terminator";
}

TEST_F(CampaignFile, ReadFromMemoryTakesOnlyItsLength) {
    const char text[] = "NumMissions 12\nMapGraphic \"a.tga\"\n";
    CampaignMissionList list;
    // The 13 characters end between the digits of 12. A reader that looked beyond its length would
    // find 12 instead of 1.
    EXPECT_EQ(campaignfile_ReadBuffer(&list, "mem.cxt", text, 13), 1);  // "NumMissions 1"
    EXPECT_EQ(list.missionCount, 1);
    EXPECT_STREQ(list.mapGraphic, "");
    // The subtraction drops the zero byte that the string literal adds, so the length covers just
    // the text.
    EXPECT_EQ(campaignfile_ReadBuffer(&list, "mem.cxt", text, (int)sizeof text - 1), 1);
    EXPECT_EQ(list.missionCount, 12);
    EXPECT_STREQ(list.mapGraphic, "a.tga");
}

TEST_F(CampaignFile, MissingFileLeavesTheRecordCleared) {
    CampaignMissionList list;
    // Reset puts 12 and 11 into the record, so the zeros below can come only from the read, which
    // returns 1 although there is no file.
    campaignfile_Reset(&list);
    EXPECT_EQ(campaignfile_Read(&list, "gone.cxt"), 1);
    EXPECT_EQ(list.missionCount, 0);
    EXPECT_EQ(list.lastMission, 0);
}

// A campaign file is written whole or not at all: onto a full disk (the
// temporary file is /dev/full) or into a missing folder the writer says so
// and the old file stays byte for byte; no temporary file is left.
TEST_F(CampaignFile, FailedWriteKeepsTheOldFile) {
    CampaignMissionList list;
    campaignfile_Reset(&list);
    strcpy(list.mapGraphic, "new.tga");
    const std::string temp = std::string("c.cxt") + FILE_REPLACE_SUFFIX;
    WriteBytes("c.cxt", "NumMissions 1\n");
    // The link sits at the name the writer uses for its temporary file. Opening /dev/full works,
    // but data sent to it fails for lack of space, so the writer has to notice an error that comes
    // after the open.
    std::filesystem::create_symlink("/dev/full", temp);
    ReportCapture::Forget();
    EXPECT_EQ(campaignfile_Write(&list, "c.cxt"), 0);
    ExpectReported("Unable to write c.cxt, the old file is kept");
    EXPECT_EQ(ReadBytes("c.cxt"), "NumMissions 1\n");
    // exists follows links, and /dev/full is there, so false means that the link itself was
    // removed.
    EXPECT_FALSE(std::filesystem::exists(temp));
    EXPECT_EQ(campaignfile_Write(&list, "no folder/c.cxt"), 0);
    EXPECT_FALSE(std::filesystem::exists("no folder"));

    // The same list and name succeed once the link is gone, so the refusals above came from the
    // disk and the folder. This write also replaces the old file.
    ASSERT_EQ(campaignfile_Write(&list, "c.cxt"), 1);
    CampaignMissionList back;
    campaignfile_Read(&back, "c.cxt");
    EXPECT_STREQ(back.mapGraphic, "new.tga");
    EXPECT_FALSE(std::filesystem::exists(temp));
}

}  // namespace
