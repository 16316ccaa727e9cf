// Message fields, their coders, the request layouts and the request classes.
#include "realm/realmmessage.h"

#include <algorithm>

namespace {

using K = RealmFieldKind;
// Short names that keep the rows of the table below readable.
constexpr K W = K::Wide;
constexpr K B = K::Bytes;

// Payload of each request type, fields in wire order. The session text that
// most types start with is the session identifier the login reply delivered.
const RealmLayout kRequests[] = {
    {0, "OnReply0", 3, {{W, "session"}, {W, "text1"}, {W, "text2"}}},
    {1, "OnFriendAdded", 2, {{W, "session"}, {W, "handle"}}},
    {2, "OnReply2", 2, {{W, "session"}, {W, "text"}}},
    {3, "OnReply3", 3, {{W, "session"}, {W, "text1"}, {W, "text2"}}},
    {4, "OnReply4", 3, {{W, "session"}, {W, "text1"}, {W, "text2"}}},
    {5, "OnGameClosed", 1, {{W, "session"}}},
    {6, "OnAccountCreated", 5, {{W, "user"}, {W, "password"}, {W, "text3"}, {W, "birthdate"}, {W, "handle"}}},
    {7, "OnAvatar", 1, {{W, "session"}}},
    {8, "OnGameCreatedByName", 3, {{W, "session"}, {W, "name"}, {W, "location"}}},
    {9, "OnReply9", 2, {{W, "session"}, {W, "text"}}},
    {10,
     "OnGameCreated",
     8,
     {{W, "session"},
      {K::U16, "kind"},
      {K::U32, "value1"},
      {K::U32, "value2"},
      {K::U32, "value3"},
      {W, "name"},
      {K::GameSet, "attributes"},
      {W, "location"}}},
    {11, "OnReply11", 1, {{W, "session"}}},
    {12, "OnChannelJoined", 2, {{W, "session"}, {W, "channel"}}},
    {13, "OnGetGame", 2, {{W, "session"}, {W, "name"}}},
    {14, "OnChannelList", 1, {{W, "session"}}},
    {15, "OnReply15", 0, {}},
    {16, "OnReply16", 0, {}},
    {17, "OnReply17", 2, {{W, "session"}, {W, "text"}}},
    {18, "OnReply18", 1, {{W, "text"}}},
    {19, "OnReply19", 1, {{W, "text"}}},
    {20, "OnReply20", 3, {{W, "session"}, {W, "text1"}, {W, "text2"}}},
    {21, "OnChannelLeft", 2, {{W, "session"}, {W, "channel"}}},
    {22, "OnLogin", 2, {{W, "user"}, {W, "password"}}},
    {23, "OnLogout", 1, {{W, "session"}}},
    {24,
     "OnMatchGames",
     9,
     {{W, "session"},
      {K::U16, "kind"},
      {K::U32, "value1"},
      {K::U32, "value2"},
      {K::U32, "value3"},
      {K::GameSet, "attributes"},
      {K::U8, "value4"},
      {K::U32, "value5"},
      {K::U32, "value6"}}},
    {25, "OnReply25", 3, {{W, "session"}, {W, "text"}, {W, "banner"}}},
    {26,
     "OnReply26",
     5,
     {{W, "session"},
      {K::U32, "value"},
      {K::ValueRecordList, "records"},
      {K::TextNumberSetList, "sets1"},
      {K::TextNumberSetList, "sets2"}}},
    {27, "OnReply27", 3, {{W, "session"}, {W, "text1"}, {W, "text2"}}},
    {28, "OnFriendRemoved", 2, {{W, "session"}, {W, "handle"}}},
    {29, "OnReply29", 2, {{W, "session"}, {W, "text"}}},
    {30, "OnReply30", 3, {{W, "session"}, {W, "text1"}, {W, "text2"}}},
    {31, "OnReply31", 3, {{W, "session"}, {W, "text1"}, {W, "text2"}}},
    {32, "OnReply32", 0, {}},
    {33, "OnPrivateMessageSent", 3, {{W, "session"}, {W, "handle"}, {W, "message"}}},
    {34, "OnChannelMessageSent", 3, {{W, "session"}, {W, "channel"}, {W, "message"}}},
    {35,
     "OnReply35",
     6,
     {{W, "session"},
      {K::U8, "value1"},
      {K::U32, "value2"},
      {K::ValueRecordList, "records"},
      {K::TextPairSet, "pairs"},
      {K::TextPairSetList, "sets"}}},
    {36, "OnKeepAlive", 1, {{W, "session"}}},
    {37, "OnReply37", 3, {{W, "session"}, {K::U32, "value"}, {W, "location"}}},
    {39, nullptr, 2, {{B, "key"}, {K::U32, "protocol"}}},
    {40, "OnReply40", 3, {{W, "session"}, {W, "text1"}, {W, "text2"}}},
    {41, "OnReply41", 3, {{W, "session"}, {W, "text1"}, {W, "text2"}}},
    {66, "OnRulesText", 2, {{B, "language"}, {B, "country"}}},
    {67, nullptr, 1, {{K::U32, "protocol"}}},
    {68, "OnReply68", 4, {{W, "session"}, {K::U16, "value"}, {K::GameSet, "attributes"}, {W, "location"}}},
    {69, "OnReply69", 1, {{W, "session"}}},
    {70, "OnReply70", 2, {{W, "session"}, {W, "text"}}},
    {71, "OnReply71", 1, {{W, "session"}}},
    {72, "OnReply72", 2, {{W, "session"}, {W, "text"}}},
    {73, "OnReply73", 2, {{W, "session"}, {W, "text"}}},
    {74, "OnReply74", 2, {{W, "session"}, {W, "text"}}},
};

// Each Serialize overwrites this from the start, so a pointer to it stays valid but the body
// behind it lasts only until the next request is serialised.
uint8_t sendBuffer[REALM_SEND_BUFFER_SIZE];

}  // namespace

