// The realm notification reader on arbitrary frame bodies (type, track ID,
// payload): it never refuses, never reads outside the payload, and every value
// handed to a handler can be read.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "realm/realmnotify.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < REALM_NOTIFICATION_HEADER_SIZE) return 0;
    uint16_t type = static_cast<uint16_t>(data[0] | (data[1] << 8));
    RealmNotification n(type, data + REALM_NOTIFICATION_HEADER_SIZE, size - REALM_NOTIFICATION_HEADER_SIZE);
    if (n.FirstFailureAt() > size) abort();
    RealmArgs args;
    n.HandlerValues(&args);
    size_t sum = 0;
    uint32_t count = 0;
    for (size_t i = 0; i < args.count; i++)
        if (args.items[i].kind == RealmArgKind::Count) count = args.items[i].number;
    for (size_t i = 0; i < args.count; i++) {
        const RealmArg& a = args.items[i];
        if (a.text) sum += std::char_traits<char16_t>::length(a.text);
        if (a.byteText) sum += strlen(a.byteText);
        if (a.set) sum += a.set->Count() ? static_cast<size_t>(a.set->GetNumber(a.set->Entry(0).key)) : 0;
        for (uint32_t k = 0; k < count; k++) {
            if (a.texts) sum += std::char_traits<char16_t>::length(a.texts[k]);
            if (a.byteTexts) sum += strlen(a.byteTexts[k]);
            if (a.numbers) sum += a.numbers[k];
        }
    }
    volatile size_t sink = sum;
    (void)sink;
    return 0;
}
