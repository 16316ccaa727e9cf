// Fuzzes the patch manifest reader: any bytes are either refused or read
// into a tree, without the network, without reading past the input. Every
// file the tree holds is either refused or names a place under the
// installation folder; sizes the lists report are never negative.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "patcher/patcher.h"
#include "patcher/patchutil.h"

namespace {

class QuietPatcher : public Patcher {
public:
    bool OnError(int, const char*) override { return true; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QuietPatcher* patcher = new QuietPatcher;
    static bool rooted = patcher->SetDistributionPath(nullptr, "/nonexistent-oru-fuzz/install");
    (void)rooted;
    // An exact copy, so that a read past the end is caught.
    std::unique_ptr<char[]> copy(new char[size ? size : 1]);
    if (size) memcpy(copy.get(), data, size);
    if (!patcher->ReadManifest(copy.get(), size)) return 0;
    for (const PatchFileInfo& f : patcher->ListFiles()) {
        if (f.refusedCode) continue;
        if (f.totalSize < 0 || f.downloadSize < 0) abort();
        std::string full;
        if (patchutil_ConfinePath("/nonexistent-oru-fuzz/install", f.relativePath, &full) == PatchPathFault::None &&
            full.rfind("/nonexistent-oru-fuzz/install/", 0) != 0)
            abort();
    }
    if (patcher->GetDownloadSize("", 0) < 0 || patcher->GetTotalSize("", 0) < 0) abort();
    // Every environment at once: distributions naming each other must not loop.
    if (patcher->CountFilesToUpdate("", 0xF000) < 0 || patcher->GetDownloadSize("", 0xF004) < 0) abort();
    for (int list = 0; list < 2; list++)
        if (!patcher->GetChangeList(list).empty()) abort();  // nothing is fetched
    return 0;
}
