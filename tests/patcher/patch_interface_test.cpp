// The public class: file events reduced to base names and passed on by
// kind, the relaunch with its argument vector, and the command-line words.
#include <gtest/gtest.h>

#include <algorithm>

#include "patcher/patchutil.h"
#include "tests/patcher/patch_fixture.h"

namespace {

using namespace patchtest;

struct Started {
    std::string program;
    std::vector<std::string> args;
};
// Shared by the tests in this file because FakeStarter is a plain function and has no object to
// record into. Clear it before counting calls.
std::vector<Started> started;

// Records the call without starting a process. The folder is ignored, and the test expects
// Relaunch to take the returned number as success.
long FakeStarter(const std::string& program, const std::vector<std::string>& args, const std::string& folder) {
    started.push_back({program, args});
    return 4242;
}

// Writes all file notifications into one list, so their order can be checked as well as their
// number. The answer of OnFile can be set, as it decides whether the event is passed on.
class KindPatcher : public Patcher {
public:
    bool OnFile(const char* name, int kind) override {
        seen.push_back("file " + std::to_string(kind) + " " + name);
        return answer;
    }
    bool OnFileKind0(const char* name) override {
        seen.push_back(std::string("kind0 ") + name);
        return true;
    }
    bool OnFileKind1(const char* name) override {
        seen.push_back(std::string("kind1 ") + name);
        return true;
    }
    bool OnFileKind3(const char* name) override {
        seen.push_back(std::string("kind3 ") + name);
        return true;
    }
    bool OnFirstData() override {
        firstData++;
        return true;
    }
    std::vector<std::string> seen;
    bool answer = false;
    int firstData = 0;
};

TEST(PatchInterface, FileEventsGoByKindWithTheirBaseName) {
    struct Case {
        int kind;
        bool answer;
        const char* path;
        std::vector<std::string> seen;
    } const cases[] = {
        {0, false, "dir/sub/a.txt", {"file 0 a.txt", "kind0 a.txt"}},
        {1, false, "dir\\b.txt", {"file 1 b.txt", "kind1 b.txt"}},
        {3, false, "http://h:1/c.txt", {"file 3 c.txt", "kind3 c.txt"}},
        {3, true, "c.txt", {"file 3 c.txt"}},
        {2, false, "d.txt", {"file 2 d.txt"}},
        {4, false, "e.txt", {"file 4 e.txt"}},
        {5, false, "", {"file 5 "}},
    };
    for (const Case& c : cases) {
        KindPatcher p;
        p.answer = c.answer;
        p.NotifyFile(c.path, c.kind);
        EXPECT_EQ(p.seen, c.seen) << c.path;
    }
    // The first-data notification is given once per object, however many times it is raised.
    KindPatcher p;
    p.NotifyFirstData();
    p.NotifyFirstData();
    EXPECT_EQ(p.firstData, 1);
}

class PatchRelaunch : public PatchFixture {};

// Of the six words only "/window" and the one with blanks are handed on. "inetType:0" and both
// "PatchPatcher" words, with the path behind the first, are used up by the client, and "/multiple"
// is added at the end.
TEST_F(PatchRelaunch, WordsPassOnAsAnArgumentVectorWithMultipleLast) {
    Serve({});
    started.clear();
    RecordingPatcher p;
    p.SetProgramStarter(FakeStarter);
    // The last "PatchPatcher" has no path behind it and must be dropped without reading beyond the
    // list.
    p.SetCommandLine({"/window", "a word with blanks", "inetType:0", "PatchPatcher", "../outside.bin", "PatchPatcher"});
    Run(p, false);
    EXPECT_TRUE(p.IsManifestLoaded());
    // The repair path leads out of the installation: refused, nothing copied.
    std::vector<int> codes = p.ErrorCodes();
    // Searches for the code instead of comparing the whole list, so other errors reported during
    // the run don't matter.
    EXPECT_TRUE(std::find(codes.begin(), codes.end(), patcher_ErrUnsafePath) != codes.end());
    EXPECT_FALSE(fs::exists(canary.Path() / "outside.bin"));
    EXPECT_TRUE(p.Relaunch(false));
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].program, patchutil_ProgramPath());
    // The word with blanks stays a single argument: it is neither split nor quoted.
    EXPECT_EQ(started[0].args, (std::vector<std::string>{"/window", "a word with blanks", "/multiple"}));
    // A relaunch also cancels this instance, so that it does not go on working beside the new one.
    EXPECT_TRUE(p.IsCancelled());
}

