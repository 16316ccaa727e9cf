// The material list, least form: it starts and stops; no material library is read yet, so a material asked for by name is not found.
#include "shared/materiallist.h"

namespace {
struct MaterialList {
    int initialised;
};
MaterialList list;
}  // namespace

int materiallist_Init(void* device) {
    list.initialised = 1;
    return 1;
}
void materiallist_Shutdown(void) { list.initialised = 0; }
Material* materiallist_LoadMaterial(const char* library, const char* material, const char* method) { return nullptr; }
void materiallist_PurgeUnused(void) {}
