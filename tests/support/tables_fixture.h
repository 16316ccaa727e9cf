// Shared helpers of the game data table tests: a fresh temporary folder as
// the current folder with the file layer started in it, every report
// recorded with its level, table writers, and the whole start-up load.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/shutdown.h"
#include "shared/data/attrib.h"
#include "shared/data/buildtree.h"
#include "shared/data/combattables.h"
#include "shared/data/datatables.h"
#include "shared/data/equipment.h"
#include "shared/data/exp.h"
#include "shared/data/objdef.h"
#include "shared/data/spells.h"
#include "shared/data/upgrade.h"
#include "support/report_capture.h"
#include "support/temp_folder.h"

namespace tabletest {

using Seen = testsupport::SeenReport;
using testsupport::ReportCapture;

inline const std::vector<Seen>& Reports() { return ReportCapture::Reports(); }
inline int QuitCalls() { return ReportCapture::QuitCalls(); }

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
    // Every level shown so the test sees it; no quitting, so that a test
    // can see the reports after a level-1 one.
    static constexpr uint32_t kShowAll = testsupport::kShowAllLevels;
    // The game's reporter flags (level 1 is logged, shown and quits), with
    // the other levels shown as well.
    static constexpr uint32_t kGameFlags = ERROR_GAME_FLAGS | kShowAll;
    static inline uint32_t reporterFlags = kShowAll;

    void SetUp() override {
        ASSERT_TRUE(folder.Enter());
        ReportCapture::Start(reporterFlags, "errors.txt", "tables");
        file_Init(nullptr);
        shutdown_Init();  // what a test starts through the start-up table is undone at its end
        UnloadAll();
        objdef_Init(&OBJDEF_GAME_SETTINGS);
    }
    void TearDown() override {
        shutdown_RunAll();
        UnloadAll();
        file_Shutdown();
        ReportCapture::Stop();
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
    static void ClearReports() { ReportCapture::Clear(); }

    static bool Saw(const std::string& text, int level = 0) { return ReportCapture::Saw(text, level); }
    static int Count(const std::string& text) { return ReportCapture::Count(text); }
    // Whether any report of level 1 or 2 was made.
    static bool SawAnyBelow3() { return ReportCapture::SawAnyAtOrBelow(ERROR_LEVEL_WARNING); }
    static std::string AllReports() { return ReportCapture::Text(); }

    testsupport::TempFolder folder{"oru_tables"};
};

// Splits "a|b|c" into cells.
inline std::vector<std::string> Cells(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t bar = text.find('|', start);
        out.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) return out;
        start = bar + 1;
    }
}

// A table text from a header and rows of cells, with CR LF line ends.
inline std::string Table(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows) {
    std::string text;
    for (size_t i = 0; i < header.size(); i++) text += (i ? "\t" : "") + header[i];
    text += "\r\n";
    for (const auto& row : rows) {
        for (size_t i = 0; i < row.size(); i++) text += (i ? "\t" : "") + row[i];
        text += "\r\n";
    }
    return text;
}

// The 92 headers of objdef.tab, as the demo data writes them.
inline std::vector<std::string> ObjDefHeaders() {
    FILE* f = fopen((std::string(ORU_SOURCE_DIR) + "/data/objdef.tab").c_str(), "rb");
    std::string line;
    if (f) {
        int c;
        while ((c = fgetc(f)) != EOF && c != '\r' && c != '\n') line += (char)c;
        fclose(f);
    }
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        out.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return out;
        start = tab + 1;
    }
}

// An objdef.tab with the given cells per row ("Header=value" pairs); every
// other cell is empty except "Builder Unit", which is 383.
inline std::string ObjDefTable(const std::vector<std::vector<std::pair<std::string, std::string>>>& rows,
                               const std::vector<std::string>& headers = ObjDefHeaders()) {
    std::vector<std::vector<std::string>> cells;
    for (const auto& row : rows) {
        std::vector<std::string> line;
        for (const std::string& h : headers) {
            std::string value = h == "Builder Unit" ? "383" : "";
            for (const auto& kv : row)
                if (kv.first == h) value = kv.second;
            line.push_back(value);
        }
        cells.push_back(line);
    }
    return Table(headers, cells);
}

// The data tables, as the game's start-up reads them.
inline int LoadAll() { return datatables_Load(); }

}  // namespace tabletest
