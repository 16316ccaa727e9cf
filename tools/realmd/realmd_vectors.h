// realmd's check of the committed message vectors with its own codec.
//
// The server reads requests and writes replies and notifications with the
// small In/Out codec of realmd_server.h, written apart from the client
// library. The layouts below are the ones its handlers use; checking them
// against the vectors (each a body and its field listing) shows the server
// and the vectors agree without trusting the library's encoder.
#pragma once

#include <cctype>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/realmd/realmd_server.h"

namespace realmd {

// One code a field: W 16-bit text, B 8-bit text, 1/2/4 unsigned of that many
// bytes, A game attribute set (its count), L list of 16-bit texts, N list of
// u32 numbers, -/ an absent part (nothing).
struct Layout {
    const char* kind;  // "request", "reply" or "notification"
    int type;
    const char* fields;
};

// What realmd reads (requests) and writes (replies, notifications).
inline const std::vector<Layout>& Layouts() {
    static const std::vector<Layout> layouts = {
        {"request", 67, "4"},        {"request", 39, "B4"},
        {"request", 6, "WWWWW"},     {"request", 22, "WW"},
        {"request", 66, "BB"},       {"request", 14, "W"},
        {"request", 36, "W"},        {"request", 23, "W"},
        {"request", 1, "WW"},        {"request", 28, "WW"},
        {"request", 12, "WW"},       {"request", 21, "WW"},
        {"request", 34, "WWW"},      {"request", 33, "WWW"},
        {"request", 10, "W2444WAW"}, {"request", 24, "W2444A144"},
        {"request", 5, "W"},         {"reply", 67, "B4"},
        {"reply", 39, "B"},          {"reply", 6, "W"},
        {"reply", 22, "WW"},         {"reply", 66, "W"},
        {"reply", 14, "LLNN"},       {"reply", 36, ""},
        {"reply", 23, ""},           {"reply", 1, ""},
        {"reply", 28, ""},           {"reply", 12, "WWLL"},
        {"reply", 21, ""},           {"reply", 34, ""},
        {"reply", 33, ""},           {"reply", 10, "B4"},
        {"reply", 24, "LLLN"},       {"reply", 5, ""},
        {"notification", 46, "WW"},  {"notification", 47, "W1"},
        {"notification", 48, "WW"},  {"notification", 51, "WW"},
        {"notification", 61, "WWW"},
    };
    return layouts;
}

// A vector's listing reduced to its values in order: each field's value, and
// for a list its count followed by its items (attribute sets: the count only).
struct Listing {
    uint32_t type = 0, track = 0, third = 0;  // third: client id or result
    std::vector<std::string> values;
};

// "abc\xE9\uD83D" -> the code units it names (each \xNN or \uNNNN one unit).
inline std::u16string Unquote(const std::string& q) {
    std::u16string s;
    for (size_t i = 1; i + 1 < q.size(); i++) {
        if (q[i] == '\\' && i + 3 < q.size() && q[i + 1] == 'x') {
            s.push_back(static_cast<char16_t>(std::stoul(q.substr(i + 2, 2), nullptr, 16)));
            i += 3;
        } else if (q[i] == '\\' && i + 5 < q.size() && q[i + 1] == 'u') {
            s.push_back(static_cast<char16_t>(std::stoul(q.substr(i + 2, 4), nullptr, 16)));
            i += 5;
        } else if (q[i] == '\\' && i + 2 < q.size()) {
            s.push_back(static_cast<char16_t>(static_cast<uint8_t>(q[++i])));
        } else {
            s.push_back(static_cast<char16_t>(static_cast<uint8_t>(q[i])));
        }
    }
    return s;
}

// The value as a comparable token: texts as their code units in hex, numbers
// as unsigned 32-bit decimals (the listing shows some numbers signed).
inline std::string Token(const std::string& value) {
    if (!value.empty() && value[0] == '"') {
        std::string t = "t:";
        for (char16_t c : Unquote(value)) t += std::to_string(static_cast<unsigned>(c)) + ",";
        return t;
    }
    return "n:" + std::to_string(static_cast<uint32_t>(std::stoll(value)));
}
inline std::string Token(const std::u16string& s) {
    std::string t = "t:";
    for (char16_t c : s) t += std::to_string(static_cast<unsigned>(c)) + ",";
    return t;
}
inline std::string Token(const std::string& bytes, bool) {
    std::string t = "t:";
    for (char c : bytes) t += std::to_string(static_cast<unsigned>(static_cast<uint8_t>(c))) + ",";
    return t;
}
inline std::string Token(uint32_t n) { return "n:" + std::to_string(n); }

inline bool ReadListing(const std::string& path, Listing* out) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string head, name;
        words >> head;
        if (head == "type") {
            words >> out->type;
        } else if (head == "track") {
            words >> out->track;
        } else if (head == "client" || head == "result") {
            words >> out->third;
        } else if (head == "field") {
            words >> name;
            std::string rest;
            std::getline(words, rest);
            out->values.push_back(Token(rest.substr(rest.find_first_not_of(' '))));
        } else if (head == "list") {
            uint32_t count = 0;
            words >> name >> count;
            out->values.push_back(Token(count));
        } else if (head == "item") {
            std::string rest;
            std::getline(words, rest);
            rest = rest.substr(rest.find_first_not_of(' '));
            if (rest.rfind("kind=", 0) == 0) continue;  // an attribute: realmd skips its fields
            out->values.push_back(Token(rest));
        } else {
            return false;  // "malformed" and the like: not a well-formed vector
        }
    }
    return true;
}

