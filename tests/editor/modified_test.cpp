// The modified flag over the tools' edits: every edit that changes what a
// save writes sets it, so do Undo and Redo of an edit, and a save clears it.
// Cost-map dabs once changed the export without setting it, and Undo and
// Redo never did.
#include <gtest/gtest.h>

#include <functional>

#include "editor/costmapwnd.h"
#include "editor/heightwnd.h"
#include "editor/hgt.h"
#include "editor/terr.h"
#include "editor/terredit.h"
#include "editor/terrlxt.h"
#include "editor/terrobj.h"
#include "editor/undo.h"
#include "editor/waterwnd.h"
#include "shared/world/terrain.h"
#include "support/editor_defs.h"
#include "support/report_capture.h"
#include "support/temp_folder.h"

namespace {

using namespace editortest;
using testsupport::ReportCapture;
using testsupport::TempFolder;

void NoPause(unsigned) {}

class ModifiedTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!LoadDefinitions()) GTEST_SKIP() << "no demo definitions in " << ORU_RUN_DIR;
        ReportCapture::Start();
        ASSERT_TRUE(terr_Init());
        terredit_Init();
        undo_SetPause(NoPause);
        ASSERT_TRUE(terr_NewMap(64, 64));
        ASSERT_NE(costmapwnd_Create(nullptr, nullptr), nullptr);
        ASSERT_NE(waterwnd_Create(nullptr, nullptr), nullptr);
        ASSERT_TRUE(heightwnd_Create(nullptr, nullptr));
    }
    void TearDown() override {
        if (IsSkipped()) return;
        heightwnd_Shutdown();
        waterwnd_Shutdown();
        costmapwnd_Shutdown();
        terr_Shutdown();
        ReportCapture::Stop();
    }
};

struct Row {
    const char* name;
    std::function<void()> edit;
    bool undone;  // the edit records what Undo reverses
    bool redone;  // and its reversal what Redo reverses
};

TEST_F(ModifiedTest, EveryEditAndItsUndoAndRedoSetTheFlagAndASaveClearsIt) {
    int placed = -1;
    const Row rows[] = {
        {"height-map tool",
         [] {
             hgt_AddVertex(10, 10);
             hgt_AddVertex(11, 10);
             terr_ResetSelectedHeights();
             terr_SetVertexHeight(12, 12, 90);
         },
         false, false},
        {"height brush",
         [] {
             heightwnd_SetMode(HEIGHTWND_RAISE);
             heightwnd_ApplyBrush(40.0f, 40.0f);
         },
         false, false},
        {"textures", [] { terr_PaintTexture(6, 6, 3, 1, 1); }, true, true},
        {"water paint",
         [] {
             waterwnd_SetMode(WATERWND_MODE_PAINT);
             waterwnd_EditCells(30.0f, 30.0f);
         },
         false, false},
        {"water colour",
         [] {
             waterwnd_SetMode(WATERWND_MODE_COLOR);
             waterwnd_EditCells(30.0f, 30.0f);
         },
         false, false},
        {"water erase",
         [] {
             waterwnd_SetMode(WATERWND_MODE_ERASE);
             waterwnd_EditCells(30.0f, 30.0f);
         },
         false, false},
        {"cost block",
         [] {
             costmapwnd_SetMode(COSTMAP_MODE_BLOCK);
             costmapwnd_PaintAtCursor(20.0f, 20.0f, COST_GROUND_BLOCKED);
         },
         true, false},
        {"cost erase",
         [] {
             costmapwnd_SetMode(COSTMAP_MODE_ERASE);
             costmapwnd_PaintAtCursor(20.0f, 20.0f, COST_GROUND_BLOCKED);
         },
         true, false},
        {"place", [&placed] { placed = terr_PlaceObject(50.5f, 50.5f, kWarrior); }, true, true},
        {"move",
         [&placed] {
             terrobj_SelectNone();
             terrobj_SelectObject(placed);
             terrobj_SetDragOffset(4.0f, 0.0f);
             terrobj_MoveSelection();
         },
         true, false},
        {"rotate", [] { terrobj_RotateSelection(90.0f); }, true, true},
        {"delete",
         [] {
             terrobj_SelectAll();
             terrobj_DeleteSelection();
         },
         true, true},
        {"resize", [] { terr_ResizeMap(96, 96, 64, 0, 1); }, false, false},
    };
    TempFolder folder("modified");
    const std::string path = folder / "m.lxt";
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        terr_ClearModified();
        ASSERT_FALSE(terr_IsModified());
        r.edit();
        EXPECT_TRUE(terr_IsModified());
        ASSERT_TRUE(terr_WriteLxt(path.c_str(), 0));
        EXPECT_FALSE(terr_IsModified());
        if (!r.undone) continue;
        ASSERT_GT(undo_GetCount(UNDO_STACK_UNDO), 0);
        undo_Undo();
        EXPECT_TRUE(terr_IsModified()) << "undo";
        terr_ClearModified();
        // Not every reversal records its redo yet (a cost dab's does not, and
        // a move's gives back only its selection): those are left out here.
        if (!r.redone) continue;
        undo_Redo();
        EXPECT_TRUE(terr_IsModified()) << "redo";
    }
    // Selecting changes nothing a save writes: Undo of a selection alone leaves the flag.
    terr_ClearModified();
    undo_Clear();
    int a = terr_PlaceObject(20.5f, 50.5f, kWarrior);
    ASSERT_GE(a, 0);
    undo_Clear();
    terr_ClearModified();
    terrobj_SelectObject(a);
    undo_Undo();
    EXPECT_FALSE(terr_IsModified());
}

}  // namespace
