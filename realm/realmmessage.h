// Realm messages: the message classes every request, reply and notification
// derives from, the fields of a message body, and the requests the client
// sends.
//
// Every message type has one layout: its payload fields in wire order, each
// with its encoding and a name. Requests write their fields by it, replies and
// notifications read theirs by it, and captured bodies are decoded by it, so a
// type's encoding is written down once. The per-type request classes hold
// their arguments as fields of that layout.
//
// A request body: type u16, track ID u32, client id u32, then the payload.
// All requests serialise into one send buffer of 65,536 bytes, which the
// transport copies out before the next request is serialised; so requests are
// serialised one at a time, on the thread that runs the client.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "realm/realmsets.h"
#include "realm/realmwire.h"

constexpr size_t REALM_SEND_BUFFER_SIZE = 65536;
constexpr size_t REALM_REQUEST_HEADER_SIZE = 10;
constexpr size_t REALM_MAX_FIELDS = 10;
// The fixed value that ends the hello and the key exchange.
constexpr uint32_t REALM_PROTOCOL_VALUE = 12;
constexpr uint16_t REALM_TYPE_KEY_EXCHANGE = 39;
constexpr uint16_t REALM_TYPE_HELLO = 67;

enum class RealmFieldKind : uint8_t {
    Wide,               // u32 units, then UTF-16LE units
    Bytes,              // counted byte string
    U8,                 // one byte
    U16,                // two bytes
    U32,                // four bytes, unsigned
    I32,                // four bytes, signed
    Flag,               // one byte, non-zero is true
    WideList,           // list of wide strings
    BytesList,          // list of counted byte strings
    U32List,            // list of u32
    I32List,            // list of i32
    Record,             // one numeric record
    RecordList,         // list of numeric records
    GameSet,            // RealmGameAttributeSet
    ReceivedSet,        // RealmReceivedAttributeSet
    TextPairSet,        // RealmTextPairSet
    ValueRecordList,    // list of RealmValueRecord
    TextNumberSetList,  // list of RealmTextNumberSet
    TextPairSetList,    // list of RealmTextPairSet
};

struct RealmFieldSpec {
    RealmFieldKind kind;
    const char* name;
};

// One message type's payload. handler is the client's handler slot for it
// (null: none, as for the hello and the key exchange replies).
struct RealmLayout {
    uint16_t type;
    const char* handler;
    uint8_t count;
    RealmFieldSpec fields[REALM_MAX_FIELDS];
};

// One field's value; the member its kind uses holds it, the others stay empty.
// Numbers, flags and u8/u16 values are held in number (0 until read).
struct RealmField {
    RealmFieldKind kind = RealmFieldKind::U32;
    const char* name = "";
    bool complete = false;  // read whole (or given, for a request)
    uint32_t number = 0;
    std::u16string text;
    std::string bytes;
    std::u16string textRun;        // a wide-string list: its texts, each ended by a 0 unit
    std::vector<uint32_t> starts;  // where each text of textRun starts
    std::vector<std::string> byteTexts;
    std::vector<uint32_t> numbers;
    RealmNumericRecord record{};
    std::vector<RealmNumericRecord> records;
    std::vector<RealmGameAttributeSet> gameSet;          // one set
    std::vector<RealmReceivedAttributeSet> receivedSet;  // one set
    std::vector<RealmTextPairSet> textPairSet;           // one set
    std::vector<RealmValueRecord> valueRecords;
    std::vector<RealmTextNumberSet> textNumberSets;
    std::vector<RealmTextPairSet> textPairSets;
    // Built after reading: one terminated text or record per list item.
    std::vector<const char16_t*> textPointers;
    std::vector<const char*> bytePointers;
    std::vector<const RealmNumericRecord*> recordPointers;

    // The number of items of a list field (0 for one not read whole).
    uint32_t ItemCount() const;
    // Item i of a wide-string list (up to its end, 0 units included).
    std::u16string_view TextAt(size_t i) const;
};

// The layouts of requests, replies and notifications; null for a type
// without one (a reply or request of an unknown type, a notification the
// client has no handler for).
const RealmLayout* RealmRequestLayout(uint16_t type);
const RealmLayout* RealmReplyLayout(uint16_t type);
const RealmLayout* RealmNotificationLayout(uint16_t type);

// Empty fields of a layout, sets created empty.
void RealmFieldsInit(const RealmLayout& layout, std::vector<RealmField>* fields);
// One field's encoding; the contract of RealmWire (bytes, or 0 on failure).
size_t RealmFieldWrite(uint8_t* dst, size_t room, const RealmField& field);
size_t RealmFieldRead(const uint8_t* src, size_t available, RealmField* field);
// The pointer arrays of the field's lists, from what was read.
void RealmFieldCollect(RealmField* field);