// Searches by type instead of indexing, because the type numbers have gaps: there is no 38, so
// type 39 sits at index 38. The answer points into the constant table and stays valid for the
// whole run.
const RealmLayout* RealmRequestLayout(uint16_t type) {
    for (const RealmLayout& layout : kRequests)
        if (layout.type == type) return &layout;
    return nullptr;
}

const uint8_t* RealmSendBuffer() { return sendBuffer; }

// A field holding a single set answers 0 as well, since GameSet, ReceivedSet and TextPairSet fall
// to the default; their entries are counted by the set itself.
uint32_t RealmField::ItemCount() const {
    if (!complete) return 0;
    switch (kind) {
    case K::WideList: return static_cast<uint32_t>(starts.size());
    case K::BytesList: return static_cast<uint32_t>(byteTexts.size());
    case K::U32List:
    case K::I32List: return static_cast<uint32_t>(numbers.size());
    case K::RecordList: return static_cast<uint32_t>(records.size());
    case K::ValueRecordList: return static_cast<uint32_t>(valueRecords.size());
    case K::TextNumberSetList: return static_cast<uint32_t>(textNumberSets.size());
    case K::TextPairSetList: return static_cast<uint32_t>(textPairSets.size());
    default: return 0;
    }
}

// The end comes from the next text's start less its terminator, or from the end of the run for the
// last text, so 0 units inside a text are kept. For "ab" and "c" the run is a, b, 0, c, 0 with
// starts 0 and 3: text 0 spans 0 to 2 and text 1 spans 3 to 4. i must be below starts.size().
std::u16string_view RealmField::TextAt(size_t i) const {
    size_t end = i + 1 < starts.size() ? starts[i + 1] - 1 : textRun.size() - 1;
    // Taking the view before substr matters: substr on the string itself would make a temporary
    // copy, and the returned view would outlive it.
    return std::u16string_view(textRun).substr(starts[i], end - starts[i]);
}

void RealmFieldsInit(const RealmLayout& layout, std::vector<RealmField>* fields) {
    // Clearing before the resize drops old values; a resize alone would keep the contents of
    // fields already there.
    fields->clear();
    fields->resize(layout.count);
    for (size_t i = 0; i < layout.count; i++) {
        RealmField& f = (*fields)[i];
        f.kind = layout.fields[i].kind;
        // The name is a pointer into the layout and is not copied, so the layout's strings must
        // outlive the fields.
        f.name = layout.fields[i].name;
        // The set kinds get their one element now, so that request constructors can assign to
        // index 0 and an unread field can still be listed.
        if (f.kind == K::GameSet) f.gameSet.resize(1);
        if (f.kind == K::ReceivedSet) f.receivedSet.resize(1);
        if (f.kind == K::TextPairSet) f.textPairSet.resize(1);
    }
}

