// tlmpack: builds, lists and unpacks the game's ".tlm" resource archives.
//
//   tlmpack pack [--preload] [--split BYTES] OUT.tlm DIR
//   tlmpack list [--preload] A.tlm
//   tlmpack extract [--preload] A.tlm DIR
//
// Packing stores every file below DIR under its path relative to DIR, with
// backslashes, each entry its own zlib stream (an empty file too), the
// entries of one folder together. A preloaded archive ("--preload") holds
// all entries in one zlib stream instead. With --split no file holds more
// than BYTES of entry data (an entry larger than that gets a part of its
// own); the parts are named "<name>.i01", "<name>.i02", ... so that name
// order is part order. Listing and extracting read through the game's own
// archive layer; an archive named "preload..." is read as preloaded.
//
// "list" prints one entry a line: its stored name, its size and its stored
// size, separated by tabs; control characters in a name are written as
// \t, \n, \r or \xNN so that every entry stays on its line. "extract" checks
// every name before it writes anything, and takes back what it wrote when
// an entry fails.
#include <strings.h>
#include <unistd.h>
#include <zlib.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "shared/core/error.h"
#include "shared/core/tolangd.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMaxPath = TOLANGD_PATH_SIZE - 1;
constexpr int kMaxParts = 99;
constexpr uint64_t kMaxFile = 0x7FFFFFFF;

struct Source {
    std::string path;     // relative, with backslashes
    std::string sortKey;  // folder, then name, lower-cased
    fs::path file;
    uint32_t attributes;
};

struct Packed {
    uint32_t attributes, size, offset, compressedSize;
    std::string path;
};

int Fail(const char* format, const std::string& a = "", const std::string& b = "") {
    fprintf(stderr, "tlmpack: ");
    fprintf(stderr, format, a.c_str(), b.c_str());
    fprintf(stderr, "\n");
    return 1;
}

int ShowReport(const char* message, const char* caption, int level, uint32_t flags) {
    fprintf(stderr, "tlmpack: %s%s%s\n", caption ? caption : "", caption ? ": " : "", message);
    return 0;
}

void PutLE32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back((uint8_t)(v >> (8 * i)));
}

bool ReadFileBytes(const fs::path& file, std::vector<uint8_t>& data) {
    FILE* f = fopen(file.c_str(), "rb");
    if (!f) return false;
    data.clear();
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) {
        data.insert(data.end(), buffer, buffer + n);
        if (data.size() > kMaxFile) break;
    }
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

bool Compress(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
    uLongf length = compressBound((uLong)size);
    out.resize(length);
    uint8_t empty = 0;
    if (compress2(out.data(), &length, size ? data : &empty, (uLong)size, Z_BEST_COMPRESSION) != Z_OK) return false;
    out.resize(length);
    return true;
}

std::vector<uint8_t> Directory(const std::vector<Packed>& entries) {
    std::vector<uint8_t> raw;
    for (const Packed& e : entries) {
        PutLE32(raw, e.attributes);
        PutLE32(raw, e.size);
        PutLE32(raw, 0);  // the reader keeps its file handle here
        PutLE32(raw, e.offset);
        PutLE32(raw, e.compressedSize);
        char path[TOLANGD_PATH_SIZE] = {};
        memcpy(path, e.path.data(), e.path.size());
        raw.insert(raw.end(), path, path + TOLANGD_PATH_SIZE);
    }
    static_assert(5 * 4 + TOLANGD_PATH_SIZE == TOLANGD_ENTRY_SIZE, "directory entry is 112 bytes");
    return raw;
}

bool WriteArchiveFile(const fs::path& name, const std::vector<uint8_t>& data, const std::vector<Packed>& entries,
                      std::string* error) {
    std::vector<uint8_t> packedDir;
    std::vector<uint8_t> raw = Directory(entries);
    if (!Compress(raw.data(), raw.size(), packedDir)) {
        *error = "cannot compress the directory";
        return false;
    }
    uint64_t total = TOLANGD_HEADER_SIZE + (uint64_t)data.size() + packedDir.size();
    if (total > kMaxFile) {
        *error = "the archive file would pass 2 GiB; use --split";
        return false;
    }
    std::vector<uint8_t> header{'T', 'L', 'M', ' ', '0', '0', '0', '2'};
    PutLE32(header, (uint32_t)entries.size());
    PutLE32(header, (uint32_t)(TOLANGD_HEADER_SIZE + data.size()));
    PutLE32(header, (uint32_t)packedDir.size());
    FILE* f = fopen(name.c_str(), "wb");
    if (!f) {
        *error = std::string("cannot write ") + name.string() + ": " + strerror(errno);
        return false;
    }
    bool ok = fwrite(header.data(), 1, header.size(), f) == header.size() &&
              fwrite(data.data(), 1, data.size(), f) == data.size() &&
              fwrite(packedDir.data(), 1, packedDir.size(), f) == packedDir.size();
    ok = (fclose(f) == 0) && ok;
    if (!ok) *error = std::string("cannot write ") + name.string();
    return ok;
}

