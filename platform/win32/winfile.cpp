// Win32-style file services over POSIX descriptors and directory streams.
// Handles are small heap records so that a file handle and a search handle
// can never be confused; searches read the whole folder up front and return
// it in name order, because readdir's order would differ from machine to
// machine.
#include "platform/win32/winfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Each tag sits first in its record, so the same four bytes can be tested whichever kind of handle
// the caller passes. AsFile and AsFind depend on that position: a new field must not go ahead of
// magic.
constexpr uint32_t kFileMagic = 0x46494C45;  // "FILE"
constexpr uint32_t kFindMagic = 0x46494E44;  // "FIND"

// Owns one open descriptor. CreateFile allocates the record, and CloseHandle closes the descriptor
// and frees the record.
struct FileHandle {
    uint32_t magic;
    int fd;
};

// Holds the complete result of a search, taken when FindFirstFile ran, so files created or deleted
// afterwards do not alter what FindNextFile returns. The next field indexes the entry to hand out
// on the following call; it starts at 1 because FindFirstFile delivers entry 0 itself.
struct FindHandle {
    uint32_t magic;
    std::vector<WIN32_FIND_DATA> matches;
    size_t next;
};

// Kept per thread, so a failure in one thread cannot replace the code another is about to read.
// Several functions leave it alone when they succeed, so it is meaningful after a failure, or
// after the calls that set ERROR_SUCCESS themselves.
thread_local DWORD lastError = ERROR_SUCCESS;

// Seconds between 1601-01-01 and 1970-01-01.
constexpr int64_t kEpochDelta = 11644473600LL;

// Errors without a case of their own, such as a full disk or too many open descriptors, come out
// as ERROR_INVALID_PARAMETER. Callers needing a more specific code for one errno test for it
// before calling this.
DWORD ErrnoToError(int e) {
    switch (e) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EBADF: return ERROR_INVALID_HANDLE;
    default: return ERROR_INVALID_PARAMETER;
    }
}

// Turns a caller's handle into a file record, or null for a null handle, INVALID_HANDLE_VALUE or a
// search handle. Both special values must be ruled out first, because the tag test reads memory
// through the pointer.
FileHandle* AsFile(HANDLE h) {
    if (!h || h == INVALID_HANDLE_VALUE) return nullptr;
    auto* f = static_cast<FileHandle*>(h);
    return f->magic == kFileMagic ? f : nullptr;
}

// Counterpart of AsFile for searches: a file handle passed here fails the tag test and gives null.
FindHandle* AsFind(HANDLE h) {
    if (!h || h == INVALID_HANDLE_VALUE) return nullptr;
    auto* f = static_cast<FindHandle*>(h);
    return f->magic == kFindMagic ? f : nullptr;
}

// Splits the 64-bit tick count into its low and high halves, in the order the braces fill
// FILETIME.
FILETIME ToFileTime(const struct timespec& ts) {
    uint64_t t = winfile_UnixToFileTime(ts.tv_sec, ts.tv_nsec);
    return FILETIME{(DWORD)t, (DWORD)(t >> 32)};
}

// Derives the attribute bits from the mode and the bare file name; name must be the last path
// component, since only its first character is tested for the hidden bit.
DWORD AttributesOf(const struct stat& st, const char* name) {
    DWORD a = 0;
    if (S_ISDIR(st.st_mode))
        a |= FILE_ATTRIBUTE_DIRECTORY;
    else
        a |= FILE_ATTRIBUTE_ARCHIVE;
    // Read-only reflects the owner's write bit alone, not whether this process could write the
    // file.
    if (!(st.st_mode & S_IWUSR)) a |= FILE_ATTRIBUTE_READONLY;
    // A leading dot marks a hidden file, so ".cfg" is hidden, while the directory entries "." and
    // ".." are exempt.
    if (name && name[0] == '.' && strcmp(name, ".") != 0 && strcmp(name, "..") != 0) a |= FILE_ATTRIBUTE_HIDDEN;
    return a;
}

