// The registry stand-in: one text file of keys and values.
//
// File layout (one record a line, strings quoted with \\, \" and \xHH escapes):
//   ORU settings 1
//   key "Software\\Company\\Product"
//   sz "Version" "1"                  a string value stored with its terminator
//   dword "Width" 800                 a four-byte DWORD value
//   value 3 "Blob" "\x01\x02"         any other value: type number and raw bytes
//   end
// Blank lines and lines starting with '#' are ignored. Anything else, a
// missing header or a missing "end" line makes the file damaged: it is moved
// aside and replaced, never half-trusted.
//
// The file is read once and kept in memory, indexed by folded key path and
// value name, so a call costs one stat of the file however many settings it
// holds. Several processes may share the file: every write is a new file
// renamed over the old one under a lock file, so a stat that shows another
// file (device and inode, size, times) means someone else wrote, and the
// file is read again. The file last read is held open so that its inode
// number cannot be given to a later file while it is remembered here.
//
// Only a regular file is read: a FIFO, device or folder in its place is
// refused with a notice (opening a FIFO would otherwise wait for a writer
// for ever); the settings are then empty and changes are refused, so the odd
// thing is left as it is.
#include "platform/win32/winreg.h"
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

constexpr const char* kHeader = "ORU settings 1";
constexpr size_t kMaxFileBytes = 16u << 20;   // far beyond any real settings file
constexpr size_t kMaxStringBytes = 1u << 20;  // the registry's own value size limit
constexpr int kMaxOpenKeys = 64;
constexpr uintptr_t kHandleBase = 0x5E770000u;
constexpr const char* kTempMark = ".tmp.";  // settings.txt.tmp.<pid> while a write is under way

struct RegValue {
    std::string name;
    DWORD type;
    std::string data;
};

struct RegKey {
    std::string path;
    std::vector<RegValue> values;                   // in file order
    std::unordered_map<std::string, size_t> index;  // folded name -> place in values
};

struct RegStore {
    std::vector<RegKey> keys;                       // in file order
    std::unordered_map<std::string, size_t> index;  // folded path -> place in keys
    std::unordered_set<std::string> ancestors;      // folded paths of every key's ancestors
};

struct OpenKey {
    bool inUse;
    std::string path;
    REGSAM access;
};

// What the file was when it was read; any difference means it was replaced
// or edited since.
struct FileStamp {
    bool present;  // false: there was no file
    dev_t device;
    ino_t inode;
    mode_t mode;
    off_t size;
    timespec modified;
    timespec changed;
};

struct WinRegState {
    std::mutex lock;
    OpenKey open[kMaxOpenKeys];
    bool damageNotice;
    std::string damagedCopy;
    bool tooLargeNotice;
    std::string tooLargeCopy;
    bool refusalNotice;
    std::string refusedPath;

    // The settings as last read or written.
    bool loaded;       // store mirrors file as it was at stamp
    bool refused;      // file names something other than a regular file
    std::string file;  // the settings file store belongs to
    FileStamp stamp;
    int heldFd = -1;  // the file read, kept open (see the top of this file)
    RegStore store;
    std::string swept;  // the settings file whose stray temporaries were removed
};

WinRegState& winreg() {
    static WinRegState state;
    return state;
}

// Names compare without regard to ASCII case; the index holds them folded.
std::string winreg_Fold(const std::string& name) {
    std::string folded = name;
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    return folded;
}

RegKey* winreg_FindKey(RegStore& store, const std::string& path) {
    auto found = store.index.find(winreg_Fold(path));
    return found == store.index.end() ? nullptr : &store.keys[found->second];
}

RegKey& winreg_AddKey(RegStore& store, const std::string& path) {
    std::string folded = winreg_Fold(path);
    store.index.emplace(folded, store.keys.size());
    // "a\\b" is an ancestor of "a\\b\\c": every prefix that ends before a backslash.
    for (size_t i = 0; i < folded.size(); i++)
        if (folded[i] == '\\') store.ancestors.insert(folded.substr(0, i));
    store.keys.push_back(RegKey{path, {}, {}});
    return store.keys.back();
}

