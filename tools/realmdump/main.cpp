// realmdump: shows what a captured realm message body holds, decoded by the
// realm client library itself.
//
//   realmdump request|reply|notification FILE
//
// FILE holds one message body (type, track ID, then the rest) as hex text;
// whitespace is ignored. The output is one line per value: "type", "track",
// "client" (a request) or "result" (a reply), then "field <name> <value>" and,
// for lists, "list <name> <count>" followed by one "item" (or "set") line per
// element. Texts are quoted; a byte or unit outside printable ASCII, a quote
// and a backslash are written \xNN (\uNNNN for a 16-bit unit above 0xFF).
// A body the library refuses ends with "malformed result=<code> offset=<n>",
// n being the bytes read before the fault; bytes after the last field are
// counted on a "trailing <n>" line. Exit codes: 0 decoded, 1 malformed or
// unreadable, 2 bad usage.
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "realm/realmmessage.h"
#include "realm/realmnotify.h"
#include "realm/realmreply.h"

namespace {

const char kUsage[] =
    "usage: realmdump request|reply|notification FILE\n"
    "  decodes one realm message body, given as hex text in FILE, and prints its fields\n";

std::string Quote(const std::u16string& text) {
    std::string out = "\"";
    char buf[16];
    for (char16_t unit : text) {
        if (unit >= 0x20 && unit < 0x7F && unit != '"' && unit != '\\') {
            out += static_cast<char>(unit);
        } else {
            snprintf(buf, sizeof buf, unit > 0xFF ? "\\u%04X" : "\\x%02X", static_cast<unsigned>(unit));
            out += buf;
        }
    }
    return out + "\"";
}

std::string Quote(const std::string& bytes) {
    std::u16string units;
    for (char c : bytes) units.push_back(static_cast<unsigned char>(c));
    return Quote(units);
}

void Attributes(const RealmEntrySet<RealmAttribute>& set, const char* name) {
    printf("list %s %zu\n", name, set.Count());
    for (size_t i = 0; i < set.Count(); i++) {
        const RealmAttribute& a = set.Entry(i);
        printf("item kind=%u key=%" PRIu32 " text=%s number=%" PRId32 " first=%" PRId32 " second=%" PRId32
               " mode=%" PRIu32 "\n",
               a.kind, a.key, Quote(a.text).c_str(), a.number, a.pairFirst, a.pairSecond, a.mode);
    }
}

void Pairs(const RealmTextPairSet& set) {
    for (size_t i = 0; i < set.Count(); i++) {
        const RealmTextPair& p = set.Entry(i);
        printf("item flag=%d text1=%s text2=%s\n", p.flag ? 1 : 0, Quote(p.text1).c_str(), Quote(p.text2).c_str());
    }
}

void Numbers(const RealmTextNumberSet& set) {
    for (size_t i = 0; i < set.Count(); i++)
        printf("item text=%s number=%" PRIu32 "\n", Quote(set.Entry(i).text).c_str(), set.Entry(i).number);
}

void Record(const char* prefix, const RealmNumericRecord& r) {
    printf("%s%u", prefix, r.head);
    for (uint32_t v : r.values) printf(" %" PRIu32, v);
    printf("\n");
}

void Field(const RealmField& f) {
    using K = RealmFieldKind;
    switch (f.kind) {
    case K::Wide: printf("field %s %s\n", f.name, Quote(f.text).c_str()); break;
    case K::Bytes: printf("field %s %s\n", f.name, Quote(f.bytes).c_str()); break;
    case K::U8:
    case K::U16:
    case K::U32:
    case K::Flag: printf("field %s %" PRIu32 "\n", f.name, f.number); break;
    case K::I32: printf("field %s %" PRId32 "\n", f.name, static_cast<int32_t>(f.number)); break;
    case K::WideList:
        printf("list %s %zu\n", f.name, f.starts.size());
        for (size_t i = 0; i < f.starts.size(); i++) printf("item %s\n", Quote(std::u16string(f.TextAt(i))).c_str());
        break;
    case K::BytesList:
        printf("list %s %zu\n", f.name, f.byteTexts.size());
        for (const std::string& t : f.byteTexts) printf("item %s\n", Quote(t).c_str());
        break;
    case K::U32List:
        printf("list %s %zu\n", f.name, f.numbers.size());
        for (uint32_t v : f.numbers) printf("item %" PRIu32 "\n", v);
        break;
    case K::I32List:
        printf("list %s %zu\n", f.name, f.numbers.size());
        for (uint32_t v : f.numbers) printf("item %" PRId32 "\n", static_cast<int32_t>(v));
        break;
    case K::Record: {
        std::string prefix = std::string("field ") + f.name + " ";
        Record(prefix.c_str(), f.record);
        break;
    }
    case K::RecordList:
        printf("list %s %zu\n", f.name, f.records.size());
        for (const RealmNumericRecord& r : f.records) Record("item ", r);
        break;
    case K::GameSet: Attributes(f.gameSet[0], f.name); break;
    case K::ReceivedSet: Attributes(f.receivedSet[0], f.name); break;
    case K::TextPairSet:
        printf("list %s %zu\n", f.name, f.textPairSet[0].Count());
        Pairs(f.textPairSet[0]);
        break;
    case K::ValueRecordList:
        printf("list %s %zu\n", f.name, f.valueRecords.size());
        for (const RealmValueRecord& r : f.valueRecords)
            printf("item text=%s number=%" PRIu32 " flag=%d kind=%" PRIu32 "\n", Quote(r.Text()).c_str(), r.Number(),
                   r.Flag() ? 1 : 0, r.Kind());
        break;
    case K::TextNumberSetList:
        printf("list %s %zu\n", f.name, f.textNumberSets.size());
        for (const RealmTextNumberSet& s : f.textNumberSets) {
            printf("set %zu\n", s.Count());
            Numbers(s);
        }
        break;
    case K::TextPairSetList:
        printf("list %s %zu\n", f.name, f.textPairSets.size());
        for (const RealmTextPairSet& s : f.textPairSets) {
            printf("set %zu\n", s.Count());
            Pairs(s);
        }
        break;
    }
}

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

int Malformed(uint32_t result, size_t offset) {
    printf("malformed result=%" PRIu32 " offset=%zu\n", result, offset);
    return 1;
}

void Trailing(size_t used, size_t length) {
    if (length > used) printf("trailing %zu\n", length - used);
}

int DumpRequest(const std::vector<uint8_t>& body) {
    RealmDecodedRequest d;
    bool ok = RealmDecodeRequest(body.data(), body.size(), &d);
    if (body.size() >= 2) printf("type %u\n", d.type);
    if (body.size() >= 6) printf("track %" PRIu32 "\n", d.track);
    if (body.size() >= REALM_REQUEST_HEADER_SIZE) printf("client %" PRIu32 "\n", d.clientId);
    for (const RealmField& f : d.fields)
        if (f.complete) Field(f);
    if (!ok) return Malformed(REALM_RESULT_MALFORMED, d.failedAt);
    Trailing(d.failedAt, body.size());
    return 0;
}

int DumpReply(const std::vector<uint8_t>& body) {
    uint16_t type = body.size() >= 2 ? RealmWire::GetU16(body.data()) : 0;
    RealmFieldReply reply(type, 0);
    reply.Parse(body.data(), body.size());
    if (body.size() >= 2) printf("type %u\n", reply.Type());
    if (body.size() >= 6) printf("track %" PRIu32 "\n", reply.Track());
    if (body.size() >= REALM_REPLY_HEADER_SIZE) printf("result %" PRIu32 "\n", reply.Result());
    for (size_t i = 0; i < reply.FieldCount(); i++)
        if (reply.Field(i).complete) Field(reply.Field(i));
    if (reply.Malformed()) return Malformed(reply.Result(), reply.ReadUpTo());
    Trailing(reply.ReadUpTo(), body.size());
    return 0;
}

int DumpNotification(const std::vector<uint8_t>& body) {
    if (body.size() < REALM_NOTIFICATION_HEADER_SIZE) {
        if (body.size() >= 2) printf("type %u\n", RealmWire::GetU16(body.data()));
        return Malformed(REALM_RESULT_MALFORMED, body.size() >= 2 ? 2 : 0);
    }
    uint16_t type = RealmWire::GetU16(body.data());
    printf("type %u\ntrack %" PRIu32 "\n", type, RealmWire::GetU32(body.data() + 2));
    RealmNotification n(type, body.data() + REALM_NOTIFICATION_HEADER_SIZE,
                        body.size() - REALM_NOTIFICATION_HEADER_SIZE);
    if (!n.Layout()) printf("handler none\n");
    // Every field as it is handed on, failed ones empty.
    for (size_t i = 0; i < n.FieldCount(); i++) Field(n.Field(i));
    if (n.Short()) return Malformed(REALM_RESULT_MALFORMED, REALM_NOTIFICATION_HEADER_SIZE + n.FirstFailureAt());
    return 0;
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
    int (*dump)(const std::vector<uint8_t>&) = nullptr;
    if (strcmp(argv[1], "request") == 0) dump = DumpRequest;
    if (strcmp(argv[1], "reply") == 0) dump = DumpReply;
    if (strcmp(argv[1], "notification") == 0) dump = DumpNotification;
    if (!dump) {
        fprintf(stderr, "realmdump: unknown kind %s\n", argv[1]);
        fputs(kUsage, stderr);
        return 2;
    }
    std::vector<uint8_t> body;
    if (!ReadHex(argv[2], &body)) return 1;
    return dump(body);
}
