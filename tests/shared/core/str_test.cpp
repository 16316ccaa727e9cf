/*
 * Checks the bounded string helpers: copying, appending, formatting, code page conversion and
 * searching. Most tests run a table of inputs through one function and compare the text left in
 * the destination and the returned count, whose meaning differs from function to function. Where
 * writing past the end is the danger, the destination is a Guarded buffer whose trailing bytes
 * must survive the call. Wide text is built and read back by two small helpers, so that
 * expectations can be written as plain literals. Formatting that exceeds the internal work buffer
 * is observed through a report capture that has to exist before the call.
 */
#include "shared/core/str.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "shared/core/util.h"
#include "support/report_capture.h"

namespace {

constexpr char kCanary = '#';

// A destination of `size` characters followed by canary bytes that must survive.
struct Guarded {
    // Round brackets matter here: braces would build a vector of two characters. The usable part
    // is filled with a non-zero character, so a forgotten terminator shows up as wrong text
    // instead of being hidden by zeros.
    explicit Guarded(int size, char fill = 'x') : bytes((size_t)size + 8, kCanary), size(size) {
        std::fill(bytes.begin(), bytes.begin() + size, fill);
    }
    char* data() { return bytes.data(); }
    // Looks only at the eight bytes after `size`; a write further out than that would go unseen.
    bool Intact() const {
        for (size_t i = (size_t)size; i < bytes.size(); i++)
            if (bytes[i] != kCanary) return false;
        return true;
    }
    std::vector<char> bytes;
    int size;
};

// Goes through unsigned char so that a byte above 0x7F is not sign-extended into 0xFFxx. The
// closing zero is part of the vector, which makes data() a terminated string.
std::vector<wchar16> Wide(const char* ascii) {
    std::vector<wchar16> w;
    for (const char* p = ascii; *p; p++) w.push_back((unsigned char)*p);
    w.push_back(0);
    return w;
}

// Keeps the low byte of each character, so it suits ASCII text only, and it runs until a zero is
// found.
std::string Narrow(const wchar16* w) {
    std::string s;
    for (; *w; w++) s += (char)*w;
    return s;
}

}  // namespace

// The result counts the terminator: "abcdef" into 4 gives "abc" and 4, and an empty source gives
// 1. A null source gives 0, yet the destination is still made an empty string.
TEST(StrSafeCopy, CopiesWholeOrCutsAndTerminates) {
    struct Case {
        const char* src;
        int size;
        const char* expected;
        int result;
    } cases[] = {
        {"abcdef", 4, "abc", 4}, {"abc", 4, "abc", 4}, {"abc", 10, "abc", 4},
        {"", 5, "", 1},          {"abc", 1, "", 1},    {nullptr, 5, "", 0},
    };
    for (const Case& c : cases) {
        Guarded dest(c.size);
        EXPECT_EQ(str_SafeCopy(dest.data(), c.src, c.size), c.result) << (c.src ? c.src : "null");
        EXPECT_STREQ(dest.data(), c.expected);
        EXPECT_TRUE(dest.Intact());
    }
}

// With no room at all not even a terminator may be written, so the old text must stay. A negative
// size is treated like zero and must not turn into a huge unsigned count.
TEST(StrSafeCopy, SizeZeroAndNullDestinationWriteNothing) {
    char dest[4] = {'z', 'z', 'z', 0};
    EXPECT_EQ(str_SafeCopy(dest, "abc", 0), 0);
    EXPECT_STREQ(dest, "zzz");
    EXPECT_EQ(str_SafeCopy(dest, "abc", -3), 0);
    EXPECT_STREQ(dest, "zzz");
    EXPECT_EQ(str_SafeCopy(nullptr, "abc", 4), 0);
}

TEST(StrSafeCopy, PaddedZeroFillsTheRest) {
    Guarded dest(8, 'x');
    // The result is still the copied length with its terminator, 2 + 1, and not the eight bytes
    // written.
    EXPECT_EQ(str_SafeCopyPadded(dest.data(), "ab", 8), 3);
    // Both strings are built with an explicit length, since a comparison of C strings would stop
    // at the first zero and never see the padding.
    EXPECT_EQ(std::string(dest.data(), 8), std::string("ab\0\0\0\0\0\0", 8));
    EXPECT_TRUE(dest.Intact());

    Guarded cut(4, 'x');
    EXPECT_EQ(str_SafeCopyPadded(cut.data(), "abcdef", 4), 4);
    EXPECT_EQ(std::string(cut.data(), 4), std::string("abc\0", 4));
    EXPECT_TRUE(cut.Intact());
}

