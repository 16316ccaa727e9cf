// Reply layouts, the reply parser and the values each handler slot receives.
#include "realm/realmreply.h"

#include <algorithm>

namespace {

using K = RealmFieldKind;
constexpr K W = K::Wide;
constexpr K B = K::Bytes;
constexpr K U = K::U32;
constexpr K WL = K::WideList;

// The third value must match the number of fields listed, and a type may appear only once because
// lookup takes the first match. A null handler (39 and 67) still has a layout, so the payload is
// parsed but no values are handed on.
const RealmLayout kReplies[] = {
    {0, "OnReply0", 0, {}},
    {1, "OnFriendAdded", 0, {}},
    {2, "OnReply2", 0, {}},
    {3, "OnReply3", 0, {}},
    {4, "OnReply4", 0, {}},
    {5, "OnGameClosed", 0, {}},
    {6, "OnAccountCreated", 1, {{W, "text"}}},
    {7, "OnAvatar", 2, {{WL, "friends"}, {WL, "online"}}},
    {8, "OnGameCreatedByName", 2, {{B, "text"}, {U, "number"}}},
    {9, "OnReply9", 4, {{W, "text1"}, {W, "text2"}, {WL, "list1"}, {WL, "list2"}}},
    {10, "OnGameCreated", 2, {{B, "host"}, {U, "port"}}},
    {11, "OnReply11", 0, {}},
    {12, "OnChannelJoined", 4, {{W, "channel"}, {W, "topic"}, {WL, "members"}, {WL, "list2"}}},
    {13, "OnGetGame", 3, {{W, "text1"}, {W, "text2"}, {U, "number"}}},
    {14, "OnChannelList", 4, {{WL, "names"}, {WL, "texts"}, {K::U32List, "numbers1"}, {K::U32List, "numbers2"}}},
    {15,
     "OnReply15",
     8,
     {{U, "value1"},
      {U, "value2"},
      {U, "value3"},
      {U, "value4"},
      {U, "value5"},
      {U, "value6"},
      {U, "value7"},
      {U, "value8"}}},
    {16, "OnReply16", 1, {{U, "number"}}},
    {17, "OnReply17", 4, {{W, "text1"}, {W, "text2"}, {WL, "list1"}, {WL, "list2"}}},
    {18, "OnReply18", 5, {{U, "number1"}, {U, "number2"}, {K::Flag, "flag1"}, {K::Flag, "flag2"}, {W, "text"}}},
    {19, "OnReply19", 2, {{K::Record, "record"}, {K::RecordList, "records"}}},
    {20, "OnReply20", 0, {}},
    {21, "OnChannelLeft", 0, {}},
    {22, "OnLogin", 2, {{W, "session"}, {W, "handle"}}},
    {23, "OnLogout", 0, {}},
    {24, "OnMatchGames", 4, {{WL, "addresses"}, {WL, "names"}, {WL, "texts"}, {K::I32List, "numbers"}}},
    {25, "OnReply25", 0, {}},
    {26, "OnReply26", 0, {}},
    {27, "OnReply27", 0, {}},
    {28, "OnFriendRemoved", 0, {}},
    {29, "OnReply29", 0, {}},
    {30, "OnReply30", 0, {}},
    {31, "OnReply31", 0, {}},
    {32, "OnReply32", 0, {}},
    {33, "OnPrivateMessageSent", 0, {}},
    {34, "OnChannelMessageSent", 0, {}},
    {35, "OnReply35", 1, {{U, "number"}}},
    {36, "OnKeepAlive", 0, {}},
    {37, "OnReply37", 2, {{B, "text"}, {U, "number"}}},
    {39, nullptr, 1, {{B, "key"}}},
    {40, "OnReply40", 0, {}},
    {41, "OnReply41", 0, {}},
    {66, "OnRulesText", 1, {{W, "rules"}}},
    {67, nullptr, 2, {{B, "host"}, {U, "port"}}},
    {68, "OnReply68", 3, {{U, "number1"}, {B, "text"}, {U, "number2"}}},
    {69, "OnReply69", 0, {}},
    {70, "OnReply70", 0, {}},
    {71, "OnReply71", 0, {}},
    {72, "OnReply72", 0, {}},
    {73, "OnReply73", 0, {}},
    {74, "OnReply74", 0, {}},
};

RealmArg& Add(RealmArgs* out, RealmArgKind kind, const char* name) {
    // Nothing checks the index against REALM_MAX_ARGS (12). The longest list built here is the 8
    // numbers of type 15; remember that each list outside types 14 and 24 also adds a count.
    RealmArg& a = out->items[out->count++];
    a = RealmArg();
    a.kind = kind;
    a.name = name;
    return a;
}

void AddCount(RealmArgs* out, const char* name, uint32_t count) { Add(out, RealmArgKind::Count, name).number = count; }

// A list handed as its items (null when count is 0); count may be below the
// list's own length where parallel lists are cut to the shortest.
void AddList(RealmArgs* out, const RealmField& f, uint32_t count) {
    // Kinds that are not lists add nothing. Signed lists share the storage and the unsigned
    // pointer of U32 lists, so the handler of type 24 has to reinterpret negative items itself.
    switch (f.kind) {
    case K::WideList: Add(out, RealmArgKind::Texts, f.name).texts = count ? f.textPointers.data() : nullptr; break;
    case K::BytesList:
        Add(out, RealmArgKind::ByteTexts, f.name).byteTexts = count ? f.bytePointers.data() : nullptr;
        break;
    case K::U32List:
    case K::I32List: Add(out, RealmArgKind::Numbers, f.name).numbers = count ? f.numbers.data() : nullptr; break;
    case K::RecordList:
        Add(out, RealmArgKind::Records, f.name).records = count ? f.recordPointers.data() : nullptr;
        break;
    default: break;
    }
}

}  // namespace

