// The mission lists' fixture: the map-file fixture with the list module
// started, a copy helper for the demo maps and the names a list holds.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "game/play/bmslist.h"
#include "support/bms_fixture.h"

namespace bmstest {

class BmsListFixture : public BmsTest {
protected:
    void SetUp() override {
        BmsTest::SetUp();
        bmslist_Init();
    }
    void TearDown() override {
        bmslist_Shutdown();
        bmslist_SetCampaignNames(nullptr);
        BmsTest::TearDown();
    }
    static void Copy(const char* from, const std::string& to) {
        std::filesystem::copy_file(std::string("maps/") + from, to);
    }
    static std::vector<std::string> Names(const MissionList* list) {
        std::vector<std::string> names;
        for (int i = 0; i < list->count; i++) names.push_back(list->entries[i].name);
        return names;
    }
};

}  // namespace bmstest
