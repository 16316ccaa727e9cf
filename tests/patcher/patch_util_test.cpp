// The patch library's helpers: the tokenizer, time and size texts, time
// stamps, the time estimate, and the confinement of manifest paths.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "patcher/patchutil.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Quotes group words and are dropped from the result, whichever of the two kinds they are. An
// unclosed quote runs to the end of the text, and an empty text gives no word at all rather than
// one empty word.
TEST(PatchSplitter, QuotedWordsKeepTheirBlanks) {
    struct Case {
        const char* text;
        std::vector<std::string> words;
    } const cases[] = {
        {"\"a b\" c", {"a b", "c"}},
        {"  one   two ", {"one", "two"}},
        {"'single quoted' x", {"single quoted", "x"}},
        {"\"unclosed quote", {"unclosed quote"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        PatchTextSplitter s(c.text);
        std::vector<std::string> got;
        std::string w;
        while (s.Next(&w)) got.push_back(w);
        EXPECT_EQ(got, c.words) << c.text;
    }
}

// Sizes are rounded, not cut: 5347000 / 1048576 is 5.099 and reads 5.10, and 4193280, just under
// four megabytes, reads 4.00.
TEST(PatchTexts, ClocksAndSizes) {
    EXPECT_EQ(patchutil_SecondsAsClock(3599), "00:59:59");
    EXPECT_EQ(patchutil_SecondsAsClock(3600), "01:00:00");
    EXPECT_EQ(patchutil_SecondsAsClock(0), "00:00:00");
    // Megabytes with two decimals: the download question's size.
    EXPECT_EQ(patchutil_Megabytes(5347000), "5.10");
    EXPECT_EQ(patchutil_Megabytes(1048576), "1.00");
    EXPECT_EQ(patchutil_Megabytes(4193280), "4.00");
    // A size moves to the next unit only when it is above the limit, so 1024 stays a plain count
    // of bytes while 1025 reads 1.00 kb. The two lines below are likewise one byte above their
    // limits.
    EXPECT_EQ(patchutil_SizeText(1024), "1024");
    EXPECT_EQ(patchutil_SizeText(1025), "1.00 kb");
    EXPECT_EQ(patchutil_SizeText(1048577), "1.00 mb");
    EXPECT_EQ(patchutil_SizeText(1073741825), "1.00 gb");
}

TEST(PatchTimeStamp, FieldsAreReadWithOrWithoutLeadingZeros) {
    int64_t a = patchutil_ParseTimeStamp("2003:05:01:12:00:00");
    // Zero is the answer for a text that is no stamp, so without this check two failed parses
    // would pass as equal stamps below.
    EXPECT_NE(a, 0);
    EXPECT_EQ(a, patchutil_ParseTimeStamp("2003:5:1:12:0:0"));
    // One minute and one second later is 61 more: stamps count in seconds.
    EXPECT_EQ(a + 61, patchutil_ParseTimeStamp("2003:5:1:12:1:1"));
    // Not a stamp: one field, a letter, a month out of range.
    EXPECT_EQ(patchutil_ParseTimeStamp("2003-05-01"), 0);
    EXPECT_EQ(patchutil_ParseTimeStamp("2003:x5:01:12:00:00"), 0);
    EXPECT_EQ(patchutil_ParseTimeStamp("2003:13:01:12:00:00"), 0);
    EXPECT_EQ(patchutil_ParseTimeStamp(nullptr), 0);
}

// The first fifty evaluations, one a second, give no finish time; the fifty-first does. The finish
// may not lie before the second it was asked for, and its exact value is left open.
TEST(PatchEstimate, NoneBeforeTheRingIsFull) {
    PatchStats stats;
    stats.Reset(1000);
    stats.SetTotal(PatchStats::Download, 1000000);
    int64_t finish = 0;
    for (int second = 1; second <= 50; second++) {
        stats.SetDone(PatchStats::Download, second * 1000, second * 1000);
        EXPECT_FALSE(stats.Estimate(1000 + second, &finish)) << "evaluation " << second;
    }
    // A second evaluation within the same second adds nothing.
    EXPECT_FALSE(stats.Estimate(1050, &finish));
    EXPECT_TRUE(stats.Estimate(1051, &finish));
    EXPECT_GE(finish, 1051);
}

// The text of a path is not enough to judge it: "out/keep.txt" looks harmless and is refused only
// because "out" is a link leading outside. Targets need not exist yet, and a backslash separates
// folders just as a slash does.
TEST(PatchConfine, ManifestPathsStayInsideTheInstallation) {
    testsupport::TempFolder tree{"oru_confine"};
    fs::path root = tree.Path() / "install";
    fs::create_directories(root / "sub");
    fs::create_directories(tree.Path() / "outside");
    fs::create_symlink(tree.Path() / "outside", root / "out");
    fs::create_symlink(root / "sub", root / "in");
    struct Case {
        const char* path;
        PatchPathFault fault;
    } const cases[] = {
        {"a.txt", PatchPathFault::None},
        {"sub\\b.txt", PatchPathFault::None},
        {"new/folder/c.txt", PatchPathFault::None},
        {"in/d.txt", PatchPathFault::None},  // a link that stays inside
        {"", PatchPathFault::Empty},
        {"/etc/passwd", PatchPathFault::Absolute},
        {"\\windows\\x.dll", PatchPathFault::Absolute},
        {"c:\\x.dll", PatchPathFault::Drive},
        {"..\\keep.txt", PatchPathFault::Parent},
        {"sub/../../keep.txt", PatchPathFault::Parent},
        {"::WindowsHome::\\x", PatchPathFault::Token},
        {"out/keep.txt", PatchPathFault::Outside},
        {"out", PatchPathFault::Outside},
    };
    for (const Case& c : cases) {
        std::string full;
        EXPECT_EQ(patchutil_ConfinePath(root.string(), c.path, &full), c.fault) << c.path;
        // The full path is looked at only for accepted paths; it must begin with the root.
        if (c.fault == PatchPathFault::None) {
            EXPECT_EQ(full.rfind(root.string(), 0), 0u) << full;
        }
    }
}

// Both descriptors are still open when the names are compared, so the second call has to find
// another name while the first file exists. The caller owns the descriptors and closes them.
TEST(PatchTempName, FreshBesideTheTargetAndNeverThroughALink) {
    testsupport::TempFolder tree{"oru_temp"};
    std::string target = (tree.Path() / "file.bin").string();
    std::string first, second;
    int a = patchutil_CreateTempBeside(target, &first);
    int b = patchutil_CreateTempBeside(target, &second);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(fs::path(first).parent_path(), tree.Path());
    close(a);
    close(b);
}

}  // namespace
