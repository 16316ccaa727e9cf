// The patch library against a loopback patch server: the manifest fetch and
// its fallbacks, the decisions about which files are out of date, whole-file
// and delta updates, and hostile manifests and servers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "patcher/patchdelta.h"
#include "patcher/patchengine.h"
#include "patcher/patchutil.h"
#include "tests/patcher/patch_fixture.h"

namespace {

using namespace patchtest;

class PatchEngine : public PatchFixture {
protected:
    void SetUp() override {
        PatchFixture::SetUp();
        // File times are compared with the manifest's time stamps, so the zone is pinned to give
        // the same decisions on every machine. tzset makes the C library take up the changed
        // variable.
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

// For tests that expect a certain code among others: a failed operation may report more than one.
bool Contains(const std::vector<int>& v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); }

TEST_F(PatchEngine, UpdatesAChangedFileThenFindsEverythingCurrent) {
    WriteAll(install / "a.txt", "old bytes");
    WriteAll(install / "same.txt", "unchanged");
    Serve({{"a.txt", "new bytes, longer"},
           {"same.txt", "unchanged"},
           {"sub/b.bin", std::string(70000, 'z'), "", true, true, true}});
    {
        // The block ends this patcher's life before the second one starts, so the second can judge
        // the files only by what is on disk.
        RecordingPatcher p;
        Run(p);
        EXPECT_TRUE(p.IsManifestLoaded());
        EXPECT_EQ(p.updated, (std::vector<std::string>{"a.txt", "sub/b.bin"}));
        EXPECT_TRUE(p.errors.empty()) << p.errors[0].text;
        EXPECT_EQ(p.complete, 1);
    }
    EXPECT_EQ(ReadAll(install / "a.txt"), "new bytes, longer");
    EXPECT_EQ(ReadAll(install / "sub/b.bin"), std::string(70000, 'z'));
    EXPECT_EQ(ReadAll(install / "same.txt"), "unchanged");
    size_t before = server.Requests().size();
    RecordingPatcher again;
    Run(again, false);
    EXPECT_FALSE(again.NeedsUpdate());
    EXPECT_EQ(server.Requests().size(), before + 1) << "only the manifest is fetched";
    ExpectNoTemporaries();
}

TEST_F(PatchEngine, DecisionsAboutWhatIsOutOfDate) {
    const int64_t stamp = patchutil_ParseTimeStamp("2003:05:01:12:00:00");
    // Sets a file's modification time to 28800 s (eight hours) plus behind before the manifest's
    // stamp. That offset is the zero point of the comparison: 59 s further back still counts as
    // current, 61 s does not.
    auto age = [&](const char* name, int64_t behind) {
        struct timeval times[2];
        times[0].tv_sec = times[1].tv_sec = (time_t)(stamp - 28800 - behind);
        times[0].tv_usec = times[1].tv_usec = 0;
        utimes((install / name).c_str(), times);
    };
    // Ten bytes, like most of the manifest's versions, so the size gives no hint and the time
    // stamp and CRC have to decide.
    std::string same(10, 's');
    for (const char* n : {"old59.txt", "old61.txt", "installonly.txt", "nostamp.txt", "stampnocrc.txt"})
        WriteAll(install / n, same);
    age("old59.txt", 59);
    age("old61.txt", 61);
    age("stampnocrc.txt", 3600);
    // A time difference is confirmed by the CRC-32 (without one the file counts as current).
    std::string stampText =
        "TimeStamp=\"2003:05:01:12:00:00\" CRC=\"" + std::to_string(Crc(std::string(10, 'n'))) + "\"";
    // Only two entries are due. old61.txt is too old and its CRC differs, and missing.txt is
    // absent. An absent UpgradeOnly file is not created, and a present InstallOnly file is kept
    // although "different" has 9 bytes and the file 10. nostamp.txt has nothing to show that its
    // bytes differ, and stampnocrc.txt is an hour behind but has no CRC to confirm it.
    std::vector<Entry> entries = {
        {"old59.txt", std::string(10, 'n'), stampText, false, true},
        {"old61.txt", std::string(10, 'n'), stampText, false, true},
        {"upgradeonly.txt", "x", "UpgradeOnly=\"yes\"", true, true},
        {"installonly.txt", "different", "InstallOnly=\"yes\"", true, true},
        {"nostamp.txt", std::string(10, 'n'), "", false, true},
        {"stampnocrc.txt", std::string(10, 'n'), "TimeStamp=\"2003:05:01:12:00:00\"", false, true},
        {"missing.txt", "fresh", "", true, true},
    };
    Serve(entries);
    RecordingPatcher p;
    Run(p);
    // The list is compared in order: files are updated in the order of the manifest.
    EXPECT_EQ(p.updated, (std::vector<std::string>{"old61.txt", "missing.txt"}));
    EXPECT_FALSE(fs::exists(install / "upgradeonly.txt"));
    EXPECT_EQ(ReadAll(install / "installonly.txt"), same);
    EXPECT_EQ(ReadAll(install / "old59.txt"), same);
    EXPECT_EQ(ReadAll(install / "nostamp.txt"), same);
    EXPECT_EQ(ReadAll(install / "stampnocrc.txt"), same);
}

TEST_F(PatchEngine, AFileUnderTwoDistributionsIsFetchedOnce) {
    // Both entries lead to the same local file and the same remote path. The declared size of 6
    // matches the body "shared".
    std::string twice =
        "<Distribution Name=\"one\"><File Name=\"shared.txt\" RemotePath=\"files\" Compressed=\"no\" TotalSize=\"6\"/></Distribution>"
        "<Distribution Name=\"two\"><File Name=\"shared.txt\" RemotePath=\"files\" Compressed=\"no\" TotalSize=\"6\"/></Distribution>";
    Serve({}, twice);
    server.Serve("/files/shared.txt", "shared");
    RecordingPatcher p;
    Run(p);
    EXPECT_EQ(p.updated, std::vector<std::string>{"shared.txt"});
    EXPECT_EQ(server.RequestCount("/files/shared.txt"), 1u);
}

TEST_F(PatchEngine, DeltasMergeAndReportProgressOnlyAboveTwoMegabytes) {
    std::string old(1500000, 'o');
    // A mark every 97 bytes makes one stretch of the old file differ from another. With nothing
    // but 'o' a copy from a wrong offset would still give the right bytes.
    for (size_t i = 0; i < old.size(); i += 97) old[i] = (char)(i >> 3);
    // 2097152 is 2 * 1024 * 1024. The first size sits exactly on the limit and must report no
    // merge progress, the second is one byte above it and must.
    for (size_t size : {(size_t)2097152, (size_t)2097153}) {
        std::string now = old + std::string(size - old.size(), 'n');
        std::vector<unsigned char> delta = patchdelta_Encode((const unsigned char*)old.data(), old.size(),
                                                             (const unsigned char*)now.data(), now.size(), 16);
        std::string deltaBytes(delta.begin(), delta.end());
        // Written anew for each size, because the pass before has left the merged file here and
        // the delta applies only to the old bytes.
        WriteAll(install / "big.dat", old);
        // This text goes in among the attributes of the File element. It closes the start tag,
        // nests a DeltaFile, ends the File and opens a dummy element, which takes up whatever the
        // manifest writer puts after the attributes, so the XML stays well formed. The delta's CRC
        // is that of the old file, which is how the engine knows that the delta fits what is
        // installed.
        std::string extra = "><DeltaFile FilePath=\"big.delta\" CRC=\"" + std::to_string(Crc(old)) + "\" TotalSize=\"" +
                            std::to_string(deltaBytes.size()) + "\"/></File><Other";
        Entry e{"big.dat", now, extra, true, true};
        Serve({e});
        server.Serve("/files/big.delta", deltaBytes);
        // A wrong body on purpose: if the engine fell back to the whole file, the comparison of
        // the contents would fail as well as the request count.
        server.Serve("/files/big.dat", "the whole file must not be fetched");
        RecordingPatcher p;
        Run(p);
        EXPECT_EQ(p.updated, std::vector<std::string>{"big.dat"}) << size;
        // Compared inside EXPECT_TRUE so that a failure does not print two megabytes of data.
        EXPECT_TRUE(ReadAll(install / "big.dat") == now) << size;
        EXPECT_EQ(p.HasProgressKind(patcher_ProgressMerge), size > 2097152) << size;
    }
    EXPECT_EQ(server.RequestCount("/files/big.dat"), 0u);
}

TEST_F(PatchEngine, ABadDeltaFetchesTheWholeFileAndKeepsTheOldOne) {
    std::string old(5000, 'o'), now(6000, 'n');
    WriteAll(install / "f.dat", old);
    std::vector<unsigned char> bad;
    // The words are the leading 1, an announced length of 6000, and a copy of 100 bytes from
    // offset 4990. The copy would end at 5090, past the 5000 bytes of the old file.
    for (uint32_t w : {1u, 6000u, 100u, 4990u}) {  // a copy beyond the old file
        for (int s = 24; s >= 0; s -= 8) bad.push_back((unsigned char)(w >> s));
    }
    std::string extra = "><DeltaFile FilePath=\"f.delta\" CRC=\"" + std::to_string(Crc(old)) + "\"/></File><Other";
    Serve({{"f.dat", now, extra, true, true}});
    server.Serve("/files/f.delta", std::string(bad.begin(), bad.end()));
    RecordingPatcher p;
    Run(p);
    // One request each: a delta that fails to merge is not fetched again, and the whole file
    // follows at once.
    EXPECT_EQ(server.RequestCount("/files/f.delta"), 1u);
    EXPECT_EQ(server.RequestCount("/files/f.dat"), 1u);
    EXPECT_TRUE(ReadAll(install / "f.dat") == now);
    ExpectNoTemporaries();
}

// Four requests mean that each connection type had one try. Answers that another type could not
// improve, such as a demand for a login or an oversized body, end the search after the first
// request.
TEST_F(PatchEngine, ManifestFetchTriesEachTypeOnceThenGivesUp) {
    struct Case {
        const char* what;
        testsupport::HttpRoute route;
        int error;
        size_t maxRequests, minRequests;
    };
    testsupport::HttpRoute junk;
    junk.body = "this is no xml";
    testsupport::HttpRoute auth;
    // Only the title gives this page away, since no error status is set. The next route is the
    // reverse, a well-formed manifest under status 401, so each of the two signs has to be enough
    // alone.
    auth.body = "<html><title>401 Authorization Required</title>";
    testsupport::HttpRoute denied;
    denied.status = 401;
    denied.body = "<MosselPatcher><Product/></MosselPatcher>";
    testsupport::HttpRoute huge;
    // One byte more than five million. The expected code is the read error and not the one for
    // unparsable text, so the size has to be noticed before the body is parsed.
    huge.body = std::string(5000001, ' ');
    testsupport::HttpRoute rerun;
    rerun.body = "<html><TITLE>_rerun_xml_script_</TITLE></html>";
    testsupport::HttpRoute wrongRoot;
    wrongRoot.body = "<Other><Product/></Other>";
    // The endless rerun has a range and not a fixed count: what matters is that the reruns stop,
    // with at least 6 requests and at most 24 over all types.
    const Case cases[] = {
        {"unparsable", junk, patcher_ErrNoConnection, 4, 4},
        {"authorization page", auth, patcher_ErrAuthentication, 1, 1},
        {"status 401", denied, patcher_ErrAuthentication, 1, 1},
        // Named as what it is, once: every type would fetch as much again.
        {"over the cap", huge, patcher_ErrRead, 1, 1},
        {"endless rerun", rerun, patcher_ErrRerun, 24, 6},
        {"wrong root", wrongRoot, patcher_ErrNoConnection, 4, 4},
    };
    for (const Case& c : cases) {
        // A server for each case, so that its request count starts at zero.
        testsupport::HttpServer s;
        s.Route("/manifest.xml", c.route);
        RecordingPatcher p;
        p.SetDistributionPath(nullptr, install.c_str());
        EXPECT_FALSE(p.Connect("127.0.0.1", s.Port(), "/manifest.xml", patcher_FlagWait)) << c.what;
        EXPECT_TRUE(Contains(p.ErrorCodes(), c.error)) << c.what;
        EXPECT_LE(s.Requests().size(), c.maxRequests) << c.what;
        EXPECT_GE(s.Requests().size(), c.minRequests) << c.what;
        // Exactly one report of failure, however many types were tried before it.
        EXPECT_EQ(p.manifestLoaded, std::vector<bool>{false}) << c.what;
    }
}

TEST_F(PatchEngine, ATypeThatWorksIsReportedAndKept) {
    Serve({});
    RecordingPatcher p;
    p.SetInternetType(1);  // through a proxy that is not there
    // Nothing is expected to listen on port 1, so type 1 fails and the engine has to move on to
    // type 0.
    setenv("http_proxy", "http://127.0.0.1:1", 1);
    p.SetDistributionPath(nullptr, install.c_str());
    EXPECT_TRUE(p.Connect("127.0.0.1", server.Port(), "/manifest.xml", patcher_FlagWait));
    // The environment belongs to the whole process, and later tests would inherit the proxy. The
    // check on Connect is an EXPECT, which does not leave the test, so this line is reached even
    // when it fails.
    unsetenv("http_proxy");
    // The type that worked is reported once and also kept in the object, in place of the 1 set
    // above.
    EXPECT_EQ(p.internetTypes, std::vector<int>{0});
    EXPECT_EQ(p.GetInternetType(), 0);
}

TEST_F(PatchEngine, UrlsOfPathsWithAndWithoutALeadingBackslashAgree) {
    // Backslashes turn into slashes, and exactly one slash stands between the port and the path,
    // whether or not the path brought its own.
    EXPECT_EQ(PatcherEngine::BuildUrl("h", 7060, "\\dir\\m.xml"), "http://h:7060/dir/m.xml");
    EXPECT_EQ(PatcherEngine::BuildUrl("h", 7060, "dir\\m.xml"), "http://h:7060/dir/m.xml");
    EXPECT_EQ(PatcherEngine::BuildUrl("h", 7060, "/dir/m.xml"), "http://h:7060/dir/m.xml");
}

TEST_F(PatchEngine, StopBeforeSendingSendsNothing) {
    server.Serve("/x", "body");
    RecordingPatcher p;
    // The stop comes before the download and has to hold for it. The buffer of 1000 is ample for
    // the body, so nothing else can make the call fail.
    p.Stop(0);
    std::string body;
    EXPECT_FALSE(p.DownloadToMemory(1000, "127.0.0.1", server.Port(), "/x", false, &body));
    EXPECT_TRUE(server.Requests().empty());
    // A body over the buffer is refused, and its terminator always fits.
    RecordingPatcher q;
    EXPECT_FALSE(q.DownloadToMemory(4, "127.0.0.1", server.Port(), "/x", false, &body));
    EXPECT_TRUE(q.DownloadToMemory(5, "127.0.0.1", server.Port(), "/x", false, &body));
    EXPECT_EQ(body, "body");
}

TEST_F(PatchEngine, DestructionDuringATransferWaitsForTheWorker) {
    Entry slow{"slow.bin", std::string(200000, 's')};
    Serve({slow});
    testsupport::HttpRoute r;
    r.body = slow.bytes;
    // The server sends 1000 of the 200000 bytes and then goes quiet, which keeps the worker in the
    // middle of a transfer.
    r.stallAfter = 1000;
    server.Route("/files/slow.bin", r);
    // Held by pointer so that the test picks the moment of destruction.
    auto p = std::make_unique<RecordingPatcher>();
    p->SetDistributionPath(nullptr, install.c_str());
    // The second timeout is long on purpose: a short one could end the stalled transfer by itself,
    // and the destructor would find no worker running.
    p->SetTimeouts(2000, 30000);
    ASSERT_TRUE(p->Connect("127.0.0.1", server.Port(), "/manifest.xml", patcher_FlagWait));
    // Without patcher_FlagWait the call returns while the worker goes on. The loop after it waits
    // until the file has really been requested.
    ASSERT_TRUE(p->Download(0));
    while (server.RequestCount("/files/slow.bin") == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    p.reset();  // must not return while the worker still runs, nor wait for the stall
    EXPECT_FALSE(fs::exists(install / "slow.bin"));
    ExpectNoTemporaries();
}

TEST_F(PatchEngine, ChangeNotesAreKeptInVersionOrder) {
    // Version 2 stands before version 1, so the order of the result must come from the version
    // numbers and not from the manifest.
    std::string notes =
        "<Changes RemotePath=\"notes/2.txt\" Version=\"2\"/>"
        "<Changes RemotePath=\"notes/1.txt\" Version=\"1\"/>"
        "<Changes RemotePath=\"notes/empty.txt\" Version=\"3\"/>"
        "<Changes RemotePath=\"notes/big.txt\" Version=\"4\"/>";
    Serve({}, notes);
    server.Serve("/notes/1.txt", "first");
    // The text ends at the 0xFF byte. The literal is split because the 'a' of "after" would
    // otherwise be read as another digit of the hex escape. The length of 20 is 7 bytes for the
    // first part and 13 for the second.
    server.Serve("/notes/2.txt", std::string("second\xff"
                                             "after the end",
                                             20));
    server.Serve("/notes/empty.txt", "");
    server.Serve("/notes/big.txt", std::string(70000, 'b'));
    RecordingPatcher p;
    Run(p, false);
    auto list = p.GetChangeList(0);
    // Three of the four notes remain, as the empty one is dropped. The big one is kept but cut
    // from 70000 to 65536 bytes.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], (std::pair<int, std::string>{1, "first"}));
    EXPECT_EQ(list[1], (std::pair<int, std::string>{2, "second"}));
    EXPECT_EQ(list[2].second.size(), 65536u);
}

// Hostile manifests and servers: each is refused with its code, in a fresh
// folder; nothing in the tree around it changes, no temporary is left and
// nothing hangs.
TEST(PatchHostile, RefusedWithTheirCodesAndTheTreeUnchanged) {
    // This test does not use the PatchEngine fixture, so it has to pin the time zone itself.
    setenv("TZ", "UTC", 1);
    tzset();
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        std::string inside;                                                  // more manifest elements
        std::vector<std::pair<std::string, testsupport::HttpRoute>> routes;  // replacing the files' own
        int code;
    };
    // Bytes that vary along the body, so that its compressed form is long enough to be cut and
    // damaged in the middle.
    std::string body(100000, 'b');
    for (size_t i = 0; i < body.size(); i += 11) body[i] = (char)i;
    std::string gz = Gzip(body);
    testsupport::HttpRoute truncated;
    // Cuts off the 8 bytes of the gzip trailer and the last 12 bytes before it.
    truncated.body = gz.substr(0, gz.size() - 20);
    testsupport::HttpRoute corrupt;
    corrupt.body = gz;
    // Two bytes in the middle are flipped while the header and the trailer stay whole, so the
    // damage has to be found by decoding or by the CRC.
    corrupt.body[gz.size() / 2] ^= 0x55;
    corrupt.body[gz.size() / 2 + 1] ^= 0x55;
    testsupport::HttpRoute missing;
    missing.status = 404;
    missing.body = "<html>404</html>";
    testsupport::HttpRoute stall;
    stall.body = body;
    stall.stallAfter = 2000;
    testsupport::HttpRoute early;
    early.body = body;
    early.closeAfter = 3000;
    // Twice the declared size. Without a length in the response, the excess shows only while the
    // body is being read.
    testsupport::HttpRoute longer;  // more than the manifest declares, no length sent
    longer.body = body + body;
    longer.chunked = true;
    testsupport::HttpRoute endless;
    // The document refers to itself, so following it would never end.
    endless.body = "<MosselPatcher><Distribution RemotePath=\"ext.xml\"/></MosselPatcher>";
    // Most targets are called keep.txt because a file of that name waits in the installation,
    // above it and in the folder behind the link. A write that got through would change one of
    // them, and the snapshot would show it.
    const Case cases[] = {
        {"parent folder", {{"..\\keep.txt", "evil"}}, "", {}, patcher_ErrUnsafePath},
        {"absolute path", {{"x", "evil", "LocalName=\"/tmp/oru_patch_escape.txt\""}}, "", {}, patcher_ErrUnsafePath},
        {"unknown token", {{"x", "evil", "LocalPath=\"::WindowsHome::\""}}, "", {}, patcher_ErrUnsafePath},
        {"drive", {{"x", "evil", "LocalName=\"c:\\keep.txt\""}}, "", {}, patcher_ErrUnsafePath},
        {"link leading out", {{"x", "evil", "LocalName=\"out\\keep.txt\""}}, "", {}, patcher_ErrUnsafePath},
        {"a terabyte", {{"keep.txt", "tb", "TotalSize=\"1099511627776\"", false, false}}, "", {}, patcher_ErrWrite},
        {"body longer than declared", {{"keep.txt", body}}, "", {{"/files/keep.txt", longer}}, patcher_ErrRead},
        {"wrong CRC", {{"keep.txt", body, "CRC=\"12345\" UseCRC=\"yes\"", false, true}}, "", {}, patcher_ErrBadFile},
        {"truncated gzip",
         {{"keep.txt", body, "", true, true, true}},
         "",
         {{"/files/keep.txt", truncated}},
         patcher_ErrGzip},
        {"corrupt gzip",
         {{"keep.txt", body, "", true, true, true}},
         "",
         {{"/files/keep.txt", corrupt}},
         patcher_ErrGzip},
        {"404", {{"keep.txt", body}}, "", {{"/files/keep.txt", missing}}, patcher_ErrRead},
        {"stall mid-body", {{"keep.txt", body}}, "", {{"/files/keep.txt", stall}}, patcher_ErrRead},
        {"early close", {{"keep.txt", body}}, "", {{"/files/keep.txt", early}}, patcher_ErrRead},
        {"endless external reference",
         {},
         "<Distribution Name=\"ext\" RemotePath=\"ext.xml\"/>",
         {{"/ext.xml", endless}},
         patcher_ErrExternalXml},
    };
    for (const Case& c : cases) {
        testsupport::TempFolder canary{"oru_hostile"};
        fs::path install = canary.Path() / "install";
        WriteAll(install / "keep.txt", "old install bytes");
        WriteAll(canary.Path() / "keep.txt", "canary above");
        WriteAll(canary.Path() / "outside" / "keep.txt", "canary outside");
        // The path out\keep.txt has no parent step in it and looks harmless as text. Only
        // following the link shows that it leaves the installation.
        fs::create_directory_symlink(canary.Path() / "outside", install / "out");
        // Taken once everything is in place, over the whole tree, so the old file in the
        // installation has to survive a failed update too.
        auto before = Snapshot(canary.Path());
        testsupport::HttpServer server;
        server.Serve("/manifest.xml", Manifest(c.entries, c.inside));
        for (const Entry& e : c.entries) server.Serve("/files/" + e.name, e.gzip ? Gzip(e.bytes) : e.bytes);
        // Set after the files' ordinary bodies, so that a case's own route replaces the good one
        // for the same path.
        for (auto& r : c.routes) server.Route(r.first, r.second);
        RecordingPatcher p;
        p.SetDistributionPath(nullptr, install.c_str());
        // The short second timeout lets the stalled body fail soon, well inside the 20 seconds
        // allowed for a case.
        p.SetTimeouts(2000, 500);
        p.SetInternetType(0);
        auto started = std::chrono::steady_clock::now();
        p.Connect("127.0.0.1", server.Port(), "/manifest.xml", patcher_FlagWait);
        // Some cases already fail at the manifest, and then there is nothing to download.
        if (p.IsManifestLoaded()) p.Download(patcher_FlagWait);
        std::vector<int> codes = p.ErrorCodes();
        // Refused paths arrive in a list of their own, apart from the errors. A case may show its
        // code in either, so the two are joined.
        for (auto& r : p.refused) codes.push_back(r.first);
        EXPECT_TRUE(Contains(codes, c.code)) << c.what << ": " << ::testing::PrintToString(codes);
        EXPECT_EQ(Snapshot(canary.Path()), before) << c.what;
        // This path lies outside the canary folder, where the snapshot cannot see it.
        EXPECT_FALSE(fs::exists("/tmp/oru_patch_escape.txt")) << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20)) << c.what;
        for (auto& e : fs::recursive_directory_iterator(canary.Path())) {
            EXPECT_EQ(e.path().filename().string().find(".pt"), std::string::npos) << c.what << ": " << e.path();
        }
    }
}

}  // namespace

