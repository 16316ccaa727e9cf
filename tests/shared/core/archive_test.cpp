// Resource archives: what the packer writes the archive layer reads back,
// lookups take the archives in their order, reads deliver entries from their
// first byte, searches list every name once, and damaged archives are
// refused without anything being overrun.
#include "support/file_fixture.h"

#include <zlib.h>
#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "shared/core/filesearch.h"
#include "shared/core/str.h"

using namespace filetest;

namespace {

// Source trees are written below "src/<name>/", away from the data folder's own paths.
void WriteTree(const std::string& name, const std::map<std::string, std::string>& files) {
    for (const auto& [path, bytes] : files) {
        std::string p = path;
        // Paths in the archives use backslashes; on disk the tree needs forward slashes to become
        // folders.
        std::replace(p.begin(), p.end(), '\\', '/');
        WriteBytes("src/" + name + "/" + p, bytes);
    }
}

// A failed ASSERT leaves only this helper, not the calling test, which then goes on without the
// archive. The tool's output is attached to the failure message.
void Pack(const std::string& archive, const std::string& tree, const std::string& options = "") {
    std::filesystem::create_directories("tlm");
    std::string out;
    ASSERT_EQ(Tlmpack("pack " + options + " tlm/" + archive + " src/" + tree, &out), 0) << out;
}

// The generator's sequence is fixed by the C++ standard, so a seed gives the same bytes
// everywhere. Such bytes hardly compress, which makes the stored size about as large as n.
std::string Random(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, 0);
    for (char& c : s) c = (char)gen();
    return s;
}

std::string Compressible(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s;
    while (s.size() < n) s += "unit " + std::to_string(gen() % 50) + "\thp\t" + std::to_string(gen() % 400) + "\r\n";
    // The loop stops after the line that passes n; the cut makes the length exact, so the last
    // line may be incomplete.
    s.resize(n);
    return s;
}

std::string WholeFile(const char* path) {
    void* block = nullptr;
    int n = file_ReadWholeFile(path, &block, FILE_READ_BINARY, 0);
    std::string s = block ? std::string((const char*)block, (size_t)n) : std::string("<none>");
    if (block) mem_Free(__FILE__, __LINE__, block);
    return s;
}

// Each char goes through uint8_t first, since a negative char would fill the upper bits with ones.
// The top byte is widened to uint32_t before its shift, so it never reaches the sign bit of an
// int. The caller must make sure that four bytes are there.
uint32_t LE(const std::string& b, size_t at) {
    return (uint8_t)b[at] | ((uint8_t)b[at + 1] << 8) | ((uint8_t)b[at + 2] << 16) |
           ((uint32_t)(uint8_t)b[at + 3] << 24);
}

void PutLE(std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + i] = (char)(v >> (8 * i));
}

// The header holds the entry count at 8, the directory's offset at 12 and its compressed size at
// 16. Each inflated entry takes 112 bytes, and the tests edit these fields of it: size at 4, data
// offset at 12, compressed size at 16 and the path from 20 to the end.
std::string InflateDirectory(const std::string& a) {
    uLongf n = LE(a, 8) * 112;
    std::string raw(n, 0);
    EXPECT_EQ(uncompress((Bytef*)raw.data(), &n, (const Bytef*)a.data() + LE(a, 12), LE(a, 16)), Z_OK);
    return raw;
}

// Cuts the archive where the directory starts and appends the new one, then corrects the
// compressed size at 16. Count and offset stay as they are. Whatever followed the old directory is
// lost, so a caller that needs it must save it first.
void ReplaceDirectory(std::string& a, const std::string& raw) {
    uLongf n = compressBound(raw.size());
    std::string packed(n, 0);
    ASSERT_EQ(compress((Bytef*)packed.data(), &n, (const Bytef*)raw.data(), raw.size()), Z_OK);
    a.resize(LE(a, 12));
    a += packed.substr(0, n);
    PutLE(a, 16, (uint32_t)n);
}

class Archive : public FileTest {};

// The name and the options have to agree: an archive called preloaded.tlm is opened as the
// preloaded one, so it must be packed with --preload.
struct RoundTrip {
    const char* name;
    const char* archive;
    const char* options;
};

