// The demo data set's text table against the code that shows it: the texts
// code fills with arguments carry exactly those markers, the texts quoted
// word for word carry those words, and the texts that were seen on screen
// standing for another use now say what their place means.
#include "support/demo_texts.h"
#include "support/report_capture.h"

#include <string>

#include "shared/core/text.h"
#include "shared/core/textformat.h"

using testsupport::ReportCapture;

namespace {

class DemoTexts : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(testsupport::LoadDemoTexts()); }
    void TearDown() override { text_Shutdown(); }
    ReportCapture reports;
};

TEST_F(DemoTexts, EveryFilledTextCarriesTheMarkersOfItsArguments) {
    int count = 0;
    const TextFormatEntry* entries = textformat_GetEntries(&count);
    for (int i = 0; i < count; i++) {
        const char* raw = text_GetRawText(entries[i].id);
        ASSERT_NE(raw, nullptr) << entries[i].id;
        EXPECT_TRUE(textformat_Matches(raw, entries[i].signature))
            << "text " << entries[i].id << " \"" << raw << "\" against \"" << entries[i].signature << "\"";
    }
    for (const testsupport::SeenReport& r : ReportCapture::Reports())
        EXPECT_EQ(r.message.find("markers"), std::string::npos) << r.message;
}

struct QuotedCase {
    int id;
    const char* words;
};

TEST_F(DemoTexts, QuotedTextsCarryTheirWords) {
    const QuotedCase cases[] = {
        {245, "File Error"},        {246, "Exception information written to %s"},
        {247, "Exception Handler"}, {250, "Memory Manager"},
        {255, "Shutdown Manager"},  {256, "%1 memory blocks still allocated\nDumping memory to %2"},
        {259, "Out of Memory"},     {265, "%s: %s"},
    };
    for (const QuotedCase& c : cases) EXPECT_STREQ(text_GetText(c.id), c.words) << c.id;
}

struct UseCase {
    int id;
    const char* holds;      // words the text must hold for its use
    const char* mustNotBe;  // the words of another use it read before
};

TEST_F(DemoTexts, TextsSayWhatTheirPlaceMeans) {
    const UseCase cases[] = {
        // The statistics columns: produced, killed, lost, started ...
        {99, "Troops", "Units"},
        {100, "Killed", "Buildings"},
        {102, "Buildings Started", "Kills"},
        {105, "Captured", "Time"},
        {109, "Kests Killed", "Siege"},
        {117, "Experience", "Speed"},
        {118, "Plat", "Health"},
        {119, "Items", "Mana"},
        // The confirmations' answer pair (set 3: yes, no), keeping the hot-key marker.
        {805,
         "Y\x05"
         "des",
         "Keep"},
        {806,
         "N\x05"
         "do",
         "Revert"},
        {603, "Quit", "Leave the mission?"},
        // Quick mission labels, conquest labels, Graphics page labels, campaign screen.
        {75, "Climate", "Level"},
        {76, "Size", "Experience"},
        {58, "Briefing", "Units Lost"},
        {59, "Objectives", "Units Killed"},
        {60, "Notes", "Plat Gathered"},
        {634, "Display Mode", "Gamma"},
        {958, "Language", "Video Settings"},
        {1918, "Campaign", "Main Menu"},
        {66, "Mission", "Choose Your Kest"},
        // The load confirmation's title and question differ.
        {794, "?", "Load Game"},
        // The build-tree tooltip's owned count.
        {123, "Owned", "Build"},
        // Kest class record 2 is the Druid (hero 260), record 6 the Wizard (hero 238).
        {328, "Druid", "Wizard"},
        {336, "Wizard", "Necromancer"},
        // The Audio page's box 6 hides the subtitles; switches 8 and 9 act on nothing.
        {1814, "Hide Subtitles", "Camera Shake"},
        {644, "Reserved", "Subtitles"},
        {645, "Reserved", "Voice Chat"},
    };
    for (const UseCase& c : cases) {
        std::string text = text_GetText(c.id);
        EXPECT_NE(text.find(c.holds), std::string::npos) << c.id << ": \"" << text << "\"";
        EXPECT_NE(text, c.mustNotBe) << c.id;
    }
}

}  // namespace
