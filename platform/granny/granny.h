// The skeletal model and animation runtime: the file-info tree of a model or
// animation file, its relocatable file image, typed members, basis
// conversion, B-spline curves and track groups, controls, model instances,
// poses, meshes and texture images.
//
// Matrices are 4 x 4 floats, row-major, for row vectors: a point p becomes
// p M, so the translation lies in the fourth row. Transforms (granny_transform)
// compose as functions: Multiply (A, B) applies B first, then A.
//
// The records below are the in-memory tree and, at the same time, the layout
// of a file image: every pointer field is an 8-byte slot that the image
// stores as an offset from its start (0 = null) and that rebasing turns into
// an address. The layouts are fixed (static_assert'ed in granny_file.cpp) and
// the image is little-endian with 64-bit slots, so it is used where it lies
// on every processor this build targets.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// ---- Version -------------------------------------------------------------
constexpr int32_t GrannyProductMajorVersion = 2;
constexpr int32_t GrannyProductMinorVersion = 4;
constexpr int32_t GrannyProductCustomization = 0;
constexpr int32_t GrannyProductBuildNumber = 3;
bool GrannyVersionsMatch_(int32_t Major, int32_t Minor, int32_t Customization, int32_t Build);

// ---- Typed members -------------------------------------------------------
enum granny_member_type : int32_t {
    GrannyEndMember = 0,
    GrannyReferenceMember = 2,  // pointer to a record of ReferenceType
    GrannyStringMember = 8,     // pointer to a zero-ended string
    GrannyReal32Member = 10,
    GrannyUInt8Member = 12,
    GrannyNormalUInt8Member = 14,  // 0..255 standing for 0..1
    GrannyInt32Member = 19,
    GrannyUInt32Member = 20,
};

// One member of a record type; an array of them ends with GrannyEndMember.
struct granny_data_type_definition {
    int32_t Type;        // granny_member_type
    int32_t ArrayWidth;  // elements; 0 counts as 1
    const char* Name;
    const granny_data_type_definition* ReferenceType;  // GrannyReferenceMember only
};

// A typed object: its type definition and its bytes (extended data).
struct granny_variant {
    const granny_data_type_definition* Type;
    void* Object;
};

int32_t GrannyGetMemberTypeSize(const granny_data_type_definition* Member);  // 0 for an unknown type
const char* GrannyGetMemberTypeName(int32_t Type);
int32_t GrannyGetTotalObjectSize(const granny_data_type_definition* Type);
// The member named (ignoring case) in a variant's type: Result gets the
// member's definition and the address of its value; both null when absent.
bool GrannyFindMatchingMember(const granny_data_type_definition* SourceType, const void* SourceObject,
                              const char* DestMemberName, granny_variant* Result);

// ---- The file-info tree ---------------------------------------------------
enum : uint32_t {
    GrannyHasPosition = 0x1,
    GrannyHasOrientation = 0x2,
    GrannyHasScaleShear = 0x4,
};
// Scale-shear first, then the rotation (x, y, z, w), then the position.
struct granny_transform {
    uint32_t Flags;
    float Position[3];
    float Orientation[4];
    float ScaleShear[3][3];
};

struct granny_art_tool_info {
    const char* FromArtToolName;
    float UnitsPerMeter;
    float Origin[3];
    float RightVector[3];
    float UpVector[3];
    float BackVector[3];
    int32_t Reserved;
};

enum : int32_t {
    GrannyRawEncoding = 1,   // 32-bit pixels, bytes B, G, R, A
    GrannyS3TCEncoding = 2,  // SubFormat 1..5: DXT1..DXT5
};
struct granny_texture_mip_level {
    int32_t Stride;
    int32_t PixelByteCount;
    uint8_t* Pixels;
};
struct granny_texture_image {
    int32_t MipLevelCount;
    int32_t Reserved;
    granny_texture_mip_level* MipLevels;
};
struct granny_texture {
    const char* FromFileName;
    int32_t TextureType;
    int32_t Width;
    int32_t Height;
    int32_t Encoding;
    int32_t SubFormat;
    int32_t ImageCount;
    granny_texture_image* Images;
    granny_variant ExtendedData;
};

