// The text listing of realm message bodies (see realmlisting.h).
#include "realm/realmlisting.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "realm/realmmessage.h"
#include "realm/realmnotify.h"
#include "realm/realmreply.h"
#include "realm/realmwire.h"

namespace {

// The first pass formats into a 256-byte stack buffer, and vsnprintf answers the full length even
// when it had to cut the text. Up to 255 characters plus the terminator fit and are appended at
// once; a longer line, such as one with a long quoted text, is formatted again into a heap buffer
// of n + 1 bytes. A format error appends nothing.
__attribute__((format(printf, 2, 3))) void Add(std::string* out, const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n < 0) return;
    if (static_cast<size_t>(n) < sizeof line) {
        out->append(line, static_cast<size_t>(n));
        return;
    }
    std::vector<char> big(static_cast<size_t>(n) + 1);
    // The first vsnprintf used up args, so the list has to be started afresh before the second
    // pass.
    va_start(args, format);
    vsnprintf(big.data(), big.size(), format, args);
    va_end(args);
    out->append(big.data(), static_cast<size_t>(n));
}

std::string Quote(std::u16string_view text) {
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

// Serves both GameSet and ReceivedSet fields, and writes the list line itself, unlike Pairs and
// Numbers.
void Attributes(std::string* out, const RealmEntrySet<RealmAttribute>& set, const char* name) {
    Add(out, "list %s %zu\n", name, set.Count());
    for (size_t i = 0; i < set.Count(); i++) {
        const RealmAttribute& a = set.Entry(i);
        Add(out,
            "item kind=%u key=%" PRIu32 " text=%s number=%" PRId32 " first=%" PRId32 " second=%" PRId32 " mode=%" PRIu32
            "\n",
            a.kind, a.key, Quote(a.text).c_str(), a.number, a.pairFirst, a.pairSecond, a.mode);
    }
}

// Writes item lines without a heading. The caller puts the heading first, since it is a list line
// for a single set but a set line inside a list of sets.
void Pairs(std::string* out, const RealmTextPairSet& set) {
    for (size_t i = 0; i < set.Count(); i++) {
        const RealmTextPair& p = set.Entry(i);
        Add(out, "item flag=%d text1=%s text2=%s\n", p.flag ? 1 : 0, Quote(p.text1).c_str(), Quote(p.text2).c_str());
    }
}

void Numbers(std::string* out, const RealmTextNumberSet& set) {
    for (size_t i = 0; i < set.Count(); i++)
        Add(out, "item text=%s number=%" PRIu32 "\n", Quote(set.Entry(i).text).c_str(), set.Entry(i).number);
}

// prefix brings its own trailing space, because head follows it directly: "item " with head 7 and
// a first value of 1 starts the line as "item 7 1".
void Record(std::string* out, const std::string& prefix, const RealmNumericRecord& r) {
    Add(out, "%s%u", prefix.c_str(), r.head);
    for (uint32_t v : r.values) Add(out, " %" PRIu32, v);
    out->push_back('\n');
}

void Field(std::string* out, const RealmField& f) {
    using K = RealmFieldKind;
    switch (f.kind) {
    case K::Wide: Add(out, "field %s %s\n", f.name, Quote(f.text).c_str()); break;
    case K::Bytes: Add(out, "field %s %s\n", f.name, Quote(f.bytes).c_str()); break;
    case K::U8:
    case K::U16:
    case K::U32:
    case K::Flag: Add(out, "field %s %" PRIu32 "\n", f.name, f.number); break;
    // number holds the raw 32 bits, so a signed field is cast back for printing: 0xFFFFFFFF shows
    // as -1.
    case K::I32: Add(out, "field %s %" PRId32 "\n", f.name, static_cast<int32_t>(f.number)); break;
    case K::WideList:
        Add(out, "list %s %zu\n", f.name, f.starts.size());
        for (size_t i = 0; i < f.starts.size(); i++) Add(out, "item %s\n", Quote(f.TextAt(i)).c_str());
        break;
    case K::BytesList:
        Add(out, "list %s %zu\n", f.name, f.byteTexts.size());
        for (const std::string& t : f.byteTexts) Add(out, "item %s\n", Quote(t).c_str());
        break;
    case K::U32List:
        Add(out, "list %s %zu\n", f.name, f.numbers.size());
        for (uint32_t v : f.numbers) Add(out, "item %" PRIu32 "\n", v);
        break;
    case K::I32List:
        Add(out, "list %s %zu\n", f.name, f.numbers.size());
        for (uint32_t v : f.numbers) Add(out, "item %" PRId32 "\n", static_cast<int32_t>(v));
        break;
    case K::Record: Record(out, std::string("field ") + f.name + " ", f.record); break;
    case K::RecordList:
        Add(out, "list %s %zu\n", f.name, f.records.size());
        for (const RealmNumericRecord& r : f.records) Record(out, "item ", r);
        break;
    // Index 0 relies on the one-element vector that RealmFieldsInit and RealmFieldRead set up for
    // the set kinds; the same goes for ReceivedSet and TextPairSet below.
    case K::GameSet: Attributes(out, f.gameSet[0], f.name); break;
    case K::ReceivedSet: Attributes(out, f.receivedSet[0], f.name); break;
    case K::TextPairSet:
        Add(out, "list %s %zu\n", f.name, f.textPairSet[0].Count());
        Pairs(out, f.textPairSet[0]);
        break;
    case K::ValueRecordList:
        Add(out, "list %s %zu\n", f.name, f.valueRecords.size());
        for (const RealmValueRecord& r : f.valueRecords)
            Add(out, "item text=%s number=%" PRIu32 " flag=%d kind=%" PRIu32 "\n", Quote(r.Text()).c_str(), r.Number(),
                r.Flag() ? 1 : 0, r.Kind());
        break;
    case K::TextNumberSetList:
        Add(out, "list %s %zu\n", f.name, f.textNumberSets.size());
        // Lists have two levels here: two sets with one entry and none give "list sets1 2", "set
        // 1", its item line, then "set 0".
        for (const RealmTextNumberSet& s : f.textNumberSets) {
            Add(out, "set %zu\n", s.Count());
            Numbers(out, s);
        }
        break;
    case K::TextPairSetList:
        Add(out, "list %s %zu\n", f.name, f.textPairSets.size());
        for (const RealmTextPairSet& s : f.textPairSets) {
            Add(out, "set %zu\n", s.Count());
            Pairs(out, s);
        }
        break;
    }
}

// The fixed false lets a caller write the closing line and return its own result in one statement.
bool Malformed(std::string* out, uint32_t result, size_t offset) {
    Add(out, "malformed result=%" PRIu32 " offset=%zu\n", result, offset);
    return false;
}

// Leftover bytes do not fail the body, hence the fixed true. With 20 bytes used out of 23 the line
// reads "trailing 3".
bool Trailing(std::string* out, size_t used, size_t length) {
    if (length > used) Add(out, "trailing %zu\n", length - used);
    return true;
}

}  // namespace