void FillFindData(WIN32_FIND_DATA* d, const struct stat& st, const char* name) {
    // Clearing the record first is what gives directories a size of zero, as the size fields are
    // filled only for other entries.
    memset(d, 0, sizeof *d);
    d->dwFileAttributes = AttributesOf(st, name);
    // st_ctim is the time of the last inode change, so a chmod or rename can move the reported
    // creation time.
    d->ftCreationTime = ToFileTime(st.st_ctim);
    d->ftLastAccessTime = ToFileTime(st.st_atim);
    d->ftLastWriteTime = ToFileTime(st.st_mtim);
    if (!S_ISDIR(st.st_mode)) {
        // A file of 5 GiB is 0x140000000 bytes, giving a high half of 1 and a low half of
        // 0x40000000.
        uint64_t size = (uint64_t)st.st_size;
        d->nFileSizeHigh = (DWORD)(size >> 32);
        d->nFileSizeLow = (DWORD)size;
    }
    snprintf(d->cFileName, sizeof d->cFileName, "%s", name);
}

// Returns an empty string for a null or empty path and for one that does not fit in 4096 bytes
// with its terminator. Callers treat empty as failure, or pass it to a system call that rejects
// it.
std::string Resolve(const char* path) {
    char out[4096];
    if (!winfile_ResolvePath(path, out, sizeof out)) return std::string();
    return out;
}

}  // namespace

// Compares without regard to ASCII case and returns 1 only when the whole name is consumed. With
// "*ab" and "aab", the first try matches 'a' and then fails on the second 'a'; the star takes one
// more character, and the retry from there matches "ab". Keeping only the latest star is enough,
// because an earlier one never needs to take more once a later one has been reached.
int winfile_MatchWildcard(const char* pattern, const char* name) {
    // Iterative match with one backtrack point for the latest '*'.
    const char* star = nullptr;
    const char* resume = nullptr;
    // "*.*" matches every name, with or without a dot, as on Windows.
    if (strcmp(pattern, "*.*") == 0) return 1;
    while (*name) {
        if (*pattern == '*') {
            star = pattern++;
            // The star is first assumed to cover nothing; each later mismatch makes it cover one
            // character more, starting from here.
            resume = name;
        } else if (*pattern == '?' || (*pattern && tolower((unsigned char)*pattern) == tolower((unsigned char)*name))) {
            pattern++;
            name++;
        } else if (star) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return 0;
        }
    }
    while (*pattern == '*') pattern++;
    // The name has run out, so the pattern matches only if nothing but stars was left in it.
    return *pattern == 0;
}

// Converts backslashes and fits each component to the spelling found on disk. With a directory
// "data" present, "Data\New.txt" becomes "data/New.txt" when no such file exists yet. Returns the
// length without the terminator, or 0 for null arguments, an empty path or a buffer that is too
// small.
int winfile_ResolvePath(const char* path, char* out, size_t size) {
    if (!path || !out || size == 0) return 0;
    std::string src(path);
    for (char& c : src)
        if (c == '\\') c = '/';
    std::string result;
    size_t i = 0;
    if (!src.empty() && src[0] == '/') {
        result = "/";
        while (i < src.size() && src[i] == '/') i++;
    }
    // Cleared at the first component with no match on disk. Nothing can exist below it, so the
    // remainder is copied as written, which lets a new file keep the caller's spelling.
    bool resolving = true;
    while (i < src.size()) {
        size_t end = src.find('/', i);
        if (end == std::string::npos) end = src.size();
        std::string part = src.substr(i, end - i);
        i = end;
        while (i < src.size() && src[i] == '/') i++;
        if (part.empty()) continue;
        // An empty result means a relative path still at its first component, so the current
        // directory is the one to scan.
        std::string base = result.empty() ? "." : result;
        std::string candidate = result + part;
        if (resolving && part != "." && part != "..") {
            struct stat st;
            // An exact spelling wins over any other and avoids the directory scan. lstat does not
            // follow links, so a link whose target is gone still counts as present.
            if (lstat(candidate.c_str(), &st) != 0) {
                std::string found;
                if (DIR* dir = opendir(base.c_str())) {
                    // Take the first match in name order so that the choice
                    // does not depend on the directory's own order.
                    while (struct dirent* e = readdir(dir)) {
                        if (strcasecmp(e->d_name, part.c_str()) == 0 &&
                            (found.empty() || strcmp(e->d_name, found.c_str()) < 0))
                            found = e->d_name;
                    }
                    closedir(dir);
                }
                if (!found.empty())
                    candidate = result + found;
                else
                    resolving = false;
            }
        }
        result = candidate;
        // The separator is added while components remain, and also kept at the end when the
        // caller's path had one.
        if (i < src.size() || (!src.empty() && src.back() == '/')) result += '/';
    }
    if (result.empty() && !src.empty()) result = src;
    // The extra byte is the terminator; a path that does not fit is refused rather than cut.
    if (result.size() + 1 > size) return 0;
    memcpy(out, result.c_str(), result.size() + 1);
    return (int)result.size();
}

