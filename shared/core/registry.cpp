// Settings in the registry. Every operation opens the settings key with full
// access (creating it when it does not exist), does one query or one set and
// closes the key again, so nothing is held open between calls.
//
// The settings store may have been found damaged while the key was opened;
// it has then been replaced, and the loss of the old settings is reported
// as a warning: the program goes on with defaults. So it does when the
// settings file was too large to read (it is kept aside, not called
// damaged) and when the settings path names something that is not a file.
#include "shared/core/registry.h"
#include <cstring>
#include "platform/win32/winreg.h"
#include "shared/core/error.h"
#include "shared/core/str.h"

static struct {
    int initialised;  // names given: until then there is no settings key
    char company[REGISTRY_NAME_SIZE];
    char product[REGISTRY_NAME_SIZE];
    char version[REGISTRY_NAME_SIZE];
    char readBuffer[REGISTRY_READ_SIZE];
} registry;

/*
==================
registry_SetNames
==================
*/
void registry_SetNames(const char* company, const char* product, const char* version) {
    if (company) str_SafeCopy(registry.company, company, sizeof registry.company);
    if (product) str_SafeCopy(registry.product, product, sizeof registry.product);
    if (version) str_SafeCopy(registry.version, version, sizeof registry.version);
    registry.initialised = registry.company[0] && registry.product[0];
}

const char* registry_GetConfigVersion(void) { return registry.version; }

// Reports a settings store that had to be replaced, once per replacement,
// and one that could not be used at all.
static void registry_CheckDamage(void) {
    char copy[512];
    if (winreg_TakeDamageNotice(copy, sizeof copy))
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "Settings",
                       "The settings file was damaged and has been replaced; the damaged copy is %s", copy);
    if (winreg_TakeTooLargeNotice(copy, sizeof copy))
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "Settings",
                       "The settings file was too large to read and has been set aside as %s; settings start anew",
                       copy);
    if (winreg_TakeRefusalNotice(copy, sizeof copy))
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "Settings", "%s is not a regular file; settings are neither read nor kept",
                       copy);
}

// Opens (or creates) the settings key; created tells whether it was new and
// status (when given) what the system answered.
static HKEY registry_OpenKey(int* created, LONG* statusOut = nullptr) {
    // Without both names the path would name Software itself.
    if (!registry.initialised) {
        if (statusOut) *statusOut = ERROR_PATH_NOT_FOUND;
        return nullptr;
    }
    char path[128];
    str_SafeSprintf(path, sizeof path, "Software\\%s\\%s", registry.company, registry.product);
    HKEY key = nullptr;
    DWORD disposition = 0;
    LONG status = RegCreateKeyEx(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                 &key, &disposition);
    registry_CheckDamage();
    if (statusOut) *statusOut = status;
    if (status != ERROR_SUCCESS) return nullptr;
    if (created) *created = disposition == REG_CREATED_NEW_KEY;
    return key;
}

/*
==================
registry_ReadString
==================
*/
const char* registry_ReadString(const char* name) {
    HKEY key = registry_OpenKey(nullptr);
    if (!key) return nullptr;
    DWORD type = REG_NONE;
    // One byte is kept back so that a value of 256 bytes or more still ends
    // in a terminator.
    DWORD size = REGISTRY_READ_SIZE - 1;
    LONG status = RegQueryValueEx(key, name, nullptr, &type, (BYTE*)registry.readBuffer, &size);
    RegCloseKey(key);
    if ((status != ERROR_SUCCESS && status != ERROR_MORE_DATA) || (type != REG_SZ && type != REG_EXPAND_SZ)) {
        registry.readBuffer[0] = 0;
        return registry.readBuffer;
    }
    if (size > REGISTRY_READ_SIZE - 1) size = REGISTRY_READ_SIZE - 1;
    registry.readBuffer[size] = 0;
    return registry.readBuffer;
}

/*
==================
registry_WriteString
==================
*/
void registry_WriteString(const char* name, const char* text) {
    if (!text) return;
    HKEY key = registry_OpenKey(nullptr);
    if (!key) return;
    RegSetValueEx(key, name, 0, REG_SZ, (const BYTE*)text, (DWORD)strlen(text) + 1);
    RegCloseKey(key);
}

void registry_DeleteValue(const char* name) {
    HKEY key = registry_OpenKey(nullptr);
    if (!key) return;
    RegDeleteValue(key, name);
    RegCloseKey(key);
}

/*
==================
registry_ReadDword
==================
*/
uint32_t registry_ReadDword(const char* name) {
    HKEY key = registry_OpenKey(nullptr);
    if (!key) return 0;
    DWORD type = REG_NONE;
    BYTE bytes[4] = {};
    DWORD size = sizeof bytes;
    LONG status = RegQueryValueEx(key, name, nullptr, &type, bytes, &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_DWORD || size != sizeof bytes) return 0;
    return (uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 | (uint32_t)bytes[3] << 24;
}

/*
==================
registry_WriteDword
==================
*/
int32_t registry_WriteDword(const char* name, uint32_t value) {
    LONG status = ERROR_SUCCESS;
    HKEY key = registry_OpenKey(nullptr, &status);
    if (!key) return status;
    BYTE bytes[4] = {(BYTE)value, (BYTE)(value >> 8), (BYTE)(value >> 16), (BYTE)(value >> 24)};
    status = RegSetValueEx(key, name, 0, REG_DWORD, bytes, sizeof bytes);
    RegCloseKey(key);
    return status;
}

/*
==================
registry_ValueExists
==================
*/
int registry_ValueExists(const char* name) {
    int created = 0;
    HKEY key = registry_OpenKey(&created);
    if (!key) return 0;
    if (created) {
        RegCloseKey(key);
        return 0;
    }
    LONG status = RegQueryValueEx(key, name, nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? 1 : 0;
}