// A key exists when it was created or when a key below it was.
bool winreg_KeyExists(const RegStore& store, const std::string& path) {
    if (path.empty()) return true;
    std::string folded = winreg_Fold(path);
    return store.index.count(folded) || store.ancestors.count(folded);
}

RegValue* winreg_FindValue(RegKey* key, const std::string& name) {
    if (!key) return nullptr;
    auto found = key->index.find(winreg_Fold(name));
    return found == key->index.end() ? nullptr : &key->values[found->second];
}

// Replaces the value of that name in its place, or adds it at the end.
void winreg_PutValue(RegKey& key, RegValue value) {
    std::string folded = winreg_Fold(value.name);
    auto found = key.index.find(folded);
    if (found != key.index.end()) {
        key.values[found->second] = std::move(value);
        return;
    }
    key.index.emplace(std::move(folded), key.values.size());
    key.values.push_back(std::move(value));
}

bool winreg_RemoveValue(RegKey& key, const std::string& name) {
    auto found = key.index.find(winreg_Fold(name));
    if (found == key.index.end()) return false;
    size_t at = found->second;
    key.index.erase(found);
    key.values.erase(key.values.begin() + (long)at);
    for (auto& entry : key.index)
        if (entry.second > at) entry.second--;
    return true;
}

// ---- text form -------------------------------------------------------------

void winreg_AppendQuoted(std::string& out, const std::string& text) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (unsigned char c : text) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += (char)c;
        } else if (c >= 0x20 && c < 0x7F) {
            out += (char)c;
        } else {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    out += '"';
}

std::string winreg_Serialise(const RegStore& store) {
    std::string out = kHeader;
    out += '\n';
    for (const RegKey& key : store.keys) {
        out += "key ";
        winreg_AppendQuoted(out, key.path);
        out += '\n';
        for (const RegValue& value : key.values) {
            const std::string& d = value.data;
            bool plainText = value.type == REG_SZ && !d.empty() && d.back() == 0 && d.find('\0') == d.size() - 1;
            if (plainText) {
                out += "sz ";
                winreg_AppendQuoted(out, value.name);
                out += ' ';
                winreg_AppendQuoted(out, d.substr(0, d.size() - 1));
            } else if (value.type == REG_DWORD && d.size() == 4) {
                uint32_t v = (uint32_t)(uint8_t)d[0] | (uint32_t)(uint8_t)d[1] << 8 | (uint32_t)(uint8_t)d[2] << 16 |
                             (uint32_t)(uint8_t)d[3] << 24;
                out += "dword ";
                winreg_AppendQuoted(out, value.name);
                out += ' ';
                out += std::to_string(v);
            } else {
                out += "value ";
                out += std::to_string(value.type);
                out += ' ';
                winreg_AppendQuoted(out, value.name);
                out += ' ';
                winreg_AppendQuoted(out, d);
            }
            out += '\n';
        }
    }
    out += "end\n";
    return out;
}

// A cursor over one line; every read checks the line's end.
struct LineReader {
    const char* p;
    const char* end;

    bool AtEnd() const { return p == end; }
    bool Expect(char c) {
        if (p == end || *p != c) return false;
        p++;
        return true;
    }
    bool Word(std::string& out) {
        out.clear();
        while (p < end && *p != ' ') out += *p++;
        return !out.empty();
    }
    bool Quoted(std::string& out) {
        out.clear();
        if (!Expect('"')) return false;
        while (p < end && *p != '"') {
            if (out.size() >= kMaxStringBytes) return false;
            char c = *p++;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (p == end) return false;
            c = *p++;
            if (c == '\\' || c == '"') {
                out += c;
            } else if (c == 'x') {
                int value = 0;
                for (int i = 0; i < 2; i++) {
                    if (p == end) return false;
                    char h = *p++;
                    int digit = h >= '0' && h <= '9'   ? h - '0'
                                : h >= 'a' && h <= 'f' ? h - 'a' + 10
                                : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                       : -1;
                    if (digit < 0) return false;
                    value = value * 16 + digit;
                }
                out += (char)value;
            } else {
                return false;
            }
        }
        return Expect('"');
    }
    bool Number(uint32_t& out) {
        uint64_t value = 0;
        const char* start = p;
        while (p < end && *p >= '0' && *p <= '9') {
            value = value * 10 + (uint64_t)(*p++ - '0');
            if (value > 0xFFFFFFFFull) return false;
        }
        out = (uint32_t)value;
        return p != start;
    }
};