// Encodes one field by its kind and answers the bytes used. 0 means failure and cannot be mistaken
// for an empty value, because an empty text or list still writes its count. After a failure dst
// may hold part of the field, so the caller has to drop the whole body.
size_t RealmFieldWrite(uint8_t* dst, size_t room, const RealmField& f) {
    switch (f.kind) {
    case K::Wide: return RealmWire::WriteWideString(dst, room, f.text);
    case K::Bytes: return RealmWire::WriteString(dst, room, f.bytes, true);
    case K::U8: return RealmWire::WriteUInt8(dst, room, static_cast<uint8_t>(f.number));
    // The cast keeps the low 16 bits: 0x12345 goes out as 0x2345.
    case K::U16: return RealmWire::WriteUInt16(dst, room, static_cast<uint16_t>(f.number));
    case K::U32:
    // Signed and unsigned values share the same four bytes; the sign matters when the value is
    // printed.
    case K::I32: return RealmWire::WriteUInt32(dst, room, f.number);
    // Any non-zero number is sent as 1.
    case K::Flag: return RealmWire::WriteUInt8(dst, room, f.number ? 1 : 0);
    case K::WideList: return RealmWire::WriteWideStringList(dst, room, f.textRun, f.starts);
    case K::BytesList: return RealmWire::WriteStringList(dst, room, f.byteTexts);
    case K::U32List:
    case K::I32List: return RealmWire::WriteUInt32List(dst, room, f.numbers);
    case K::Record: return RealmWire::WriteNumericRecord(dst, room, f.record);
    case K::RecordList: {
        // The count is put down without a check of its own, so its four bytes must be known to
        // fit. This also keeps room - at from wrapping below.
        if (room < 4) return 0;
        RealmWire::PutU32(dst, static_cast<uint32_t>(f.records.size()));
        size_t at = 4;
        for (const RealmNumericRecord& r : f.records) {
            size_t used = RealmWire::WriteNumericRecord(dst + at, room - at, r);
            // One record that does not fit fails the whole list, since the count already written
            // promises all of them.
            if (!used) return 0;
            at += used;
        }
        return at;
    }
    // A field without its one set is a failure, not an empty set.
    case K::GameSet: return f.gameSet.empty() ? 0 : RealmWire::WriteGameAttributeSet(dst, room, f.gameSet[0]);
    case K::ReceivedSet:
        return f.receivedSet.empty() ? 0 : RealmWire::WriteReceivedAttributeSet(dst, room, f.receivedSet[0]);
    case K::TextPairSet: return f.textPairSet.empty() ? 0 : RealmWire::WriteTextPairSet(dst, room, f.textPairSet[0]);
    case K::ValueRecordList: return RealmWire::WriteValueRecordList(dst, room, f.valueRecords);
    case K::TextNumberSetList: return RealmWire::WriteTextNumberSetList(dst, room, f.textNumberSets);
    case K::TextPairSetList: return RealmWire::WriteTextPairSetList(dst, room, f.textPairSets);
    }
    // Reached only if kind holds a value outside the enumeration.
    return 0;
}