struct granny_material;
struct granny_material_map {
    const char* Usage;
    granny_material* Material;
};
struct granny_material {
    const char* Name;
    int32_t MapCount;
    int32_t Reserved;
    granny_material_map* Maps;
    granny_texture* Texture;
    granny_variant ExtendedData;
};

struct granny_light_info {
    float Direction[3];
    int32_t Reserved;
    granny_variant ExtendedData;
};
struct granny_camera_info {
    float Forward[3];
    float Up[3];
    granny_variant ExtendedData;
};

struct granny_bone {
    const char* Name;
    int32_t ParentIndex;  // -1 for a root; else an earlier bone
    int32_t Reserved0;
    granny_transform LocalTransform;  // the rest pose, relative to the parent
    float InverseWorld4x4[16];        // inverse of the rest world matrix
    int32_t Reserved1;
    granny_light_info* LightInfo;
    granny_camera_info* CameraInfo;
    granny_variant ExtendedData;
};
struct granny_skeleton {
    const char* Name;
    int32_t BoneCount;
    int32_t Reserved;
    granny_bone* Bones;
};

struct granny_vertex_data {
    const granny_data_type_definition* VertexType;  // no reference or string members
    int32_t VertexCount;
    int32_t Reserved;
    void* Vertices;
};
struct granny_tri_material_group {
    int32_t MaterialIndex;
    int32_t TriFirst;
    int32_t TriCount;
};
// Indices of 32 bits (Indices) or 16 bits (Indices16): one of the two.
struct granny_tri_topology {
    int32_t GroupCount;
    int32_t Reserved0;
    granny_tri_material_group* Groups;
    int32_t IndexCount;
    int32_t Reserved1;
    int32_t* Indices;
    int32_t Index16Count;
    int32_t Reserved2;
    uint16_t* Indices16;
};
struct granny_material_binding {
    granny_material* Material;
};
struct granny_bone_binding {
    const char* BoneName;
};
struct granny_mesh {
    const char* Name;
    granny_vertex_data* PrimaryVertexData;
    granny_tri_topology* PrimaryTopology;
    int32_t MaterialBindingCount;
    int32_t BoneBindingCount;
    granny_material_binding* MaterialBindings;
    granny_bone_binding* BoneBindings;
    granny_variant ExtendedData;
};

struct granny_model_mesh_binding {
    granny_mesh* Mesh;
};
struct granny_model {
    const char* Name;
    granny_skeleton* Skeleton;
    granny_transform InitialPlacement;
    int32_t MeshBindingCount;
    granny_model_mesh_binding* MeshBindings;
    granny_variant ExtendedData;
};

// A B-spline of degree 0..3: one control of Dimension floats per knot, so
// Dimension = ControlCount / KnotCount. Knots ascend; the last is the
// curve's duration.
struct granny_curve {
    int32_t Degree;
    int32_t KnotCount;
    float* Knots;
    int32_t ControlCount;
    int32_t Reserved;
    float* Controls;
};
struct granny_transform_track {
    const char* Name;
    granny_curve PositionCurve;     // 3 floats a knot
    granny_curve OrientationCurve;  // 4 floats a knot: x, y, z, w
    granny_curve ScaleShearCurve;   // 9 floats a knot
};
struct granny_vector_track {
    const char* Name;
    int32_t Dimension;
    int32_t Reserved;
    granny_curve ValueCurve;
};
struct granny_text_track_entry {
    float TimeStamp;
    int32_t Reserved;
    const char* Text;
};
struct granny_text_track {
    const char* Name;
    int32_t EntryCount;
    int32_t Reserved;
    granny_text_track_entry* Entries;
};
struct granny_track_group {
    const char* Name;
    int32_t VectorTrackCount;
    int32_t TransformTrackCount;
    granny_vector_track* VectorTracks;
    granny_transform_track* TransformTracks;
    int32_t TextTrackCount;
    int32_t Reserved0;
    granny_text_track* TextTracks;
    granny_transform InitialPlacement;
    int32_t Reserved1;
    granny_variant ExtendedData;
};
struct granny_animation {
    const char* Name;
    float Duration;  // seconds, as stored: never recomputed
    float TimeStep;
    int32_t TrackGroupCount;
    int32_t Reserved;
    granny_track_group** TrackGroups;
};

