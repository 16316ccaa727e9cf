// The listing realmdump and realmcall print, on arbitrary bodies: the first
// byte picks request, reply or notification, the rest is the body. Every read
// stays inside the body, the listing is whole lines, and the field part is
// the whole listing without its header lines, with the same outcome.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "realm/realmlisting.h"

static bool IsHeader(const std::string& line) {
    for (const char* head : {"type ", "track ", "result ", "client "})
        if (line.rfind(head, 0) == 0) return true;
    return line == "handler none";
}

static std::string WithoutHeader(const std::string& text) {
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) abort();  // every line ends
        std::string line = text.substr(at, end - at);
        if (!IsHeader(line)) out += line + "\n";
        at = end + 1;
    }
    return out;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t* body = data + 1;
    size_t length = size - 1;
    std::string whole, fields;
    bool ok = false, fieldsOk = false;
    switch (data[0] % 3) {
    case 0:
        ok = RealmListRequest(body, length, &whole);
        fields = WithoutHeader(whole);
        fieldsOk = ok;
        break;
    case 1:
        ok = RealmListReply(body, length, RealmListingPart::Whole, &whole);
        fieldsOk = RealmListReply(body, length, RealmListingPart::Fields, &fields);
        break;
    default:
        ok = RealmListNotification(body, length, RealmListingPart::Whole, &whole);
        fieldsOk = RealmListNotification(body, length, RealmListingPart::Fields, &fields);
        break;
    }
    if (ok != fieldsOk || fields != WithoutHeader(whole)) abort();
    if (whole.find('\0') != std::string::npos) abort();
    return 0;
}