bool winreg_Parse(const char* data, size_t size, RegStore& store) {
    store = RegStore{};
    if (size > kMaxFileBytes) return false;
    const char* p = data;
    const char* end = data + size;
    bool headerSeen = false, endSeen = false;
    RegKey* current = nullptr;
    while (p < end) {
        const char* lineEnd = (const char*)memchr(p, '\n', (size_t)(end - p));
        if (!lineEnd) return false;  // every record ends its line, the last one too
        LineReader line{p, lineEnd};
        p = lineEnd + 1;
        if (endSeen) return false;  // nothing may follow the end record
        if (!headerSeen) {
            if ((size_t)(line.end - line.p) != strlen(kHeader) || memcmp(line.p, kHeader, strlen(kHeader)) != 0)
                return false;
            headerSeen = true;
            continue;
        }
        if (line.AtEnd() || *line.p == '#') continue;
        std::string word;
        if (!line.Word(word)) return false;
        if (word == "end") {
            if (!line.AtEnd()) return false;
            endSeen = true;
            continue;
        }
        if (!line.Expect(' ')) return false;
        if (word == "key") {
            std::string path;
            if (!line.Quoted(path) || !line.AtEnd() || path.empty()) return false;
            current = winreg_FindKey(store, path);
            if (!current) current = &winreg_AddKey(store, path);
            continue;
        }
        if (!current) return false;
        RegValue value{};
        if (word == "sz") {
            value.type = REG_SZ;
            if (!line.Quoted(value.name) || !line.Expect(' ') || !line.Quoted(value.data)) return false;
            value.data += '\0';
        } else if (word == "dword") {
            uint32_t v = 0;
            value.type = REG_DWORD;
            if (!line.Quoted(value.name) || !line.Expect(' ') || !line.Number(v)) return false;
            for (int i = 0; i < 4; i++) value.data += (char)(v >> (8 * i));
        } else if (word == "value") {
            if (!line.Number(value.type) || !line.Expect(' ') || !line.Quoted(value.name) || !line.Expect(' ') ||
                !line.Quoted(value.data))
                return false;
        } else {
            return false;
        }
        if (!line.AtEnd()) return false;
        winreg_PutValue(*current, std::move(value));
    }
    return headerSeen && endSeen;
}

// ---- the file --------------------------------------------------------------

std::string winreg_SettingsPath(void) {
    const char* xdg = getenv("XDG_CONFIG_HOME");
    std::string folder;
    if (xdg && xdg[0] == '/') {
        folder = xdg;
    } else {
        const char* home = getenv("HOME");
        if (!home || home[0] != '/') return std::string();
        folder = std::string(home) + "/.config";
    }
    return folder + "/oru/settings.txt";
}