bool WriteRaw(const fs::path& name, const uint8_t* data, size_t size) {
    FILE* f = fopen(name.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(data, 1, size, f) == size;
    return (fclose(f) == 0) && ok;
}

// "<folder>/<name cut at its first dot>.iNN", the name the reader searches for.
fs::path PartName(const fs::path& out, int part) {
    std::string base = out.filename().string();
    base = base.substr(0, base.find('.'));
    char suffix[8];
    snprintf(suffix, sizeof suffix, ".i%02d", part);
    return out.parent_path() / (base + suffix);
}

void RemoveOldParts(const fs::path& out) {
    std::string base = out.filename().string();
    base = base.substr(0, base.find('.')) + ".i";
    fs::path folder = out.parent_path().empty() ? fs::path(".") : out.parent_path();
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        std::string name = e.path().filename().string();
        if (name.size() > base.size() && strncasecmp(name.c_str(), base.c_str(), base.size()) == 0 &&
            e.is_regular_file()) {
            fs::remove(e.path(), ec);
            fprintf(stderr, "tlmpack: removed old part %s\n", e.path().c_str());
        }
    }
}

int Pack(const fs::path& out, const fs::path& dir, bool preload, uint64_t split) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return Fail("%s is not a folder", dir.string());
    std::vector<Source> sources;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        std::string rel = fs::relative(it->path(), dir).generic_string();
        std::replace(rel.begin(), rel.end(), '/', '\\');
        if (rel.size() > (size_t)kMaxPath)
            return Fail("%s: the path is longer than the %s characters an entry holds", rel, std::to_string(kMaxPath));
        size_t cut = rel.find_last_of('\\');
        std::string folder = cut == std::string::npos ? std::string() : rel.substr(0, cut + 1);
        std::string key = folder + '\x01' + rel.substr(folder.size());
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return (char)tolower(c); });
        uint32_t attributes = FILE_ATTRIBUTE_ARCHIVE;
        if ((it->status().permissions() & fs::perms::owner_write) == fs::perms::none)
            attributes |= FILE_ATTRIBUTE_READONLY;
        sources.push_back({rel, key, it->path(), attributes});
    }
    if (ec) return Fail("cannot read %s: %s", dir.string(), ec.message());
    // Folder first, then name: every folder's entries lie together, and a
    // folder's subfolders follow it.
    std::sort(sources.begin(), sources.end(), [](const Source& a, const Source& b) {
        size_t fa = a.sortKey.find('\x01'), fb = b.sortKey.find('\x01');
        int c = a.sortKey.compare(0, fa, b.sortKey, 0, fb);
        return c != 0 ? c < 0 : a.sortKey < b.sortKey;
    });
    for (size_t i = 1; i < sources.size(); i++)
        if (strcasecmp(sources[i].path.c_str(), sources[i - 1].path.c_str()) == 0)
            return Fail("%s and %s differ only in case", sources[i - 1].path, sources[i].path);

    RemoveOldParts(out);
    std::string error;
    std::vector<uint8_t> data;
    std::vector<uint8_t> packed;
    if (preload) {
        std::vector<uint8_t> all;
        std::vector<Packed> entries;
        for (const Source& s : sources) {
            if (!ReadFileBytes(s.file, data)) return Fail("cannot read %s", s.file.string());
            if (all.size() + data.size() > kMaxFile) return Fail("the preloaded data would pass 2 GiB");
            entries.push_back({s.attributes, (uint32_t)data.size(), (uint32_t)all.size(), 0, s.path});
            all.insert(all.end(), data.begin(), data.end());
        }
        if (!Compress(all.data(), all.size(), packed)) return Fail("cannot compress the data");
        size_t first = split ? std::min<uint64_t>(split, packed.size()) : packed.size();
        size_t parts = split ? (packed.size() - first + split - 1) / split : 0;
        if (parts > (size_t)kMaxParts) return Fail("more than 99 parts; raise --split");
        std::vector<uint8_t> head(packed.begin(), packed.begin() + (long)first);
        if (!WriteArchiveFile(out, head, entries, &error)) return Fail("%s", error);
        size_t at = first;
        for (size_t p = 1; p <= parts; p++) {
            size_t n = std::min<uint64_t>(split, packed.size() - at);
            if (!WriteRaw(PartName(out, (int)p), packed.data() + at, n))
                return Fail("cannot write %s", PartName(out, (int)p).string());
            at += n;
        }
        printf("%zu entries, %zu bytes of data in %zu file(s)\n", entries.size(), packed.size(), parts + 1);
        return 0;
    }
    std::vector<uint8_t> partData;
    std::vector<Packed> partEntries;
    int part = 0;
    size_t total = 0;
    auto flush = [&]() -> bool {
        fs::path name = part == 0 ? out : PartName(out, part);
        if (part > kMaxParts) {
            error = "more than 99 parts; raise --split";
            return false;
        }
        if (!WriteArchiveFile(name, partData, partEntries, &error)) return false;
        partData.clear();
        partEntries.clear();
        part++;
        return true;
    };
    for (const Source& s : sources) {
        if (!ReadFileBytes(s.file, data)) return Fail("cannot read %s", s.file.string());
        if (data.size() > kMaxFile) return Fail("%s is too large", s.path);
        if (!Compress(data.data(), data.size(), packed)) return Fail("cannot compress %s", s.path);
        if (split && !partEntries.empty() && partData.size() + packed.size() > split && !flush())
            return Fail("%s", error);
        if (TOLANGD_HEADER_SIZE + partData.size() + packed.size() > kMaxFile)
            return Fail("the archive file would pass 2 GiB; use --split");
        partEntries.push_back({s.attributes, (uint32_t)data.size(), (uint32_t)(TOLANGD_HEADER_SIZE + partData.size()),
                               (uint32_t)packed.size(), s.path});
        partData.insert(partData.end(), packed.begin(), packed.end());
        total++;
    }
    if (!flush()) return Fail("%s", error);
    printf("%zu entries in %d file(s)\n", total, part);
    return 0;
}

