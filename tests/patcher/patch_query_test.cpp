// The tree queries and the per-file marks they rest on (what is still to
// examine, what needs an update, sizes), the distributions' update and
// extra-file marks, and how a download ends when one transfer fails.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

#include "patcher/patchengine.h"
#include "patcher/patchutil.h"
#include "tests/patcher/patch_fixture.h"

namespace {

using namespace patchtest;

class PatchQuery : public PatchFixture {};

int Requested(testsupport::HttpServer& server, const std::string& path) {
    int n = 0;
    for (auto& r : server.Requests()) n += r.path == path;
    return n;
}

// The count without 0x20000 is of the files still to examine: all of them,
// those not examined in a scan (0x80) or not examined at all (0x100); the
// unchecked size is their bytes. With 0x20000 it is of the files needing an
// update. Each step below changes which files carry which mark.
TEST_F(PatchQuery, CountsFollowWhatWasExamined) {
    const std::string a(10, 'a'), b(20, 'b'), c(40, 'c');
    Serve({{"a.txt", a}, {"b.txt", b}, {"c.txt", c}});
    WriteAll(install / "b.txt", b);
    WriteAll(install / "c.txt", c);
    RecordingPatcher p;
    Run(p, false);
    ASSERT_TRUE(p.IsManifestLoaded());
    struct Step {
        const char* what;
        std::function<void()> act;
        int all, notScanned, notExamined, needing;
        int64_t unchecked;  // with 0x100
    };
    const Step steps[] = {
        {"after the load's rescan", [] {}, 3, 0, 0, 1, 0},
        {"after a download (its marks reset)", [&] { ASSERT_TRUE(p.Download(patcher_FlagWait)); }, 3, 3, 3, 0, 70},
        {"after refreshing b (examined, not in a scan)",
         [&] {
             ASSERT_TRUE(p.RefreshFile("", "b.txt", patcher_FlagWait));
             EXPECT_EQ(p.GetRefreshResult(), 0);
         },
         3, 3, 2, 0, 50},
        {"a rescan keeping the marks examines a and c only",
         [&] { ASSERT_TRUE(p.Rescan("", patcher_RescanKeepExamined | patcher_FlagWait)); }, 3, 1, 0, 0, 0},
        {"the download size examines b in its turn", [&] { EXPECT_EQ(p.GetDownloadSize("", 0), 0); }, 3, 0, 0, 0, 0},
        {"c changed, then a full rescan",
         [&] {
             WriteAll(install / "c.txt", "changed");
             ASSERT_TRUE(p.Rescan("", patcher_FlagWait));
         },
         3, 0, 0, 1, 0},
        {"forced updates outlive a rescan",
         [&] {
             p.ForceUpdateAll();
             ASSERT_TRUE(p.Rescan("", patcher_FlagWait));
         },
         3, 0, 0, 3, 0},
        {"a download ends the forcing",
         [&] {
             ASSERT_TRUE(p.Download(patcher_FlagWait));
             ASSERT_TRUE(p.Rescan("", patcher_FlagWait));
         },
         3, 0, 0, 0, 0},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(p.CountFilesToUpdate("", 0), s.all) << s.what;
        EXPECT_EQ(p.CountFilesToUpdate("", patcher_CountNotScanned), s.notScanned) << s.what;
        EXPECT_EQ(p.CountFilesToUpdate("", patcher_CountNotExamined), s.notExamined) << s.what;
        EXPECT_EQ(p.CountFilesToUpdate("", patcher_CountNeedingUpdate), s.needing) << s.what;
        EXPECT_EQ(p.GetUncheckedSize("", patcher_CountNotExamined), s.unchecked) << s.what;
        EXPECT_EQ(p.GetUncheckedSize("", 0), 70) << s.what;
    }
    EXPECT_EQ(ReadAll(install / "c.txt"), c);
    EXPECT_EQ(p.updated, (std::vector<std::string>{"a.txt", "a.txt", "b.txt", "c.txt"}));
    EXPECT_TRUE(p.errors.empty());
}

// The rescan's second entry examines only the extra files: a changed plain
// file goes unseen until a whole rescan.
TEST_F(PatchQuery, TheExtraFilesRescanLooksAtExtraFilesOnly) {
    Serve({{"plain.txt", "plain"}, {"extra.txt", "extra", "XtraFile=\"yes\""}});
    WriteAll(install / "plain.txt", "plain");
    WriteAll(install / "extra.txt", "extra");
    RecordingPatcher p;
    Run(p, false);
    ASSERT_TRUE(p.IsManifestLoaded());
    EXPECT_EQ(p.CountFilesToUpdate("", patcher_CountNeedingUpdate), 0);
    WriteAll(install / "plain.txt", "changed");
    WriteAll(install / "extra.txt", "changed");
    ASSERT_TRUE(p.RescanExtraFiles("", patcher_FlagWait));
    EXPECT_EQ(p.CountFilesToUpdate("", patcher_CountNeedingUpdate), 1);
    EXPECT_EQ(p.CountFilesToUpdate("", patcher_CountNotExamined), 1);  // plain.txt
    ASSERT_TRUE(p.Rescan("", patcher_FlagWait));
    EXPECT_EQ(p.CountFilesToUpdate("", patcher_CountNeedingUpdate), 2);
    EXPECT_TRUE(p.errors.empty());
}

// The largest need is one file's size plus, when it needs an update, its
// download; a download asks for room for everything it writes, the largest
// need and a margin, before it starts.
TEST_F(PatchQuery, TheLargestNeedAndTheRoomADownloadAsksFor) {
    const int64_t terabyte = 1099511627776;
    const std::string current(300, 'c');
    Serve({{"small.txt", std::string(10, 's')},
           {"current.txt", current},
           {"huge.bin", "x", "TotalSize=\"1099511627776\" DownloadSize=\"1000\"", false, false}});
    WriteAll(install / "current.txt", current);
    RecordingPatcher p;
    Run(p, false);
    struct Case {
        const char* names;
        int flags;
        int64_t largest;
    } const cases[] = {
        {"", 0, terabyte + 1000},
        {"", 0x4, terabyte + 1000},
        {"nowhere", 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(p.GetLargestNeed(c.names, c.flags), c.largest) << c.names << c.flags;
    ASSERT_TRUE(p.Download(patcher_FlagWait));
    ASSERT_EQ(p.spaceNeeded.size(), 1u);
    EXPECT_EQ(p.spaceNeeded[0], (terabyte + 10) + (terabyte + 1000) + 5000000);
    ExpectNoTemporaries();
}

// Distributions need an update while a file under them does, and have extra
// files while one under them is marked FileEnv or XtraFile; the queries
// take distribution names.
TEST_F(PatchQuery, DistributionsCarryTheirFilesMarks) {
    auto file = [](const std::string& name, const std::string& extra = "") {
        return "<File Name=\"" + name + "\" RemotePath=\"files\" Compressed=\"no\" TotalSize=\"10\" " + extra + "/>";
    };
    std::string inside = "<Distribution Name=\"plain\">" + file("p.txt") +
                         "</Distribution><Distribution Name=\"extras\"><Directory Name=\"sub\">" +
                         file("x.txt", "XtraFile=\"yes\"") +
                         "</Directory></Distribution><Distribution Name=\"outer\"><Distribution Name=\"inner\">" +
                         file("e.txt", "FileEnvC=\"yes\"") + "</Distribution></Distribution>" +
                         "<Distribution Name=\"gone\" Delete=\"yes\">" + file("g.txt") + "</Distribution>";
    Serve({}, inside);
    for (const char* name : {"p.txt", "x.txt", "e.txt", "g.txt"})
        server.Serve(std::string("/files/") + name, std::string(10, name[0]));
    RecordingPatcher p;
    Run(p, false);
    struct Case {
        const char* name;
        bool extra, needsBefore;
        int count;  // files needing an update under it
    } const cases[] = {
        {"Oru", true, true, 3},   {"plain", false, true, 1}, {"extras", true, true, 1},
        {"outer", true, true, 1}, {"inner", true, true, 1},  {"gone", false, false, 0},
    };
    for (const Case& c : cases) {
        PatchDistributionInfo info;
        ASSERT_TRUE(p.FindDistribution(c.name, &info)) << c.name;
        EXPECT_EQ(info.hasExtraFiles, c.extra) << c.name;
        EXPECT_EQ(info.needsUpdate, c.needsBefore) << c.name;
        const char* names = std::string(c.name) == "Oru" ? "" : c.name;
        EXPECT_EQ(p.CountFilesToUpdate(names, patcher_CountNeedingUpdate), c.count) << c.name;
        EXPECT_EQ(p.GetDownloadSize(names, 0), 10 * c.count) << c.name;
    }
    ASSERT_TRUE(p.Download(patcher_FlagWait));
    for (const Case& c : cases) {
        PatchDistributionInfo info;
        ASSERT_TRUE(p.FindDistribution(c.name, &info));
        EXPECT_FALSE(info.needsUpdate) << c.name << " after the download";
        EXPECT_EQ(info.hasExtraFiles, c.extra) << c.name << " after the download";
    }
    EXPECT_FALSE(fs::exists(install / "g.txt"));
    EXPECT_EQ(ReadAll(install / "sub" / "x.txt"), std::string(10, 'x'));
}

// A transfer that fails (not one that is stopped) ends the download: the
// close path is sent, OnStopped is called, the Patcher is cancelled, no
// later file is requested and the download is not reported complete.
TEST_F(PatchQuery, AFailedTransferEndsTheDownload) {
    testsupport::HttpRoute missing;
    missing.status = 404;
    missing.body = "<html>404</html>";
    struct Case {
        const char* what;
        std::string extra;  // attributes of b
        bool notFound;      // b answers 404
        int code;
    } const cases[] = {
        {"not found", "TotalSize=\"10\"", true, patcher_ErrRead},
        {"no folder for it", "TotalSize=\"10\" LocalName=\"blocker\\b.txt\"", false, patcher_ErrOutputFile},
        {"no room for it", "TotalSize=\"1099511627776\" DownloadSize=\"5\"", false, patcher_ErrWrite},
    };
    for (const Case& c : cases) {
        fs::remove_all(install);
        fs::create_directories(install);
        WriteAll(install / "blocker", "a file where a folder would go");
        server.Serve("/close.cgi", "closed");
        std::string xml =
            "<?xml version=\"1.0\"?>\n<MosselPatcher><Product Name=\"Oru\" AuthClosePath=\"close.cgi\">"
            "<Directory Name=\"files\" LocalName=\".\" RemotePath=\"files\">"
            "<File Name=\"a.txt\" Compressed=\"no\" TotalSize=\"10\"/>"
            "<File Name=\"b.txt\" Compressed=\"no\" " +
            c.extra +
            "/>"
            "<File Name=\"c.txt\" Compressed=\"no\" TotalSize=\"10\"/>"
            "</Directory></Product></MosselPatcher>";
        server.Serve("/manifest.xml", xml);
        server.Serve("/files/a.txt", std::string(10, 'a'));
        server.Serve("/files/c.txt", std::string(10, 'c'));
        if (c.notFound)
            server.Route("/files/b.txt", missing);
        else
            server.Serve("/files/b.txt", std::string(10, 'b'));
        int closesBefore = Requested(server, "/close.cgi");
        RecordingPatcher p;
        Run(p);
        std::vector<int> codes = p.ErrorCodes();
        for (auto& r : p.refused) codes.push_back(r.first);
        EXPECT_NE(std::find(codes.begin(), codes.end(), c.code), codes.end())
            << c.what << ": " << ::testing::PrintToString(codes);
        EXPECT_EQ(p.updated, std::vector<std::string>{"a.txt"}) << c.what;
        EXPECT_EQ(Requested(server, "/files/c.txt"), 0) << c.what;
        EXPECT_FALSE(fs::exists(install / "c.txt")) << c.what;
        EXPECT_TRUE(p.IsCancelled()) << c.what;
        EXPECT_GE(p.stopped.load(), 1) << c.what;
        EXPECT_EQ(p.complete, 0) << c.what;
        EXPECT_EQ(Requested(server, "/close.cgi") - closesBefore, 1) << c.what;
        EXPECT_EQ(ReadAll(install / "blocker"), "a file where a folder would go") << c.what;
        ExpectNoTemporaries();
    }
}

// A scan with nothing left to examine still checks the limits (unless its
// flags hold 0x400), so limits set after the load hold files back.
TEST_F(PatchQuery, AScanWithoutFilesStillChecksTheLimits) {
    struct Case {
        int scanFlags;
        std::vector<int> afterScan, afterDownload;
        std::vector<std::string> updated;
    } const cases[] = {
        {0, {86}, {86, 85}, {}},
        {0x400, {}, {}, {"maps/m.txt"}},
    };
    for (const Case& c : cases) {
        fs::remove_all(install);
        fs::create_directories(install);
        Serve({},
              "<Distribution Name=\"maps\" LimitDefault=\"5\"><Directory Name=\"maps\" RemotePath=\"files\">"
              "<File Name=\"m.txt\" Compressed=\"no\" TotalSize=\"10\"/></Directory></Distribution>");
        server.Serve("/files/m.txt", std::string(10, 'm'));
        RecordingPatcher p;
        Run(p, false);  // the load's rescan examines everything, without limits
        ASSERT_EQ(p.CountFilesToUpdate("", patcher_CountNotExamined), 0);
        p.SetLimitFlags(1);
        ASSERT_TRUE(p.Scan("", c.scanFlags | patcher_FlagWait));
        EXPECT_EQ(p.ErrorCodes(), c.afterScan) << c.scanFlags;
        ASSERT_TRUE(p.Download(patcher_FlagWait));
        EXPECT_EQ(p.ErrorCodes(), c.afterDownload) << c.scanFlags;
        EXPECT_EQ(p.updated, c.updated) << c.scanFlags;
    }
}

// Folders that cannot be made (a file stands where a folder would go) are
// error 80 with the path, wherever they are asked for.
TEST_F(PatchQuery, UnmakeableFoldersAreError80) {
    Serve({{"a.txt", "aaaa"}}, "<Distribution Name=\"maps\"/>");
    WriteAll(install / "blocker", "in the way");
    const std::string under = (install / "blocker" / "sub").string();
    struct Case {
        const char* what;
        std::function<bool(RecordingPatcher&)> act;
    } const cases[] = {
        {"a distribution's folder",
         [&](RecordingPatcher& p) {
             Run(p, false);
             bool made = p.SetDistributionPath("maps", under.c_str());
             EXPECT_EQ(p.GetDistributionPath("maps"), install.string());
             return made;
         }},
        {"the installation folder",
         [&](RecordingPatcher& p) {
             p.SetDistributionPath(nullptr, under.c_str());
             return p.CreateRootFolder();
         }},
        {"the installation folder at the load",
         [&](RecordingPatcher& p) {
             p.SetTimeouts(2000, 1000);
             p.SetInternetType(0);
             p.SetDistributionPath(nullptr, under.c_str());
             EXPECT_TRUE(p.Connect("127.0.0.1", server.Port(), "/manifest.xml", patcher_FlagWait));
             return false;
         }},
    };
    for (const Case& c : cases) {
        RecordingPatcher p;
        EXPECT_FALSE(c.act(p)) << c.what;
        std::lock_guard<std::mutex> lock(p.mutex);
        ASSERT_FALSE(p.errors.empty()) << c.what;
        EXPECT_EQ(p.errors[0].code, patcher_ErrRootPath) << c.what;
        EXPECT_EQ(p.errors[0].text, "Could not generate path " + under + "\n") << c.what;
    }
    EXPECT_EQ(ReadAll(install / "blocker"), "in the way");
}

}  // namespace
