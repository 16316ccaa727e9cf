// The localised text table: splitting, quotes and escapes, the debug modes,
// the language fall-back and what lookups answer without a table.
#include "support/file_fixture.h"
#include "support/report_capture.h"

#include <cstring>
#include <string>

#include "shared/core/text.h"
#include "shared/core/textformat.h"

using namespace filetest;

namespace {

// Puts the module's global state back after each test; hooks, language, debug mode and table would
// otherwise reach into the next one.
class TextTable : public FileTest {
protected:
    void TearDown() override {
        text_SetLanguageHooks(nullptr, nullptr);
        text_SetLanguage(0);
        text.clear();
        text_SetDebugMode(0);  // nothing on disk by now: an empty table
        // text_SetDebugMode loads the table again, so the table can only be dropped after it.
        text_Shutdown();
        FileTest::TearDown();
    }
    std::string text;
};

struct SplitCase {
    const char* name;
    std::string file;
    int flags;
    int id;
    std::string expected;
};

// A text's id is its position among the lines with a tab; the number in front is ignored, so
// "12\tHello" is id 0. Outer quotes are dropped and doubled ones halved. Escapes are decoded
// unless TEXT_DEBUG_RAW is set: /c becomes byte 5 and a c, and the code page bytes 85 and 92
// become a full stop and an apostrophe.
TEST_F(TextTable, SplitsQuotesAndDecodes) {
    // In the expected value "\x05" and "c" are separate literals, because "\x05c" would be read as
    // one longer hex escape.
    const SplitCase cases[] = {
        {"number before the tab is not read", "12\tHello\r\n", 0, 0, "Hello"},
        {"texts in file order", "7\tA\r\n3\tB\r\n", 0, 1, "B"},
        {"a line without a tab does not count", "no tab here\r\n5\tX\r\n", 0, 0, "X"},
        {"LF-only lines", "0\tA\n1\tB\n2\tC\n", 0, 2, "C"},
        {"no final line break", "0\tA\r\n1\tB", 0, 1, "B"},
        {"empty text", "0\t\r\n1\tB\r\n", 0, 0, ""},
        {"second tab belongs to the text", "0\tA\tB\r\n", 0, 0, "A\tB"},
        {"quoted with a doubled quote", "0\t\"say \"\"hi\"\"\"\r\n", 0, 0, "say \"hi\""},
        {"single quote character kept", "0\t\"\r\n1\tB\r\n", 0, 0, "\""},
        {"two quotes become empty", "0\t\"\"\r\n", 0, 0, ""},
        {"line feed escape", "0\tA\\nB\r\n", 0, 0, "A\nB"},
        {"raw keeps the escape", "0\tA\\nB\r\n", TEXT_DEBUG_RAW, 0, "A\\nB"},
        {"upper-case escapes", "0\t\\N\\R\\T\r\n", 0, 0, "\n\r\t"},
        {"lower-case escapes", "0\t\\r\\t\r\n", 0, 0, "\r\t"},
        {"zero ends the text", "0\tab\\0cd\r\n", 0, 0, "ab"},
        {"byte 5", "0\t\\5x\r\n", 0, 0, "\x05x"},
        {"slash c is a control sequence", "0\t/c/b/d\r\n", 0, 0,
         "\x05"
         "c\x05"
         "b\x05"
         "d"},
        {"slash e stays", "0\t/e\r\n", 0, 0, "/e"},
        {"other backslash pairs stay", "0\t\\q\\\\n\r\n", 0, 0, "\\q\\\\n"},
        {"backslash at the end stays", "0\tab\\\r\n", 0, 0, "ab\\"},
        {"ellipsis and right quote", "0\tWait\x85 it\x92s\r\n", 0, 0, "Wait. it's"},
        {"raw keeps the code page bytes", "0\t\x85\r\n", TEXT_DEBUG_RAW, 0, "\x85"},
    };
    for (const SplitCase& c : cases) {
        text_LoadBuffer(c.file.data(), (int)c.file.size(), c.flags);
        // An assertion, as building a std::string from null is undefined.
        ASSERT_NE(text_GetRawText(c.id), nullptr) << c.name;
        EXPECT_EQ(std::string(text_GetRawText(c.id)), c.expected) << c.name;
    }
}

TEST_F(TextTable, IdsOutsideTheTableAndMissingTexts) {
    std::string file;
    for (int i = 0; i < TEXT_COUNT + 5; i++) file += std::to_string(i) + "\tT" + std::to_string(i) + "\r\n";
    // The file has five texts too many; loading stops at TEXT_COUNT, so 1937 is the last id.
    EXPECT_EQ(text_LoadBuffer(file.data(), (int)file.size(), 0), TEXT_COUNT);  // cut after 1937
    EXPECT_STREQ(text_GetText(1937), "T1937");
    EXPECT_STREQ(text_GetText(1938), "Unknown TextID!");
    EXPECT_STREQ(text_GetText(-1), "Unknown TextID!");
    EXPECT_EQ(text_GetRawText(1938), nullptr);

    // The new table replaces the old one, so id 1 is unknown now although it is below TEXT_COUNT.
    text_LoadBuffer("0\tA\r\n", 5, 0);
    EXPECT_STREQ(text_GetText(1), "Unknown TextID!");
    EXPECT_STREQ(text_GetTextOr(1, "fallback"), "fallback");
    EXPECT_STREQ(text_GetTextOr(0, "fallback"), "A");
    EXPECT_STREQ(text_Literal("as is"), "as is");

    text_Shutdown();
    EXPECT_STREQ(text_GetText(0), "Unknown TextID!");
    EXPECT_STREQ(text_GetTextOr(0, "fb"), "fb");
    EXPECT_EQ(text_GetRawText(0), nullptr);
}

TEST_F(TextTable, DebugModes) {
    // Setting a mode loads the table again from disk, so the texts have to be in a file.
    // text_SetDebugMode returns the number loaded, here 3.
    WriteBytes("globaltext.txt", "0\tHello\r\n1\tA\\nB\r\n2\t" + std::string(1500, 'x') + "\r\n");

    EXPECT_EQ(text_SetDebugMode(0), 3);
    EXPECT_STREQ(text_GetText(1), "A\nB");

    // Raw: no decoding, fallbacks marked.
    text_SetDebugMode(TEXT_DEBUG_RAW);
    EXPECT_STREQ(text_GetText(1), "A\\nB");
    EXPECT_STREQ(text_GetTextOr(9, "missing"), "!missing");
    EXPECT_STREQ(text_GetTextOr(0, "missing"), "Hello");
    std::string longFallback(2000, 'f');
    // The result fits a 1024-byte buffer: the mark, 1022 of the 2000 characters and the ending
    // zero.
    EXPECT_EQ(std::string(text_GetTextOr(9, longFallback.c_str())), "!" + std::string(1022, 'f'));

    // Bangs: every text a row of "!" of its length, in each function's own buffer.
    text_SetDebugMode(TEXT_DEBUG_BANGS);
    const char* a = text_GetText(0);
    const char* b = text_GetTextOr(1, "x");
    // "Hello" gives five marks, and "A\nB" three because the escape is decoded in this mode. The
    // first result is checked after the second call, so a shared buffer would show up here.
    EXPECT_STREQ(a, "!!!!!");
    EXPECT_STREQ(b, "!!!");
    EXPECT_NE(a, b);
    EXPECT_STREQ(text_GetTextOr(9, "fallback"), "fallback");
    EXPECT_STREQ(text_GetRawText(0), "Hello");
    ReportCapture::Forget();
    EXPECT_EQ(std::string(text_GetText(2)), std::string(1023, '!'));
    ExpectReported("Debug String Overflow");
    EXPECT_EQ(text_GetDebugMode(), TEXT_DEBUG_BANGS);
}

// The hooks and the reload listener are plain functions, so the profile's language and the reload
// count are kept in globals.
int profileLanguage = 0;
int GetProfileLanguage() { return profileLanguage; }
void SetProfileLanguage(int language) { profileLanguage = language; }
int reloads = 0;
void CountReload() { reloads++; }

TEST_F(TextTable, LanguageFileAndFallBack) {
    std::string names;
    // The 917 fillers put the eight language names at ids 917 to 924, so German, language 3, is id
    // 920. The German file holds a single text, which is why language names are unknown while it
    // is loaded.
    for (int i = 0; i < 917; i++) names += "\tx\r\n";
    std::string english = names;
    const char* languages[] = {"English", "French", "Italian", "German", "Spanish", "Chinese", "Japanese", "Korean"};
    for (const char* l : languages) english += std::string("\t") + l + "\r\n";
    WriteBytes("globaltext.txt", english);
    WriteBytes("globaltext.grm", "0\tHallo\r\n");
    text_SetLanguageHooks(GetProfileLanguage, SetProfileLanguage);
    reloads = 0;
    ASSERT_TRUE(text_AddReloadListener(CountReload));

    profileLanguage = 3;
    EXPECT_EQ(text_SetDebugMode(0), 1);
    EXPECT_STREQ(text_GetText(0), "Hallo");
    EXPECT_EQ(profileLanguage, 3);
    EXPECT_STREQ(text_GetLanguageName(1), "Unknown TextID!");

    profileLanguage = 1;  // no globaltext.frn
    // French has no file here, so the load falls back to globaltext.txt with its 917 + 8 = 925
    // texts and writes language 0 back through the hook.
    EXPECT_EQ(text_Load(0), 925);
    EXPECT_EQ(profileLanguage, 0);
    EXPECT_STREQ(text_GetText(0), "x");
    EXPECT_STREQ(text_GetLanguageName(3), "German");
    EXPECT_STREQ(text_GetLanguageName(7), "Korean");
    EXPECT_STREQ(text_GetLanguageExtension(3), "grm");
    EXPECT_STREQ(text_GetLanguageExtension(42), "txt");

    profileLanguage = 17;  // nonsense in a profile reads the first language
    text_Load(0);
    EXPECT_EQ(profileLanguage, 0);
    // One for text_SetDebugMode and one for each text_Load, the two fall-backs included. The
    // listener is then removed, so the failing loads below leave the count at 3.
    EXPECT_EQ(reloads, 3);
    text_RemoveReloadListener(CountReload);

    std::filesystem::remove("globaltext.txt");
    std::filesystem::remove("globaltext.grm");
    EXPECT_FALSE(Reported("globaltext")) << "a missing language file falls back without a word";
    ReportCapture::Forget();
    profileLanguage = 3;
    EXPECT_EQ(text_Load(0), 0);
    EXPECT_EQ(profileLanguage, 0);
    EXPECT_STREQ(text_GetText(0), "Unknown TextID!");
    EXPECT_STREQ(text_GetTextOr(0, "fb"), "fb");
    EXPECT_EQ(reloads, 3);
    // Without any table the player learns why, once however often it is
    // loaded, by the file's name and as a warning (not an error that ends the
    // game); no other report about it.
    EXPECT_EQ(text_Load(0), 0);
    // Two loads have failed since the reports were forgotten, so a single report means the second
    // was silent.
    EXPECT_EQ(Reports().size(), 1u) << ReportCapture::Text();
    EXPECT_TRUE(ReportCapture::Saw("Unable to read the text table globaltext.txt", ERROR_LEVEL_WARNING))
        << ReportCapture::Text();
}

TEST_F(TextTable, WithoutHooksTheModuleKeepsTheLanguage) {
    WriteBytes("globaltext.txt", "0\tEnglish\r\n");
    WriteBytes("globaltext.spn", "0\tEspanol\r\n");
    // Without hooks the module stores the language itself; 4 is Spanish, which selects the
    // extension spn at the next load.
    text_SetLanguage(4);
    text_Load(0);
    EXPECT_EQ(text_GetLanguage(), 4);
    EXPECT_STREQ(text_GetText(0), "Espanol");
    EXPECT_EQ(text_GetCount(), 1);
}

}  // namespace