TEST(StrSafeCopy, WideCopiesAndCuts) {
    auto src = Wide("abcdef");
    wchar16 dest[5] = {9, 9, 9, 9, 9};
    // Sizes are in characters, not bytes: a byte count of 4 would leave room for only two 16-bit
    // units.
    EXPECT_EQ(str_SafeCopyW(dest, src.data(), 4), 4);
    EXPECT_EQ(Narrow(dest), "abc");
    EXPECT_EQ(dest[4], 9);  // past the size: untouched
    EXPECT_EQ(str_SafeCopyW(dest, src.data(), 0), 0);
    EXPECT_EQ(str_SafeCopyW(dest, nullptr, 4), 0);
    EXPECT_EQ(dest[0], 0);
}

// The result is not the number of characters added. When all fits it is the length the destination
// had before, which is why "ab" + "" gives 2; when cut it is the size less that length, so "ab" +
// "cdef" in 5 gives 3 although only two characters went in.
TEST(StrSafeCat, AppendsWholeOrCuts) {
    struct Case {
        const char* start;
        const char* src;
        int size;
        const char* expected;
        int result;
    } cases[] = {
        {"ab", "cd", 10, "abcd", 2},   // fits with room to spare
        {"ab", "cd", 5, "abcd", 2},    // fits exactly, terminator included
        {"ab", "cdef", 5, "abcd", 3},  // cut: size - previous length
        {"abcd", "x", 5, "abcd", 1},   // destination already fills the size
        {"", "xyz", 3, "xy", 3},      {"ab", "", 3, "ab", 2},
    };
    for (const Case& c : cases) {
        Guarded dest(c.size);
        str_SafeCopy(dest.data(), c.start, c.size);
        EXPECT_EQ(str_SafeCat(dest.data(), c.src, c.size), c.result) << c.start << "+" << c.src;
        EXPECT_STREQ(dest.data(), c.expected);
        EXPECT_TRUE(dest.Intact());
    }
}

TEST(StrSafeCat, NullsAndUnterminatedDestination) {
    char dest[8] = "ab";
    EXPECT_EQ(str_SafeCat(dest, nullptr, 8), 0);
    EXPECT_EQ(str_SafeCat(nullptr, "x", 8), 0);
    EXPECT_STREQ(dest, "ab");
    // No terminator within the size: nothing may be appended past it.
    Guarded full(4, 'q');
    // The search for the end has to stop at the size. The four characters stay as they were and
    // the result is 0, which tells this from a cut.
    EXPECT_EQ(str_SafeCat(full.data(), "zz", 4), 0);
    EXPECT_EQ(std::string(full.data(), 4), "qqqq");
    EXPECT_TRUE(full.Intact());
}

TEST(StrSafeCat, WideAppendsWholeOrCuts) {
    wchar16 dest[6] = {'a', 'b', 0, 9, 9, 9};
    auto cd = Wide("cd");
    EXPECT_EQ(str_SafeCatW(dest, cd.data(), 5), 2);
    EXPECT_EQ(Narrow(dest), "abcd");
    auto more = Wide("xyz");
    // "abcd" and its terminator already fill the five characters, so nothing is added and the
    // result is 5 - 4 = 1.
    EXPECT_EQ(str_SafeCatW(dest, more.data(), 5), 1);
    EXPECT_EQ(Narrow(dest), "abcd");
    EXPECT_EQ(dest[5], 9);
    wchar16 small[4] = {'a', 0, 9, 9};
    // One character fits before the terminator, while the result is 3 - 1 = 2.
    EXPECT_EQ(str_SafeCatW(small, more.data(), 3), 2);
    EXPECT_EQ(Narrow(small), "ax");
    EXPECT_EQ(small[3], 9);
}