namespace {

using namespace patchtest;

// An optional distribution is left alone until it is named or selected;
// naming one downloads it (and what lies under it) alone.
TEST_F(PatchEngine, OptionalDistributionsWaitUntilNamed) {
    // The distribution "deeper" is not marked optional itself. It is held back because the one
    // around it is, and it comes along when that one is named.
    std::string inside =
        "<Distribution Name=\"base\"><File Name=\"base.txt\" RemotePath=\"files\" Compressed=\"no\"/></Distribution>"
        "<Distribution Name=\"Extra\" Optional=\"yes\">"
        "<File Name=\"extra.txt\" RemotePath=\"files\" Compressed=\"no\"/>"
        "<Distribution Name=\"deeper\"><File Name=\"deep.txt\" RemotePath=\"files\" Compressed=\"no\"/></Distribution>"
        "</Distribution>";
    Serve({}, inside);
    for (const char* name : {"base.txt", "extra.txt", "deep.txt"}) server.Serve(std::string("/files/") + name, name);
    RecordingPatcher p;
    Run(p);
    EXPECT_EQ(p.updated, std::vector<std::string>{"base.txt"});
    EXPECT_FALSE(fs::exists(install / "extra.txt"));
    EXPECT_FALSE(fs::exists(install / "deep.txt"));
    // The manifest spells the name "Extra", so names match without regard to case.
    ASSERT_TRUE(p.DownloadDistribution("extra", patcher_FlagWait));
    // The list goes on from the first run, so a single base.txt shows that the file was not
    // fetched again.
    EXPECT_EQ(p.updated, (std::vector<std::string>{"base.txt", "extra.txt", "deep.txt"}));
    EXPECT_EQ(ReadAll(install / "deep.txt"), "deep.txt");
    // Selecting a name that the manifest does not have fails.
    EXPECT_FALSE(p.SelectDistributions("nowhere", true));
}

}  // namespace