// Opens an archive through the game's layer, from the archive's own folder
// (the layer finds split parts beside it by name).
bool OpenForReading(const fs::path& archivePath, bool preload, TolanGDArchive* archive) {
    std::error_code ec;
    fs::path absolute = fs::absolute(archivePath, ec);
    if (ec || !fs::is_regular_file(absolute, ec)) return false;
    if (chdir(absolute.parent_path().c_str()) != 0) return false;
    memset(archive, 0, sizeof *archive);
    snprintf(archive->name, sizeof archive->name, "%s", absolute.filename().c_str());
    return preload ? TolanGD_OpenPreload(archive) : TolanGD_OpenArchive(archive);
}

bool SafeEntryPath(const char* path) {
    if (!path[0] || path[0] == '\\' || path[0] == '/') return false;
    if (strchr(path, ':')) return false;  // a drive letter
    if (strstr(path, "..")) return false;
    for (const char* c = path; *c; c++)
        if ((unsigned char)*c < 0x20 || *c == 0x7F) return false;  // no file name of ours holds one
    return true;
}

// The stored name with its control characters escaped (the list's tabs and
// lines stay its own). A backslash is doubled where the next character would
// make it read as an escape (before t, n, r, x, a backslash or a control
// character), so that two different names never list alike: the folder "a"
// holding "tb" lists as a\\tb, the name "a<tab>b" as a\tb. Elsewhere it is
// the folder separator it usually is and stays single.
std::string ListedName(const char* path) {
    std::string out;
    for (const char* c = path; *c; c++) {
        unsigned char u = (unsigned char)*c;
        unsigned char next = (unsigned char)c[1];
        if (u == '\\') {
            bool escapeLike = next == 't' || next == 'n' || next == 'r' || next == 'x' || next == '\\' ||
                              (next != 0 && (next < 0x20 || next == 0x7F));
            out += escapeLike ? "\\\\" : "\\";
        } else if (u == '\t') {
            out += "\\t";
        } else if (u == '\n') {
            out += "\\n";
        } else if (u == '\r') {
            out += "\\r";
        } else if (u < 0x20 || u == 0x7F) {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", u);
            out += hex;
        } else {
            out += *c;
        }
    }
    return out;
}

int List(const fs::path& archivePath, bool preload) {
    TolanGDArchive archive;
    if (!OpenForReading(archivePath, preload, &archive))
        return Fail("%s is not a readable archive", archivePath.string());
    for (int i = 0; i < archive.entryCount; i++) {
        const TolanGDEntry& e = archive.entries[i];
        printf("%s\t%u\t%u\n", ListedName(e.path).c_str(), e.size, e.compressedSize);
    }
    TolanGD_CloseArchive(&archive);
    return 0;
}

