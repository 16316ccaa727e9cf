// Attribute sets, text sets and value records, and their coders.
#include "realm/realmsets.h"

#include <utility>

#include "realm/realmwire.h"

// Keeps ordered sets of attributes, text pairs and text-number entries, plus a single-value
// record, and turns them into bytes and back. Each object owns a heap body that is copied in full
// with it; adding appends, and lookups scan from the front. The coders in RealmWire get at those
// bodies through RealmSetAccess. Writers and readers return the number of bytes used, with 0
// meaning failure, and the two sides of a pair must keep the same field order. Item coders run on
// Writer and Reader, while set coders put a 4-byte count ahead of the items.
template <typename E>
struct RealmEntrySet<E>::Impl {
    // Entries are held by value, so an append can move them and leave earlier references from
    // Entry dangling.
    std::vector<E> entries;
    virtual ~Impl() = default;
};

// The coders' way to the hidden lists.
struct RealmSetAccess {
    template <typename E>
    static std::vector<E>& Entries(RealmEntrySet<E>* set) {
        return set->impl_->entries;
    }
    // A set about to be read gets a fresh implementation.
    template <typename E>
    static void Renew(RealmEntrySet<E>* set) {
        // Built before the old body goes: if the allocation throws, the set still owns a valid
        // one.
        auto* fresh = new typename RealmEntrySet<E>::Impl();
        delete set->impl_;
        set->impl_ = fresh;
    }
    // Hands out the pointer itself by reference, so that ReadValueRecord can put a new body into
    // the record.
    static RealmValueRecord::Body*& BodyOf(RealmValueRecord* record) { return record->body_; }
};

template <typename E>
RealmEntrySet<E>::RealmEntrySet() : impl_(new Impl()) {}

template <typename E>
RealmEntrySet<E>::RealmEntrySet(const RealmEntrySet& other) : impl_(new Impl(*other.impl_)) {}

template <typename E>
RealmEntrySet<E>& RealmEntrySet<E>::operator=(const RealmEntrySet& other) {
    if (this != &other) {
        // Copying comes before deleting, so a throwing allocation leaves this set as it was.
        Impl* copy = new Impl(*other.impl_);
        delete impl_;
        impl_ = copy;
    }
    return *this;
}

template <typename E>
RealmEntrySet<E>::~RealmEntrySet() {
    delete impl_;
}

template <typename E>
size_t RealmEntrySet<E>::Count() const {
    return impl_->entries.size();
}

template <typename E>
const E& RealmEntrySet<E>::Entry(size_t index) const {
    // There is no range check: index must be below Count().
    return impl_->entries[index];
}

template <typename E>
void RealmEntrySet<E>::Append(E entry) {
    impl_->entries.push_back(std::move(entry));
}

// The member bodies are visible in this source file alone, so each entry type has to be
// instantiated here. A set over a new type would fail to link without its own line.
template class RealmEntrySet<RealmAttribute>;
template class RealmEntrySet<RealmTextPair>;
template class RealmEntrySet<RealmTextNumber>;

// Null becomes an empty string, since building a u16string from a null pointer is undefined. Once
// stored, the two cannot be told apart.
static std::u16string TextOf(const char16_t* text) { return text ? std::u16string(text) : std::u16string(); }

// The kind is what the getters test later: 0 here, 1 in AddNumber, 2 in AddNumberPair. The fields
// of the other kinds keep their zero defaults and still go on the wire.
void RealmGameAttributeSet::AddText(uint32_t key, const char16_t* text, uint32_t mode) {
    RealmAttribute a;
    a.kind = 0;
    a.key = key;
    a.text = TextOf(text);
    a.mode = mode;
    Append(std::move(a));
}

void RealmGameAttributeSet::AddNumber(uint32_t key, int32_t number, uint32_t mode) {
    RealmAttribute a;
    a.kind = 1;
    a.key = key;
    a.number = number;
    a.mode = mode;
    Append(std::move(a));
}