const RealmLayout* RealmReplyLayout(uint16_t type) {
    for (const RealmLayout& layout : kReplies)
        if (layout.type == type) return &layout;
    return nullptr;
}

// Null has two meanings here: the type is unknown, or it is known but has no slot.
// RealmReplyLayout tells them apart.
const char* RealmReplyHandler(uint16_t type) {
    const RealmLayout* layout = RealmReplyLayout(type);
    return layout ? layout->handler : nullptr;
}

RealmReply::~RealmReply() = default;

RealmFieldReply::RealmFieldReply(uint16_t type, uint32_t context) : RealmReply(type), layout_(RealmReplyLayout(type)) {
    context_ = context;
    // The fields exist before any frame arrives, so HandlerValues can index them for a reply that
    // timed out without being parsed.
    if (layout_) RealmFieldsInit(*layout_, &fields_);
}

RealmFieldReply::~RealmFieldReply() = default;

void RealmFieldReply::Parse(const uint8_t* body, size_t length) {
    // Starts from fresh fields, so a second Parse keeps nothing from the first.
    if (layout_) RealmFieldsInit(*layout_, &fields_);
    // The fault state is set up front, so each early return below leaves a malformed reply with
    // result 45. It is cleared only once the full 10-byte header has been read.
    malformed_ = true;
    result_ = REALM_RESULT_MALFORMED;
    readUpTo_ = 0;
    if (length < 2) return;
    // Replaces the type given at creation, but layout_ stays as it was, so the payload is still
    // read with the fields of the expected type.
    type_ = RealmWire::GetU16(body);
    readUpTo_ = 2;
    // Subtracting is safe because length is at least 2 here. A 5-byte frame stops at this point:
    // type_ is replaced, track_ keeps its old value and readUpTo_ is 2.
    if (length - 2 < 4) return;
    track_ = RealmWire::GetU32(body + 2);
    readUpTo_ = 6;
    if (length - 6 < 4) return;
    uint32_t result = RealmWire::GetU32(body + 6);
    readUpTo_ = REALM_REPLY_HEADER_SIZE;
    malformed_ = false;
    result_ = result;
    // A refusal sent without any payload keeps the server's reason.
    if (result != REALM_RESULT_OK && length == REALM_REPLY_HEADER_SIZE) return;
    // An error reply with even one payload byte is read like a success, so a bad field replaces
    // the server's code with 45.
    size_t at = REALM_REPLY_HEADER_SIZE;
    for (RealmField& f : fields_) {
        size_t used = RealmFieldRead(body + at, length - at, &f);
        // Unlike a notification, a reply stops at the first bad field. Later fields keep their
        // initial values, and the failing one is left as the read left it.
        if (!used) {
            malformed_ = true;
            result_ = REALM_RESULT_MALFORMED;
            break;
        }
        at += used;
    }
    // On a fault this is the offset where the failing field began. For type 10, a host of 12 bytes
    // followed by an unreadable port gives 22. Bytes after the last field are not checked or
    // counted.
    readUpTo_ = at;
    // Also runs after a fault, since the fields read before it are still handed on.
    for (RealmField& f : fields_) RealmFieldCollect(&f);
}

