// The compiled material format: a description written and read back, and the
// reader's answer to streams that are foreign, cut short or lying about counts.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "material_fixture.h"
#include "shared/core/allocator.h"
#include "shared/core/bcs.h"
#include "shared/render/matscript.h"
#include "support/file_fixture.h"
#include "support/report_capture.h"

namespace {

using rendertest::Chunk;
using rendertest::Utf16;
using rendertest::Words;
using testsupport::ReportCapture;

// Writes materials through the builder interface, reads the bytes back into a second builder and
// compares the two. For input the writer would not produce, small helpers nest tagged chunks by
// hand around one method and one pass. Most reads go through Builder::Read, which hands over an
// exact-size buffer along with a path and a material name that refusals must mention. One test
// drives the chunk reader directly to see what a refused read leaves in the builder. The writer
// tests need a real folder, while the reader tests work in memory.
std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

std::vector<uint8_t> Block(const MaterialBuilder* b) {
    uint32_t size = 0;
    uint8_t* block = matscript_WriteMaterialBlock(b, &allocator_Default, &size);
    // A refused write comes back as an empty vector, which callers can tell from a written
    // material because that has at least its outer chunk.
    if (!block) return {};
    std::vector<uint8_t> bytes(block, block + size);
    allocator_Default.free(&allocator_Default, block);
    return bytes;
}

// Owns a builder without a name for the length of a scope, so a test that stops at a failed
// assertion still frees it.
struct Builder {
    MaterialBuilder* b = matscript_CreateObjectBuilder(nullptr, &allocator_Default);
    ~Builder() { matscript_DestroyBuilder(b); }
    // Reads from an exact-size copy, so that a read past the end is caught.
    bool Read(const std::vector<uint8_t>& bytes) {
        std::vector<uint8_t> copy(bytes);
        // An empty input is passed as a null pointer with size 0. The path and "Water" are the
        // texts the tests later look for in the reports.
        return matscript_ReadMaterialBuffer(b, copy.empty() ? nullptr : copy.data(), (uint32_t)copy.size(),
                                            "materials\\test.rmt", "Water");
    }
};

// Everything the reader takes: two methods (one fixed-function with a stage
// and a texture, one with both shaders and float constants), descriptions
// without terminators, user slots, and a method the writer must leave out.
void Fill(MaterialBuilder* b) {
    ASSERT_TRUE(matscript_SetName(b, "Water"));
    // The length of 9 counts "deep", the zero byte and "blue". Without an explicit length the text
    // would end at the zero.
    ASSERT_TRUE(matscript_SetDescription(b, "deep\0blue", 9));
    ASSERT_TRUE(matscript_AddMethod(b, "geForce2"));
    // Nine characters and no terminator; the length alone says where the text ends.
    ASSERT_TRUE(matscript_SetMethodDescription(b, "old cards", 9));
    ASSERT_TRUE(matscript_SetMethodUserSlotCount(b, 2));
    ASSERT_TRUE(matscript_AddPass(b, "base"));
    ASSERT_TRUE(matscript_SetPassDescription(b, "d", 1));
    ASSERT_TRUE(matscript_AddPassState(b, 7, 1));
    ASSERT_TRUE(matscript_AddPassState(b, 27, 0x80));
    ASSERT_TRUE(matscript_AddStage(b));
    ASSERT_TRUE(matscript_AddStageState(b, 1, 4));
    ASSERT_TRUE(matscript_SetStageTextureName(b, "$TextureDir\\water.dds"));
    // The second stage gets no texture, so that reading it back must give a null name and not an
    // empty or repeated one.
    ASSERT_TRUE(matscript_AddStage(b));
    matscript_SetPassFVF(b, 0x102);
    ASSERT_TRUE(matscript_AddMethod(b, "empty"));  // no passes: not written
    ASSERT_TRUE(matscript_AddMethod(b, "radeon8500"));
    // Adding calls work on the method and pass added last, so the shaders below belong to this
    // unnamed pass of radeon8500.
    ASSERT_TRUE(matscript_AddPass(b, nullptr));
    ASSERT_TRUE(matscript_SetVertexShaderVersion(b, 0xFFFE0101u));
    // The 22 bytes are 9 for the first line with its line end, 11 for the second, 1 for the brace
    // and 1 for the terminator.
    ASSERT_TRUE(matscript_SetVertexShaderSource(b, "vsobj {\r\nwater.vso\r\n}", 22));
    const float one[4] = {1, 2, 3, 4.5f}, two[4] = {-1, 0, 0, 1};
    ASSERT_TRUE(matscript_AddVSConstantF(b, "scale", one));
    ASSERT_TRUE(matscript_AddVSConstantF(b, "bias", two));
    ASSERT_TRUE(matscript_SetPixelShaderVersion(b, 0xFFFF0104u));
    ASSERT_TRUE(matscript_SetPixelShaderSource(b, "psobj {\r\nwater.pso\r\n}", 22));
    ASSERT_TRUE(matscript_AddPSConstantF(b, "tint", one));
}

// The writer goes through the file layer.
using MatFileWriter = filetest::FileTest;

TEST_F(MatFileWriter, WrittenFileReadsBackToTheSameDescription) {
    MaterialBuilder* file = matscript_CreateFileBuilder(nullptr, &allocator_Default);
    Fill(file);
    std::string path = folder / "water.mtrl";
    ASSERT_TRUE(matscript_BuildMaterial(file, (void*)path.c_str()));
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file must hold exactly the block the memory writer makes, so the remaining tests can use
    // Block without touching the disk.
    EXPECT_EQ(bytes, Block(file));
    matscript_DestroyBuilder(file);

    // Drops whatever the writing reported, so the check after the read speaks for the reader
    // alone.
    reports.Clear();
    Builder read;
    ASSERT_TRUE(read.Read(bytes)) << reports.Text();
    EXPECT_FALSE(reports.SawAny());
    // Writing the read description again compares the whole content in one step, including fields
    // that have no check of their own below.
    EXPECT_EQ(Block(read.b), bytes) << "the description read writes the same file";
    EXPECT_STREQ(matscript_GetName(read.b), "Water");
    ASSERT_EQ(matscript_GetDescriptionLength(read.b), 9u);
    // Compared by bytes, because a string comparison would stop at the zero after "deep".
    EXPECT_EQ(memcmp(matscript_GetDescription(read.b), "deep\0blue", 9), 0);
    // Three methods were added and two come back. The one without passes was left out, so
    // radeon8500 moves from index 2 to index 1.
    ASSERT_EQ(matscript_GetMethodCount(read.b), 2);
    EXPECT_STREQ(matscript_GetMethodName(read.b, 1), "radeon8500");
    EXPECT_EQ(matscript_GetMethodUserSlotCount(read.b, 0), 2u);
    EXPECT_EQ(matscript_GetPassFVF(read.b, 0, 0), 0x102u);
    EXPECT_EQ(matscript_GetStageCount(read.b, 0, 0), 2);
    EXPECT_STREQ(matscript_GetStageTextureName(read.b, 0, 0, 0), "$TextureDir\\water.dds");
    EXPECT_EQ(matscript_GetStageTextureName(read.b, 0, 0, 1), nullptr);
    ASSERT_EQ(matscript_GetVSConstantCount(read.b, 1, 0), 2);
    EXPECT_STREQ(matscript_GetVSConstantName(read.b, 1, 0, 1), "bias");
    float value[4];
    // Copied as raw bytes and then read as floats. The value 4.5 has an exact binary form, so the
    // comparison needs no tolerance.
    memcpy(value, matscript_GetVSConstant(read.b, 1, 0, 0)->value, sizeof value);
    EXPECT_EQ(value[3], 4.5f);
    EXPECT_EQ(matscript_GetPixelShaderVersion(read.b, 1, 0), 0xFFFF0104u);
}

TEST_F(MatFileWriter, RefusesWhatItCannotWrite) {
    MaterialBuilder* file = matscript_CreateFileBuilder("Empty", &allocator_Default);
    std::string path = folder / "empty.mtrl";
    EXPECT_FALSE(matscript_BuildMaterial(file, (void*)path.c_str())) << "no methods";
    // The builder is complete from here on, so the next two refusals can come only from the
    // destination: a null path and a folder that does not exist.
    Fill(file);
    EXPECT_FALSE(matscript_BuildMaterial(file, nullptr));
    EXPECT_FALSE(matscript_BuildMaterial(file, (void*)(folder / "missing/water.mtrl").c_str()));
    // A refused build must not leave a partly written file. The one name allowed in the folder is
    // errors.txt.
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        EXPECT_EQ(entry.path().filename(), "errors.txt") << "nothing left behind";
    matscript_DestroyBuilder(file);
}

// The smallest material around one pass body.
std::vector<uint8_t> Material(std::initializer_list<std::vector<uint8_t>> passBody, std::vector<uint8_t> extra = {}) {
    // The tree has a header with three words and the name "M", then the optional extra chunk, then
    // a list of one method holding a list of one pass. Counts precede the numbered chunks they
    // describe. An empty extra adds no bytes.
    return Chunk("MTRL",
                 {Chunk("MTNF", {Words({0, 0, 0}), Chunk("STR1", {Utf16("M")})}), extra,
                  Chunk("MTDS", {Words({1}), Chunk("MTD0", {Chunk("STR1", {Utf16("geForce2")}),
                                                            Chunk("PSSS", {Words({1}), Chunk("PSS0", passBody)})})})});
}

std::vector<uint8_t> States(std::initializer_list<uint32_t> pairs) {
    // Pairs are passed flat, so the count is half the number of words: {7, 1} becomes the count 1
    // followed by 7 and 1.
    return Chunk("STAS", {Words({(uint32_t)pairs.size() / 2}), Words(pairs)});
}

// A pass's base render states.
std::vector<uint8_t> Base(std::initializer_list<uint32_t> pairs) { return Chunk("RS0S", {States(pairs)}); }

TEST(MatFile, ForeignStreamIsRefusedAndBuilderUntouched) {
    // The inputs are a wrong outer tag with a good material behind it, three bytes that cannot
    // even hold a tag, and nothing. The first shows that the reader does not search on for a tag
    // it knows.
    for (const auto& bytes :
         {Concat({Chunk("MTRX", {}), Material({})}), std::vector<uint8_t>{'L', 'R', 'T'}, std::vector<uint8_t>{}}) {
        ReportCapture reports;
        Builder read;
        // The name and method put in beforehand show that a refusal at the outer tag happens
        // before the builder is changed.
        ASSERT_TRUE(matscript_SetName(read.b, "Keep"));
        ASSERT_TRUE(matscript_AddMethod(read.b, "kept"));
        EXPECT_FALSE(read.Read(bytes));
        EXPECT_TRUE(reports.Saw("materials\\test.rmt", ERROR_LEVEL_WARNING)) << reports.Text();
        EXPECT_TRUE(reports.Saw("Water", ERROR_LEVEL_WARNING));
        EXPECT_STREQ(matscript_GetName(read.b), "Keep");
        EXPECT_EQ(matscript_GetMethodCount(read.b), 1);
    }
}

TEST(MatFile, PassWithoutBaseStatesIsAddedButNotRead) {
    Builder read;
    // The pass has a name, a stage list and a vertex format but no RS0S chunk, which is what makes
    // the reader give up on it.
    auto bytes = Material({Chunk("STR1", {Utf16("p")}), Chunk("SSTS", {Words({1}), Chunk("SST0", {States({1, 2})})}),
                           Chunk("VSHD", {Words({0}), Chunk("SFVF", {Words({0x102})})})});
    // The chunk reader works on the bytes of this vector, which therefore has to outlive it. Going
    // below matscript_ReadMaterialBuffer lets the test inspect the builder after the failure.
    MatFileReader r = {bcs_CreateReader(bytes.data(), (uint32_t)bytes.size(), &allocator_Default), false, false};
    EXPECT_FALSE(matscript_ReadMaterial(read.b, &r));
    bcs_DestroyReader(r.chunks);
    // The pass and its name were already added when the read failed, while the stage and the
    // vertex format that follow were not taken over.
    ASSERT_EQ(matscript_GetPassCount(read.b, 0), 1);
    EXPECT_STREQ(matscript_GetPassName(read.b, 0, 0), "p");
    EXPECT_EQ(matscript_GetStageCount(read.b, 0, 0), 0);
    EXPECT_EQ(matscript_GetPassFVF(read.b, 0, 0), 0u);
}

TEST(MatFile, DescriptionTextsByChunkSize) {
    // Texts are stored in two-byte characters. An empty chunk and a single stray byte both give
    // length 0, and the two-byte "x" gives length 1.
    struct Case {
        std::vector<uint8_t> strg;
        uint32_t length;
    } cases[] = {{Chunk("STRG", {}), 0}, {Chunk("STRG", {{'x'}}), 0}, {Chunk("STRG", {Utf16("x")}), 1}};
    for (const Case& c : cases) {
        Builder read;
        // The description goes in through the extra argument, which places it beside the method
        // list and not inside a method.
        ASSERT_TRUE(read.Read(Material({Base({})}, c.strg)));
        EXPECT_EQ(matscript_GetDescriptionLength(read.b), c.length);
        if (c.length) {
            EXPECT_STREQ(matscript_GetDescription(read.b), "x");
        }
    }
}

TEST(MatFile, UnknownChunksAndIntegerConstantsAreSkipped) {
    Builder read;
    // The same unknown chunk is put before, between and after the pass's chunks and once at
    // material level. Skipping it by its size must leave the reader exactly at the next chunk.
    auto unknown = Chunk("ZZZZ", {Words({1, 2, 3})});
    ASSERT_TRUE(read.Read(Material(
        {unknown, Base({7, 1}), unknown,
         Chunk("VSHD", {Words({0xFFFE0101u}), Chunk("SSRC", {Utf16("vsasm { }")}),
                        Chunk("CRFS", {Words({1}), Chunk("CRF0", {Chunk("STRG", {Utf16("f")}), Words({0, 0, 0, 0})})}),
                        Chunk("CRIS", {Words({1}), Chunk("CRI0", {Chunk("STRG", {Utf16("i")}), Words({1, 2, 3, 4})})}),
                        Chunk("CRBS", {Words({1}), Chunk("CRB0", {Chunk("STRG", {Utf16("b")}), Words({1})})})}),
         unknown},
        unknown)));
    EXPECT_EQ(matscript_GetPassStateCount(read.b, 0, 0), 1);
    // The shader carries one constant of each kind. The float one is kept; the integer and boolean
    // ones are passed over without failing the read.
    EXPECT_EQ(matscript_GetVSConstantCount(read.b, 0, 0), 1);
    EXPECT_EQ(matscript_GetConstantCount(read.b, 0, 0, MATCONST_VS_INT), 0);
    EXPECT_EQ(matscript_GetConstantCount(read.b, 0, 0, MATCONST_VS_BOOL), 0);
    EXPECT_EQ(matscript_GetVertexShaderSourceLength(read.b, 0, 0), 9u);
}

TEST(MatFile, NoVertexShaderVersionReadsNothingMore) {
    Builder read;
    // Version 0xFFFE0000 means no vertex shader. The read succeeds and keeps the number, but the
    // source chunk behind it is not taken.
    ASSERT_TRUE(read.Read(Material({Base({}), Chunk("VSHD", {Words({0xFFFE0000u}), Chunk("SSRC", {Utf16("x")})})})));
    EXPECT_EQ(matscript_GetVertexShaderVersion(read.b, 0, 0), 0xFFFE0000u);
    EXPECT_EQ(matscript_GetVertexShaderSource(read.b, 0, 0), nullptr);
}

TEST(MatFile, DamagedStreamsAreRefused) {
    Builder full;
    Fill(full.b);
    std::vector<uint8_t> good = Block(full.b);
    ASSERT_FALSE(good.empty());
    // Every proper prefix is tried, from zero bytes to one byte short. Together with the
    // exact-size copy in Read, this catches a missing bounds check at whichever field the cut
    // falls.
    for (size_t cut = 0; cut < good.size(); cut++) {
        ReportCapture reports;
        Builder read;
        EXPECT_FALSE(read.Read(std::vector<uint8_t>(good.begin(), good.begin() + cut))) << cut;
        EXPECT_TRUE(reports.Saw("Water", ERROR_LEVEL_WARNING)) << cut;
    }
    // Each row is sound up to one false number or missing part. For example, 0x10000000 state
    // pairs would need 2^31 bytes, while 8 follow the count. The reader must compare counts with
    // the bytes left before it trusts them.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"state count beyond its chunk", Material({Chunk("RS0S", {Chunk("STAS", {Words({0x10000000, 1, 2})})})})},
        {"stage count beyond its chunk", Material({Base({}), Chunk("SSTS", {Words({0xFFFFFFFF})})})},
        {"counted stage missing", Material({Base({}), Chunk("SSTS", {Words({2}), Chunk("SST0", {States({})})})})},
        {"constant count beyond its chunk",
         Material({Base({}), Chunk("VSHD", {Words({0xFFFE0101u}), Chunk("CRFS", {Words({1000})})})})},
        {"constant without its value",
         Material({Base({}), Chunk("VSHD", {Words({0xFFFE0101u}),
                                            Chunk("CRFS", {Words({1}), Chunk("CRF0", {Chunk("STRG", {})})})})})},
        {"method count beyond its chunk",
         Chunk("MTRL", {Chunk("MTNF", {Words({0, 0, 0}), Chunk("STR1", {Utf16("M")})}), Chunk("MTDS", {Words({99})})})},
        {"unknown chunk claiming more than its parent", Material({Base({}), {'Z', 'Z', 'Z', 'Z', 0xFF, 0xFF, 0, 0}})},
    };
    for (const Case& c : cases) {
        ReportCapture reports;
        Builder read;
        EXPECT_FALSE(read.Read(c.bytes)) << c.what;
        // The word "damaged" separates these from streams that are refused as foreign.
        EXPECT_TRUE(reports.Saw("damaged", ERROR_LEVEL_WARNING)) << c.what;
    }
}

}  // namespace
