// Path helpers: split a path in the system's form (drive, folder, name,
// extension) and build new ones. Each helper returns its result in a static
// 260-character buffer of its own that its next call overwrites; a null path
// gives an empty text.
#pragma once

constexpr int PATH_SIZE = 260;

const char* path_GetFileName(const char* path);   // name with extension
const char* path_GetDirectory(const char* path);  // drive and folder, ending in the separator
const char* path_GetBaseName(const char* path);   // name without extension
const char* path_ChangeExtension(const char* path, const char* extension);
const char* path_ReplaceFileName(const char* path, const char* name, const char* extension);
// The first folder + base + "000".."999" + extension that does not exist
// (on disk or in the archives); empty when all are taken or base is null.
const char* path_GetUniqueFileName(const char* folder, const char* base, const char* extension);
// 1 when a name that data or a peer gave stays inside the folder it is
// joined to: not empty, no leading separator, no drive and no ".." element,
// whichever separator it uses. Empty names and extensions are the caller's.
int path_IsSafeRelative(const char* name);