// For each way of packing, the same files are read back from the tlm folder, then from the
// archive's files held in memory as separate parts, and then from one joined buffer. Listing and
// extraction by the tool are checked once at the end.
TEST_F(Archive, PackerOutputReadsBackEntryForEntry) {
    std::map<std::string, std::string> files = {
        {"maps\\a.bms", Random(200000, 1)},
        {"maps\\b.bms", "small"},
        {"maps\\empty.dat", ""},
        {"maps\\sub\\c.txt", Compressible(70000, 2)},
        {"maps\\sub\\deeper\\d.raw", Compressible(300000, 3)},
        {"maps\\z.txt", Random(1000, 4)},
    };
    WriteTree("t", files);
    const RoundTrip cases[] = {
        {"ordinary", "maps.tlm", ""},
        {"ordinary, split", "maps.tlm", "--split 100000"},
        {"preloaded", "preloaded.tlm", "--preload"},
        {"preloaded, split", "preloaded.tlm", "--preload --split 30000"},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.name);
        // Part files left by the case before would otherwise lie beside the new archive and be
        // found with it.
        std::filesystem::remove_all("tlm");
        Pack(c.archive, "t", c.options);
        TolanGD_Init();
        ASSERT_EQ(TolanGD_GetArchiveCount(), 1);
        const TolanGDArchive* a = TolanGD_GetArchive(0);
        ASSERT_EQ(a->entryCount, (int)files.size());
        EXPECT_EQ(a->preloaded, std::string(c.archive) == "preloaded.tlm");
        std::set<std::string> seen;
        for (int i = 0; i < a->entryCount; i++) seen.insert(a->entries[i].path);
        for (const auto& [path, bytes] : files) {
            EXPECT_TRUE(seen.count(path)) << path;
            EXPECT_TRUE(file_Exists(path.c_str())) << path;
            EXPECT_EQ(WholeFile(path.c_str()), bytes) << path;
        }
        // One folder's entries lie together.
        std::vector<std::string> folders;
        for (int i = 0; i < a->entryCount; i++) {
            std::string p = a->entries[i].path;
            folders.push_back(p.substr(0, p.find_last_of('\\') + 1));
        }
        // Holds the folders whose run of entries has ended. With the order maps, maps\sub, maps,
        // the third entry finds its folder closed and fails.
        std::set<std::string> closed;
        for (size_t i = 0; i < folders.size(); i++) {
            EXPECT_FALSE(closed.count(folders[i])) << folders[i];
            if (i + 1 < folders.size() && folders[i + 1] != folders[i]) closed.insert(folders[i]);
        }
        TolanGD_Shutdown();

        // From the files' bytes in memory, the main file and then its parts
        // as the path forms find them, the archive serves the same bytes.
        bool preloaded = std::string(c.archive) == "preloaded.tlm";
        std::vector<std::string> fileBytes{ReadBytes(std::string("tlm/") + c.archive)};
        // Parts are numbered from 01 without gaps, so the first missing number ends the search.
        for (int part = 1;; part++) {
            std::string name = std::string(preloaded ? "tlm/preloaded.i" : "tlm/maps.i") + (part < 10 ? "0" : "") +
                               std::to_string(part);
            if (!std::filesystem::exists(name)) break;
            fileBytes.push_back(ReadBytes(name));
        }
        // Makes sure that --split really produced parts; otherwise the split cases would only
        // repeat the ordinary ones.
        EXPECT_EQ(fileBytes.size() > 1, std::string(c.options).find("--split") != std::string::npos);
        std::vector<TolanGDImage> parts;
        // The images point straight into the strings of fileBytes. They are taken only once that
        // vector is complete, because growing it could move the strings, and it has to outlive the
        // reads up to TolanGD_Shutdown.
        for (const std::string& f : fileBytes) parts.push_back({(const uint8_t*)f.data(), (uint32_t)f.size()});
        ASSERT_EQ(TolanGD_AddArchiveParts(c.archive, parts.data(), (int)parts.size(), preloaded), 1);
        ASSERT_EQ(TolanGD_GetArchive(0)->entryCount, (int)files.size());
        for (const auto& [path, bytes] : files) EXPECT_EQ(WholeFile(path.c_str()), bytes) << path;
        TolanGD_Shutdown();

        // From memory the archive serves the same bytes; the preloaded one
        // is its file with its parts after it. (Ordinary split parts are
        // archives of their own.) Bytes cut short are refused.
        if (!preloaded && std::string(c.options).find("--split") != std::string::npos) continue;
        std::string image = ReadBytes(std::string("tlm/") + c.archive);
        for (int part = 1;; part++) {
            std::string name = "tlm/preloaded.i" + std::string(part < 10 ? "0" : "") + std::to_string(part);
            if (!preloaded || !std::filesystem::exists(name)) break;
            image += ReadBytes(name);
        }
        ASSERT_EQ(TolanGD_AddArchiveBuffer(c.archive, image.data(), (uint32_t)image.size(), preloaded), 1);
        for (const auto& [path, bytes] : files) EXPECT_EQ(WholeFile(path.c_str()), bytes) << path;
        TolanGD_Shutdown();
        // Earlier reports are dropped, so a report found below must come from the shortened
        // buffer.
        testsupport::ReportCapture::Forget();
        EXPECT_EQ(TolanGD_AddArchiveBuffer(c.archive, image.data(), (uint32_t)image.size() - 1, preloaded), 0);
        EXPECT_EQ(TolanGD_GetArchiveCount(), 0);
        EXPECT_FALSE(Reports().empty());
        TolanGD_Shutdown();
    }
    std::string listing;
    // The last case left a split preloaded archive behind; the tool is tried on a plain one.
    std::filesystem::remove_all("tlm");
    Pack("maps.tlm", "t");
    ASSERT_EQ(Tlmpack("list tlm/maps.tlm", &listing), 0);
    EXPECT_NE(listing.find("maps\\a.bms\t200000\t"), std::string::npos) << listing;
    EXPECT_NE(listing.find("maps\\empty.dat\t0\t"), std::string::npos) << listing;
    ASSERT_EQ(Tlmpack("extract tlm/maps.tlm out", &listing), 0) << listing;
    for (const auto& [path, bytes] : files) {
        std::string p = path;
        std::replace(p.begin(), p.end(), '\\', '/');
        EXPECT_EQ(ReadBytes("out/" + p), bytes) << path;
    }
}