inline std::vector<uint8_t> ReadHexFile(const std::string& path) {
    std::ifstream in(path);
    std::string word;
    std::vector<uint8_t> out;
    while (in >> word) out.push_back(static_cast<uint8_t>(std::stoul(word, nullptr, 16)));
    return out;
}

// Reads a body by its layout with realmd's In; false when it does not fit
// exactly (cut short or bytes left over).
inline bool Decode(const std::vector<uint8_t>& body, const Layout& layout, Listing* out) {
    In in{body.data(), body.size()};
    out->type = in.u16();
    out->track = in.u32();
    if (std::string(layout.kind) != "notification") out->third = in.u32();
    for (const char* f = layout.fields; *f; f++) {
        switch (*f) {
        case 'W': out->values.push_back(Token(in.wide())); break;
        case 'B': out->values.push_back(Token(in.bytes(), true)); break;
        case '1': out->values.push_back(Token(in.u8())); break;
        case '2': out->values.push_back(Token(in.u16())); break;
        case '4': out->values.push_back(Token(in.u32())); break;
        case 'A': {
            In probe = in;
            out->values.push_back(Token(probe.u32()));
            in.skipAttributes();
            break;
        }
        case 'L': {
            In probe = in;
            uint32_t n = probe.u32();
            out->values.push_back(Token(n));
            in.u32();
            for (uint32_t i = 0; in.ok && i < n; i++) out->values.push_back(Token(in.wide()));
            break;
        }
        case 'N': {
            uint32_t n = in.u32();
            out->values.push_back(Token(n));
            for (uint32_t i = 0; in.ok && i < n; i++) out->values.push_back(Token(in.u32()));
            break;
        }
        default: return false;
        }
    }
    return in.ok && in.at == body.size();
}

// Writes a listing's values by a layout with realmd's Out.
inline std::vector<uint8_t> Encode(const Listing& l, const Layout& layout, bool* ok) {
    Out o;
    o.u16(l.type).u32(l.track);
    if (std::string(layout.kind) != "notification") o.u32(l.third);
    size_t at = 0;
    auto next = [&]() -> std::string {
        if (at >= l.values.size()) {
            *ok = false;
            return "n:0";
        }
        return l.values[at++];
    };
    auto units = [](const std::string& token) {
        std::u16string s;
        std::istringstream in(token.substr(2));
        std::string unit;
        while (std::getline(in, unit, ','))
            if (!unit.empty()) s.push_back(static_cast<char16_t>(std::stoul(unit)));
        return s;
    };
    auto number = [](const std::string& token) { return static_cast<uint32_t>(std::stoul(token.substr(2))); };
    for (const char* f = layout.fields; *ok && *f; f++) {
        switch (*f) {
        case 'W': o.wide(units(next())); break;
        case 'B': {
            std::u16string s = units(next());
            o.bytes(std::string(s.begin(), s.end()));
            break;
        }
        case '1': o.u8(number(next())); break;
        case '2': o.u16(number(next())); break;
        case '4': o.u32(number(next())); break;
        case 'L': {
            uint32_t n = number(next());
            std::vector<std::u16string> list;
            for (uint32_t i = 0; i < n; i++) list.push_back(units(next()));
            o.wideList(list);
            break;
        }
        case 'N': {
            uint32_t n = number(next());
            o.u32(n);
            for (uint32_t i = 0; i < n; i++) o.u32(number(next()));
            break;
        }
        default: *ok = false;  // realmd writes no attribute sets
        }
    }
    if (at != l.values.size()) *ok = false;
    return o.b;
}

// Checks every vector of the layouts' types in folder (with a trailing '/'):
// requests decode to their listing's values, replies and notifications are
// written byte for byte from theirs, and each cut vector is refused. Returns
// the faults found, one a line (empty when all agree).
inline std::string CheckVectors(const std::string& folder, size_t* checked = nullptr) {
    std::string faults;
    size_t count = 0;
    for (const Layout& layout : Layouts()) {
        std::string base = folder + layout.kind + "-" + std::to_string(layout.type);
        Listing want;
        std::vector<uint8_t> body = ReadHexFile(base + ".hex");
        if (body.empty() || !ReadListing(base + ".txt", &want)) {
            faults += base + ": missing or unreadable\n";
            continue;
        }
        if (std::string(layout.kind) == "request") {
            Listing got;
            if (!Decode(body, layout, &got)) faults += base + ": does not decode exactly\n";
            if (got.type != want.type || got.track != want.track || got.third != want.third ||
                got.values != want.values)
                faults += base + ": decoded fields differ from the listing\n";
        } else {
            bool ok = true;
            if (Encode(want, layout, &ok) != body || !ok) faults += base + ": written bytes differ\n";
            std::vector<uint8_t> cut = ReadHexFile(base + "-cut.hex");
            Listing ignored;
            if (!cut.empty() && Decode(cut, layout, &ignored)) faults += base + "-cut: decodes though cut\n";
        }
        count++;
    }
    if (checked) *checked = count;
    return faults;
}

}  // namespace realmd
