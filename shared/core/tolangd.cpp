// Resource archives.
//
// An archive file is a 20-byte header ("TLM ", "0002", entry count, offset
// and size of the compressed directory), the entries' compressed data, and
// the directory: one zlib stream of 112-byte records (attributes, inflated
// size, a handle field ignored on disk, data offset, compressed size, a
// 92-character path with backslashes). An archive may continue in split
// parts "<name>.i01", "<name>.i02", ... which are complete archives of their
// own, except for the preloaded archive, whose parts are raw continuations of
// its single zlib stream.
//
// Archives travel between players, so nothing read from one is trusted: the
// directory must lie inside the file, inflate to exactly its entry count,
// every path must be terminated, every entry's data must lie inside the data
// region of its file, and no size may claim more than zlib can expand. A
// damaged archive is reported and refused as a whole; zlib's result is
// checked on every inflate.
//
// Lookups pick the archive by the path's first folder: the preloaded archive
// (index 0) first, then the archive of that name; team textures come only
// from "team", folder-less paths from "kests".
#include "shared/core/tolangd.h"

#include <strings.h>
#include <zlib.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "shared/core/byteorder.h"
#include "shared/core/coreint.h"
#include "shared/core/error.h"
#include "shared/core/mem.h"
#include "shared/core/str.h"

namespace {

// The fields of an archive header as CheckHeader reads them, plus the size of the file or buffer
// they came from. The counts and offsets are held to that size before they are used to allocate or
// read anything.
struct Header {
    uint32_t count;
    // Also the end of the entries' data in an ordinary archive: the openers pass it to
    // ParseDirectory as dataEnd, so data must lie between the 20-byte header and this offset.
    uint32_t directoryOffset;
    uint32_t directorySize;
    // Not read from the header: the caller supplies the real length. 64 bits wide, so the sum of
    // directory offset and size can be compared with it without wrapping.
    uint64_t fileSize;
};

// The one search the module can have open. TolanGD_FindFirst fills it and SearchFrom advances it,
// so starting a second search ends the first, and nested searches are not possible.
struct SearchState {
    // Index into tgd.archives, or -1 when the last search found nothing or the module was shut
    // down; SearchFrom returns 0 for an index outside the current list.
    int archive;
    // The next entry to examine, not the last one reported.
    int position;
    char folder[TOLANGD_NAME_SIZE];  // the pattern's folder, backslash included
    char name[TOLANGD_NAME_SIZE];    // the pattern's last component, a wildcard
};

// All state of the module. Lookup, search and the shared read buffer change it without a lock, so
// calls from several threads have to be serialised by the caller.
struct TolanGDState {
    int initialised;
    int started;
    // When set, TolanGD_Shutdown leaves the inflated data of the preloaded archive allocated,
    // together with the record that owns it.
    int keepPreload;
    int count;
    // Records allocated in archives; count never exceeds it. The record at index count is the one
    // being opened, and it joins the list when count is raised.
    int capacity;
    // One block of records. NextArchive may replace it with a larger one, so a pointer from
    // TolanGD_GetArchive must not be held across adding an archive, a new TolanGD_Init or a
    // shutdown.
    TolanGDArchive* archives;
    // Guards the three cache fields, which hold the last successful lookup. It is cleared when
    // archives are added or closed, because the cached entry carries an archive index and a file
    // handle.
    int cacheValid;
    char cachePath[FILE_PATH_SIZE];
    TolanGDEntry cacheEntry;
    int cacheArchive;
    SearchState search;
    // The compressed data of the entry being read; kept between reads so
    // that a run of reads does not allocate each time.
    uint8_t* readBuffer;
    // Size of readBuffer, 0 when there is none. A buffer is at least 65536 bytes, and one above 4
    // MiB is released at the end of the read that needed it.
    uint32_t readCapacity;
};

// Static storage starts zeroed: before TolanGD_Init the count is 0 and the pointers are null, so
// lookups and searches simply find nothing.
TolanGDState tgd;

constexpr const char* kCaption = "TolanGD";

// ReadFile can succeed with fewer bytes at the end of a file, so the count is compared too; a
// short read counts as a failure.
int ReadExact(HANDLE h, void* buffer, uint32_t length) {
    DWORD got = 0;
    return ReadFile(h, buffer, length, &got, nullptr) && got == length;
}

// The position reached is compared with the one asked for, so that a failed seek does not read
// from wherever the handle stood before. The call moves the handle's position, which is why
// readers give an explicit offset each time.
int ReadAt(HANDLE h, uint32_t offset, void* buffer, uint32_t length) {
    if (SetFilePointer(h, (LONG)offset, nullptr, FILE_BEGIN) != offset) return 0;
    return ReadExact(h, buffer, length);
}

// Works in place. Directory paths and requested paths both pass through here, so the comparisons
// in lookups and searches have one separator to deal with.
void ToBackslashes(char* path) {
    for (; *path; path++)
        if (*path == '/') *path = '\\';
}

// Checks an archive header (the first got bytes of a file of fileSize
// bytes): 1 for a sound header, 0 for bytes that are no archive (refused
// quietly), -1 for a damaged one (reported).
int CheckHeader(const char* name, const uint8_t* raw, uint64_t got, uint64_t fileSize, Header* header) {
    // The length test comes first: it guarantees the 8 bytes compared here and the three numbers
    // that follow at offsets 8, 12 and 16.
    if (got < TOLANGD_HEADER_SIZE || memcmp(raw, "TLM 0002", 8) != 0) return 0;
    header->fileSize = fileSize;
    header->count = byteorder_GetU32(raw + 8);
    header->directoryOffset = byteorder_GetU32(raw + 12);
    header->directorySize = byteorder_GetU32(raw + 16);
    // The sums and products are widened to 64 bits. An offset of 0xFFFFFFF0 with a size of 0x20
    // would wrap to 0x10 in 32 bits and appear to lie inside the file. The entry count is tested
    // against what the compressed directory could expand to: 10 entries need 1120 inflated bytes.
    // The extra 64 gives very small directories some slack.
    const char* fault = nullptr;
    if (header->directoryOffset < TOLANGD_HEADER_SIZE)
        fault = "the directory starts inside the header";
    else if ((uint64_t)header->directoryOffset + header->directorySize > header->fileSize)
        fault = "the directory lies past the end of the file";
    else if ((uint64_t)header->count * TOLANGD_ENTRY_SIZE > (uint64_t)header->directorySize * TOLANGD_MAX_RATIO + 64)
        fault = "the entry count does not fit the directory";
    if (fault) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, kCaption, "Damaged archive %s: %s", name, fault);
        return -1;
    }
    return 1;
}

