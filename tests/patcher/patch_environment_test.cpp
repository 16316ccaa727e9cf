// Environments: distributions walked on behalf of another when the walk's
// flags name them, with only their FileEnv / XtraFile files; the file marks
// that leave files out; references to distributions; per-type limits.
#include <gtest/gtest.h>

#include <algorithm>

#include "patcher/patchengine.h"
#include "tests/patcher/patch_fixture.h"

namespace {

using namespace patchtest;

class PatchEnvironment : public PatchFixture {
protected:
    // "main" names "tests" as environment A and "betas" as B (by their older
    // names); both are optional, so they are only walked as environments.
    void ServeEnvironments(const std::string& mainAttributes = "") {
        std::string inside = "<Distribution Name=\"main\" TestDistribution=\"tests\" BetaDistribution=\"betas\" " +
                             mainAttributes + ">" + File("main.txt") + File("onlyA.txt", "FileEnvA=\"yes\"") +
                             "</Distribution>"
                             "<Distribution Name=\"tests\" Optional=\"yes\">" +
                             File("plain.txt") + File("extra.txt", "XtraFile=\"yes\"") +
                             File("envB.txt", "FileEnvB=\"yes\"") +
                             "</Distribution>"
                             "<Distribution Name=\"betas\" Optional=\"yes\" DistributionTypeB=\"main\">" +
                             File("beta.txt", "XtraFile=\"1\"") + "</Distribution>";
        Serve({}, inside);
        for (const char* name : {"main.txt", "onlyA.txt", "plain.txt", "extra.txt", "envB.txt", "beta.txt"})
            server.Serve(std::string("/files/") + name, std::string(10, name[0]));
    }
    static std::string File(const std::string& name, const std::string& extra = "") {
        return "<File Name=\"" + name + "\" RemotePath=\"files\" Compressed=\"no\" TotalSize=\"10\" " + extra + "/>";
    }
};

TEST_F(PatchEnvironment, FlagsChooseTheEnvironmentsAndTheirFiles) {
    ServeEnvironments();
    struct Case {
        int flags;
        std::vector<std::string> updated;
    } const cases[] = {
        // No environment: the active distribution alone, every file.
        {0, {"main.txt", "onlyA.txt"}},
        // Environment A: onlyA.txt is left out; of "tests" only the marked files.
        {0x1000, {"main.txt", "extra.txt", "envB.txt"}},
        // Environment B ("betas" names "main" back: walked once, no loop);
        // envB.txt would be left out, but it is not under "betas".
        {0x2000, {"main.txt", "onlyA.txt", "beta.txt"}},
        // Both: FileEnvA and FileEnvB files are left out everywhere.
        {0x3000, {"main.txt", "extra.txt", "beta.txt"}},
        // Every file, environments included.
        {0x4 | 0x1000, {"main.txt", "onlyA.txt", "plain.txt", "extra.txt", "envB.txt"}},
    };
    for (const Case& c : cases) {
        fs::remove_all(install);
        fs::create_directories(install);
        RecordingPatcher p;
        Run(p, false);
        ASSERT_TRUE(p.IsManifestLoaded());
        ASSERT_TRUE(p.Scan("", c.flags | patcher_FlagWait));
        EXPECT_EQ(p.CountFilesToUpdate("", c.flags), (int)c.updated.size()) << std::hex << c.flags;
        EXPECT_EQ(p.GetDownloadSize("", c.flags), 10 * (int64_t)c.updated.size()) << std::hex << c.flags;
        ASSERT_TRUE(p.Download(c.flags | patcher_FlagWait));
        std::vector<std::string> updated = p.updated;
        EXPECT_EQ(updated, c.updated) << std::hex << c.flags;
        for (const char* name : {"plain.txt", "beta.txt"}) {
            bool fetched = std::find(c.updated.begin(), c.updated.end(), name) != c.updated.end();
            EXPECT_EQ(fs::exists(install / name), fetched) << name << " " << std::hex << c.flags;
        }
        // The environments are optional again afterwards.
        PatchNode* tests = patchmanifest::FindDistribution(p.Engine()->tree.get(), "TESTS");
        ASSERT_NE(tests, nullptr);
        EXPECT_FALSE(tests->forced);
        EXPECT_FALSE(tests->selected);
        EXPECT_EQ(tests->queryFlags, 2);
    }
}

// Distributions naming each other, or themselves, in every environment: a
// walk with every environment flag ends, each file once.
TEST_F(PatchEnvironment, EnvironmentsNamingEachOtherEnd) {
    std::string inside =
        "<Distribution Name=\"a\" DistributionTypeA=\"b\" DistributionTypeB=\"a\" DistributionTypeC=\"c\" "
        "DistributionTypeD=\"nowhere\">" +
        File("a.txt") +
        "</Distribution>"
        "<Distribution Name=\"b\" Optional=\"yes\" DistributionTypeA=\"c\" DistributionTypeB=\"a\">" +
        File("b.txt", "XtraFile=\"yes\"") +
        "</Distribution>"
        "<Distribution Name=\"c\" Optional=\"yes\" DistributionTypeA=\"b\" DistributionTypeC=\"a\">" +
        File("c.txt", "XtraFile=\"yes\"") + "</Distribution>";
    Serve({}, inside);
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) server.Serve(std::string("/files/") + name, "0123456789");
    RecordingPatcher p;
    Run(p, false);
    ASSERT_TRUE(p.Scan("", 0xF000 | patcher_FlagWait));
    EXPECT_EQ(p.CountFilesToUpdate("", 0xF000), 3);
    ASSERT_TRUE(p.Download(0xF000 | patcher_FlagWait));
    EXPECT_EQ(p.updated, (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
}

}  // namespace

namespace {

using namespace patchtest;

TEST(PatchManifestEnvironment, AttributesAndReferencesAreRead) {
    std::string xml =
        "<MosselPatcher><Product Name=\"Oru\" DistributionTypeA=\"t\" TestDistribution=\"old\" "
        "BetaDistribution=\"b\" DistributionTypeD=\"d\" LimitTypeA=\"7\" LimitTypeC=\"99999999999\" "
        "AuthClosePath=\"close.cgi\">"
        "<File Name=\"f\" FileEnvA=\"yes\" FileEnvC=\"on\" XtraFile=\"maybe\">"
        "<ReferenceDistribution Name=\"T\" Type=\"b\"/><ReferenceDistribution Name=\"gone\" Type=\"E\"/>"
        "<ReferenceDistribution Type=\"A\"/></File>"
        "<Distribution Name=\"t\"><File Name=\"g\" XtraFile=\"yes\"/></Distribution>"
        "</Product></MosselPatcher>";
    RecordingPatcher p;
    ASSERT_TRUE(p.ReadManifest(xml.data(), xml.size()));
    PatchNode* root = p.Engine()->tree.get();
    EXPECT_EQ(root->environmentNames[0], "t") << "the new name wins over the old";
    EXPECT_EQ(root->environmentNames[1], "b") << "the old name stands in for an absent new one";
    EXPECT_EQ(root->environmentNames[2], "");
    EXPECT_EQ(root->environmentNames[3], "d");
    EXPECT_EQ(root->typeLimits[0], 7);
    EXPECT_EQ(root->typeLimits[1], 0);
    EXPECT_EQ(root->typeLimits[2], -1) << "a limit beyond 32 bits is unreadable";
    EXPECT_EQ(root->authClosePath, "close.cgi");
    PatchNode* f = root->children[0].get();
    EXPECT_EQ(f->fileEnv, 0x5);
    EXPECT_FALSE(f->xtraFile) << "an unknown word is the default";
    ASSERT_EQ(f->references.size(), 2u) << "a reference without a name is skipped";
    EXPECT_EQ(f->references[0].type, 1);
    EXPECT_EQ(f->references[0].distribution, root->children[1].get());
    EXPECT_EQ(f->references[1].type, -1);
    EXPECT_EQ(f->references[1].distribution, nullptr);
    EXPECT_EQ(patchmanifest::GetEnvironment(f, 0, root), root->children[1].get());
    EXPECT_EQ(root->children[1]->environmentUse, 0x1);
    EXPECT_EQ(patchmanifest::GetEnvironment(f, 3, root), nullptr);
    EXPECT_EQ(patchmanifest::GetEnvironment(f, 4, root), nullptr);
}

}  // namespace

namespace {

using namespace patchtest;

// LimitTypeA-D hold back an environment's files when its pending download
// passes them; 0x400 on the scan skips the check; limit flag 0x10 skips
// only the default limit.
TEST_F(PatchEnvironment, PerTypeLimitsHoldBackTheirEnvironment) {
    struct Case {
        const char* attributes;
        int limitFlags, flags;
        std::vector<std::string> updated;
        std::vector<int> errors;
        const char* text;
    } const cases[] = {
        {"LimitTypeA=\"15\"",
         1,
         0x1000,
         {"main.txt"},
         {86, 85},
         "Download size exceeded for distribution \"tests.\"\n"},
        {"LimitTypeA=\"20\"", 1, 0x1000, {"main.txt", "extra.txt", "envB.txt"}, {}, ""},
        {"LimitTypeB=\"5\"",
         1,
         0x2000,
         {"main.txt", "onlyA.txt"},
         {86, 85},
         "Download size exceeded for distribution \"betas\".\n"},
        {"LimitTypeA=\"15\"", 0, 0x1000, {"main.txt", "extra.txt", "envB.txt"}, {}, ""},
        {"LimitTypeA=\"15\"", 1, 0x1400, {"main.txt", "extra.txt", "envB.txt"}, {}, ""},
        {"LimitDefault=\"5\" LimitTypeA=\"50\"", 0x11, 0x1000, {"main.txt", "extra.txt", "envB.txt"}, {}, ""},
        {"LimitDefault=\"5\"",
         1,
         0x1000,
         {"extra.txt", "envB.txt"},
         {86, 85},
         "Download size exceeded for distribution \"main.\"\n"},
    };
    for (const Case& c : cases) {
        fs::remove_all(install);
        fs::create_directories(install);
        ServeEnvironments(c.attributes);
        RecordingPatcher p;
        p.SetLimitFlags(c.limitFlags);
        Run(p, false);
        ASSERT_TRUE(p.Scan("", c.flags | patcher_FlagWait));
        ASSERT_TRUE(p.Download(c.flags | patcher_FlagWait));
        std::string label = std::string(c.attributes) + " flags " + std::to_string(c.flags);
        EXPECT_EQ(p.updated, c.updated) << label;
        EXPECT_EQ(p.ErrorCodes(), c.errors) << label;
        EXPECT_EQ(p.errors.empty() ? "" : p.errors[0].text, c.text) << label;
    }
}

// The close path is fetched once after a download that transferred
// something, never after one that did not; its answer, however long, is
// dropped without a report.
TEST_F(PatchEnvironment, TheClosePathFollowsADownloadThatTransferred) {
    std::string inside = "<Distribution Name=\"d\" AuthClosePath=\"close.cgi\">" + File("main.txt") + "</Distribution>";
    Serve({}, inside);
    server.Serve("/files/main.txt", std::string(10, 'm'));
    server.Serve("/close.cgi", std::string(200000, 'x'));
    auto closes = [&] {
        int n = 0;
        for (auto& r : server.Requests()) n += r.path == "/close.cgi";
        return n;
    };
    {
        RecordingPatcher p;
        Run(p);
        EXPECT_EQ(p.updated, std::vector<std::string>{"main.txt"});
        EXPECT_TRUE(p.errors.empty());
        EXPECT_EQ(closes(), 1);
        ASSERT_TRUE(p.Download(patcher_FlagWait));
        EXPECT_EQ(closes(), 1) << "nothing was transferred";
    }
    RecordingPatcher again;
    Run(again);
    EXPECT_EQ(closes(), 2) << "the manifest fetch counts as a transfer";
    ExpectNoTemporaries();
}

}  // namespace

namespace {

using namespace patchtest;

// A distribution given a folder of its own is examined and written there;
// RefreshFile examines and mends one file by its local path.
TEST_F(PatchEnvironment, DistributionFoldersAndRefreshingOneFile) {
    std::string inside = "<Distribution Name=\"base\">" + File("base.txt") +
                         "</Distribution><Distribution Name=\"maps\">" + File("map.txt") + "</Distribution>";
    Serve({}, inside);
    server.Serve("/files/base.txt", std::string(10, 'b'));
    server.Serve("/files/map.txt", std::string(10, 'm'));
    fs::path maps = install.parent_path() / "maps";
    RecordingPatcher p;
    Run(p, false);
    EXPECT_FALSE(p.SetDistributionPath("nowhere", maps.c_str()));
    EXPECT_FALSE(fs::exists(maps));
    ASSERT_TRUE(p.SetDistributionPath("Maps", maps.c_str()));
    EXPECT_EQ(p.GetDistributionPath("maps"), maps.string());
    EXPECT_EQ(p.GetDistributionPath("base"), install.string());
    EXPECT_EQ(p.GetDistributionPath("nowhere"), "");
    EXPECT_EQ(p.GetDistributionPath(nullptr), install.string());
    ASSERT_TRUE(p.Download(patcher_FlagWait));
    EXPECT_EQ(ReadAll(maps / "map.txt"), std::string(10, 'm'));
    EXPECT_FALSE(fs::exists(install / "map.txt"));
    EXPECT_EQ(ReadAll(install / "base.txt"), std::string(10, 'b'));

    WriteAll(install / "base.txt", "changed");
    struct Case {
        const char* distribution;
        const char* path;
        int result;
    } const cases[] = {
        {"", "base.txt", 1},      {"", "base.txt", 0},     {"base", "\\base.txt", 0},
        {"maps", "base.txt", -1}, {"", "../base.txt", -1}, {"", "missing.txt", -1},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(p.RefreshFile(c.distribution, c.path, patcher_FlagWait));
        EXPECT_EQ(p.GetRefreshResult(), c.result) << c.distribution << " " << c.path;
    }
    EXPECT_EQ(ReadAll(install / "base.txt"), std::string(10, 'b'));
    EXPECT_FALSE(p.RefreshFile("", "", patcher_FlagWait));
    ExpectNoTemporaries();
}

}  // namespace

namespace {

using namespace patchtest;

// The same relative path under two distributions is one file while they
// share a folder, and two once one of them has a folder of its own.
TEST_F(PatchEnvironment, OneRelativePathInTwoFoldersIsTwoFiles) {
    std::string inside = "<Distribution Name=\"one\">" + File("same.txt") +
                         "</Distribution><Distribution Name=\"two\">" + File("same.txt") + "</Distribution>";
    Serve({}, inside);
    server.Serve("/files/same.txt", std::string(10, 's'));
    fs::path other = install.parent_path() / "two";
    RecordingPatcher p;
    Run(p, false);
    EXPECT_EQ(p.CountFilesToUpdate("", 0), 1);
    ASSERT_TRUE(p.SetDistributionPath("two", other.c_str()));
    EXPECT_EQ(p.CountFilesToUpdate("", 0), 2);
    EXPECT_EQ(p.GetDownloadSize("", 0), 20);
    ASSERT_TRUE(p.Download(patcher_FlagWait));
    EXPECT_EQ(p.updated, (std::vector<std::string>{"same.txt", "same.txt"}));
    EXPECT_EQ(ReadAll(install / "same.txt"), std::string(10, 's'));
    EXPECT_EQ(ReadAll(other / "same.txt"), std::string(10, 's'));
}

}  // namespace
