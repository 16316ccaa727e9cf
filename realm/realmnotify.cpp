// Notification layouts, the notification reader and the values each handler
// slot receives.
#include "realm/realmnotify.h"

#include <utility>

namespace {

using K = RealmFieldKind;
constexpr K W = K::Wide;

// Expands to a whole RealmLayout entry with two wide fields. The 2 must match the number of braced
// fields, because it is written by hand and not derived from the list.
#define ORU_TWO_TEXTS(N, H)              \
    {                                    \
        N, H, 2, {                       \
            {W, "text1"}, { W, "text2" } \
        }                                \
    }
#define ORU_THREE_TEXTS(N, H)                          \
    {                                                  \
        N, H, 3, {                                     \
            {W, "text1"}, {W, "text2"}, { W, "text3" } \
        }                                              \
    }

// Field order is both the order in the payload and the order in which the handler gets the values.
// Lookup stops at the first match, so a type may appear only once. Types 66 to 74 are absent here
// because they are replies with their own table.
const RealmLayout kNotifications[] = {
    ORU_TWO_TEXTS(42, "OnNotify42"),
    ORU_THREE_TEXTS(43, "OnNotify43"),
    ORU_TWO_TEXTS(44, "OnNotify44"),
    ORU_THREE_TEXTS(45, "OnNotify45"),
    {46, "OnMemberJoined", 2, {{W, "channel"}, {W, "member"}}},
    {47, "OnFriendStatus", 2, {{W, "name"}, {K::Flag, "online"}}},
    {48, "OnPrivateMessage", 2, {{W, "sender"}, {W, "message"}}},
    ORU_TWO_TEXTS(49, "OnNotify49"),
    ORU_THREE_TEXTS(50, "OnNotify50"),
    {51, "OnMemberLeft", 2, {{W, "channel"}, {W, "member"}}},
    ORU_TWO_TEXTS(52, "OnNotify52"),
    ORU_THREE_TEXTS(53, "OnNotify53"),
    ORU_TWO_TEXTS(54, "OnNotify54"),
    ORU_THREE_TEXTS(55, "OnNotify55"),
    ORU_TWO_TEXTS(56, "OnNotify56"),
    ORU_THREE_TEXTS(57, "OnNotify57"),
    ORU_TWO_TEXTS(58, "OnNotify58"),
    ORU_THREE_TEXTS(59, "OnNotify59"),
    ORU_TWO_TEXTS(60, "OnNotify60"),
    {61, "OnChannelMessage", 3, {{W, "channel"}, {W, "sender"}, {W, "message"}}},
    {62, "OnGameDiscovered", 2, {{K::Bytes, "text"}, {K::U32, "number"}}},
    {63, "OnNotify63", 2, {{K::Bytes, "text"}, {K::U32, "number"}}},
    {64, "OnNotify64", 2, {{K::Bytes, "text"}, {K::U32, "number"}}},
    {65, "OnNotify65", 1, {{K::U16, "number"}}},
    {75,
     "OnNotify75",
     7,
     {{K::U32, "number1"},
      {K::BytesList, "bytetexts"},
      {K::U32List, "numbers"},
      {K::WideList, "texts"},
      {K::U16, "number2"},
      {K::ReceivedSet, "attributes"},
      {K::U32, "number3"}}},
    {76, "OnNotify76", 1, {{W, "text"}}},
    {77, "OnNotify77", 1, {{W, "text"}}},
    {78, "OnNotify78", 1, {{K::U32, "number"}}},
    {79, "OnNotify79", 1, {{W, "text"}}},
};

#undef ORU_TWO_TEXTS
#undef ORU_THREE_TEXTS

RealmArg& Add(RealmArgs* out, RealmArgKind kind, const char* name) {
    // There is no bound check, so callers must stay within REALM_MAX_ARGS (12). The longest list
    // built here is type 75 with 8 values. The slot is reset first, so a reused RealmArgs keeps no
    // pointer from an earlier message.
    RealmArg& a = out->items[out->count++];
    a = RealmArg();
    a.kind = kind;
    a.name = name;
    return a;
}

}  // namespace

