// The particle modules without a renderer: a temporary data folder as the
// current folder, captured reports, the definition table, the emitter and
// particle pools started afresh, and a tick clock the test moves.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "shared/core/file.h"
#include "shared/core/rand.h"
#include "shared/world/pdef.h"
#include "shared/world/pemitter.h"
#include "shared/world/phandler.h"
#include "support/report_capture.h"
#include "support/temp_folder.h"

namespace particletest {

inline int32_t ticks = 0;
inline int32_t Ticks(void) { return ticks; }

inline void WriteText(const std::string& path, const std::string& text) {
    std::filesystem::path p(path);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

// A script with one sub-effect: lines separated by '/', as scripts are read.
inline std::string Lines(const std::string& slashed) {
    std::string out;
    for (char c : slashed) out += c == '/' ? '\n' : c;
    return out + "\n";
}

// The header line of "particlebindings.tab": the model column, then one
// column a slot, Special 5 and 6 last as the file lists them.
inline std::string BindingsHeader() {
    const char* slots[] = {"Idle",
                           "Idle 2",
                           "Idle 3",
                           "Idle 4",
                           "Idle 5",
                           "Aggressive Idle",
                           "Sneak Idle",
                           "Walk",
                           "Sneak Walk",
                           "Dying",
                           "Dead",
                           "Dying 2",
                           "Dead 2",
                           "Victory",
                           "Special 1",
                           "Special 2",
                           "Special 3",
                           "Special 4",
                           "1HS Attack",
                           "2HS Attack",
                           "1HB Attack",
                           "2HB Attack",
                           "1HP Attack",
                           "HTH Attack",
                           "Ranged Attack",
                           "Construction",
                           "Repair",
                           "Deconstruction",
                           "Damage",
                           "Unit Building",
                           "Unit Finished",
                           "Start Unit Building",
                           "End Unit Building",
                           "Feign Death Loop",
                           "Feign Death Getting up",
                           "Special 5",
                           "Special 6"};
    std::string h = "Model ID";
    for (const char* s : slots) h += std::string("\t") + s + " Particle Script ID";
    return h + "\n";
}

inline int Load(const char* name, const std::string& text) {
    return pdef_LoadScriptBuffer(name, text.data(), (int)text.size());
}

class ParticleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.Enter());
        file_Init(nullptr);
        rand_Seed(0, 1234);
        ticks = 0;
        pdef_InitDefinitions();
        pemitter_Init();
        phandler_Init();
        pemitter_SetTimeSource(Ticks);
        phandler_SetTimeSource(Ticks);
        reports.Clear();
    }
    void TearDown() override {
        pemitter_SetViewTest(nullptr);
        pemitter_Init();
        phandler_Init();
        pdef_ShutdownDefinitions();
        file_Shutdown();
    }
    // Runs the tick's particle update, then the emitters' (the game loop's order).
    void Tick(int count = 1, const void* view = nullptr) {
        for (int i = 0; i < count; i++) {
            ticks++;
            phandler_Update(camera);
            pemitter_Update(view);
        }
    }
    float camera[3] = {0, 0, 0};
    testsupport::TempFolder temp{"oru_particle"};
    testsupport::ReportCapture reports;
};

}  // namespace particletest