// Several archives hold the same path with different text, so the text that is read names the
// archive that served it. The preloaded copy wins for maps\shared.txt, team wins over textures for
// the _tm file, and the folder-less readme.txt comes from kests although the preloaded archive has
// one too.
TEST_F(Archive, LookupsTakeTheArchivesInTheirOrder) {
    WriteTree("pre", {{"maps\\shared.txt", "from preload"},
                      {"textures\\knight_tm.dds", "preload team"},
                      {"readme.txt", "preload readme"}});
    WriteTree("maps", {{"maps\\shared.txt", "from maps"}, {"maps\\only.txt", "only maps"}});
    WriteTree("team", {{"textures\\knight_tm.dds", "team"}, {"textures\\horse_NSM.dds", "team nsm"}});
    WriteTree("textures", {{"textures\\knight_tm.dds", "textures"}, {"textures\\grass.dds", "grass"}});
    WriteTree("kests", {{"readme.txt", "kests readme"}});
    WriteTree("tutorial", {{"tutorial\\step.txt", "tutorial"}, {"maps\\shared.txt", "tutorial maps"}});
    Pack("preloaded.tlm", "pre", "--preload");
    Pack("maps.tlm", "maps");
    Pack("team.tlm", "team");
    Pack("textures.tlm", "textures");
    Pack("kests.tlm", "kests");
    Pack("Tutorial.tlm", "tutorial");
    EXPECT_FALSE(file_Exists("maps\\shared.txt"));  // no fall-back before the archives start
    TolanGD_Init();
    EXPECT_EQ(TolanGD_GetArchiveCount(), 5);  // the tutorial archive is never opened
    EXPECT_STREQ(TolanGD_GetArchive(0)->name, "preloaded");

    // The cases also vary letter case and slashes, which must make no difference. maps\grass.dds
    // is not found although textures.tlm has a grass.dds, because the whole path has to match and
    // not just the file name.
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"maps\\shared.txt", "from preload"}, {"MAPS/Shared.TXT", "from preload"},     {"maps\\only.txt", "only maps"},
        {"textures\\knight_tm.dds", "team"},  {"Textures\\horse_nsm.dds", "team nsm"}, {"textures\\grass.dds", "grass"},
        {"readme.txt", "kests readme"},       {"tutorial\\step.txt", "<none>"},        {"maps\\grass.dds", "<none>"},
    };
    for (const auto& c : cases) {
        ReportCapture::Forget();
        EXPECT_EQ(WholeFile(c.path), c.expected) << c.path;
    }
    TolanGD_Shutdown();
    EXPECT_FALSE(file_Exists("maps\\only.txt"));

    // With the preloaded archive alone, it serves folder-less paths too.
    std::filesystem::remove_all("tlm");
    Pack("preloaded.tlm", "pre", "--preload");
    TolanGD_Init();
    EXPECT_EQ(WholeFile("readme.txt"), "preload readme");
    EXPECT_EQ(WholeFile("textures\\knight_tm.dds"), "<none>");  // team textures only from "team"
}

TEST_F(Archive, DiskFilesComeFirstAndNoArchivesMeansNoFallBack) {
    WriteTree("maps", {{"maps\\x.txt", "archive"}});
    // The return value 1 does not mean that archives are in use: with no tlm folder the call
    // succeeds, yet TolanGD_IsStarted stays false.
    EXPECT_EQ(TolanGD_Init(), 1);  // no "tlm" folder: loose files only, no failure
    EXPECT_FALSE(TolanGD_IsStarted());
    EXPECT_FALSE(file_Exists("maps\\x.txt"));
    Pack("maps.tlm", "maps");
    TolanGD_Init();
    EXPECT_TRUE(TolanGD_IsStarted());
    EXPECT_EQ(WholeFile("maps\\x.txt"), "archive");
    // Written while the archive is open: the disk file takes over at the next read, with no
    // restart.
    WriteBytes("maps/x.txt", "disk");
    EXPECT_EQ(WholeFile("maps\\x.txt"), "disk");
    // Writing never goes to an archive.
    std::filesystem::remove("maps/x.txt");
    ReportCapture::Forget();
    // y.txt is neither on disk nor in the archive, so the open fails with id 0.
    EXPECT_EQ(file_Open("maps\\y.txt", FILE_READ_BINARY), 0);
}

