// Settings in the registry: string and DWORD values of one key of the
// current user, "Software\<company>\<product>", with a configuration version
// text the video configuration compares with its stored "Version".
#pragma once
#include <cstdint>

constexpr int REGISTRY_NAME_SIZE = 32;   // names and version: 31 characters
constexpr int REGISTRY_READ_SIZE = 256;  // registry_ReadString's buffer

// Stores each text that is not null, cut to 31 characters.
void registry_SetNames(const char* company, const char* product, const char* version);
const char* registry_GetConfigVersion(void);

// The value in a static buffer the next call overwrites (at most 255
// characters, always terminated); an empty text when the value is missing
// or not a string; null when the key can be neither opened nor created.
const char* registry_ReadString(const char* name);
void registry_WriteString(const char* name, const char* text);
// 0 when missing or when the key cannot be opened.
uint32_t registry_ReadDword(const char* name);
// 0 on success, else the system's error code.
int32_t registry_WriteDword(const char* name, uint32_t value);
// Removes the value (nothing when it is missing).
void registry_DeleteValue(const char* name);
// 1 when the value exists; 0 when it does not or the key was created just now.
int registry_ValueExists(const char* name);