void RealmGameAttributeSet::AddNumberPair(uint32_t key, int32_t first, int32_t second, uint32_t mode) {
    RealmAttribute a;
    a.kind = 2;
    a.key = key;
    a.pairFirst = first;
    a.pairSecond = second;
    a.mode = mode;
    Append(std::move(a));
}

// The first entry with the key, or null.
static const RealmAttribute* FindFirst(const RealmEntrySet<RealmAttribute>& set, uint32_t key) {
    // Scans in the order of adding. The pointer returned goes into the set's own vector and lasts
    // until the set changes.
    for (size_t i = 0; i < set.Count(); i++)
        if (set.Entry(i).key == key) return &set.Entry(i);
    return nullptr;
}

// The first entry with the key decides, even when its kind is wrong. With key 7 held first as text
// and then as number 5, the result is 0, not 5. A result of 0 can also be a stored 0.
int32_t RealmReceivedAttributeSet::GetNumber(uint32_t key) const {
    const RealmAttribute* a = FindFirst(*this, key);
    return a && a->kind == 1 ? a->number : 0;
}

int32_t RealmReceivedAttributeSet::GetPairFirst(uint32_t key) const {
    const RealmAttribute* a = FindFirst(*this, key);
    return a && a->kind == 2 ? a->pairFirst : 0;
}

int32_t RealmReceivedAttributeSet::GetPairSecond(uint32_t key) const {
    const RealmAttribute* a = FindFirst(*this, key);
    return a && a->kind == 2 ? a->pairSecond : 0;
}

// An entry with empty text gives a pointer to an empty string, so callers can tell it from the
// null of a missing key.
const char16_t* RealmReceivedAttributeSet::GetText(uint32_t key) const {
    const RealmAttribute* a = FindFirst(*this, key);
    return a && a->kind == 0 ? a->text.c_str() : nullptr;
}

void RealmTextPairSet::Add(bool flag, const char16_t* text1, const char16_t* text2) {
    RealmTextPair p;
    p.flag = flag;
    p.text1 = TextOf(text1);
    p.text2 = TextOf(text2);
    Append(std::move(p));
}

void RealmTextNumberSet::Add(const char16_t* text, uint32_t number) {
    RealmTextNumber t;
    t.text = TextOf(text);
    t.number = number;
    Append(std::move(t));
}

struct RealmValueRecord::Body {
    std::u16string text;
    uint32_t number = 0;
    bool flag = false;
    uint32_t kind = 4;
};

RealmValueRecord::RealmValueRecord() : body_(new Body()) {}
RealmValueRecord::RealmValueRecord(const RealmValueRecord& other) : body_(new Body(*other.body_)) {}
RealmValueRecord& RealmValueRecord::operator=(const RealmValueRecord& other) {
    if (this != &other) {
        // Copy first and delete second, for the same reason as in the sets.
        Body* copy = new Body(*other.body_);
        delete body_;
        body_ = copy;
    }
    return *this;
}
RealmValueRecord::~RealmValueRecord() { delete body_; }

// Overwrites all four fields in place. The kind is stored as given; the 1 to 4 range is applied in
// ReadValueRecord.
void RealmValueRecord::Set(const char16_t* text, uint32_t number, bool flag, uint32_t kind) {
    body_->text = TextOf(text);
    body_->number = number;
    body_->flag = flag;
    body_->kind = kind;
}
const std::u16string& RealmValueRecord::Text() const { return body_->text; }
uint32_t RealmValueRecord::Number() const { return body_->number; }
bool RealmValueRecord::Flag() const { return body_->flag; }
uint32_t RealmValueRecord::Kind() const { return body_->kind; }

