// Shared helpers of the game data table tests: a fresh temporary folder as
// the current folder with the file layer started in it, every report
// recorded with its level, table writers, and the whole start-up load.
#pragma once
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "shared/attrib.h"
#include "shared/buildtree.h"
#include "shared/combattables.h"
#include "shared/equipment.h"
#include "shared/error.h"
#include "shared/exp.h"
#include "shared/file.h"
#include "shared/objdef.h"
#include "shared/spells.h"
#include "shared/upgrade.h"

namespace tabletest {

struct Seen {
    int level;
    std::string message;
    std::string caption;
};

inline std::vector<Seen>& Reports() {
    static std::vector<Seen> reports;
    return reports;
}

inline int& QuitCalls() {
    static int calls;
    return calls;
}

inline int Record(const char* message, const char* caption, int level, uint32_t) {
    Reports().push_back({level, message ? message : "", caption ? caption : ""});
    return 1;
}

inline void RecordQuit(void) { QuitCalls()++; }

// The tables of every test start from the same stand: nothing loaded.
inline void UnloadAll() {
    buildtree_Shutdown();
    attrib_Shutdown();
    combattables_Shutdown();
    exp_Shutdown();
    exp_SetExpFactor(1.0f);
    equipment_Shutdown();
    spells_Shutdown();
    upgrade_Shutdown();
    objdef_Shutdown();
}

class TableTest : public ::testing::Test {
protected:
    // The game's reporter flags, with every level shown so the test sees it.
    static constexpr uint32_t kFlags = ERROR_GAME_FLAGS | ERRF_SHOW_LEVEL2 | ERRF_SHOW_LEVEL3 | ERRF_SHOW_LEVEL4 |
                                       ERRF_SHOW_LEVEL5;

    void SetUp() override {
        char cwd[PATH_MAX];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        old = cwd;
        char pattern[] = "/tmp/oru_tables_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        ASSERT_EQ(chdir(dir.c_str()), 0);
        Reports().clear();
        QuitCalls() = 0;
        error_Init(Record, RecordQuit, "errors.txt", kFlags, "tables");
        file_Init(nullptr);
        UnloadAll();
        ObjDefSettings game = {0.06f, 50.0f};
        objdef_Init(&game);
    }
    void TearDown() override {
        UnloadAll();
        file_Shutdown();
        error_Init(nullptr, nullptr, nullptr, 0, "tables");
        EXPECT_EQ(chdir(old.c_str()), 0);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    static void Write(const std::string& path, const std::string& text) {
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr) << path;
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }

    // Copies the demo data tables into the current folder.
    static void CopyDemoData() {
        for (const auto& entry : std::filesystem::directory_iterator(std::string(ORU_SOURCE_DIR) + "/data"))
            if (entry.path().extension() == ".tab")
                std::filesystem::copy_file(entry.path(), entry.path().filename(),
                                           std::filesystem::copy_options::overwrite_existing);
    }

    // Starts the fresh reporter again after set-up reports, keeping the flags.
    static void ClearReports() {
        Reports().clear();
        QuitCalls() = 0;
        error_Init(Record, RecordQuit, "errors.txt", kFlags, "tables");
    }

    static bool Saw(const std::string& text, int level = 0) {
        for (const Seen& s : Reports())
            if (s.message.find(text) != std::string::npos && (level == 0 || s.level == level)) return true;
        return false;
    }
    static int Count(const std::string& text) {
        int n = 0;
        for (const Seen& s : Reports()) n += s.message.find(text) != std::string::npos;
        return n;
    }
    static std::string AllReports() {
        std::string all;
        for (const Seen& s : Reports()) all += std::to_string(s.level) + ": " + s.message + "\n";
        return all;
    }

    std::string dir;
    std::string old;
};

// The start-up order of the data tables.
inline int LoadAll() {
    int ok = 1;
    ok &= objdef_ReadSoundSetFile("soundcommandbindings.tab");
    ok &= objdef_ReadFile("objdef.tab");
    ok &= upgrade_Init();
    ok &= buildtree_Init() == BUILDTREE_SLOTS;
    ok &= exp_ReadFile();
    ok &= spells_Init();
    ok &= equipment_Init();
    ok &= combattables_ReadFile();
    ok &= attrib_ReadFile();
    return ok;
}

}  // namespace tabletest