// What an extraction made, so that a failed one takes it back: the files it
// wrote and the folders it created, undone newest first.
struct Made {
    std::vector<fs::path> paths;
    void Folders(const fs::path& folder) {
        std::vector<fs::path> missing;
        std::error_code ec;
        for (fs::path p = folder; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) missing.push_back(p);
        for (auto it = missing.rbegin(); it != missing.rend(); ++it)
            if (fs::create_directory(*it, ec)) paths.push_back(*it);
    }
    void Undo() {
        std::error_code ec;
        for (auto it = paths.rbegin(); it != paths.rend(); ++it) fs::remove(*it, ec);
        paths.clear();
    }
};

// dir is absolute: the reader moves into the archive's folder.
int Extract(const fs::path& archivePath, const fs::path& dir, bool preload) {
    TolanGDArchive archive;
    if (!OpenForReading(archivePath, preload, &archive))
        return Fail("%s is not a readable archive", archivePath.string());
    for (int i = 0; i < archive.entryCount; i++)
        if (!SafeEntryPath(archive.entries[i].path)) {
            std::string name = ListedName(archive.entries[i].path);
            TolanGD_CloseArchive(&archive);
            return Fail("refusing the entry path %s; nothing was extracted", name);
        }
    std::error_code ec;
    Made made;
    made.Folders(dir);
    if (!fs::is_directory(dir, ec)) {
        made.Undo();
        TolanGD_CloseArchive(&archive);
        return Fail("cannot make the folder %s", dir.string());
    }
    const fs::path& target = dir;
    int result = 0;
    std::vector<uint8_t> buffer;
    for (int i = 0; i < archive.entryCount && !result; i++) {
        const TolanGDEntry& e = archive.entries[i];
        buffer.assign(e.size ? e.size : 1, 0);
        int got = TolanGD_ReadEntry(&archive, &e, buffer.data(), (int)e.size);
        if (got != (int)e.size || (e.size == 0 && got != 0)) {
            result = Fail("the entry %s is damaged", e.path);
            break;
        }
        std::string rel = e.path;
        std::replace(rel.begin(), rel.end(), '\\', '/');
        fs::path file = target / rel;
        made.Folders(file.parent_path());
        bool existed = fs::exists(file, ec);
        bool written = WriteRaw(file, buffer.data(), e.size);
        if (!existed) made.paths.push_back(file);
        if (!written) result = Fail("cannot write %s", file.string());
    }
    TolanGD_CloseArchive(&archive);
    if (result) made.Undo();
    return result;
}

const char kUsage[] =
    "usage: tlmpack pack [--preload] [--split BYTES] OUT.tlm DIR\n"
    "       tlmpack list [--preload] A.tlm\n"
    "       tlmpack extract [--preload] A.tlm DIR\n"
    "pack stores every file below DIR; list prints one entry a line: name, size and stored size,\n"
    "separated by tabs; extract writes the entries below DIR.\n";

int Usage() {
    fputs(kUsage, stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Errors and warnings are shown: a refused archive says why.
    error_Init(ShowReport, nullptr, nullptr, ERRF_SHOW_LEVEL1 | ERRF_SHOW_LEVEL2, "tlmpack");
    if (argc < 2) return Usage();
    std::string command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        fputs(kUsage, stdout);
        return 0;
    }
    if (command[0] == '-') {
        fprintf(stderr, "tlmpack: unknown option %s\n", command.c_str());
        return Usage();
    }
    if (command != "pack" && command != "list" && command != "extract") {
        fprintf(stderr, "tlmpack: unknown command %s\n", command.c_str());
        return Usage();
    }
    bool preload = false;
    uint64_t split = 0;
    std::vector<std::string> args;
    for (int i = 2; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--preload") {
            preload = true;
        } else if (a == "--split") {
            if (i + 1 == argc) return Fail("--split needs a size in bytes");
            char* end = nullptr;
            split = strtoull(argv[++i], &end, 10);
            if (!end || *end || split == 0 || split > kMaxFile) return Fail("--split needs a size in bytes");
        } else if (a.size() > 1 && a[0] == '-') {
            fprintf(stderr, "tlmpack: unknown option %s\n", a.c_str());
            return Usage();
        } else {
            args.push_back(a);
        }
    }
    auto preloadByName = [&](const std::string& name) {
        return preload || strcasestr(fs::path(name).filename().c_str(), "preload") != nullptr;
    };
    if (command == "pack" && args.size() == 2) return Pack(args[0], args[1], preload, split);
    if (command == "list" && args.size() == 1) return List(args[0], preloadByName(args[0]));
    if (command == "extract" && args.size() == 2) {
        // The output folder is taken before the reader moves into the archive's folder.
        std::error_code ec;
        fs::path out = fs::absolute(args[1], ec);
        return Extract(args[0], out, preloadByName(args[0]));
    }
    return Usage();
}
