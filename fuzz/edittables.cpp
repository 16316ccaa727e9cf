// Fuzz target: the editor's two table companions of a map source, the
// string table ("%sst.tab") and the sound list ("%ssnd.tab"), each read from
// the same bytes into an emptied table. Every entry read lies inside its
// table and ends inside its field, and the blocks the export packs from
// them are built.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "editor/soundlist.h"
#include "editor/stringtable.h"
#include "tests/support/quiet_errors.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    testsupport::QuietErrors("fuzz");
    stringtable_Init();
    soundlist_Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A table of 1,024 long texts is about 4 MB; far less finds what there is.
    if (size > 200000) return 0;
    std::vector<char> text(data, data + size);
    text.push_back(0);
    stringtable_Reset();
    stringtable_ReadTabBuffer(text.data(), (int)size);
    if (stringtable_GetCount() < 0 || stringtable_GetCount() > STRINGTABLE_ENTRIES) abort();
    for (int i = 0; i < stringtable_GetCount(); i++)
        if (!memchr(stringtable_GetEntry(i)->text, 0, STRINGTABLE_TEXT_SIZE)) abort();
    stringtable_BuildBlock();
    int blockSize = 0;
    if (stringtable_GetCount() > 0 && (!stringtable_GetBlock(&blockSize) || blockSize <= 0)) abort();

    text.assign(data, data + size);
    text.push_back(0);
    soundlist_Reset();
    soundlist_ReadTabBuffer(text.data(), (int)size);
    if (soundlist_GetCount() < 0 || soundlist_GetCount() > SOUNDLIST_ENTRIES) abort();
    for (int i = 0; i < soundlist_GetCount(); i++) {
        const SoundListEntry* e = soundlist_GetEntry(i);
        if (!e || !memchr(e->name, 0, sizeof e->name) || !memchr(e->file, 0, sizeof e->file)) abort();
    }
    soundlist_BuildBlock();
    return 0;
}