struct granny_file_info {
    granny_art_tool_info* ArtToolInfo;
    const char* FromFileName;
    int32_t TextureCount;
    int32_t MaterialCount;
    granny_texture** Textures;
    granny_material** Materials;
    int32_t SkeletonCount;
    int32_t MeshCount;
    granny_skeleton** Skeletons;
    granny_mesh** Meshes;
    int32_t ModelCount;
    int32_t AnimationCount;
    granny_model** Models;
    granny_animation** Animations;
    granny_variant ExtendedData;
};

// The record types as member lists, for dumps and as the rebase's type tag.
extern const granny_data_type_definition GrannyFileInfoType[];
extern const granny_data_type_definition GrannyArtToolInfoType[];

// ---- File images -------------------------------------------------------------
// Header: "ORUG", format version, the runtime's four version words, total
// size, flags, root offset, relocation-table offset and count, and the zlib
// CRC-32 of every byte after the header; then the records (8-aligned); then
// the relocation table (one 32-bit offset per non-null pointer slot).
constexpr uint32_t GrannyImageFormatVersion = 1;
constexpr uint32_t GrannyImageHeaderSize = 48;
enum : uint32_t {
    GrannyImageInEngineBasis = 0x1,  // already converted: load with a rebase alone
    GrannyImageRebased = 0x80,       // set in memory once the slots hold addresses
};

struct granny_file;  // an image read by copy, rebased, owned by the runtime

// Checks the image (every offset, count and string against its size),
// copies and rebases it; null with GrannyGetLastError's reason when refused.
granny_file* GrannyReadEntireFileFromMemory(int32_t MemorySize, const void* Memory);
granny_file_info* GrannyGetFileInfo(granny_file* File);
uint32_t GrannyGetFileFlags(const granny_file* File);
void GrannyFreeFile(granny_file* File);
// Checks and rebases an image where it lies (8-aligned, Size bytes): Base is
// added to every stored offset. Type must be GrannyFileInfoType. An image this
// process already rebased at the same address is left as it is.
bool GrannyRebasePointers(const granny_data_type_definition* Type, void* Data, uint64_t Size, intptr_t Base,
                          bool RebaseStrings);
// The root of an image rebased where it lies, or null.
granny_file_info* GrannyGetImageFileInfo(void* Image, uint64_t Size);
// Why the last read or rebase refused its image ("" when none did).
const char* GrannyGetLastError(void);

// The writer: an image of the tree (every record it reaches, shared records
// once). False (with GrannyGetLastError) for a tree that the reader would
// refuse.
bool GrannyWriteFileImage(const granny_file_info* Info, uint32_t Flags, std::vector<uint8_t>& Image);

// ---- Basis conversion ----------------------------------------------------------
enum : uint32_t {
    GrannyRenormalizeNormals = 0x1,
    GrannyReorderTriangleIndices = 0x2,
};
// Linear3x3 and InverseLinear3x3 are row-major for row vectors: p' = p L + Affine.
bool GrannyComputeBasisConversion(const granny_file_info* FileInfo, float DesiredUnitsPerMeter,
                                  const float* DesiredOrigin3, const float* DesiredRight3, const float* DesiredUp3,
                                  const float* DesiredBack3, float* ResultAffine3, float* ResultLinear3x3,
                                  float* ResultInverseLinear3x3);
void GrannyTransformFile(granny_file_info* FileInfo, const float* Affine3, const float* Linear3x3,
                         const float* InverseLinear3x3, float AffineTolerance, float LinearTolerance, uint32_t Flags);

