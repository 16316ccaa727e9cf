// Runtime materials: the reference-counted record that says how geometry is
// drawn. A material is a list of passes; a pass has base render states, the
// fixed-function colours, optional texture transforms, texture stages (stage
// states and a texture record) and either a fixed vertex format or a vertex
// shader, optionally a pixel shader, with their constant registers.
//
// Callers and files name render and stage states by index (the tables in
// material.cpp); indices 1024 to 1029 are pseudo-states kept in the pass
// itself (colours packed as 0xAARRGGBB, the specular power, the priority).
// Shader cores are shared by reference count between copies, so a copy made
// per object costs its states and registers, not a second device shader.
//
// Every operation takes a material and, where it concerns a pass or stage, the
// indices returned by the index-checking operations; a null material or the
// index -1 makes an operation do nothing and answer 0, null or false. Nothing
// here reports: a failed step leaves the material as it was. Main thread only.
#pragma once
#include <cstdint>

#include "platform/d3d8/d3d8.h"
#include "shared/render/renderint.h"

struct Allocator;
struct BTree;
struct DWList;
struct dwArray;
struct TmTexture;

// Render-state indices that are not Direct3D states.
constexpr int MATERIAL_RS_COUNT = 72;
constexpr int MATERIAL_RS_DIFFUSE = 1024;
constexpr int MATERIAL_RS_SPECULAR = 1025;
constexpr int MATERIAL_RS_POWER = 1026;
constexpr int MATERIAL_RS_AMBIENT = 1027;
constexpr int MATERIAL_RS_EMISSIVE = 1028;
constexpr int MATERIAL_RS_PRIORITY = 1029;
constexpr int MATERIAL_RS_NONE = 1030;  // a cache index that no read uses
constexpr int MATERIAL_SS_COUNT = 27;
// The indices that applying a pass reads.
constexpr int MATERIAL_RSI_LIGHTING = 8;
constexpr int MATERIAL_RSI_FOGENABLE = 27;
constexpr int MATERIAL_RSI_FOGSTART = 32;
constexpr int MATERIAL_RSI_FOGEND = 33;
constexpr int MATERIAL_SSI_TEXTURETRANSFORMFLAGS = 25;

// The pixel-shader handle of a core that carries no device shader.
constexpr uint32_t MATERIAL_NO_PIXEL_SHADER = 0xFFFF0000u;
// Transform ids 16 + n are the texture transforms of stage n.
constexpr uint32_t MATERIAL_TEXTURE_TRANSFORM = 16;

struct MatStatePair {
    uint32_t state;  // the Direct3D render or texture-stage state
    uint32_t value;
};

// Constant registers, used from the first 16-byte-aligned address.
struct MatRegArray {
    void* data;
    void* allocation;
    uint32_t count;
};

struct MatStage {
    MatStatePair* states;
    uint32_t stateCount;
    char* textureName;
    uint32_t textureNameCapacity;
    TmTexture* texture;  // one reference held
};

enum : uint32_t { MATPASS_DISABLED = 1 };

struct MatPass {
    MatStatePair* baseStates;
    uint32_t baseStateCount;
    char* name;  // stored behind the record, or null
    uint32_t flags;
    MatRegArray vsFloat, vsInt, vsBool;
    VShaderCore* vertexShader;
    MatRegArray psFloat, psInt, psBool;
    PShaderCore* pixelShader;
    int32_t priority;
    float diffuse[4];   // red, green, blue, alpha
    float specular[4];  // red, green, blue, power
    float emissive[4];
    float ambient[4];
    DWList* stages;  // MatStage*
    BTree* transforms;
    int32_t cachedIndex;
    uint32_t cachedValue;
};

struct Material {
    Allocator* allocator;
    char* name;
    uint32_t nameCapacity;
    int32_t* userSlots;  // behind the record; null for none
    uint32_t userSlotCount;
    IDirect3DDevice8* device;
    int32_t refs;
    DWList* passes;  // MatPass*
};

// ---------------------------------------------------------------- lifetime
Material* material_Create(IDirect3DDevice8* device, uint32_t userSlotCount, Allocator* allocator);
// A null allocator makes the copy on the source's.
Material* material_Copy(const Material* material, Allocator* allocator);
int material_Release(Material* material);  // the new count
bool material_SetName(Material* material, const char* name);
const char* material_GetName(const Material* material);