// Counts 100-nanosecond ticks since 1601. One second and 500 ns after the 1970 epoch gives
// 11644473601 * 10000000 + 5 = 116444736010000005.
uint64_t winfile_UnixToFileTime(int64_t seconds, int64_t nanoseconds) {
    return (uint64_t)((seconds + kEpochDelta) * 10000000LL + nanoseconds / 100);
}

// Drops the fraction of a second. The division is unsigned and the epoch shift comes after it, so
// times before 1970 turn out negative: 0 gives -11644473600.
int64_t winfile_FileTimeToUnix(uint64_t fileTime) { return (int64_t)(fileTime / 10000000ULL) - kEpochDelta; }

DWORD GetLastError(void) { return lastError; }
void SetLastError(DWORD code) { lastError = code; }

// Opens or creates a file and returns a new handle that the caller must release with CloseHandle.
// The share, security, flags and templateFile arguments have no effect here.
HANDLE CreateFile(const char* name, DWORD access, DWORD share, void* security, DWORD disposition, DWORD flags,
                  HANDLE templateFile) {
    if (!name || !*name) {
        lastError = ERROR_PATH_NOT_FOUND;
        return INVALID_HANDLE_VALUE;
    }
    std::string path = Resolve(name);
    int oflags = O_CLOEXEC;
    bool rd = access & GENERIC_READ, wr = access & GENERIC_WRITE;
    // Asking for neither read nor write still opens the file for reading.
    oflags |= rd && wr ? O_RDWR : wr ? O_WRONLY : O_RDONLY;
    struct stat st;
    // Existence has to be sampled before open, because afterwards a file just created looks the
    // same as one that was already there.
    bool exists = stat(path.c_str(), &st) == 0;
    switch (disposition) {
    // O_EXCL makes the kernel do the existence test and the creation as one step, so an existing
    // file gives EEXIST.
    case CREATE_NEW: oflags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: oflags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: oflags |= O_CREAT; break;
    // Without O_CREAT, a missing file makes open fail instead of being created.
    case TRUNCATE_EXISTING: oflags |= O_TRUNC; break;
    default: lastError = ERROR_INVALID_PARAMETER; return INVALID_HANDLE_VALUE;
    }
    // POSIX would let a directory be opened for reading, so it is turned away here.
    if (exists && S_ISDIR(st.st_mode)) {
        lastError = ERROR_ACCESS_DENIED;
        return INVALID_HANDLE_VALUE;
    }
    int fd = open(path.c_str(), oflags, 0644);
    if (fd < 0) {
        lastError = errno == EEXIST ? ERROR_FILE_EXISTS : ErrnoToError(errno);
        return INVALID_HANDLE_VALUE;
    }
    // ERROR_ALREADY_EXISTS accompanies a valid handle: it tells the caller that an existing file
    // was opened or overwritten, and is no failure.
    lastError =
        (exists && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS)) ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS;
    return new FileHandle{kFileMagic, fd};
}