// Opens an archive file and checks its header against the file's real size.
// A file that is not an archive is refused quietly; a damaged one is reported.
HANDLE OpenChecked(const char* name, Header* header) {
    // On success the open handle passes to the caller, who must close it or hand it to an archive
    // record. A missing file gives INVALID_HANDLE_VALUE without a report.
    HANDLE h = CreateFile(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return h;
    uint8_t raw[TOLANGD_HEADER_SIZE];
    DWORD high = 0;
    DWORD low = GetFileSize(h, &high);
    uint64_t fileSize = ((uint64_t)high << 32) | low;
    // A header that is no archive (0) and a damaged one (-1) end the same way here, since
    // CheckHeader has already made any report. On success the handle stands just behind the
    // header.
    if (low == INVALID_FILE_SIZE || !ReadExact(h, raw, sizeof raw) ||
        CheckHeader(name, raw, sizeof raw, fileSize, header) <= 0) {
        CloseHandle(h);
        return INVALID_HANDLE_VALUE;
    }
    return h;
}

// The number of a split part's extension ("i01" -> 1), or -1 when the name
// after "<base>." is not "i" and digits: a stray "<base>.ini" is no part.
long PartNumber(const char* fileName) {
    // The last dot decides, so "team.i01.bak" is judged by ".bak" and refused. At least one
    // character must follow the "i".
    const char* dot = strrchr(fileName, '.');
    if (!dot || (dot[1] != 'i' && dot[1] != 'I') || !dot[2]) return -1;
    long n = 0;
    for (const char* p = dot + 2; *p; p++) {
        // The limit is tested before the multiplication, so n is at most 1000000 there and the
        // result at most 10000009, which fits a 32-bit long. For "i10" n goes 0, 1, 10.
        if (*p < '0' || *p > '9' || n > 1000000) return -1;
        n = n * 10 + (*p - '0');
    }
    return n;
}

// Split parts "<base>.i<digits>" in part order. The system's search order is
// arbitrary on some file systems, so the parts are sorted by their number
// (".i01" before ".i02", and ".i9" before ".i10").
std::vector<std::string> FindParts(const char* base) {
    std::vector<std::string> parts;
    // The 8 extra bytes leave room for ".i*" and the terminator behind a base name of full length.
    char pattern[TOLANGD_NAME_SIZE + 8];
    str_SafeSprintf(pattern, sizeof pattern, "%s.i*", base);
    WIN32_FIND_DATA fd;
    HANDLE find = FindFirstFile(pattern, &fd);
    if (find == INVALID_HANDLE_VALUE) return parts;
    // The system returns bare file names, so the folder of the pattern has to be put back in
    // front. For the base "tlm\team" the folder is "tlm\" and a part becomes "tlm\team.i01"; a
    // base without a folder gives an empty prefix.
    std::string folder(pattern);
    size_t cut = folder.find_last_of("\\/");
    folder = cut == std::string::npos ? std::string() : folder.substr(0, cut + 1);
    do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && PartNumber(fd.cFileName) >= 0)
            parts.push_back(folder + fd.cFileName);
    } while (FindNextFile(find, &fd));
    FindClose(find);
    // Names with equal numbers, such as ".i1" and ".i01", are ordered by name without case and
    // then by exact bytes, so the result does not depend on the order in which the system listed
    // them. For the preloaded archive this order decides how the stream is joined.
    std::sort(parts.begin(), parts.end(), [](const std::string& a, const std::string& b) {
        long na = PartNumber(a.c_str()), nb = PartNumber(b.c_str());
        if (na != nb) return na < nb;
        int c = strcasecmp(a.c_str(), b.c_str());
        return c != 0 ? c < 0 : a < b;
    });
    return parts;
}

// 1 when count entries can come from a directory of directorySize bytes and
// stay within what one archive may hold; else reported as damaged.
int EntryCountFits(const char* name, uint64_t count, uint64_t directorySize) {
    // Asks for at least one compressed directory byte per entry: 500 entries in a 400-byte
    // directory are refused. Callers rely on this bound before multiplying the count by a record
    // size and narrowing the product to 32 bits.
    if (count <= TOLANGD_MAX_ENTRIES && count <= directorySize) return 1;
    REPORT_CAPTION(ERROR_LEVEL_WARNING, kCaption, "Damaged archive %s: too many entries", name);
    return 0;
}

// Inflates one file's directory from its compressed bytes into `out` (count
// entries), with every entry checked. dataEnd bounds the entries' data for an
// ordinary file; 0 means the offsets are checked later against the preloaded
// data.
int ParseDirectory(const char* name, const uint8_t* packed, const Header& hdr, TolanGDEntry* out, HANDLE owner,
                   uint32_t dataEnd) {
    // Must come before rawSize is computed and narrowed for the allocation below.
    if (!EntryCountFits(name, hdr.count, hdr.directorySize)) return 0;
    uint64_t rawSize = (uint64_t)hdr.count * TOLANGD_ENTRY_SIZE;
    // An empty directory still gets one byte, so that a null result can mean nothing but lack of
    // memory.
    uint8_t* raw = (uint8_t*)MEM_ALLOC((uint32_t)(rawSize ? rawSize : 1), 0, "TolanGD Init Only");
    if (!raw) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, kCaption, "Unable to allocate memory for the directory of %s", name);
        return 0;
    }
    int ok = 0;
    uLongf length = (uLongf)rawSize;
    uint8_t spare;
    int rc = uncompress(rawSize ? raw : &spare, &length, packed, hdr.directorySize);
    // Z_OK alone would accept a stream that ends early and leaves the tail of raw unset. The
    // length must match as well: 3 entries have to give exactly 336 bytes.
    if (rc != Z_OK || length != rawSize) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, kCaption,
                       "Damaged archive %s: the directory does not inflate to its entry count", name);
    } else {
        ok = 1;
        for (uint32_t i = 0; i < hdr.count && ok; i++) {
            // Layout of a record: attributes at 0, inflated size at 4, handle at 8, data offset at
            // 12, compressed size at 16 and the path from 20 to 111.
            const uint8_t* r = raw + (size_t)i * TOLANGD_ENTRY_SIZE;
            TolanGDEntry& e = out[i];
            e.attributes = byteorder_GetU32(r);
            e.size = byteorder_GetU32(r + 4);
            // The four bytes at offset 8 are skipped and the caller's handle takes their place. It
            // is null for archives in memory and for the preloaded one, and TolanGD_ReadEntry
            // later uses it to tell whether the entry belongs to an open file.
            e.handle = owner;
            e.offset = byteorder_GetU32(r + 12);
            e.compressedSize = byteorder_GetU32(r + 16);
            memcpy(e.path, r + 20, TOLANGD_PATH_SIZE);
            // With dataEnd 1000, an entry at offset 900 may have 100 compressed bytes but not 101.
            // An ordinary file's dataEnd is at least the header size and so cannot be mistaken for
            // the 0 that skips the two region tests.
            const char* fault = nullptr;
            if (!memchr(e.path, 0, TOLANGD_PATH_SIZE))
                fault = "an entry's path is not terminated";
            else if (e.size > TOLANGD_MAX_INFLATED)
                fault = "an entry is too large";
            else if (dataEnd && (e.offset < TOLANGD_HEADER_SIZE || (uint64_t)e.offset + e.compressedSize > dataEnd))
                fault = "an entry's data lies outside the data region";
            else if (dataEnd && (uint64_t)e.size > (uint64_t)e.compressedSize * TOLANGD_MAX_RATIO + 64)
                fault = "an entry claims more data than it can hold";
            if (fault) {
                // ToBackslashes below still runs for a refused entry, so its path needs a
                // terminator for that loop to stop inside the array.
                e.path[TOLANGD_PATH_SIZE - 1] = 0;
                REPORT_CAPTION(ERROR_LEVEL_WARNING, kCaption, "Damaged archive %s: %s", name, fault);
                ok = 0;
            }
            ToBackslashes(e.path);
        }
    }
    // Freed on success and failure alike. After a failure out may be partly filled, and the
    // callers throw the whole entry array away.
    MEM_FREE(raw);
    return ok;
}

