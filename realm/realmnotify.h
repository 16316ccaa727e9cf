// Realm notifications: frames with track ID 0 that answer no request (chat
// lines, members coming and going, a friend's status, discovered games). The
// connection builds one object from the payload (the body after type and
// track ID), hands its handler slot the values, and destroys it.
//
// No notification is refused: a field that cannot be read keeps its empty
// value (0, false, empty text or list) and the next field is read from the
// start of the payload again, as the server's peers have always read them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "realm/realmmessage.h"
#include "realm/realmreply.h"

constexpr size_t REALM_NOTIFICATION_HEADER_SIZE = 6;

class RealmNotification : public RealmMessage {
public:
    RealmNotification(uint16_t type, const uint8_t* payload, size_t length);
    // Not copied: the handler arrays point into the object's own lists.
    RealmNotification(const RealmNotification&) = delete;
    RealmNotification& operator=(const RealmNotification&) = delete;
    ~RealmNotification() override;

    // Null for a type no handler slot takes (it is then delivered nowhere).
    const RealmLayout* Layout() const { return layout_; }
    size_t FieldCount() const { return fields_.size(); }
    const RealmField& Field(size_t index) const { return fields_[index]; }
    // Whether a field failed, and the running offset it was read at.
    bool Short() const { return short_; }
    size_t FirstFailureAt() const { return firstFailureAt_; }

    void HandlerValues(RealmArgs* out) const;

private:
    const RealmLayout* layout_;
    std::vector<RealmField> fields_;
    bool short_ = false;
    size_t firstFailureAt_ = 0;
};

const char* RealmNotificationHandler(uint16_t type);
