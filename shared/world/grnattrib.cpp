// Lights, cameras and material settings from model files (see grnattrib.h).
#include "shared/world/grnattrib.h"

#include <strings.h>
#include <cmath>
#include <cstring>

#include "shared/core/error.h"
#include "shared/core/matrix.h"
#include "shared/core/path.h"
#include "shared/core/str.h"
#include "shared/data/grnbridge.h"
#include "shared/render/camera.h"
#include "shared/render/light.h"
#include "shared/render/lightmgr.h"
#include "shared/render/material.h"

namespace {

// The light kinds handed to lightmgr_CreateLight. grnbridge_SetLightColors compares light->kind
// with the ambient one, so these values must stay in step with the light manager's own.
constexpr uint32_t kPointLight = 0, kDirectionalLight = 1, kAmbientLight = 3;
constexpr float kTwoPi = 6.28318530717958647692f;

// Looks a named member up in a node's extended data. Data without a type or an object is never
// searched, and an unmatched name leaves the variant zeroed, so callers test the result with
// Present and need no check on the data itself.
granny_variant Find(const granny_variant& extended, const char* name) {
    granny_variant v = {};
    if (extended.Type && extended.Object) GrannyFindMatchingMember(extended.Type, extended.Object, name, &v);
    return v;
}

// Tests presence only, not the value: a member that holds 0 is still present. Settings that act as
// switches go through grnbridge_IsVariantSet instead.
bool Present(const granny_variant& v) { return v.Type != nullptr; }

// Reals as they are, integers converted; present but not numeric gives 0.
float Colour(const granny_variant& extended, const char* name, const char* word, const char* bone) {
    // The bone name serves only the warning. A missing channel gives 0 and loading goes on, so a
    // light that lacks just colorG keeps its red and blue.
    granny_variant v = Find(extended, name);
    if (!Present(v)) {
        REPORT_CAPTION(ERROR_LEVEL_ASSET, "warning", "No %s Color Value was found in %s. It will be set to 0", word,
                       bone);
        return 0.0f;
    }
    return grnbridge_GetVariantFloat(v);
}

// A full turn is 2^32 units.
uint32_t AngleUnits(float radians) {
    // The division is done in double because a float cannot hold 32 bits of angle. Half a turn
    // gives 0.5 * 4294967296 = 2147483648, which is 0x80000000.
    double units = std::trunc((double)radians / (double)kTwoPi * 4294967296.0);
    // The step through int64_t makes negative angles wrap: minus a quarter turn is -1073741824,
    // which becomes 0xC0000000, the same heading as three quarters. Converting a negative double
    // straight to uint32_t would be undefined.
    return (uint32_t)(int64_t)units;
}

}  // namespace

// Returns the string member's own pointer, not a copy, so it is good only as long as the model
// file's data stays loaded. An absent member or one of another type, such as an integer, gives
// null.
const char* grnbridge_GetStringAttribute(const granny_variant& extended, const char* name) {
    granny_variant v = Find(extended, name);
    if (!v.Type || !v.Object || v.Type->Type != GrannyStringMember) return nullptr;
    // The variant's object is the place where the char pointer is stored, not the characters, so
    // one pointer is copied out of it. memcpy makes no demand on the alignment of the file data.
    const char* s = nullptr;
    memcpy(&s, v.Object, sizeof s);
    return s;
}

// Turns a decay rate into the three attenuation weights, exactly one of which is 1 for rates 0 to
// 2: rate 2 gives 0, 0, 1. Any other rate warns and leaves the weights as they were. Element 3 is
// reset whatever the rate, so this must run before grnbridge_SetLightColors.
void grnbridge_SetLightDecay(Light* light, int32_t decayRate) {
    if (!light) return;
    float* a = light->attenuation;
    switch (decayRate) {
    case 0: a[0] = 1, a[1] = 0, a[2] = 0; break;
    case 1: a[0] = 0, a[1] = 1, a[2] = 0; break;
    case 2: a[0] = 0, a[1] = 0, a[2] = 1; break;
    case 3:
        REPORT_CAPTION(ERROR_LEVEL_ASSET, "warning", "Quadratic Decay is currently unsupported");
        REPORT_CAPTION(ERROR_LEVEL_ASSET, "warning", "Unknown Maya Light DecayRate %i.", decayRate);
        break;
    default: REPORT_CAPTION(ERROR_LEVEL_ASSET, "warning", "Unknown Maya Light DecayRate %i.", decayRate); break;
    }
    // The intensity value; the colour step sets it again when the file gives one.
    a[3] = 0.0f;
}