// Reads one file's compressed directory and parses it.
int InflateDirectory(const char* name, HANDLE h, const Header& hdr, TolanGDEntry* out, HANDLE owner, uint32_t dataEnd) {
    // The compressed bytes are needed just until the entries are parsed, so this buffer lives and
    // dies here. An empty directory passes the read and is then refused, because no bytes form no
    // zlib stream.
    uint8_t* packed = (uint8_t*)MEM_ALLOC(hdr.directorySize ? hdr.directorySize : 1, 0, "TolanGD Init Only");
    int ok = 0;
    if (!packed) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, kCaption, "Unable to allocate memory for the directory of %s", name);
    } else if (!ReadAt(h, hdr.directoryOffset, packed, hdr.directorySize)) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, kCaption, "Damaged archive %s: the directory cannot be read", name);
    } else {
        ok = ParseDirectory(name, packed, hdr, out, owner, dataEnd);
    }
    if (packed) MEM_FREE(packed);
    return ok;
}

// Inflates one zlib stream that runs through two pieces of memory into
// exactly length bytes; as uncompress, trailing input after the stream's end
// is ignored.
int InflatePieces(uint8_t* out, uint32_t length, const uint8_t* first, uint64_t firstSize, const uint8_t* second,
                  uint64_t secondSize) {
    // Zeroed fields select zlib's own allocation functions and must be set before inflateInit.
    z_stream z = {};
    if (inflateInit(&z) != Z_OK) return 0;
    uint8_t spare;
    // With nothing expected, one spare byte still lets the stream run to its end. Should it
    // produce a byte after all, total_out becomes 1 and the final comparison with 0 fails.
    z.next_out = length ? out : &spare;
    z.avail_out = length ? length : 1;
    int rc = Z_OK;
    // The same z_stream carries on into the second piece, so a compressed block may straddle the
    // boundary. If the stream ends in the first piece, rc is Z_STREAM_END and the second is not
    // touched.
    for (int piece = 0; piece < 2 && rc == Z_OK; piece++) {
        z.next_in = (Bytef*)(piece == 0 ? first : second);
        uint64_t left = piece == 0 ? firstSize : secondSize;
        while (rc == Z_OK && left) {
            // avail_in is a uInt while the piece sizes have 64 bits, so a call gets at most 1 GiB;
            // a piece of 2.5 GiB would go in as 1, 1 and 0.5.
            uInt n = left > 0x40000000u ? 0x40000000u : (uInt)left;
            z.avail_in = n;
            rc = inflate(&z, Z_NO_FLUSH);
            left -= n - z.avail_in;
            // A stream that stops here wants to write more than length bytes, so it cannot reach
            // Z_STREAM_END and the result is a failure.
            if (rc == Z_OK && z.avail_in) break;  // the output is full while input remains
        }
    }
    // Both conditions are needed: the stream must have finished, checksum included, and must have
    // filled the output exactly. Input that runs out early leaves rc short of Z_STREAM_END.
    int ok = rc == Z_STREAM_END && z.total_out == length;
    inflateEnd(&z);
    return ok;
}

// The preloaded archive from the bytes of its file up to the end of its
// directory, with the raw continuations of its split parts after them: the
// directory is read and checked, then the one zlib stream (the main file's
// data region and the continuations) inflated into the archive's data.
int OpenPreloadImage(TolanGDArchive* archive, const char* fileName, const uint8_t* image, uint64_t size) {
    // The image size stands in for the file size, so the header check also proves that the
    // directory lies inside the memory handed over.
    Header main;
    if (CheckHeader(fileName, image, size, size, &main) <= 0) return 0;
    // Example: a directory of 200 bytes at offset 1020 in an image of 5220 bytes. The stream
    // begins with the 1000 bytes from offset 20, skips the directory and continues with the 4000
    // bytes from offset 1220, which makes dataSize 5000.
    uint64_t directoryEnd = (uint64_t)main.directoryOffset + main.directorySize;
    uint64_t regionSize = (uint64_t)main.directoryOffset - TOLANGD_HEADER_SIZE;
    uint64_t dataSize = regionSize + (size - directoryEnd);
    if (dataSize > TOLANGD_MAX_INFLATED) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, kCaption, "Damaged archive %s: the preloaded data is too large", fileName);
        return 0;
    }
    // ParseDirectory repeats this test, but the entry array below is allocated first and its size
    // is a 32-bit product of the count.
    if (!EntryCountFits(fileName, main.count, main.directorySize)) return 0;
    archive->dataSize = (uint32_t)dataSize;
    archive->entries = (TolanGDEntry*)MEM_ALLOC(main.count ? main.count * (uint32_t)sizeof(TolanGDEntry) : 1, MEMA_ZERO,
                                                archive->name);
    if (!archive->entries ||
        !ParseDirectory(fileName, image + main.directoryOffset, main, archive->entries, nullptr, 0)) {
        if (!archive->entries)
            REPORT_CAPTION(ERROR_LEVEL_WARNING, kCaption, "Unable to allocate memory for the directory of %s",
                           fileName);
        if (archive->entries) MEM_FREE(archive->entries);
        archive->entries = nullptr;
        return 0;
    }
    // The inflated sizes added up are the exact length the stream has to have. The sum is kept in
    // 64 bits, since single entries within the limit can together exceed it.
    uint64_t sum = 0;
    for (uint32_t i = 0; i < main.count; i++) sum += archive->entries[i].size;
    const char* fault = nullptr;
    if (sum > dataSize * TOLANGD_MAX_RATIO + 64)
        fault = "the entries claim more data than the archive holds";
    else if (sum > TOLANGD_MAX_INFLATED)
        fault = "the preloaded data is too large";
    // Offsets in the preloaded directory count from the start of the inflated data, not of the
    // file. With a sum of 300, an entry at 200 may be 100 bytes long but not 101.
    for (uint32_t i = 0; i < main.count && !fault; i++)
        if ((uint64_t)archive->entries[i].offset + archive->entries[i].size > sum)
            fault = "an entry lies outside the preloaded data";
    if (!fault) {
        archive->data = (uint8_t*)MEM_ALLOC((uint32_t)(sum ? sum : 1), 0, "TolanGD Pre-Load");
        if (!archive->data) fault = "out of memory";
    }
    if (!fault && !InflatePieces(archive->data, (uint32_t)sum, image + TOLANGD_HEADER_SIZE, regionSize,
                                 image + directoryEnd, size - directoryEnd))
        fault = "the preloaded data does not inflate to its entries";
    // Each failure after the directory was parsed ends here, with both blocks released and their
    // pointers cleared, so that a later FreeArchive on the same record has nothing left to free.
    if (fault) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, kCaption, "Damaged archive %s: %s", fileName, fault);
        if (archive->data) MEM_FREE(archive->data);
        MEM_FREE(archive->entries);
        archive->data = nullptr;
        archive->entries = nullptr;
        archive->entryCount = 0;
        return 0;
    }
    // The record is marked as opened after the last check has passed. It holds no handles: reads
    // come from data, so the caller may close its files and free the image.
    archive->dataLength = (uint32_t)sum;
    archive->entryCount = (int32_t)main.count;
    archive->preloaded = 1;
    archive->fileCount = 0;
    archive->handles = nullptr;
    return 1;
}

// Cuts at the first dot of the file name: "tlm\team.tlm" becomes "tlm\team", and "a.b.tlm" becomes
// "a". What remains is the name that lookups compare with a path's first folder, and the base from
// which part names are built.
void CutName(char* name) {
    // Only the file name part is cut, so that a folder with a dot survives.
    char* base = name;
    for (char* p = name; *p; p++)
        if (*p == '\\' || *p == '/') base = p + 1;
    if (char* dot = strchr(base, '.')) *dot = 0;
}