bool winreg_MakeFolders(const std::string& file) {
    std::string path;
    size_t pos = 0;
    while ((pos = file.find('/', pos + 1)) != std::string::npos) {
        path = file.substr(0, pos);
        if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

bool winreg_WriteAll(int fd, const char* data, size_t size) {
    while (size) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= (size_t)n;
    }
    return true;
}

FileStamp winreg_StampOf(const struct stat& st) {
    return FileStamp{true, st.st_dev, st.st_ino, st.st_mode, st.st_size, st.st_mtim, st.st_ctim};
}

bool winreg_SameStamp(const FileStamp& a, const FileStamp& b) {
    if (a.present != b.present) return false;
    if (!a.present) return true;
    return a.device == b.device && a.inode == b.inode && a.mode == b.mode && a.size == b.size &&
           a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec &&
           a.changed.tv_sec == b.changed.tv_sec && a.changed.tv_nsec == b.changed.tv_nsec;
}

// Lets go of the settings in memory; the next call reads the file.
void winreg_Forget(void) {
    WinRegState& state = winreg();
    if (state.heldFd >= 0) close(state.heldFd);
    state.heldFd = -1;
    state.loaded = false;
    state.refused = false;
    state.store = RegStore{};
}

// Takes the file just written as the one the store mirrors.
void winreg_Adopt(const std::string& file) {
    WinRegState& state = winreg();
    if (state.heldFd >= 0) close(state.heldFd);
    state.heldFd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (state.heldFd < 0 || fstat(state.heldFd, &st) != 0) {
        winreg_Forget();  // read it again next time
        return;
    }
    state.loaded = true;
    state.refused = false;
    state.file = file;
    state.stamp = winreg_StampOf(st);
}

// Writes through a temporary file in the same folder and renames it over the
// settings file, so readers see either the old file or the new one. The
// caller holds the file lock.
bool winreg_Save(const std::string& file, const RegStore& store) {
    std::string text = winreg_Serialise(store);
    std::string temp = file + kTempMark + std::to_string((long)getpid());
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = winreg_WriteAll(fd, text.data(), text.size()) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temp.c_str(), file.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    std::string folder = file.substr(0, file.rfind('/'));
    int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    return true;
}

// Saves the changed store; when that fails the old file stands, and the
// store is read from it again.
LONG winreg_Commit(const std::string& file) {
    if (!winreg_Save(file, winreg().store)) {
        winreg_Forget();
        return ERROR_CANTWRITE;
    }
    winreg_Adopt(file);
    return ERROR_SUCCESS;
}

// A write under way holds the lock, so under the lock every temporary of
// ours is one a crashed writer left behind.
void winreg_RemoveStrayTemporaries(const std::string& file) {
    std::string folder = file.substr(0, file.rfind('/'));
    std::string prefix = file.substr(file.rfind('/') + 1) + kTempMark;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        if (name.find_first_not_of("0123456789", prefix.size()) != std::string::npos) continue;
        std::string path = folder + "/" + name;
        if (unlink(path.c_str()) == 0)
            fprintf(stderr, "settings: removed %s, left by an unfinished write\n", path.c_str());
    }
}

// Holds the settings lock of all processes of this user while the file is
// read or changed.
struct FileLock {
    int fd = -1;
    explicit FileLock(const std::string& file) {
        std::string path = file + ".lock";
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0)
            while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {}
    }
    ~FileLock() {
        if (fd >= 0) close(fd);  // closing releases the lock
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
};

// Something other than a regular file stands where the settings belong.
void winreg_Refuse(const std::string& file, const struct stat& st) {
    WinRegState& state = winreg();
    bool known = state.refused && state.file == file;
    winreg_Forget();
    state.loaded = true;
    state.refused = true;
    state.file = file;
    state.stamp = winreg_StampOf(st);
    if (known) return;
    fprintf(stderr, "settings: %s is not a regular file; the settings are neither read nor kept\n", file.c_str());
    state.refusalNotice = true;
    state.refusedPath = file;
}

