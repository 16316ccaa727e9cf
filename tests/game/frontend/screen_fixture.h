// A front-end screen under a test root window, without a device: the toolkit
// with its root, the player profiles loaded from an empty temporary folder
// (so the default player is current and saving writes Profile00.ppr there),
// the program's record fresh, and every report caught.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "game/frontend/frontend.h"
#include "game/ui/rwin.h"
#include "game/ui/rwinint.h"
#include "shared/core/file.h"
#include "shared/data/playerprofile.h"
#include "shared/render/materiallist.h"
#include "shared/render/texturemgr.h"
#include "support/interface_host.h"
#include "support/report_capture.h"
#include "support/temp_folder.h"

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.Enter());
        testsupport::ReportCapture::Start();
        file_Init(nullptr);
        testsupport::ResetInterfaceHost();
        texturemgr_Init(nullptr);
        materiallist_Init(nullptr);
        ASSERT_EQ(rwin_Init(), 1);
        RWinDesc root = {};
        ASSERT_EQ(rwin_CreateMainWindow(nullptr, &root), 1);
        // The front end's root: the screens' parent, 800 x 600 as the layout rectangle.
        RWinDesc desc = {};
        desc.flags = RWF_VISIBLE;
        desc.width = 800;
        desc.height = 600;
        frontRoot = rwin_CreateWindow(RWIN_KIND_WINDOW, &desc);
        ASSERT_NE(frontRoot, nullptr);
        ASSERT_EQ(playerprofile_LoadAllProfiles(), 1);
        frontend_Init();
    }
    void TearDown() override {
        frontend_Shutdown();
        if (rwin_GetData()) rwin_Shutdown();
        materiallist_Shutdown();
        texturemgr_Shutdown();
        testsupport::ResetInterfaceHost();
        file_Shutdown();
        testsupport::ReportCapture::Stop();
    }

    static void Click(RWin* w) {
        rwin_SendMessage(w, RWM_LBUTTONDOWN, 0, rwin_PackPoint(1, 1));
        rwin_SendMessage(w, RWM_LBUTTONUP, 0, rwin_PackPoint(1, 1));
    }
    // The current profile as its saved file holds it; false when there is no file.
    bool SavedProfile(PlayerProfile* out) {
        std::ifstream in("Profile00.ppr", std::ios::binary);
        if (!in) return false;
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return playerprofile_ReadBuffer(out, "Profile00.ppr", (const uint8_t*)bytes.data(), (int)bytes.size()) == 1;
    }
    static int WindowsWithGlobalId(int id) {
        int n = 0;
        for (const RWin& w : rwin_GetData()->windows) n += w.live && w.globalId == id;
        return n;
    }

    testsupport::TempFolder folder{"frontend"};
    RWin* frontRoot = nullptr;
};