TEST_F(Archive, ReadsOfPartOfAnEntryDeliverItsStart) {
    std::string bytes = Random(1000, 9);
    WriteTree("maps", {{"maps\\k.bin", bytes}});
    WriteTree("pre", {{"data\\p.bin", bytes}});
    Pack("maps.tlm", "maps");
    Pack("preloaded.tlm", "pre", "--preload");
    TolanGD_Init();
    // The same checks run on an entry of an ordinary archive and on one of the preloaded archive,
    // which also serves the folder "data" that has no archive of its own.
    for (const char* path : {"maps\\k.bin", "data\\p.bin"}) {
        SCOPED_TRACE(path);
        int id = file_Open(path, FILE_READ_BINARY);
        ASSERT_NE(id, 0);
        EXPECT_EQ(file_GetSize(id), 1000);
        // An archive entry opens with its position at the end. The seek to 40 below reports
        // success, yet the read after it still delivers byte 0 onwards, so callers cannot use seek
        // and read to reach the middle of an entry.
        EXPECT_EQ(file_Tell(id), 1000);
        EXPECT_EQ(file_Seek(id, 40, SEEK_SET), 40);
        char ten[10];
        EXPECT_EQ(file_Read(id, ten, 10), 10);
        EXPECT_EQ(std::string(ten, 10), bytes.substr(0, 10));
        // Two bytes more than are asked for. TolanGD_Read returns the entry's full size, 1000,
        // even for a request of 10, so the return value says nothing about the bytes copied; the
        // two marks show that only 10 were.
        char guarded[12];
        memset(guarded, '#', sizeof guarded);
        EXPECT_EQ(TolanGD_Read(file_GetSlot(id), guarded, 10), 1000);
        EXPECT_EQ(std::string(guarded, 10), bytes.substr(0, 10));
        EXPECT_EQ(std::string(guarded + 10, 2), "##");
        std::string whole(1000, 0);
        EXPECT_EQ(file_Read(id, whole.data(), 1000), 1000);
        EXPECT_EQ(whole, bytes);
        file_Close(id);
    }
    int id = file_Open("data\\p.bin", FILE_READ_BINARY);
    // Gives the address of the entry's bytes in memory instead of copying them. file_GetSlot turns
    // the file id into the slot that the archive calls take.
    const void* where = TolanGD_GetPreloadedData(file_GetSlot(id));
    ASSERT_NE(where, nullptr);
    EXPECT_EQ(memcmp(where, bytes.data(), 1000), 0);
    file_Close(id);
}

// A multiset, so a name listed twice makes the comparison fail where a set would hide it. Folders
// get a "/" to keep them apart from files.
std::multiset<std::string> Search(const char* pattern) {
    std::multiset<std::string> names;
    WIN32_FIND_DATA fd;
    intptr_t h = file_FindFirst(pattern, &fd);
    if (h == -1) return names;
    // file_FindFirst has already filled in the first match, so it is recorded before file_FindNext
    // is asked for another.
    do {
        names.insert(std::string(fd.cFileName) + ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? "/" : ""));
    } while (file_FindNext(h, &fd));
    file_FindClose(h);
    return names;
}

TEST_F(Archive, SearchesListEveryFileAndFolderOnce) {
    WriteTree("maps", {{"maps\\a.bms", "1"},
                       {"maps\\B.BMS", "2"},
                       {"maps\\notes.txt", "3"},
                       {"maps\\x.bms.bak", "4"},
                       {"maps\\sub\\c.bms", "5"},
                       {"maps\\sub\\d.bms", "6"},
                       {"maps\\sub\\deep\\e.bms", "7"},
                       {"maps\\other\\f.txt", "8"},
                       {"maps\\other\\g\\h.txt", "9"}});
    Pack("maps.tlm", "maps");
    TolanGD_Init();
    // sub holds two files and a folder, and other a file and a folder, yet each must appear once,
    // and nothing from inside them may be listed.
    EXPECT_EQ(Search("maps\\*"),
              (std::multiset<std::string>{"a.bms", "B.BMS", "notes.txt", "x.bms.bak", "sub/", "other/"}));
    // Matching ignores letter case, so B.BMS is found. The pattern has to cover the whole name,
    // which leaves out x.bms.bak.
    EXPECT_EQ(Search("maps\\*.bms"), (std::multiset<std::string>{"a.bms", "B.BMS"}));
    EXPECT_EQ(Search("maps\\sub\\*"), (std::multiset<std::string>{"c.bms", "d.bms", "deep/"}));
    EXPECT_EQ(Search("maps\\o*"), (std::multiset<std::string>{"other/"}));
    EXPECT_EQ(Search("maps\\nothing*"), std::multiset<std::string>{});
    EXPECT_EQ(Search("elsewhere\\*"), std::multiset<std::string>{});
}

TEST_F(Archive, FileListsMergeDiskAndArchiveEveryNameOnce) {
    WriteTree("savedgames", {{"savedgames\\one.sav", "a"}, {"savedgames\\two.sav", "b"}});
    WriteTree("maps", {{"maps\\m1.bms", "a"}, {"maps\\m2.bms", "b"}, {"maps\\sub\\m3.bms", "c"}});
    Pack("savedgames.tlm", "savedgames");
    Pack("maps.tlm", "maps");
    TolanGD_Init();
    // Differs only in letter case from one.sav in the archive, so the two count as one name. The
    // list keeps the disk's spelling and marks the entry as on disk, which leaves three names and
    // not four.
    WriteBytes("savedgames/ONE.sav", "disk");
    WriteBytes("savedgames/three.sav", "disk");

    FileListEntry* list = nullptr;
    int n = file_GetFileList("savedgames\\*.sav", &list, 0, 1);
    ASSERT_EQ(n, 3);
    std::map<std::string, uint32_t> flags;
    for (int i = 0; i < n; i++) flags[list[i].name] = list[i].flags;
    EXPECT_EQ(flags["ONE.sav"], FILELIST_ENTRY | FILELIST_ON_DISK);
    EXPECT_EQ(flags["three.sav"], FILELIST_ENTRY | FILELIST_ON_DISK);
    EXPECT_EQ(flags["two.sav"], FILELIST_ENTRY);
    EXPECT_NE(list[0].lastWrite, 0u);
    EXPECT_EQ(file_FreeFileList(&list), 1);
    // Freeing also clears the caller's pointer, so a second call finds nothing to free and returns
    // 0.
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(file_FreeFileList(&list), 0);

    // Only in the archive: no merge, no disk marks, and no ".." for the maps folder.
    n = file_GetFileList("maps\\*.bms", &list, 1, 1);
    ASSERT_EQ(n, 3);
    std::multiset<std::string> names;
    for (int i = 0; i < n; i++) {
        names.insert(list[i].name);
        EXPECT_EQ(list[i].flags & FILELIST_ON_DISK, 0u);
    }
    // The folder sub is listed although it does not match *.bms, while the m3.bms inside it is
    // not.
    EXPECT_EQ(names, (std::multiset<std::string>{"m1.bms", "m2.bms", "sub"}));
    file_FreeFileList(&list);
}