// Releases what a record owns and clears each pointer, so calling it twice frees nothing twice.
// keepData spares the inflated data alone; the entries go in either case, so a kept archive
// answers no lookups.
void FreeArchive(TolanGDArchive* a, int keepData) {
    if (a->entries) MEM_FREE(a->entries);
    a->entries = nullptr;
    a->entryCount = 0;
    if (a->handles) {
        // fileCount is the bound of this loop and is therefore reset after it.
        for (int i = 0; i < a->fileCount; i++)
            if (a->handles[i] && a->handles[i] != INVALID_HANDLE_VALUE) CloseHandle(a->handles[i]);
        MEM_FREE(a->handles);
        a->handles = nullptr;
    }
    a->fileCount = 0;
    // Frees the table of pointers and sizes. The image bytes themselves were never copied and
    // still belong to whoever opened the archive.
    if (a->images) MEM_FREE(a->images);
    a->images = nullptr;
    a->imageCount = 0;
    if (a->data && !keepData) {
        MEM_FREE(a->data);
        a->data = nullptr;
        a->dataLength = 0;
    }
}

// The archive's own first folder name rule, shared by lookups and searches.
void ChooseName(const char* path, char* out, int size, int teamRule) {
    // Examples: "sounds\a.wav" gives "sounds", "readme.txt" gives "kests", and "textures\x_tm.dds"
    // gives "team" when teamRule is set. The path must already use backslashes. Lookups set
    // teamRule; searches do not, so a search below "textures" stays with the archive of that name.
    const char* slash = strchr(path, '\\');
    if (!slash) {
        str_SafeCopy(out, "kests", size);
        return;
    }
    int n = (int)(slash - path);
    if (n >= size) n = size - 1;
    memcpy(out, path, (size_t)n);
    out[n] = 0;
    if (teamRule && strcasecmp(out, "textures") == 0 && (str_FindNoCase(path, "_tm.") || str_FindNoCase(path, "_nsm.")))
        str_SafeCopy(out, "team", size);
}

// Drops preloaded data too, whatever keepPreload says. The read buffer is left alone, as it
// belongs to no archive.
void CloseAll(void) {
    for (int i = 0; i < tgd.count; i++) FreeArchive(&tgd.archives[i], 0);
    if (tgd.archives) MEM_FREE(tgd.archives);
    tgd.archives = nullptr;
    tgd.count = tgd.capacity = 0;
    tgd.cacheValid = 0;
}

// A text shorter than the prefix does not match: the comparison meets its terminator and stops
// there.
int PrefixNoCase(const char* text, const char* prefix, size_t n) { return strncasecmp(text, prefix, n) == 0; }

// Length up to and including the last backslash: 4 for "a\b\c.txt", 0 for a bare file name.
size_t FolderLength(const char* path) {
    const char* slash = strrchr(path, '\\');
    return slash ? (size_t)(slash - path + 1) : 0;
}

// Runs the search from the state's position; fills `find` and moves on.
int SearchFrom(WIN32_FIND_DATA* find) {
    SearchState& s = tgd.search;
    // Covers a search that found nothing (-1) as well as archives closed since the search began.
    if (s.archive < 0 || s.archive >= tgd.count) return 0;
    const TolanGDArchive& a = tgd.archives[s.archive];
    size_t folderLength = strlen(s.folder);
    for (int i = s.position; i < a.entryCount; i++) {
        const char* path = a.entries[i].path;
        size_t entryFolder = FolderLength(path);
        // The entry has to lie in the search folder or somewhere below it; equal folder lengths
        // then mean directly in it.
        if (entryFolder < folderLength || !PrefixNoCase(path, s.folder, folderLength)) continue;
        if (entryFolder == folderLength) {
            const char* name = path + folderLength;
            if (!winfile_MatchWildcard(s.name, name)) continue;
            memset(find, 0, sizeof *find);
            find->dwFileAttributes = a.entries[i].attributes;
            find->nFileSizeLow = a.entries[i].size;
            str_SafeCopy(find->cFileName, name, sizeof find->cFileName);
            s.position = i + 1;
            return 1;
        }
        // A deeper entry: report its first folder below the search folder once.
        const char* sub = path + folderLength;
        // The entry's folder is longer than the search folder, so sub is certain to contain a
        // backslash. For the folder "a\" and the path "a\b\c.txt", sub is "b\c.txt", subLength 1,
        // subName "b" and runLength 4, the length of "a\b\".
        size_t subLength = (size_t)(strchr(sub, '\\') - sub);
        char subName[TOLANGD_PATH_SIZE];
        memcpy(subName, sub, subLength);
        subName[subLength] = 0;
        size_t runLength = folderLength + subLength + 1;
        int skipTo = i + 1;
        // Passes over the neighbouring entries below the same subfolder, which would otherwise
        // report it again.
        while (skipTo < a.entryCount && strlen(a.entries[skipTo].path) > runLength &&
               PrefixNoCase(a.entries[skipTo].path, path, runLength))
            skipTo++;
        int seen = 0;
        // Entries of one subfolder need not be adjacent, so the earlier part of the directory is
        // searched as well. It starts at 0 rather than at s.position because the subfolder may
        // have been reported by a previous call.
        for (int j = 0; j < i && !seen; j++)
            seen = strlen(a.entries[j].path) > runLength && PrefixNoCase(a.entries[j].path, path, runLength);
        if (seen || !winfile_MatchWildcard(s.name, subName)) {
            // The loop's own increment brings i to skipTo.
            i = skipTo - 1;
            continue;
        }
        memset(find, 0, sizeof *find);
        find->dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
        str_SafeCopy(find->cFileName, subName, sizeof find->cFileName);
        s.position = skipTo;
        return 1;
    }
    // Parks the position at the end, so that further calls keep returning 0.
    s.position = a.entryCount;
    return 0;
}

}  // namespace

int TolanGD_IsStarted(void) { return tgd.started; }
void TolanGD_SetKeepPreload(int keep) { tgd.keepPreload = keep; }
int TolanGD_GetArchiveCount(void) { return tgd.count; }
const TolanGDArchive* TolanGD_GetArchive(int index) {
    return index >= 0 && index < tgd.count ? &tgd.archives[index] : nullptr;
}

