// realmdump: shows what a captured realm message body holds, decoded by the
// realm client library itself.
//
//   realmdump request|reply|notification FILE
//
// FILE holds one message body (type, track ID, then the rest) as hex text;
// whitespace is ignored. The output is the body's listing, one line per value
// (realm/realmlisting.h; realmcall prints the same lines for what it
// receives). Exit codes: 0 decoded, 1 malformed or unreadable, 2 bad usage.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "realm/realmlisting.h"

namespace {

const char kUsage[] =
    "usage: realmdump request|reply|notification FILE\n"
    "  decodes one realm message body, given as hex text in FILE, and prints its fields\n";

// The hex digits of the file; false when it cannot be read or is no hex text.
bool ReadHex(const char* path, std::vector<uint8_t>* out) {
    FILE* f = fopen(path, "rb");
    if (!f) {
        fprintf(stderr, "realmdump: cannot read %s\n", path);
        return false;
    }
    std::string digits;
    int c;
    bool bad = false;
    while ((c = fgetc(f)) != EOF) {
        if (isspace(c)) continue;
        if (!isxdigit(c)) bad = true;
        digits += static_cast<char>(c);
    }
    bool readFault = ferror(f) != 0;
    fclose(f);
    if (readFault) {
        fprintf(stderr, "realmdump: cannot read %s\n", path);
        return false;
    }
    if (bad || digits.size() % 2) {
        fprintf(stderr, "realmdump: %s is not hex text\n", path);
        return false;
    }
    for (size_t i = 0; i < digits.size(); i += 2) out->push_back(std::stoi(digits.substr(i, 2), nullptr, 16));
    return true;
}

int Print(bool (*list)(const uint8_t*, size_t, std::string*), const std::vector<uint8_t>& body) {
    std::string out;
    bool ok = list(body.data(), body.size(), &out);
    fputs(out.c_str(), stdout);
    return ok ? 0 : 1;
}

bool ListReply(const uint8_t* body, size_t length, std::string* out) {
    return RealmListReply(body, length, RealmListingPart::Whole, out);
}

bool ListNotification(const uint8_t* body, size_t length, std::string* out) {
    return RealmListNotification(body, length, RealmListingPart::Whole, out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
        fputs(kUsage, stdout);
        return 0;
    }
    for (int i = 1; i < argc; i++) {
        if (argv[i][0] == '-' && argv[i][1] != 0) {
            fprintf(stderr, "realmdump: unknown option %s\n", argv[i]);
            fputs(kUsage, stderr);
            return 2;
        }
    }
    if (argc != 3) {
        fputs(kUsage, stderr);
        return 2;
    }
    bool (*list)(const uint8_t*, size_t, std::string*) = nullptr;
    if (strcmp(argv[1], "request") == 0) list = RealmListRequest;
    if (strcmp(argv[1], "reply") == 0) list = ListReply;
    if (strcmp(argv[1], "notification") == 0) list = ListNotification;
    if (!list) {
        fprintf(stderr, "realmdump: unknown kind %s\n", argv[1]);
        fputs(kUsage, stderr);
        return 2;
    }
    std::vector<uint8_t> body;
    if (!ReadHex(argv[2], &body)) return 1;
    return Print(list, body);
}
