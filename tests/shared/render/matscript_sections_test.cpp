// Shader source sections and material variables: the section parser's token
// classes and states, the shader object and vertex declaration sections with
// their line-end rule, and $Name expansion.
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "material_fixture.h"
#include "render_fixture.h"
#include "shared/core/dwarray.h"
#include "shared/core/tokenizer.h"
#include "shared/render/matenv.h"
#include "shared/render/material.h"
#include "shared/render/matscript.h"
#include "support/counting_allocator.h"

namespace {

using rendertest::Words;

// Expands the reference after a leading "$" of the text.
std::string Expand(const MaterialEnvironment* env, const char* text) {
    Tokenizer* t = tokenizer_Create(text, (int)strlen(text), &allocator_Default);
    EXPECT_NE(t, nullptr);
    // The reference must be expanded from the token after "$", so that sign is taken off the
    // tokenizer first.
    TokenizerToken* dollar = tokenizer_NextToken(t);
    EXPECT_EQ(dollar->start[0], '$');
    char out[64];
    int n = matenv_ExpandText(env, t, out, sizeof(out));
    // Built from the returned length, so the result does not depend on a terminator in the buffer.
    std::string result(out, (size_t)n);
    // What is left after the reference, so the consumed and given-back tokens show.
    while (TokenizerToken* rest = tokenizer_NextToken(t))
        if (rest->kind != TOKEN_END) result += "|" + std::string(rest->start, (size_t)rest->length);
    tokenizer_Destroy(t);
    return result;
}

TEST(MatEnv, VariablesAndExpansion) {
    // Memory of the environment comes from this allocator. The check at the end then finds a value
    // that was replaced but not freed.
    CountingAllocator counting;
    MaterialEnvironment* env = matenv_Create(&counting.slots);
    ASSERT_NE(env, nullptr);
    EXPECT_FALSE(matenv_SetVariable(env, nullptr, "x"));
    EXPECT_FALSE(matenv_SetVariable(env, "x", nullptr));
    ASSERT_TRUE(matenv_SetVariable(env, "GameDir", "."));
    ASSERT_TRUE(matenv_SetVariable(env, "TextureDir", "textures"));
    // The two lookups differ. GetVariable wants the whole name in either case, so "gamedir"
    // matches and "Game" does not; FindVariable takes a case-sensitive prefix, so "Game" finds
    // GameDir.
    EXPECT_STREQ(matenv_GetVariable(env, "gamedir"), ".");
    EXPECT_EQ(matenv_GetVariable(env, "Game"), nullptr);
    EXPECT_STREQ(matenv_FindVariable(env, "Game", 4), ".");
    EXPECT_EQ(matenv_FindVariable(env, "game", 4), nullptr);  // case-sensitive prefix
    // Setting again in another case replaces the same variable, shorter or longer.
    ASSERT_TRUE(matenv_SetVariable(env, "GAMEDIR", "a"));
    EXPECT_STREQ(matenv_GetVariable(env, "GameDir"), "a");
    ASSERT_TRUE(matenv_SetVariable(env, "GameDir", "a much longer value than before"));
    EXPECT_STREQ(matenv_GetVariable(env, "GameDir"), "a much longer value than before");
    // Puts the short value back, since the table below expects "." for GameDir.
    ASSERT_TRUE(matenv_SetVariable(env, "GameDir", "."));

    // The expected text is the expansion, then each token left in the stream after a bar.
    // "$GameDir\x" gives ".", and the backslash and the x remain, hence ".|\|x". With "$Game x"
    // the blank is gone, so just "|x" follows.
    struct Case {
        const char* text;
        const char* expect;
    } cases[] = {
        {"$GameDir\\x", ".|\\|x"},                 // other punctuation is given back
        {"$(GameDir)\\x", ".|\\|x"},               // ")" is eaten
        {"$Game x", ".|x"},                        // a prefix matches; the blank after it is eaten
        {"$GameDirX", "GameDirX"},                 // longer than every name: copied as it stands
        {"$(Unknown)", "Unknown"},   {"$5", "5"},  // no word: copied
        {"$TextureDir", "textures"},
    };
    for (const Case& c : cases) EXPECT_EQ(Expand(env, c.text), c.expect) << c.text;
    matenv_Destroy(env);
    EXPECT_TRUE(counting.live.empty());
}

TEST(MatScript, TokenClasses) {
    // Keywords are case-sensitive: VSOBJ is a plain word. The short forms "vs" and "vertex" count
    // as keywords, but vsobjx with a letter too many does not. A token kind the function does not
    // know gives -1.
    struct Case {
        int kind;
        const char* text;
        int expect;
    } cases[] = {
        {TOKEN_WORD, "vsobj", MATTOKEN_KEYWORD},
        {TOKEN_WORD, "vs", MATTOKEN_KEYWORD},
        {TOKEN_WORD, "vertex", MATTOKEN_KEYWORD},
        {TOKEN_WORD, "vsobjx", MATTOKEN_WORD},
        {TOKEN_WORD, "VSOBJ", MATTOKEN_WORD},
        {TOKEN_WORD, "water", MATTOKEN_WORD},
        {TOKEN_PUNCTUATION, ".", MATTOKEN_DOT},
        {TOKEN_PUNCTUATION, "[", MATTOKEN_OPEN_BRACKET},
        {TOKEN_PUNCTUATION, "]", MATTOKEN_CLOSE_BRACKET},
        {TOKEN_PUNCTUATION, "{", MATTOKEN_OPEN_BRACE},
        {TOKEN_PUNCTUATION, "}", MATTOKEN_CLOSE_BRACE},
        {TOKEN_PUNCTUATION, ";", MATTOKEN_OTHER},
        {TOKEN_BLANK, " ", MATTOKEN_OTHER},
        {TOKEN_END, "", MATTOKEN_END},
        {TOKEN_NUMBER, "12", MATTOKEN_NUMBER},
        {99, "?", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matscript_ClassifyToken(c.kind, c.text, (int)strlen(c.text)), c.expect) << c.text;
}

TEST(MatScript, VertexDescTokens) {
    // A stream token is 0x20000000 plus the number, so Stream12 ends in 0x0C. A register token is
    // 0x40000000 plus the type shifted left by 16 plus the register: v7=float2 is type 1, register
    // 7, 0x40010007. Trailing text is accepted after a type (float4x) but not after a stream
    // number.
    struct Case {
        const char* text;
        bool ok;
        uint32_t token;
    } cases[] = {
        {"Stream0", true, 0x20000000u},
        {"Stream12", true, 0x2000000Cu},
        {"Stream", false, 0},
        {"Stream1x", false, 0},
        {"v0=float3", true, 0x40020000u},
        {"v3=float3", true, 0x40020003u},
        {"v7=float2", true, 0x40010007u},
        {"v2=float4x", true, 0x40030002u},
        {"v1=color", true, 0x40040001u},
        {"v4=short4", true, 0x40070004u},
        {"v=float3", false, 0},
        {"v1=double", false, 0},
        {"v1float3", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        uint32_t token = 0;
        EXPECT_EQ(matscript_ParseVertexDescToken(c.text, &token), c.ok) << c.text;
        // The output is compared after a success only; what a refused token leaves in it is not
        // laid down.
        if (c.ok) {
            EXPECT_EQ(token, c.token) << c.text;
        }
    }
}

// Gives each test one material with one pass, allocated through a counting allocator, and two tiny
// compiled shaders on disk for the sections to name.
class MatSections : public rendertest::NullDevice {
protected:
    void SetUp() override {
        NullDevice::SetUp();
        // The results of the two calls are not looked at: if a folder is not there, the writes
        // below fail their assertions.
        mkdir("vs", 0700);
        mkdir("ps", 0700);
        // A version word, one word of content and the end word. The content differs between the
        // two files, 0x11 and 0x22, so a test can tell which one was loaded.
        ASSERT_TRUE(rendertest::WriteBytes("vs/water.vso", Words({0xFFFE0101u, 0x11, 0x0000FFFFu})));
        ASSERT_TRUE(rendertest::WriteBytes("ps/water.pso", Words({0xFFFF0101u, 0x22, 0x0000FFFFu})));
        material = material_Create(device, 0, &counting.slots);
        ASSERT_NE(material, nullptr);
        pass = material_AddPass(material, "p");
        ASSERT_EQ(pass, 0);
    }
    void TearDown() override {
        material_Release(material);
        // Checked after the release and before the device goes, so whatever the material or its
        // shaders still hold shows up here.
        EXPECT_TRUE(counting.live.empty());
        NullDevice::TearDown();
    }
    bool Parse(const std::string& text) {
        MatPass* p = Pass();
        // Runs the parser alone on the pass's present shader cores, without the step that makes a
        // device shader. The text is passed by pointer and length, as it need not be terminated.
        MatShaderCores cores{p->vertexShader, p->pixelShader, material->allocator};
        return matscript_ParseShaderSource(&cores, text.data(), (int)text.size());
    }
    MatPass* Pass() { return material_GetPassRecord(material, pass); }
    CountingAllocator counting;
    Material* material = nullptr;
    int pass = -1;
};

TEST_F(MatSections, ParserStatesAndEnds) {
    // The result says whether the text ended outside a section. Braces nest: "{ { nested only }"
    // opens two and closes one, so it ends inside and fails. Between a keyword and its opening
    // brace, neither "." nor "}" is accepted.
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"", true},
        {"some text before { and } after", true},  // no keyword: braces at top level are ignored
        {"hlsl { float4 x; { nested } }", true},
        {"vsasm { mov oPos, v0 } text between cg { x }", true},
        {"vsasm { unterminated", false},
        {"vsasm { { nested only }", false},
        {"vsasm . {", false},  // "." between keyword and brace
        {"vsasm } ", false},
        {"hlsl { [annotation] }", true},  // the annotation drops the section; "}" then is text
        {"hlsl { [ . ] }", false},
        {"hlsl { [name }", false},
    };
    for (const Case& c : cases) EXPECT_EQ(Parse(c.text), c.ok) << c.text;
}

TEST_F(MatSections, VertexShaderFromCrLfSections) {
    const std::string crlf =
        "ignored vsobj {\r\n$(VSObjDir)\\water.vso\r\n}\r\n"
        "vertexdesc { Stream0; v0=float3; v3=float3; v7=float2; }";
    // $(VSObjDir) resolves to the folder vs here, where the fixture put water.vso. The word before
    // the first keyword is ignored.
    ASSERT_TRUE(material_SetPassVertexShader(material, pass, crlf.data(), (int)crlf.size()));
    VShaderCore* core = Pass()->vertexShader;
    ASSERT_NE(core, nullptr);
    ASSERT_EQ(core->object->count, 3u);
    EXPECT_EQ(core->object->data[1], 0x11u);
    std::vector<uint32_t> decl(core->declaration->data, core->declaration->data + core->declaration->count);
    // One stream token, three register tokens and the closing 0xFFFFFFFF.
    EXPECT_EQ(decl, (std::vector<uint32_t>{0x20000000u, 0x40020000u, 0x40020003u, 0x40010007u, 0xFFFFFFFFu}));
    EXPECT_EQ(material_GetPassStreamCount(material, pass), 1u);
    // Two float3 and one float2 make 12 + 12 + 8 = 32 bytes.
    EXPECT_EQ(material_GetPassStreamStride(material, pass, 0), 32u);
    EXPECT_FALSE(material_PassUsesFVF(material, pass));
    EXPECT_NE(material_GetPassVertexShader(material, pass), 0u);

    // The same text with bare line feeds names no file: no object, no shader.
    std::string lf = crlf;
    // Removes the carriage returns one at a time and leaves the text otherwise the same, so the
    // line ends alone explain the failure.
    for (size_t at; (at = lf.find('\r')) != std::string::npos;) lf.erase(at, 1);
    EXPECT_FALSE(material_SetPassVertexShader(material, pass, lf.data(), (int)lf.size()));
    // The shader set successfully above is gone too: a failed set does not keep the old one.
    EXPECT_EQ(Pass()->vertexShader, nullptr);

    // A missing file is skipped; a text ending inside a section makes no shader.
    const std::string missing = "vsobj {\r\nvs\\none.vso\r\n}\r\nvertexdesc { Stream0; v0=float3; }";
    // The declaration in this text is complete, which shows that a declaration without an object
    // is not enough.
    EXPECT_FALSE(material_SetPassVertexShader(material, pass, missing.data(), (int)missing.size()));
    const std::string open = "vsobj {\r\nvs\\water.vso\r\n";
    EXPECT_FALSE(material_SetPassVertexShader(material, pass, open.data(), (int)open.size()));
    EXPECT_EQ(Pass()->vertexShader, nullptr);
}

TEST_F(MatSections, PixelShaderFromSection) {
    // The psasm section comes first and is stepped over; the three words counted below are those
    // of the object file.
    const std::string text = "psasm { ps.1.1 }\r\npsobj {\r\n$(PSObjDir)\\water.pso\r\n}";
    ASSERT_TRUE(material_SetPassPixelShader(material, pass, text.data(), (int)text.size()));
    ASSERT_NE(Pass()->pixelShader, nullptr);
    EXPECT_EQ(Pass()->pixelShader->object->count, 3u);
    EXPECT_NE(material_GetPassPixelShader(material, pass), MATERIAL_NO_PIXEL_SHADER);
    EXPECT_FALSE(material_HasNoPixelShader(material, pass));
    // An object the device would walk past (no end word) is refused.
    ASSERT_TRUE(rendertest::WriteBytes("ps/cut.pso", Words({0xFFFF0101u, 0x22})));
    // The file has a version and a content word but lacks the closing 0x0000FFFF that marks where
    // a shader ends.
    const std::string cut = "psobj {\r\nps\\cut.pso\r\n}";
    EXPECT_FALSE(material_SetPassPixelShader(material, pass, cut.data(), (int)cut.size()));
    EXPECT_EQ(Pass()->pixelShader, nullptr);
}

}  // namespace
