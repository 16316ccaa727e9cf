// Resource lists: the index under every named cache of the renderer. Names (or
// integer keys) map to resource pointers through (key, entry) pairs kept sorted
// by signed key in one flat array and searched by bisection; entries come from
// a pool. The list owns its entries, never the resources. Main thread only.
#pragma once
#include <cstdint>

struct ResourceList;

constexpr int RESOURCELIST_NAME_SIZE = 504;

ResourceList* resourcelist_Create(int capacity);
ResourceList* resourcelist_Destroy(ResourceList* list);  // null
// The name's hash (the next anonymous key for a null or empty name).
int32_t resourcelist_Add(ResourceList* list, const char* name, void* resource);
int32_t resourcelist_AddByKey(ResourceList* list, const int32_t* key, void* resource);
void* resourcelist_Find(const ResourceList* list, const char* name);
void* resourcelist_FindByKey(const ResourceList* list, int32_t key);
void* resourcelist_Remove(ResourceList* list, const char* name);
void* resourcelist_RemoveByKey(ResourceList* list, int32_t key, const char* name);
void* resourcelist_RemoveAt(ResourceList* list, int index);
void* resourcelist_GetAt(const ResourceList* list, int index);
const char* resourcelist_GetNameAt(const ResourceList* list, int index);
int resourcelist_GetCount(const ResourceList* list);
int32_t resourcelist_CompareKeys(int32_t a, int32_t b);
// Lower-cased, signed bytes: the first four OR'ed into a little-endian word,
// each later byte i adding i x byte.
int32_t resourcelist_Hash(const char* name);