// ---- Transforms and matrices ---------------------------------------------------
void GrannyMakeIdentity(granny_transform* Result);
void GrannyMultiply(granny_transform* Result, const granny_transform* A, const granny_transform* B);
void GrannyPostMultiplyBy(granny_transform* Transform, const granny_transform* B);  // Transform = Transform x B
void GrannyPreMultiplyBy(granny_transform* Transform, const granny_transform* A);   // Transform = A x Transform
void GrannyBuildInverse(granny_transform* Result, const granny_transform* Source);
void GrannyBuildCompositeTransform4x4(const granny_transform* Transform, float* Composite4x4);
void GrannyMakeIdentity4x4(float* Result);
void GrannyMatrixMultiply4x4(float* Result, const float* A, const float* B);  // A then B; Result may alias
bool GrannyMatrixInvert4x4(float* Result, const float* Source);               // false when singular
void GrannyGetModelInitialPlacement4x4(const granny_model* Model, float* Placement4x4);

// ---- Curves and track groups -----------------------------------------------------
constexpr int32_t GrannyMaxCurveDegree = 3;
constexpr int32_t GrannyMaxCurveDimension = 16;
// The index of the first knot above t, kept in 1 .. KnotCount - 1 (0 for one knot).
int32_t GrannyFindKnot(int32_t KnotCount, const float* Knots, float t);
int32_t GrannyFindCloseKnot(int32_t KnotCount, const float* Knots, float t, int32_t StartingIndex);
float GrannyGetCurveDuration(const granny_curve* Curve);
int32_t GrannyGetCurveDimension(const granny_curve* Curve);
// Fills ti (2 x degree knots) and pi (degree + 1 controls) around the span
// that ends at knot KnotIndex. Prior and Post, when given, continue the curve
// before its first and after its last knot (a looping curve passes itself);
// otherwise the end knots are mirrored and the end controls repeated.
void GrannyConstructBSplineBuffers(int32_t Dimension, const granny_curve* Prior, const granny_curve* Curve,
                                   const granny_curve* Post, int32_t KnotIndex, float* ti, float* pi);
// De Boor's evaluation of the span in the buffers at t (kept inside the span).
void GrannySampleBSpline(int32_t Degree, int32_t Dimension, bool Normalize, const float* ti, const float* pi, float t,
                         float* Result);

struct granny_track_group_builder;
granny_track_group_builder* GrannyBeginTrackGroup(const char* Name, int32_t VectorTrackCount,
                                                  int32_t TransformTrackCount, int32_t TextTrackCount);
void GrannySetTransformTrackName(granny_track_group_builder* Builder, const char* Name);
void GrannySetTransformTrackPosition(granny_track_group_builder* Builder, const granny_curve* Curve);
void GrannySetTransformTrackOrientation(granny_track_group_builder* Builder, const granny_curve* Curve);
void GrannySetTransformTrackScaleShear(granny_track_group_builder* Builder, const granny_curve* Curve);
void GrannyPushTransformTrack(granny_track_group_builder* Builder);
void GrannyPushScalarTrack(granny_track_group_builder* Builder, const char* Name, const granny_curve* Curve);
void GrannyAddTextEntry(granny_track_group_builder* Builder, const char* TrackName, float TimeStamp, const char* Text);
int32_t GrannyGetResultingTrackGroupSize(const granny_track_group_builder* Builder);
// Lays the group out in Memory (GrannyGetResultingTrackGroupSize bytes,
// 8-aligned) and frees the builder.
granny_track_group* GrannyEndTrackGroupInPlace(granny_track_group_builder* Builder, void* Memory);
// The index of the animation's track group named after the model.
bool GrannyFindTrackGroupForModel(const granny_animation* Animation, const char* ModelName, int32_t* TrackGroupIndex);

// ---- Instances, controls and poses ------------------------------------------------
struct granny_model_instance;
struct granny_control;
struct granny_controlled_animation_builder;
struct granny_model_control_binding;
struct granny_local_pose;
struct granny_world_pose;

