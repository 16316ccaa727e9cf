// The tab-delimited table parser (its callback protocol, line by line) and
// FLTable, the id-indexed table read through it.
#include "support/file_fixture.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace filetest;

namespace {

// The callback receives the number of each pair as its column, and the name is matched with the
// file's first line. Since 0 is a real id here, only the null name can mark the end.
const FileHeader kHeader[] = {{0, "ID"}, {1, "Name"}, {2, "Cost"}, {0, nullptr}};

std::vector<std::string> trace;
// Data rows count from 0, so -1 matches none of them and the reading runs to the end. It is a
// global, like trace, because the callback gets no context argument.
int stopAtRow = -1;

// Writes each event as "row,column", with "=text" added when text is not null: (0, 1, "Knight")
// becomes "0,1=Knight", an end of row "0,-1". An empty cell still gets its "=". The result is 0
// only for a real cell in row stopAtRow; negative columns are events and do not stop the reading.
int TraceCallback(int row, int column, const char* text) {
    trace.push_back(std::to_string(row) + "," + std::to_string(column) + (text ? "=" + std::string(text) : ""));
    return !(column >= 0 && row == stopAtRow);
}

struct TraceCase {
    const char* name;
    const char* text;
    std::vector<std::string> expected;
};

class TabTable : public FileTest {};

// Negative columns tell what happened: -5 comes first when there is a header, -3 names a file
// column the description lacks, -4 a described column the file lacks, -1 ends a row and -2 ends
// the file. Rows count from 0 after the header, but the number sent with -2 counts the lines,
// header included: one data row gives "2,-2", a header alone "1,-2", an empty file "0,-2".
TEST_F(TabTable, CallbackTraceLineByLine) {
    // Cells of an unknown column are skipped after its one -3 event, and a short row sends nothing
    // for the cells it lacks. A blank line still counts as a row, with one empty cell in the first
    // column. Names match in any case, so "NAME" and "name" both map to id 1 and the row sends
    // column 1 twice.
    const TraceCase cases[] = {
        {"plain", "ID\tName\tCost\n1\tKnight\t40\n", {"0,-5", "0,0=1", "0,1=Knight", "0,2=40", "0,-1", "2,-2"}},
        {"unknown column",
         "ID\tColour\tName\tCost\n1\tred\tKnight\t40\n",
         {"0,-5", "0,-3=Colour", "0,0=1", "0,1=Knight", "0,2=40", "0,-1", "2,-2"}},
        {"missing column", "ID\tName\n1\tKnight\n", {"0,-5", "0,-4=Cost", "0,0=1", "0,1=Knight", "0,-1", "2,-2"}},
        // Described columns further right than the description is long are found.
        {"columns far right", "A\tB\tC\tID\tName\tCost\n", {"0,-5", "0,-3=A", "0,-3=B", "0,-3=C", "1,-2"}},
        {"short row", "ID\tName\tCost\n7\tArcher\n", {"0,-5", "0,0=7", "0,1=Archer", "0,-1", "2,-2"}},
        {"blank row",
         "ID\tName\tCost\n\n2\tMage\t9\n",
         {"0,-5", "0,0=", "0,-1", "1,0=2", "1,1=Mage", "1,2=9", "1,-1", "3,-2"}},
        {"CR LF, no final break",
         "ID\tName\tCost\r\n3\tAxe\t5\r\n4\tBow\t6",
         {"0,-5", "0,0=3", "0,1=Axe", "0,2=5", "0,-1", "1,0=4", "1,1=Bow", "1,2=6", "1,-1", "3,-2"}},
        {"quoted cells stay as written",
         "ID\tName\tCost\n5\t\"Big, Axe\"\t\"\"\n",
         {"0,-5", "0,0=5", "0,1=\"Big, Axe\"", "0,2=\"\"", "0,-1", "2,-2"}},
        {"empty cells kept", "ID\tName\tCost\n6\t\t8\n", {"0,-5", "0,0=6", "0,1=", "0,2=8", "0,-1", "2,-2"}},
        {"header case and duplicates",
         "id\tNAME\tname\tcost\n1\ta\tb\t2\n",
         {"0,-5", "0,0=1", "0,1=a", "0,1=b", "0,2=2", "0,-1", "2,-2"}},
        {"empty file", "", {"0,-5", "0,-2"}},
    };
    for (const TraceCase& c : cases) {
        WriteBytes("t.tab", c.text);
        trace.clear();
        stopAtRow = -1;
        EXPECT_EQ(file_ParseTabDelineatedWithHeader("t.tab", kHeader, TraceCallback, nullptr), 0) << c.name;
        EXPECT_EQ(trace, c.expected) << c.name;
    }
}

TEST_F(TabTable, ACallbackOfZeroStopsTheReading) {
    WriteBytes("t.tab", "ID\tName\tCost\n1\ta\t2\n3\tb\t4\n5\tc\t6\n");
    trace.clear();
    stopAtRow = 1;
    // Row 0 is read in full. The first cell of row 1 gets the 0, so "b" and "4" are not sent, yet
    // the row still gets its -1. The third row and the closing -2 do not come, and the result is
    // 3.
    EXPECT_EQ(file_ParseTabDelineatedWithHeader("t.tab", kHeader, TraceCallback, nullptr), 3);
    std::vector<std::string> expected = {"0,-5", "0,0=1", "0,1=a", "0,2=2", "0,-1", "1,0=3", "1,-1"};
    EXPECT_EQ(trace, expected);
    // Tests such as OlderHelpers use the same callback without setting this, so a value left
    // behind would cut their reading short.
    stopAtRow = -1;
}

TEST_F(TabTable, AFileWithoutItsHeaderRowIsRefused) {
    // The second text does have a proper header, but below a blank line: only the first line of a
    // file is considered.
    const char* headless[] = {"1\tKnight\t40\n2\tArcher\t30\n", "\nID\tName\tCost\n1\tKnight\t40\n"};
    for (const char* text : headless) {
        WriteBytes("t.tab", text);
        trace.clear();
        ReportCapture::Forget();
        EXPECT_EQ(file_ParseTabDelineatedWithHeader("t.tab", kHeader, TraceCallback, nullptr), 3) << text;
        ExpectReported("t.tab has no header row");
        for (const std::string& t : trace) EXPECT_EQ(t.find(",-1"), std::string::npos) << "no row was read: " << t;
    }
}

TEST_F(TabTable, ChecksumIsTheCrcOfTheWholeFileAndMissingFileIsOne) {
    WriteBytes("t.tab", "ID\n1\n");
    uint32_t crc = 0;
    EXPECT_EQ(file_ParseTabDelineatedWithHeader("t.tab", kHeader, TraceCallback, &crc), 0);
    EXPECT_EQ(crc, util_Crc32(0, "ID\n1\n", 5));
    EXPECT_EQ(file_ParseTabDelineatedWithHeader("gone.tab", kHeader, TraceCallback, nullptr), 1);
}

TEST_F(TabTable, ReservedIdsAndTooManyHeadersAreReported) {
    // The callback receives -2 at the end of the file, so a column with that id could not be told
    // from it.
    const FileHeader reserved[] = {{-2, "Bad"}, {0, "ID"}, {0, nullptr}};
    WriteBytes("t.tab", "ID\n");
    ReportCapture::Forget();
    file_ParseTabDelineatedWithHeader("t.tab", reserved, TraceCallback, nullptr);
    ExpectReported("Use of Reserved Header ID: Bad (-2)");

    std::vector<std::string> names;
    std::vector<FileHeader> many;
    for (int i = 0; i < 300; i++) names.push_back("C" + std::to_string(i));
    // The pointers are taken in a second loop, once names has stopped growing. Growth moves the
    // strings, and short ones may keep their characters inside the string object, so earlier
    // c_str() pointers would dangle.
    for (int i = 0; i < 300; i++) many.push_back({i, names[i].c_str()});
    many.push_back({0, nullptr});
    std::string header;
    for (int i = 0; i < 300; i++) header += (i ? "\t" : "") + names[i];
    WriteBytes("wide.tab", header + "\n");
    ReportCapture::Forget();
    trace.clear();
    EXPECT_EQ(file_ParseTabDelineatedWithHeader("wide.tab", many.data(), TraceCallback, nullptr), 0);
    ExpectReported("Too many headers in wide.tab, max is 256");
    // Only the first 256 file columns are mapped; the rest are ignored silently.
    for (const std::string& t : trace) EXPECT_EQ(t.find(",-4="), std::string::npos) << t;
}

TEST_F(TabTable, HeaderNames) {
    EXPECT_STREQ(file_GetHeaderName(kHeader, 1), "Name");
    EXPECT_STREQ(file_GetHeaderName(kHeader, 9), "Unknown Header ID");
}

// FLTable rows as a caller lays them out: the id first.
struct Row {
    // The loader is told the row size but not where the id lies, so the id has to be at the start
    // of the row.
    int32_t id;
    char name[16];
    int32_t cost;
};
// RowCallback reaches the table through this global, as it gets no table argument. The loader
// therefore has to set rows and count before it sends the first cell.
FLTable rowsTable;

// Stores one cell in its row. Events with a negative column and rows at or beyond count are
// ignored, which keeps surplus lines from writing past the rows. It returns 1 in every case, so
// the reading goes on.
int RowCallback(int row, int column, const char* text) {
    if (column < 0 || row < 0 || row >= rowsTable.count) return 1;
    Row* r = (Row*)rowsTable.rows + row;
    if (column == 0) r->id = atoi(text);
    if (column == 1) snprintf(r->name, sizeof r->name, "%s", text);
    if (column == 2) r->cost = atoi(text);
    return 1;
}

class FastLookup : public FileTest {
protected:
    void TearDown() override {
        // This also runs after tests that have freed the table themselves, so freeing an emptied
        // table again has to work.
        file_FreeTable(&rowsTable);
        FileTest::TearDown();
    }
};

TEST_F(FastLookup, RowsByIdAndIndexTheLaterDuplicateWins) {
    WriteBytes("u.tab", "ID\tName\tCost\n3\tKnight\t40\n1\tArcher\t20\n3\tPaladin\t90\n");
    ASSERT_EQ(file_ReadTDFileForIndexFL("u.tab", &rowsTable, sizeof(Row), "units", kHeader, RowCallback, 0, nullptr),
              0);
    EXPECT_EQ(file_GetEntryCount(&rowsTable), 3);
    // The highest id is 3 and slots start at id 0, hence 3 + 1 = 4. Row 0 (Knight) and row 2
    // (Paladin) share slot 3 and the later one takes it; Knight can still be reached by its row
    // number.
    EXPECT_EQ(rowsTable.indexLength, 4);
    Row* three = (Row*)file_GetEntryByID(3, &rowsTable);
    ASSERT_NE(three, nullptr);
    EXPECT_STREQ(three->name, "Paladin");
    EXPECT_STREQ(((Row*)file_GetEntryByID(1, &rowsTable))->name, "Archer");
    EXPECT_EQ(file_GetEntryByID(2, &rowsTable), nullptr);  // no row has id 2
    EXPECT_STREQ(((Row*)file_GetEntryByIndex(0, &rowsTable))->name, "Knight");

    ReportCapture::Forget();
    EXPECT_EQ(file_GetEntryByID(4, &rowsTable), nullptr);  // the index length itself
    ExpectReported("Index is out of range");
    EXPECT_EQ(file_GetEntryByID(-1, &rowsTable), nullptr);
    ReportCapture::Forget();
    EXPECT_EQ(file_GetEntryByIndex(3, &rowsTable), nullptr);
    ExpectReported("Index out of range");
    EXPECT_EQ(file_FreeTable(&rowsTable), 0);
    EXPECT_EQ(rowsTable.rows, nullptr);
    EXPECT_EQ(rowsTable.indexLength, 0);
}

// The buffer form builds the table the file form builds, from one read of
// the text; more lines than the header promised cannot reach past the rows.
TEST_F(FastLookup, TheBufferFormBuildsWhatTheFileFormBuilds) {
    const std::string text = "ID\tName\tCost\n3\tKnight\t40\n1\tArcher\t20\r\n\n3\tPaladin\t90";
    WriteBytes("u.tab", text);
    ASSERT_EQ(file_ReadTDFileForIndexFL("u.tab", &rowsTable, sizeof(Row), "units", kHeader, RowCallback, 0, nullptr),
              0);
    std::vector<Row> fromFile((Row*)rowsTable.rows, (Row*)rowsTable.rows + rowsTable.count);
    const int indexLength = rowsTable.indexLength;
    file_FreeTable(&rowsTable);

    std::vector<char> bytes(text.begin(), text.end());
    bytes.push_back(0);  // the writable byte after the text
    ASSERT_EQ(file_ReadTDBufferForIndexFL("u.tab", bytes.data(), (int)text.size(), &rowsTable, sizeof(Row), "units",
                                          kHeader, RowCallback, 0),
              0);
    ASSERT_EQ(rowsTable.count, (int)fromFile.size());
    EXPECT_EQ(rowsTable.indexLength, indexLength);
    for (int i = 0; i < rowsTable.count; i++) {
        const Row& r = ((Row*)rowsTable.rows)[i];
        EXPECT_EQ(r.id, fromFile[i].id) << i;
        EXPECT_STREQ(r.name, fromFile[i].name) << i;
        EXPECT_EQ(r.cost, fromFile[i].cost) << i;
    }
    EXPECT_STREQ(((Row*)file_GetEntryByID(3, &rowsTable))->name, "Paladin");

    ReportCapture::Forget();
    EXPECT_EQ(file_ReadTDBufferForIndexFL("u.tab", nullptr, 4, &rowsTable, sizeof(Row), "t", kHeader, RowCallback, 0),
              -1);
    ExpectReported("Null data pointer");
    char empty[1] = {0};
    EXPECT_EQ(file_ReadTDBufferForIndexFL("e.tab", empty, 0, &rowsTable, sizeof(Row), "t", kHeader, RowCallback, 0), 0);
    EXPECT_EQ(rowsTable.count, 0);
}

TEST_F(FastLookup, SparseIdsAreReportedAsReallyFragmented) {
    WriteBytes("s.tab", "ID\tName\n1\ta\n500\tb\n");
    ReportCapture::Forget();
    ASSERT_EQ(file_ReadTDFileForIndexFL("s.tab", &rowsTable, sizeof(Row), "sparse", kHeader, RowCallback, 0, nullptr),
              0);
    ExpectReported("Table \"sparse\" is really fragmented, check the data");
    EXPECT_EQ(Reports()[0].level, ERROR_LEVEL_DEBUG) << "a note, not said at every start";
    EXPECT_EQ(rowsTable.indexLength, 501);
    EXPECT_NE(file_GetEntryByID(500, &rowsTable), nullptr);
}

TEST_F(FastLookup, AGivenIndexSizeBoundsTheIndex) {
    WriteBytes("s.tab", "ID\tName\n1\ta\n500\tb\n-3\tc\n");
    ReportCapture::Forget();
    ASSERT_EQ(file_ReadTDFileForIndexFL("s.tab", &rowsTable, sizeof(Row), "given", kHeader, RowCallback, 10, nullptr),
              0);
    EXPECT_FALSE(Reported("fragmented"));
    // A given size of 10 makes slots 0 to 10, so 11. The rows with 500 and -3 stay out of the
    // index, but the load still succeeds.
    EXPECT_EQ(rowsTable.indexLength, 11);
    EXPECT_NE(file_GetEntryByID(1, &rowsTable), nullptr);
    EXPECT_EQ(file_GetEntryByID(10, &rowsTable), nullptr);  // 500 and -3 are not entered
}

// A stray id far beyond the rows would make the index (id + 1) pointers
// long; such rows are refused and named, and the rest are found as before.
TEST_F(FastLookup, IdsBeyondWhatTablesNameAreRefused) {
    // 65535 is the highest id accepted and needs 65536 slots. In the first case no id is left and
    // the index still has one slot; in the second only id 4 counts, so 4 + 1 = 5. For 2147483647,
    // the largest 32-bit int, id + 1 would overflow. The reports count rows from 1.
    struct Case {
        const char* text;
        int indexLength;
        const char* report;  // null: nothing reported
    } cases[] = {
        {"ID\tName\n266666666\tx\n", 1, "Table \"huge\" row 1 has the id 266666666, above 65535"},
        {"ID\tName\n4\ta\n2147483647\tb\n", 5, "Table \"huge\" row 2 has the id 2147483647"},
        {"ID\tName\n65535\ta\n", 65536, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WriteBytes("h.tab", c.text);
        ReportCapture::Forget();
        ASSERT_EQ(file_ReadTDFileForIndexFL("h.tab", &rowsTable, sizeof(Row), "huge", kHeader, RowCallback, 0, nullptr),
                  0);
        EXPECT_EQ(rowsTable.indexLength, c.indexLength);
        if (c.report)
            ExpectReported(c.report);
        else
            EXPECT_FALSE(Reported("above 65535"));
        file_FreeTable(&rowsTable);
    }
    WriteBytes("h.tab", "ID\tName\n4\ta\n2147483647\tb\n");
    ASSERT_EQ(file_ReadTDFileForIndexFL("h.tab", &rowsTable, sizeof(Row), "huge", kHeader, RowCallback, 0, nullptr), 0);
    EXPECT_STREQ(((Row*)file_GetEntryByID(4, &rowsTable))->name, "a");
}

TEST_F(FastLookup, ArgumentChecksAndMissingFile) {
    // x.tab is not written here, so getting -1 and not the 1 of a missing file shows that the
    // arguments are checked before the file is opened.
    struct Case {
        const char* path;
        int rowSize;
        const FileHeader* header;
        FileTableCallback callback;
        const char* message;
    } cases[] = {
        {nullptr, 8, kHeader, RowCallback, "Null filename pointer"},
        {"", 8, kHeader, RowCallback, "Null filename"},
        {"x.tab", 0, kHeader, RowCallback, "Structure size is zero"},
        {"x.tab", 8, nullptr, RowCallback, "valid header list"},
        {"x.tab", 8, kHeader, nullptr, "valid callback function"},
    };
    for (const Case& c : cases) {
        ReportCapture::Forget();
        EXPECT_EQ(file_ReadTDFileForIndexFL(c.path, &rowsTable, c.rowSize, "t", c.header, c.callback, 0, nullptr), -1);
        ExpectReported(c.message);
    }
    ReportCapture::Forget();
    EXPECT_EQ(file_ReadTDFileForIndexFL("missing.tab", &rowsTable, sizeof(Row), "t", kHeader, RowCallback, 0, nullptr),
              1);
    ExpectReported("Unable to open file missing.tab");
}

TEST_F(FastLookup, OlderHelpers) {
    WriteBytes("o.tab", "ID\tName\n4\ta\n2\tb\n");
    trace.clear();
    // Here 1 is success and 0 failure, the reverse of file_ParseTabDelineatedWithHeader, which
    // returns 0 for success.
    EXPECT_EQ(File_ReadTable("o.tab", kHeader, TraceCallback, nullptr), 1);
    EXPECT_EQ(File_ReadTable("none.tab", kHeader, TraceCallback, nullptr), 0);
    int count = 0;
    void* rows = nullptr;
    EXPECT_EQ(file_SetupTable("o.tab", &count, &rows, sizeof(Row), "old"), 2);
    ASSERT_NE(rows, nullptr);
    ((Row*)rows)[0].id = 4;
    ((Row*)rows)[1].id = 2;
    int* index = nullptr;
    ASSERT_EQ(file_GenerateFastLookupTable(&index, rows, count, sizeof(Row), "old index"), 1);
    // The index holds row numbers, not pointers: id 4 is in row 0 and id 2 in row 1.
    EXPECT_EQ(index[4], 0);
    EXPECT_EQ(index[2], 1);
    mem_Free(__FILE__, __LINE__, index);
    mem_Free(__FILE__, __LINE__, rows);
}

}  // namespace
