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
struct PShaderCore;
struct TokenizerToken;
struct VShaderCore;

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

// The shader cores of one pass that a source text fills (a null core takes
// nothing), and the allocator the parse works from (the material's).
struct MatShaderCores {
    VShaderCore* vertex;
    PShaderCore* pixel;
    Allocator* allocator;
};

// Parses the text into the pass's shader cores: vsobj fills the vertex shader
// core's object, vertexdesc its declaration, psobj the pixel shader core's
// object. True when the text parses to its end at top level.
bool matscript_ParseShaderSource(const MatShaderCores* cores, const char* text, int length);
// Class 0 to 9 of a token, -1 for a kind the parser ignores.
int matscript_ClassifyToken(int kind, const char* text, int length);
// Each handler removes the section's entries (keyword to "}") from the stack.
typedef void (*MatSectionHandler)(const MatShaderCores* cores, MatTokenStack* stack, int keyword, int close);
void matscript_CompileVSObjSection(const MatShaderCores* cores, MatTokenStack* stack, int keyword, int close);
void matscript_CompilePSObjSection(const MatShaderCores* cores, MatTokenStack* stack, int keyword, int close);
void matscript_CompileVertexDescSection(const MatShaderCores* cores, MatTokenStack* stack, int keyword, int close);
void matscript_SkipSection(const MatShaderCores* cores, MatTokenStack* stack, int keyword, int close);
// One vertex declaration token from an entry such as "Stream0" or "v3=float3";
// false when the entry gives none.
bool matscript_ParseVertexDescToken(const char* text, uint32_t* token);
// Expands the reference after the "$" at *position; *position moves past
// what was read. Characters written.
int matscript_ExpandVariable(const MatTokenStack* stack, int* position, int end, char* output, int room,
                             const MaterialEnvironment* environment);
// VSObjDir = "vs" and PSObjDir = "ps".
MaterialEnvironment* matscript_CreateShaderEnvironment(Allocator* allocator);

// ---------------------------------------------------------------- descriptions and builders
// A builder collects a material description (methods, passes, stages, states,
// shader versions and sources, named constants) through the operations below,
// which always act on the last method, its last pass and that pass's last
// stage. Its build operation turns the description into something: the object
// builder makes the runtime material of one method, the file builder writes
// the compiled file. The constants of a list become registers in list order.
struct DWList;
struct IDirect3DDevice8;
struct MaterialBuilder;

struct BuilderOps {
    MaterialBuilder* (*create)(const char* name, Allocator* allocator);
    void (*destroy)(MaterialBuilder* builder);
    bool (*build)(MaterialBuilder* builder, void* argument);
    void (*reset)(MaterialBuilder* builder);
};

enum : uint32_t { MATDESC_METHOD_OPEN = 1, MATDESC_PASS_OPEN = 2 };

struct MaterialDescription {
    char* name;
    char* description;  // counted; a terminator follows for convenience only
    uint32_t descriptionLength;
    Allocator* allocator;
    uint32_t flags;
    DWList* methods;
};

struct MaterialBuilder {
    BuilderOps ops;
    MaterialDescription description;
    Allocator* owner;
    char* outputName;  // the file builder's name
};

// The object builder's build argument.
struct BuildRequest {
    Material* material;  // out
    IDirect3DDevice8* device;
    Allocator* allocator;
    const char* method;
};

// The six constant lists of a pass.
enum MatConstantList : int {
    MATCONST_VS_FLOAT,
    MATCONST_VS_INT,
    MATCONST_VS_BOOL,
    MATCONST_PS_FLOAT,
    MATCONST_PS_INT,
    MATCONST_PS_BOOL,
    MATCONST_LIST_COUNT,
};

// A named constant: its value first (four floats, four integers, or one
// 32-bit boolean in the first word).
struct MatConstant {
    uint8_t value[16];
    Allocator* allocator;
    char* name;
};

MaterialBuilder* matscript_CreateObjectBuilder(const char* name, Allocator* allocator);
MaterialBuilder* matscript_CreateFileBuilder(const char* name, Allocator* allocator);
bool matscript_BuildMaterial(MaterialBuilder* builder, void* argument);
void matscript_DestroyBuilder(MaterialBuilder* builder);
void matscript_ResetBuilder(MaterialBuilder* builder);
bool matscript_BuildMaterialObject(MaterialBuilder* builder, void* request);

