// The bridge through which the renderer and the world read model files:
// member offsets and typed attribute readers over extended data, curve
// sampling, small matrix operations, name searches, the track-group builder,
// the allocator hook and text dumps. Matrices are 4 x 4 floats, row-major,
// translation in the fourth row, unless an operation says otherwise.
// Main thread only.
#pragma once
#include <cstdint>

#include "platform/granny/granny.h"

// Attribute readers take the pair GrannyFindMatchingMember gives.
int32_t grnbridge_FindMemberOffset(const granny_data_type_definition* type, const char* name);  // -1 when absent
int32_t grnbridge_GetVariantNumber(const granny_variant& value);  // -1 when absent or not numeric
float grnbridge_GetVariantFloat(const granny_variant& value);     // 0 when absent or not numeric
bool grnbridge_IsVariantSet(const granny_variant& value);         // present, numeric and non-zero

// Curves: the output holds the curve's dimension of floats.
float* grnbridge_SampleCurve(const granny_curve* curve, float time, bool wrapBefore, bool wrapAfter, float* out);
float grnbridge_WrapCurveTime(const granny_curve* curve, float time);
granny_transform* grnbridge_SampleTransformCurves(float time, const granny_transform_track* track, bool wrap,
                                                  granny_transform* out);
int32_t grnbridge_FindKnotNear(const granny_curve* curve, float time, int32_t index);

void grnbridge_TransposeMatrix(float* dest, const float* source);
// Affine product for matrices whose translation is in the fourth column.
void grnbridge_MultiplyMatrix4x3(float* dest, const float* a, const float* b);
float* grnbridge_TransformPoint(float* dest, const float* m, const float* source);
float* grnbridge_QuaternionToMatrix(float* m, const float* wxyz);
float* grnbridge_SetPoint(float* dest, float x, float y, float z);

granny_model* grnbridge_FindFileObject(const granny_file_info* info, const char* modelName);
granny_track_group* grnbridge_FindTrackGroup(const char* name, const granny_file_info* info);
bool grnbridge_HasLight(const granny_model* model);
bool grnbridge_HasCamera(const granny_model* model);
const char* grnbridge_FindColorTexture(const granny_material* material);
const char* grnbridge_FindColorTextureObject(const granny_material* material);

// An authoring description of a track group.
struct GrnTransformTrackDesc {
    const char* name;
    granny_curve position, orientation, scaleShear;
};
struct GrnScalarTrackDesc {
    const char* name;
    granny_curve curve;
};
struct GrnTextEntryDesc {
    const char* track;
    float time;
    const char* text;
};
struct GrnTrackGroupDesc {
    const char* name;
    int32_t transformCount;
    const GrnTransformTrackDesc* transforms;
    int32_t scalarCount;
    const GrnScalarTrackDesc* scalars;
    int32_t textCount;
    const GrnTextEntryDesc* texts;
};
// One block from the tracked heap (MEM_FREE it), or null.
granny_track_group* grnbridge_BuildTrackGroup(const GrnTrackGroupDesc* desc);

bool grnbridge_InstallAllocator(void);
void* grnbridge_Allocate(const char* file, int32_t line, int32_t alignment, int32_t size);
void grnbridge_Deallocate(const char* file, int32_t line, void* memory);

constexpr int GRNBRIDGE_LINE_SIZE = 1024;
int grnbridge_FormatMember(const granny_data_type_definition* member, const void* value, char* text, int size);
int grnbridge_DumpObjectToFile(const char* path, const granny_data_type_definition* type, const void* object);
int grnbridge_DumpObjectToText(char* text, int size, const granny_data_type_definition* type, const void* object);