const RealmLayout* RealmNotificationLayout(uint16_t type) {
    for (const RealmLayout& layout : kNotifications)
        if (layout.type == type) return &layout;
    return nullptr;
}

const char* RealmNotificationHandler(uint16_t type) {
    const RealmLayout* layout = RealmNotificationLayout(type);
    return layout ? layout->handler : nullptr;
}

RealmNotification::RealmNotification(uint16_t type, const uint8_t* payload, size_t length)
    : RealmMessage(type), layout_(RealmNotificationLayout(type)) {
    // An unknown type leaves fields_ empty and Short() false, and HandlerValues then reports zero
    // values.
    if (!layout_) return;
    RealmFieldsInit(*layout_, &fields_);
    size_t at = 0;
    for (RealmField& f : fields_) {
        // A return of 0 means the field could not be read; otherwise it is the number of bytes to
        // step over.
        size_t used = RealmFieldRead(payload + at, length - at, &f);
        if (used) {
            at += used;
            continue;
        }
        // Only the first failure records its offset. A failure at offset 0 looks like the initial
        // value, so short_ has to be checked first.
        if (!short_) firstFailureAt_ = at;
        short_ = true;
        // The field is handed on empty (no half-read list or set), and the
        // next one is read from the start again.
        RealmField empty;
        empty.kind = f.kind;
        empty.name = f.name;
        // HandlerValues takes the address of element 0 of this list, so even a failed set needs
        // one default element.
        if (f.kind == RealmFieldKind::ReceivedSet) empty.receivedSet.resize(1);
        f = std::move(empty);
        // Example with type 43: text1 takes 10 bytes and text2 fails at offset 10. Then
        // firstFailureAt_ is 10, text2 is empty, and text3 is read from offset 0, so it gets the
        // same bytes as text1.
        at = 0;
    }
    // Runs after the loop so that a field replaced by its empty form is collected in that form.
    for (RealmField& f : fields_) RealmFieldCollect(&f);
}

RealmNotification::~RealmNotification() = default;

// The values point into fields_, so they are valid only while this notification exists.
void RealmNotification::HandlerValues(RealmArgs* out) const {
    out->count = 0;
    if (!layout_) return;
    // Type 75 needs its own branch because its three lists share one count: 7 fields become 8
    // values, with the count placed after the third list.
    if (layout_->type == 75) {
        const std::vector<RealmField>& f = fields_;
        uint32_t c[3] = {f[1].ItemCount(), f[2].ItemCount(), f[3].ItemCount()};
        // Lists of 3, 2 and 5 items give a count of 2, and the handler must not index past it. If
        // one list is empty, all three pointers are null even when the others hold items.
        RealmWire::EqualizeToSmallest(c[0], c[1], c[2]);
        Add(out, RealmArgKind::Number, f[0].name).number = f[0].number;
        Add(out, RealmArgKind::ByteTexts, f[1].name).byteTexts = c[0] ? f[1].bytePointers.data() : nullptr;
        Add(out, RealmArgKind::Numbers, f[2].name).numbers = c[0] ? f[2].numbers.data() : nullptr;
        Add(out, RealmArgKind::Texts, f[3].name).texts = c[0] ? f[3].textPointers.data() : nullptr;
        Add(out, RealmArgKind::Count, "count").number = c[0];
        Add(out, RealmArgKind::Number, f[4].name).number = f[4].number;
        Add(out, RealmArgKind::Set, f[5].name).set = &f[5].receivedSet[0];
        Add(out, RealmArgKind::Number, f[6].name).number = f[6].number;
        return;
    }
    for (const RealmField& field : fields_) {
        switch (field.kind) {
        case RealmFieldKind::Wide: Add(out, RealmArgKind::Text, field.name).text = field.text.c_str(); break;
        case RealmFieldKind::Bytes: Add(out, RealmArgKind::ByteText, field.name).byteText = field.bytes.c_str(); break;
        case RealmFieldKind::Flag: Add(out, RealmArgKind::Flag, field.name).number = field.number; break;
        // U16 and U32 fields both arrive here. A list or set would also be handed on as a plain
        // number, so a new layout with such a field needs a branch like that of type 75.
        default: Add(out, RealmArgKind::Number, field.name).number = field.number; break;
        }
    }
}
