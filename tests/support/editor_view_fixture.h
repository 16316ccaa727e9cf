// The fixture of the tests that drive the editor's 3D view in process on the
// null device: from the runnable folder (models, materials and ground are
// read from there), headless, with the settings in the test's own folder,
// reports captured, and the view on an empty document in a frame of its own.
// Whatever the set-up reached is undone, the current folder included, even
// when it stopped half-way.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <climits>

#include "shared/core/registry.h"
#include "support/editor_view_frame.h"
#include "support/report_capture.h"
#include "support/temp_folder.h"

namespace editortest {

class ViewOnDocumentTest : public ::testing::Test {
protected:
    // Starts the view on a document for this host, its device made; the
    // name labels the settings and the frame's class.
    void StartView(const char* name, const RenderWndHost& host) {
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        ASSERT_EQ(chdir(ORU_RUN_DIR), 0);
        entered = true;
        setenv("ORU_HEADLESS", "1", 1);
        setenv("XDG_CONFIG_HOME", folder.String().c_str(), 1);
        registry_SetNames("Tolan Games", name, "1");
        testsupport::ReportCapture::Start();
        captured = true;
        frame = StartViewOnDocument(name, host);
        ASSERT_NE(frame, nullptr);
        ASSERT_EQ(renderwnd_CreateDevice(), 1);
    }
    void TearDown() override {
        if (frame) {
            StopExtras();
            objectwnd_Destroy();
            renderwnd_Destroy();
            DestroyWindow(frame);
        }
        if (captured) {
            renderwnd_SetHost(nullptr);
            terr_Shutdown();
            testsupport::ReportCapture::Stop();
        }
        if (entered) {
            EXPECT_EQ(chdir(here), 0);
        }
    }
    // What a test started beside the view, stopped before it.
    virtual void StopExtras() {}

    testsupport::TempFolder folder{"editorview"};
    HWND frame = nullptr;

private:
    char here[PATH_MAX] = "";
    bool entered = false, captured = false;
};

}  // namespace editortest