// Decodes one field in place, the counterpart of RealmFieldWrite, and answers the bytes read or 0.
// The result also sets complete, which the listing, ItemCount and RealmFieldCollect go by. The
// limits passed here are REALM_NO_LIMIT, so available is the bound this function supplies.
size_t RealmFieldRead(const uint8_t* src, size_t available, RealmField* f) {
    size_t used = 0;
    switch (f->kind) {
    case K::Wide: used = RealmWire::ReadWideString(src, available, &f->text, REALM_NO_LIMIT); break;
    case K::Bytes: used = RealmWire::ReadString(src, available, &f->bytes, REALM_NO_LIMIT, true); break;
    case K::U8: {
        uint8_t v = 0;
        used = RealmWire::ReadUInt8(src, available, &v);
        // The narrow kinds are read into a local of their own width and widened on success, so a
        // failed read leaves number as it was.
        if (used) f->number = v;
        break;
    }
    case K::U16: {
        uint16_t v = 0;
        used = RealmWire::ReadUInt16(src, available, &v);
        if (used) f->number = v;
        break;
    }
    case K::U32:
    case K::I32: used = RealmWire::ReadUInt32(src, available, &f->number); break;
    case K::Flag: {
        bool v = false;
        used = RealmWire::ReadBool(src, available, &v);
        if (used) f->number = v ? 1 : 0;
        break;
    }
    case K::WideList:
        used = RealmWire::ReadWideStringList(src, available, &f->textRun, &f->starts, REALM_NO_LIMIT, REALM_NO_LIMIT);
        break;
    case K::BytesList:
        used = RealmWire::ReadStringList(src, available, &f->byteTexts, REALM_NO_LIMIT, REALM_NO_LIMIT);
        break;
    case K::U32List:
    case K::I32List: used = RealmWire::ReadUInt32List(src, available, &f->numbers, REALM_NO_LIMIT); break;
    case K::Record: used = RealmWire::ReadNumericRecord(src, available, &f->record); break;
    case K::RecordList: used = RealmWire::ReadNumericRecordList(src, available, &f->records, REALM_NO_LIMIT); break;
    case K::GameSet:
        // Sized here too, so a field that did not come through RealmFieldsInit has an element to
        // read into.
        f->gameSet.resize(1);
        used = RealmWire::ReadGameAttributeSet(src, available, &f->gameSet[0]);
        break;
    case K::ReceivedSet:
        f->receivedSet.resize(1);
        used = RealmWire::ReadReceivedAttributeSet(src, available, &f->receivedSet[0]);
        break;
    case K::TextPairSet:
        f->textPairSet.resize(1);
        used = RealmWire::ReadTextPairSet(src, available, &f->textPairSet[0]);
        break;
    case K::ValueRecordList:
        used = RealmWire::ReadValueRecordList(src, available, &f->valueRecords, REALM_NO_LIMIT);
        break;
    case K::TextNumberSetList:
        used = RealmWire::ReadTextNumberSetList(src, available, &f->textNumberSets, REALM_NO_LIMIT);
        break;
    case K::TextPairSetList:
        used = RealmWire::ReadTextPairSetList(src, available, &f->textPairSets, REALM_NO_LIMIT);
        break;
    }
    // Assigned on failure as well, so a field read a second time does not keep an old true.
    f->complete = used != 0;
    return used;
}

// Rebuilds the pointer arrays from the values, so call it after RealmFieldRead. The text and
// record pointers lead into this field's own textRun and records: reading it again makes them
// stale, and a copy of the field would still point into the original. The arrays are cleared
// first, so an incomplete field ends with none.
void RealmFieldCollect(RealmField* f) {
    f->textPointers.clear();
    f->bytePointers.clear();
    f->recordPointers.clear();
    if (!f->complete) return;
    if (f->kind == K::WideList) {
        f->textPointers.resize(f->starts.size());
        // Each text in the run ends with a 0 unit, so a pointer to its start serves as a
        // terminated text. With starts 0 and 3 the pointers are the run's beginning and its fourth
        // unit. A text with a 0 unit inside looks shorter this way; TextAt gives it whole.
        for (size_t i = 0; i < f->starts.size(); i++) f->textPointers[i] = f->textRun.c_str() + f->starts[i];
    }
    if (f->kind == K::BytesList) RealmWire::CollectTexts(f->byteTexts, &f->bytePointers);
    if (f->kind == K::RecordList)
        for (const RealmNumericRecord& r : f->records) f->recordPointers.push_back(&r);
}

RealmMessage::~RealmMessage() = default;
RealmRequest::~RealmRequest() = default;
RealmClientRequest::~RealmClientRequest() = default;
RealmFieldRequest::~RealmFieldRequest() = default;

// Deals the texts out to the Wide fields in layout order and steps over the other kinds. For type
// 10 the three texts land in fields 0, 5 and 7. Wide fields beyond the last text stay empty and
// are sent so; surplus texts are ignored. A type without a layout gets no fields, so FieldAt must
// not be used on it.
RealmFieldRequest::RealmFieldRequest(uint16_t type, uint32_t clientId, std::initializer_list<RealmText> texts)
    : RealmClientRequest(type, clientId) {
    const RealmLayout* layout = RealmRequestLayout(type);
    if (!layout) return;
    RealmFieldsInit(*layout, &fields_);
    const RealmText* next = texts.begin();
    for (RealmField& f : fields_) {
        // Nothing is read from the wire here, so the fields count as complete from the start,
        // including those a derived constructor fills in later.
        f.complete = true;
        if (f.kind == K::Wide && next != texts.end()) {
            // The characters are copied, so the caller's strings need not outlive the constructor.
            f.text.assign(next->view);
            ++next;
        }
    }
}

