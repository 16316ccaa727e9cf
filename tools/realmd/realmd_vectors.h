// realmd's check of the committed message vectors with its own codec.
//
// The server reads requests and writes replies and notifications with the
// small In/Out codec of realmd_server.h, written apart from the client
// library, through its table of layouts (kLayouts) and the payload reader
// and writer its handlers use. Checking that table and those functions
// against the vectors (each a body and its field listing) shows the server
// and the vectors agree without trusting the library's encoder, and a layout
// changed for the handlers is a layout changed here.
#pragma once

#include <cctype>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/realmd/realmd_server.h"

namespace realmd {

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

// The values as listing tokens: numbers, texts, and for a list its count
// followed by its items (an attribute set: its count only).
inline void Tokens(const Values& values, std::vector<std::string>* out) {
    for (const Value& v : values) {
        switch (v.code) {
        case 'W': out->push_back(Token(v.wide)); break;
        case 'B': out->push_back(Token(v.bytes, true)); break;
        case 'L':
            out->push_back(Token(static_cast<uint32_t>(v.list.size())));
            for (const std::u16string& s : v.list) out->push_back(Token(s));
            break;
        case 'N':
            out->push_back(Token(static_cast<uint32_t>(v.numbers.size())));
            for (uint32_t n : v.numbers) out->push_back(Token(n));
            break;
        default: out->push_back(Token(v.number));
        }
    }
}

// Reads a body by its layout as the server's handlers do; false when it does
// not fit exactly (cut short or bytes left over).
inline bool Decode(const std::vector<uint8_t>& body, const Layout& layout, Listing* out) {
    In in{body.data(), body.size()};
    out->type = in.u16();
    out->track = in.u32();
    if (std::string(layout.kind) != "notification") out->third = in.u32();
    Values values;
    bool ok = in.ok && ReadPayload(in, layout.fields, &values);
    Tokens(values, &out->values);
    return ok;
}

// Writes a listing's values by a layout as the server's handlers do.
inline std::vector<uint8_t> Encode(const Listing& l, const Layout& layout, bool* ok) {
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
    Values values;
    for (const char* f = layout.fields; *ok && *f; f++) {
        switch (*f) {
        case 'W': values.push_back(Wide(units(next()))); break;
        case 'B': {
            std::u16string s = units(next());
            values.push_back(Bytes(std::string(s.begin(), s.end())));
            break;
        }
        case 'L': {
            uint32_t n = number(next());
            std::vector<std::u16string> list;
            for (uint32_t i = 0; *ok && i < n; i++) list.push_back(units(next()));
            values.push_back(List(std::move(list)));
            break;
        }
        case 'N': {
            uint32_t n = number(next());
            std::vector<uint32_t> numbers;
            for (uint32_t i = 0; *ok && i < n; i++) numbers.push_back(number(next()));
            values.push_back(Numbers(std::move(numbers)));
            break;
        }
        default: values.push_back(Num(number(next())));
        }
    }
    if (at != l.values.size()) *ok = false;
    Out o;
    o.u16(l.type).u32(l.track);
    if (std::string(layout.kind) != "notification") o.u32(l.third);
    if (*ok && !WritePayload(layout.fields, values, &o)) *ok = false;
    return o.b;
}

// Checks every vector of the layouts' types in folder (with a trailing '/'):
// requests decode to their listing's values, replies and notifications are
// written byte for byte from theirs, and each cut vector is refused. Returns
// the faults found, one a line (empty when all agree).
inline std::string CheckVectors(const std::string& folder, size_t* checked = nullptr) {
    std::string faults;
    size_t count = 0;
    for (const Layout& layout : kLayouts) {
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