// The reporter takes its default caption from the table when it loads and
// goes back to its own word when the table is dropped.
TEST_F(TextTable, LoadingGivesTheReporterItsCaption) {
    reports.Clear();
    std::string file;
    // The fillers move the last text to id TEXT_ERROR_CAPTION_ID, since only the position counts.
    for (int id = 0; id < TEXT_ERROR_CAPTION_ID; id++) file += "x\t-\r\n";
    file += "x\tFehler\r\n";
    text_LoadBuffer(file.data(), (int)file.size(), 0);
    ReportCapture::Forget();  // the place holders of the filled texts are refused as they load
    error_Report("a.cpp", 1, ERROR_LEVEL_WARNING, "loaded", nullptr, 0, 0);
    text_Shutdown();
    error_Report("a.cpp", 2, ERROR_LEVEL_WARNING, "dropped", nullptr, 0, 0);
    ASSERT_EQ(reports.Reports().size(), 2u);
    EXPECT_EQ(reports.Reports()[0].caption, "Fehler");
    EXPECT_EQ(reports.Reports()[1].caption, "Error");
}

struct MarkerCase {
    const char* text;
    int readable;
    const char* signature;
};

TEST(TextFormat, ReadsTheMarkersPrintfWouldRead) {
    // The signature has one letter per argument: s for a string, i for whole numbers and %c, f for
    // a floating-point number. %% takes none, and a star takes an int of its own, so "%*d and
    // %.*s" gives "iiis".
    const MarkerCase cases[] = {
        {"No markers.", 1, ""},
        {"100%% sure", 1, ""},
        {"%s is not available yet.", 1, "s"},
        {"Cost: %d", 1, "i"},
        {"%s has reached rank %d", 1, "si"},
        {"Mana %d%%", 1, "i"},
        {"%-8.3s|%08X|%lu|%5.1f|%c", 1, "siifi"},
        {"%*d and %.*s", 1, "iiis"},
        {"%1 and %2", 0, ""},       // positional markers are no printf markers
        {"wrote %n bytes", 0, ""},  // never handed to a caller
        {"cut off at the end %", 0, ""},
        {"cut off in a width %08", 0, ""},
    };
    for (const MarkerCase& c : cases) {
        char found[TEXTFORMAT_SIGNATURE_SIZE];
        EXPECT_EQ(textformat_Signature(c.text, found, (int)sizeof found), c.readable) << c.text;
        if (c.readable) {
            EXPECT_STREQ(found, c.signature) << c.text;
        }
    }
    // Three letters and the ending zero need four bytes; with only three the text counts as
    // unreadable instead of getting a cut signature.
    char small[3];
    EXPECT_EQ(textformat_Signature("%d %d %d", small, (int)sizeof small), 0);
}