// Decodes first, then prints each header value whose bytes were present. A body of 8 bytes gives
// its type and track, no client line, and ends with offset=6.
bool RealmListRequest(const uint8_t* body, size_t length, std::string* out) {
    RealmDecodedRequest d;
    bool ok = RealmDecodeRequest(body, length, &d);
    if (length >= 2) Add(out, "type %u\n", d.type);
    if (length >= 6) Add(out, "track %" PRIu32 "\n", d.track);
    if (length >= REALM_REQUEST_HEADER_SIZE) Add(out, "client %" PRIu32 "\n", d.clientId);
    // The field that failed and those after it are not complete, so the listing stops at the last
    // value read whole.
    for (const RealmField& f : d.fields)
        if (f.complete) Field(out, f);
    if (!ok) return Malformed(out, REALM_RESULT_MALFORMED, d.failedAt);
    return Trailing(out, d.failedAt, length);
}

bool RealmListReply(const uint8_t* body, size_t length, RealmListingPart part, std::string* out) {
    bool whole = part == RealmListingPart::Whole;
    // The reply object is built for a type before it parses anything, so the type is taken from
    // the body here; a body under 2 bytes uses 0.
    uint16_t type = length >= 2 ? RealmWire::GetU16(body) : 0;
    RealmFieldReply reply(type, 0);
    reply.Parse(body, length);
    if (whole && length >= 2) Add(out, "type %u\n", reply.Type());
    if (whole && length >= 6) Add(out, "track %" PRIu32 "\n", reply.Track());
    if (whole && length >= REALM_REPLY_HEADER_SIZE) Add(out, "result %" PRIu32 "\n", reply.Result());
    for (size_t i = 0; i < reply.FieldCount(); i++)
        if (reply.Field(i).complete) Field(out, reply.Field(i));
    if (reply.Malformed()) return Malformed(out, reply.Result(), reply.ReadUpTo());
    return Trailing(out, reply.ReadUpTo(), length);
}

bool RealmListNotification(const uint8_t* body, size_t length, RealmListingPart part, std::string* out) {
    bool whole = part == RealmListingPart::Whole;
    if (length < REALM_NOTIFICATION_HEADER_SIZE) {
        if (whole && length >= 2) Add(out, "type %u\n", RealmWire::GetU16(body));
        // The offset counts the type if it was there. A partial track is not listed, so the offset
        // is 2 or 0.
        return Malformed(out, REALM_RESULT_MALFORMED, length >= 2 ? 2 : 0);
    }
    uint16_t type = RealmWire::GetU16(body);
    if (whole) Add(out, "type %u\ntrack %" PRIu32 "\n", type, RealmWire::GetU32(body + 2));
    RealmNotification n(type, body + REALM_NOTIFICATION_HEADER_SIZE, length - REALM_NOTIFICATION_HEADER_SIZE);
    if (whole && !n.Layout()) Add(out, "handler none\n");
    // Every field as it is handed on, failed ones empty.
    for (size_t i = 0; i < n.FieldCount(); i++) Field(out, n.Field(i));
    // The notification object was given the payload alone, so its failure position counts from
    // there and the header size is added back to get an offset in the body.
    if (n.Short()) return Malformed(out, REALM_RESULT_MALFORMED, REALM_NOTIFICATION_HEADER_SIZE + n.FirstFailureAt());
    return true;
}