bool matscript_SetName(MaterialBuilder* builder, const char* name);
bool matscript_SetDescription(MaterialBuilder* builder, const char* text, uint32_t length);
bool matscript_AddMethod(MaterialBuilder* builder, const char* name);
bool matscript_SetMethodDescription(MaterialBuilder* builder, const char* text, uint32_t length);
bool matscript_SetMethodUserSlotCount(MaterialBuilder* builder, uint32_t count);
bool matscript_AddPass(MaterialBuilder* builder, const char* name);
bool matscript_SetPassDescription(MaterialBuilder* builder, const char* text, uint32_t length);
bool matscript_AddPassState(MaterialBuilder* builder, uint32_t index, uint32_t value);
bool matscript_AddStage(MaterialBuilder* builder);
bool matscript_AddStageState(MaterialBuilder* builder, uint32_t index, uint32_t value);
bool matscript_SetStageTextureName(MaterialBuilder* builder, const char* name);
bool matscript_SetVertexShaderVersion(MaterialBuilder* builder, uint32_t version);
bool matscript_SetPassFVF(MaterialBuilder* builder, uint32_t fvf);
bool matscript_SetVertexShaderSource(MaterialBuilder* builder, const char* text, uint32_t length);
bool matscript_AddVSConstantF(MaterialBuilder* builder, const char* name, const float* value4);
bool matscript_AddVSConstantI(MaterialBuilder* builder, const char* name, const int32_t* value4);
bool matscript_AddVSConstantB(MaterialBuilder* builder, const char* name, uint32_t value);
bool matscript_SetPixelShaderVersion(MaterialBuilder* builder, uint32_t version);
bool matscript_SetPixelShaderSource(MaterialBuilder* builder, const char* text, uint32_t length);
bool matscript_AddPSConstantF(MaterialBuilder* builder, const char* name, const float* value4);
bool matscript_AddPSConstantI(MaterialBuilder* builder, const char* name, const int32_t* value4);
bool matscript_AddPSConstantB(MaterialBuilder* builder, const char* name, uint32_t value);

// Accessors; method, pass and stage indices must be valid (the index
// accessors check them).
const char* matscript_GetName(const MaterialBuilder* builder);
const char* matscript_GetDescription(const MaterialBuilder* builder);
uint32_t matscript_GetDescriptionLength(const MaterialBuilder* builder);
uint32_t matscript_CopyDescription(const MaterialBuilder* builder, char* buffer, uint32_t size);
int matscript_GetMethodCount(const MaterialBuilder* builder);
const char* matscript_GetMethodName(const MaterialBuilder* builder, int method);
const char* matscript_GetMethodDescription(const MaterialBuilder* builder, int method);
uint32_t matscript_GetMethodDescriptionLength(const MaterialBuilder* builder, int method);
uint32_t matscript_GetMethodUserSlotCount(const MaterialBuilder* builder, int method);
int matscript_GetPassCount(const MaterialBuilder* builder, int method);
int matscript_GetPassIndex(const MaterialBuilder* builder, int method, int pass);
const char* matscript_GetPassName(const MaterialBuilder* builder, int method, int pass);
const char* matscript_GetPassDescription(const MaterialBuilder* builder, int method, int pass);
uint32_t matscript_GetPassDescriptionLength(const MaterialBuilder* builder, int method, int pass);
int matscript_GetPassStateCount(const MaterialBuilder* builder, int method, int pass);
bool matscript_PassHasStates(const MaterialBuilder* builder, int method, int pass);
// The i-th base state's index and value; false beyond the count.
bool matscript_GetPassStateIndex(const MaterialBuilder* builder, int method, int pass, int i, uint32_t* index);
bool matscript_GetPassStateValue(const MaterialBuilder* builder, int method, int pass, int i, uint32_t* value);
int matscript_GetStageCount(const MaterialBuilder* builder, int method, int pass);
int matscript_GetStageIndex(const MaterialBuilder* builder, int method, int pass, int stage);
int matscript_GetStageStateCount(const MaterialBuilder* builder, int method, int pass, int stage);
bool matscript_GetStageStateIndex(const MaterialBuilder* builder, int method, int pass, int stage, int i,
                                  uint32_t* index);
bool matscript_GetStageStateValue(const MaterialBuilder* builder, int method, int pass, int stage, int i,
                                  uint32_t* value);