// Reads the colour once and spreads it over the light's terms as the node's switches ask; a term
// whose switch is not set keeps what the light already had. The three channels are read before any
// switch is looked at, so a missing one is reported even when no term uses it.
void grnbridge_SetLightColors(Light* light, const granny_bone* bone) {
    if (!light || !bone || !bone->LightInfo) return;
    const granny_variant& ext = bone->LightInfo->ExtendedData;
    const char* name = bone->Name ? bone->Name : "";
    float r = Colour(ext, "colorR", "Red", name);
    float g = Colour(ext, "colorG", "Green", name);
    float b = Colour(ext, "colorB", "Blue", name);
    granny_variant intensity = Find(ext, "intensity");
    // Without an intensity in the file, element 3 stays as it was: 0 after
    // grnbridge_SetLightDecay, else whatever the light was created with.
    if (Present(intensity)) light->attenuation[3] = grnbridge_GetVariantFloat(intensity);
    if (grnbridge_IsVariantSet(Find(ext, "lightDiffuse"))) {
        light->diffuse[0] = r;
        light->diffuse[1] = g;
        light->diffuse[2] = b;
    }
    if (grnbridge_IsVariantSet(Find(ext, "lightSpecular")))
        light->specular[0] = light->specular[1] = light->specular[2] = 0.0f;
    if (grnbridge_IsVariantSet(Find(ext, "lightAmbient"))) {
        // Only an ambient light is dimmed by ambientShade: with a shade of 0.5 and a red of 0.8
        // its ambient red is 0.4. Other kinds take the colour in full.
        float shade = 1.0f;
        granny_variant ambientShade = Find(ext, "ambientShade");
        if (light->kind == kAmbientLight && grnbridge_IsVariantSet(ambientShade))
            shade = grnbridge_GetVariantFloat(ambientShade);
        light->ambient[0] = shade * r;
        light->ambient[1] = shade * g;
        light->ambient[2] = shade * b;
    }
}

// Makes one light from the first bone of the model. The kind is not stored as such but told by
// which member the bone's light data has. A model whose first bone has no light data returns null
// without a warning, so it can be tried on models that are not lights.
Light* grnbridge_LoadLight(const granny_model* model, float scale) {
    if (!model) return nullptr;
    const char* modelName = model->Name ? model->Name : "";
    const granny_skeleton* s = model->Skeleton;
    if (!s || !s->Bones || s->BoneCount <= 0) {
        REPORT_CAPTION(ERROR_LEVEL_ASSET, "warning",
                       "Failed to Light Light from Granny Model %s: No valid bones in Skeleton", modelName);
        return nullptr;
    }
    const granny_bone& bone = s->Bones[0];
    if (!bone.LightInfo) return nullptr;
    // Extra bones only cause a warning: the first bone is still loaded and the others are not
    // looked at.
    if (s->BoneCount > 1)
        REPORT_CAPTION(ERROR_LEVEL_ASSET, "warning", "%s is a Multi-Bone Skeleton being loaded as a light", modelName);
    const granny_variant& ext = bone.LightInfo->ExtendedData;
    const granny_transform& place = model->InitialPlacement;
    Light* light = nullptr;
    // The first match decides, so the order of these tests matters: data with both coneAngle and
    // fogRadius counts as a spotlight and makes no light.
    if (Present(Find(ext, "coneAngle"))) {
        REPORT_CAPTION(ERROR_LEVEL_ASSET, "warning",
                       "A spotlight was found in %s--%s.  Spots are not \"yet\" supported.  It will be ignored",
                       modelName, bone.Name ? bone.Name : "");
    } else if (Present(Find(ext, "useLightPosition"))) {
        light = lightmgr_CreateLight(kDirectionalLight, lightmgr_GetNextLightID());
        if (light) {
            // The direction used when the model has no orientation. The fourth element stays 0, as
            // the vector is a direction and not a point.
            float d[4] = {-1, 0, 0, 0};
            if (place.Flags & GrannyHasOrientation) {
                // Granny keeps a quaternion as x, y, z, w, while the matrix helper is given w
                // first, hence index 3 in front.
                const float q[4] = {place.Orientation[3], place.Orientation[0], place.Orientation[1],
                                    place.Orientation[2]};
                float r[16];
                grnbridge_QuaternionToMatrix(r, q);
                // The row vector (-1, 0, 0) times R.
                float v[3] = {-r[0], -r[1], -r[2]};
                float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
                // A vector too short to normalise gives a zero direction rather than a division by
                // nearly nothing.
                for (int k = 0; k < 3; k++) d[k] = length < 0.00001f ? 0.0f : v[k] / length;
            }
            memcpy(light->direction, d, sizeof d);
        }
    } else if (Present(Find(ext, "fogRadius"))) {
        light = lightmgr_CreateLight(kPointLight, lightmgr_GetNextLightID());
        if (light) {
            if (place.Flags & GrannyHasPosition) {
                light->position[0] = scale * place.Position[0];
                light->position[1] = scale * place.Position[1];
                light->position[2] = scale * place.Position[2];
                light->position[3] = 1.0f;
            }
            granny_variant decay = Find(ext, "decayRate");
            // A missing rate is passed as -1, which takes the default case: a warning, unchanged
            // weights and element 3 set to 0.
            grnbridge_SetLightDecay(light, Present(decay) ? grnbridge_GetVariantNumber(decay) : -1);
        }
    } else if (grnbridge_IsVariantSet(Find(ext, "ambientShade"))) {
        light = lightmgr_CreateLight(kAmbientLight, lightmgr_GetNextLightID());
    }
    // Reached with null in three cases: a spotlight, data with none of the known members, and a
    // light the manager could not create. A spotlight therefore gives two warnings.
    if (!light) {
        REPORT_CAPTION(ERROR_LEVEL_ASSET, "warning", "Failed to load Grn Light from %s", modelName);
        return nullptr;
    }
    // Colours come last, since they need light->kind and must overwrite the 0 that the decay step
    // leaves in element 3.
    grnbridge_SetLightColors(light, &bone);
    return light;
}

