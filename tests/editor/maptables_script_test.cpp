// TolanEditorD from outside: an editor script fills the map's string table
// and sound list through their dialogs (nested dialog blocks, double-clicks
// on list rows, a pick in the audio tree), saves the map and opens it again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/child_process.h"
#include "support/editor_data.h"
#include "support/temp_folder.h"

namespace {

// Binary mode keeps the \r\n line ends that the table checks compare byte for byte. A file that
// can't be opened gives an empty string, so a missing table fails its comparison.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(EditorMapTablesScript, StringsAndSoundsMadeInTheirDialogsAreSavedAndOpenedAgain) {
    testsupport::TempFolder folder{"tablesscript"};
    namespace fs = std::filesystem;
    // Creates data on the way down to voices, so this has to run before the copies into data.
    fs::create_directories(folder / "data/audio/voices");
    fs::copy_file(std::string(ORU_RUN_DIR) + "/globaltext.txt", folder / "data/globaltext.txt");
    fs::copy(std::string(ORU_RUN_DIR) + "/editor", folder / "data/editor");
    // One byte stands in for each sound; the test needs only the names in the audio tree. Each
    // temporary stream closes at the end of its statement, so the file is complete before the
    // editor starts.
    std::ofstream(folder / "data/audio/voices/hail.wav") << "x";
    std::ofstream(folder / "data/audio/drums.mp3") << "x";
    const std::string map = folder / "m.lxt";
    // In the string list, the double-click on row 1 comes twice: the first time "Gone" is typed
    // and left with click 2, so row 1 is still free for "Second line", which is confirmed with
    // click 1.
    const std::string script = folder / "script.txt";
    // A dialog block comes before the line that opens its dialog.
    std::ofstream(script) << "dialog 312\n"
                             "dialog 314\ntype 1167 \"First line\"\nclick 1\nend\n"
                             "dblclick 1166 0\n"
                             "dialog 314\ntype 1167 \"Gone\"\nclick 2\nend\n"
                             "dblclick 1166 1\n"
                             "dialog 314\ntype 1167 \"Second line\"\nclick 1\nend\n"
                             "dblclick 1166 1\n"
                             "click 1\n"
                             "end\n"
                             "command 32827\n"
                             "dialog 349\n"
                             "dialog 368\ntype 1200 \"Hail\"\n"
                             "dialog 375\npick 1498 \"Audio\\voices\\hail.wav\"\nclick 1\nend\n"
                             "click 1016\nclick 1\nend\n"
                             "dblclick 1263 0\n"
                             "dialog 368\ntype 1200 \"Drums\"\n"
                             "dialog 375\npick 1498 \"Audio\\drums.mp3\"\nclick 1\nend\n"
                             "click 1016\nclick 1\nend\n"
                             "dblclick 1263 1\n"
                             "pick 1263 1\nprint 1263\n"
                             "click 1\n"
                             "end\n"
                             "command 32833\n"
                             "save \""
                          << map << "\"\nopen \"" << map << "\"\nquit\n";
    testsupport::ChildOptions options;
    options.setEnv = testsupport::EditorEnv(folder.Path(), folder / "data", script, true, true);
    testsupport::ChildResult r = testsupport::RunProgram(ORU_EDITOR_EXE, {}, options, std::chrono::seconds(60));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find(" error "), std::string::npos) << r.err;
    // The script prints 1263 while dialog 349 is still open, so this checks the picked list row
    // and not what the reopened map holds.
    EXPECT_NE(r.err.find("text 349 1263 \"Drums\""), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("warnings=0"), std::string::npos) << r.err;
    // Rows count from 0 in the script but from 1 in the file: row 0 becomes "1\tFirst line". The
    // cancelled "Gone" leaves neither a line nor a gap in the numbers.
    EXPECT_EQ(Slurp(folder / "mst.tab"), "1\tFirst line\r\n2\tSecond line\r\n");
    // The saved path drops the tree's top level: the pick "Audio\voices\hail.wav" is stored as
    // "voices\hail.wav".
    EXPECT_EQ(Slurp(folder / "msnd.tab"), "1\tHail\tvoices\\hail.wav\r\n2\tDrums\tdrums.mp3\r\n");
}

}  // namespace
