// TolanEditorD from outside: an editor script picks a cloud variant in the
// Clouds dialog, and the dialog shows it again when it next opens, whatever
// a cancelled choice did in between.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/child_process.h"
#include "support/editor_data.h"
#include "support/temp_folder.h"

namespace {

TEST(EditorCloudsScript, TheChosenCloudVariantIsKeptAndCancelChangesNothing) {
    testsupport::TempFolder folder{"cloudsscript"};
    std::filesystem::create_directories(folder / "data");
    std::filesystem::copy_file(std::string(ORU_RUN_DIR) + "/globaltext.txt", folder / "data/globaltext.txt");
    std::filesystem::copy(std::string(ORU_RUN_DIR) + "/editor", folder / "data/editor");
    const std::string script = folder / "script.txt";
    std::ofstream(script) << "dialog 352\npick 1265 2\nclick 1\nend\ncommand 32834\n"
                             "dialog 352\nprint 1265\npick 1265 0\nclick 2\nend\ncommand 32834\n"
                             "dialog 352\nprint 1265\nclick 2\nend\ncommand 32834\n"
                             "quit\n";
    testsupport::ChildOptions options;
    options.setEnv = testsupport::EditorEnv(folder.Path(), folder / "data", script, true, true);
    testsupport::ChildResult r = testsupport::RunProgram(ORU_EDITOR_EXE, {}, options, std::chrono::seconds(60));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find(" error "), std::string::npos) << r.err;
    // Every action line said ok (17 lines, the last the quit).
    for (int line = 1; line <= 17; line++)
        EXPECT_NE(r.err.find("editor-script " + std::to_string(line) + " ok"), std::string::npos) << line << r.err;
    // Text 243 ("Medium") is variant 2, selected from the stored cloud name
    // both times: the cancelled choice of "None" changed nothing.
    size_t first = r.err.find("text 352 1265 \"Medium\"");
    ASSERT_NE(first, std::string::npos) << r.err;
    EXPECT_NE(r.err.find("text 352 1265 \"Medium\"", first + 1), std::string::npos) << r.err;
}

}  // namespace