// Damaged archives: each is refused as a whole, or its damaged entry is.
struct Damage {
    const char* name;
    // Changes a copy of the good archive in place and may alter its length. None of the cases
    // captures anything, so plain function pointers are enough.
    void (*apply)(std::string& archive);
    bool opens;  // the directory is sound, an entry's data is not
};

// Each case damages a fresh copy of one good archive. Damage to the header or directory must keep
// the archive from opening at all; damage to an entry's data or size shows only when that entry is
// read, so there the archive opens and the read has to fail.
TEST_F(Archive, DamagedArchivesAreRefusedCleanly) {
    WriteTree("maps", {{"maps\\a.bin", Random(5000, 5)}, {"maps\\b.txt", Compressible(20000, 6)}});
    Pack("maps.tlm", "maps");
    const std::string good = ReadBytes("tlm/maps.tlm");
    const Damage cases[] = {
        {"truncated to its header", [](std::string& a) { a.resize(20); }, false},
        {"truncated in its directory", [](std::string& a) { a.resize(a.size() - 5); }, false},
        {"directory offset inside the header", [](std::string& a) { PutLE(a, 12, 4); }, false},
        {"directory size past the end", [](std::string& a) { PutLE(a, 16, 0x7FFFFFF0); }, false},
        {"entry count too large", [](std::string& a) { PutLE(a, 8, 0x10000000); }, false},
        {"entry count one more", [](std::string& a) { PutLE(a, 8, LE(a, 8) + 1); }, false},
        {"directory bytes flipped",
         [](std::string& a) {
             // Both positions lie behind the two bytes of the zlib header, so it is the compressed
             // data that is spoilt.
             a[LE(a, 12) + 6] ^= 0x5A;
             a[LE(a, 12) + 9] ^= 0x33;
         },
         false},
        {"entry offset past the data",
         [](std::string& a) {
             std::string d = InflateDirectory(a);
             // The first entry now starts where the directory does, which is just behind the end
             // of the entry data.
             PutLE(d, 12, LE(a, 12));
             ReplaceDirectory(a, d);
         },
         false},
        {"entry offset wraps",
         [](std::string& a) {
             std::string d = InflateDirectory(a);
             // Added up in 32 bits this offset wraps: 0xFFFFFFF0 + 0x1400 is 0x13F0, which looks
             // like a place inside the file. The check must not depend on such a sum.
             PutLE(d, 12, 0xFFFFFFF0);
             ReplaceDirectory(a, d);
         },
         false},
        {"compressed size past the data",
         [](std::string& a) {
             std::string d = InflateDirectory(a);
             PutLE(d, 16, 0x7FFFFFFF);
             ReplaceDirectory(a, d);
         },
         false},
        {"size beyond what zlib can hold",
         [](std::string& a) {
             std::string d = InflateDirectory(a);
             PutLE(d, 4, 0x7FFFFFF0);
             ReplaceDirectory(a, d);
         },
         false},
        {"path not terminated",
         [](std::string& a) {
             std::string d = InflateDirectory(a);
             // Fills all 92 bytes of the path field. Read as a C string it would run on into the
             // next entry.
             for (int i = 20; i < 112; i++) d[i] = 'x';
             ReplaceDirectory(a, d);
         },
         false},
        {"entry data flipped",
         [](std::string& a) {
             // One change falls 8 bytes before the directory, in the last entry's data, and the
             // other 10 bytes behind the 20-byte header, in the first entry's data.
             a[LE(a, 12) - 8] ^= 0x77;
             a[30] ^= 0x55;
         },
         true},
        {"entry size too small",
         [](std::string& a) {
             std::string d = InflateDirectory(a);
             // The data stays intact but now inflates to more than the directory says. The second
             // entry's fields start at 112, so 112 + 4 is its size.
             PutLE(d, 4, LE(d, 4) - 1);
             PutLE(d, 112 + 4, LE(d, 112 + 4) / 2);
             ReplaceDirectory(a, d);
         },
         true},
        {"entry size too large",
         [](std::string& a) {
             std::string d = InflateDirectory(a);
             // The opposite case: the stream ends before the claimed size is reached, by 100 bytes
             // for one entry and 1 for the other.
             PutLE(d, 4, LE(d, 4) + 100);
             PutLE(d, 112 + 4, LE(d, 112 + 4) + 1);
             ReplaceDirectory(a, d);
         },
         true},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bad = good;
        c.apply(bad);
        WriteBytes("tlm/maps.tlm", bad);
        ReportCapture::Forget();
        TolanGD_Init();
        EXPECT_EQ(TolanGD_GetArchiveCount(), c.opens ? 1 : 0);
        if (c.opens) {
            // At least one entry is damaged; none is served wrong or overrun.
            int damaged = 0;
            for (const char* path : {"maps\\a.bin", "maps\\b.txt"}) {
                // The buffer is larger than the 25,000 bytes offered to the read, so the mark at
                // index 25,000 shows any write beyond the limit.
                std::vector<char> buffer(30000, '#');
                void* mine = buffer.data();
                int n = file_ReadWholeFile(path, &mine, FILE_READ_BINARY, 25000);
                if (n == 0) damaged++;
                EXPECT_EQ(buffer[25000], '#');
            }
            EXPECT_GE(damaged, 1);
        } else {
            EXPECT_FALSE(file_Exists("maps\\a.bin"));
        }
        EXPECT_FALSE(Reports().empty());
        TolanGD_Shutdown();
        std::string out;
        if (!c.opens) {
            EXPECT_NE(Tlmpack("list tlm/maps.tlm", &out), 0);
            EXPECT_NE(out.find("not a readable archive"), std::string::npos) << out;
        } else {
            // Listing needs only the directory, which is sound here, so extraction is what has to
            // meet the damaged data.
            EXPECT_NE(Tlmpack("extract tlm/maps.tlm out", &out), 0);
            EXPECT_NE(out.find("damaged"), std::string::npos) << out;
        }
    }
}

