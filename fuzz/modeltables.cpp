// The model binding tables from outside: the bindings, the animation lookup
// and the attachments table read from text in memory, split at the first
// two form feeds, then every row and lookup a model build would reach.
#include <cstdint>
#include <cstring>
#include <vector>

#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/world/modeldata.h"
#include "tests/support/quiet_errors.h"

namespace {

// Each table's text, writable as the reader expects; a missing part is empty.
std::vector<char> Part(const uint8_t* data, size_t size, int index) {
    size_t start = 0;
    for (int i = 0; i < index; i++) {
        const void* ff = memchr(data + start, '\f', size - start);
        if (!ff) return {};
        start = static_cast<size_t>(static_cast<const uint8_t*>(ff) - data) + 1;
    }
    const void* ff = memchr(data + start, '\f', size - start);
    size_t end = ff ? static_cast<size_t>(static_cast<const uint8_t*>(ff) - data) : size;
    std::vector<char> text(data + start, data + end);
    text.push_back(0);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        testsupport::QuietErrors("fuzz_modeltables");
        file_Init(nullptr);
        started = true;
    }
    std::vector<char> bindings = Part(data, size, 0), lookup = Part(data, size, 1), attach = Part(data, size, 2);
    auto text = [](const char* name, std::vector<char>& t) {
        return TableText{name, t.data(), static_cast<int>(t.size()) - 1};
    };
    modeldata_ReadTablesText(text("modeldatabindings.tab", bindings), text("animationlookup.tab", lookup),
                             text("modelattachments.tab", attach));
    unsigned sink = 0;
    for (int i = 0; i < modeldata_GetBindingsCount(); i++) {
        const ModelDataBindings* row = modeldata_GetBindingsByIndex(i);
        if (!row) continue;
        sink += static_cast<unsigned>(strlen(row->modelName) + strlen(row->templateName));
        sink += modeldata_IsPlainName(row->modelName);
        for (int s = 0; s < MODELDATA_SLOTS; s++)
            sink += static_cast<unsigned>(strlen(modeldata_GetAnimationFilename(row->animations[s])));
        if (const ModelAttachments* a = modeldata_GetAttachments(row->modelID))
            sink += static_cast<unsigned>(a->attachments[0]);
        sink += modeldata_GetModelName(row->modelID) != nullptr;
    }
    modeldata_Shutdown();
    return sink == 0xFFFFFFFFu;
}