// The backslash in the repair path is taken as a folder separator, so the copy ends up at
// bin/game. It is made while connecting, as Run is told not to download. Only the sizes are
// compared, not the contents.
TEST_F(PatchRelaunch, ARepairPathInsideTheInstallationGetsACopyOfThisProgram) {
    Serve({});
    RecordingPatcher p;
    p.SetCommandLine({"PatchPatcher", "bin\\game"});
    fs::create_directories(install / "bin");
    Run(p, false);
    ASSERT_TRUE(fs::exists(install / "bin" / "game"));
    EXPECT_EQ(fs::file_size(install / "bin" / "game"), fs::file_size(patchutil_ProgramPath()));
}

// A file marked Restart is reported through OnFileReplaced with its full path, whereas OnUpdated
// gives the path relative to the installation. The test builds its own folder and server, as it
// does not use the fixture.
TEST(PatchInterface, RestartFilesAreReportedReplaced) {
    testsupport::TempFolder canary{"oru_restart"};
    testsupport::HttpServer server;
    server.Serve("/manifest.xml", Manifest({{"tool.bin", "v2", "Restart=\"yes\""}}));
    server.Serve("/files/tool.bin", "v2");
    RecordingPatcher p;
    p.SetDistributionPath(nullptr, canary.Path().c_str());
    ASSERT_TRUE(p.Connect("127.0.0.1", server.Port(), "/manifest.xml", patcher_FlagWait));
    p.Download(patcher_FlagWait);
    ASSERT_EQ(p.replaced.size(), 1u);
    EXPECT_EQ(p.replaced[0], (canary.Path() / "tool.bin").string());
}

}  // namespace

namespace {

// A manifest read from memory fetches nothing (its external document and
// change note stay unread), names its refused entries, and garbage, an empty
// buffer or a document of another kind is refused with its code.
TEST(PatchReadManifest, FromMemoryWithoutTheNetwork) {
    // The manifest's references point at this running server, so any fetch would succeed and show
    // up in its request list.
    testsupport::HttpServer server;
    server.Serve("/far.xml", "<MosselPatcher><Product><File Name=\"far.txt\"/></Product></MosselPatcher>");
    server.Serve("/notes.txt", "notes");
    std::string port = std::to_string(server.Port());
    std::string xml =
        "<?xml version=\"1.0\"?><MosselPatcher Version=\"7\"><Product Name=\"Oru\" Server=\"127.0.0.1\" "
        "Port=\"" +
        port +
        "\"><Changes RemotePath=\"notes.txt\" Version=\"1\"/>"
        "<Directory Name=\"d\"><File Name=\"a.txt\" TotalSize=\"3\"/>"
        "<File Name=\"b.txt\" LocalPath=\"../out\"/><File Name=\"c\" LocalPath=\"::Nowhere::\"/>"
        "</Directory><Distribution Name=\"Far\" RemotePath=\"far.xml\"/></Product></MosselPatcher>";
    RecordingPatcher p;
    ASSERT_TRUE(p.ReadManifest(xml.data(), xml.size()));
    EXPECT_EQ(p.GetManifestVersion(), 7);
    EXPECT_EQ(p.GetProductName(), "Oru");
    std::vector<PatchFileInfo> files = p.ListFiles();
    // Refused entries stay in the list with their code, so all three files are counted.
    ASSERT_EQ(files.size(), 3u);
    // The path is put together from the directory's name and the file's name.
    EXPECT_EQ(files[0].relativePath, "d/a.txt");
    EXPECT_EQ(files[0].refusedCode, 0);
    EXPECT_EQ(files[2].refusedCode, patcher_ErrUnsafePath) << "an unknown token";
    EXPECT_TRUE(p.GetChangeList(0).empty());
    EXPECT_TRUE(server.Requests().empty());
    // The unread external document is the only error reported. The refused entries show in
    // refusedCode and add nothing here.
    EXPECT_EQ(p.ErrorCodes(), std::vector<int>{patcher_ErrExternalXml});

    // Input that is not complete XML, the empty buffer included, gives the parse error.
    // Well-formed XML with another root element, or without a Product, gives the wrong-document
    // error.
    struct Case {
        std::string bytes;
        int code;
    } const refused[] = {
        {"", patcher_ErrParseXml},
        {"<MosselPatcher><Product>", patcher_ErrParseXml},
        {"\xff\xfe\x00<", patcher_ErrParseXml},
        {"<Other><Product/></Other>", patcher_ErrWrongDocument},
        {"<MosselPatcher><Distribution/></MosselPatcher>", patcher_ErrWrongDocument},
    };
    // A new client for each case keeps the error lists apart and shows that a refused manifest
    // leaves no files behind.
    for (const Case& c : refused) {
        RecordingPatcher q;
        EXPECT_FALSE(q.ReadManifest(c.bytes.data(), c.bytes.size())) << c.bytes;
        EXPECT_EQ(q.ErrorCodes(), std::vector<int>{c.code}) << c.bytes;
        EXPECT_TRUE(q.ListFiles().empty());
    }
}

}  // namespace

