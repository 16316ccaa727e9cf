// The model file cache (read and archive modes, sharing, purging, refusals)
// and the bridge's readers, curve and matrix operations, searches and dumps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <regex>
#include <string>

#include "platform/granny_fixture.h"
#include "shared/data/grnbridge.h"
#include "shared/data/grnfile.h"
#include "support/file_fixture.h"

using namespace grannytest;
using filetest::FileTest;

namespace {

// The range constructor copies the vector's full length, zero bytes included; going through a C
// string would cut the image at its first zero.
std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// A sample already in the engine basis, so both storage modes give the same tree.
void EngineBasis(SampleFile& s) { s.art = {"builder", 100.0f, {0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, 0}; }

// The bridge's dump of the parts of a tree that hold text and reals.
std::string Dump(const granny_file_info* info) {
    // The text is gathered object by object because a reference member prints only the first
    // member of what it points to. The file info alone would show the art tool's name but not its
    // units per metre. The result is a plain string, so it can still be compared after the tree it
    // came from has been freed.
    std::string out;
    char text[8192];
    auto add = [&](const granny_data_type_definition* type, const void* object) {
        // Emptied before each object, so a dump that writes nothing adds an empty string and not
        // the previous object's text.
        text[0] = 0;
        grnbridge_DumpObjectToText(text, sizeof text, type, object);
        out += text;
    };
    add(GrannyFileInfoType, info);
    add(GrannyArtToolInfoType, info->ArtToolInfo);
    for (int32_t m = 0; m < info->ModelCount; m++) {
        const granny_model* model = info->Models[m];
        add(model->ExtendedData.Type, model->ExtendedData.Object);
        for (int32_t b = 0; b < model->Skeleton->BoneCount; b++) {
            const granny_bone& bone = model->Skeleton->Bones[b];
            out += std::string(bone.Name) + "\n";
            // A bone with a null type has no extended data to print, but its name is already in
            // the text.
            if (bone.ExtendedData.Type) add(bone.ExtendedData.Type, bone.ExtendedData.Object);
        }
    }
    for (int32_t m = 0; m < info->MaterialCount; m++)
        if (info->Materials[m]->ExtendedData.Type)
            add(info->Materials[m]->ExtendedData.Type, info->Materials[m]->ExtendedData.Object);
    // Members the dump does not interpret show their address, which differs between copies.
    return std::regex_replace(out, std::regex(" : 0x[0-9a-f]+"), "");
}

// The archive mode and the cache are global, so each test starts in read mode (0) with the cache
// set up, and whatever mode it switched to is put back to -1 afterwards. The cache starts after
// the base fixture and is emptied before the base fixture is torn down. A test that switches to
// archive mode can therefore leave the clean-up to TearDown.
class GrnFileTest : public FileTest {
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
};

// The cache looks records up by file name without the folder, so the second load returns the first
// record and takes one more reference. The count runs 2 after the first load, 3 after the second,
// then 2 and 1 as the two callers release. A purge drops a record only at 1, when the cache's own
// reference is the last.
TEST_F(GrnFileTest, OneRecordPerFileNameConvertedToTheEngineBasis) {
    SampleFile s;
    filetest::WriteBytes("models/a.gr2", Bytes(s.Image()));
    filetest::WriteBytes("animations/a.gr2", Bytes(s.Image()));
    GrnFile* model = grnfile_Load("models\\a.gr2");
    ASSERT_NE(model, nullptr);
    EXPECT_STREQ(model->name, "a.gr2");
    EXPECT_EQ(model->refcount, 2);  // the caller's and the cache's
    GrnFile* animation = grnfile_Load("animations\\a.gr2");
    EXPECT_EQ(animation, model);
    EXPECT_EQ(model->refcount, 3);
    EXPECT_EQ(grnfile_GetCachedCount(), 1);
    // One metre along the source's right axis is (0, 100, 0) now.
    granny_file_info* info = grnfile_GetFileInfo(model);
    ASSERT_NE(info, nullptr);
    const SourceVertex* v = static_cast<const SourceVertex*>(GrannyGetMeshVertices(info->Meshes[0]));
    // The source vertex is at x = 1 in metres. The conversion turns that axis into y and scales by
    // 100, which gives y = 100 and x = 0.
    EXPECT_NEAR(v[1].position[1], 100.0f, 1e-3f);
    EXPECT_NEAR(v[1].position[0], 0.0f, 1e-3f);
    // A file held by a model stays through a purge; once only the cache holds it, it goes.
    EXPECT_EQ(grnfile_Release(animation), 2);
    grnfile_PurgeUnused();
    EXPECT_EQ(grnfile_GetCachedCount(), 1);
    // Release answers the count that remains, so 1 here means that only the cache still holds the
    // record. The next purge ends it, and neither pointer is used after that.
    EXPECT_EQ(grnfile_Release(model), 1);
    grnfile_PurgeUnused();
    EXPECT_EQ(grnfile_GetCachedCount(), 0);
    EXPECT_EQ(grnfile_Find("a.gr2"), nullptr);
    // Releasing null is allowed and answers 0, the same answer as giving up the last reference.
    EXPECT_EQ(grnfile_Release(nullptr), 0);
    EXPECT_EQ(grnfile_Init(), 0);  // already there
}

// A load can fail in two ways that callers must tell apart. A file that cannot be read gives a
// null record and nothing is cached. A file that is read but refused gives a record whose tree is
// null, so a record alone does not prove that there is a tree to use.
TEST_F(GrnFileTest, MissingDamagedAndOverlongFiles) {
    EXPECT_EQ(grnfile_Load("models\\none.gr2"), nullptr);
    ExpectReported("Unable to load GR2 File models\\none.gr2");
    EXPECT_EQ(grnfile_GetCachedCount(), 0);

    SampleFile s;
    std::vector<uint8_t> image = s.Image();
    // Flipping one bit always changes the byte and leaves the length alone, so it is the checksum
    // that has to catch the damage.
    image[image.size() / 2] ^= 1;
    filetest::WriteBytes("models/bad.gr2", Bytes(image));
    GrnFile* bad = grnfile_Load("models\\bad.gr2");
    ASSERT_NE(bad, nullptr);  // a record whose users find no tree
    EXPECT_EQ(grnfile_GetFileInfo(bad), nullptr);
    ExpectReported("bad.gr2 refused: the image's checksum is wrong");
    grnfile_Release(bad);

    // A path longer than 259 characters is refused, not cut to one that exists.
    std::string folder(250, 'f');
    // The folder's 250 characters and the 6 of "/a.gr2" make 256, which is within the limit.
    // Image() is called again here because the earlier copy was damaged.
    filetest::WriteBytes(folder + "/a.gr2", Bytes(s.Image()));
    std::string longer = folder + "/a.gr2" + std::string(40, 'x');
    ASSERT_GT(longer.size(), 259u);
    int size = -1, inPlace = -1;
    EXPECT_EQ(grnfile_ReadBytes((folder + "/a.gr2").c_str(), &size, &inPlace) != nullptr, true);
    // At 259 characters the path is the real one with three x's added, and no such file exists. If
    // the 296-character path were cut to fit, it could end up naming some other file, which is why
    // it is refused whole.
    EXPECT_EQ(grnfile_ReadBytes(longer.substr(0, 259).c_str(), &size, &inPlace), nullptr);
    EXPECT_EQ(grnfile_ReadBytes(longer.c_str(), &size, &inPlace), nullptr);
    // The size is set to 0 on failure, so a length left by an earlier successful read cannot be
    // taken for this one's.
    EXPECT_EQ(size, 0);
    ExpectReported("Model file path too long");

    // Names from data joined into paths stay inside the data folder.
    filetest::WriteBytes("models/unit.gr2", Bytes(s.Image()));
    // One path for each way out of the folder: more parent steps than the path has folders to
    // climb, an absolute path, a drive letter, and a leading parent step with a forward slash.
    // ReadBytes and Load must both refuse each of them.
    for (const char* outside : {"models\\..\\..\\unit.gr2", "/tmp/unit.gr2", "c:\\models\\unit.gr2", "../unit.gr2"}) {
        EXPECT_EQ(grnfile_ReadBytes(outside, &size, &inPlace), nullptr) << outside;
        EXPECT_EQ(grnfile_Load(outside), nullptr) << outside;
    }
    ExpectReported("Model file path leaves the data folder");
    // The same file read by its ordinary path shows that the refusals above were about the path
    // and not about a missing file. The block belongs to the caller, who frees it with mem_Free.
    void* inside = grnfile_ReadBytes("models\\unit.gr2", &size, &inPlace);
    EXPECT_NE(inside, nullptr);
    mem_Free(__FILE__, __LINE__, inside);
}

TEST_F(GrnFileTest, ArchiveModeReadsTheRawImageAndMatchesReadMode) {
    SampleFile s;
    EngineBasis(s);
    std::vector<uint8_t> image = s.Image(GrannyImageInEngineBasis);
    filetest::WriteBytes("models/unit.gr2", Bytes(image));
    filetest::WriteBytes("models/unit.raw", Bytes(image));
    GrnFile* read = grnfile_Load("models\\unit.gr2");
    ASSERT_NE(read, nullptr);
    // The dump is taken now because FreeAll ends this tree before the archive load makes the other
    // one.
    std::string readDump = Dump(grnfile_GetFileInfo(read));
    grnfile_Release(read);
    grnfile_FreeAll();
    grnfile_Init();

    grnfile_SetArchiveMode(1);
    // Starts at 1 so that the 0 expected below has to be written by the call.
    int size = 0, inPlace = 1;
    // The name is cut at its first dot before ".raw" is added. Cutting at the last dot would give
    // unit.old.raw, which was never written.
    void* bytes = grnfile_ReadBytes("models\\unit.old.gr2", &size, &inPlace);  // looked up as models\unit.raw
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(size, static_cast<int>(image.size()));
    EXPECT_EQ(inPlace, 0);
    // An inPlace of 0 means the bytes were read into a block of their own, so the caller has to
    // free it.
    mem_Free(__FILE__, __LINE__, bytes);
    GrnFile* raw = grnfile_Load("models\\unit.old.gr2");
    ASSERT_NE(raw, nullptr);
    // In archive mode the record has no runtime file; its tree is the rebased image itself, which
    // lives as long as the record does.
    EXPECT_EQ(raw->grannyFile, nullptr);
    granny_file_info* info = grnfile_GetFileInfo(raw);
    ASSERT_NE(info, nullptr);
    // The tree lies inside the record's own image.
    const uint8_t* base = static_cast<const uint8_t*>(raw->image);
    EXPECT_GE(reinterpret_cast<const uint8_t*>(info), base);
    EXPECT_LT(reinterpret_cast<const uint8_t*>(info), base + raw->imageSize);
    std::string rawDump = Dump(info);
    EXPECT_EQ(rawDump, readDump);
    EXPECT_NE(rawDump.find("UnitsPerMeter: 100.000000"), std::string::npos) << rawDump;
    // The position must be 0, so the dump has to begin with this text. The art tool reference
    // shows only its first member, indented by a tab, and FromFileName is already the file info's
    // next member.
    EXPECT_EQ(rawDump.find("ArtToolInfo: \n\tFromArtToolName: builder \nFromFileName: unit.gr2 \n"), 0u) << rawDump;
    grnfile_Release(raw);
}

// The two ways in from memory differ. CreateFromMemory wraps the bytes in a record and leaves the
// axes and units as they are, while ReadFromMemory converts to the engine basis and returns a bare
// runtime file. The same vertex therefore reads x = 1 from the first and y = 100 from the second.
TEST_F(GrnFileTest, FromMemoryAndPrintableBytes) {
    SampleFile s;
    std::vector<uint8_t> image = s.Image();
    GrnFile* file = grnfile_CreateFromMemory("scene.gr2", image.data(), static_cast<int>(image.size()));
    ASSERT_NE(file, nullptr);
    // The caller's reference is the only one, since the record is not entered in the cache; a
    // single release takes it to 0.
    EXPECT_EQ(file->refcount, 1);
    EXPECT_EQ(file->image, nullptr);
    // No conversion: the source's right axis is still x.
    const SourceVertex* v =
        static_cast<const SourceVertex*>(GrannyGetMeshVertices(grnfile_GetFileInfo(file)->Meshes[0]));
    EXPECT_FLOAT_EQ(v[1].position[0], 1.0f);
    EXPECT_EQ(grnfile_Release(file), 0);
    granny_file* g = grnfile_ReadFromMemory(image.data(), static_cast<int>(image.size()));
    ASSERT_NE(g, nullptr);
    v = static_cast<const SourceVertex*>(GrannyGetMeshVertices(GrannyGetFileInfo(g)->Meshes[0]));
    EXPECT_NEAR(v[1].position[1], 100.0f, 1e-3f);
    // This is a runtime file and not a cache record, so it is freed by the runtime and not with
    // grnfile_Release.
    GrannyFreeFile(g);
    EXPECT_EQ(grnfile_ReadFromMemory(nullptr, 10), nullptr);
    EXPECT_EQ(grnfile_PrintableChar('A'), 'A');
    EXPECT_EQ(grnfile_PrintableChar(7), '.');
    EXPECT_EQ(grnfile_PrintableChar(200), '.');
}

// ---- The bridge ---------------------------------------------------------------------------------
TEST(GrnBridge, WrapCurveTime) {
    float knots[2] = {0, 1}, controls[2] = {0, 1};
    granny_curve c{1, 2, knots, 2, 0, controls};
    struct Case {
        float time, wrapped;
    } cases[] = {{2.5f, 0.5f}, {-0.25f, 0.75f}, {-1.5f, -0.5f}, {0.5f, 0.5f}, {1.0f, 1.0f}};
    for (const Case& k : cases) EXPECT_NEAR(grnbridge_WrapCurveTime(&c, k.time), k.wrapped, 1e-6f) << k.time;
    EXPECT_EQ(grnbridge_WrapCurveTime(nullptr, 3), 0.0f);
    // The curve points at this array, so the change shortens it too. A duration this close to zero
    // counts as none, and the answer is 0 whatever the time.
    knots[1] = 0.00005f;
    EXPECT_EQ(grnbridge_WrapCurveTime(&c, 3), 0.0f);
}

TEST(GrnBridge, MemberOffsetsAndAttributeReaders) {
    Extended object{"label", -2.7f, 3, 0};
    // Names match without regard to case. The offset is the sum of the members before it: 8 bytes
    // of label pointer and 4 of scale. A failed search answers -1 because 0 is the offset of the
    // first member.
    EXPECT_EQ(grnbridge_FindMemberOffset(kExtendedType, "count"), 12);
    EXPECT_EQ(grnbridge_FindMemberOffset(kExtendedType, "Missing"), -1);
    EXPECT_EQ(grnbridge_FindMemberOffset(kExtendedType, "AfterTheEnd"), -1);
    struct Case {
        const char* name;
        int32_t number;
        float real;
        bool set;
    } cases[] = {{"Count", 3, 3.0f, true},
                 {"Scale", -2, -2.7f, true},
                 {"Label", -1, 0.0f, false},
                 {"Flags", 0, 0.0f, false},
                 {"Missing", -1, 0.0f, false}};
    // A real is cut toward zero when read as a number, so -2.7 gives -2. Text and missing members
    // give -1 as a number and 0 as a real. A member counts as set only if it holds a number other
    // than zero, so the text label is not set and neither are the zero flags.
    for (const Case& c : cases) {
        granny_variant v;
        GrannyFindMatchingMember(kExtendedType, &object, c.name, &v);
        EXPECT_EQ(grnbridge_GetVariantNumber(v), c.number) << c.name;
        EXPECT_FLOAT_EQ(grnbridge_GetVariantFloat(v), c.real) << c.name;
        EXPECT_EQ(grnbridge_IsVariantSet(v), c.set) << c.name;
    }
}

TEST(GrnBridge, CurveSamplingAndKnots) {
    float knots[3] = {0, 1, 2}, controls[9] = {0, 0, 0, 10, 0, 0, 10, 10, 0};
    granny_curve c{1, 3, knots, 9, 0, controls};
    float out[3];
    // Nine controls over three knots make three values a knot. Halfway between (10, 0, 0) and (10,
    // 10, 0) lies (10, 5, 0).
    grnbridge_SampleCurve(&c, 1.5f, false, false, out);
    EXPECT_FLOAT_EQ(out[0], 10);
    EXPECT_FLOAT_EQ(out[1], 5);
    // A constant gives one control, however many the curve holds.
    float guarded[6] = {-1, -1, -1, -1, -1, -1};
    granny_curve constant{0, 3, knots, 9, 0, controls};
    grnbridge_SampleCurve(&constant, 0.5f, false, false, guarded);
    // Index 3 is the first float past a three-value control. Its -1 shows that the sample stopped
    // there and did not copy all nine.
    EXPECT_FLOAT_EQ(guarded[3], -1);
    struct Case {
        float time;
        int32_t previous, knot;
    } cases[] = {{0.5f, 1, 1}, {1.5f, 1, 2}, {1.5f, 2, 2}, {0.2f, 2, 1}, {5.0f, 1, 2}};
    // The answer is the first knot later than the time, searched from the previous answer in
    // either direction: 0.2 starting from knot 2 goes back to 1. A time past the end, such as 5,
    // stays at the last knot, 2.
    for (const Case& k : cases) EXPECT_EQ(grnbridge_FindKnotNear(&c, k.time, k.previous), k.knot) << k.time;

    granny_transform t;
    GrannyMakeIdentity(&t);
    granny_transform_track track{"root", c, {}, {}};
    grnbridge_SampleTransformCurves(0.5f, &track, false, &t);
    // Only the position curve holds anything, so only its flag is raised. The empty curves leave
    // their parts of the transform as they were, which is why it is made an identity first: the
    // orientation's w is still 1.
    EXPECT_EQ(t.Flags, GrannyHasPosition);
    EXPECT_FLOAT_EQ(t.Position[0], 5);
    EXPECT_FLOAT_EQ(t.Orientation[3], 1);
}

TEST(GrnBridge, MatrixOperations) {
    float m[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // Source and destination are the same array, so each pair has to be swapped without losing
    // either value.
    grnbridge_TransposeMatrix(m, m);
    EXPECT_EQ(m[1], 5);
    EXPECT_EQ(m[4], 2);
    EXPECT_EQ(m[15], 16);
    // Affine, translation in the fourth column; the destination may be an operand.
    float a[16] = {0, -1, 0, 5, 1, 0, 0, 6, 0, 0, 1, 7, 99, 99, 99, 99};
    float b[16] = {2, 0, 0, 1, 0, 2, 0, 2, 0, 0, 2, 3, 99, 99, 99, 99};
    // The 99s show that the fourth rows are not read; the result's is written as 0, 0, 0, 1. The
    // first row's translation is -1 * 2 + 5 = 3. As the destination is also the left operand, no
    // element may be overwritten while it is still needed.
    grnbridge_MultiplyMatrix4x3(a, a, b);
    const float expected[16] = {0, -2, 0, 3, 2, 0, 0, 7, 0, 0, 2, 10, 0, 0, 0, 1};
    for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(a[i], expected[i]) << i;
    float p[4] = {1, 1, 1, 0};
    // The point's fourth value is taken as 1 whatever it holds, so the translation applies even to
    // this 0: x = -2 * 1 + 3 = 1, y = 2 * 1 + 7 = 9, z = 2 * 1 + 10 = 12.
    grnbridge_TransformPoint(p, a, p);
    EXPECT_FLOAT_EQ(p[0], 1);
    EXPECT_FLOAT_EQ(p[1], 9);
    EXPECT_FLOAT_EQ(p[2], 12);
    EXPECT_FLOAT_EQ(p[3], 1);
    float q[4] = {std::sqrt(0.5f), 0, 0, std::sqrt(0.5f)};  // w, x, y, z: a quarter about z
    float r[16];
    grnbridge_QuaternionToMatrix(r, q);
    // The turned x axis, (0, 1, 0), lies in the first row, whereas the matrices multiplied above
    // keep it in the first column. The corner stays 0, so this is a rotation only and not a
    // finished affine matrix.
    EXPECT_NEAR(r[1], 1, 1e-6f);
    EXPECT_NEAR(r[4], -1, 1e-6f);
    EXPECT_NEAR(r[10], 1, 1e-6f);
    EXPECT_EQ(r[15], 0);
    float s[4];
    grnbridge_SetPoint(s, 1, 2, 3);
    EXPECT_EQ(s[3], 1);
}

TEST(GrnBridge, SearchesByName) {
    SampleFile s;
    EXPECT_EQ(grnbridge_FindFileObject(&s.info, "unit"), &s.model);
    // This search heeds case, unlike the member search, which finds "count" for Count.
    EXPECT_EQ(grnbridge_FindFileObject(&s.info, "Unit"), nullptr);
    EXPECT_EQ(grnbridge_FindFileObject(nullptr, "unit"), nullptr);
    // A match in a later animation replaces an earlier one.
    granny_track_group later = s.trackGroup;
    granny_track_group* laterGroups[1] = {&later};
    granny_animation second{"run", 1, 0.5f, 1, 0, laterGroups};
    granny_animation* animations[2] = {&s.animation, &second};
    s.info.Animations = animations;
    s.info.AnimationCount = 2;
    // Both groups carry the same name, so only the address tells which one was found.
    EXPECT_EQ(grnbridge_FindTrackGroup("unit", &s.info), &later);
    EXPECT_EQ(grnbridge_FindTrackGroup("UNIT", &s.info), nullptr);
    EXPECT_EQ(grnbridge_FindTrackGroup(nullptr, &s.info), nullptr);
    EXPECT_TRUE(grnbridge_HasLight(&s.model));
    EXPECT_TRUE(grnbridge_HasCamera(&s.model));
    // Emptying one bone is enough, because a model's camera is found through its bones.
    s.bones[0].CameraInfo = nullptr;
    EXPECT_FALSE(grnbridge_HasCamera(&s.model));
    // The first search answers the texture's name, the second its file path. A material with no
    // colour texture gives null.
    EXPECT_STREQ(grnbridge_FindColorTexture(&s.material), "skin");
    EXPECT_STREQ(grnbridge_FindColorTextureObject(&s.material), "textures\\skin.tga");
    EXPECT_EQ(grnbridge_FindColorTexture(&s.colorMaterial), nullptr);
}

TEST(GrnBridge, BuildsTrackGroupsFromADescription) {
    float knots[2] = {0, 2}, positions[6] = {0, 0, 0, 0, 8, 0};
    GrnTransformTrackDesc transform{"camera", {1, 2, knots, 6, 0, positions}, {}, {}};
    GrnTextEntryDesc text{"events", 1.0f, "shake"};
    GrnTrackGroupDesc desc{"camera1", 1, &transform, 0, nullptr, 1, &text};
    granny_track_group* g = grnbridge_BuildTrackGroup(&desc);
    ASSERT_NE(g, nullptr);
    EXPECT_STREQ(g->Name, "camera1");
    granny_transform t;
    GrannyMakeIdentity(&t);
    // Time 1 is halfway between the knots 0 and 2, so y is halfway from 0 to 8.
    grnbridge_SampleTransformCurves(1.0f, &g->TransformTracks[0], false, &t);
    EXPECT_FLOAT_EQ(t.Position[1], 4);
    EXPECT_STREQ(g->TextTracks[0].Entries[0].Text, "shake");
    // The group is released with this one call; its tracks are not freed separately.
    mem_Free(__FILE__, __LINE__, g);
}

TEST(GrnBridge, MembersFormattedForDumps) {
    Extended object{"label", 2.5f, 3, 0};
    struct Case {
        int member;
        const char* text;
    } cases[] = {{0, "Label: label \n"}, {1, "Scale: 2.500000 \n"}};
    for (const Case& c : cases) {
        char text[256];
        granny_variant v;
        GrannyFindMatchingMember(kExtendedType, &object, kExtendedType[c.member].Name, &v);
        int n = grnbridge_FormatMember(v.Type, v.Object, text, sizeof text);
        EXPECT_STREQ(text, c.text);
        // The answer is the length of the text without its closing zero.
        EXPECT_EQ(n, static_cast<int>(strlen(c.text)));
    }
    char text[256];
    grnbridge_FormatMember(&kExtendedType[2], &object.count, text, sizeof text);
    // The rest of the line is an address that changes from run to run, so only the start is
    // compared. Dump removes such addresses, which also means that a differing integer does not
    // show in its comparisons.
    EXPECT_EQ(std::string(text).find("Count: Count is an unknown grn type Int32Member : 0x"), 0u) << text;
    // A reference formats the first member of what it points to.
    const granny_data_type_definition holder[] = {{GrannyReferenceMember, 0, "Inner", kExtendedType},
                                                  {GrannyEndMember, 0, nullptr, nullptr}};
    const void* pointer = &object;
    // A reference member's object is the place that holds the pointer, hence the address of the
    // pointer and not the pointer itself.
    grnbridge_FormatMember(holder, &pointer, text, sizeof text);
    EXPECT_STREQ(text, "Inner: \n\tLabel: label \n");
    // Dumps of every member; missing objects still answer 1.
    char dump[1024] = "";
    EXPECT_EQ(grnbridge_DumpObjectToText(dump, sizeof dump, kExtendedType, &object), 1);
    EXPECT_EQ(std::string(dump).find("Label: label \nScale: 2.500000 \nCount: "), 0u) << dump;
    EXPECT_EQ(grnbridge_DumpObjectToText(dump, sizeof dump, kExtendedType, nullptr), 1);
    EXPECT_EQ(grnbridge_DumpObjectToFile(nullptr, kExtendedType, &object), 1);
}

}  // namespace