// Repeats the system call until length bytes have arrived or the file ends, since one read may
// return less. On an error, *read still reports the bytes obtained before it.
BOOL ReadFile(HANDLE file, void* buffer, DWORD length, DWORD* read, void* overlapped) {
    if (read) *read = 0;
    FileHandle* f = AsFile(file);
    if (!f) {
        lastError = ERROR_INVALID_HANDLE;
        return 0;
    }
    DWORD done = 0;
    while (done < length) {
        ssize_t n = ::read(f->fd, (char*)buffer + done, length - done);
        if (n < 0) {
            // A signal interrupted the call before any data moved, so it is simply repeated.
            if (errno == EINTR) continue;
            lastError = ErrnoToError(errno);
            if (read) *read = done;
            return 0;
        }
        if (n == 0) break;  // end of file: success with fewer bytes, as on Windows
        done += (DWORD)n;
    }
    if (read) *read = done;
    return 1;
}

// Continues after short writes, so success means that all length bytes were accepted; on an error
// *written holds the part that went through.
BOOL WriteFile(HANDLE file, const void* buffer, DWORD length, DWORD* written, void* overlapped) {
    if (written) *written = 0;
    FileHandle* f = AsFile(file);
    if (!f) {
        lastError = ERROR_INVALID_HANDLE;
        return 0;
    }
    DWORD done = 0;
    while (done < length) {
        ssize_t n = ::write(f->fd, (const char*)buffer + done, length - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            lastError = ErrnoToError(errno);
            if (written) *written = done;
            return 0;
        }
        done += (DWORD)n;
    }
    if (written) *written = done;
    return 1;
}

// Moves the file position and returns its low half, with the high half going through distanceHigh
// when given.
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method) {
    FileHandle* f = AsFile(file);
    if (!f) {
        lastError = ERROR_INVALID_HANDLE;
        return INVALID_SET_FILE_POINTER;
    }
    // With a high part, the low part must be taken as unsigned: high 0 and low -1 mean 4294967295.
    // High -1 and low -10 combine to -10. Without a high part, distance is sign-extended and can
    // move backwards by itself.
    int64_t move =
        distanceHigh ? (int64_t)(((uint64_t)(uint32_t)*distanceHigh << 32) | (uint32_t)distance) : (int64_t)distance;
    int whence = method == FILE_BEGIN     ? SEEK_SET
                 : method == FILE_CURRENT ? SEEK_CUR
                 : method == FILE_END     ? SEEK_END
                                          : -1;
    if (whence < 0) {
        lastError = ERROR_INVALID_PARAMETER;
        return INVALID_SET_FILE_POINTER;
    }
    off_t at = lseek(f->fd, (off_t)move, whence);
    if (at < 0) {
        lastError = errno == EINVAL ? ERROR_NEGATIVE_SEEK : ErrnoToError(errno);
        return INVALID_SET_FILE_POINTER;
    }
    if (distanceHigh) *distanceHigh = (LONG)((uint64_t)at >> 32);
    // A position whose low half is 0xFFFFFFFF looks just like INVALID_SET_FILE_POINTER, so callers
    // need this cleared code to tell success from failure.
    lastError = ERROR_SUCCESS;
    return (DWORD)at;
}

DWORD GetFileSize(HANDLE file, DWORD* sizeHigh) {
    FileHandle* f = AsFile(file);
    struct stat st;
    if (!f || fstat(f->fd, &st) != 0) {
        lastError = ERROR_INVALID_HANDLE;
        return INVALID_FILE_SIZE;
    }
    if (sizeHigh) *sizeHigh = (DWORD)((uint64_t)st.st_size >> 32);
    // Serves the same purpose as in SetFilePointer: a size whose low half equals INVALID_FILE_SIZE
    // is recognised by ERROR_SUCCESS.
    lastError = ERROR_SUCCESS;
    return (DWORD)st.st_size;
}

BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* access, FILETIME* write) {
    FileHandle* f = AsFile(file);
    struct stat st;
    if (!f || fstat(f->fd, &st) != 0) {
        lastError = ERROR_INVALID_HANDLE;
        return 0;
    }
    if (creation) *creation = ToFileTime(st.st_ctim);
    if (access) *access = ToFileTime(st.st_atim);
    if (write) *write = ToFileTime(st.st_mtim);
    return 1;
}