// ---------------------------------------------------------------- passes
int material_GetPassCount(const Material* material);
int material_GetPass(const Material* material, int index);
int material_FindPass(const Material* material, const char* name);
const char* material_GetPassName(const Material* material, int pass);
int material_AddPass(Material* material, const char* name);
bool material_IsPassEnabled(const Material* material, int pass);
bool material_SetPassDisabled(Material* material, int pass, bool disabled);  // whether it was enabled
int32_t material_GetPassPriority(const Material* material, int pass);
void material_SetPassDiffuse(Material* material, int pass, float r, float g, float b, float a);
void material_SetPassSpecular(Material* material, int pass, float r, float g, float b, float power);
void material_SetPassEmissive(Material* material, int pass, float r, float g, float b, float a);
void material_SetPassAmbient(Material* material, int pass, float r, float g, float b, float a);
const float* material_GetPassDiffuse(const Material* material, int pass);
const float* material_GetPassSpecular(const Material* material, int pass);
const float* material_GetPassEmissive(const Material* material, int pass);
const float* material_GetPassAmbient(const Material* material, int pass);
bool material_SetPassTransform(Material* material, int pass, uint32_t id, const float* matrix16);
const float* material_GetPassTransform(const Material* material, int pass, uint32_t id);

// ---------------------------------------------------------------- render states
uint32_t material_GetPassStateCount(const Material* material, int pass);
const MatStatePair* material_GetPassStates(const Material* material, int pass);
uint32_t material_GetPassRenderState(Material* material, int pass, int index);
uint32_t material_SetPassRenderState(Material* material, int pass, int index, uint32_t value);
bool material_SetPassRenderStates(Material* material, int pass, const DWList* indices, const DWList* values);
// Sets the state, adding it to the pass when the pass does not carry it yet
// (the Set forms change only states a pass already has); false when refused.
bool material_PutPassRenderState(Material* material, int pass, int index, uint32_t value);

// ---------------------------------------------------------------- stages
int material_GetStageCount(const Material* material, int pass);
int material_GetStage(const Material* material, int pass, int index);
int material_AddStage(Material* material, int pass);
uint32_t material_GetStageStateCount(const Material* material, int pass, int stage);
const MatStatePair* material_GetStageStates(const Material* material, int pass, int stage);
uint32_t material_GetStageState(const Material* material, int pass, int stage, int index);
uint32_t material_SetStageState(Material* material, int pass, int stage, int index, uint32_t value);
bool material_SetStageStates(Material* material, int pass, int stage, const DWList* indices, const DWList* values);
bool material_PutStageState(Material* material, int pass, int stage, int index, uint32_t value);
const char* material_GetStageTextureName(const Material* material, int pass, int stage);
bool material_SetStageTextureName(Material* material, int pass, int stage, const char* name);
TmTexture* material_GetStageTexture(const Material* material, int pass, int stage);  // with a reference
bool material_SetStageTexture(Material* material, int pass, int stage, TmTexture* texture);
void material_CopyStageTextures(Material* material, const Material* source, int pass);
bool material_LoadTextures(Material* material);
void material_ReleaseTextures(Material* material);

// ---------------------------------------------------------------- user slots
int32_t material_GetUserSlot(const Material* material, uint32_t index);
void material_SetUserSlot(Material* material, uint32_t index, int32_t value);
const int32_t* material_GetUserSlots(const Material* material);
uint32_t material_GetUserSlotCount(const Material* material);
uint32_t material_SetUserSlots(Material* material, const int32_t* values, uint32_t count);

// ---------------------------------------------------------------- shaders
bool material_SetPassVertexShader(Material* material, int pass, const char* source, int length);
bool material_SetPassFVF(Material* material, int pass, uint32_t fvf);
uint32_t material_GetPassVertexShader(const Material* material, int pass);
bool material_PassUsesFVF(const Material* material, int pass);
uint32_t material_GetPassStreamCount(const Material* material, int pass);
const uint32_t* material_GetPassStreamStrides(const Material* material, int pass);
uint32_t material_GetPassStreamStride(const Material* material, int pass, uint32_t stream);
bool material_SetPassPixelShader(Material* material, int pass, const char* source, int length);
uint32_t material_GetPassPixelShader(const Material* material, int pass);
bool material_HasNoPixelShader(const Material* material, int pass);

// ---------------------------------------------------------------- constant registers
// A run write copies `count` registers from `first`; refused when they run past
// the array. A list replacement takes each element's first 16 (or 4) bytes.
#define MATERIAL_REGISTER_ARRAY(Name)                                                                                 \
    uint32_t material_GetPass##Name##Count(const Material* material, int pass);                                       \
    const void* material_GetPass##Name##s(const Material* material, int pass);                                        \
    bool material_SetPass##Name##s(Material* material, int pass, uint32_t first, const void* values, uint32_t count); \
    bool material_SetPass##Name##List(Material* material, int pass, const DWList* list);
MATERIAL_REGISTER_ARRAY(VSConstant)
MATERIAL_REGISTER_ARRAY(VSIntConstant)
MATERIAL_REGISTER_ARRAY(VSBoolConstant)
MATERIAL_REGISTER_ARRAY(PSConstant)
MATERIAL_REGISTER_ARRAY(PSIntConstant)
MATERIAL_REGISTER_ARRAY(PSBoolConstant)
#undef MATERIAL_REGISTER_ARRAY

// The pass record behind an index (null for an invalid one); for the shader
// source parser and the device layer.
MatPass* material_GetPassRecord(const Material* material, int pass);