// Reads the file into the store; the caller holds the file lock and has
// seen (as `seen`) what stands at the path. A missing file is an empty
// store; a damaged one is moved aside, replaced by an empty file and noted
// for winreg_TakeDamageNotice.
LONG winreg_Read(const std::string& file) {
    WinRegState& state = winreg();
    winreg_Forget();
    if (state.swept != file) {
        winreg_RemoveStrayTemporaries(file);
        state.swept = file;
    }
    // Not blocking: a FIFO opened to read would otherwise wait for a writer.
    int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) return ERROR_ACCESS_DENIED;
        state.loaded = true;
        state.file = file;
        state.stamp = FileStamp{};
        return ERROR_SUCCESS;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        close(fd);
        return ERROR_ACCESS_DENIED;
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        winreg_Refuse(file, st);
        return ERROR_SUCCESS;
    }
    std::string text;
    char chunk[65536];
    bool tooBig = false;
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            close(fd);
            return ERROR_ACCESS_DENIED;
        }
        if (n == 0) break;
        if (text.size() + (size_t)n > kMaxFileBytes) {
            tooBig = true;
            break;
        }
        text.append(chunk, (size_t)n);
    }
    if (!tooBig && winreg_Parse(text.data(), text.size(), state.store)) {
        // Stamped as it was before the read: an edit during it shows next time.
        state.heldFd = fd;
        state.loaded = true;
        state.file = file;
        state.stamp = winreg_StampOf(st);
        return ERROR_SUCCESS;
    }
    close(fd);

    state.store = RegStore{};
    if (tooBig) {
        // Past the cap the file is not read at all: whatever it holds, it is
        // kept aside under its own name rather than called damaged.
        std::string aside = file + ".toolarge";
        rename(file.c_str(), aside.c_str());
        fprintf(stderr, "settings: %s is larger than %zu bytes; kept as %s and replaced\n", file.c_str(), kMaxFileBytes,
                aside.c_str());
        winreg_Commit(file);
        state.tooLargeNotice = true;
        state.tooLargeCopy = aside;
        return ERROR_SUCCESS;
    }
    std::string damaged = file + ".damaged";
    rename(file.c_str(), damaged.c_str());
    fprintf(stderr, "settings: %s is damaged; kept as %s and replaced\n", file.c_str(), damaged.c_str());
    winreg_Commit(file);
    state.damageNotice = true;
    state.damagedCopy = damaged;
    return ERROR_SUCCESS;
}

// Brings the store up to date with the file: one stat when nothing changed,
// else the file is read under the lock (taken here unless lockHeld).
LONG winreg_Refresh(const std::string& file, bool lockHeld) {
    WinRegState& state = winreg();
    struct stat st;
    bool seen = stat(file.c_str(), &st) == 0;
    if (state.loaded && state.file == file) {
        if (seen && winreg_SameStamp(winreg_StampOf(st), state.stamp)) return ERROR_SUCCESS;
        if (!seen && errno == ENOENT && !state.stamp.present) return ERROR_SUCCESS;
    }
    // Not even opened: opening some devices does something.
    if (seen && !S_ISREG(st.st_mode)) {
        winreg_Refuse(file, st);
        return ERROR_SUCCESS;
    }
    if (lockHeld) return winreg_Read(file);
    if (!winreg_MakeFolders(file)) return ERROR_PATH_NOT_FOUND;
    FileLock fileLock(file);
    return winreg_Read(file);
}

// ---- handles ---------------------------------------------------------------

HKEY winreg_HandleOf(int index) { return (HKEY)(kHandleBase + (uintptr_t)index); }

OpenKey* winreg_Lookup(HKEY key) {
    uintptr_t raw = (uintptr_t)key;
    if (raw < kHandleBase || raw >= kHandleBase + kMaxOpenKeys) return nullptr;
    OpenKey* open = &winreg().open[raw - kHandleBase];
    return open->inUse ? open : nullptr;
}

// The full path of subKey under key; false for a handle we do not know.
bool winreg_Resolve(HKEY key, const char* subKey, std::string& path) {
    if (key == HKEY_CURRENT_USER) {
        path.clear();
    } else {
        OpenKey* open = winreg_Lookup(key);
        if (!open) return false;
        path = open->path;
    }
    std::string sub = subKey ? subKey : "";
    while (!sub.empty() && sub.back() == '\\') sub.pop_back();
    if (!sub.empty()) path = path.empty() ? sub : path + "\\" + sub;
    return true;
}

LONG winreg_NewHandle(const std::string& path, REGSAM access, HKEY* result) {
    WinRegState& state = winreg();
    for (int i = 0; i < kMaxOpenKeys; i++) {
        if (!state.open[i].inUse) {
            state.open[i] = OpenKey{true, path, access};
            *result = winreg_HandleOf(i);
            return ERROR_SUCCESS;
        }
    }
    return ERROR_NOT_ENOUGH_MEMORY;
}

// Gives a notice once, with its text cut to the buffer; the caller holds the lock.
int winreg_TakeNotice(bool& notice, const std::string& text, char* buffer, size_t size) {
    if (!notice) return 0;
    notice = false;
    if (buffer && size) {
        size_t n = text.size() < size - 1 ? text.size() : size - 1;
        memcpy(buffer, text.data(), n);
        buffer[n] = 0;
    }
    return 1;
}

}  // namespace