namespace {

// Locked because messages may come from the library's threads. Lines returns a copy, which a test
// can keep and compare with a later state.
class LinesLog : public PatchLogSink {
public:
    void Write(const char* text) override {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(text);
    }
    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> lock(mutex);
        return lines;
    }
    std::mutex mutex;
    std::vector<std::string> lines;
};

class PatchLogChannels : public PatchFixture {};

// Channel 0 gets every message while attached and switched on; the file
// (channel 1) gets them while it is open, whatever channel 0's switch says.
TEST_F(PatchLogChannels, TheAttachedLogAndTheFile) {
    Serve({{"a.txt", "a"}});
    // Declared before the client so that it outlives it: the client's destructor stops the
    // library, which may still log until then.
    LinesLog log;
    RecordingPatcher p;
    EXPECT_EQ(p.GetLog(), nullptr);
    p.AttachLog(&log);
    EXPECT_EQ(p.GetLog(), &log);
    fs::path file = canary.Path() / "patch.log";
    ASSERT_TRUE(p.OpenLogFile(file.c_str(), "w"));
    Run(p, false);
    std::vector<std::string> lines = log.Lines();
    ASSERT_FALSE(lines.empty());
    // rfind with position 0 can match only at the start of the line, which makes it a prefix test.
    for (const std::string& line : lines) EXPECT_EQ(line.rfind("Patcher: ", 0), 0u) << line;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Patcher: Memory Download Internet Type 0 Begin...\n"),
              lines.end());

    // This switch affects channel 0 only. The message logged while it is off must be missing from
    // the attached log but present in the file, as checked at the end.
    p.EnableLog(false);
    p.Log("%s", "switched off\n");
    p.EnableLog(true);
    // The 2000 characters and the prefix exceed the channel's line, which ends at 1023 characters.
    // Passing the text through "%s" keeps it from being read as a format.
    p.Log("%s", std::string(2000, 'x').c_str());
    lines = log.Lines();
    EXPECT_EQ(lines.back().size(), 1023u) << "cut to the channel's line";
    for (const std::string& line : lines) EXPECT_EQ(line.find("switched off"), std::string::npos);
    p.AttachLog(nullptr);
    EXPECT_EQ(p.GetLog(), nullptr);
    p.Log("%s", "after\n");
    // The earlier copy of the lines gives the count to compare with: a detached log receives
    // nothing more.
    EXPECT_EQ(log.Lines().size(), lines.size());
    // The client still has the file open here, so each message must reach the file when it is
    // logged and not only on closing.
    std::string written = ReadAll(file);
    EXPECT_NE(written.find("Patcher: switched off\n"), std::string::npos);
    EXPECT_NE(written.find("Patcher: after\n"), std::string::npos);
}

}  // namespace