granny_model_instance* GrannyInstantiateModel(const granny_model* Model);
void GrannyFreeModelInstance(granny_model_instance* Instance);  // frees its controls too
const granny_model* GrannyGetSourceModel(const granny_model_instance* Instance);
const granny_skeleton* GrannyGetSourceSkeleton(const granny_model_instance* Instance);
bool GrannyFindBoneByName(const granny_skeleton* Skeleton, const char* BoneName, int32_t* BoneIndex);
void GrannySetModelClock(granny_model_instance* Instance, float NewClock);
void GrannyFreeCompletedModelControls(granny_model_instance* Instance);
// A count that moves whenever something the instance's pose is sampled from
// changes (a control added or freed, a clock, a loop count, a completion or a
// fade): two samplings with the same count, bones and offset give the same pose.
uint32_t GrannyGetModelInstanceChanges(const granny_model_instance* Instance);

granny_controlled_animation_builder* GrannyBeginControlledAnimation(float StartTime, const granny_animation* Animation);
void GrannySetTrackGroupTarget(granny_controlled_animation_builder* Builder, int32_t TrackGroupIndex,
                               granny_model_instance* Instance);
granny_control* GrannyEndControlledAnimation(granny_controlled_animation_builder* Builder);
void GrannyFreeControl(granny_control* Control);
void GrannyFreeControlOnceUnused(granny_control* Control);  // now when complete, else once complete

void GrannySetControlClock(granny_control* Control, float NewClock);
float GrannyGetControlClock(const granny_control* Control);
void GrannySetControlRawLocalClock(granny_control* Control, float LocalClock);
float GrannyGetControlRawLocalClock(const granny_control* Control);
float GrannyGetControlClampedLocalClock(const granny_control* Control);
float GrannyGetControlLocalDuration(const granny_control* Control);
void GrannySetControlLoopCount(granny_control* Control, int32_t LoopCount);  // 0 loops forever
int32_t GrannyGetControlLoopCount(const granny_control* Control);
void GrannySetControlCompletionCheckFlag(granny_control* Control, bool Check);
bool GrannyGetControlCompletionCheckFlag(const granny_control* Control);
void GrannyCompleteControlAt(granny_control* Control, float Clock);  // turns the check on
float GrannyGetControlCompletionClock(const granny_control* Control);
bool GrannyControlIsComplete(const granny_control* Control);
float GrannyEaseControlIn(granny_control* Control, float Duration, bool FromCurrent);  // clock when in
float GrannyEaseControlOut(granny_control* Control, float Duration);                   // clock when out
float GrannyGetControlEffectiveWeight(const granny_control* Control);

granny_model_control_binding* GrannyModelControlsBegin(granny_model_instance* Instance);
granny_model_control_binding* GrannyModelControlsNext(granny_model_control_binding* Binding);
granny_model_control_binding* GrannyModelControlsEnd(granny_model_instance* Instance);
granny_control* GrannyGetControlFromBinding(granny_model_control_binding* Binding);

granny_local_pose* GrannyNewLocalPose(int32_t BoneCount);
void GrannyFreeLocalPose(granny_local_pose* Pose);
int32_t GrannyGetLocalPoseBoneCount(const granny_local_pose* Pose);
granny_transform* GrannyGetLocalPoseTransform(granny_local_pose* Pose, int32_t BoneIndex);
granny_world_pose* GrannyNewWorldPose(int32_t BoneCount);
void GrannyFreeWorldPose(granny_world_pose* Pose);
int32_t GrannyGetWorldPoseBoneCount(const granny_world_pose* Pose);
float* GrannyGetWorldPose4x4(granny_world_pose* Pose, int32_t BoneIndex);
float* GrannyGetWorldPoseComposite4x4(granny_world_pose* Pose, int32_t BoneIndex);
float* GrannyGetWorldPoseComposite4x4Array(granny_world_pose* Pose);  // 16-byte aligned, 16 floats a bone

