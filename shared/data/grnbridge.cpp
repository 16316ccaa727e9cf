// The bridge over the model runtime. Everything here reads records the
// runtime has checked; what comes from callers (names, buffers) is checked
// here.
#include "shared/data/grnbridge.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "shared/core/file.h"
#include "shared/core/mem.h"
#include "shared/core/str.h"

// ---- Members and attributes -------------------------------------------------------------
int32_t grnbridge_FindMemberOffset(const granny_data_type_definition* type, const char* name) {
    if (!type || !name) return -1;
    int32_t offset = 0;
    // A member's offset is the sum of the sizes before it: after two members of 4 bytes each, the
    // third lies at 8. Unnamed members are skipped as matches but still add their size. Only this
    // type's own members are searched, not those of types they refer to.
    for (const granny_data_type_definition* m = type; m->Type != GrannyEndMember; m++) {
        if (m->Name && strcasecmp(m->Name, name) == 0) return offset;
        offset += GrannyGetMemberTypeSize(m);
    }
    return -1;
}

namespace {
// Reads the value behind a variant into f or i, and isFloat tells which. On false nothing has been
// written, so callers must test the result before using any of the three.
bool ReadNumber(const granny_variant& v, bool* isFloat, float* f, int32_t* i) {
    if (!v.Type || !v.Object) return false;
    switch (v.Type->Type) {
    case GrannyReal32Member:
        memcpy(f, v.Object, 4);
        *isFloat = true;
        return true;
    case GrannyInt32Member:
    case GrannyUInt32Member:
        // Unsigned values are copied bit for bit, so one of 2147483648 or more comes out negative.
        memcpy(i, v.Object, 4);
        *isFloat = false;
        return true;
    default: return false;
    }
}
}  // namespace