class RealmMessage {
public:
    explicit RealmMessage(uint16_t type) : type_(type) {}
    virtual ~RealmMessage();
    uint16_t Type() const { return type_; }

protected:
    uint16_t type_;
};

class RealmRequest : public RealmMessage {
public:
    explicit RealmRequest(uint16_t type) : RealmMessage(type) {}
    ~RealmRequest() override;
    // Writes the body at the start of the send buffer and answers it; *length
    // is 0 when the body would not fit into the buffer.
    virtual const uint8_t* Serialize(uint32_t* length) = 0;
    virtual bool IsSendable() const { return true; }
    virtual uint32_t Status() const { return 0; }

    uint32_t Track() const { return track_; }
    uint32_t Deadline() const { return deadline_; }
    void SetTrack(uint32_t track) { track_ = track; }
    void SetDeadline(uint32_t deadline) { deadline_ = deadline; }

private:
    uint32_t track_ = 0;
    uint32_t deadline_ = 0;
};

class RealmClientRequest : public RealmRequest {
public:
    RealmClientRequest(uint16_t type, uint32_t clientId) : RealmRequest(type), clientId_(clientId) {}
    ~RealmClientRequest() override;
    bool IsSendable() const override { return status_ == 0; }
    uint32_t Status() const override { return status_; }
    uint32_t ClientId() const { return clientId_; }

protected:
    uint32_t clientId_;
    uint32_t status_ = 0;
};

// A text argument: a terminated text (null: absent, sent empty) or a string
// object, which may hold 0 units (an enciphered field does).
struct RealmText {
    std::u16string_view view;
    RealmText(const char16_t* text) : view(text ? std::u16string_view(text) : std::u16string_view()) {}
    RealmText(const std::u16string& text) : view(text) {}
};

// A request whose payload is the fields of its type's layout.
class RealmFieldRequest : public RealmClientRequest {
public:
    ~RealmFieldRequest() override;
    const uint8_t* Serialize(uint32_t* length) override;
    size_t FieldCount() const { return fields_.size(); }
    const RealmField& Field(size_t index) const { return fields_[index]; }

protected:
    // The wide-string fields take the texts in order.
    RealmFieldRequest(uint16_t type, uint32_t clientId, std::initializer_list<RealmText> texts = {});
    RealmField& FieldAt(size_t index) { return fields_[index]; }

private:
    std::vector<RealmField> fields_;
};

// The send buffer every request serialises into.
const uint8_t* RealmSendBuffer();

// The requests whose payload is wide texts only (the session text first where
// the type carries one), one class per type.
#define ORU_REALM_TEXT_REQUEST0(N)                                                          \
    class RealmRequestType##N final : public RealmFieldRequest {                            \
    public:                                                                                 \
        explicit RealmRequestType##N(uint32_t clientId) : RealmFieldRequest(N, clientId) {} \
    }
#define ORU_REALM_TEXT_REQUEST1(N)                                                                     \
    class RealmRequestType##N final : public RealmFieldRequest {                                       \
    public:                                                                                            \
        RealmRequestType##N(uint32_t clientId, RealmText t1) : RealmFieldRequest(N, clientId, {t1}) {} \
    }
#define ORU_REALM_TEXT_REQUEST2(N)                                         \
    class RealmRequestType##N final : public RealmFieldRequest {           \
    public:                                                                \
        RealmRequestType##N(uint32_t clientId, RealmText t1, RealmText t2) \
            : RealmFieldRequest(N, clientId, {t1, t2}) {}                  \
    }
#define ORU_REALM_TEXT_REQUEST3(N)                                                       \
    class RealmRequestType##N final : public RealmFieldRequest {                         \
    public:                                                                              \
        RealmRequestType##N(uint32_t clientId, RealmText t1, RealmText t2, RealmText t3) \
            : RealmFieldRequest(N, clientId, {t1, t2, t3}) {}                            \
    }

