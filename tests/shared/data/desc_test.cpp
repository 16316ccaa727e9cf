// The descriptions table: fields, quotes and escapes, lookups and the
// language fall-back.
#include "support/file_fixture.h"

#include <string>

#include "shared/core/text.h"
#include "shared/data/desc.h"

using namespace filetest;

namespace {

class Descriptions : public FileTest {
protected:
    void TearDown() override {
        desc_Shutdown();
        text_SetLanguage(0);
        FileTest::TearDown();
    }
};

// A std::string must not be built from a null pointer, so a missing field becomes a marker that
// fails the comparison in plain text.
std::string Str(const char* s) { return s ? s : "(null)"; }

TEST_F(Descriptions, FieldsQuotesAndEscapes) {
    // Six lines follow the header, but the blank one makes no record, so five are counted.
    WriteBytes("description.txt",
               "ID\tName\tText1\tText2\r\n"
               "12\tSword\t\"A \"\"fine\"\" blade\"\tx\r\n"
               "13\tAxe\tline\\none\\Rtwo\\5c\\q\tsecond\twith\ttabs\r\n"
               "14\tWait\x85 it\x92s\tok\x85\t\"\r\n"
               "15\tOnlyName\r\n"
               "\r\n"
               "  16\tLast\ta\tb");  // no final line break
    EXPECT_EQ(desc_Init(0), 5);
    const DescRecord* r = desc_GetByID(12);
    EXPECT_EQ(r->id, 12);
    EXPECT_EQ(Str(r->name), "Sword");
    EXPECT_EQ(Str(r->text1), "A \"fine\" blade");
    EXPECT_EQ(Str(r->text2), "x");
    // The \5 becomes the byte 5 and the c after it stays text, while the unknown \q keeps its
    // backslash. The expected literal is split in two because \x05c would be read as one
    // hexadecimal escape.
    r = desc_GetByID(13);
    EXPECT_EQ(Str(r->text1),
              "line\none\rtwo\x05"
              "c\\q");
    // The last field takes the rest of the line, further tabs included.
    EXPECT_EQ(Str(r->text2), "second\twith\ttabs");
    r = desc_GetByID(14);
    // In a name, byte 0x85 turns into a full stop and 0x92 into an apostrophe.
    EXPECT_EQ(Str(r->name), "Wait. it's");
    EXPECT_EQ(Str(r->text1), "ok\x85");  // the full stop is for names only
    EXPECT_EQ(Str(r->text2), "\"");      // one quote character is kept
    r = desc_GetByID(15);
    EXPECT_EQ(Str(r->name), "OnlyName");
    // A row that ends early leaves its other fields null, not empty.
    EXPECT_EQ(r->text1, nullptr);
    EXPECT_EQ(r->text2, nullptr);
    EXPECT_EQ(Str(desc_GetByID(16)->text2), "b");

    EXPECT_EQ(desc_GetByID(0), nullptr);
    // An unknown ID gives a placeholder record whose own id is 0, so callers can read its fields;
    // only ID 0 itself gives null here.
    EXPECT_EQ(Str(desc_GetByID(99)->name), "Unknown desc TextID!");
    EXPECT_EQ(desc_GetByID(99)->id, 0);
    EXPECT_EQ(desc_GetByIndex(0)->id, 12);
    EXPECT_EQ(desc_GetByIndex(5), nullptr);
    EXPECT_EQ(desc_GetByIndex(-1), nullptr);
    EXPECT_EQ(desc_GetByName("sWORD")->id, 12);
    EXPECT_EQ(desc_GetByName("Dagger"), nullptr);

    // DESC_RAW leaves escapes and doubled quotes as they stand in the file, but the outer quotes
    // of a field are still taken off.
    EXPECT_EQ(desc_Load(DESC_RAW), 5);
    EXPECT_EQ(Str(desc_GetByID(13)->text1), "line\\none\\Rtwo\\5c\\q");
    EXPECT_EQ(Str(desc_GetByID(12)->text1), "A \"\"fine\"\" blade");
}

TEST_F(Descriptions, FirstRecordOfAnIdWinsAndLfLinesRead) {
    WriteBytes("description.txt", "header\n1\tFirst\ta\tb\n1\tSecond\ta\tb\n");
    // Both rows count as records; the lookup by ID stops at the first.
    EXPECT_EQ(desc_Load(0), 2);
    EXPECT_EQ(Str(desc_GetByID(1)->name), "First");
}

TEST_F(Descriptions, HeaderOnlyOrNoFileIsAnEmptyTable) {
    WriteBytes("description.txt", "ID\tName\tText1\tText2\r\n");
    EXPECT_EQ(desc_Load(0), 0);
    EXPECT_EQ(Str(desc_GetByID(5)->name), "Unknown desc TextID!");
    EXPECT_EQ(desc_GetByIndex(0), nullptr);
    EXPECT_FALSE(Reported("description.txt")) << "a file that holds no record is no missing file";
    std::filesystem::remove("description.txt");
    EXPECT_EQ(desc_Load(0), 0);
    EXPECT_EQ(Str(desc_GetByID(5)->text1), "Unknown desc TextID!");
    EXPECT_EQ(desc_GetByName("x"), nullptr);
    // A missing file is said once, by its name, as a warning.
    EXPECT_EQ(desc_Load(0), 0);
    EXPECT_EQ(ReportCapture::Count("description.txt"), 1) << ReportCapture::Text();
    EXPECT_TRUE(ReportCapture::Saw("Unable to read the descriptions description.txt", ERROR_LEVEL_WARNING));
}

TEST_F(Descriptions, LanguageFileAndFallBack) {
    WriteBytes("description.txt", "h\r\n1\tSword\ta\tb\r\n");
    WriteBytes("description.itl", "h\r\n1\tSpada\ta\tb\r\n");
    text_SetLanguage(2);
    EXPECT_EQ(desc_Load(0), 1);
    EXPECT_EQ(Str(desc_GetByID(1)->name), "Spada");
    EXPECT_EQ(text_GetLanguage(), 2);
    // Language 6 has no file of its own here, so the load reads description.txt and also sets the
    // language itself back to 0.
    text_SetLanguage(6);
    EXPECT_EQ(desc_Load(0), 1);
    EXPECT_EQ(Str(desc_GetByID(1)->name), "Sword");
    EXPECT_EQ(text_GetLanguage(), 0);
}

}  // namespace