// Writes the 10-byte header at offsets 0, 2 and 6, then the fields one after another in layout
// order. The track ID is taken at this moment, so SetTrack has to come first. The return value is
// the buffer even on failure, so callers must test *length and not the pointer.
const uint8_t* RealmFieldRequest::Serialize(uint32_t* length) {
    uint8_t* out = sendBuffer;
    RealmWire::PutU16(out, type_);
    RealmWire::PutU32(out + 2, Track());
    RealmWire::PutU32(out + 6, clientId_);
    size_t at = REALM_REQUEST_HEADER_SIZE;
    for (const RealmField& f : fields_) {
        // Each field is offered just the space that is left. A body that fills the buffer exactly
        // is accepted; one more field would get a room of 0 and fail.
        size_t used = RealmFieldWrite(out + at, REALM_SEND_BUFFER_SIZE - at, f);
        if (!used) {
            *length = 0;
            return out;
        }
        at += used;
    }
    *length = static_cast<uint32_t>(at);
    return out;
}

// The indices below follow row 10 of kRequests and must change with it; the texts were already
// placed by the base constructor.
RealmRequestType10::RealmRequestType10(uint32_t clientId, RealmText session, uint32_t gameKind, uint32_t value1,
                                       uint32_t value2, uint32_t value3, RealmText gameName,
                                       const RealmGameAttributeSet& attributes, RealmText location)
    : RealmFieldRequest(10, clientId, {session, gameName, location}) {
    // The write would cut the value to 16 bits anyway; masking here makes Field(1) show what is
    // sent, so 0x10002 is held as 2.
    FieldAt(1).number = gameKind & 0xFFFF;
    FieldAt(2).number = value1;
    FieldAt(3).number = value2;
    FieldAt(4).number = value3;
    FieldAt(6).gameSet[0] = attributes;
}

// The session is the one text in this layout, so the other eight fields are set by index in the
// order of row 24.
RealmRequestType24::RealmRequestType24(uint32_t clientId, RealmText session, uint32_t gameKind, uint32_t value1,
                                       uint32_t value2, uint32_t value3, const RealmGameAttributeSet& attributes,
                                       uint32_t value4, uint32_t value5, uint32_t value6)
    : RealmFieldRequest(24, clientId, {session}) {
    FieldAt(1).number = gameKind & 0xFFFF;
    FieldAt(2).number = value1;
    FieldAt(3).number = value2;
    FieldAt(4).number = value3;
    FieldAt(5).gameSet[0] = attributes;
    // Kept to the one byte that is sent: 0x1FF becomes 0xFF.
    FieldAt(6).number = value4 & 0xFF;
    FieldAt(7).number = value5;
    FieldAt(8).number = value6;
}

// count applies to both records and firstSets, so each one that is not null must have at least
// count elements. A null pointer leaves its list empty whatever the count says, and the empty list
// is still sent. The elements are copied into the request.
RealmRequestType26::RealmRequestType26(uint32_t clientId, RealmText session, uint32_t value,
                                       const RealmValueRecord* records, const RealmTextNumberSet* firstSets,
                                       uint32_t count, const RealmTextNumberSet* secondSets, uint32_t secondCount)
    : RealmFieldRequest(26, clientId, {session}) {
    FieldAt(1).number = value;
    if (records) FieldAt(2).valueRecords.assign(records, records + count);
    if (firstSets) FieldAt(3).textNumberSets.assign(firstSets, firstSets + count);
    if (secondSets) FieldAt(4).textNumberSets.assign(secondSets, secondSets + secondCount);
}