namespace {

class PatchFileCopy : public PatchFixture {};

// A copy goes through a temporary beside the destination: a 10 MB file in
// blocks of 8 MB with its progress ending at 100; a missing source or an
// unwritable place leaves the old destination and no temporary; the same
// path is a copy already done.
TEST_F(PatchFileCopy, WholeFilesThroughATemporary) {
    std::string big(10 << 20, '\0');
    // The product is shifted and its low byte kept: index 128 gives 16768 >> 7 = 131. The pattern
    // repeats after 32,768 bytes, so data displaced by less than that would fail the comparison.
    for (size_t i = 0; i < big.size(); i++) big[i] = (char)(i * 131 >> 7);
    WriteAll(install / "big.bin", big);
    WriteAll(install / "old.bin", "old bytes");
    RecordingPatcher p;
    LinesLog log;
    p.AttachLog(&log);
    ASSERT_TRUE(p.FileCopy((install / "big.bin").c_str(), (install / "old.bin").c_str(), (int64_t)big.size()));
    EXPECT_EQ(ReadAll(install / "old.bin"), big);
    std::vector<int> copy;
    for (auto& pr : p.progress)
        if (pr.first == patcher_ProgressCopy) copy.push_back(pr.second);
    // The 10,485,760 bytes take two blocks, one of 8,388,608 and one of 2,097,152. With the 0 at
    // the start that makes three reports.
    ASSERT_EQ(copy.size(), 3u) << "0, then one report a block";
    EXPECT_EQ(copy.front(), 0);
    EXPECT_EQ(copy.back(), 100);
    auto lines = log.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Patcher: Transfer size: 8388608\n"), lines.end());

    WriteAll(install / "keep.bin", "keep");
    EXPECT_FALSE(p.FileCopy((install / "missing.bin").c_str(), (install / "keep.bin").c_str(), 0));
    // FileCopy does not make missing folders for its destination.
    EXPECT_FALSE(p.FileCopy((install / "big.bin").c_str(), (install / "no" / "such" / "folder.bin").c_str(), 0));
    EXPECT_FALSE(p.FileCopy((install / "big.bin").c_str(), "", 0));
    // The second path is another spelling of the same file. It has to be recognised, and the
    // contents must survive being copied onto themselves.
    EXPECT_TRUE(p.FileCopy((install / "keep.bin").c_str(), (install / "." / "keep.bin").c_str(), 0));
    EXPECT_EQ(ReadAll(install / "keep.bin"), "keep");
    ExpectNoTemporaries();

    // A cancelled copy keeps the old file.
    p.SetCancelled(true);
    // This comes last because the client stays cancelled. Source and destination are both usable,
    // so only the cancellation can make the copy fail.
    EXPECT_FALSE(p.FileCopy((install / "big.bin").c_str(), (install / "keep.bin").c_str(), 0));
    EXPECT_EQ(ReadAll(install / "keep.bin"), "keep");
    ExpectNoTemporaries();
}

// One copy request a Patcher: on the copy thread, waited for by the
// destructor; a second request is refused.
TEST_F(PatchFileCopy, TheCopyThreadTakesOneRequest) {
    WriteAll(install / "a.bin", "copied on the thread");
    {
        // The inner block ends the client's life before b.bin is read. Its destructor waits for
        // the copy thread, so no other wait is needed.
        RecordingPatcher p;
        EXPECT_TRUE(p.CopyFileAsync((install / "a.bin").c_str(), (install / "b.bin").c_str(), false));
        EXPECT_FALSE(p.CopyFileAsync((install / "a.bin").c_str(), (install / "c.bin").c_str(), true));
    }
    EXPECT_EQ(ReadAll(install / "b.bin"), "copied on the thread");
    EXPECT_FALSE(fs::exists(install / "c.bin"));
    RecordingPatcher q;
    // Without a request the result is -1; a successful copy gives 1.
    EXPECT_EQ(q.GetCopyResult(), -1);
    EXPECT_TRUE(q.CopyFileAsync((install / "a.bin").c_str(), (install / "c.bin").c_str(), true));
    // Nothing in the test waits in between, so the copy must be finished by the time this result
    // is returned.
    EXPECT_EQ(q.GetCopyResult(), 1);
    EXPECT_EQ(ReadAll(install / "c.bin"), "copied on the thread");
}

}  // namespace

