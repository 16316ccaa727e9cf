// The text listing of a realm message body: one line per value, as realmdump
// prints a captured body and realmcall prints each reply and notification it
// receives, so both show the wire the same way.
//
// A whole listing is "type", "track", "client" (a request) or "result" (a
// reply), then "field <name> <value>" and, for lists, "list <name> <count>"
// followed by one "item" (or "set") line per element. Texts are quoted; a
// byte or unit outside printable ASCII, a quote and a backslash are written
// \xNN (\uNNNN for a 16-bit unit above 0xFF). A body the library refuses
// ends with "malformed result=<code> offset=<n>", n being the bytes read
// before the fault; bytes after a request's or reply's last field are
// counted on a "trailing <n>" line. A notification of a type no handler
// takes says "handler none" after its header.
//
// The field part leaves out the header lines (type, track, client or result,
// handler none): the lines of the fields and of how the body ends.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

enum class RealmListingPart : uint8_t { Whole, Fields };

// Each appends the body's lines to out; true when the body decoded whole,
// false when it ends malformed.
bool RealmListRequest(const uint8_t* body, size_t length, std::string* out);
bool RealmListReply(const uint8_t* body, size_t length, RealmListingPart part, std::string* out);
bool RealmListNotification(const uint8_t* body, size_t length, RealmListingPart part, std::string* out);
