// Attribute sets, text-pair and text-number sets and value records: the
// structured values some realm messages carry, each a small value class over
// a hidden implementation that owns its entries in the order they were added.
// Copies are deep. The library stores, copies and sends keys, modes and kinds
// without giving them any meaning.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "realm/realmwire.h"

// One entry of either attribute set. Kind 0 text, 1 number, 2 number pair;
// the fields a kind does not use are 0 or empty.
struct RealmAttribute {
    uint16_t kind = 0;
    uint32_t key = 0;
    std::u16string text;
    int32_t number = 0;
    int32_t pairFirst = 0;
    int32_t pairSecond = 0;
    uint32_t mode = 0;
    virtual ~RealmAttribute() = default;
    RealmAttribute() = default;
    RealmAttribute(const RealmAttribute&) = default;
    RealmAttribute& operator=(const RealmAttribute&) = default;
    RealmAttribute(RealmAttribute&&) = default;
    RealmAttribute& operator=(RealmAttribute&&) = default;
};

struct RealmTextPair {
    bool flag = false;
    std::u16string text1;
    std::u16string text2;
    virtual ~RealmTextPair() = default;
    RealmTextPair() = default;
    RealmTextPair(const RealmTextPair&) = default;
    RealmTextPair& operator=(const RealmTextPair&) = default;
    RealmTextPair(RealmTextPair&&) = default;
    RealmTextPair& operator=(RealmTextPair&&) = default;
};

struct RealmTextNumber {
    std::u16string text;
    uint32_t number = 0;
    virtual ~RealmTextNumber() = default;
    RealmTextNumber() = default;
    RealmTextNumber(const RealmTextNumber&) = default;
    RealmTextNumber& operator=(const RealmTextNumber&) = default;
    RealmTextNumber(RealmTextNumber&&) = default;
    RealmTextNumber& operator=(RealmTextNumber&&) = default;
};

struct RealmSetAccess;

// The face shared by the four sets: entries of type E over a hidden list.
template <typename E>
class RealmEntrySet {
public:
    RealmEntrySet();
    RealmEntrySet(const RealmEntrySet& other);
    RealmEntrySet& operator=(const RealmEntrySet& other);
    virtual ~RealmEntrySet();

    size_t Count() const;
    const E& Entry(size_t index) const;

protected:
    void Append(E entry);

private:
    friend struct RealmSetAccess;
    struct Impl;
    Impl* impl_;
};

// The attributes a game is created or looked for with. Adding never replaces:
// entries sharing a key are all sent.
class RealmGameAttributeSet : public RealmEntrySet<RealmAttribute> {
public:
    void AddText(uint32_t key, const char16_t* text, uint32_t mode);
    void AddNumber(uint32_t key, int32_t number, uint32_t mode);
    void AddNumberPair(uint32_t key, int32_t first, int32_t second, uint32_t mode);
};

// A set the server sends; lookups answer from the first entry with the key.
class RealmReceivedAttributeSet : public RealmEntrySet<RealmAttribute> {
public:
    int32_t GetNumber(uint32_t key) const;
    int32_t GetPairFirst(uint32_t key) const;
    int32_t GetPairSecond(uint32_t key) const;
    // The entry's text when its kind is 0; null when it has another kind or no
    // entry has the key. Valid until the set changes or goes.
    const char16_t* GetText(uint32_t key) const;
};

class RealmTextPairSet : public RealmEntrySet<RealmTextPair> {
public:
    void Add(bool flag, const char16_t* text1, const char16_t* text2);
};

class RealmTextNumberSet : public RealmEntrySet<RealmTextNumber> {
public:
    void Add(const char16_t* text, uint32_t number);
};

// One record: text, number, flag and kind (a new one: "", 0, false, kind 4).
class RealmValueRecord {
public:
    RealmValueRecord();
    RealmValueRecord(const RealmValueRecord& other);
    RealmValueRecord& operator=(const RealmValueRecord& other);
    ~RealmValueRecord();

    void Set(const char16_t* text, uint32_t number, bool flag, uint32_t kind);
    const std::u16string& Text() const;
    uint32_t Number() const;
    bool Flag() const;
    uint32_t Kind() const;

    // Defined only inside the library.
    struct Body;

private:
    friend struct RealmSetAccess;
    Body* body_;
};

namespace RealmWire {

size_t WriteAttribute(uint8_t* dst, size_t room, const RealmAttribute& value);
size_t ReadAttribute(const uint8_t* src, size_t available, RealmAttribute* out);
size_t WriteAttributeList(uint8_t* dst, size_t room, const RealmEntrySet<RealmAttribute>& set);
size_t ReadAttributeList(const uint8_t* src, size_t available, RealmEntrySet<RealmAttribute>* set, uint32_t maxCount);
size_t WriteGameAttributeSet(uint8_t* dst, size_t room, const RealmGameAttributeSet& set);
size_t ReadGameAttributeSet(const uint8_t* src, size_t available, RealmGameAttributeSet* set);
size_t WriteReceivedAttributeSet(uint8_t* dst, size_t room, const RealmReceivedAttributeSet& set);
size_t ReadReceivedAttributeSet(const uint8_t* src, size_t available, RealmReceivedAttributeSet* set);

size_t WriteTextPair(uint8_t* dst, size_t room, const RealmTextPair& value);
size_t ReadTextPair(const uint8_t* src, size_t available, RealmTextPair* out);
size_t WriteTextPairList(uint8_t* dst, size_t room, const RealmTextPairSet& set);
size_t ReadTextPairList(const uint8_t* src, size_t available, RealmTextPairSet* set, uint32_t maxCount);
size_t WriteTextPairSet(uint8_t* dst, size_t room, const RealmTextPairSet& set);
size_t ReadTextPairSet(const uint8_t* src, size_t available, RealmTextPairSet* set);

size_t WriteTextNumber(uint8_t* dst, size_t room, const RealmTextNumber& value);
size_t ReadTextNumber(const uint8_t* src, size_t available, RealmTextNumber* out);
size_t WriteTextNumberList(uint8_t* dst, size_t room, const RealmTextNumberSet& set);
size_t ReadTextNumberList(const uint8_t* src, size_t available, RealmTextNumberSet* set, uint32_t maxCount);
size_t WriteTextNumberSet(uint8_t* dst, size_t room, const RealmTextNumberSet& set);
size_t ReadTextNumberSet(const uint8_t* src, size_t available, RealmTextNumberSet* set);

size_t WriteValueRecord(uint8_t* dst, size_t room, const RealmValueRecord& value);
size_t ReadValueRecord(const uint8_t* src, size_t available, RealmValueRecord* out);

// Lists of records and of sets (the count, then each item back to back). The
// readers follow the list rule and serve decoding captured requests.
size_t WriteValueRecordList(uint8_t* dst, size_t room, const std::vector<RealmValueRecord>& list);
size_t ReadValueRecordList(const uint8_t* src, size_t available, std::vector<RealmValueRecord>* out, uint32_t maxCount);
size_t WriteTextNumberSetList(uint8_t* dst, size_t room, const std::vector<RealmTextNumberSet>& list);
size_t ReadTextNumberSetList(const uint8_t* src, size_t available, std::vector<RealmTextNumberSet>* out,
                             uint32_t maxCount);
size_t WriteTextPairSetList(uint8_t* dst, size_t room, const std::vector<RealmTextPairSet>& list);
size_t ReadTextPairSetList(const uint8_t* src, size_t available, std::vector<RealmTextPairSet>* out, uint32_t maxCount);

}  // namespace RealmWire