// On entry archive->name is the file name; afterwards it is the base name without extension. On
// success the record owns the handles of the main file and its parts until it is closed; on
// failure they are closed here.
int TolanGD_OpenArchive(TolanGDArchive* archive) {
    if (!archive) return 0;
    char fileName[TOLANGD_NAME_SIZE];
    // CutName shortens the record's name, while opening and reporting need the full one.
    str_SafeCopy(fileName, archive->name, sizeof fileName);
    Header main;
    HANDLE h = OpenChecked(fileName, &main);
    if (h == INVALID_HANDLE_VALUE) return 0;
    CutName(archive->name);

    // files, headers and names run in step: index 0 is the main file, and the parts follow in
    // number order.
    std::vector<HANDLE> files{h};
    std::vector<Header> headers{main};
    std::vector<std::string> names{fileName};
    uint64_t total = main.count;
    int ok = EntryCountFits(fileName, main.count, main.directorySize);
    for (const std::string& part : FindParts(archive->name)) {
        Header ph;
        HANDLE p = OpenChecked(part.c_str(), &ph);
        // A part that cannot be opened or has a bad header is left out and the archive carries on
        // without it. A part with too many entries, by contrast, fails the whole archive.
        if (p == INVALID_HANDLE_VALUE) continue;
        if (ok && !EntryCountFits(part.c_str(), ph.count, ph.directorySize)) ok = 0;
        files.push_back(p);
        headers.push_back(ph);
        names.push_back(part);
        total += ph.count;
    }
    // The parts together are one archive.
    int counted = ok;
    if (ok && total > TOLANGD_MAX_ENTRIES) ok = 0;
    char tag[TOLANGD_NAME_SIZE + 16];
    str_SafeSprintf(tag, sizeof tag, "%s.tlm handles", archive->name);
    archive->handles = ok ? (HANDLE*)MEM_ALLOC((uint32_t)(files.size() * sizeof(HANDLE)), MEMA_ZERO, tag) : nullptr;
    archive->entries =
        ok ? (TolanGDEntry*)MEM_ALLOC((uint32_t)(total ? total * sizeof(TolanGDEntry) : 1), MEMA_ZERO, archive->name)
           : nullptr;
    // Tells three causes apart: ok still set means an allocation failed, counted alone means the
    // files together exceed the entry limit, and neither means EntryCountFits has already reported
    // one of them.
    if (!archive->handles || !archive->entries) {
        if (ok)
            REPORT_CAPTION(ERROR_LEVEL_WARNING, kCaption, "Unable to allocate memory for the directory of %s",
                           fileName);
        else if (counted)
            REPORT_CAPTION(ERROR_LEVEL_WARNING, kCaption, "Damaged archive %s: too many entries", fileName);
        ok = 0;
    }
    uint32_t at = 0;
    for (size_t i = 0; ok && i < files.size(); i++) {
        // Each file's entries go behind those of the files before it: with counts of 3 and 2 the
        // main file fills 0 to 2 and the part 3 to 4. Offsets stay relative to their own file,
        // which the stored handle identifies.
        ok = InflateDirectory(names[i].c_str(), files[i], headers[i], archive->entries + at, files[i],
                              headers[i].directoryOffset);
        at += headers[i].count;
    }
    if (!ok) {
        // The handles still belong to the vector at this point, and the record's handle table is
        // zeroed memory, so it is freed without closing anything through it.
        for (HANDLE f : files) CloseHandle(f);
        if (archive->handles) MEM_FREE(archive->handles);
        if (archive->entries) MEM_FREE(archive->entries);
        archive->handles = nullptr;
        archive->entries = nullptr;
        archive->entryCount = archive->fileCount = 0;
        return 0;
    }
    for (size_t i = 0; i < files.size(); i++) archive->handles[i] = files[i];
    archive->fileCount = (int32_t)files.size();
    archive->entryCount = (int32_t)total;
    archive->preloaded = 0;
    return 1;
}

namespace {

// The start of both openers from memory: the header checked against the
// bytes, and the record's name cut as an opened archive's; fileName keeps
// the name for reports.
int TakeBuffer(TolanGDArchive* archive, const void* data, uint32_t size, char* fileName, Header* header) {
    // The name is cut after the header has passed, so a refused buffer leaves the record's name as
    // it was. fileName must have room for TOLANGD_NAME_SIZE characters.
    if (!archive || !data) return 0;
    str_SafeCopy(fileName, archive->name, TOLANGD_NAME_SIZE);
    if (CheckHeader(fileName, (const uint8_t*)data, size, size, header) <= 0) return 0;
    CutName(archive->name);
    return 1;
}

}  // namespace

// Counterpart of TolanGD_OpenArchive for files already in memory. The bytes are not copied: the
// record stores their pointers and reads inflate from them, so the caller has to keep them alive
// and unchanged until the archive is closed.
int TolanGD_OpenArchiveParts(TolanGDArchive* archive, const TolanGDImage* parts, int count) {
    char fileName[TOLANGD_NAME_SIZE];
    Header main;
    if (!parts || count < 1 || !parts[0].bytes || !TakeBuffer(archive, parts[0].bytes, parts[0].size, fileName, &main))
        return 0;
    // As the path form: the main file, then each part that is a sound archive.
    std::vector<TolanGDImage> kept{parts[0]};
    std::vector<Header> headers{main};
    std::vector<std::string> names{fileName};
    uint64_t total = main.count;
    int ok = EntryCountFits(fileName, main.count, main.directorySize);
    for (int i = 1; i < count; i++) {
        char partName[TOLANGD_NAME_SIZE + 8];
        // Made up for reports, since a memory part has no name of its own: the part at index 3 of
        // "team" is called "team.i03".
        str_SafeSprintf(partName, sizeof partName, "%s.i%02d", archive->name, i);
        Header ph;
        if (!parts[i].bytes || CheckHeader(partName, parts[i].bytes, parts[i].size, parts[i].size, &ph) <= 0) continue;
        if (ok && !EntryCountFits(partName, ph.count, ph.directorySize)) ok = 0;
        kept.push_back(parts[i]);
        headers.push_back(ph);
        names.push_back(partName);
        total += ph.count;
    }
    if (ok && total > TOLANGD_MAX_ENTRIES) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, kCaption, "Damaged archive %s: too many entries", fileName);
        ok = 0;
    }
    archive->images =
        ok ? (TolanGDImage*)MEM_ALLOC((uint32_t)(kept.size() * sizeof(TolanGDImage)), MEMA_ZERO, "TolanGD images")
           : nullptr;
    archive->entries =
        ok ? (TolanGDEntry*)MEM_ALLOC((uint32_t)(total ? total * sizeof(TolanGDEntry) : 1), MEMA_ZERO, archive->name)
           : nullptr;
    if (ok && (!archive->images || !archive->entries)) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, kCaption, "Unable to allocate memory for the directory of %s", fileName);
        ok = 0;
    }
    uint32_t at = 0;
    for (size_t i = 0; ok && i < kept.size(); i++) {
        ok = ParseDirectory(names[i].c_str(), kept[i].bytes + headers[i].directoryOffset, headers[i],
                            archive->entries + at, nullptr, headers[i].directoryOffset);
        // Remembers which image the offset refers to, counted in kept and not in parts. If
        // parts[1] was skipped as unsound, the entries of parts[2] get part 1.
        for (uint32_t e = 0; ok && e < headers[i].count; e++) archive->entries[at + e].part = (uint32_t)i;
        at += headers[i].count;
    }
    if (!ok) {
        if (archive->images) MEM_FREE(archive->images);
        if (archive->entries) MEM_FREE(archive->entries);
        archive->images = nullptr;
        archive->entries = nullptr;
        archive->entryCount = archive->imageCount = 0;
        return 0;
    }
    // The table is filled once nothing can fail any more; entries refer to it by the same index i.
    for (size_t i = 0; i < kept.size(); i++) archive->images[i] = kept[i];
    archive->imageCount = (int32_t)kept.size();
    archive->handles = nullptr;
    archive->fileCount = 0;
    archive->entryCount = (int32_t)total;
    archive->preloaded = 0;
    return 1;
}

// A single image without parts. Null data is refused by the call below, and the rule that the
// bytes must outlive the archive applies here too.
int TolanGD_OpenArchiveBuffer(TolanGDArchive* archive, const void* data, uint32_t size) {
    TolanGDImage part = {(const uint8_t*)data, size};
    return TolanGD_OpenArchiveParts(archive, &part, 1);
}

