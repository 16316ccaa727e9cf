/*
 * Exercises the registry helpers on top of a settings file that stands in for the Windows
 * registry. The company and product names form the key, and the key and its values are stored as
 * text under the user's configuration folder. The fixture points that folder at a temporary one
 * and notes the file's path, so tests can read, replace or damage the file behind the helpers'
 * back. Other tests fork children to check that processes share the values. Where no key can be
 * had, string reads return null; a missing value in a usable key reads as an empty string.
 */
#include "shared/core/registry.h"
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include "platform/win32/winreg.h"
#include "support/child_process.h"
#include "support/report_capture.h"
#include "support/temp_folder.h"

namespace {

// Binary mode matters because the damage tests compare the file byte for byte.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    // The settings folder may not exist yet when a test plants its own file, and an ofstream does
    // not create folders.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Every test gets a fresh per-user configuration folder.
class Registry : public testing::Test {
protected:
    void SetUp() override {
        const char* oldHome = getenv("HOME");
        // HOME is copied because one test overwrites it and getenv's pointer may not survive that.
        savedHome = oldHome ? oldHome : "";
        setenv("XDG_CONFIG_HOME", folder.String().c_str(), 1);
        registry_SetNames("Test Company", "Test Product", "1");
        winreg_TakeDamageNotice(nullptr, 0);
        char path[1024];
        // The path is asked for only after the environment and the names are set, so that it lies
        // inside the temporary folder.
        ASSERT_EQ(winreg_GetSettingsPath(path, sizeof path), 1);
        settingsPath = path;
    }
    void TearDown() override {
        unsetenv("XDG_CONFIG_HOME");
        setenv("HOME", savedHome.c_str(), 1);
    }

    // GoogleTest builds a new fixture object for each test, so each one gets its own folder, ready
    // before SetUp() uses it.
    testsupport::TempFolder folder{"oru_registry"};
    std::string savedHome;
    std::string settingsPath;
};

}  // namespace

TEST_F(Registry, FirstValueExistsCreatesTheKeyAndAnswersNo) {
    EXPECT_FALSE(std::filesystem::exists(settingsPath));
    // The question itself creates the key, and with it the file, even though the answer is no.
    EXPECT_EQ(registry_ValueExists("D3DDeviceIndex"), 0);
    ASSERT_TRUE(std::filesystem::exists(settingsPath));
    // The file stores each backslash doubled. The four in this literal are two on disk and one in
    // the key's path.
    EXPECT_NE(ReadFile(settingsPath).find("key \"Software\\\\Test Company\\\\Test Product\""), std::string::npos);
    EXPECT_EQ(registry_ValueExists("D3DDeviceIndex"), 0);
    // A status of 0 means success, as with the Windows registry calls. The value 0 is stored on
    // purpose, to show that existing does not depend on being nonzero.
    EXPECT_EQ(registry_WriteDword("D3DDeviceIndex", 0), 0);
    EXPECT_EQ(registry_ValueExists("D3DDeviceIndex"), 1);
    EXPECT_EQ(registry_ValueExists("d3ddeviceindex"), 1);  // names ignore case
}

TEST_F(Registry, ValuesRoundTrip) {
    registry_WriteString("Version", "1");
    // Backslashes, quotes, a tab and bytes above 0x7F would break or blur the quoted text format
    // unless they are escaped on writing and restored on reading.
    registry_WriteString("Path", "C:\\Games\\\"quoted\" \x80\xE9\t");
    EXPECT_EQ(registry_WriteDword("Width", 1024), 0);
    EXPECT_EQ(registry_WriteDword("Big", 0xFFFFFFFFu), 0);
    EXPECT_STREQ(registry_ReadString("Version"), "1");
    EXPECT_STREQ(registry_ReadString("Path"), "C:\\Games\\\"quoted\" \x80\xE9\t");
    EXPECT_EQ(registry_ReadDword("Width"), 1024u);
    EXPECT_EQ(registry_ReadDword("Big"), 0xFFFFFFFFu);
    registry_WriteString("Version", "2");
    EXPECT_STREQ(registry_ReadString("Version"), "2");
}

TEST_F(Registry, MissingOrMistypedValuesReadEmpty) {
    EXPECT_STREQ(registry_ReadString("Nothing"), "");
    EXPECT_EQ(registry_ReadDword("Nothing"), 0u);
    registry_WriteDword("Number", 7);
    registry_WriteString("Text", "seven");
    // Types are not converted: a number read as a string is empty, and a string read as a number
    // is 0.
    EXPECT_STREQ(registry_ReadString("Number"), "");
    EXPECT_EQ(registry_ReadDword("Text"), 0u);
}