// Copies the lens settings the file names onto the camera; a missing one leaves the camera's own
// value. The two clip planes warn when they are missing, the focal length and film apertures do
// not.
void grnbridge_ApplyCameraAttributes(Camera* camera, const granny_bone* bone) {
    if (!camera || !bone || !bone->CameraInfo) return;
    const granny_variant& ext = bone->CameraInfo->ExtendedData;
    const char* name = bone->Name ? bone->Name : "";
    // Distances are stored in centimetres.
    granny_variant nearPlane = Find(ext, "nearClipPlane");
    if (Present(nearPlane)) {
        // The near plane is never set below 1: a stored 50 becomes about 0.5 and is raised to 1,
        // while 200 becomes 2.
        float d = grnbridge_GetVariantFloat(nearPlane) * 0.01f;
        camera_SetNearPlane(camera, d < 1.0f ? 1.0f : d);
    } else {
        REPORT_CAPTION(ERROR_LEVEL_ASSET, "warning", "No Near Plane was not found in %s.  The default will be used",
                       name);
    }
    granny_variant farPlane = Find(ext, "farClipPlane");
    if (Present(farPlane)) {
        // The far plane is never set beyond 5000: a stored 600000 becomes 6000 and is cut to 5000.
        float d = grnbridge_GetVariantFloat(farPlane) * 0.01f;
        camera_SetFarPlane(camera, d > 5000.0f ? 5000.0f : d);
    } else {
        REPORT_CAPTION(ERROR_LEVEL_ASSET, "warning", "No Far Plane was not found in %s.  The default will be used",
                       name);
    }
    granny_variant focal = Find(ext, "focalLength");
    // Without a focal length the film apertures are not read either, even if the file has them.
    if (!Present(focal)) return;
    camera_SetFocalLength(camera, grnbridge_GetVariantFloat(focal));
    granny_variant h = Find(ext, "horizontalFilmAperture");
    if (Present(h)) camera_SetHorizontalFilmAperture(camera, grnbridge_GetVariantFloat(h));
    granny_variant v = Find(ext, "verticalFilmAperture");
    if (Present(v)) camera_SetVerticalFilmAperture(camera, grnbridge_GetVariantFloat(v));
}