namespace {

class PatchGetters : public PatchFixture {};

TEST_F(PatchGetters, WhatTheManifestAndTheFoldersSay) {
    std::string xml =
        "<MosselPatcher><Product Name=\"Oru\" UseCRC=\"yes\" PatchFrozenBypassList=\"a,b\">"
        "<Distribution Name=\"Extra\" Title=\"More\" Optional=\"yes\"/></Product></MosselPatcher>";
    RecordingPatcher p;
    EXPECT_EQ(p.GetStartDirectory(), fs::current_path().string());
    ASSERT_TRUE(p.ReadManifest(xml.data(), xml.size()));
    // The list comes back as the manifest's text, not split at the comma.
    EXPECT_EQ(p.GetPatchFrozenBypassList(), "a,b");
    EXPECT_TRUE(p.IsCrcMode());
    PatchDistributionInfo d;
    ASSERT_TRUE(p.GetRootDistribution(&d));
    EXPECT_EQ(d.name, "Oru");
    // Distribution names are compared without regard to case. An optional distribution starts out
    // unselected.
    ASSERT_TRUE(p.FindDistribution("EXTRA", &d));
    EXPECT_EQ(d.title, "More");
    EXPECT_TRUE(d.optional);
    EXPECT_FALSE(d.selected);
    EXPECT_FALSE(p.FindDistribution("Missing", &d));

    // The root folder, made level by level; a file in the way is error 80.
    p.SetDistributionPath(nullptr, (canary.Path() / "new" / "root").c_str());
    EXPECT_TRUE(p.CreateRootFolder());
    EXPECT_TRUE(fs::is_directory(canary.Path() / "new" / "root"));
    WriteAll(canary.Path() / "plain", "a file");
    // "plain" is a file, so no folder can be made below it and the root path is reported as an
    // error.
    p.SetDistributionPath(nullptr, (canary.Path() / "plain" / "root").c_str());
    EXPECT_FALSE(p.CreateRootFolder());
    EXPECT_EQ(p.ErrorCodes(), std::vector<int>{patcher_ErrRootPath});

    p.WarnDownloadLimitOnce();
    p.WarnDownloadLimitOnce();
    // The second warning adds no code. The list covers the client's whole life, so the root path
    // error is still in front.
    EXPECT_EQ(p.ErrorCodes(), (std::vector<int>{patcher_ErrRootPath, 85}));
}

// ForceUpdateAll fetches files that are current.
TEST_F(PatchGetters, ForceUpdateAllFetchesCurrentFiles) {
    // The installed file has the size and CRC of the manifest's entry, so the scan finds nothing
    // to do until the update is forced.
    Serve({{"a.txt", "same"}});
    WriteAll(install / "a.txt", "same");
    RecordingPatcher p;
    Run(p, false);
    ASSERT_TRUE(p.IsManifestLoaded());
    EXPECT_FALSE(p.NeedsUpdate());
    p.ForceUpdateAll();
    EXPECT_TRUE(p.NeedsUpdate());
    p.Download(patcher_FlagWait);
    EXPECT_EQ(p.updated, std::vector<std::string>{"a.txt"});
    // One request in total shows that the file was fetched by the forced download and not by the
    // earlier scan.
    EXPECT_EQ(server.RequestCount("/files/a.txt"), 1u);
}

}  // namespace

namespace {

using namespace patchtest;

class PatchStatistics : public PatchFixture {};

// A download sets the totals of the statistics (bytes, delta bytes, files)
// and counts what it did; a copy adds its bytes to the copy entry.
TEST_F(PatchStatistics, DownloadsAndCopiesFillTheRecord) {
    RecordingPatcher idle;
    PatchTransferStats stats;
    // The statistics can be read before a manifest is loaded, and the first total is then 0.
    ASSERT_TRUE(idle.GetStats(&stats));
    EXPECT_EQ(stats.total[0], 0);
    Serve({{"a.txt", std::string(300, 'a'), "", true, true, false},
           {"b.txt", std::string(200, 'b'), "", true, true, false}});
    RecordingPatcher p;
    Run(p);
    EXPECT_EQ(p.updated.size(), 2u);
    ASSERT_TRUE(p.GetStats(&stats));
    // The files hold 300 and 200 bytes, so the byte totals are 500. The decompress total counts
    // them too, although both are served unpacked.
    EXPECT_EQ(stats.total[PatchStats::Download], 500);
    EXPECT_EQ(stats.total[PatchStats::Decompress], 500);
    EXPECT_EQ(stats.total[PatchStats::Copy], 500);
    EXPECT_EQ(stats.total[PatchStats::Delta], 0) << "no deltas";
    EXPECT_EQ(stats.total[PatchStats::Files], 2);
    EXPECT_EQ(stats.done[PatchStats::Download], 500);
    EXPECT_EQ(stats.done[PatchStats::Files], 2);
    // The download may already have counted copied bytes, so the check below looks at the increase
    // of 300 and not at a fixed sum.
    int32_t copied = stats.done[PatchStats::Copy];
    // A size of 0 does not limit the copy: all 300 bytes are still copied and counted.
    ASSERT_TRUE(p.FileCopy((install / "a.txt").c_str(), (install / "c.txt").c_str(), 0));
    ASSERT_TRUE(p.GetStats(&stats));
    EXPECT_EQ(stats.done[PatchStats::Copy], copied + 300);
    EXPECT_FALSE(p.GetStats(nullptr));
}

}  // namespace
