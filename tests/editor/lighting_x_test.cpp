// The Lighting window from outside, under X: an editor script opens it
// (Edit Lighting), adds a light, makes it a point light named "Lamp" with a
// range of 12 through its pane, prints its list line and saves the map; the
// saved source holds that light.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "support/display_run.h"
#include "support/editor_data.h"
#include "support/temp_folder.h"

namespace {

TEST(EditorLightingX, APointLightOfRange12IsAddedAndSaved) {
    testsupport::TempFolder folder{"lightingx"};
    testsupport::MakeEditorData(folder.Path());
    const std::string saved = folder / "lit.lxt", script = folder / "script.txt";
    // The window fills its Type box and list on its first pass through the loop.
    std::ofstream(script) << "command 32829\nwait 1\n"
                          << "in 318 click 1016\n"
                          << "in 318 pick 1220 0\n"
                          << "in 318 type 1200 \"Lamp\"\n"
                          << "in 318 type 1239 \"12\"\n"
                          << "print 318 1221\n"
                          << "print 318 1239\n"
                          << "in 318 click 1\n"
                          << "save \"" << saved << "\"\n"
                          << "quit\n";
    std::vector<std::pair<std::string, std::string>> env =
        testsupport::EditorEnv(folder.Path(), folder / "data", script, false, false);
    testsupport::DisplayRun r = testsupport::RunOnDisplay(ORU_EDITOR_EXE, {}, env, std::chrono::seconds(120));
    if (!r.started) GTEST_SKIP() << r.Describe();
    ASSERT_TRUE(r.Succeeded()) << r.Describe();
    const std::string& err = r.result.err;
    for (int line = 1; line <= 11; line++)
        EXPECT_NE(err.find("editor-script " + std::to_string(line) + " ok\n"), std::string::npos) << line << err;
    EXPECT_NE(err.find("text 318 1221 \"Lamp (Point)\""), std::string::npos) << err;
    EXPECT_NE(err.find("text 318 1239 \"12\""), std::string::npos) << err;

    // The saved light: its block names the kind, the description and the range.
    const std::vector<std::string> lights = testsupport::SourceSection(saved, "lights");
    ASSERT_FALSE(lights.empty()) << "no lights section in " << saved;
    std::vector<std::string> lamp;
    bool inLamp = false;
    std::vector<std::string> block;
    for (const std::string& l : lights) {
        if (l.find("begin light") != std::string::npos) block.clear();
        block.push_back(l);
        if (l.find("desc \"Lamp\"") != std::string::npos) inLamp = true;
        if (l.find("end light") != std::string::npos && inLamp) {
            lamp = block;
            inLamp = false;
        }
    }
    ASSERT_FALSE(lamp.empty()) << "no light \"Lamp\" among\n" << testing::PrintToString(lights);
    auto has = [&](const std::string& text) {
        for (const std::string& l : lamp)
            if (l.find(text) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(has("general point ")) << testing::PrintToString(lamp);
    EXPECT_TRUE(has("range 12.000000")) << testing::PrintToString(lamp);
}

}  // namespace
