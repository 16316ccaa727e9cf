// Whether a text has the shape of a date and time as asctime writes it,
// "Www Mmm dd hh:mm:ss yyyy" (the day padded with a blank): the reporter's
// log and the crash log stamp their entries so.
#pragma once
#include <cstring>
#include <string>

namespace testsupport {

inline bool IsAsctime(const std::string& text) {
    const char* shape = "Aaa Aaa _9 99:99:99 9999";
    if (text.size() != strlen(shape)) return false;
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        switch (shape[i]) {
        case 'A':
            if (c < 'A' || c > 'Z') return false;
            break;
        case 'a':
            if (c < 'a' || c > 'z') return false;
            break;
        case '9':
            if (c < '0' || c > '9') return false;
            break;
        case '_':
            if (c != ' ' && (c < '0' || c > '9')) return false;
            break;
        default:
            if (c != shape[i]) return false;
        }
    }
    return true;
}

}  // namespace testsupport