// count covers records and pairSets alike, and either may be null, which sends an empty list.
// pairs is a single set and is always needed.
RealmRequestType35::RealmRequestType35(uint32_t clientId, RealmText session, uint32_t value1, int16_t value2,
                                       const RealmValueRecord* records, uint32_t count, const RealmTextPairSet& pairs,
                                       const RealmTextPairSet* pairSets)
    : RealmFieldRequest(35, clientId, {session}) {
    FieldAt(1).number = value1 & 0xFF;
    // The sign carries into the upper half: -2 is sent as 0xFFFFFFFE.
    FieldAt(2).number = static_cast<uint32_t>(static_cast<int32_t>(value2));
    if (records) FieldAt(3).valueRecords.assign(records, records + count);
    FieldAt(4).textPairSet[0] = pairs;
    if (pairSets) FieldAt(5).textPairSets.assign(pairSets, pairSets + count);
}

// The two texts go to fields 0 and 2, around the number between them.
RealmRequestType37::RealmRequestType37(uint32_t clientId, RealmText session, uint32_t value, RealmText location)
    : RealmFieldRequest(37, clientId, {session, location}) {
    FieldAt(1).number = value;
}

// This layout has no Wide field, so no texts are passed to the base; the key goes into bytes,
// which keeps 0 bytes inside it.
RealmRequestType39::RealmRequestType39(uint32_t clientId, const std::string& clientKey)
    : RealmFieldRequest(REALM_TYPE_KEY_EXCHANGE, clientId) {
    FieldAt(0).bytes = clientKey;
    FieldAt(1).number = REALM_PROTOCOL_VALUE;
}

RealmRequestType66::RealmRequestType66(uint32_t clientId, const char* language, const char* country)
    : RealmFieldRequest(66, clientId) {
    // Assigning a null pointer to a std::string is undefined, so a null code is replaced by an
    // empty text and sent as such.
    FieldAt(0).bytes = language ? language : "";
    FieldAt(1).bytes = country ? country : "";
}

RealmRequestType67::RealmRequestType67(uint32_t clientId) : RealmFieldRequest(REALM_TYPE_HELLO, clientId) {
    FieldAt(0).number = REALM_PROTOCOL_VALUE;
}

// Session and location fill fields 0 and 3, the first and last of the layout; the two fields
// between are set by index.
RealmRequestType68::RealmRequestType68(uint32_t clientId, RealmText session, uint32_t value,
                                       const RealmGameAttributeSet& attributes, RealmText location)
    : RealmFieldRequest(68, clientId, {session, location}) {
    // Held as the 16 bits that are sent, like the kind in type 10.
    FieldAt(1).number = value & 0xFFFF;
    FieldAt(2).gameSet[0] = attributes;
}

// Walks the body with one offset, at, using the same layout that Serialize writes by. Whatever was
// read before a fault stays in out, so a broken body can still be listed up to that point. out is
// reset first and may be reused.
bool RealmDecodeRequest(const uint8_t* body, size_t length, RealmDecodedRequest* out) {
    *out = RealmDecodedRequest();
    size_t at = 0;
    if (length < REALM_REQUEST_HEADER_SIZE) {
        // The header fields that are there, as a reply's are read.
        if (length >= 2) out->type = RealmWire::GetU16(body), at = 2;
        // Bytes of a half-present value are not counted: a body of 9 bytes yields type and track,
        // and failedAt is 6.
        if (length >= 6) out->track = RealmWire::GetU32(body + 2), at = 6;
        out->failedAt = at;
        return false;
    }
    out->type = RealmWire::GetU16(body);
    out->track = RealmWire::GetU32(body + 2);
    out->clientId = RealmWire::GetU32(body + 6);
    at = REALM_REQUEST_HEADER_SIZE;
    const RealmLayout* layout = RealmRequestLayout(out->type);
    // Without a layout the payload cannot be split, so the fault is placed right after the header,
    // at 10, with the header values filled in and no fields.
    if (!layout) {
        out->failedAt = at;
        return false;
    }
    RealmFieldsInit(*layout, &out->fields);
    for (RealmField& f : out->fields) {
        // Passing length - at keeps a field's counts from reaching past the body. As a read uses
        // no more than it was offered, the subtraction does not wrap.
        size_t used = RealmFieldRead(body + at, length - at, &f);
        if (!used) {
            out->failedAt = at;
            return false;
        }
        at += used;
    }
    out->ok = true;
    // On success this is the end of the last field, not a fault. Type 36 with a session of 3 units
    // ends at 10 + 4 + 6 = 20. Bytes beyond it leave ok true, and RealmListRequest reports them as
    // trailing.
    out->failedAt = at;
    return true;
}
