// TolanEditorD's markers' effects from outside, under X: a map with an effect
// marker (a fire) seen from straight above shows the effect's particles
// around the marker's projected point, where the same map without it shows
// the plain ground. The maps are written here with the editor's own code;
// the script opens each and grabs the window several times, a few frames
// apart, and the first grab that shows the fire passes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor/objtype.h"
#include "editor/terr.h"
#include "editor/terrlxt.h"
#include "editor/terrobj.h"
#include "support/display_run.h"
#include "support/editor_data.h"
#include "support/editor_defs.h"
#include "support/game_screenshot.h"
#include "support/picture_regions.h"
#include "support/report_capture.h"
#include "support/temp_folder.h"
#include "support/view_matrix.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Region;

constexpr int kEffectMarker = 550;
constexpr int kFire = 5;  // "building fire" of data/particlelookup.tab
constexpr int kGrabs = 8;
constexpr float kX = 40.0f, kY = 40.0f, kGround = 6.4f;

// A 64 x 64 map source, with the fire marker at (kX, kY) or without it.
bool WriteMap(const std::string& path, bool withMarker) {
    if (!terr_NewMap(64, 64)) return false;
    if (withMarker) {
        int slot = terr_PlaceObject(kX, kY, kEffectMarker);
        if (slot < 0) return false;
        terr_GetObject(slot)->particle = kFire;
    }
    return terr_WriteLxt(path.c_str(), 0) != 0;
}

// The pixels of a region that differ between two pictures of one size.
int Differing(const testsupport::Picture& a, const testsupport::Picture& b, Region r) {
    int n = 0;
    for (int y = r.y; y < r.y + r.h; y++)
        for (int x = r.x; x < r.x + r.w; x++) n += !testsupport::ColourNear(a.At(x, y), b.At(x, y), 24);
    return n;
}

TEST(EditorMarkerEffectX, AnEffectMarkerShowsItsParticlesWhereItStands) {
    if (!editortest::LoadDefinitions() || !objdef_GetObjDefByID(kEffectMarker)) GTEST_SKIP() << "no demo definitions";
    testsupport::TempFolder folder{"markereffectx"};
    const fs::path data = testsupport::LinkEditorRunData(folder.Path());
    if (!testsupport::EnsureDisplay()) GTEST_SKIP() << "no X display";
    const std::string plainMap = folder / "plain.lxt", fireMap = folder / "fire.lxt";
    {
        testsupport::ReportCapture::Start();
        ASSERT_TRUE(terr_Init());
        objtype_Reset();
        ASSERT_TRUE(WriteMap(plainMap, false));
        ASSERT_TRUE(WriteMap(fireMap, true));
        terr_Shutdown();
        testsupport::ReportCapture::Stop();
    }
    // Straight down over the marker, 30 units above the ground.
    const std::string camera = "camera 40 40 36.4 90 90\n";
    const std::string script = folder / "script.txt";
    std::ofstream out(script);
    out << "open \"" << plainMap << "\"\n" << camera << "wait 5\nscreenshot \"" << (folder / "plain.tga") << "\"\n";
    out << "open \"" << fireMap << "\"\n" << camera;
    for (int i = 0; i < kGrabs; i++)
        out << "wait " << 5 + 5 * i << "\nscreenshot \"" << (folder / ("fire" + std::to_string(i) + ".tga")) << "\"\n";
    out << "quit\n";
    out.close();
    testsupport::DisplayRun r = testsupport::RunOnDisplay(
        ORU_EDITOR_EXE, {}, testsupport::EditorEnv(folder.Path(), data.string(), script, false, false),
        std::chrono::seconds(120));
    if (!r.started) GTEST_SKIP() << r.Describe();
    ASSERT_TRUE(r.Succeeded()) << r.Describe();
    const std::string& err = r.result.err;
    ASSERT_NE(err.find("opened " + fireMap), std::string::npos) << err;
    std::map<std::string, Region> rects = testsupport::ParseRects(err);
    ASSERT_TRUE(rects.count("view")) << err;
    const Region view = rects["view"];
    testsupport::ViewMatrix vm;
    ASSERT_TRUE(vm.Read(err)) << err;
    int px = 0, py = 0;
    vm.Pixel(view, kX, kY, kGround, &px, &py);
    ASSERT_TRUE(px > view.x + 40 && px < view.x + view.w - 40 && py > view.y + 40 && py < view.y + view.h - 40)
        << px << " " << py;

    testsupport::Picture plain;
    ASSERT_TRUE(testsupport::ReadPicture(folder / "plain.tga", &plain));
    // Around the marker, and a block of ground well away from it that no
    // effect reaches: the fire shows only at the first.
    const Region near{px - 20, py - 20, 41, 41}, far{view.x + 20, view.y + 20, 41, 41};
    int best = 0, away = 0;
    for (int i = 0; i < kGrabs && best < 40; i++) {
        testsupport::Picture shot;
        if (!testsupport::ReadPicture(folder / ("fire" + std::to_string(i) + ".tga"), &shot) ||
            shot.width != plain.width || shot.height != plain.height)
            continue;
        int n = Differing(plain, shot, near);
        if (n > best) {
            best = n;
            away = Differing(plain, shot, far);
        }
    }
    EXPECT_GE(best, 40) << "pixels of the fire around (" << px << ", " << py << ")";
    EXPECT_LT(away, 5) << "the ground away from the marker is as it was";
}

}  // namespace