int32_t grnbridge_GetVariantNumber(const granny_variant& value) {
    bool isFloat;
    float f;
    int32_t i;
    // A stored -1 looks the same as a missing number; grnbridge_IsVariantSet tells the two apart.
    if (!ReadNumber(value, &isFloat, &f, &i)) return -1;
    if (!isFloat) return i;
    // Toward zero, and a value outside the integers saturates rather than being undefined.
    if (!(f == f)) return 0;
    // 2147483520 is the largest float below 2 to the 31st; the next one up no longer fits an
    // int32_t. The lower limit is exactly representable, so it can be compared directly.
    if (f >= 2147483520.0f) return INT32_MAX;
    if (f <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(f);
}

float grnbridge_GetVariantFloat(const granny_variant& value) {
    bool isFloat;
    float f;
    int32_t i;
    if (!ReadNumber(value, &isFloat, &f, &i)) return 0.0f;
    // Integers beyond 16777216 may be rounded, as a float has 24 bits of precision.
    return isFloat ? f : static_cast<float>(i);
}

bool grnbridge_IsVariantSet(const granny_variant& value) {
    bool isFloat;
    float f;
    int32_t i;
    if (!ReadNumber(value, &isFloat, &f, &i)) return false;
    // NaN differs from zero and so counts as set; negative zero does not.
    return isFloat ? f != 0.0f : i != 0;
}

// ---- Curves ------------------------------------------------------------------------------------
float* grnbridge_SampleCurve(const granny_curve* curve, float time, bool wrapBefore, bool wrapAfter, float* out) {
    // Whenever there is nothing to sample, out is returned unwritten, so the caller must fill it
    // beforehand if it needs a default.
    if (!curve || !out || curve->KnotCount <= 0) return out;
    int32_t dimension = GrannyGetCurveDimension(curve);
    // The upper bound keeps the controls within pi below, which is sized for the largest
    // dimension.
    if (dimension <= 0 || dimension > GrannyMaxCurveDimension) return out;
    // A constant gives its first control: copying every control would run
    // past an output sized for one.
    if (curve->Degree == 0 || curve->KnotCount == 1) {
        memcpy(out, curve->Controls, dimension * sizeof(float));
        return out;
    }
    // Sized for the highest degree: up to 2 * degree knots around the sample time, and degree + 1
    // controls of the full dimension.
    float ti[2 * GrannyMaxCurveDegree], pi[(GrannyMaxCurveDegree + 1) * GrannyMaxCurveDimension];
    int32_t knot = GrannyFindKnot(curve->KnotCount, curve->Knots, time);
    // Near either end the spline needs knots from beyond the curve. Passing the curve as its own
    // neighbour makes it loop there; null means there is no neighbour on that side.
    GrannyConstructBSplineBuffers(dimension, wrapBefore ? curve : nullptr, curve, wrapAfter ? curve : nullptr, knot, ti,
                                  pi);
    GrannySampleBSpline(curve->Degree, dimension, dimension == 4, ti, pi, time, out);
    return out;
}

float grnbridge_WrapCurveTime(const granny_curve* curve, float time) {
    if (!curve) return 0.0f;
    float duration = GrannyGetCurveDuration(curve);
    // Also keeps the division below away from zero for a curve with no real length.
    if (duration <= 0.0001f) return 0.0f;
    if (time > duration) {
        float turns = time / duration;
        // Keeps the fractional part of the turns: time 2.5 in a curve of length 2 is 1.25 turns
        // and gives 0.5. A time equal to the duration is not wrapped and stays at the end.
        return duration * (turns - std::floor(turns));
    }
    // Adds a single duration, so -0.5 in a curve of length 2 gives 1.5. The result is inside the
    // curve for times down to one duration before its start.
    if (time < 0) return duration + time;
    return time;
}

granny_transform* grnbridge_SampleTransformCurves(float time, const granny_transform_track* track, bool wrap,
                                                  granny_transform* out) {
    if (!track || !out) return out;
    // Starts from no flags, and each curve that is sampled sets its own. A part without its flag
    // is left unwritten, so readers must test Flags before using it.
    out->Flags = 0;
    // The dimension must match the field, since grnbridge_SampleCurve writes as many floats as the
    // curve has. The same holds for the 4 and 9 tested below.
    if (track->PositionCurve.KnotCount && GrannyGetCurveDimension(&track->PositionCurve) == 3) {
        out->Flags |= GrannyHasPosition;
        grnbridge_SampleCurve(&track->PositionCurve, time, wrap, wrap, out->Position);
    }
    if (track->OrientationCurve.KnotCount && GrannyGetCurveDimension(&track->OrientationCurve) == 4) {
        out->Flags |= GrannyHasOrientation;
        grnbridge_SampleCurve(&track->OrientationCurve, time, wrap, wrap, out->Orientation);
    }
    if (track->ScaleShearCurve.KnotCount && GrannyGetCurveDimension(&track->ScaleShearCurve) == 9) {
        out->Flags |= GrannyHasScaleShear;
        // The nine values go into the 3 by 3 matrix as one run, starting at its first element.
        grnbridge_SampleCurve(&track->ScaleShearCurve, time, wrap, wrap, &out->ScaleShear[0][0]);
    }
    return out;
}

// Finds the knot just after time, using index, the result of an earlier call, as a hint. When time
// moves in small steps, the two intervals tried first usually hold it and no search is needed.
int32_t grnbridge_FindKnotNear(const granny_curve* curve, float time, int32_t index) {
    if (!curve || curve->KnotCount <= 1) return 0;
    const float* k = curve->Knots;
    int32_t n = curve->KnotCount;
    if (index >= 1 && index < n) {
        if (time >= k[index - 1] && time < k[index]) return index;
        // With knots 0, 1, 2, 3, hint 1 and time 1.5, the interval from 0 to 1 fails and this one,
        // from 1 to 2, gives 2.
        if (index + 1 < n && time >= k[index] && time < k[index + 1]) return index + 1;
    }
    // A hint outside the curve, or a time further away, ends up here.
    return GrannyFindCloseKnot(n, k, time, index + 1);
}

// ---- Matrices ----------------------------------------------------------------------------------
void grnbridge_TransposeMatrix(float* dest, const float* source) {
    // Built in a local array so that dest and source may be the same matrix.
    float t[16];
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) t[c * 4 + r] = source[r * 4 + c];
    memcpy(dest, t, sizeof t);
}