namespace RealmWire {

// Fields are written one after another while they fit; the first that does
// not ends the item with 0.
struct Writer {
    uint8_t* dst;
    size_t room;
    // Bytes used so far, and so the offset of the next field. It must not pass room, or room - at
    // would wrap to a huge size.
    size_t at = 0;
    bool ok = true;
    void Put(size_t used) {
        // A field that does not fit reports 0. From then on ok stays false and later calls do
        // nothing, so callers can list their fields without testing each one.
        if (!used) ok = false;
        at += used;
    }
    void U8(uint8_t v) {
        if (ok) Put(WriteUInt8(dst + at, room - at, v));
    }
    void U16(uint16_t v) {
        if (ok) Put(WriteUInt16(dst + at, room - at, v));
    }
    void U32(uint32_t v) {
        if (ok) Put(WriteUInt32(dst + at, room - at, v));
    }
    void Wide(const std::u16string& v) {
        if (ok) Put(WriteWideString(dst + at, room - at, v));
    }
    // After a failure dst may already hold the earlier fields; the 0 tells the caller to disregard
    // them.
    size_t Result() const { return ok ? at : 0; }
};

// The input side of Writer, with the same lasting ok flag. Variables whose turn comes after a
// failure are not touched, which is why callers give their locals starting values.
struct Reader {
    const uint8_t* src;
    size_t available;
    size_t at = 0;
    bool ok = true;
    void Get(size_t used) {
        if (!used) ok = false;
        at += used;
    }
    void U8(uint8_t* v) {
        if (ok) Get(ReadUInt8(src + at, available - at, v));
    }
    void U16(uint16_t* v) {
        if (ok) Get(ReadUInt16(src + at, available - at, v));
    }
    void U32(uint32_t* v) {
        if (ok) Get(ReadUInt32(src + at, available - at, v));
    }
    void I32(int32_t* v) {
        if (ok) Get(ReadInt32(src + at, available - at, v));
    }
    void Wide(std::u16string* v) {
        if (ok) Get(ReadWideString(src + at, available - at, v, REALM_NO_LIMIT));
    }
    size_t Result() const { return ok ? at : 0; }
};

// All seven fields are written whatever the kind, so the reader needs no branches: 2 + 4 + 4 + 4 +
// 4 + 2 = 20 bytes of numbers, plus the coded text.
size_t WriteAttribute(uint8_t* dst, size_t room, const RealmAttribute& value) {
    Writer w{dst, room};
    w.U16(value.kind);
    w.U32(value.key);
    w.Wide(value.text);
    // The cast keeps the bits of a signed number: -1 goes out as 0xFFFFFFFF, and the reader takes
    // it back through I32.
    w.U32(static_cast<uint32_t>(value.number));
    w.U32(static_cast<uint32_t>(value.pairFirst));
    w.U32(static_cast<uint32_t>(value.pairSecond));
    w.U16(static_cast<uint16_t>(value.mode));
    return w.Result();
}

// Fills out field by field, so a failure can leave it partly read; ReadEntries drops such an
// entry. The kind is taken as it comes, and the getters give 0 or null for one above 2.
size_t ReadAttribute(const uint8_t* src, size_t available, RealmAttribute* out) {
    Reader r{src, available};
    // The mode has 16 bits on the wire but 32 in the attribute, hence the local. A received 3 is
    // kept, and a 4 becomes 0.
    uint16_t mode = 0;
    r.U16(&out->kind);
    r.U32(&out->key);
    r.Wide(&out->text);
    r.I32(&out->number);
    r.I32(&out->pairFirst);
    r.I32(&out->pairSecond);
    r.U16(&mode);
    // Only the modes the application can give are kept.
    if (r.ok) out->mode = mode <= 3 ? mode : 0;
    return r.Result();
}

// Writes the count, then each entry back to back, and returns the total. Two entries of 30 bytes
// give 4 + 60 = 64. An empty set gives 4, which cannot be mistaken for the 0 of a failure.
template <typename E, typename WriteItem>
static size_t WriteEntries(uint8_t* dst, size_t room, const RealmEntrySet<E>& set, WriteItem write) {
    // Must come before PutU32, which is not told how much room there is. The count also has to fit
    // its 32 bits.
    if (room < 4 || set.Count() > 0xFFFFFFFFu) return 0;
    PutU32(dst, static_cast<uint32_t>(set.Count()));
    size_t at = 4;
    for (size_t i = 0; i < set.Count(); i++) {
        size_t used = write(dst + at, room - at, set.Entry(i));
        if (!used) return 0;
        at += used;
    }
    return at;
}

// The list rule over a set's hidden entries: empty it, refuse a count above
// the maximum, append entry by entry; a failing entry keeps those before it.
template <typename E, typename ReadItem>
static size_t ReadEntries(const uint8_t* src, size_t available, RealmEntrySet<E>* set, uint32_t maxCount,
                          ReadItem read) {
    std::vector<E>& entries = RealmSetAccess::Entries(set);
    // Emptied ahead of the tests, so a short input or a refused count leaves an empty set and not
    // the old entries.
    entries.clear();
    if (available < 4) return 0;
    uint32_t n = GetU32(src);
    if (n > maxCount) return 0;
    size_t at = 4;
    // The count is not used to reserve memory; the vector grows with the entries that decode. A
    // count of 1000 followed by two whole entries keeps those two and returns 0.
    for (uint32_t i = 0; i < n; i++) {
        E entry;
        size_t used = read(src + at, available - at, &entry);
        if (!used) return 0;
        entries.push_back(std::move(entry));
        at += used;
    }
    return at;
}

// Takes the base type, so both attribute sets share one layout and one pair of coders.
size_t WriteAttributeList(uint8_t* dst, size_t room, const RealmEntrySet<RealmAttribute>& set) {
    return WriteEntries(dst, room, set, WriteAttribute);
}
size_t ReadAttributeList(const uint8_t* src, size_t available, RealmEntrySet<RealmAttribute>* set, uint32_t maxCount) {
    return ReadEntries(src, available, set, maxCount, ReadAttribute);
}
size_t WriteGameAttributeSet(uint8_t* dst, size_t room, const RealmGameAttributeSet& set) {
    return WriteAttributeList(dst, room, set);
}
// The old entries are gone even when the read fails, because the body is replaced first. A caller
// with its own maximum count uses ReadAttributeList.
size_t ReadGameAttributeSet(const uint8_t* src, size_t available, RealmGameAttributeSet* set) {
    RealmSetAccess::Renew<RealmAttribute>(set);
    return ReadAttributeList(src, available, set, REALM_NO_LIMIT);
}
size_t WriteReceivedAttributeSet(uint8_t* dst, size_t room, const RealmReceivedAttributeSet& set) {
    return WriteAttributeList(dst, room, set);
}
size_t ReadReceivedAttributeSet(const uint8_t* src, size_t available, RealmReceivedAttributeSet* set) {
    RealmSetAccess::Renew<RealmAttribute>(set);
    return ReadAttributeList(src, available, set, REALM_NO_LIMIT);
}

// The flag goes out as exactly 0 or 1, but ReadTextPair takes any nonzero byte as true.
size_t WriteTextPair(uint8_t* dst, size_t room, const RealmTextPair& value) {
    Writer w{dst, room};
    w.U8(value.flag ? 1 : 0);
    w.Wide(value.text1);
    w.Wide(value.text2);
    return w.Result();
}

size_t ReadTextPair(const uint8_t* src, size_t available, RealmTextPair* out) {
    Reader r{src, available};
    uint8_t flag = 0;
    r.U8(&flag);
    if (r.ok) out->flag = flag != 0;
    r.Wide(&out->text1);
    r.Wide(&out->text2);
    return r.Result();
}

size_t WriteTextPairList(uint8_t* dst, size_t room, const RealmTextPairSet& set) {
    return WriteEntries(dst, room, set, WriteTextPair);
}
size_t ReadTextPairList(const uint8_t* src, size_t available, RealmTextPairSet* set, uint32_t maxCount) {
    return ReadEntries(src, available, set, maxCount, ReadTextPair);
}
size_t WriteTextPairSet(uint8_t* dst, size_t room, const RealmTextPairSet& set) {
    return WriteTextPairList(dst, room, set);
}
// This shape, without a maximum, is what ReadTextPairSetList passes to ReadList as its item
// reader.
size_t ReadTextPairSet(const uint8_t* src, size_t available, RealmTextPairSet* set) {
    RealmSetAccess::Renew<RealmTextPair>(set);
    return ReadTextPairList(src, available, set, REALM_NO_LIMIT);
}

size_t WriteTextNumber(uint8_t* dst, size_t room, const RealmTextNumber& value) {
    Writer w{dst, room};
    w.Wide(value.text);
    w.U32(value.number);
    return w.Result();
}

// The number's offset depends on the length of the text before it, so the two reads cannot be
// swapped.
size_t ReadTextNumber(const uint8_t* src, size_t available, RealmTextNumber* out) {
    Reader r{src, available};
    r.Wide(&out->text);
    r.U32(&out->number);
    return r.Result();
}

size_t WriteTextNumberList(uint8_t* dst, size_t room, const RealmTextNumberSet& set) {
    return WriteEntries(dst, room, set, WriteTextNumber);
}
size_t ReadTextNumberList(const uint8_t* src, size_t available, RealmTextNumberSet* set, uint32_t maxCount) {
    return ReadEntries(src, available, set, maxCount, ReadTextNumber);
}
size_t WriteTextNumberSet(uint8_t* dst, size_t room, const RealmTextNumberSet& set) {
    return WriteTextNumberList(dst, room, set);
}
size_t ReadTextNumberSet(const uint8_t* src, size_t available, RealmTextNumberSet* set) {
    RealmSetAccess::Renew<RealmTextNumber>(set);
    return ReadTextNumberList(src, available, set, REALM_NO_LIMIT);
}

// Works through the public getters; the reader is the one that needs the hidden body.
size_t WriteValueRecord(uint8_t* dst, size_t room, const RealmValueRecord& value) {
    Writer w{dst, room};
    w.Wide(value.Text());
    w.U32(value.Number());
    w.U8(value.Flag() ? 1 : 0);
    w.U16(static_cast<uint16_t>(value.Kind()));
    return w.Result();
}

size_t ReadValueRecord(const uint8_t* src, size_t available, RealmValueRecord* out) {
    // A reference to the record's own pointer, so the assignment to body below changes the record
    // itself.
    RealmValueRecord::Body*& body = RealmSetAccess::BodyOf(out);
    // Starting from a new body gives each field its default. After a failed read the record holds
    // what was decoded before the failure and defaults for the rest.
    auto* fresh = new RealmValueRecord::Body();
    delete body;
    body = fresh;
    Reader r{src, available};
    uint8_t flag = 0;
    uint16_t kind = 0;
    r.Wide(&body->text);
    r.U32(&body->number);
    r.U8(&flag);
    if (r.ok) body->flag = flag != 0;
    r.U16(&kind);
    // Only the kinds the application can give are kept; any other stays 4.
    if (r.ok && kind >= 1 && kind <= 4) body->kind = kind;
    return r.Result();
}

size_t WriteValueRecordList(uint8_t* dst, size_t room, const std::vector<RealmValueRecord>& list) {
    return WriteList(dst, room, list, WriteValueRecord);
}
size_t ReadValueRecordList(const uint8_t* src, size_t available, std::vector<RealmValueRecord>* out,
                           uint32_t maxCount) {
    return ReadList(src, available, out, maxCount, ReadValueRecord);
}
// Counts nest here: besides the list's own, each set begins with the one from WriteEntries, so an
// empty set still takes 4 bytes.
size_t WriteTextNumberSetList(uint8_t* dst, size_t room, const std::vector<RealmTextNumberSet>& list) {
    return WriteList(dst, room, list, WriteTextNumberSet);
}
// maxCount is for the number of sets; the entries inside each set are read with REALM_NO_LIMIT.
size_t ReadTextNumberSetList(const uint8_t* src, size_t available, std::vector<RealmTextNumberSet>* out,
                             uint32_t maxCount) {
    return ReadList(src, available, out, maxCount, ReadTextNumberSet);
}
size_t WriteTextPairSetList(uint8_t* dst, size_t room, const std::vector<RealmTextPairSet>& list) {
    return WriteList(dst, room, list, WriteTextPairSet);
}
size_t ReadTextPairSetList(const uint8_t* src, size_t available, std::vector<RealmTextPairSet>* out,
                           uint32_t maxCount) {
    return ReadList(src, available, out, maxCount, ReadTextPairSet);
}

}  // namespace RealmWire
