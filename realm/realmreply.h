// Realm replies: the object paired with each request, which reads the reply
// frame's body (type, track ID, result, then the payload of its type) and
// hands its handler slot the values that slot receives.
//
// A reply is created with result 1 (time-out): it keeps it unless a frame is
// parsed into it. A frame too short for its header or its type's payload gets
// result 45, and the fields read before the fault keep their values. An error
// reply without any payload keeps the server's code, which says why the
// request failed; only a success (result 0) must carry its payload.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "realm/realmmessage.h"

constexpr uint32_t REALM_RESULT_OK = 0;
constexpr uint32_t REALM_RESULT_TIMEOUT = 1;
constexpr uint32_t REALM_RESULT_MALFORMED = 45;
constexpr size_t REALM_REPLY_HEADER_SIZE = 10;
constexpr size_t REALM_MAX_ARGS = 12;

// One value handed to a handler slot.
enum class RealmArgKind : uint8_t {
    Text,       // text: a terminated 16-bit text (empty when the field is)
    ByteText,   // byteText: a terminated 8-bit text
    Number,     // number
    Flag,       // number, 0 or 1
    Texts,      // texts: one per item, null when the count is 0
    ByteTexts,  // byteTexts
    Numbers,    // numbers
    Count,      // number: the item count of the list before it (or of the lists around it)
    Record,     // record
    Records,    // records: one pointer per listed record, null when empty
    Set,        // set
};

struct RealmArg {
    RealmArgKind kind = RealmArgKind::Number;
    const char* name = "";
    uint32_t number = 0;
    const char16_t* text = nullptr;
    const char* byteText = nullptr;
    const char16_t* const* texts = nullptr;
    const char* const* byteTexts = nullptr;
    const uint32_t* numbers = nullptr;
    const RealmNumericRecord* record = nullptr;
    const RealmNumericRecord* const* records = nullptr;
    const RealmReceivedAttributeSet* set = nullptr;
};

struct RealmArgs {
    size_t count = 0;
    RealmArg items[REALM_MAX_ARGS];
};

class RealmReply : public RealmMessage {
public:
    explicit RealmReply(uint16_t type) : RealmMessage(type) {}
    ~RealmReply() override;
    // Reads the whole frame body: type, track ID, result, payload.
    virtual void Parse(const uint8_t* body, size_t length) = 0;

    uint32_t Track() const { return track_; }
    uint32_t Result() const { return result_; }
    uint32_t Context() const { return context_; }
    uint32_t Deadline() const { return deadline_; }
    void SetTrack(uint32_t track) { track_ = track; }
    void SetResult(uint32_t result) { result_ = result; }
    void SetContext(uint32_t context) { context_ = context; }
    void SetDeadline(uint32_t deadline) { deadline_ = deadline; }

protected:
    uint32_t track_ = 0;
    uint32_t result_ = REALM_RESULT_TIMEOUT;
    uint32_t context_ = 0;
    uint32_t deadline_ = 0;
};

// A reply whose payload is the fields of its type's layout (the type it was
// created for: the frame's own type replaces Type(), not the layout).
class RealmFieldReply : public RealmReply {
public:
    RealmFieldReply(uint16_t type, uint32_t context);
    // Not copied: the handler arrays point into the object's own lists.
    RealmFieldReply(const RealmFieldReply&) = delete;
    RealmFieldReply& operator=(const RealmFieldReply&) = delete;
    ~RealmFieldReply() override;
    void Parse(const uint8_t* body, size_t length) override;

    const RealmLayout* Layout() const { return layout_; }
    size_t FieldCount() const { return fields_.size(); }
    const RealmField& Field(size_t index) const { return fields_[index]; }
    // After Parse: the bytes read before the fault of a malformed frame (the
    // whole frame's length read when it was sound).
    size_t ReadUpTo() const { return readUpTo_; }
    bool Malformed() const { return malformed_; }

    // The values the type's handler slot receives between (track ID, result)
    // and the context. Pointers stay valid while the reply lives unchanged.
    void HandlerValues(RealmArgs* out) const;

private:
    const RealmLayout* layout_;
    std::vector<RealmField> fields_;
    size_t readUpTo_ = 0;
    bool malformed_ = false;
};

// Whether the client has a handler slot for replies of this type (the hello
// and the key exchange are the connection's own; unknown types have none).
const char* RealmReplyHandler(uint16_t type);