TEST(TextFormat, EachIdListedOnceWithALegalSignature) {
    int count = 0;
    const TextFormatEntry* entries = textformat_GetEntries(&count);
    ASSERT_GT(count, 0);
    for (int i = 0; i < count; i++) {
        EXPECT_TRUE(entries[i].id >= 0 && entries[i].id < TEXT_COUNT) << entries[i].id;
        EXPECT_LT((int)strlen(entries[i].signature), TEXTFORMAT_SIGNATURE_SIZE) << entries[i].id;
        // strspn measures the leading run of allowed letters, so the two lengths agree only if no
        // other letter occurs.
        EXPECT_EQ(strspn(entries[i].signature, "isfp"), strlen(entries[i].signature)) << entries[i].id;
        for (int j = 0; j < i; j++) EXPECT_NE(entries[i].id, entries[j].id);
        EXPECT_STREQ(textformat_Expected(entries[i].id), entries[i].signature);
    }
    EXPECT_EQ(textformat_Expected(0), nullptr);
}

struct LoadFormatCase {
    const char* name;
    int id;
    std::string text;
    const char* shown;  // null: shown as loaded
};

TEST_F(TextTable, TextsThatDoNotMatchTheirArgumentsShowTheirId) {
    // By the expected signatures 271 takes no argument, 272 one string and 725 one whole number. A
    // text whose markers differ, or cannot be read, is replaced by its own id, so a formatter
    // given it does not fetch an argument that was not passed.
    const LoadFormatCase cases[] = {
        {"a marker where none is passed", 271, "Not enough %s.", "271"},
        {"too few markers", 272, "That is not available yet.", "272"},
        {"too many markers", 272, "%s is not %s yet.", "272"},
        {"a number where a name is passed", 272, "%d is not available yet.", "272"},
        {"%n never reaches a formatter", 725, "Cost: %d%n", "725"},
        {"matching markers", 272, "%s is not available yet.", nullptr},
        {"matching number", 725, "Cost: %d", nullptr},
        {"a plain text without markers", 271, "Not enough plat.", nullptr},
    };
    for (const LoadFormatCase& c : cases) {
        std::string file;
        for (int i = 0; i < c.id; i++) file += "\tT" + std::to_string(i) + "\r\n";
        file += "\t" + c.text + "\r\n";
        ReportCapture::Forget();
        text_LoadBuffer(file.data(), (int)file.size(), 0);
        EXPECT_STREQ(text_GetText(c.id), c.shown ? c.shown : c.text.c_str()) << c.name;
        // The fillers are checked too: when 725 is tested, "T272" lacks its %s and is reported as
        // well. So the search is for this id, not for any report at all.
        bool reported = false;
        for (const testsupport::SeenReport& r : ReportCapture::Reports())
            if (r.message.find("Text " + std::to_string(c.id)) != std::string::npos) reported = true;
        EXPECT_EQ(reported, c.shown != nullptr) << c.name;
    }
}
