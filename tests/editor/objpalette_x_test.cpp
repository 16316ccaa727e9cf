// The object list window from outside: TolanEditorD on an X server places
// two objects of one type by script, the type node picked in the tree shows
// their count, and after the map is saved and opened again the loading box
// lists them again under the same node.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/child_process.h"
#include "support/editor_data.h"
#include "support/temp_folder.h"
#include "support/xvfb.h"

namespace {

TEST(EditorObjectListX, TheTypeNodeOfTwoPlacedObjectsShowsTheirCountAlsoAfterOpening) {
    if (!testsupport::EnsureDisplay()) GTEST_SKIP() << "no X display";
    testsupport::TempFolder folder{"objectlistx"};
    testsupport::MakeEditorData(folder.Path());
    const std::string map = folder / "towers.lxt";
    const std::string script = folder / "script.txt";
    const std::string node = "\"Buildings\\Jevra Tessmund\\Sentry Tower (2)\"";
    std::ofstream(script) << "camera 64 64 200 90 90\n"
                             "command 32806\n"
                             "place 54 20 20 team=1\n"
                             "place 54 30 20 team=1\n"
                             "in 300 pick 1122 "
                          << node
                          << "\n"
                             "print 300 1122\n"
                             "save \""
                          << map << "\"\nopen \"" << map
                          << "\"\n"
                             "in 300 pick 1122 "
                          << node
                          << "\n"
                             "print 300 1122\n"
                             "quit\n";
    testsupport::ChildOptions options;
    options.setEnv = testsupport::EditorEnv(folder.Path(), folder / "data", script, false, true);
    testsupport::ChildResult r = testsupport::RunProgram(ORU_EDITOR_EXE, {}, options, std::chrono::seconds(90));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find(" error "), std::string::npos) << r.err;
    const std::string shown = "text 300 1122 \"Sentry Tower (2)\"";
    const size_t first = r.err.find(shown);
    ASSERT_NE(first, std::string::npos) << r.err;
    const size_t opened = r.err.find("opened " + map, first);
    ASSERT_NE(opened, std::string::npos) << r.err;
    EXPECT_NE(r.err.find(shown, opened), std::string::npos) << r.err;
}

}  // namespace