namespace {

using namespace patchtest;

// A file of the right size with a wrong CRC-32 passes a scan that does not
// compare CRCs; a complete check in CRC mode finds it, one without does not.
TEST_F(PatchEngine, CompleteCheckInCrcModeFindsWhatAScanDoesNot) {
    std::string good(12, 'g');
    // Twelve bytes like the good version, so neither presence nor size tells the two apart.
    WriteAll(install / "c.bin", std::string(12, 'x'));
    Serve({{"c.bin", good, "CRC=\"" + std::to_string(Crc(good)) + "\"", false, true}});
    RecordingPatcher p;
    // With false the run stops short of the download, which leaves the wrong file in place for the
    // checks below.
    Run(p, false);
    EXPECT_FALSE(p.NeedsUpdate());
    ASSERT_TRUE(p.CheckFiles(false, patcher_FlagWait));
    EXPECT_FALSE(p.NeedsUpdate());
    // The first argument turns on the comparison of CRCs. What this check finds is also what the
    // Download below works from.
    ASSERT_TRUE(p.CheckFiles(true, patcher_FlagWait));
    EXPECT_TRUE(p.NeedsUpdate());
    ASSERT_TRUE(p.Download(patcher_FlagWait));
    EXPECT_EQ(ReadAll(install / "c.bin"), good);
}

}  // namespace