// Unlike an ordinary archive, a preloaded one is inflated completely while opening, so the
// caller's bytes are no longer needed after the return.
int TolanGD_OpenPreloadParts(TolanGDArchive* archive, const TolanGDImage* parts, int count) {
    if (!archive) return 0;
    // The record may still own data from an earlier opening, which would leak once the pointer is
    // overwritten. It goes before the new input is examined, so a refused opening leaves no old
    // data behind.
    if (archive->data) MEM_FREE(archive->data);
    archive->data = nullptr;
    archive->dataLength = 0;
    char fileName[TOLANGD_NAME_SIZE];
    Header main;
    if (!parts || count < 1 || !parts[0].bytes || !TakeBuffer(archive, parts[0].bytes, parts[0].size, fileName, &main))
        return 0;
    // The main file up to its directory's end, then the parts' raw bytes, as
    // the path form reads them.
    uint64_t directoryEnd = (uint64_t)main.directoryOffset + main.directorySize;
    uint64_t dataSize = (uint64_t)main.directoryOffset - TOLANGD_HEADER_SIZE;
    for (int i = 1; i < count; i++)
        if (parts[i].bytes) dataSize += parts[i].size;
    // The second test keeps the joined image within 32 bits, the range of the allocation size
    // below.
    if (dataSize > TOLANGD_MAX_INFLATED || directoryEnd > 0xFFFFFFFFu - dataSize) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, kCaption, "Damaged archive %s: the preloaded data is too large", fileName);
        return 0;
    }
    // dataSize includes the main file's data region, which directoryEnd already covers, so it is
    // taken off once. With the directory at 1020, 200 bytes long, and one part of 4000 bytes: 1220
    // + 5000 - 1000 = 5220.
    uint64_t imageSize = directoryEnd + dataSize - (main.directoryOffset - TOLANGD_HEADER_SIZE);
    uint8_t* image = (uint8_t*)MEM_ALLOC((uint32_t)(imageSize ? imageSize : 1), 0, "TolanGD Init Only");
    if (!image) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, kCaption, "Damaged archive %s: out of memory", fileName);
        return 0;
    }
    memcpy(image, parts[0].bytes, (size_t)directoryEnd);
    uint64_t at = directoryEnd;
    for (int i = 1; i < count; i++) {
        if (!parts[i].bytes) continue;
        // Parts are joined in array order, which must be the order of the stream; they are raw
        // bytes and carry no header to check.
        if (parts[i].size) memcpy(image + at, parts[i].bytes, parts[i].size);
        at += parts[i].size;
    }
    int ok = OpenPreloadImage(archive, fileName, image, imageSize);
    MEM_FREE(image);
    return ok;
}

// Takes the whole image in one piece: bytes behind the directory count as the stream's
// continuation here, whereas TolanGD_OpenPreloadParts drops what follows the directory in
// parts[0].
int TolanGD_OpenPreloadBuffer(TolanGDArchive* archive, const void* data, uint32_t size) {
    if (!archive) return 0;
    if (archive->data) MEM_FREE(archive->data);
    archive->data = nullptr;
    archive->dataLength = 0;
    char fileName[TOLANGD_NAME_SIZE];
    Header header;
    if (!TakeBuffer(archive, data, size, fileName, &header)) return 0;
    return OpenPreloadImage(archive, fileName, (const uint8_t*)data, size);
}

// Joins the main file and its raw parts into one temporary image and leaves the checking and
// inflating to OpenPreloadImage. The name in the record is cut as in TolanGD_OpenArchive.
int TolanGD_OpenPreload(TolanGDArchive* archive) {
    if (!archive) return 0;
    if (archive->data) MEM_FREE(archive->data);
    archive->data = nullptr;
    archive->dataLength = 0;
    char fileName[TOLANGD_NAME_SIZE];
    str_SafeCopy(fileName, archive->name, sizeof fileName);
    Header main;
    HANDLE h = OpenChecked(fileName, &main);
    if (h == INVALID_HANDLE_VALUE) return 0;
    CutName(archive->name);

    // The file up to its directory's end, then the parts' raw continuations.
    uint64_t directoryEnd = (uint64_t)main.directoryOffset + main.directorySize;
    std::vector<HANDLE> files{h};
    // The main file is read up to its directory's end, not to its real end; the parts are read
    // whole.
    std::vector<uint64_t> sizes{directoryEnd};
    uint64_t dataSize = (uint64_t)main.directoryOffset - TOLANGD_HEADER_SIZE;
    for (const std::string& part : FindParts(archive->name)) {
        // Opened without OpenChecked, because these parts are pieces of a zlib stream and have no
        // archive header.
        HANDLE p = CreateFile(part.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (p == INVALID_HANDLE_VALUE) continue;
        DWORD high = 0;
        DWORD low = GetFileSize(p, &high);
        files.push_back(p);
        sizes.push_back(((uint64_t)high << 32) | low);
        dataSize += sizes.back();
    }
    // Emptying the list makes sure that no handle can be closed a second time.
    auto closeFiles = [&files] {
        for (HANDLE f : files) CloseHandle(f);
        files.clear();
    };
    if (dataSize > TOLANGD_MAX_INFLATED || directoryEnd > 0xFFFFFFFFu - dataSize) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, kCaption, "Damaged archive %s: the preloaded data is too large", fileName);
        closeFiles();
        return 0;
    }
    uint64_t imageSize = directoryEnd + dataSize - (main.directoryOffset - TOLANGD_HEADER_SIZE);
    uint8_t* image = (uint8_t*)MEM_ALLOC((uint32_t)imageSize, 0, "TolanGD Init Only");
    const char* fault = image ? nullptr : "out of memory";
    uint64_t at = 0;
    for (size_t i = 0; i < files.size() && !fault; i++) {
        // Starts at offset 0 explicitly, since OpenChecked has already moved the main file's
        // position past the header.
        if (!ReadAt(files[i], 0, image + at, (uint32_t)sizes[i])) fault = "the data cannot be read";
        at += sizes[i];
    }
    // The bytes are all in memory now, so no handle needs to stay open while the image is checked
    // and inflated.
    closeFiles();
    int ok = 0;
    if (fault)
        REPORT_CAPTION(ERROR_LEVEL_WARNING, kCaption, "Damaged archive %s: %s", fileName, fault);
    else
        ok = OpenPreloadImage(archive, fileName, image, imageSize);
    if (image) MEM_FREE(image);
    return ok;
}

void TolanGD_CloseArchive(TolanGDArchive* archive) {
    if (archive) FreeArchive(archive, 0);
}

// Can be called again: archives from an earlier call are closed first. It works by changing the
// process's current directory to "tlm" and back, so nothing else should depend on relative paths
// meanwhile.
int TolanGD_Init(void) {
    CloseAll();
    tgd.initialised = 1;
    tgd.count = 0;
    int changed = SetCurrentDirectory("tlm");
    std::vector<std::string> files;
    WIN32_FIND_DATA fd;
    HANDLE find = FindFirstFile("*.tlm", &fd);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) files.push_back(fd.cFileName);
        } while (FindNextFile(find, &fd));
        FindClose(find);
    }
    if (!files.empty()) {
        tgd.archives =
            (TolanGDArchive*)MEM_ALLOC((uint32_t)(files.size() * sizeof(TolanGDArchive)), MEMA_ZERO, "TGDHeader");
        if (tgd.archives) {
            tgd.capacity = (int)files.size();
            memset(tgd.archives, 0, files.size() * sizeof(TolanGDArchive));
            // The preloaded archive is tried first because lookups give index 0 special treatment.
            // If it fails to open, count stays 0 and the first ordinary archive takes over this
            // record.
            str_SafeCopy(tgd.archives[0].name, "preloaded.tlm", TOLANGD_NAME_SIZE);
            if (TolanGD_OpenPreload(&tgd.archives[0])) tgd.count = 1;
            for (const std::string& f : files) {
                // Skips the preloaded archive, which is already handled, and any other name that
                // contains "preload" or "tutorial".
                if (str_FindNoCase(f.c_str(), "preload") || str_FindNoCase(f.c_str(), "tutorial")) continue;
                if (tgd.count >= tgd.capacity) break;
                TolanGDArchive* a = &tgd.archives[tgd.count];
                // Clears what a failed opening left in the record, such as its name, since count
                // was not raised and the next file uses the same record.
                memset(a, 0, sizeof *a);
                str_SafeCopy(a->name, f.c_str(), TOLANGD_NAME_SIZE);
                if (TolanGD_OpenArchive(a)) tgd.count++;
            }
            tgd.started = 1;
        }
    }
    // Without a "tlm" folder the game runs from loose files: that is no failure.
    return changed ? SetCurrentDirectory("..") : 1;
}