// The rest pose blended with every control's sample at its clock, by weight.
void GrannySampleModelAnimations(granny_model_instance* Instance, int32_t FirstBone, int32_t BoneCount,
                                 granny_local_pose* Result);
// World matrices: local x parent's world (the offset, or the identity, for a
// root); composites: inverse rest world x world.
void GrannyBuildWorldPose(const granny_skeleton* Skeleton, int32_t FirstBone, int32_t BoneCount,
                          const granny_local_pose* LocalPose, const float* Offset4x4, granny_world_pose* Result);
void GrannySampleModelAnimationsAccelerated(granny_model_instance* Instance, int32_t BoneCount, const float* Offset4x4,
                                            granny_local_pose* Scratch, granny_world_pose* Result);

// ---- Meshes ----------------------------------------------------------------------
int32_t GrannyGetMeshVertexCount(const granny_mesh* Mesh);
const granny_data_type_definition* GrannyGetMeshVertexType(const granny_mesh* Mesh);
void* GrannyGetMeshVertices(const granny_mesh* Mesh);
// Every member of DestType taken from the source member of the same name
// (ignoring case), converted between reals and bytes; absent ones are zero.
void GrannyCopyMeshVertices(const granny_mesh* Mesh, const granny_data_type_definition* DestType, void* Dest);
void GrannyOneNormalizeWeights(int32_t VertexCount, const granny_data_type_definition* Type, void* Vertices);
int32_t GrannyGetMeshIndexCount(const granny_mesh* Mesh);
int32_t GrannyGetMeshBytesPerIndex(const granny_mesh* Mesh);
void* GrannyGetMeshIndices(const granny_mesh* Mesh);
void GrannyConvertIndices(int32_t IndexCount, int32_t FromBytesPerIndex, const void* FromIndices,
                          int32_t ToBytesPerIndex, void* ToIndices);
int32_t GrannyGetMeshTriangleGroupCount(const granny_mesh* Mesh);
const granny_tri_material_group* GrannyGetMeshTriangleGroups(const granny_mesh* Mesh);
bool GrannyMeshIsRigid(const granny_mesh* Mesh);

struct granny_mesh_binding;
granny_mesh_binding* GrannyNewMeshBinding(const granny_mesh* Mesh, const granny_skeleton* FromSkeleton,
                                          const granny_skeleton* ToSkeleton);
void GrannyFreeMeshBinding(granny_mesh_binding* Binding);
// The skeleton bone of each of the mesh's bone bindings (by name; 0 when missing).
const int32_t* GrannyGetMeshBindingToBoneIndices(const granny_mesh_binding* Binding);
int32_t GrannyGetMeshBindingBoneCount(const granny_mesh_binding* Binding);
const granny_mesh* GrannyGetMeshBindingSourceMesh(const granny_mesh_binding* Binding);

// ---- Textures ----------------------------------------------------------------------
enum : int32_t { GrannyBGRA8888 = 1 };
// The S3TC decoder (DXT1..5 blocks to 32-bit A8R8G8B8 words), installed by
// the renderer: the runtime itself links no device library.
typedef bool (*granny_s3tc_decoder)(int32_t SubFormat, const uint8_t* Blocks, uint32_t Width, uint32_t Height,
                                    uint32_t* Argb);
void GrannySetS3TCDecoder(granny_s3tc_decoder Decoder);
bool GrannyCopyTextureImage(const granny_texture* Texture, int32_t ImageIndex, int32_t MipIndex, int32_t Layout,
                            int32_t DestWidth, int32_t DestHeight, int32_t DestStride, void* Pixels);

// ---- Allocation --------------------------------------------------------------------
typedef void* (*granny_allocate_callback)(const char* File, int32_t Line, int32_t Alignment, int32_t Size);
typedef void (*granny_deallocate_callback)(const char* File, int32_t Line, void* Memory);
// Null callbacks go back to the runtime's own heap. Returns true.
bool GrannySetAllocator(granny_allocate_callback Allocate, granny_deallocate_callback Deallocate);