LONG RegCreateKeyEx(HKEY key, const char* subKey, DWORD reserved, char* keyClass, DWORD options, REGSAM access,
                    void* security, HKEY* result, DWORD* disposition) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    if (subKey && subKey[0] == '\\') return ERROR_INVALID_PARAMETER;
    if (options & REG_OPTION_VOLATILE) return ERROR_INVALID_PARAMETER;
    WinRegState& state = winreg();
    std::lock_guard<std::mutex> guard(state.lock);
    std::string path;
    if (!winreg_Resolve(key, subKey, path)) return ERROR_INVALID_HANDLE;
    std::string file = winreg_SettingsPath();
    if (file.empty()) return ERROR_PATH_NOT_FOUND;
    LONG status = winreg_Refresh(file, false);
    if (status != ERROR_SUCCESS) return status;
    bool created = !winreg_KeyExists(state.store, path);
    if (created) {
        if (!winreg_MakeFolders(file)) return ERROR_PATH_NOT_FOUND;
        FileLock fileLock(file);
        status = winreg_Refresh(file, true);  // another process may have made it meanwhile
        if (status != ERROR_SUCCESS) return status;
        if (state.refused) return ERROR_ACCESS_DENIED;
        created = !winreg_KeyExists(state.store, path);
        if (created) {
            winreg_AddKey(state.store, path);
            status = winreg_Commit(file);
            if (status != ERROR_SUCCESS) return status;
        }
    }
    status = winreg_NewHandle(path, access, result);
    if (status == ERROR_SUCCESS && disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return status;
}

LONG RegOpenKeyEx(HKEY key, const char* subKey, DWORD options, REGSAM access, HKEY* result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    WinRegState& state = winreg();
    std::lock_guard<std::mutex> guard(state.lock);
    std::string path;
    if (!winreg_Resolve(key, subKey, path)) return ERROR_INVALID_HANDLE;
    std::string file = winreg_SettingsPath();
    if (file.empty()) return ERROR_FILE_NOT_FOUND;
    LONG status = winreg_Refresh(file, false);
    if (status != ERROR_SUCCESS) return status;
    if (!winreg_KeyExists(state.store, path)) return ERROR_FILE_NOT_FOUND;
    return winreg_NewHandle(path, access, result);
}