void RealmFieldReply::HandlerValues(RealmArgs* out) const {
    out->count = 0;
    // Types 39 and 67 end here with no values; their fields remain available through Field().
    if (!layout_ || !layout_->handler) return;
    const std::vector<RealmField>& f = fields_;
    // Layouts listed here hand on something other than their fields in order; the rest go through
    // the general loop below.
    switch (layout_->type) {
    case 14: {
        // One count for the four parallel lists: the shortest.
        uint32_t c[4] = {f[0].ItemCount(), f[1].ItemCount(), f[2].ItemCount(), f[3].ItemCount()};
        // Lists of 3, 3, 2 and 3 items are all handed on with a count of 2, so that index i means
        // the same entry in each.
        RealmWire::EqualizeToSmallest(c[0], c[1], c[2], c[3]);
        for (size_t i = 0; i < 4; i++) AddList(out, f[i], c[0]);
        AddCount(out, "count", c[0]);
        return;
    }
    case 24: {
        uint32_t c[4] = {f[0].ItemCount(), f[1].ItemCount(), f[2].ItemCount(), f[3].ItemCount()};
        RealmWire::EqualizeToSmallest(c[0], c[1], c[2], c[3]);
        // The lists are cut as for type 14, but here the count comes before them. The position is
        // part of what the slot expects, so the two cases can't be merged.
        AddCount(out, "count", c[0]);
        for (size_t i = 0; i < 4; i++) AddList(out, f[i], c[0]);
        return;
    }
    case 18:
        // The two numbers are read but not handed on.
        Add(out, RealmArgKind::Flag, f[2].name).number = f[2].number;
        Add(out, RealmArgKind::Flag, f[3].name).number = f[3].number;
        Add(out, RealmArgKind::Text, f[4].name).text = f[4].text.c_str();
        return;
    // The length counts 16-bit units without the terminator, so a character stored as a surrogate
    // pair counts as 2.
    case 66:
        Add(out, RealmArgKind::Text, f[0].name).text = f[0].text.c_str();
        AddCount(out, "length", static_cast<uint32_t>(f[0].text.size()));
        return;
    default: break;
    }
    for (const RealmField& field : f) {
        switch (field.kind) {
        case K::Wide: Add(out, RealmArgKind::Text, field.name).text = field.text.c_str(); break;
        case K::Bytes: Add(out, RealmArgKind::ByteText, field.name).byteText = field.bytes.c_str(); break;
        case K::U32:
        case K::I32: Add(out, RealmArgKind::Number, field.name).number = field.number; break;
        case K::Flag: Add(out, RealmArgKind::Flag, field.name).number = field.number; break;
        case K::Record: Add(out, RealmArgKind::Record, field.name).record = &field.record; break;
        case K::WideList:
        case K::U32List:
        case K::I32List:
        case K::RecordList:
            // Each list is followed by its own full count, with no cutting to the shortest. Type 9
            // therefore gives six values: text1, text2, list1, count, list2, count.
            AddList(out, field, field.ItemCount());
            AddCount(out, "count", field.ItemCount());
            break;
        // U16, BytesList and ReceivedSet fields would be dropped silently here. No reply layout
        // uses them, so adding one means adding a case.
        default: break;
        }
    }
}