namespace {

using namespace patchtest;

TEST_F(PatchEngine, DistributionLimitsHoldBackTheirFilesOnlyWhenChecked) {
    // Each of the two files is larger than the limit of 5 by itself, so both are held back when
    // limits are checked. The distribution without a limit must not suffer from its neighbour.
    std::string inside =
        "<Distribution Name=\"small\" LimitDefault=\"5\">"
        "<File Name=\"ten.txt\" RemotePath=\"files\" Compressed=\"no\" TotalSize=\"10\"/>"
        "<File Name=\"more.txt\" RemotePath=\"files\" Compressed=\"no\" TotalSize=\"10\"/></Distribution>"
        "<Distribution Name=\"free\"><File Name=\"free.txt\" RemotePath=\"files\" Compressed=\"no\"/></Distribution>";
    Serve({}, inside);
    server.Serve("/files/ten.txt", "0123456789");
    server.Serve("/files/more.txt", "abcdefghij");
    server.Serve("/files/free.txt", "free");
    struct Case {
        int flags;
        std::vector<std::string> updated;
        std::vector<int> errors;
    } const cases[] = {
        {0, {"ten.txt", "more.txt", "free.txt"}, {}},
        {1, {"free.txt"}, {86, 85}},
    };
    for (const Case& c : cases) {
        // The case before may have installed all the files, and then nothing would be due in this
        // one. An empty folder gives both the same start.
        fs::remove_all(install);
        fs::create_directories(install);
        RecordingPatcher p;
        p.SetLimitFlags(c.flags);
        Run(p);
        EXPECT_EQ(p.updated, c.updated) << c.flags;
        // The whole list is compared and not just searched, so an additional error or another
        // order fails the test.
        EXPECT_EQ(p.ErrorCodes(), c.errors) << c.flags;
    }
}

}  // namespace

