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
#include "platform/win32/winreg.h"
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kHeader = "ORU settings 1";
constexpr size_t kMaxFileBytes = 16u << 20;   // far beyond any real settings file
constexpr size_t kMaxStringBytes = 1u << 20;  // the registry's own value size limit
constexpr int kMaxOpenKeys = 64;
constexpr uintptr_t kHandleBase = 0x5E770000u;

struct RegValue {
    std::string name;
    DWORD type;
    std::string data;
};

struct RegKey {
    std::string path;
    std::vector<RegValue> values;
};

struct RegStore {
    std::vector<RegKey> keys;
};

struct OpenKey {
    bool inUse;
    std::string path;
    REGSAM access;
};

struct WinRegState {
    std::mutex lock;
    OpenKey open[kMaxOpenKeys];
    bool damageNotice;
    std::string damagedCopy;
};

WinRegState& winreg() {
    static WinRegState state;
    return state;
}

bool winreg_SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++) {
        unsigned char x = (unsigned char)a[i], y = (unsigned char)b[i];
        if (x >= 'A' && x <= 'Z') x = (unsigned char)(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = (unsigned char)(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// "a\\b" is an ancestor of "a\\b\\c" (names compared without case).
bool winreg_IsAncestor(const std::string& ancestor, const std::string& path) {
    if (ancestor.empty()) return true;
    if (path.size() <= ancestor.size() || path[ancestor.size()] != '\\') return false;
    return winreg_SameName(ancestor, path.substr(0, ancestor.size()));
}

RegKey* winreg_FindKey(RegStore& store, const std::string& path) {
    for (RegKey& key : store.keys)
        if (winreg_SameName(key.path, path)) return &key;
    return nullptr;
}

bool winreg_KeyExists(RegStore& store, const std::string& path) {
    if (path.empty()) return true;
    for (RegKey& key : store.keys)
        if (winreg_SameName(key.path, path) || winreg_IsAncestor(path, key.path)) return true;
    return false;
}

RegValue* winreg_FindValue(RegKey* key, const std::string& name) {
    if (!key) return nullptr;
    for (RegValue& value : key->values)
        if (winreg_SameName(value.name, name)) return &value;
    return nullptr;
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
    store.keys.clear();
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
            if (!current) {
                store.keys.push_back(RegKey{path, {}});
                current = &store.keys.back();
            }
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
        if (RegValue* old = winreg_FindValue(current, value.name))
            *old = value;
        else
            current->values.push_back(value);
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

// Writes through a temporary file in the same folder and renames it over the
// settings file, so readers see either the old file or the new one.
bool winreg_Save(const std::string& file, const RegStore& store) {
    std::string text = winreg_Serialise(store);
    std::string temp = file + ".tmp." + std::to_string((long)getpid());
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

// Holds the settings lock of all processes of this user for one call.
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

// Reads the store. A missing file is an empty store; a damaged one is moved
// aside, replaced by an empty file and noted for winreg_TakeDamageNotice.
LONG winreg_Load(const std::string& file, RegStore& store) {
    store.keys.clear();
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
    std::string text;
    char chunk[8192];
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
    close(fd);
    if (!tooBig && winreg_Parse(text.data(), text.size(), store)) return ERROR_SUCCESS;

    store.keys.clear();
    std::string damaged = file + ".damaged";
    rename(file.c_str(), damaged.c_str());
    fprintf(stderr, "settings: %s is damaged; kept as %s and replaced\n", file.c_str(), damaged.c_str());
    winreg_Save(file, store);
    WinRegState& state = winreg();
    state.damageNotice = true;
    state.damagedCopy = damaged;
    return ERROR_SUCCESS;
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

}  // namespace

LONG RegCreateKeyEx(HKEY key, const char* subKey, DWORD reserved, char* keyClass, DWORD options, REGSAM access,
                    void* security, HKEY* result, DWORD* disposition) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    if (subKey && subKey[0] == '\\') return ERROR_INVALID_PARAMETER;
    if (options & REG_OPTION_VOLATILE) return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> guard(winreg().lock);
    std::string path;
    if (!winreg_Resolve(key, subKey, path)) return ERROR_INVALID_HANDLE;
    std::string file = winreg_SettingsPath();
    if (file.empty() || !winreg_MakeFolders(file)) return ERROR_PATH_NOT_FOUND;
    FileLock fileLock(file);
    RegStore store;
    LONG status = winreg_Load(file, store);
    if (status != ERROR_SUCCESS) return status;
    bool created = !winreg_KeyExists(store, path);
    if (created) {
        store.keys.push_back(RegKey{path, {}});
        if (!winreg_Save(file, store)) return ERROR_CANTWRITE;
    }
    status = winreg_NewHandle(path, access, result);
    if (status == ERROR_SUCCESS && disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return status;
}

LONG RegOpenKeyEx(HKEY key, const char* subKey, DWORD options, REGSAM access, HKEY* result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::lock_guard<std::mutex> guard(winreg().lock);
    std::string path;
    if (!winreg_Resolve(key, subKey, path)) return ERROR_INVALID_HANDLE;
    std::string file = winreg_SettingsPath();
    if (file.empty()) return ERROR_FILE_NOT_FOUND;
    if (!winreg_MakeFolders(file)) return ERROR_PATH_NOT_FOUND;
    FileLock fileLock(file);
    RegStore store;
    LONG status = winreg_Load(file, store);
    if (status != ERROR_SUCCESS) return status;
    if (!winreg_KeyExists(store, path)) return ERROR_FILE_NOT_FOUND;
    return winreg_NewHandle(path, access, result);
}

LONG RegQueryValueEx(HKEY key, const char* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* dataSize) {
    if (data && !dataSize) return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> guard(winreg().lock);
    OpenKey* open = winreg_Lookup(key);
    if (!open) return ERROR_INVALID_HANDLE;
    if (!(open->access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    std::string file = winreg_SettingsPath();
    if (file.empty()) return ERROR_FILE_NOT_FOUND;
    FileLock fileLock(file);
    RegStore store;
    LONG status = winreg_Load(file, store);
    if (status != ERROR_SUCCESS) return status;
    RegValue* value = winreg_FindValue(winreg_FindKey(store, open->path), name ? name : "");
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
    std::lock_guard<std::mutex> guard(winreg().lock);
    OpenKey* open = winreg_Lookup(key);
    if (!open) return ERROR_INVALID_HANDLE;
    if (!(open->access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    std::string file = winreg_SettingsPath();
    if (file.empty() || !winreg_MakeFolders(file)) return ERROR_PATH_NOT_FOUND;
    FileLock fileLock(file);
    RegStore store;
    LONG status = winreg_Load(file, store);
    if (status != ERROR_SUCCESS) return status;
    // The key may have gone with a replaced file: it comes back with the value.
    RegKey* regKey = winreg_FindKey(store, open->path);
    if (!regKey) {
        store.keys.push_back(RegKey{open->path, {}});
        regKey = &store.keys.back();
    }
    RegValue fresh{name ? name : "", type, std::string((const char*)data, dataSize)};
    if (RegValue* old = winreg_FindValue(regKey, fresh.name))
        *old = fresh;
    else
        regKey->values.push_back(fresh);
    return winreg_Save(file, store) ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

LONG RegDeleteValue(HKEY key, const char* name) {
    std::lock_guard<std::mutex> guard(winreg().lock);
    OpenKey* open = winreg_Lookup(key);
    if (!open) return ERROR_INVALID_HANDLE;
    if (!(open->access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    std::string file = winreg_SettingsPath();
    if (file.empty()) return ERROR_FILE_NOT_FOUND;
    FileLock fileLock(file);
    RegStore store;
    LONG status = winreg_Load(file, store);
    if (status != ERROR_SUCCESS) return status;
    RegKey* regKey = winreg_FindKey(store, open->path);
    if (!regKey) return ERROR_FILE_NOT_FOUND;
    std::string wanted = name ? name : "";
    for (size_t i = 0; i < regKey->values.size(); i++) {
        if (winreg_SameName(regKey->values[i].name, wanted)) {
            regKey->values.erase(regKey->values.begin() + (long)i);
            return winreg_Save(file, store) ? ERROR_SUCCESS : ERROR_CANTWRITE;
        }
    }
    return ERROR_FILE_NOT_FOUND;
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

int winreg_TakeDamageNotice(char* damagedCopy, size_t size) {
    std::lock_guard<std::mutex> guard(winreg().lock);
    WinRegState& state = winreg();
    if (!state.damageNotice) return 0;
    state.damageNotice = false;
    if (damagedCopy && size) {
        size_t n = state.damagedCopy.size() < size - 1 ? state.damagedCopy.size() : size - 1;
        memcpy(damagedCopy, state.damagedCopy.data(), n);
        damagedCopy[n] = 0;
    }
    return 1;
}

int winreg_CheckSettingsText(const char* data, size_t size) {
    RegStore store;
    return data && winreg_Parse(data, size, store) ? 1 : 0;
}