// Creates the camera only after the model has proved to have a camera on its first bone, so no
// failure path has one to release. A null name falls back to the model's name. The scale applies
// to the position alone; the clip planes have their own fixed factor.
Camera* grnbridge_LoadCamera(const granny_model* model, const char* name, uintptr_t ownerKey, float scale,
                             Allocator* allocator) {
    if (!model) return nullptr;
    const char* modelName = model->Name ? model->Name : "";
    if (!name) name = modelName;
    const granny_skeleton* s = model->Skeleton;
    if (!s || !s->Bones || s->BoneCount <= 0) {
        REPORT_CAPTION(ERROR_LEVEL_ASSET, "GrnBridge Error",
                       "Failed to Load Camera From Granny Model: Model %s has no valid bones", modelName);
        return nullptr;
    }
    const granny_bone& bone = s->Bones[0];
    if (!bone.CameraInfo) {
        REPORT_CAPTION(ERROR_LEVEL_ASSET, "GrnBridge Warning",
                       "Failed to Load Camera From Granny Model: %s in model %s is not a valid camera node",
                       bone.Name ? bone.Name : "", modelName);
        return nullptr;
    }
    if (s->BoneCount > 1)
        REPORT_CAPTION(ERROR_LEVEL_ASSET, "GrnBridge Warning", "%s is a multi-bone model being loaded as a camera",
                       modelName);
    Camera* camera = camera_Create(name, ownerKey, allocator);
    if (!camera) {
        REPORT_CAPTION(ERROR_LEVEL_ASSET, "GrnBridge Warning", "Failed to Load Camera %s From Granny Model", name);
        return nullptr;
    }
    // A missing limit counts as beyond it: the view may then be inaccurate.
    const granny_variant& ext = bone.CameraInfo->ExtendedData;
    granny_variant minY = Find(ext, "minRotYLimit"), maxY = Find(ext, "maxRotYLimit");
    // The limits are about a quarter turn either way, in radians. This only warns: the camera is
    // made and placed all the same.
    if (!Present(minY) || !Present(maxY) || grnbridge_GetVariantFloat(minY) < -1.57f ||
        grnbridge_GetVariantFloat(maxY) > 1.57f)
        REPORT_CAPTION(ERROR_LEVEL_ASSET, "GrnBridge Warning",
                       "Camera %s View May be Inaccurate: Camera rotation exceeds limits", name);
    const granny_transform& place = model->InitialPlacement;
    if (place.Flags & GrannyHasPosition)
        camera_SetPosition(camera, scale * place.Position[0], scale * place.Position[1], scale * place.Position[2],
                           1.0f);
    if (place.Flags & GrannyHasOrientation) {
        const float q[4] = {place.Orientation[3], place.Orientation[0], place.Orientation[1], place.Orientation[2]};
        float r[16], angles[4];
        grnbridge_QuaternionToMatrix(r, q);
        r[15] = 1.0f;
        matrix_GetAngles(angles, r);
        // An angle within 0.000001 of zero leaves that axis as the camera was created, without the
        // offset added here. The sum wraps at 32 bits: half a turn gives 0x7FFFFFFF + 0x80000000 =
        // 0xFFFFFFFF.
        if (std::fabs(angles[2]) >= 0.000001f) camera_SetRotationZ(camera, 0x7FFFFFFFu + AngleUnits(angles[2]));
        // Subtracting from the largest value reverses the turn, one unit short of an exact
        // negation: a quarter turn, 0x40000000, becomes 0xBFFFFFFF.
        if (std::fabs(angles[1]) >= 0.000001f) camera_SetRotationY(camera, 0xFFFFFFFFu - AngleUnits(angles[1]));
        if (std::fabs(angles[0]) >= 0.000001f) camera_SetRotationX(camera, 0xFFFFFFFFu - AngleUnits(angles[0]));
    }
    grnbridge_ApplyCameraAttributes(camera, &bone);
    return camera;
}

// Gathers up to four members, base plus B, G, R or A, into one 0xAARRGGBB value. Returns true if
// at least one was there. Channels the file lacks keep the caller's bits, so the caller must set
// the colour to its default first.
bool grnbridge_ReadColorAttribute(const granny_material* material, const char* base, uint32_t* colour) {
    // A base of at most 62 characters leaves room for the suffix letter and the closing zero in
    // the 64-byte name.
    if (!material || !base || !colour || strlen(base) >= 63) return false;
    static const char kSuffix[4] = {'B', 'G', 'R', 'A'};
    bool found = false;
    for (int k = 0; k < 4; k++) {
        char name[64];
        str_SafeSprintf(name, sizeof name, "%s%c", base, kSuffix[k]);
        granny_variant v = Find(material->ExtendedData, name);
        if (!Present(v)) continue;
        found = true;
        // The fraction is dropped: 0.5 gives 127.5, stored as 127, and for green (k = 1) that
        // lands as 0x00007F00. Writing the test below as "not above 0" also sends a NaN to 0.
        float scaled = grnbridge_GetVariantFloat(v) * 255.0f;
        // Values are expected in 0..1; others are held to a byte rather than wrapping.
        uint32_t byte = !(scaled > 0.0f) ? 0u : scaled >= 255.0f ? 255u : (uint32_t)scaled;
        *colour = (*colour & ~(0xFFu << (8 * k))) | byte << (8 * k);
    }
    return found;
}