namespace {

using namespace patchtest;

// A delta the server does not have is no failure: the whole file comes instead.
TEST_F(PatchEngine, AMissingDeltaFetchesTheWholeFile) {
    std::string old(3000, 'o'), now(4000, 'n');
    WriteAll(install / "g.dat", old);
    // Spliced into the File element like the deltas above. No route is set for gone.delta, so the
    // server cannot deliver it, while its CRC matches the installed file and makes the engine ask
    // for it.
    std::string extra = "><DeltaFile FilePath=\"gone.delta\" CRC=\"" + std::to_string(Crc(old)) + "\"/></File><Other";
    Serve({{"g.dat", now, extra, true, true}, {"h.dat", "next file"}});
    RecordingPatcher p;
    Run(p);
    EXPECT_EQ(server.RequestCount("/files/gone.delta"), 1u);
    EXPECT_TRUE(ReadAll(install / "g.dat") == now);
    // h.dat follows to show that the run carries on with the next file after the fallback.
    EXPECT_EQ(p.updated, (std::vector<std::string>{"g.dat", "h.dat"}));
    // A delta that cannot be fetched must not be reported at all, unlike a whole file that is
    // missing on the server.
    EXPECT_TRUE(p.errors.empty());
    ExpectNoTemporaries();
}

}  // namespace