TEST_F(Archive, DamagedPreloadedArchivesAreRefused) {
    WriteTree("pre", {{"a\\x.bin", Random(4000, 7)}, {"a\\y.txt", Compressible(9000, 8)}});
    Pack("preloaded.tlm", "pre", "--preload --split 2000");
    const std::string good = ReadBytes("tlm/preloaded.tlm");
    // The undamaged archive is opened first, so that a count of 0 in the cases below can only come
    // from the damage.
    TolanGD_Init();
    ASSERT_EQ(TolanGD_GetArchiveCount(), 1);
    TolanGD_Shutdown();
    // An ordinary archive with a wrong entry size still opens, but a preloaded one must be refused
    // as a whole. Only the main file is replaced in each round; the part files beside it stay as
    // packed.
    const Damage cases[] = {
        {"entry past the data",
         [](std::string& a) {
             std::string d = InflateDirectory(a);
             PutLE(d, 12, 0xFFFFFF00);
             ReplaceDirectory(a, d);
         },
         false},
        {"sizes claim more than is there",
         [](std::string& a) {
             std::string d = InflateDirectory(a);
             PutLE(d, 4, LE(d, 4) + 10);
             ReplaceDirectory(a, d);
         },
         false},
        {"stream flipped",
         [](std::string& a) {
             a[40] ^= 0x3C;
             a[41] ^= 0x11;
         },
         false},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bad = good;
        c.apply(bad);
        WriteBytes("tlm/preloaded.tlm", bad);
        TolanGD_Init();
        EXPECT_EQ(TolanGD_GetArchiveCount(), 0);
        TolanGD_Shutdown();
    }
    // A missing part leaves the stream short.
    WriteBytes("tlm/preloaded.tlm", good);
    // Once the good main file is back, the missing part is the only thing wrong.
    std::filesystem::remove("tlm/preloaded.i02");
    TolanGD_Init();
    EXPECT_EQ(TolanGD_GetArchiveCount(), 0);
}

// A zlib stream of n zero bytes, deflated a piece at a time.
std::string ZeroStream(size_t n) {
    z_stream z = {};
    EXPECT_EQ(deflateInit(&z, Z_BEST_COMPRESSION), Z_OK);
    // One block of 1 MiB of zeros is fed in again and again, so a stream standing for 256 MiB
    // never needs that much memory.
    std::vector<Bytef> zeros(1 << 20, 0), out(1 << 16);
    std::string stream;
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        size_t piece = std::min(n, zeros.size());
        n -= piece;
        z.next_in = zeros.data();
        z.avail_in = (uInt)piece;
        // deflate may have more output than the 64 KiB buffer takes, so it is called until it
        // leaves room in the buffer. Once n is 0 it must also go on until Z_STREAM_END, or the
        // stream would lack its end.
        do {
            z.next_out = out.data();
            z.avail_out = (uInt)out.size();
            // n has already been lowered by this piece, so Z_FINISH is used exactly from the last
            // piece on.
            rc = deflate(&z, n ? Z_NO_FLUSH : Z_FINISH);
            stream.append((const char*)out.data(), out.size() - z.avail_out);
        } while (z.avail_out == 0 || (!n && rc != Z_STREAM_END));
    }
    deflateEnd(&z);
    return stream;
}

// An archive of a header and a directory of directorySize bytes that starts
// with stream; the header's claims pass its own checks.
std::string CountedArchive(uint32_t count, uint32_t directorySize, const std::string& stream) {
    // 8 characters of tag and 12 bytes for count, offset and size make a header of 20 bytes, which
    // is why the directory's offset is set to 20.
    std::string a = "TLM 0002" + std::string(12, 0);
    PutLE(a, 8, count);
    PutLE(a, 12, 20);
    PutLE(a, 16, directorySize);
    a += stream;
    // Pads with zeros up to the claimed size, or cuts a longer stream, so that the header's size
    // always agrees with the file's length: 4,200,000 gives a file of 4,200,020 bytes.
    a.resize(20 + (size_t)directorySize, 0);
    return a;
}