namespace {

// A record for one more archive of the module's own, named; null when no
// room can be made.
TolanGDArchive* NextArchive(const char* name) {
    // Doubles the room, from 0 to 4, 8 and so on. The records are moved as plain bytes, so their
    // pointers now belong to the new block and the old one is freed without closing any archive.
    if (tgd.count == tgd.capacity) {
        int capacity = tgd.capacity ? tgd.capacity * 2 : 4;
        TolanGDArchive* archives =
            (TolanGDArchive*)MEM_ALLOC((uint32_t)(capacity * sizeof(TolanGDArchive)), MEMA_ZERO, "TGDHeader");
        if (!archives) return nullptr;
        memset(archives, 0, (size_t)capacity * sizeof(TolanGDArchive));
        if (tgd.count) memcpy(archives, tgd.archives, (size_t)tgd.count * sizeof(TolanGDArchive));
        if (tgd.archives) MEM_FREE(tgd.archives);
        tgd.archives = archives;
        tgd.capacity = capacity;
    }
    TolanGDArchive* a = &tgd.archives[tgd.count];
    memset(a, 0, sizeof *a);
    str_SafeCopy(a->name, name, TOLANGD_NAME_SIZE);
    return a;
}

// The archive NextArchive gave opened: it joins the others.
int AddOpened(int opened) {
    // Takes the opener's result directly. After a failure the count is unchanged, and the record
    // will be cleared and reused by the next NextArchive.
    if (!opened) return 0;
    tgd.count++;
    tgd.initialised = 1;
    tgd.started = 1;
    // Makes the next lookup search the enlarged list instead of answering from the old one.
    tgd.cacheValid = 0;
    return 1;
}

}  // namespace

// A preloaded archive is accepted only as the first one, because lookups expect it at index 0. An
// ordinary archive keeps pointing into data, which must then stay alive; a preloaded one does not.
int TolanGD_AddArchiveBuffer(const char* name, const void* data, uint32_t size, int preload) {
    if (!name || !data || (preload && tgd.count != 0)) return 0;
    TolanGDArchive* a = NextArchive(name);
    if (!a) return 0;
    return AddOpened(preload ? TolanGD_OpenPreloadBuffer(a, data, size) : TolanGD_OpenArchiveBuffer(a, data, size));
}

int TolanGD_AddArchiveParts(const char* name, const TolanGDImage* parts, int count, int preload) {
    if (!name || !parts || count < 1 || !parts[0].bytes || (preload && tgd.count != 0)) return 0;
    TolanGDArchive* a = NextArchive(name);
    if (!a) return 0;
    return AddOpened(preload ? TolanGD_OpenPreloadParts(a, parts, count) : TolanGD_OpenArchiveParts(a, parts, count));
}

// Copies the entry into the slot rather than pointing at it, so a slot can outlive the archive
// list; the read functions check again whether it still fits. Paths are compared without case, and
// a miss is not cached.
int TolanGD_Lookup(const char* path, FileSlot* slot) {
    if (!path || !slot || !tgd.count) return 0;
    char wanted[FILE_PATH_SIZE];
    str_SafeCopy(wanted, path, sizeof wanted);
    ToBackslashes(wanted);
    if (tgd.cacheValid && strcasecmp(wanted, tgd.cachePath) == 0) {
        slot->fromArchive = 1;
        slot->entry = tgd.cacheEntry;
        slot->archiveIndex = tgd.cacheArchive;
        slot->archiveHandle = tgd.cacheEntry.handle;
        str_SafeCopy(slot->path, tgd.cacheEntry.path, sizeof slot->path);
        return 1;
    }
    char name[TOLANGD_NAME_SIZE];
    ChooseName(wanted, name, sizeof name, 1);
    int team = strcmp(name, "team") == 0;
    int folderless = strchr(wanted, '\\') == nullptr;
    for (int i = 0; i < tgd.count; i++) {
        const TolanGDArchive& a = tgd.archives[i];
        int named = strcasecmp(a.name, name) == 0;
        // The archive of the chosen name is searched, and index 0 before it except for team paths
        // and, when there are other archives, folder-less ones. So "sounds\a.wav" tries index 0
        // and then "sounds", "textures\x_tm.dds" tries just "team", and "readme.txt" tries index 0
        // only if it is the sole archive or is called "kests".
        int searched = named || (i == 0 && !team && !(folderless && tgd.count > 1));
        if (!searched) continue;
        for (int e = 0; e < a.entryCount; e++) {
            if (strcasecmp(a.entries[e].path, wanted) != 0) continue;
            slot->fromArchive = 1;
            slot->entry = a.entries[e];
            slot->archiveIndex = i;
            slot->archiveHandle = a.entries[e].handle;
            str_SafeCopy(slot->path, a.entries[e].path, sizeof slot->path);
            tgd.cacheValid = 1;
            str_SafeCopy(tgd.cachePath, wanted, sizeof tgd.cachePath);
            tgd.cacheEntry = a.entries[e];
            tgd.cacheArchive = i;
            return 1;
        }
        // The first archive with the right name settles the matter, even if the entry was not in
        // it.
        if (named) break;
    }
    return 0;
}