namespace {

// Deletes as their own operations: marked files and folders go (a folder
// with its cache file, only once empty, never the installation folder), an
// unselected distribution's files stay until it is removed by name, and
// nothing outside the installation is touched.
TEST_F(PatchEngine, ApplyDeletesThenRemoveADistribution) {
    // The directory "up" points at the parent of the installation and names keep.txt, a file that
    // exists there. Only the check on the location keeps it from being deleted.
    Serve({{"keep.txt", "keep"}, {"gone.txt", "", "Delete=\"yes\""}},
          "<Directory Name=\"old\" Delete=\"yes\"><File Name=\"x.txt\"/></Directory>"
          "<Directory Name=\"busy\" Delete=\"yes\"><File Name=\"y.txt\"/></Directory>"
          "<Directory Name=\"up\" LocalPath=\"..\" Delete=\"yes\"><File Name=\"keep.txt\"/></Directory>"
          "<Distribution Name=\"Extra\" Optional=\"yes\"><File Name=\"extra.txt\"/></Distribution>");
    WriteAll(install / "keep.txt", "keep");
    WriteAll(install / "gone.txt", "old");
    WriteAll(install / "old" / "x.txt", "x");
    // The engine's own cache file. It must not keep the folder alive, and it does not appear in
    // the list of deleted files.
    WriteAll(install / "old" / "PatchCache.xml", "cache");
    WriteAll(install / "busy" / "y.txt", "y");
    WriteAll(install / "busy" / "mine.txt", "the player's");
    WriteAll(install / "extra.txt", "extra");
    auto before = Snapshot(canary.Path() / "outside");
    std::string top = ReadAll(canary.Path() / "keep.txt");
    RecordingPatcher p;
    // No download, so whatever changes on disk afterwards is the work of the deletes.
    Run(p, false);
    ASSERT_TRUE(p.IsManifestLoaded());
    ASSERT_TRUE(p.ApplyDeletes(nullptr, patcher_FlagWait));
    std::vector<std::string> deleted = p.deleted;
    // Sorted because the order in which files are deleted is not part of what is promised.
    std::sort(deleted.begin(), deleted.end());
    EXPECT_EQ(deleted, (std::vector<std::string>{"busy/y.txt", "gone.txt", "old/x.txt"}));
    EXPECT_FALSE(fs::exists(install / "old"));
    EXPECT_EQ(ReadAll(install / "busy" / "mine.txt"), "the player's") << "a folder with other files stays";
    EXPECT_EQ(ReadAll(install / "keep.txt"), "keep");
    EXPECT_EQ(ReadAll(install / "extra.txt"), "extra") << "an unselected distribution is left alone";

    // Named outright, the distribution loses its files although it was never selected.
    // ApplyDeletes, called with no name, had to pass it over.
    ASSERT_TRUE(p.RemoveDistribution("extra", patcher_FlagWait));
    EXPECT_FALSE(fs::exists(install / "extra.txt"));
    EXPECT_EQ(ReadAll(install / "keep.txt"), "keep");
    EXPECT_TRUE(fs::exists(install));
    EXPECT_EQ(Snapshot(canary.Path() / "outside"), before);
    EXPECT_EQ(ReadAll(canary.Path() / "keep.txt"), top);
}

}  // namespace