const char* matscript_GetStageTextureName(const MaterialBuilder* builder, int method, int pass, int stage);
uint32_t matscript_GetVertexShaderVersion(const MaterialBuilder* builder, int method, int pass);
uint32_t matscript_GetPassFVF(const MaterialBuilder* builder, int method, int pass);
const char* matscript_GetVertexShaderSource(const MaterialBuilder* builder, int method, int pass);
uint32_t matscript_GetVertexShaderSourceLength(const MaterialBuilder* builder, int method, int pass);
int matscript_GetVSConstantCount(const MaterialBuilder* builder, int method, int pass);
const char* matscript_GetVSConstantName(const MaterialBuilder* builder, int method, int pass, int i);
const MatConstant* matscript_GetVSConstant(const MaterialBuilder* builder, int method, int pass, int i);
uint32_t matscript_GetPixelShaderVersion(const MaterialBuilder* builder, int method, int pass);
const char* matscript_GetPixelShaderSource(const MaterialBuilder* builder, int method, int pass);
uint32_t matscript_GetPixelShaderSourceLength(const MaterialBuilder* builder, int method, int pass);
int matscript_GetPSConstantCount(const MaterialBuilder* builder, int method, int pass);
const char* matscript_GetPSConstantName(const MaterialBuilder* builder, int method, int pass, int i);
const MatConstant* matscript_GetPSConstant(const MaterialBuilder* builder, int method, int pass, int i);
// Any of the six lists (the file writer writes them all).
int matscript_GetConstantCount(const MaterialBuilder* builder, int method, int pass, MatConstantList list);
const MatConstant* matscript_GetConstant(const MaterialBuilder* builder, int method, int pass, MatConstantList list,
                                         int i);
int matscript_ValidIndex(bool flag, int index);
MaterialBuilder* matscript_CreateBuilderWith(const BuilderOps* ops, const char* name, Allocator* allocator,
                                             const char* tag);

// ---------------------------------------------------------------- compiled material format
// A library (.rmt) is a stream store tagged 'MTTB' with one stream per
// material, each an 'MTRL' chunk tree. The readers below feed a builder from
// a chunk stream positioned on their chunk and answer whether it was there
// and read; leaving a chunk skips what was left unread in it, and chunks of
// unknown tags are skipped wherever chunks are expected. A count that the
// bytes cannot hold, a counted chunk that is missing or a read past the data
// marks the reader bad.
struct BCSReader;
struct BCSBuilder;

struct MatFileReader {
    BCSReader* chunks;
    bool bad;
    bool allConstants;  // the tools also read the int4 and boolean lists, which the game skips
};

constexpr uint32_t MTTB_TAG = 0x4D545442;  // the library store's type tag, "MTTB"

// True when the last method read ended with a pass read in full. A stream
// whose first chunk is not 'MTRL' answers false and leaves the builder as it was.
bool matscript_ReadMaterial(MaterialBuilder* builder, MatFileReader* reader);
bool matscript_ReadMethod(MaterialBuilder* builder, MatFileReader* reader);
bool matscript_ReadPass(MaterialBuilder* builder, MatFileReader* reader);
bool matscript_ReadStage(MaterialBuilder* builder, MatFileReader* reader);
bool matscript_ReadVertexShader(MaterialBuilder* builder, MatFileReader* reader);
bool matscript_ReadPixelShader(MaterialBuilder* builder, MatFileReader* reader);
// A 'CRFS' list into the vertex (pixel false) or pixel shader's float
// constants; with allConstants set, also 'CRIS' and 'CRBS' into theirs.
bool matscript_ReadConstants(MaterialBuilder* builder, MatFileReader* reader, bool pixel);
// A 'STAS' list; add receives each pair in file order.
bool matscript_ReadStateList(MaterialBuilder* builder, MatFileReader* reader,
                             bool (*add)(MaterialBuilder* builder, uint32_t index, uint32_t value));
// One material stream of a library, size bytes at data. False, after a
// level-2 report naming the library and the material, when the stream is not
// an 'MTRL' tree or is damaged; the builder then holds only what was read.
bool matscript_ReadMaterialBuffer(MaterialBuilder* builder, const void* data, uint32_t size, const char* library,
                                  const char* material, bool allConstants = false);

// The writer: the builder's description as an 'MTRL' tree. Methods without a
// name or without passes are left out (and out of the count).
bool matscript_WriteMaterial(const MaterialBuilder* builder, BCSBuilder* chunks);
bool matscript_WritePass(const MaterialBuilder* builder, int method, int pass, BCSBuilder* chunks);
bool matscript_WritePixelShader(const MaterialBuilder* builder, int method, int pass, BCSBuilder* chunks);
bool matscript_WriteStateList(BCSBuilder* chunks, int count, const uint32_t* indices, const uint32_t* values);
bool matscript_WriteConstants(const MaterialBuilder* builder, int method, int pass, MatConstantList list,
                              BCSBuilder* chunks);
// An 'STR1' or 'STRG' chunk holding length characters as UTF-16LE.
bool matscript_WriteString(BCSBuilder* chunks, uint32_t tag, const char* text, uint32_t length);
// The file builder's build operation: the bare tree written to path (the
// whole file or nothing). False for a null path or a builder without methods.
bool matscript_WriteMaterialFile(MaterialBuilder* builder, const char* path);
// The whole tree in one block on allocator (*size bytes), or null.
uint8_t* matscript_WriteMaterialBlock(const MaterialBuilder* builder, Allocator* allocator, uint32_t* size);