// Matrices are stored by rows with the translation in elements 3, 7 and 11. The product applies b
// first, then a. The bottom rows of the inputs are not read but taken as 0 0 0 1. The local result
// lets dest be a or b.
void grnbridge_MultiplyMatrix4x3(float* dest, const float* a, const float* b) {
    float d[16];
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) d[r * 4 + c] = a[r * 4] * b[c] + a[r * 4 + 1] * b[4 + c] + a[r * 4 + 2] * b[8 + c];
        d[r * 4 + 3] = a[r * 4] * b[3] + a[r * 4 + 1] * b[7] + a[r * 4 + 2] * b[11] + a[r * 4 + 3];
    }
    d[12] = d[13] = d[14] = 0;
    d[15] = 1;
    memcpy(dest, d, sizeof d);
}

float* grnbridge_TransformPoint(float* dest, const float* m, const float* s) {
    // Copied first so that dest may be s.
    float x = s[0], y = s[1], z = s[2];
    // The fourth component of s is taken as 1, so the translation always applies. dest needs room
    // for four floats.
    for (int r = 0; r < 3; r++) dest[r] = m[r * 4] * x + m[r * 4 + 1] * y + m[r * 4 + 2] * z + m[r * 4 + 3];
    dest[3] = 1;
    return dest;
}

// Expects a unit quaternion with w first; nothing is normalised here. The rotation is laid out for
// row vectors, the transpose of what grnbridge_TransformPoint expects. A quarter turn about z,
// with w and z both about 0.7071, puts 1 in element 1 and -1 in element 4. The last row and column
// are all zero, the corner included.
float* grnbridge_QuaternionToMatrix(float* m, const float* q) {
    float w = q[0], x = q[1], y = q[2], z = q[3];
    const float r[16] = {1 - 2 * (y * y + z * z),
                         2 * (x * y + z * w),
                         2 * (x * z - y * w),
                         0,
                         2 * (x * y - z * w),
                         1 - 2 * (x * x + z * z),
                         2 * (y * z + x * w),
                         0,
                         2 * (x * z + y * w),
                         2 * (y * z - x * w),
                         1 - 2 * (x * x + y * y),
                         0,
                         0,
                         0,
                         0,
                         0};
    memcpy(m, r, sizeof r);
    return m;
}

float* grnbridge_SetPoint(float* dest, float x, float y, float z) {
    dest[0] = x;
    dest[1] = y;
    dest[2] = z;
    dest[3] = 1;
    return dest;
}

// ---- Searches -------------------------------------------------------------------------------------
granny_model* grnbridge_FindFileObject(const granny_file_info* info, const char* modelName) {
    if (!info || !modelName) return nullptr;
    for (int32_t i = 0; i < info->ModelCount; i++) {
        granny_model* m = info->Models[i];
        // Exact, case-sensitive match, unlike the member search above; the first model with the
        // name wins.
        if (m && m->Name && strcmp(m->Name, modelName) == 0) return m;
    }
    return nullptr;
}

granny_track_group* grnbridge_FindTrackGroup(const char* name, const granny_file_info* info) {
    if (!info || !name) return nullptr;
    granny_track_group* found = nullptr;
    for (int32_t a = 0; a < info->AnimationCount; a++) {
        const granny_animation* anim = info->Animations[a];
        if (!anim) continue;
        for (int32_t g = 0; g < anim->TrackGroupCount; g++) {
            granny_track_group* group = anim->TrackGroups[g];
            if (group && group->Name && strcmp(group->Name, name) == 0) {
                found = group;
                // Leaves only the inner loop, so each animation offers its first match and the
                // last animation that has one decides the result.
                break;
            }
        }
    }
    return found;
}

namespace {
const granny_bone* FirstBone(const granny_model* model) {
    if (!model || !model->Skeleton || model->Skeleton->BoneCount <= 0) return nullptr;
    // Only the first bone is looked at; a light or camera on a later bone is not noticed.
    return &model->Skeleton->Bones[0];
}
}  // namespace

bool grnbridge_HasLight(const granny_model* model) {
    const granny_bone* b = FirstBone(model);
    return b && b->LightInfo;
}

bool grnbridge_HasCamera(const granny_model* model) {
    const granny_bone* b = FirstBone(model);
    return b && b->CameraInfo;
}

const char* grnbridge_FindColorTexture(const granny_material* material) {
    if (!material) return nullptr;
    const char* found = nullptr;
    for (int32_t i = 0; i < material->MapCount; i++) {
        const granny_material_map& map = material->Maps[i];
        // The last "color" map wins, even one without a material, which sets the result back to
        // null.
        if (map.Usage && strcmp(map.Usage, "color") == 0) found = map.Material ? map.Material->Name : nullptr;
    }
    return found;
}

