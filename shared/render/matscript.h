// Material scripts: the shader source sections of a material pass, the
// material builders with their descriptions, and the compiled material format.
// The family shares one prefix and header; its parts live in matscript.cpp
// (shader source sections), matbuilder.cpp (descriptions and builders) and
// matfile.cpp (the chunk tree reader and writer). Main thread only.
#pragma once
#include <cstdint>

struct Allocator;
struct Material;
struct MaterialEnvironment;
struct TokenizerToken;

// ---------------------------------------------------------------- shader source sections
// A source text is made of sections "keyword { body }": vsobj and psobj name
// compiled shader object files (one per line, each line ending in CR LF),
// vertexdesc gives the vertex declaration, the others are kept for the tools
// and skipped. Text between sections is ignored.
enum ShaderSection : int {
    SHADERSECTION_VSASM,
    SHADERSECTION_PSASM,
    SHADERSECTION_CG,
    SHADERSECTION_HLSL,
    SHADERSECTION_VSOBJ,
    SHADERSECTION_PSOBJ,
    SHADERSECTION_INCLUDE,
    SHADERSECTION_VERTEXDESC,
    SHADERSECTION_COUNT,
};

// Token classes of the section parser.
enum : int {
    MATTOKEN_KEYWORD,
    MATTOKEN_WORD,
    MATTOKEN_OTHER,
    MATTOKEN_DOT,
    MATTOKEN_OPEN_BRACKET,
    MATTOKEN_CLOSE_BRACKET,
    MATTOKEN_OPEN_BRACE,
    MATTOKEN_CLOSE_BRACE,
    MATTOKEN_END,
    MATTOKEN_NUMBER,
};

struct MatStackEntry {
    int state;
    const TokenizerToken* token;  // null for the end of the text
};

struct MatTokenStack {
    MatStackEntry* entries;
    int count;
    int capacity;
};

// Parses the text into the pass's shader cores: vsobj fills the vertex shader
// core's object, vertexdesc its declaration, psobj the pixel shader core's
// object. True when the text parses to its end at top level.
bool matscript_ParseShaderSource(Material* material, int pass, const char* text, int length);
// Class 0 to 9 of a token, -1 for a kind the parser ignores.
int matscript_ClassifyToken(int kind, const char* text, int length);
// Each handler removes the section's entries (keyword to "}") from the stack.
typedef void (*MatSectionHandler)(Material* material, int pass, MatTokenStack* stack, int keyword, int close);
void matscript_CompileVSObjSection(Material* material, int pass, MatTokenStack* stack, int keyword, int close);
void matscript_CompilePSObjSection(Material* material, int pass, MatTokenStack* stack, int keyword, int close);
void matscript_CompileVertexDescSection(Material* material, int pass, MatTokenStack* stack, int keyword, int close);
void matscript_SkipSection(Material* material, int pass, MatTokenStack* stack, int keyword, int close);
// One vertex declaration token from an entry such as "Stream0" or "v3=float3";
// false when the entry gives none.
bool matscript_ParseVertexDescToken(const char* text, uint32_t* token);
// Expands the reference after the "$" at *position; *position moves past
// what was read. Characters written.
int matscript_ExpandVariable(const MatTokenStack* stack, int* position, int end, char* output, int room,
                             const MaterialEnvironment* environment);
// VSObjDir = "vs" and PSObjDir = "ps".
MaterialEnvironment* matscript_CreateShaderEnvironment(Allocator* allocator);