ORU_REALM_TEXT_REQUEST3(0);
ORU_REALM_TEXT_REQUEST2(1);
ORU_REALM_TEXT_REQUEST2(2);
ORU_REALM_TEXT_REQUEST3(3);
ORU_REALM_TEXT_REQUEST3(4);
ORU_REALM_TEXT_REQUEST1(5);
ORU_REALM_TEXT_REQUEST1(7);
ORU_REALM_TEXT_REQUEST3(8);  // session, game name, game location (may be null)
ORU_REALM_TEXT_REQUEST2(9);
ORU_REALM_TEXT_REQUEST1(11);
ORU_REALM_TEXT_REQUEST2(12);
ORU_REALM_TEXT_REQUEST2(13);
ORU_REALM_TEXT_REQUEST1(14);
ORU_REALM_TEXT_REQUEST0(15);
ORU_REALM_TEXT_REQUEST0(16);
ORU_REALM_TEXT_REQUEST2(17);
ORU_REALM_TEXT_REQUEST1(18);
ORU_REALM_TEXT_REQUEST1(19);
ORU_REALM_TEXT_REQUEST3(20);
ORU_REALM_TEXT_REQUEST2(21);
ORU_REALM_TEXT_REQUEST2(22);
ORU_REALM_TEXT_REQUEST1(23);
ORU_REALM_TEXT_REQUEST3(25);
ORU_REALM_TEXT_REQUEST3(27);
ORU_REALM_TEXT_REQUEST2(28);
ORU_REALM_TEXT_REQUEST2(29);
ORU_REALM_TEXT_REQUEST3(30);
ORU_REALM_TEXT_REQUEST3(31);
ORU_REALM_TEXT_REQUEST0(32);
ORU_REALM_TEXT_REQUEST3(33);
ORU_REALM_TEXT_REQUEST3(34);
ORU_REALM_TEXT_REQUEST1(36);
ORU_REALM_TEXT_REQUEST3(40);
ORU_REALM_TEXT_REQUEST3(41);
ORU_REALM_TEXT_REQUEST1(69);
ORU_REALM_TEXT_REQUEST2(70);
ORU_REALM_TEXT_REQUEST1(71);
ORU_REALM_TEXT_REQUEST2(72);
ORU_REALM_TEXT_REQUEST2(73);
ORU_REALM_TEXT_REQUEST2(74);

// Create account: user name, password, third text, birth date, chat handle (may be null).
class RealmRequestType6 final : public RealmFieldRequest {
public:
    RealmRequestType6(uint32_t clientId, RealmText user, RealmText password, RealmText third, RealmText birthDate,
                      RealmText handle)
        : RealmFieldRequest(6, clientId, {user, password, third, birthDate, handle}) {}
};

// Create game: the game kind goes out as its low 16 bits.
class RealmRequestType10 final : public RealmFieldRequest {
public:
    RealmRequestType10(uint32_t clientId, RealmText session, uint32_t gameKind, uint32_t value1, uint32_t value2,
                       uint32_t value3, RealmText gameName, const RealmGameAttributeSet& attributes,
                       RealmText location);
};

// Match games: the kind as 16 bits, value4 as 8 bits.
class RealmRequestType24 final : public RealmFieldRequest {
public:
    RealmRequestType24(uint32_t clientId, RealmText session, uint32_t gameKind, uint32_t value1, uint32_t value2,
                       uint32_t value3, const RealmGameAttributeSet& attributes, uint32_t value4, uint32_t value5,
                       uint32_t value6);
};

// count records and count first sets (parallel arrays), then secondCount second sets.
class RealmRequestType26 final : public RealmFieldRequest {
public:
    RealmRequestType26(uint32_t clientId, RealmText session, uint32_t value, const RealmValueRecord* records,
                       const RealmTextNumberSet* firstSets, uint32_t count, const RealmTextNumberSet* secondSets,
                       uint32_t secondCount);
};

// value1 as 8 bits, value2 sign-extended to 32; count records and count pair sets.
class RealmRequestType35 final : public RealmFieldRequest {
public:
    RealmRequestType35(uint32_t clientId, RealmText session, uint32_t value1, int16_t value2,
                       const RealmValueRecord* records, uint32_t count, const RealmTextPairSet& pairs,
                       const RealmTextPairSet* pairSets);
};

class RealmRequestType37 final : public RealmFieldRequest {
public:
    RealmRequestType37(uint32_t clientId, RealmText session, uint32_t value, RealmText location);
};

// Key exchange: the client key text as stored, then the protocol value.
class RealmRequestType39 final : public RealmFieldRequest {
public:
    RealmRequestType39(uint32_t clientId, const std::string& clientKey);
};

// Set language: language and country codes as byte strings.
class RealmRequestType66 final : public RealmFieldRequest {
public:
    RealmRequestType66(uint32_t clientId, const char* language, const char* country);
};

// Hello: the protocol value only.
class RealmRequestType67 final : public RealmFieldRequest {
public:
    explicit RealmRequestType67(uint32_t clientId);
};

class RealmRequestType68 final : public RealmFieldRequest {
public:
    RealmRequestType68(uint32_t clientId, RealmText session, uint32_t value, const RealmGameAttributeSet& attributes,
                       RealmText location);
};

// A captured request body read back: header and the fields of its type's
// layout. ok is false when the type has no layout or a field does not fit;
// failedAt is then the bytes read before the fault.
struct RealmDecodedRequest {
    uint16_t type = 0;
    uint32_t track = 0;
    uint32_t clientId = 0;
    std::vector<RealmField> fields;
    bool ok = false;
    size_t failedAt = 0;
};
bool RealmDecodeRequest(const uint8_t* body, size_t length, RealmDecodedRequest* out);