const char* grnbridge_FindColorTextureObject(const granny_material* material) {
    if (!material) return nullptr;
    const char* found = nullptr;
    for (int32_t i = 0; i < material->MapCount; i++) {
        const granny_material_map& map = material->Maps[i];
        // Here a "color" map without a material or texture is passed over, so an earlier find
        // stays. The result is the texture's file name, where the function above gives the
        // material's name.
        if (map.Usage && strcmp(map.Usage, "color") == 0 && map.Material && map.Material->Texture)
            found = map.Material->Texture->FromFileName;
    }
    return found;
}

// ---- Track groups ---------------------------------------------------------------------------------
granny_track_group* grnbridge_BuildTrackGroup(const GrnTrackGroupDesc* desc) {
    if (!desc || !desc->name) return nullptr;
    // Only entries that name a track are counted, and the count merely decides whether the builder
    // is asked for one text track or none.
    int32_t texts = 0;
    for (int32_t i = 0; i < desc->textCount; i++)
        if (desc->texts[i].track) texts++;
    granny_track_group_builder* b =
        GrannyBeginTrackGroup(desc->name, desc->scalarCount, desc->transformCount, texts ? 1 : 0);
    for (int32_t i = 0; i < desc->transformCount; i++) {
        const GrnTransformTrackDesc& t = desc->transforms[i];
        GrannySetTransformTrackName(b, t.name);
        GrannySetTransformTrackPosition(b, &t.position);
        GrannySetTransformTrackOrientation(b, &t.orientation);
        GrannySetTransformTrackScaleShear(b, &t.scaleShear);
        // Closes the current track, so its name and three curves have to be set before this call.
        GrannyPushTransformTrack(b);
    }
    for (int32_t i = 0; i < desc->scalarCount; i++)
        GrannyPushScalarTrack(b, desc->scalars[i].name, &desc->scalars[i].curve);
    for (int32_t i = 0; i < desc->textCount; i++)
        GrannyAddTextEntry(b, desc->texts[i].track, desc->texts[i].time, desc->texts[i].text);
    // The size is known only once every track and text entry has been added.
    int32_t size = GrannyGetResultingTrackGroupSize(b);
    void* memory = size > 0 ? MEM_ALLOC(static_cast<uint32_t>(size), 0, desc->name) : nullptr;
    if (!memory) {
        // The builder still has to be ended when there is no memory for the result, so that each
        // begin is matched by an end.
        GrannyEndTrackGroupInPlace(b, nullptr);
        return nullptr;
    }
    // The group is built inside the block just allocated, which therefore has to live as long as
    // the group is in use.
    return GrannyEndTrackGroupInPlace(b, memory);
}

// ---- The allocator hook -----------------------------------------------------------------------------
void* grnbridge_Allocate(const char* file, int32_t line, int32_t alignment, int32_t size) {
    // Must come before the cast below, which would turn a negative size into a huge one.
    if (size <= 0) return nullptr;
    char tag[64];
    str_SafeSprintf(tag, sizeof tag, "(%i)%s", line, file ? file : "");
    return mem_Alloc(file, line, static_cast<uint32_t>(size), 0, tag);
}

void grnbridge_Deallocate(const char* file, int32_t line, void* memory) {
    if (memory) mem_Free(file, line, memory);
}

// Install before the runtime allocates anything: grnbridge_Deallocate hands blocks to mem_Free, so
// they must have come from mem_Alloc.
bool grnbridge_InstallAllocator(void) { return GrannySetAllocator(grnbridge_Allocate, grnbridge_Deallocate); }