// Returns the entry's full size, not the number of bytes copied: with a length of 40 a 100-byte
// entry copies 40 and returns 100. A null destination copies nothing and still returns the size. 0
// means failure but is also the result for an empty entry.
int TolanGD_ReadEntry(const TolanGDArchive* a, const TolanGDEntry* entry, void* destination, int length) {
    if (!a || !entry) return 0;
    if (length < 0) length = 0;
    uint32_t want = (uint32_t)length < entry->size ? (uint32_t)length : entry->size;
    if (a->preloaded) {
        // Checked on each read because the entry may be a caller's copy from a slot that is older
        // than the data now loaded.
        if (!a->data || (uint64_t)entry->offset + entry->size > a->dataLength) {
            REPORT_CAPTION(ERROR_LEVEL_WARNING, kCaption, "Damaged archive entry %s", entry->path);
            return 0;
        }
        if (destination && want) memcpy(destination, a->data + entry->offset, want);
        return (int)entry->size;
    }
    const uint8_t* packed = nullptr;
    // Entries opened from memory have a null handle and a part index. Any other entry does not
    // belong to this archive and is refused before its offset is used.
    if (a->images) {
        // An archive in memory: the entry's data lies in the bytes of its part.
        if (entry->handle || entry->part >= (uint32_t)a->imageCount ||
            (uint64_t)entry->offset + entry->compressedSize > a->images[entry->part].size) {
            REPORT_CAPTION(ERROR_LEVEL_WARNING, kCaption, "Damaged archive entry %s", entry->path);
            return 0;
        }
        packed = a->images[entry->part].bytes + entry->offset;
    } else {
        // A slot kept from an archive closed since then carries a handle that is not in this list,
        // so it is turned away before any file is read.
        int owned = 0;
        for (int i = 0; i < a->fileCount && !owned; i++) owned = a->handles[i] == entry->handle;
        if (!owned) {
            REPORT_CAPTION(ERROR_LEVEL_WARNING, kCaption, "Archive entry %s is no longer open", entry->path);
            return 0;
        }
        // The old contents are not needed, so the buffer is freed before the larger one is
        // allocated. Starting at 65536 bytes spares runs of small entries repeated growth.
        if (tgd.readCapacity < entry->compressedSize || !tgd.readBuffer) {
            if (tgd.readBuffer) MEM_FREE(tgd.readBuffer);
            tgd.readCapacity = entry->compressedSize > 65536 ? entry->compressedSize : 65536;
            tgd.readBuffer = (uint8_t*)MEM_ALLOC(tgd.readCapacity, 0, "TolanGD_Read_CompBuffer");
            if (!tgd.readBuffer) {
                tgd.readCapacity = 0;
                REPORT_CAPTION(ERROR_LEVEL_WARNING, kCaption, "Unable to allocate memory to read %s", entry->path);
                return 0;
            }
        }
        if (ReadAt(entry->handle, entry->offset, tgd.readBuffer, entry->compressedSize))
            packed = tgd.readBuffer;
        else
            REPORT_CAPTION(ERROR_LEVEL_WARNING, kCaption, "Damaged archive entry %s: its data cannot be read",
                           entry->path);
    }
    int result = 0;
    if (packed) {
        uint8_t spare;
        // uncompress needs room for the whole entry, so it writes straight into the destination
        // only when the whole entry was asked for. Otherwise it fills a temporary block, from
        // which the wanted start is copied. In the direct case a damaged entry can leave the
        // destination partly overwritten although 0 is returned.
        uint8_t* target = destination && want == entry->size ? (uint8_t*)destination : nullptr;
        uint8_t* temp = nullptr;
        if (!target && entry->size) {
            temp = (uint8_t*)MEM_ALLOC(entry->size, 0, "TolanGD_Read_TempBuffer");
            target = temp;
        }
        if (entry->size && !target) {
            REPORT_CAPTION(ERROR_LEVEL_WARNING, kCaption, "Unable to allocate memory to read %s", entry->path);
        } else {
            uLongf got = entry->size;
            int rc = uncompress(entry->size ? target : &spare, &got, packed, entry->compressedSize);
            // The size from the directory was only a claim until now; a stream that yields fewer
            // bytes than that is refused like one that does not inflate.
            if (rc != Z_OK || got != entry->size) {
                REPORT_CAPTION(ERROR_LEVEL_WARNING, kCaption,
                               "Damaged archive entry %s: its data does not inflate to its size", entry->path);
            } else {
                if (temp && destination && want) memcpy(destination, temp, want);
                result = (int)entry->size;
            }
        }
        if (temp) MEM_FREE(temp);
    }
    if (tgd.readCapacity > (4u << 20)) {
        // One huge entry should not hold its buffer for the rest of the run.
        MEM_FREE(tgd.readBuffer);
        tgd.readBuffer = nullptr;
        tgd.readCapacity = 0;
    }
    return result;
}

// The slot holds an archive index, not a pointer, so it survives a regrown list; an index past the
// present count is reported as no longer open.
int TolanGD_Read(const FileSlot* slot, void* destination, int length) {
    if (!slot || !slot->fromArchive) return 0;
    const TolanGDArchive* a = TolanGD_GetArchive(slot->archiveIndex);
    if (!a) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, kCaption, "Archive entry %s is no longer open", slot->entry.path);
        return 0;
    }
    return TolanGD_ReadEntry(a, &slot->entry, destination, length);
}

// Gives a pointer into the archive's own memory instead of a copy. It stays valid until that data
// is freed, and a shutdown with keepPreload set does not free it. Entries of ordinary archives
// yield null and have to be read.
const void* TolanGD_GetPreloadedData(const FileSlot* slot) {
    if (!slot || !slot->fromArchive) return nullptr;
    const TolanGDArchive* a = TolanGD_GetArchive(slot->archiveIndex);
    if (!a || !a->preloaded || !a->data || (uint64_t)slot->entry.offset + slot->entry.size > a->dataLength)
        return nullptr;
    return a->data + slot->entry.offset;
}

// Returns the position behind the first match, so at least 1, or -1 for none. The number is not a
// handle: TolanGD_FindNext continues from the shared state. For "textures\*.dds" the archive is
// "textures", the folder "textures\" and the wildcard "*.dds".
int TolanGD_FindFirst(const char* pattern, WIN32_FIND_DATA* find) {
    if (!pattern || !find || !tgd.count) return -1;
    char p[TOLANGD_NAME_SIZE];
    str_SafeCopy(p, pattern, sizeof p);
    ToBackslashes(p);
    char name[TOLANGD_NAME_SIZE];
    ChooseName(p, name, sizeof name, 0);
    int folderless = strchr(p, '\\') == nullptr;
    SearchState& s = tgd.search;
    size_t cut = FolderLength(p);
    memcpy(s.folder, p, cut);
    s.folder[cut] = 0;
    str_SafeCopy(s.name, p + cut, sizeof s.name);
    // A pattern that ends in a backslash names a folder but nothing to match in it.
    if (!s.name[0]) return -1;
    // Index 0 takes part only if its own name equals the pattern's first folder, and not at all
    // for folder-less patterns, which belong to "kests".
    for (int i = folderless ? 1 : 0; i < tgd.count; i++) {
        if (strcasecmp(tgd.archives[i].name, name) != 0) continue;
        s.archive = i;
        s.position = 0;
        if (SearchFrom(find)) return s.position;
        // If index 0 had the right name but no match, a later archive of the same name may still
        // have one; elsewhere the first archive of that name ends the search.
        if (i != 0) break;
    }
    s.archive = -1;
    return -1;
}

// Continues in the archive where the first match was found and does not move on to another.
int TolanGD_FindNext(WIN32_FIND_DATA* find) {
    if (!find) return 0;
    return SearchFrom(find);
}

void TolanGD_RebaseRawFiles(void) {
    if (!tgd.started || !tgd.count || !tgd.archives[0].preloaded) return;
    // The ".raw" model images stay as stored: the model layer rebases each one when it loads it.
}

// Closes the archives and frees the read buffer. With keepPreload set, the preloaded data, its
// record and the started flag stay, while the entries are freed like the others, so lookups find
// nothing until archives are opened again.
void TolanGD_Shutdown(void) {
    if (!tgd.keepPreload) tgd.started = 0;
    if (tgd.readBuffer) MEM_FREE(tgd.readBuffer);
    tgd.readBuffer = nullptr;
    tgd.readCapacity = 0;
    for (int i = 0; i < tgd.count; i++) {
        TolanGDArchive* a = &tgd.archives[i];
        FreeArchive(a, tgd.keepPreload && a->preloaded);
    }
    // The cached entry may hold a handle that was just closed.
    tgd.cacheValid = 0;
    tgd.search.archive = -1;
    if (tgd.keepPreload) {
        // Record 0 stays counted, so that its data can be reached by index and is released by the
        // next TolanGD_Init or by a shutdown without keepPreload.
        tgd.count = tgd.archives ? 1 : 0;
        return;
    }
    if (tgd.archives) MEM_FREE(tgd.archives);
    tgd.archives = nullptr;
    tgd.count = tgd.capacity = 0;
    tgd.initialised = 0;
}