TEST(StrFormat, SharedBufferCutTo259) {
    std::string longText(400, 'k');
    const char* out = str_Format("%s!", longText.c_str());
    // The buffer holds 260 characters with the terminator, so 142 of the 401 formatted ones are
    // lost, the exclamation mark among them.
    EXPECT_EQ(strlen(out), 259u);
    EXPECT_STREQ(str_Format("%d-%s", 7, "x"), "7-x");
    // Compares the pointers, not the text. A caller that needs a result beyond the next call must
    // copy it first.
    EXPECT_EQ(str_Format("a"), str_Format("b"));  // one buffer, overwritten
}

TEST(StrSafeSprintf, PercentSignsAreDeliveredUnchanged) {
    char dest[32];
    // The count leaves the terminator out, unlike that of str_SafeCopy. The percent signs arrive
    // through an argument and so are not read as markers a second time.
    EXPECT_EQ(str_SafeSprintf(dest, sizeof dest, "%s", "100% %d %s"), 10);
    EXPECT_STREQ(dest, "100% %d %s");
    EXPECT_EQ(str_SafeSprintf(dest, sizeof dest, "50%%"), 3);
    EXPECT_STREQ(dest, "50%");
}

TEST(StrSafeSprintf, CutsToTheDestination) {
    Guarded dest(6);
    // Gives the length that was really stored; snprintf would return 10 here, the length before
    // the cut.
    EXPECT_EQ(str_SafeSprintf(dest.data(), 6, "%s", "abcdefghij"), 5);
    EXPECT_STREQ(dest.data(), "abcde");
    EXPECT_TRUE(dest.Intact());
    EXPECT_EQ(str_SafeSprintf(nullptr, 6, "%s", "abc"), 0);
}

TEST(StrSafeSprintf, OverflowOfTheWorkBufferIsReportedAndCut) {
    std::string huge(5000, 'h');
    // Larger than the text, so that the cut can only come from the 4096-byte work buffer and not
    // from the destination.
    std::vector<char> dest(6000, kCanary);
    testsupport::ReportCapture reports;
    int n = str_SafeSprintf(dest.data(), (int)dest.size(), "%s", huge.c_str());
    EXPECT_TRUE(reports.Saw("str_SafeSprintf(): Buffer Overflow!", 1));
    EXPECT_EQ(n, 4095);
    EXPECT_EQ(strlen(dest.data()), 4095u);
    EXPECT_EQ(std::string(dest.data(), 4095), huge.substr(0, 4095));
}

TEST(StrSafeSprintf, TextThatFitsIsNotReported) {
    // The longest text that fits the work buffer: 4095 characters and the terminator. One more
    // would be an overflow.
    std::string big(4095, 'b');
    std::vector<char> dest(5000);
    testsupport::ReportCapture reports;
    EXPECT_EQ(str_SafeSprintf(dest.data(), (int)dest.size(), "%s", big.c_str()), 4095);
    EXPECT_FALSE(reports.SawAny());
}

TEST(StrFormatPositional, ReplacesMarkersByNumber) {
    struct Case {
        const char* text;
        // Both arguments are passed in every case; this count alone decides which markers may be
        // filled.
        int argCount;
        const char* expected;
    } cases[] = {
        {"%2 %1", 2, "second first"},
        {"%1%1", 1, "firstfirst"},
        {"100% sure, %1", 2, "100% sure, first"},
        {"%0 and %a stay", 2, "%0 and %a stay"},
        {"%%1", 1, "%first"},
        {"ends with %", 1, "ends with %"},
        {"%3 beyond", 2, "%3 beyond"},  // a marker without its argument stays as text
        {"%9 %1", 0, "%9 %1"},
        {"", 2, ""},
    };
    for (const Case& c : cases) {
        char dest[64];
        // Success is 0 here, not a length. A doubled percent sign is no escape either: in "%%1"
        // the first sign stays as text and "%1" is replaced, giving "%first".
        EXPECT_EQ(str_FormatPositional(dest, sizeof dest, c.text, c.argCount, "first", "second"), 0);
        EXPECT_STREQ(dest, c.expected) << c.text;
    }
}