namespace {

// A restricted distribution takes part only while its RestrictedFile is in
// the installation, with the distributions inside it; a RestrictedFile
// named outside the installation counts as missing even where it exists.
TEST_F(PatchEngine, RestrictedDistributionsNeedTheirFile) {
    std::string club = "club bytes", inner = "inner bytes", far = "far bytes";
    // Puts the three bodies on the server. The manifest that comes with them lists the files
    // without any restriction, so the next statement replaces it. The sizes declared there, 10, 11
    // and 9, are the lengths of the three strings.
    Serve({{"club.txt", club}, {"inner.txt", inner}, {"far.txt", far}});
    server.Serve("/manifest.xml",
                 Manifest({},
                          "<Distribution Name=\"Club\" Restricted=\"yes\" RestrictedFile=\"club.key\">"
                          "<Directory Name=\"files\" LocalName=\".\" RemotePath=\"files\">"
                          "<File Name=\"club.txt\" Compressed=\"no\" TotalSize=\"10\"/></Directory>"
                          "<Distribution Name=\"Inner\"><Directory Name=\"files\" LocalName=\".\" "
                          "RemotePath=\"files\"><File Name=\"inner.txt\" Compressed=\"no\" TotalSize=\"11\"/>"
                          "</Directory></Distribution></Distribution>"
                          "<Distribution Name=\"Far\" Restricted=\"yes\" RestrictedFile=\"../outside/keep.txt\">"
                          "<Directory Name=\"files\" LocalName=\".\" RemotePath=\"files\">"
                          "<File Name=\"far.txt\" Compressed=\"no\" TotalSize=\"9\"/></Directory></Distribution>"));
    {
        RecordingPatcher p;
        Run(p);
        EXPECT_FALSE(fs::exists(install / "club.txt"));
        EXPECT_FALSE(fs::exists(install / "inner.txt"));
        // Files of a restricted distribution do not count as due either, so the player is not
        // offered an update that could never finish.
        EXPECT_FALSE(p.NeedsUpdate());
    }
    // An empty file is enough: its presence counts and not what is in it.
    WriteAll(install / "club.key", "");
    // A new patcher loads the manifest again and so looks for the key afresh.
    RecordingPatcher p;
    Run(p);
    EXPECT_EQ(ReadAll(install / "club.txt"), club);
    EXPECT_EQ(ReadAll(install / "inner.txt"), inner);
    EXPECT_FALSE(fs::exists(install / "far.txt"));
}

}  // namespace
