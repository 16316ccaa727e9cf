// The program fills the scripts' voice lengths at start-up from the sound
// folder: the length is the file's own decoded length, the same the sound
// layer gives, and a missing file is 0.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "game/play/imports.h"
#include "game/program/mainloop.h"
#include "shared/sound/sound.h"
#include "support/objects_fixture.h"
#include "support/temp_folder.h"

namespace {

class ScriptVoiceTest : public objtest::ObjectsTest {};

TEST_F(ScriptVoiceTest, TheProgramsVoiceLengthsAreTheFilesOwn) {
    testsupport::TempFolder folder("scriptvoice");
    ASSERT_TRUE(folder.Enter());
    // 100 silent MPEG frames of 1,152 samples at 44.1 kHz: about 2.6 seconds.
    std::string frame(417, '\0');
    frame[0] = (char)0xFF;
    frame[1] = (char)0xFB;
    frame[2] = (char)0x90;
    std::filesystem::create_directories("audio/voices");
    {
        std::ofstream out("audio/voices/line.mp3", std::ios::binary);
        for (int i = 0; i < 100; i++) out << frame;
    }
    main_FillImports();
    const double seconds = playimports_Get()->soundLength("audio\\voices\\line.mp3");
    EXPECT_GT(seconds, 2.0);
    EXPECT_LT(seconds, 3.0);
    EXPECT_DOUBLE_EQ(seconds, sound_GetSampleLength(nullptr, "audio\\voices\\line.mp3"));
    EXPECT_EQ(playimports_Get()->soundLength("audio\\voices\\missing.mp3"), 0.0);
    main_EmptyImports();
}

}  // namespace