// Accepts file handles only. A search handle is refused with ERROR_INVALID_HANDLE and stays open;
// it belongs to FindClose.
BOOL CloseHandle(HANDLE object) {
    if (FileHandle* f = AsFile(object)) {
        ::close(f->fd);
        f->magic = 0;
        delete f;
        return 1;
    }
    lastError = ERROR_INVALID_HANDLE;
    return 0;
}

// Copies the contents through the handle functions above, so both paths get the same resolution
// and error codes as CreateFile.
BOOL CopyFile(const char* existing, const char* target, BOOL failIfExists) {
    HANDLE in = CreateFile(existing, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE) return 0;
    HANDLE out = CreateFile(target, GENERIC_WRITE, 0, nullptr, failIfExists ? CREATE_NEW : CREATE_ALWAYS, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        // Saved across the close so that the caller sees why the target could not be opened.
        DWORD e = lastError;
        CloseHandle(in);
        lastError = e;
        return 0;
    }
    char buffer[65536];
    BOOL ok = 1;
    for (;;) {
        DWORD n = 0, w = 0;
        if (!ReadFile(in, buffer, sizeof buffer, &n, nullptr)) {
            ok = 0;
            break;
        }
        // The requested length is never zero, so a successful read of no bytes can only mean the
        // end of the file.
        if (n == 0) break;
        if (!WriteFile(out, buffer, n, &w, nullptr) || w != n) {
            ok = 0;
            break;
        }
    }
    DWORD e = lastError;
    CloseHandle(in);
    CloseHandle(out);
    // Replacing an existing target left ERROR_ALREADY_EXISTS behind, so a successful copy resets
    // the code.
    lastError = ok ? ERROR_SUCCESS : e;
    return ok;
}

BOOL MoveFile(const char* existing, const char* target) {
    std::string from = Resolve(existing), to = Resolve(target);
    struct stat st;
    if (from.empty() || to.empty()) {
        lastError = ERROR_PATH_NOT_FOUND;
        return 0;
    }
    // Windows refuses to move onto an existing file.
    if (stat(to.c_str(), &st) == 0) {
        lastError = ERROR_ALREADY_EXISTS;
        return 0;
    }
    // rename cannot cross file systems; that error has no case in ErrnoToError and surfaces as
    // ERROR_INVALID_PARAMETER.
    if (rename(from.c_str(), to.c_str()) != 0) {
        lastError = ErrnoToError(errno);
        return 0;
    }
    return 1;
}

BOOL DeleteFile(const char* name) {
    std::string path = Resolve(name);
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0) {
        lastError = ERROR_FILE_NOT_FOUND;
        return 0;
    }
    // Checked ahead of unlink so that a directory gives ERROR_ACCESS_DENIED instead of the
    // fallback code.
    if (S_ISDIR(st.st_mode)) {
        lastError = ERROR_ACCESS_DENIED;
        return 0;
    }
    if (unlink(path.c_str()) != 0) {
        lastError = ErrnoToError(errno);
        return 0;
    }
    return 1;
}

BOOL CreateDirectory(const char* name, void* security) {
    std::string path = Resolve(name);
    if (path.empty()) {
        lastError = ERROR_PATH_NOT_FOUND;
        return 0;
    }
    if (mkdir(path.c_str(), 0755) != 0) {
        // An existing name gives ERROR_ALREADY_EXISTS here, where ErrnoToError would say
        // ERROR_FILE_EXISTS. As Resolve ignores case, asking for "SAVE" beside an existing "save"
        // also ends up here.
        lastError = errno == EEXIST ? ERROR_ALREADY_EXISTS : ErrnoToError(errno);
        return 0;
    }
    return 1;
}

// rmdir removes empty directories only; one with contents fails with an errno that ErrnoToError
// maps to its default.
BOOL RemoveDirectory(const char* name) {
    std::string path = Resolve(name);
    if (path.empty() || rmdir(path.c_str()) != 0) {
        lastError = ErrnoToError(errno);
        return 0;
    }
    return 1;
}

