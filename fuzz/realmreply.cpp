// The realm reply parser on arbitrary frame bodies, the reply type taken from
// the body's first two bytes as the connection's pairing would give it: every
// read stays inside the body, and every value handed to a handler can be read.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "realm/realmreply.h"

static size_t Touch(const RealmArgs& args) {
    size_t sum = 0;
    for (size_t i = 0; i < args.count; i++) {
        const RealmArg& a = args.items[i];
        if (a.text) sum += std::char_traits<char16_t>::length(a.text);
        if (a.byteText) sum += strlen(a.byteText);
        if (a.record) sum += a.record->head;
        // A list's items are as many as the nearest count after it (before
        // it where the count leads, as for matched games).
        uint32_t count = 0;
        bool found = false;
        for (size_t j = i + 1; j < args.count && !found; j++)
            if (args.items[j].kind == RealmArgKind::Count) count = args.items[j].number, found = true;
        for (size_t j = 0; j < i && !found; j++)
            if (args.items[j].kind == RealmArgKind::Count) count = args.items[j].number;
        for (uint32_t k = 0; k < count; k++) {
            if (a.texts) sum += std::char_traits<char16_t>::length(a.texts[k]);
            if (a.numbers) sum += a.numbers[k];
            if (a.records) sum += a.records[k]->values[11];
        }
    }
    return sum;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint16_t type = size >= 2 ? static_cast<uint16_t>(data[0] | (data[1] << 8)) : 0;
    RealmFieldReply reply(type, 0);
    reply.Parse(data, size);
    if (reply.ReadUpTo() > size) abort();
    if (reply.Malformed() && reply.Result() != REALM_RESULT_MALFORMED) abort();
    RealmArgs args;
    reply.HandlerValues(&args);
    if (args.count > REALM_MAX_ARGS) abort();
    volatile size_t sink = Touch(args);
    (void)sink;
    return 0;
}
