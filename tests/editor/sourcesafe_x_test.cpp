// The source-control command from outside, on a display: with no server
// behind it the editor says so in a message box (which the script answers)
// and opens no dialog, so the script goes on to its next lines at once.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

#include "support/child_process.h"
#include "support/editor_data.h"
#include "support/temp_folder.h"
#include "support/xvfb.h"

namespace {

TEST(EditorSourceSafeX, TheCommandSaysSourceControlIsNotThereAndOpensNoDialog) {
    if (!testsupport::EnsureDisplay()) GTEST_SKIP() << "no X display";
    testsupport::TempFolder folder{"sourcesafex"};
    testsupport::MakeEditorData(folder.Path());
    const std::string script = folder / "script.txt";
    std::ofstream(script) << "answer ok\ncommand 32835\ntitle\nquit\n";
    testsupport::ChildOptions options;
    options.setEnv = testsupport::EditorEnv(folder.Path(), folder / "data", script, false, false);
    // A dialog on the display would hold the script until the time-out.
    testsupport::ChildResult r = testsupport::RunProgram(ORU_EDITOR_EXE, {}, options, std::chrono::seconds(90));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("messagebox \"Source control is not available.\" answered 1"), std::string::npos) << r.err;
    for (int line = 1; line <= 4; line++)
        EXPECT_NE(r.err.find("editor-script " + std::to_string(line) + " ok"), std::string::npos) << line << r.err;
    EXPECT_NE(r.err.find("text title"), std::string::npos) << r.err;
}

}  // namespace