DWORD GetFileAttributes(const char* name) {
    std::string path = Resolve(name);
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0) {
        lastError = ERROR_FILE_NOT_FOUND;
        return INVALID_FILE_ATTRIBUTES;
    }
    const char* slash = strrchr(path.c_str(), '/');
    // AttributesOf needs the bare name for its hidden test, so the folder part is stripped.
    return AttributesOf(st, slash ? slash + 1 : path.c_str());
}

HANDLE FindFirstFile(const char* pattern, WIN32_FIND_DATA* data) {
    if (!pattern || !*pattern || !data) {
        lastError = ERROR_INVALID_PARAMETER;
        return INVALID_HANDLE_VALUE;
    }
    std::string p(pattern);
    for (char& c : p)
        if (c == '/') c = '\\';
    size_t cut = p.find_last_of('\\');
    std::string folder = cut == std::string::npos ? std::string() : p.substr(0, cut + 1);
    std::string name = cut == std::string::npos ? p : p.substr(cut + 1);
    if (name.empty()) {
        lastError = ERROR_FILE_NOT_FOUND;
        return INVALID_HANDLE_VALUE;
    }
    std::string dirPath = folder.empty() ? std::string(".") : Resolve(folder.c_str());
    if (dirPath.empty()) {
        lastError = ERROR_PATH_NOT_FOUND;
        return INVALID_HANDLE_VALUE;
    }
    // The trailing separator goes because one is added before each entry name; the root, a single
    // character, is left as it is.
    if (dirPath.size() > 1 && dirPath.back() == '/') dirPath.pop_back();
    DIR* dir = opendir(dirPath.c_str());
    if (!dir) {
        lastError = ERROR_PATH_NOT_FOUND;
        return INVALID_HANDLE_VALUE;
    }
    auto* find = new FindHandle{kFindMagic, {}, 0};
    bool wild = name.find_first_of("*?") != std::string::npos;
    while (struct dirent* e = readdir(dir)) {
        // Without wildcards the name is compared ignoring case, so a plain name can still match
        // several entries that differ only in case.
        if (wild ? !winfile_MatchWildcard(name.c_str(), e->d_name) : strcasecmp(name.c_str(), e->d_name) != 0) continue;
        std::string full = dirPath + "/" + e->d_name;
        struct stat st;
        // Entries that cannot be examined, such as links to missing targets, are left out of the
        // results.
        if (stat(full.c_str(), &st) != 0) continue;
        if (strlen(e->d_name) >= WINFILE_MAX_PATH) continue;
        WIN32_FIND_DATA d;
        FillFindData(&d, st, e->d_name);
        find->matches.push_back(d);
    }
    closedir(dir);
    std::sort(find->matches.begin(), find->matches.end(), [](const WIN32_FIND_DATA& a, const WIN32_FIND_DATA& b) {
        int c = strcasecmp(a.cFileName, b.cFileName);
        // Names equal apart from case are ordered by their exact bytes, which keeps the order the
        // same on every run.
        return c != 0 ? c < 0 : strcmp(a.cFileName, b.cFileName) < 0;
    });
    if (find->matches.empty()) {
        find->magic = 0;
        delete find;
        lastError = ERROR_FILE_NOT_FOUND;
        return INVALID_HANDLE_VALUE;
    }
    *data = find->matches[0];
    find->next = 1;
    lastError = ERROR_SUCCESS;
    return find;
}

BOOL FindNextFile(HANDLE handle, WIN32_FIND_DATA* data) {
    FindHandle* find = AsFind(handle);
    if (!find || !data) {
        lastError = ERROR_INVALID_HANDLE;
        return 0;
    }
    if (find->next >= find->matches.size()) {
        // Marks the normal end of a search, so callers can tell it from a bad handle. Further
        // calls give the same answer.
        lastError = ERROR_NO_MORE_FILES;
        return 0;
    }
    *data = find->matches[find->next++];
    return 1;
}