TEST_F(Registry, LongStringsComeBackCutAndTerminated) {
    struct Case {
        size_t length;
        size_t expected;
    } cases[] = {{255, 255}, {256, 255}, {299, 255}, {1000, 255}, {0, 0}};
    for (const Case& c : cases) {
        std::string text(c.length, 'v');
        registry_WriteString("Long", text.c_str());
        const char* back = registry_ReadString("Long");
        ASSERT_NE(back, nullptr);
        // strnlen keeps the scan inside the read buffer, so a missing terminator shows up as a
        // wrong length instead of a read past the end.
        EXPECT_EQ(strnlen(back, REGISTRY_READ_SIZE), c.expected) << c.length;
        EXPECT_EQ(std::string(back), text.substr(0, c.expected));
    }
}

TEST_F(Registry, NamesAreCutTo31Characters) {
    std::string longName(40, 'n');
    // The null product name keeps "Test Product", so the key checked below mixes a new company
    // with the old product.
    registry_SetNames(longName.c_str(), nullptr, longName.c_str());
    EXPECT_EQ(std::string(registry_GetConfigVersion()), std::string(31, 'n'));
    registry_SetNames(nullptr, nullptr, nullptr);  // nulls keep what was stored
    EXPECT_EQ(strlen(registry_GetConfigVersion()), 31u);
    registry_WriteDword("X", 1);
    std::string file = ReadFile(settingsPath);
    EXPECT_NE(file.find("Software\\\\" + std::string(31, 'n') + "\\\\Test Product"), std::string::npos);
}

TEST_F(Registry, ValuesCrossProcesses) {
    testsupport::ChildResult child = testsupport::RunForked([] {
        registry_WriteString("Written", "by the child");
        int status = registry_WriteDword("Count", 42);
        return status == 0 ? 0 : 1;
    });
    ASSERT_NE(child.exitCode, -1) << "the child did not exit";
    EXPECT_EQ(child.exitCode, 0);
    // The value was written by another process after the fork, so the parent can only see it by
    // going back to the file.
    EXPECT_STREQ(registry_ReadString("Written"), "by the child");
    EXPECT_EQ(registry_ReadDword("Count"), 42u);

    // And the other way: a child sees what the parent wrote.
    registry_WriteDword("FromParent", 99);
    // The child reports through its exit code, since a failed expectation inside it would not
    // reach the parent's test result.
    child = testsupport::RunForked([] { return registry_ReadDword("FromParent") == 99 ? 0 : 1; });
    EXPECT_EQ(child.exitCode, 0);
}

TEST_F(Registry, WritersInSeveralProcessesLoseNothing) {
    constexpr int kChildren = 4, kValues = 15;
    testsupport::Child children[kChildren];
    for (int c = 0; c < kChildren; c++) {
        // c is captured by value because each child needs its own number for its names.
        ASSERT_TRUE(children[c].Fork([c] {
            int failures = 0;
            for (int v = 0; v < kValues; v++) {
                std::string name = "P" + std::to_string(c) + "V" + std::to_string(v);
                // Every write changes the one shared file, so it must keep what the other
                // processes have just added. The values differ by child and index, such as 207 for
                // P2V7, so a mix-up shows as well as a loss.
                failures += registry_WriteDword(name.c_str(), (uint32_t)(c * 100 + v)) != 0;
            }
            return failures ? 1 : 0;
        }));
    }
    // All the children must have ended before the parent reads, or a value might only be late and
    // not lost.
    for (testsupport::Child& child : children) EXPECT_EQ(child.Wait().exitCode, 0);
    for (int c = 0; c < kChildren; c++)
        for (int v = 0; v < kValues; v++) {
            std::string name = "P" + std::to_string(c) + "V" + std::to_string(v);
            EXPECT_EQ(registry_ReadDword(name.c_str()), (uint32_t)(c * 100 + v)) << name;
        }
}

TEST_F(Registry, DamagedSettingsFileIsReportedAndReplaced) {
    registry_WriteDword("Width", 800);
    // The text has a valid heading and key but stops in the middle of a value name, as if writing
    // had been cut short.
    const std::string garbage = "ORU settings 1\nkey \"Software\\\\Test Company\\\\Test Product\"\ndword \"Wid";
    WriteFile(settingsPath, garbage);
    {
        testsupport::ReportCapture reports;
        const char* text = registry_ReadString("Version");
        ASSERT_NE(text, nullptr);  // the reader goes on with defaults
        // The string is empty and not null because the damaged file has been replaced and the key
        // can be used again.
        EXPECT_STREQ(text, "");
        EXPECT_TRUE(reports.Saw("settings file was damaged", 2));
        EXPECT_FALSE(reports.Saw("damaged", 1));
    }
    std::string replaced = ReadFile(settingsPath);
    EXPECT_EQ(winreg_CheckSettingsText(replaced.data(), replaced.size()), 1);
    EXPECT_EQ(ReadFile(settingsPath + ".damaged"), garbage);  // kept for the curious

    // Reported once; the replaced file works as before.
    {
        testsupport::ReportCapture reports;
        // The 800 written at the start is gone: values from a damaged file are not carried over.
        EXPECT_EQ(registry_ReadDword("Width"), 0u);
        EXPECT_FALSE(reports.Saw("damaged"));
    }
    EXPECT_EQ(registry_WriteDword("Width", 640), 0);
    EXPECT_EQ(registry_ReadDword("Width"), 640u);
}

