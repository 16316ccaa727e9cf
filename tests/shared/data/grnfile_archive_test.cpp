// The model file cache's archive mode through archives the packer wrote: a
// ".raw" image in the preloaded archive is rebased and used where it lies, one
// in an ordinary archive is read into a block the record owns; both give the
// tree read mode gives. Read mode keeps no copy of the file's bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <regex>
#include <string>

#include "platform/granny_fixture.h"
#include "shared/core/tolangd.h"
#include "shared/data/grnbridge.h"
#include "shared/data/grnfile.h"
#include "support/file_fixture.h"

using namespace grannytest;
using filetest::FileTest;

namespace {

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// The bridge's dump of the file-info tree and its art tool record.
std::string Dump(const granny_file_info* info) {
    std::string out;
    char text[8192];
    for (auto [type, object] : {std::pair<const granny_data_type_definition*, const void*>{GrannyFileInfoType, info},
                                {GrannyArtToolInfoType, info->ArtToolInfo}}) {
        text[0] = 0;
        grnbridge_DumpObjectToText(text, sizeof text, type, object);
        out += text;
    }
    for (int32_t m = 0; m < info->ModelCount; m++)
        for (int32_t b = 0; b < info->Models[m]->Skeleton->BoneCount; b++)
            out += std::string(info->Models[m]->Skeleton->Bones[b].Name) + "\n";
    // Members the dump does not interpret show their address, which differs between copies.
    return std::regex_replace(out, std::regex(" : 0x[0-9a-f]+"), "");
}

class GrnFileArchive : public FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        grnfile_SetArchiveMode(0);
        grnfile_Init();
    }
    void TearDown() override {
        grnfile_FreeAll();
        grnfile_SetArchiveMode(-1);
        FileTest::TearDown();
    }
    void Pack(const std::string& archive, const std::string& tree, const std::string& options) {
        std::filesystem::create_directories("tlm");
        std::string out;
        ASSERT_EQ(filetest::Tlmpack("pack " + options + " tlm/" + archive + " src/" + tree, &out), 0) << out;
    }
};

TEST_F(GrnFileArchive, RawImagesInPackedArchivesGiveTheTreeReadModeGives) {
    SampleFile s;
    // Already in the engine basis, so that both modes give one tree.
    s.art = {"builder", 100.0f, {0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, 0};
    std::vector<uint8_t> image = s.Image(GrannyImageInEngineBasis);
    filetest::WriteBytes("models/unit.gr2", Bytes(image));
    GrnFile* read = grnfile_Load("models\\unit.gr2");
    ASSERT_NE(read, nullptr);
    ASSERT_NE(read->grannyFile, nullptr);
    // Read mode: the runtime's checked copy is all the record holds.
    EXPECT_EQ(read->image, nullptr);
    EXPECT_EQ(read->imageSize, 0u);
    const std::string readDump = Dump(grnfile_GetFileInfo(read));
    grnfile_Release(read);
    grnfile_FreeAll();
    std::filesystem::remove("models/unit.gr2");

    struct Case {
        const char* archive;
        const char* options;
        bool inPlace;
    } cases[] = {{"preloaded.tlm", "--preload", true}, {"maps.tlm", "", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        std::filesystem::remove_all("tlm");
        std::filesystem::remove_all("src");
        filetest::WriteBytes("src/t/models/unit.raw", Bytes(image));
        Pack(c.archive, "t", c.options);
        TolanGD_Shutdown();
        ASSERT_EQ(TolanGD_Init(), 1);
        ASSERT_TRUE(TolanGD_IsStarted());
        grnfile_Init();
        grnfile_SetArchiveMode(1);
        int size = 0, inPlace = -1;
        void* bytes = grnfile_ReadBytes("models\\unit.gr2", &size, &inPlace);  // looked up as models\unit.raw
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(size, static_cast<int>(image.size()));
        EXPECT_EQ(inPlace, c.inPlace ? 1 : 0);
        if (!inPlace) mem_Free(__FILE__, __LINE__, bytes);

        GrnFile* raw = grnfile_Load("models\\unit.gr2");
        ASSERT_NE(raw, nullptr);
        EXPECT_EQ(raw->grannyFile, nullptr);
        EXPECT_EQ(raw->inPlace, c.inPlace ? 1 : 0);
        granny_file_info* info = grnfile_GetFileInfo(raw);
        ASSERT_NE(info, nullptr);
        const uint8_t* base = static_cast<const uint8_t*>(raw->image);
        EXPECT_GE(reinterpret_cast<const uint8_t*>(info), base);
        EXPECT_LT(reinterpret_cast<const uint8_t*>(info), base + raw->imageSize);
        if (c.inPlace) {
            EXPECT_EQ(raw->image, bytes);  // the archive's own memory
        }
        EXPECT_EQ(Dump(info), readDump);
        grnfile_Release(raw);
        // A second load after the cache let it go rebases the image again, and
        // it still reads as the same tree.
        grnfile_FreeAll();
        grnfile_Init();
        GrnFile* again = grnfile_Load("models\\unit.gr2");
        ASSERT_NE(again, nullptr);
        ASSERT_NE(grnfile_GetFileInfo(again), nullptr);
        EXPECT_EQ(Dump(grnfile_GetFileInfo(again)), readDump);
        grnfile_Release(again);
        grnfile_FreeAll();
        grnfile_SetArchiveMode(0);
    }
}

}  // namespace