TEST_F(Archive, EntryCountsTooLargeForMemoryAreRefusedBeforeInflating) {
    // 38,347,923 entries of 112 bytes are 80 bytes past 4 GiB: sized in 32
    // bits, the directory would get an 80-byte buffer for the 256 MiB its
    // stream inflates to.
    const struct {
        const char* name;
        uint32_t count;
        uint32_t directorySize;
        size_t zeros;
    } cases[] = {
        {"the directory's size wraps", 38347923, 4200000, (size_t)256 << 20},
        {"one entry past the limit", TOLANGD_MAX_ENTRY / TOLANGD_ENTRY_SIZE + 1, 2100000, 1 << 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = CountedArchive(c.count, c.directorySize, ZeroStream(c.zeros));
        // Read at start-up, as the preloaded archive and as an ordinary one.
        for (const char* name : {"preloaded.tlm", "maps.tlm"}) {
            SCOPED_TRACE(name);
            std::filesystem::remove_all("tlm");
            WriteBytes(std::string("tlm/") + name, bytes);
            ReportCapture::Forget();
            TolanGD_Init();
            EXPECT_EQ(TolanGD_GetArchiveCount(), 0);
            // Exactly one report: the refusal must not set off further messages as the start goes
            // on.
            ASSERT_EQ(Reports().size(), 1u);
            EXPECT_EQ(Reports()[0].level, ERROR_LEVEL_WARNING);
            EXPECT_EQ(Reports()[0].message, std::string("Damaged archive ") + name + ": too many entries");
            TolanGD_Shutdown();
        }
        // From memory.
        TolanGDArchive record = {};
        str_SafeCopy(record.name, "preloaded.tlm", sizeof record.name);
        ReportCapture::Forget();
        EXPECT_EQ(TolanGD_OpenPreloadBuffer(&record, bytes.data(), (uint32_t)bytes.size()), 0);
        // A refused open must leave nothing allocated in the record. TolanGD_CloseArchive is still
        // called on it below and has to cope with the null pointers.
        EXPECT_EQ(record.entries, nullptr);
        EXPECT_EQ(record.data, nullptr);
        EXPECT_TRUE(Reported("Damaged archive preloaded.tlm: too many entries"));
        TolanGD_CloseArchive(&record);
        // The packer's listing refuses it instead of crashing.
        std::string out;
        // For the tool it is the option and not the file's name that selects the preloaded form.
        // The exit code is compared with exactly 1, since a crash would end with another value.
        EXPECT_EQ(Tlmpack("list --preload tlm/maps.tlm", &out), 1) << out;
        EXPECT_NE(out.find("not a readable archive"), std::string::npos) << out;
    }
}

// Archives that pass the header's checks but ask for more than their bytes
// can hold are refused before anything is allocated for them, reported at
// level 2, and the start goes on with the others: a directory claiming
// 18,000,000 entries in 2 MB, 17,000,000 empty entries preloaded in 1.85 MB,
// and a preloaded entry of 0x7FFFFFFF bytes.
TEST_F(Archive, HostileArchivesAreRefusedAndTheStartGoesOn) {
    std::string huge;
    {
        WriteTree("one", {{"a\\one.bin", "x"}});
        Pack("preloaded.tlm", "one", "--preload");
        huge = ReadBytes("tlm/preloaded.tlm");
        std::string raw = InflateDirectory(huge);
        PutLE(raw, 4, 0x7FFFFFFF);
        // In a preloaded archive the packed data follows the directory, and ReplaceDirectory drops
        // everything from the directory on, so that data is set aside and put back.
        std::string tail = huge.substr(LE(huge, 12) + LE(huge, 16));
        ReplaceDirectory(huge, raw);
        // At about 1032 to 1, 2,100,000 bytes could inflate to 2,167,200,000, which is more than
        // 0x7FFFFFFF = 2,147,483,647. The ratio therefore does not rule the entry out, and its
        // size has to be refused for itself.
        huge += tail + Random(2100000, 9);  // raw continuation: data enough for the old ratio check
    }
    const struct {
        const char* name;
        const char* file;
        std::string bytes;
        const char* fault;
    } cases[] = {
        {"a 2 MB directory claiming 18,000,000 entries", "big.tlm",
         CountedArchive(18000000, 2000000, ZeroStream((size_t)1 << 20)), "too many entries"},
        {"17,000,000 empty preloaded entries in 1.85 MB", "preloaded.tlm",
         CountedArchive(17000000, 1850000, ZeroStream((size_t)1 << 20)), "too many entries"},
        {"more entries than directory bytes", "dense.tlm", CountedArchive(200000, 100000, ZeroStream(1 << 16)),
         "too many entries"},
        {"one preloaded entry of 0x7FFFFFFF bytes", "preloaded.tlm", huge, "an entry is too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all("tlm");
        // Packed anew in every round, because the folder has just been emptied. It is the archive
        // that must still open and serve its file beside the refused one.
        WriteTree("good", {{"g\\ok.txt", "still served"}});
        Pack("good.tlm", "good");
        WriteBytes(std::string("tlm/") + c.file, c.bytes);
        ReportCapture::Forget();
        TolanGD_Init();
        EXPECT_EQ(TolanGD_GetArchiveCount(), 1);
        EXPECT_EQ(WholeFile("g\\ok.txt"), "still served");
        bool reported = false;
        for (const auto& r : Reports()) {
            EXPECT_GE(r.level, ERROR_LEVEL_WARNING) << r.message;
            // The whole message is compared, so the report has to name the right file as well as
            // the right reason.
            if (r.message == std::string("Damaged archive ") + c.file + ": " + c.fault) reported = true;
        }
        EXPECT_TRUE(reported) << c.fault;
        TolanGD_Shutdown();
        // The packer says why it will not read the file.
        std::string out;
        std::string preload = std::string(c.file) == "preloaded.tlm" ? "--preload " : "";
        EXPECT_EQ(Tlmpack("list " + preload + "tlm/" + c.file, &out), 1) << out;
        EXPECT_NE(out.find(c.fault), std::string::npos) << out;
    }
}

TEST_F(Archive, SplitPartsAreTakenInPartOrder) {
    std::string bytes = Random(30000, 11);  // random data: the stream is as long as the data
    WriteTree("pre", {{"a\\r.bin", bytes}});
    Pack("preloaded.tlm", "pre", "--preload --split 2500");
    // 30,000 bytes in pieces of 2,500 make the main file and at least eleven parts. Two-digit
    // numbers are needed, because only there do order by name and order by number differ.
    ASSERT_TRUE(std::filesystem::exists("tlm/preloaded.i11"));
    // Unpadded numbers sort wrong by name (".i10" before ".i2"); a stray
    // ".ini" beside them is no part.
    for (int i = 1; std::filesystem::exists("tlm/preloaded.i" + std::string(i < 10 ? "0" : "") + std::to_string(i));
         i++)
        std::filesystem::rename("tlm/preloaded.i" + std::string(i < 10 ? "0" : "") + std::to_string(i),
                                "tlm/preloaded.I" + std::to_string(i));
    WriteBytes("tlm/preloaded.ini", "[settings]");
    TolanGD_Init();
    ASSERT_EQ(TolanGD_GetArchiveCount(), 1);
    EXPECT_EQ(WholeFile("a\\r.bin"), bytes);
}

TEST_F(Archive, ThePackerRefusesLongPathsAndExtractRefusesUnsafeOnes) {
    // 40 + 1 + 60 makes a path of 101 characters, more than the 92 bytes an entry has for its path
    // and terminator.
    WriteTree("long", {{std::string(40, 'f') + "\\" + std::string(60, 'n'), "x"}});
    std::string out;
    EXPECT_NE(Tlmpack("pack tlm/long.tlm src/long", &out), 0);
    EXPECT_NE(out.find("longer than"), std::string::npos) << out;

    WriteTree("evil", {{"maps\\aaaaaaaaa.txt", "evil"}});
    Pack("evil.tlm", "evil");
    const std::string good = ReadBytes("tlm/evil.tlm");
    // The four forms are a step to the parent folder, a path from the root, a drive letter, and
    // steps upward hidden behind an ordinary folder.
    for (const char* path : {"..\\escape.txt", "\\rooted.txt", "C:\\drive.txt", "maps\\..\\..\\up.txt"}) {
        std::string a = good;
        std::string d = InflateDirectory(a);
        // The whole field is cleared first, so that nothing of the former, longer path is left
        // behind the new one and a terminator is always there.
        memset(&d[20], 0, 92);
        memcpy(&d[20], path, strlen(path));
        ReplaceDirectory(a, d);
        WriteBytes("tlm/evil.tlm", a);
        EXPECT_NE(Tlmpack("extract tlm/evil.tlm x/y", &out), 0) << path;
        EXPECT_NE(out.find("refusing"), std::string::npos) << out;
        // The target x/y is two folders deep, so an entry written through "..\" would land in x,
        // still within the test's own folder, where it can be looked for.
        EXPECT_FALSE(std::filesystem::exists("x/escape.txt"));
        EXPECT_FALSE(std::filesystem::exists("up.txt"));
        EXPECT_FALSE(std::filesystem::exists("/rooted.txt"));
    }
}

TEST_F(Archive, KeepPreloadLeavesAnEmptyPreloadedArchive) {
    WriteTree("pre", {{"a\\x.txt", "x"}});
    WriteTree("maps", {{"maps\\m.txt", "m"}});
    Pack("preloaded.tlm", "pre", "--preload");
    Pack("maps.tlm", "maps");
    TolanGD_Init();
    ASSERT_EQ(TolanGD_GetArchiveCount(), 2);
    // Has to be set before the shutdown that it affects. That shutdown then drops maps.tlm and
    // keeps the preloaded archive's place without its files: the count is 1 and the layer still
    // counts as started, but a\x.txt is no longer found.
    TolanGD_SetKeepPreload(1);
    TolanGD_Shutdown();
    EXPECT_EQ(TolanGD_GetArchiveCount(), 1);
    EXPECT_TRUE(TolanGD_IsStarted());
    EXPECT_FALSE(file_Exists("a\\x.txt"));
    EXPECT_FALSE(file_Exists("maps\\m.txt"));
    // With the setting off again, a second shutdown removes the kept archive too. Without it the
    // layer would stay started after the test.
    TolanGD_SetKeepPreload(0);
    TolanGD_Shutdown();
    EXPECT_EQ(TolanGD_GetArchiveCount(), 0);
    EXPECT_FALSE(TolanGD_IsStarted());
}

}  // namespace