// ---- Dumps ------------------------------------------------------------------------------------------
namespace {
// Types and objects may refer back to themselves, so following references needs a limit to end.
constexpr int kMaxReferenceDepth = 8;

// Adds piece at position used and returns the new length. A full buffer is left as it is, so
// callers can go on appending without checking.
int Append(char* text, int size, int used, const char* piece) {
    if (used >= size - 1) return used;
    int room = size - used;
    int n = str_SafeCopy(text + used, piece, room);
    (void)n;
    // Measured from the text itself, so a piece that was cut short counts only for what fitted.
    return used + static_cast<int>(strlen(text + used));
}

// value is the address of the member's data inside its object, not the data itself, so pointer
// members are copied out of it before they are followed. With a null value, the name is still
// printed.
int Format(const granny_data_type_definition* member, const void* value, char* text, int size, int used, int depth) {
    char piece[GRNBRIDGE_LINE_SIZE];
    str_SafeSprintf(piece, sizeof piece, "%s: ", member->Name ? member->Name : "");
    used = Append(text, size, used, piece);
    // A width of 0 marks a single value, so at least one is printed.
    int width = std::max(1, member->ArrayWidth);
    switch (member->Type) {
    case GrannyReferenceMember: {
        used = Append(text, size, used, "\n\t");
        const void* target = nullptr;
        if (value) memcpy(&target, value, sizeof target);
        if (target && member->ReferenceType && member->ReferenceType->Type != GrannyEndMember &&
            depth < kMaxReferenceDepth)
            used = Format(member->ReferenceType, target, text, size, used, depth + 1);
        break;
    }
    case GrannyStringMember: {
        const char* s = nullptr;
        if (value) memcpy(&s, value, sizeof s);
        str_SafeSprintf(piece, sizeof piece, "%s ", s ? s : "(null)");
        used = Append(text, size, used, piece);
        break;
    }
    case GrannyReal32Member:
        for (int i = 0; i < width && value; i++) {
            float f;
            memcpy(&f, static_cast<const uint8_t*>(value) + 4 * i, 4);
            str_SafeSprintf(piece, sizeof piece, "%f ", f);
            used = Append(text, size, used, piece);
        }
        break;
    default:
        // Integers land here too. What is printed is the type's name and the low 32 bits of the
        // address, not the value.
        str_SafeSprintf(piece, sizeof piece, "%s is an unknown grn type %s : 0x%x", member->Name ? member->Name : "",
                        GrannyGetMemberTypeName(member->Type),
                        static_cast<unsigned>(reinterpret_cast<uintptr_t>(value)));
        used = Append(text, size, used, piece);
        break;
    }
    return used;
}

// Calls line for each member's text, newline-ended.
template <typename Line>
void EachMemberLine(const granny_data_type_definition* type, const void* object, Line line) {
    int32_t offset = 0;
    for (const granny_data_type_definition* m = type; m->Type != GrannyEndMember; m++) {
        // Each member gets its own buffer, so a long one is cut without taking room from the next.
        char text[GRNBRIDGE_LINE_SIZE];
        grnbridge_FormatMember(m, static_cast<const uint8_t*>(object) + offset, text, sizeof text);
        if (text[0]) line(text);
        offset += GrannyGetMemberTypeSize(m);
    }
}
}  // namespace

int grnbridge_FormatMember(const granny_data_type_definition* member, const void* value, char* text, int size) {
    if (!text || size <= 0) return 0;
    // Emptied first so that the caller has a valid string even when nothing is formatted.
    text[0] = 0;
    if (!member || size < 2) return 0;
    // One byte is held back for the newline. With size 10, Format gets 9 and fills at most 8
    // characters, so the newline fits at index 8 and the terminator at 9.
    int used = Format(member, value, text, size - 1, 0, 0);
    if (used == 0 || text[used - 1] != '\n') {
        text[used++] = '\n';
        text[used] = 0;
    }
    return used;
}

int grnbridge_DumpObjectToFile(const char* path, const granny_data_type_definition* type, const void* object) {
    // The result is 1 whether or not anything was written, so it says nothing about success.
    if (!path || !type || !object) return 1;
    int id = file_Open(path, FILE_WRITE_TEXT);
    if (!id) return 1;
    // Goes through "%s" because names and strings from the object may contain percent signs.
    EachMemberLine(type, object, [&](const char* line) { file_Printf(id, "%s", line); });
    file_Close(id);
    return 1;
}

int grnbridge_DumpObjectToText(char* text, int size, const granny_data_type_definition* type, const void* object) {
    if (!text || size <= 0 || !type || !object) return 1;
    // Appends to what text already holds, so the caller must pass a terminated string, empty for a
    // fresh dump.
    EachMemberLine(type, object, [&](const char* line) { str_SafeCat(text, line, size); });
    return 1;
}