// A well-formed settings file over the size cap: the program is told it
// was set aside as too large (once), not that it was damaged, and goes on
// with defaults.
TEST_F(Registry, ATooLargeSettingsFileIsReportedAsSetAside) {
    registry_WriteDword("Width", 800);
    std::string text = "ORU settings 1\nkey \"Software\\\\Test Company\\\\Test Product\"\n";
    const std::string big(1000000, 'a');
    // 17 values of 1000000 characters pass the 16 MiB mark of 16777216 bytes; 16 of them would
    // not. The closing "end" line keeps the text complete, so its size is the only thing wrong
    // with it.
    for (int i = 0; i < 17; i++) text += "sz \"V" + std::to_string(i) + "\" \"" + big + "\"\n";
    text += "end\n";
    ASSERT_GT(text.size(), (size_t)16 << 20);
    WriteFile(settingsPath, text);
    {
        testsupport::ReportCapture reports;
        EXPECT_EQ(registry_ReadDword("Width"), 0u);
        EXPECT_TRUE(reports.Saw(
            "settings file was too large to read and has been set aside as " + settingsPath + ".toolarge", 2))
            << reports.Text();
        EXPECT_FALSE(reports.Saw("damaged"));
    }
    {
        testsupport::ReportCapture reports;
        EXPECT_EQ(registry_WriteDword("Width", 640), 0);
        EXPECT_EQ(registry_ReadDword("Width"), 640u);
        EXPECT_FALSE(reports.Saw("too large"));
    }
    // The file set aside must keep its full size, so no settings in it are lost.
    EXPECT_EQ(std::filesystem::file_size(settingsPath + ".toolarge"), text.size());
}

// Checked in a child that must end quickly: a FIFO read like a file would block it.
TEST_F(Registry, FifoInPlaceOfTheSettingsFileIsReportedAndTheProgramGoesOn) {
    // mkfifo creates only the last part of the path, so the folder has to be there first.
    std::filesystem::create_directories(std::filesystem::path(settingsPath).parent_path());
    ASSERT_EQ(mkfifo(settingsPath.c_str(), 0600), 0);
    testsupport::ChildResult child = testsupport::RunForked(
        [] {
            winreg_ReleaseSettings();
            testsupport::ReportCapture reports;
            // Each failure has its own exit code, which tells the parent which step went wrong.
            // Unlike a damaged file, the FIFO is not replaced, so there is no key and the read
            // gives null.
            if (registry_ReadString("Version") != nullptr) return 1;  // no key: callers use defaults
            if (registry_WriteDword("Width", 800) == 0) return 2;
            if (!reports.Saw("not a regular file", 2) || reports.Saw("regular", 1)) return 3;
            return 0;
        },
        {}, std::chrono::seconds(10));
    // A reader stuck on the FIFO shows up here as a timeout after ten seconds instead of hanging
    // the whole run.
    EXPECT_FALSE(child.timedOut);
    EXPECT_EQ(child.exitCode, 0) << child.err;
}

TEST_F(Registry, BinaryGarbageNeverCrashesTheReader) {
    std::string noise;
    // 131 is odd, so i * 131 takes every value modulo 256. The 4096 bytes hold each byte value 16
    // times, zeros and quotes included.
    for (int i = 0; i < 4096; i++) noise += (char)(i * 131 % 256);
    WriteFile(settingsPath, noise);
    testsupport::ReportCapture reports;
    EXPECT_EQ(registry_ValueExists("Anything"), 0);
    EXPECT_TRUE(reports.Saw("damaged", 2));
}

TEST_F(Registry, NoNamesMeansNoKey) {
    // An empty company name leaves the key without a path. Reads then give null, writes fail, and
    // no file may appear.
    registry_SetNames("", "Test Product", nullptr);
    EXPECT_EQ(registry_ReadString("Version"), nullptr);
    EXPECT_NE(registry_WriteDword("Width", 1), 0);
    EXPECT_FALSE(std::filesystem::exists(settingsPath));
    // Setting the company alone is enough to recover, because the null product keeps the earlier
    // name.
    registry_SetNames("Test Company", nullptr, nullptr);
    EXPECT_EQ(registry_WriteDword("Width", 1), 0);
}

TEST_F(Registry, NoConfigurationFolderMeansNoKey) {
    unsetenv("XDG_CONFIG_HOME");
    // HOME is the fallback when XDG_CONFIG_HOME is not set, so both must be out of the way.
    // TearDown() restores HOME.
    setenv("HOME", "", 1);
    EXPECT_EQ(registry_ReadString("Version"), nullptr);
    EXPECT_EQ(registry_ReadDword("Width"), 0u);
    EXPECT_NE(registry_WriteDword("Width", 1), 0);
    EXPECT_EQ(registry_ValueExists("Width"), 0);
    registry_WriteString("Version", "1");  // nothing happens, nothing breaks
}