BOOL FindClose(HANDLE handle) {
    FindHandle* find = AsFind(handle);
    if (!find) {
        lastError = ERROR_INVALID_HANDLE;
        return 0;
    }
    find->magic = 0;
    delete find;
    return 1;
}

// The working directory belongs to the whole process, so this changes how relative paths resolve
// in every thread.
BOOL SetCurrentDirectory(const char* path) {
    std::string p = Resolve(path);
    if (p.empty() || chdir(p.c_str()) != 0) {
        lastError = ERROR_PATH_NOT_FOUND;
        return 0;
    }
    return 1;
}

DWORD GetCurrentDirectory(DWORD size, char* buffer) {
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return 0;
    DWORD n = (DWORD)strlen(cwd);
    // For "/srv" the length is 4, so a buffer needs 5 bytes; a smaller one is left untouched and 5
    // is returned. A result below size therefore means success.
    if (!buffer || size < n + 1) return n + 1;  // the size needed, terminator included
    memcpy(buffer, cwd, n + 1);
    return n;
}

BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localTime) {
    if (!fileTime || !localTime) return 0;
    uint64_t t = ((uint64_t)fileTime->dwHighDateTime << 32) | fileTime->dwLowDateTime;
    time_t unix = (time_t)winfile_FileTimeToUnix(t);
    struct tm tm;
    if (!localtime_r(&unix, &tm)) return 0;
    // The offset is the one in force at that moment, daylight saving included, not today's. One
    // hour ahead of UTC adds 3600 * 10000000 ticks. Shifting the original count keeps the fraction
    // of a second that the conversion to time_t dropped.
    int64_t shifted = (int64_t)t + (int64_t)tm.tm_gmtoff * 10000000LL;
    if (shifted < 0) return 0;
    localTime->dwLowDateTime = (DWORD)(uint64_t)shifted;
    localTime->dwHighDateTime = (DWORD)((uint64_t)shifted >> 32);
    return 1;
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* st) {
    if (!fileTime || !st) return 0;
    uint64_t t = ((uint64_t)fileTime->dwHighDateTime << 32) | fileTime->dwLowDateTime;
    if (t >= 0x8000000000000000ULL) return 0;  // Windows refuses times past this
    time_t unix = (time_t)winfile_FileTimeToUnix(t);
    struct tm tm;
    if (!gmtime_r(&unix, &tm)) return 0;
    st->wYear = (WORD)(tm.tm_year + 1900);
    st->wMonth = (WORD)(tm.tm_mon + 1);
    st->wDayOfWeek = (WORD)tm.tm_wday;
    st->wDay = (WORD)tm.tm_mday;
    st->wHour = (WORD)tm.tm_hour;
    st->wMinute = (WORD)tm.tm_min;
    st->wSecond = (WORD)tm.tm_sec;
    // A millisecond is 10000 ticks. For 116444736012345678 the division gives 11644473601234, and
    // the remainder is 234.
    st->wMilliseconds = (WORD)((t / 10000) % 1000);
    return 1;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* fileTime) {
    if (!st || !fileTime) return 0;
    // The year limit matches the start of the tick count: an earlier date would be negative and
    // wrap in the unsigned result. The stored weekday is not consulted.
    if (st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 || st->wDay > 31 || st->wHour > 23 || st->wMinute > 59 ||
        st->wSecond > 59 || st->wMilliseconds > 999 || st->wYear < 1601)
        return 0;
    struct tm tm {};
    tm.tm_year = st->wYear - 1900;
    tm.tm_mon = st->wMonth - 1;
    tm.tm_mday = st->wDay;
    tm.tm_hour = st->wHour;
    tm.tm_min = st->wMinute;
    tm.tm_sec = st->wSecond;
    // timegm reads the fields as UTC; mktime would apply the machine's time zone.
    time_t unix = timegm(&tm);
    uint64_t t = winfile_UnixToFileTime(unix, (int64_t)st->wMilliseconds * 1000000);
    fileTime->dwLowDateTime = (DWORD)t;
    fileTime->dwHighDateTime = (DWORD)(t >> 32);
    return 1;
}