LONG RegQueryValueEx(HKEY key, const char* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* dataSize) {
    if (data && !dataSize) return ERROR_INVALID_PARAMETER;
    WinRegState& state = winreg();
    std::lock_guard<std::mutex> guard(state.lock);
    OpenKey* open = winreg_Lookup(key);
    if (!open) return ERROR_INVALID_HANDLE;
    if (!(open->access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    std::string file = winreg_SettingsPath();
    if (file.empty()) return ERROR_FILE_NOT_FOUND;
    LONG status = winreg_Refresh(file, false);
    if (status != ERROR_SUCCESS) return status;
    RegValue* value = winreg_FindValue(winreg_FindKey(state.store, open->path), name ? name : "");
    if (!value) return ERROR_FILE_NOT_FOUND;
    if (type) *type = value->type;
    DWORD size = (DWORD)value->data.size();
    if (!dataSize) return ERROR_SUCCESS;
    if (!data) {
        *dataSize = size;
        return ERROR_SUCCESS;
    }
    DWORD room = *dataSize;
    *dataSize = size;
    if (room < size) {
        memcpy(data, value->data.data(), room);
        return ERROR_MORE_DATA;
    }
    memcpy(data, value->data.data(), size);
    return ERROR_SUCCESS;
}

LONG RegSetValueEx(HKEY key, const char* name, DWORD reserved, DWORD type, const BYTE* data, DWORD dataSize) {
    if (!data && dataSize) return ERROR_INVALID_PARAMETER;
    if (dataSize > kMaxStringBytes) return ERROR_INVALID_PARAMETER;
    WinRegState& state = winreg();
    std::lock_guard<std::mutex> guard(state.lock);
    OpenKey* open = winreg_Lookup(key);
    if (!open) return ERROR_INVALID_HANDLE;
    if (!(open->access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    std::string file = winreg_SettingsPath();
    if (file.empty() || !winreg_MakeFolders(file)) return ERROR_PATH_NOT_FOUND;
    FileLock fileLock(file);
    LONG status = winreg_Refresh(file, true);
    if (status != ERROR_SUCCESS) return status;
    if (state.refused) return ERROR_ACCESS_DENIED;
    // The key may have gone with a replaced file: it comes back with the value.
    RegKey* regKey = winreg_FindKey(state.store, open->path);
    std::string valueName = name ? name : "";
    std::string bytes((const char*)data, dataSize);
    // A value set to what it holds already leaves the file alone: the game
    // stores every setting at each start, and a rewrite each time would wear
    // the disk and race other processes for nothing.
    if (const RegValue* held = winreg_FindValue(regKey, valueName))
        if (held->name == valueName && held->type == type && held->data == bytes) return ERROR_SUCCESS;
    if (!regKey) regKey = &winreg_AddKey(state.store, open->path);
    winreg_PutValue(*regKey, RegValue{valueName, type, std::move(bytes)});
    return winreg_Commit(file);
}

LONG RegDeleteValue(HKEY key, const char* name) {
    WinRegState& state = winreg();
    std::lock_guard<std::mutex> guard(state.lock);
    OpenKey* open = winreg_Lookup(key);
    if (!open) return ERROR_INVALID_HANDLE;
    if (!(open->access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    std::string file = winreg_SettingsPath();
    if (file.empty()) return ERROR_FILE_NOT_FOUND;
    FileLock fileLock(file);
    LONG status = winreg_Refresh(file, true);
    if (status != ERROR_SUCCESS) return status;
    RegKey* regKey = winreg_FindKey(state.store, open->path);
    if (!regKey || !winreg_RemoveValue(*regKey, name ? name : "")) return ERROR_FILE_NOT_FOUND;
    return winreg_Commit(file);
}

LONG RegCloseKey(HKEY key) {
    if (key == HKEY_CURRENT_USER) return ERROR_SUCCESS;
    std::lock_guard<std::mutex> guard(winreg().lock);
    OpenKey* open = winreg_Lookup(key);
    if (!open) return ERROR_INVALID_HANDLE;
    *open = OpenKey{};
    return ERROR_SUCCESS;
}

int winreg_GetSettingsPath(char* buffer, size_t size) {
    std::string path = winreg_SettingsPath();
    if (path.empty() || !buffer || path.size() + 1 > size) return 0;
    memcpy(buffer, path.c_str(), path.size() + 1);
    return 1;
}

void winreg_ReleaseSettings(void) {
    std::lock_guard<std::mutex> guard(winreg().lock);
    winreg_Forget();
    winreg().swept.clear();
}

int winreg_TakeTooLargeNotice(char* keptCopy, size_t size) {
    std::lock_guard<std::mutex> guard(winreg().lock);
    return winreg_TakeNotice(winreg().tooLargeNotice, winreg().tooLargeCopy, keptCopy, size);
}

int winreg_TakeDamageNotice(char* damagedCopy, size_t size) {
    std::lock_guard<std::mutex> guard(winreg().lock);
    return winreg_TakeNotice(winreg().damageNotice, winreg().damagedCopy, damagedCopy, size);
}

int winreg_TakeRefusalNotice(char* path, size_t size) {
    std::lock_guard<std::mutex> guard(winreg().lock);
    return winreg_TakeNotice(winreg().refusalNotice, winreg().refusedPath, path, size);
}

int winreg_CheckSettingsText(const char* data, size_t size) {
    RegStore store;
    return data && winreg_Parse(data, size, store) ? 1 : 0;
}

int winreg_RewriteSettingsText(const char* data, size_t size, std::string* text) {
    RegStore store;
    if (!data || !text || !winreg_Parse(data, size, store)) return 0;
    *text = winreg_Serialise(store);
    return 1;
}