TEST(StrFormatPositional, AllNineMarkersAndNullArguments) {
    char dest[64];
    // The markers run backwards, so arguments taken in order of appearance would give "123456789"
    // instead.
    str_FormatPositional(dest, sizeof dest, "%9%8%7%6%5%4%3%2%1", 9, "1", "2", "3", "4", "5", "6", "7", "8", "9");
    EXPECT_STREQ(dest, "987654321");
    str_FormatPositional(dest, sizeof dest, "[%1]", 1, (const char*)nullptr);
    EXPECT_STREQ(dest, "[]");
    str_FormatPositional(dest, sizeof dest, nullptr, 0);
    EXPECT_STREQ(dest, "");
    EXPECT_EQ(str_FormatPositional(nullptr, 8, "x", 0), 0);
}

TEST(StrFormatPositional, CutsToTheSize) {
    Guarded dest(8);
    // The cut falls inside the argument: "ab" and five digits make seven characters, the eighth is
    // the terminator, and "cd" is never reached.
    str_FormatPositional(dest.data(), 8, "ab%1cd", 1, "0123456789");
    EXPECT_STREQ(dest.data(), "ab01234");
    EXPECT_TRUE(dest.Intact());
    Guarded small(4);
    str_FormatPositional(small.data(), 4, "abcdef", 0);
    EXPECT_STREQ(small.data(), "abc");
    EXPECT_TRUE(small.Intact());
}

TEST(StrFormatPositional, LongPlainRunsAreKept) {
    // Plain text longer than any work buffer between markers.
    std::string run(6000, 'r');
    std::string text = run + "%1" + run;
    std::vector<char> dest(20000);
    // The result is 12,001 characters long, well within the destination, so any loss would come
    // from the function itself.
    str_FormatPositional(dest.data(), (int)dest.size(), text.c_str(), 1, "X");
    EXPECT_EQ(std::string(dest.data()), run + "X" + run);
}

TEST(StrConversions, WideRoundTripThroughTheCodePage) {
    // Windows-1252: the euro sign, an e acute and a left double quote.
    const char text[] = "a\x80\xE9\x93z";
    wchar16 wide[8];
    // Five characters and the terminator. Each byte becomes one 16-bit unit, but not by widening
    // alone: 0x80 must become 0x20AC.
    EXPECT_EQ(str_ToWide(wide, text, 8), 6);
    EXPECT_EQ(wide[1], 0x20AC);
    EXPECT_EQ(wide[2], 0x00E9);
    EXPECT_EQ(wide[3], 0x201C);
    EXPECT_EQ(wide[5], 0);
    char back[8];
    EXPECT_EQ(str_ToNarrow(back, wide, 8), 6);
    EXPECT_STREQ(back, text);
}

TEST(StrConversions, TooSmallNullAndUnmappable) {
    wchar16 wide[8] = {7, 7, 7, 7, 7, 7, 7, 7};
    // Unlike str_SafeCopy, a conversion that does not fit is not cut: it returns 0 and leaves an
    // empty string.
    EXPECT_EQ(str_ToWide(wide, "abcd", 3), 0);  // below the source's length
    EXPECT_EQ(wide[0], 0);
    EXPECT_EQ(str_ToWide(wide, "abcd", 4), 0);  // no room for the terminator
    EXPECT_EQ(str_ToWide(wide, "abcd", 5), 5);
    // A null source counts as an empty string, so the 1 is the terminator.
    EXPECT_EQ(str_ToWide(wide, nullptr, 5), 1);
    EXPECT_EQ(wide[0], 0);
    EXPECT_EQ(str_ToWide(nullptr, "a", 5), 0);
    EXPECT_EQ(str_ToWide(wide, "a", 0), 0);

    const wchar16 cjk[] = {'x', 0x4E2D, 0xD83D, 0xDE00, 0};
    char narrow[8];
    // The surrogate pair is one character and yields one question mark, so the count is x, two
    // marks and the terminator.
    EXPECT_EQ(str_ToNarrow(narrow, cjk, 8), 4);
    EXPECT_STREQ(narrow, "x??");
    EXPECT_EQ(str_ToNarrow(narrow, cjk, 2), 0);
    EXPECT_STREQ(narrow, "");
    EXPECT_EQ(str_ToNarrow(narrow, nullptr, 2), 1);
}