// Lays the file's settings over an existing material. Render states go to the first pass only,
// texture names to all passes. The order counts, as later steps overwrite states set by earlier
// ones. False means there was nothing to apply or no first pass, and then nothing was changed.
bool grnbridge_ApplyMayaMaterial(Material* material, const granny_material* source) {
    if (!material || !source) return false;
    int pass = material_GetPass(material, 0);
    if (pass < 0) return false;
    const granny_variant& ext = source->ExtendedData;
    bool stage0 = material_GetStage(material, pass, 0) >= 0;
    if (grnbridge_IsVariantSet(Find(ext, "DoubleSided"))) material_PutPassRenderState(material, pass, 3, 1);
    // These are defaults for the steps below: a specularColor in the file replaces the 0, and a
    // valid AlphaRef replaces the 128 in state 14.
    if (grnbridge_IsVariantSet(Find(ext, "FullBright"))) {
        material_PutPassRenderState(material, pass, MATERIAL_RS_SPECULAR, 0);
        material_PutPassRenderState(material, pass, MATERIAL_RS_DIFFUSE, 0x00FFFFFF);
        material_PutPassRenderState(material, pass, 14, 128);
    }
    // Needs a first stage, because the second table writes stage states. Each pair is a state and
    // its value.
    if (grnbridge_IsVariantSet(Find(ext, "Intense")) && stage0) {
        static const int kStates[][2] = {{1, 2}, {2, 2}, {8, 0}, {3, 1}, {5, 0}, {15, 0}, {6, 0x3F3F3F}};
        for (const auto& s : kStates) material_PutPassRenderState(material, pass, s[0], (uint32_t)s[1]);
        static const int kStageStates[][2] = {{0, 4}, {2, 2}, {3, 3}, {4, 2}, {6, 2}};
        for (const auto& s : kStageStates) material_PutStageState(material, pass, 0, s[0], (uint32_t)s[1]);
    }
    granny_variant alphaRef = Find(ext, "AlphaRef");
    if (Present(alphaRef)) {
        int32_t n = grnbridge_GetVariantNumber(alphaRef);
        // A reference outside 0..255 is ignored, not clamped: 300 leaves state 14 as it was.
        if (n >= 0 && n <= 255) material_PutPassRenderState(material, pass, 14, (uint32_t)n);
    }
    granny_variant priority = Find(ext, "Priority");
    if (Present(priority))
        material_PutPassRenderState(material, pass, MATERIAL_RS_PRIORITY,
                                    (uint32_t)grnbridge_GetVariantNumber(priority));
    uint32_t colour = 0;
    if (grnbridge_ReadColorAttribute(source, "incandescences", &colour))
        material_PutPassRenderState(material, pass, MATERIAL_RS_EMISSIVE, colour);
    // Cleared again so that channels missing from specularColor do not take over the incandescence
    // bits.
    colour = 0;
    if (grnbridge_ReadColorAttribute(source, "specularColor", &colour))
        material_PutPassRenderState(material, pass, MATERIAL_RS_SPECULAR, colour);
    granny_variant power = Find(ext, "cosinePower");
    if (Present(power)) {
        float f = grnbridge_GetVariantFloat(power);
        uint32_t bits;
        // Render states are 32-bit integers, so the power is stored as the float's bit pattern,
        // not converted: 20.0 goes in as 0x41A00000.
        memcpy(&bits, &f, sizeof bits);
        material_PutPassRenderState(material, pass, MATERIAL_RS_POWER, bits);
    }
    // The colour map goes on the first stage of every pass that names no
    // texture there: a later pass (the team colour's) reads the same map.
    for (int i = 0; i < source->MapCount && source->Maps; i++) {
        const granny_material_map& map = source->Maps[i];
        // The usage is compared without regard to case. When the first pass has no first stage, no
        // map is used at all, whatever stages later passes have.
        if (!map.Usage || strcasecmp(map.Usage, "color") != 0 || !stage0) continue;
        const granny_texture* t = map.Material ? map.Material->Texture : nullptr;
        if (!t || !t->FromFileName) continue;
        char name[260];
        // Only the file name is kept and its extension replaced, so a source of art/Wood.tga is
        // asked for as Wood.dds.
        str_SafeCopy(name, path_GetFileName(t->FromFileName), sizeof name);
        char file[260];
        str_SafeCopy(file, path_ChangeExtension(name, "dds"), sizeof file);
        for (int p = 0; p < material_GetPassCount(material); p++) {
            int at = material_GetPass(material, p);
            // Passes without a first stage are stepped over, so a material may mix textured and
            // untextured passes.
            if (at < 0 || material_GetStage(material, at, 0) < 0) continue;
            const char* current = material_GetStageTextureName(material, at, 0);
            if (current && *current) continue;
            material_SetStageTextureName(material, at, 0, file);
        }
    }
    // True says the material was processed, not that the file had any setting to change it.
    return true;
}