TEST(StrConversions, ExplicitLengths) {
    const char* text = "hello";
    wchar16 wide[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    EXPECT_EQ(util_AnsiToWide(text, 3, wide, 8), 3);  // no terminator with an explicit length
    EXPECT_EQ(wide[2], 'l');
    EXPECT_EQ(wide[3], 9);
    // A length of -1 means up to and including the terminator; five letters give 6.
    EXPECT_EQ(util_AnsiToWide(text, -1, nullptr, 0), 6);  // size query
    // Leaves "hello" in `wide`, which the narrowing calls below read.
    EXPECT_EQ(util_AnsiToWideText(text, -1, wide, 8), 6);
    char narrow[8] = "zzzzzzz";
    EXPECT_EQ(util_WideToAnsi(wide, 2, narrow, 8), 2);
    // Only two characters were written; the z's after them show that no terminator was added.
    EXPECT_EQ(std::string(narrow), "hezzzzz");
    EXPECT_EQ(util_WideToAnsiText(wide, -1, narrow, 8), 6);
    EXPECT_STREQ(narrow, "hello");
    EXPECT_EQ(util_WideToAnsi(wide, -1, narrow, 3), 0);

    char copy[8] = "zzzzzzz";
    EXPECT_EQ(util_AnsiToAnsi("abc", 2, copy), 2);
    EXPECT_EQ(std::string(copy), "abzzzzz");
    // Here the terminator is written but not counted, whereas the wide conversions above count it:
    // 3 for "abc" against 6 for "hello".
    EXPECT_EQ(util_AnsiToAnsiText("abc", -1, copy), 3);
    EXPECT_STREQ(copy, "abc");
}

TEST(StrFindNoCase, FindsIgnoringAsciiCase) {
    const char* text = "Hello World";
    struct Case {
        const char* text;
        const char* pattern;
        int position;  // -1: not found
    } cases[] = {
        {text, "WORLD", 6}, {text, "lo w", 3}, {text, "", 0},       {text, "worlds", -1},
        {"", "", -1},       {"", "a", -1},     {text, nullptr, -1}, {nullptr, "a", -1},
    };
    for (const Case& c : cases) {
        // The result points into the searched text itself, so the check compares addresses. An
        // empty pattern matches at the start of a text, but an empty text yields null even for an
        // empty pattern.
        const char* found = str_FindNoCase(c.text, c.pattern);
        if (c.position < 0)
            EXPECT_EQ(found, nullptr) << (c.pattern ? c.pattern : "null");
        else
            EXPECT_EQ(found, c.text + c.position) << c.pattern;
    }
}

// The text is scanned for its first %s and its first %d or %i, and a doubled percent sign becomes
// one. Anything else, such as %n, is copied as it stands, so a data text can never make the
// function read an argument that was not passed. A null name fills in as nothing.
TEST(StrFormatDataText, FillsOneNameAndOneNumberWithoutUsingTheTextAsAFormat) {
    struct Case {
        const char* text;
        const char* name;
        int number;
        const char* expected;
    } cases[] = {
        {"%s was defeated.", "Red", 0, "Red was defeated."},
        {"Network error %d.", nullptr, 42, "Network error 42."},
        {"Unable to join (%i).", nullptr, -7, "Unable to join (-7)."},
        {"%s and %s: %n %x 100%%", "A", 3, "A and %s: %n %x 100%"},  // only the first of each is filled
        {"no markers", "A", 3, "no markers"},
        {"%s", nullptr, 0, ""},
        {"trailing %", "A", 0, "trailing %"},
    };
    for (const Case& c : cases) {
        char out[64];
        str_FormatDataText(out, sizeof out, c.text, c.name, c.number);
        EXPECT_STREQ(out, c.expected) << c.text;
    }
    char small[6];
    // The result is the stored length without the terminator: five characters in a buffer of six.
    EXPECT_EQ(str_FormatDataText(small, sizeof small, "%s was defeated.", "Red", 0), 5);
    EXPECT_STREQ(small, "Red w");
}
