// Model data: the binding tables, building from a table row and its file,
// mesh copies, bounds and what the game objects read.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/granny_fixture.h"
#include "shared/data/grnfile.h"
#include "shared/world/animcontrol.h"
#include "shared/world/gblock.h"
#include "shared/world/modeldata.h"
#include "shared/world/modelmgr.h"
#include "support/child_process.h"
#include "support/file_fixture.h"

namespace {

using grannytest::SampleFile;
using grannytest::SourceVertex;

// Checks how model records are built from binding tables and model files, and what their readers
// get back. Most tests fill a ModelFile, turn it into file bytes with Write(), and then take one
// of two routes: put the bytes under models/ for modeldata_Build to reach through a table row, or
// open them with grnfile_CreateFromMemory and pass the file to modeldata_BuildFromFile. On the
// first route Tables() has to run before the build, since the id is looked up in the rows it
// reads. Tables, file cache and animation control are shared between calls, so the fixtures start
// them and shut them down around each test. The last fixture uses the demo data folder instead and
// compares state lengths with the output of the modelc tool.
std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// The bindings table: the columns the reader knows, one row per (id, name),
// with the given animation ids in the first slots and 1 in the rest.
std::string BindingsText(const std::vector<std::pair<int, std::string>>& rows, const std::vector<int>& slots,
                         const std::string& extraHeader = "") {
    // Position in this list is the slot number, counted from 0: "Walk Animation ID" is slot 7 and
    // "Dying Animation ID" is slot 9. The tests rely on those positions when they pass animation
    // ids. The header takes its columns from here while each row writes MODELDATA_SLOTS cells, so
    // the two counts must stay equal or a trailing extra column no longer lines up.
    static const char* const kSlotNames[] = {"Idle Animation ID",
                                             "Idle 2 Animation ID",
                                             "Idle 3 Animation ID",
                                             "Idle 4 Animation ID",
                                             "Idle 5 Animation ID",
                                             "Aggressive Idle Animation ID",
                                             "Sneak Idle Animation ID",
                                             "Walk Animation ID",
                                             "Sneak Walk Animation ID",
                                             "Dying Animation ID",
                                             "Dead Animation ID",
                                             "Dying 2 Animation ID",
                                             "Dead 2 Animation ID",
                                             "Victory Animation ID",
                                             "Special 1 Animation ID",
                                             "Special 2 Animation ID",
                                             "Special 3 Animation ID",
                                             "Special 4 Animation ID",
                                             "Special 5 Animation ID",
                                             "Special 6 Animation ID",
                                             "1HS Attack Animation ID",
                                             "2HS Attack Animation ID",
                                             "1HB Attack Animation ID",
                                             "2HB Attack Animation ID",
                                             "1HP Attack Animation ID",
                                             "HTH Attack Animation ID",
                                             "Ranged Attack Animation ID",
                                             "Construction Animation ID",
                                             "Repair Animation ID",
                                             "Deconstruction Animation ID",
                                             "Damage Animation ID",
                                             "Unit Building Animation ID",
                                             "Unit Finished Animation ID",
                                             "Start Unit Building Animation ID",
                                             "End Unit Building Animation ID",
                                             "Feign Death Loop ID",
                                             "Feign Death Getting Up ID"};
    std::string t =
        "Model ID\tModel Name\tMaterial Template Filename Name\tMaterial Template Name\tMethod Name\tLOD1 "
        "Name\tLOD1 Dist";
    for (const char* n : kSlotNames) t += std::string("\t") + n;
    if (!extraHeader.empty()) t += "\t" + extraHeader;
    t += "\n";
    for (auto& [id, name] : rows) {
        t += std::to_string(id) + "\t" + name + "\tNone\tNone\tAuto\tNone\t0";
        // Slots past the end of the given list get id 1, which the lookup texts here do not name,
        // so it resolves to an empty file name. The list {99, 1, 1, 1, 1, 1, 1, 5} thus sets slot
        // 0 to 99 and slot 7 to 5, and all later slots become 1.
        for (int s = 0; s < MODELDATA_SLOTS; s++) t += "\t" + std::to_string(s < (int)slots.size() ? slots[s] : 1);
        if (!extraHeader.empty()) t += "\t0";
        t += "\n";
    }
    return t;
}

// A model file in the engine basis (so that positions stay as written),
// built on the sample file: its one model renamed, its mesh's vertices,
// indices and extra models replaceable.
struct ModelFile : SampleFile {
    std::vector<SourceVertex> verts;
    std::vector<uint16_t> idx;
    std::vector<granny_model_mesh_binding> bindings;
    std::vector<granny_model> models;
    std::vector<granny_model*> modelPointers;

    explicit ModelFile(const char* name) {
        art = {"builder", 100.0f, {0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, 0};
        model.Name = name;
        // Copies of the sample's vertices and indices, so a test can resize or edit them without
        // touching the arrays in the base.
        verts.assign(vertices, vertices + 3);
        idx.assign(indices, indices + 3);
    }
    // Extra models after the first.
    void AddModel(const char* name, int meshBindings) {
        // Copies the first model as it stands at this moment, so later changes to it do not reach
        // the copy. With meshBindings above 0 the copy points at the single shared meshBinding,
        // which means only 0 and 1 are valid counts.
        granny_model m = model;
        m.Name = name;
        m.MeshBindingCount = meshBindings;
        m.MeshBindings = meshBindings ? &meshBinding : nullptr;
        models.push_back(m);
    }
    std::vector<uint8_t> Write(bool keepFirst = true) {
        vertexData.VertexCount = (int32_t)verts.size();
        vertexData.Vertices = verts.data();
        topology.Index16Count = (int32_t)idx.size();
        topology.Indices16 = idx.data();
        // Kept in step with the index list, rounding down: 10000 indices give 3333 triangles.
        group.TriCount = (int32_t)idx.size() / 3;
        // With no replacement bindings the model keeps what the test set directly, which is how
        // the "Camera1" models stay at zero meshes.
        if (!bindings.empty()) {
            model.MeshBindingCount = (int32_t)bindings.size();
            model.MeshBindings = bindings.data();
        }
        // Pointers into models are collected here rather than in AddModel, because each push_back
        // may move the elements. Clearing first lets Write() be called again without listing a
        // model twice.
        modelPointers.clear();
        if (keepFirst) modelPointers.push_back(&model);
        for (granny_model& m : models) modelPointers.push_back(&m);
        info.ModelCount = (int32_t)modelPointers.size();
        info.Models = modelPointers.data();
        info.AnimationCount = 0;
        return Image();
    }
};

class ModelDataTest : public filetest::FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        // Mode 0 is set before any file is opened, so the tests read the loose files they write
        // under models/ and animations/. TearDown puts the mode back to -1.
        grnfile_SetArchiveMode(0);
        grnfile_Init();
        animcontrol_Init();
    }
    void TearDown() override {
        animcontrol_Shutdown();
        modeldata_Shutdown();
        grnfile_FreeAll();
        grnfile_SetArchiveMode(-1);
        FileTest::TearDown();
    }
    // Reads the tables from texts; the lookup names "walk" for id 5.
    void Tables(const std::string& bindings,
                const std::string& lookup = "Animation ID\tAnimation Filename\n5\twalk\n6\tdie\n") {
        // The texts are copied into members because the reader is given bare pointers and lengths.
        // That keeps the buffers in place for the whole test rather than just for this call.
        bindingsText = bindings;
        lookupText = lookup;
        // One attachment row: base model 7 carries model 9, and the 1 in the inherit column
        // becomes bit 0 of inheritFlags.
        attachText = "Base Model ID\tAttachment 1 Model ID\tInherit Base Anim State 1\n7\t9\t1\n";
        modeldata_ReadTablesText({"modeldatabindings.tab", bindingsText.data(), (int)bindingsText.size()},
                                 {"animationlookup.tab", lookupText.data(), (int)lookupText.size()},
                                 {"modelattachments.tab", attachText.data(), (int)attachText.size()});
    }
    // An animation file holding one animation of the given stored duration.
    void WriteAnimation(const char* name, float duration) {
        SampleFile s;
        s.art = {"builder", 100.0f, {0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, 0};
        s.animation.Duration = duration;
        filetest::WriteBytes(std::string("animations/") + name + ".gr2", Bytes(s.Image()));
    }
    std::string bindingsText, lookupText, attachText;
};

TEST_F(ModelDataTest, TablesAnswerRowsAnimationIdsAndFileNames) {
    // Slot 0 gets 99, which the lookup lacks, and slot 7 gets 5, which it names "walk". The extra
    // column must be reported yet leave the known columns readable.
    Tables(BindingsText({{7, "unit"}, {8, "tower"}}, {99, 1, 1, 1, 1, 1, 1, 5}, "Bogus Column"));
    ExpectReported("modeldata_ReadBindingsCB(): Unknown Header: Bogus Column");
    EXPECT_EQ(modeldata_GetBindingsCount(), 2);
    EXPECT_STREQ(modeldata_GetModelName(8), "tower");
    EXPECT_EQ(modeldata_GetModelName(-1), nullptr);
    EXPECT_EQ(modeldata_GetModelName(3), nullptr);
    EXPECT_EQ(modeldata_GetAnimationId(7, 7), 5);
    EXPECT_EQ(modeldata_GetAnimationId(7, 0), 99);
    // A missing row answers 1, an id without a lookup entry, so a caller that goes on to ask for
    // the file name gets an empty string and not a null pointer.
    EXPECT_EQ(modeldata_GetAnimationId(3, 7), 1) << "no row";
    EXPECT_STREQ(modeldata_GetAnimationFilename(5), "walk");
    EXPECT_STREQ(modeldata_GetAnimationFilename(1), "");
    EXPECT_STREQ(modeldata_GetAnimationFilename(99), "");
    const ModelAttachments* a = modeldata_GetAttachments(7);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->attachments[0], 9);
    EXPECT_EQ(a->inheritFlags, 1u);
    // Drops the unknown header report, so that the next expectation can be met only by the lookup
    // of id 3.
    filetest::ReportCapture::Forget();
    EXPECT_EQ(modeldata_GetModelDataBindingsByID(3), nullptr);
    ExpectReported("modeldata_GetModelDataBindingsByID(): Unable to find model id: 3");
}

// The game objects' view of a built model: bones at rest, bounds, the
// stored animation lengths by state (state s plays slot s - 1).
TEST_F(ModelDataTest, BuildFromTableRowGivesBonesBoundsAndStoredDurations) {
    WriteAnimation("walk", 1.25f);
    ModelFile f("Master");
    filetest::WriteBytes("models/unit.gr2", Bytes(f.Write()));
    // Slot 0 names an id missing from the lookup, slot 9 id 1: both stay empty.
    Tables(BindingsText({{7, "unit"}}, {99, 1, 1, 1, 1, 1, 1, 5, 1, 1}));
    ModelData* d = modeldata_Build(7, nullptr, nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->modelID, 7);
    EXPECT_EQ(d->refcount, 1);
    EXPECT_EQ(d->levelCount, 1);
    EXPECT_EQ(d->animations[0], nullptr);
    EXPECT_EQ(d->animations[9], nullptr);
    ASSERT_NE(d->animations[7], nullptr);
    EXPECT_FLOAT_EQ(d->stateSeconds[8], 1.25f) << "Walk is state 8, slot 7";
    // State 1 plays slot 0, whose id 99 led to no file, so its length stays 0 instead of being an
    // error.
    EXPECT_FLOAT_EQ(d->stateSeconds[1], 0.0f);
    ASSERT_EQ(d->boneCount, 2);
    EXPECT_STREQ(d->bones[1].name, "child");
    EXPECT_NEAR(d->bones[0].rest[0], 1.0f, 1e-5);
    EXPECT_NEAR(d->bones[1].rest[0], 1.0f, 1e-5);
    EXPECT_NEAR(d->bones[1].rest[1], 2.0f, 1e-5);
    // Vertices (0,0,0), (1,0,0), (0,1,0): radius 1, centre at z 0.
    EXPECT_FLOAT_EQ(d->boundRadius, 1.0f);
    // 9 is the footprint of a model built by id whose file has no BoundingBox model. A BoundingBox
    // replaces it with a radius taken from its vertices, and a build straight from a file leaves
    // 0.
    EXPECT_FLOAT_EQ(d->level->footprintRadius, 9.0f) << "no BoundingBox model";
    ASSERT_EQ(d->level->meshCount, 1);
    EXPECT_EQ(d->level->meshes[0].indexCount, 3);
    EXPECT_EQ(d->level->meshes[0].vertices[1].uvTransformIndex, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(d->level->meshes[0].vertices[1].position[0], 1.0f);
    EXPECT_EQ(d->maxVertexCount, 3);
    // Release answers the number of references left; the build handed out a single one, so this
    // call ends the record.
    EXPECT_EQ(modeldata_Release(d), 0);
}

TEST_F(ModelDataTest, AFileWithoutAModelToBuildGivesNothingAndKeepsNoReference) {
    // Neither model qualifies: "Camera1" has no meshes, and "BoundingBox" has one but is passed
    // over because of its name.
    ModelFile f("Camera1");
    f.model.MeshBindingCount = 0;
    f.model.MeshBindings = nullptr;
    f.AddModel("BoundingBox", 1);
    filetest::WriteBytes("models/empty.gr2", Bytes(f.Write()));
    Tables(BindingsText({{7, "empty"}}, {}));
    EXPECT_EQ(modeldata_Build(7, nullptr, nullptr), nullptr);
    ExpectReported("Gr2 File models\\empty.gr2 does not contain any valid models");
    ExpectReported("unable to load grn model data for modelDataID 7, failed loading file 'empty'");
    GrnFile* file = grnfile_Find("empty.gr2");
    ASSERT_NE(file, nullptr);
    // The lookup above added a reference of its own, so the count goes from 2 to 1 here. A failed
    // build that kept its reference would leave 2.
    EXPECT_EQ(grnfile_Release(file), 1) << "only the cache holds the file";
}

TEST_F(ModelDataTest, ModelNamesThatWouldLeaveTheModelsFolderAreRefused) {
    // No files are written for these rows, so a null result alone would also fit a missing file.
    // The report is what shows that the name itself was refused.
    Tables(BindingsText({{7, "../secret"}, {8, "sub\\unit"}}, {}));
    for (int id : {7, 8}) EXPECT_EQ(modeldata_Build(id, nullptr, nullptr), nullptr) << id;
    ExpectReported("is not a plain file name");
    for (const char* name : {"unit", "unit_R1"}) EXPECT_TRUE(modeldata_IsPlainName(name)) << name;
    for (const char* name : {"", "..", "a/b", "a\\b", "c:x"}) EXPECT_FALSE(modeldata_IsPlainName(name)) << name;
}

TEST_F(ModelDataTest, ASecondPassTakesTheFirstModelWithMeshesThatIsNoBoundingBox) {
    ModelFile f("Camera1");
    f.model.MeshBindingCount = 0;
    f.model.MeshBindings = nullptr;
    f.AddModel("BoundingBox", 1);
    // The third model is the first that has meshes and is not the bounding box. Its place after
    // the box also shows that the search goes on past a rejected model.
    f.AddModel("Body", 1);
    filetest::WriteBytes("models/body.gr2", Bytes(f.Write()));
    Tables(BindingsText({{7, "body"}}, {}));
    ModelData* d = modeldata_Build(7, nullptr, nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->level->model->Name, "Body");
    // The box's vertices (0,0,0), (1,0,0), (0,1,0) all lie below z = 1.
    EXPECT_FLOAT_EQ(d->level->footprintRadius, 1.0f);
    modeldata_Release(d);
}

// One row of the limits table. The mesh count comes from repeating the same binding, the index
// count from repeating vertices 0, 1, 2, and a null report means that nothing at all may be
// reported.
struct MeshCase {
    const char* what;
    int bindings;
    int indices;
    int builtMeshes;
    const char* report;  // null: none expected
};

TEST_F(ModelDataTest, MeshLimits) {
    // The two limits act differently: too many bindings are cut down to the first 16, while one
    // index too many drops the whole mesh. In both cases a model still comes back, in the last row
    // with no meshes.
    const MeshCase cases[] = {
        {"16 bindings fit", 16, 3, 16, nullptr},
        {"17 bindings keep 16", 17, 3, 16, "Too many meshes in body"},
        {"10000 indices", 1, 10000, 1, nullptr},
        {"10001 indices", 1, 10001, 0, "Mesh 0 in model body contains 10001 indices, 10000 is the maximum allowed"},
    };
    for (const MeshCase& c : cases) {
        filetest::ReportCapture::Forget();
        ModelFile f("body");
        f.idx.clear();
        // The remainder keeps each index within the three vertices, so the index count is the only
        // thing that can be refused.
        for (int i = 0; i < c.indices; i++) f.idx.push_back((uint16_t)(i % 3));
        f.bindings.assign(c.bindings, f.meshBinding);
        std::vector<uint8_t> image = f.Write();
        GrnFile* file = grnfile_CreateFromMemory("body.gr2", image.data(), (int)image.size());
        ASSERT_NE(file, nullptr) << c.what;
        ModelData* d = modeldata_BuildFromFile("body", file, nullptr, nullptr);
        ASSERT_NE(d, nullptr) << c.what;
        EXPECT_EQ(d->level->meshCount, c.builtMeshes) << c.what;
        // The message after the last check is evaluated only when the check fails, so the first
        // report is not read from an empty list.
        if (c.report)
            EXPECT_TRUE(filetest::Reported(c.report)) << c.what;
        else
            EXPECT_TRUE(filetest::Reports().empty()) << c.what << ": " << filetest::Reports()[0].message;
        modeldata_Release(d);
        // The test holds the reference from grnfile_CreateFromMemory and the build takes its own.
        // Reaching 0 here requires that modeldata_Release has already given the second one back.
        EXPECT_EQ(grnfile_Release(file), 0) << c.what << ": the model data let go of its file reference";
    }
}

TEST_F(ModelDataTest, MeshesWhoseIndicesNameMissingVerticesOrThatHaveNoMaterialAreLeftOut) {
    {
        // A file naming a missing vertex never reaches the build.
        ModelFile f("body");
        // With three vertices the valid numbers are 0 to 2, so 3 is the smallest one out of range.
        f.idx = {0, 1, 3};
        std::vector<uint8_t> image = f.Write();
        EXPECT_EQ(grnfile_CreateFromMemory("body.gr2", image.data(), (int)image.size()), nullptr);
    }
    // The build checks the indices of a tree made in memory itself.
    {
        ModelFile f("body");
        // Called for its effect on the tree, not for the bytes: it sets the vertex and index
        // counts. The index pointer is then moved to the base's own array, whose third entry is
        // out of range, so the check inside the build is reached without going through a file.
        f.Write();
        f.indices[2] = 3;
        f.topology.Indices16 = f.indices;
        ModelData* d = modeldata_BuildFromFile("body", nullptr, nullptr, nullptr);
        EXPECT_EQ(d, nullptr) << "no file, no model";
        // A zeroed record with one level and a name is all that modeldata_BuildMeshes needs here.
        // It was allocated by hand and holds no file, so it is freed by hand too and does not go
        // through modeldata_Release.
        ModelData* built = static_cast<ModelData*>(calloc(1, sizeof(ModelData)));
        built->level = static_cast<ModelDataLevel*>(calloc(1, sizeof(ModelDataLevel)));
        std::strcpy(built->name, "body");
        // Skipping a mesh is not a failure of the build: the result is non-null although no mesh
        // was kept.
        ASSERT_NE(modeldata_BuildMeshes(built, 0, &f.model, nullptr, nullptr), nullptr);
        EXPECT_EQ(built->level->meshCount, 0);
        ExpectReported("Mesh 0 in model body names vertex 3 of 3; the mesh will be ignored");
        free(built->level);
        free(built);
    }
    filetest::ReportCapture::Forget();
    ModelFile f("body");
    f.mesh.MaterialBindingCount = 0;
    f.mesh.MaterialBindings = nullptr;
    std::vector<uint8_t> image = f.Write();
    GrnFile* file = grnfile_CreateFromMemory("body.gr2", image.data(), (int)image.size());
    ASSERT_NE(file, nullptr);
    ModelData* d = modeldata_BuildFromFile("body", file, nullptr, nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->level->meshCount, 0);
    ExpectReported("Mesh 0 in model body has no Maya materials.  The mesh will be ignored");
    modeldata_Release(d);
    grnfile_Release(file);
}

TEST_F(ModelDataTest, BoundsAlwaysHoldTheOriginAndAFileBuiltModelHasNoIdOrFootprint) {
    ModelFile f("body");
    // The vertices become (5,0,0), (6,0,0) and, with the next line, (5,1,4). None lies at the
    // origin, so a box over the vertices alone would start at x = 5.
    for (SourceVertex& v : f.verts) v.position[0] += 5.0f;
    f.verts[2].position[2] = 4.0f;
    std::vector<uint8_t> image = f.Write();
    GrnFile* file = grnfile_CreateFromMemory("body.gr2", image.data(), (int)image.size());
    ASSERT_NE(file, nullptr);
    ModelData* d = modeldata_BuildFromFile("BODY", file, nullptr, nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->modelID, -1);
    EXPECT_EQ(d->level->footprintRadius, 0.0f);
    EXPECT_EQ(d->level->box[0], 0.0f) << "every vertex lies at x > 0";
    EXPECT_EQ(d->level->box[3], 6.0f);
    EXPECT_EQ(d->level->heightRange[1], 4.0f);
    // Halfway between the origin's height 0 and the top at 4.
    EXPECT_FLOAT_EQ(d->level->centre[2], 2.0f);
    // (5,1,4) is the farthest from the origin; (6,0,0) and (5,1,4) from (0,0,2).
    EXPECT_FLOAT_EQ(d->boundRadius, std::sqrt(42.0f));
    // Measured from (0,0,2): (6,0,0) gives 36 + 4 = 40 and (5,1,4) gives 25 + 1 + 4 = 30, so the
    // first decides. From the origin it is the other way round, 25 + 1 + 16 = 42 against 36.
    EXPECT_FLOAT_EQ(d->bound2, std::sqrt(40.0f));
    modeldata_Release(d);
    grnfile_Release(file);
}

TEST_F(ModelDataTest, FaceCameraAndDamageEmittersComeFromExtendedData) {
    struct Flag {
        float faceCamera;
    };
    static const granny_data_type_definition kFlagType[] = {{GrannyReal32Member, 0, "FaceCamera", nullptr},
                                                            {GrannyEndMember, 0, nullptr, nullptr}};
    struct Damage {
        int32_t damageEmitter;
    };
    static const granny_data_type_definition kDamageType[] = {{GrannyInt32Member, 0, "DamageEmitter", nullptr},
                                                              {GrannyEndMember, 0, nullptr, nullptr}};
    // A second value is needed because 0.5 is not zero but must still read as off; only the round
    // with 1.0 sets the flag.
    for (float value : {1.0f, 0.5f}) {
        Flag flag{value};
        Damage damage{1};
        ModelFile f("Master");
        // The tree points at these locals, so they have to live until Write() has produced the
        // bytes. The member lists must match the layout of the structs they describe.
        f.bones[0].ExtendedData = {kFlagType, &flag};
        f.bones[1].ExtendedData = {kDamageType, &damage};
        filetest::WriteBytes("models/fx.gr2", Bytes(f.Write()));
        Tables(BindingsText({{7, "fx"}}, {}));
        ModelData* d = modeldata_Build(7, nullptr, nullptr);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->faceCamera, value == 1.0f ? 1 : 0) << value;
        ASSERT_EQ(d->level->damageEmitterCount, 1);
        // The entry is the number of the bone that carries the data, here the second bone.
        EXPECT_EQ(d->level->damageEmitters[0], 1);
        modeldata_Release(d);
        // Both rounds use the same file name. Without emptying the cache the second round could be
        // answered with the file from the first.
        grnfile_FreeAll();
        grnfile_Init();
    }
}

TEST_F(ModelDataTest, VertexColoursArePackedFromTheSourceReals) {
    struct ColourVertex {
        float position[3];
        float colour[4];
    };
    static const granny_data_type_definition kColourType[] = {{GrannyReal32Member, 3, "Position", nullptr},
                                                              {GrannyReal32Member, 4, "DiffuseColor0", nullptr},
                                                              {GrannyEndMember, 0, nullptr, nullptr}};
    // For the first vertex, 0.5 * 255 = 127.5 becomes 7F and 0.25 * 255 = 63.75 becomes 3F, so
    // fractions are cut off and not rounded. Packed as alpha, red, green, blue this reads
    // FFFF7F3F.
    ColourVertex v[3] = {{{0, 0, 0}, {1.0f, 0.5f, 0.25f, 1.0f}}, {{1, 0, 0}, {0, 0, 0, 0}}, {{0, 1, 0}, {2, -1, 0, 1}}};
    ModelFile f("body");
    std::vector<uint8_t> image;
    // Sets up the index counts. The vertex data is replaced afterwards and Image() called
    // directly, because another Write() would point the tree back at the ordinary vertices.
    f.Write();
    f.vertexData = {kColourType, 3, 0, v};
    image = f.Image();
    GrnFile* file = grnfile_CreateFromMemory("body.gr2", image.data(), (int)image.size());
    ASSERT_NE(file, nullptr);
    ModelData* d = modeldata_BuildFromFile("body", file, nullptr, nullptr);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->level->meshCount, 1);
    EXPECT_EQ(d->level->meshes[0].vertices[0].diffuse0, 0xFFFF7F3Fu);
    EXPECT_EQ(d->level->meshes[0].vertices[1].diffuse0, 0x00000000u);
    EXPECT_EQ(d->level->meshes[0].vertices[2].diffuse0, 0xFFFF0000u) << "out-of-range reals are held to 0..255";
    modeldata_Release(d);
    grnfile_Release(file);
}

// Bone numbers outside the mesh's bone bindings would index past the
// binding's table when skinning: they follow the first bone with no weight.
TEST_F(ModelDataTest, BoneNumbersOutsideTheBindingsFollowTheFirstBone) {
    ModelFile f("body");
    f.verts[0].boneIndices[0] = 7;
    // The second influence gets a real weight of 0.5, so the check for weight 0 below shows that
    // the weight was removed and not merely absent from the start.
    f.verts[1].boneIndices[1] = 200;
    f.verts[1].boneWeights[0] = 0.5f;
    f.verts[1].boneWeights[1] = 0.5f;
    std::vector<uint8_t> image = f.Write();
    GrnFile* file = grnfile_CreateFromMemory("body.gr2", image.data(), (int)image.size());
    ASSERT_NE(file, nullptr);
    ModelData* d = modeldata_BuildFromFile("body", file, nullptr, nullptr);
    ASSERT_NE(d, nullptr);
    const ModelVertex* v = d->level->meshes[0].vertices;
    EXPECT_EQ(v[0].boneIndices[0], 0);
    EXPECT_EQ(v[1].boneIndices[1], 0);
    EXPECT_EQ(v[1].boneWeights[1], 0);
    EXPECT_EQ(v[2].boneIndices[0], 1) << "a number inside the bindings stays";
    modeldata_Release(d);
    grnfile_Release(file);
}

// The manager builds a model id once, from its row, and answers an empty
// record for ids it cannot build.
TEST_F(ModelDataTest, TheManagerCachesBuiltModelsAndAnswersEmptyRecordsOtherwise) {
    WriteAnimation("die", 2.5f);
    ModelFile f("Master");
    filetest::WriteBytes("models/unit.gr2", Bytes(f.Write()));
    // Slot 9 gets id 6, which the lookup names "die", so state 10 takes the length 2.5 written
    // above. Row 8 is valid but names a file that does not exist.
    Tables(BindingsText({{7, "unit"}, {8, "missing"}}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 6}));
    modelmgr_Init(nullptr);
    const ModelData* a = modelmgr_PreloadModelData(7);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(modelmgr_PreloadModelData(7), a);
    EXPECT_FLOAT_EQ(a->stateSeconds[10], 2.5f) << "Dying is state 10";
    filetest::ReportCapture::Forget();
    const ModelData* missing = modelmgr_PreloadModelData(8);
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->boneCount, 0);
    EXPECT_EQ(missing->boundRadius, 0.0f);
    size_t reports = filetest::Reports().size();
    EXPECT_GE(reports, 1u);
    // The empty record is remembered, so asking again must add no report. It is not counted as a
    // cached model, which is why the count below is 1.
    modelmgr_PreloadModelData(8);
    EXPECT_EQ(filetest::Reports().size(), reports) << "a failed build is not tried again";
    EXPECT_EQ(modelmgr_PreloadModelData(MODELDATA_NONE), nullptr);
    EXPECT_EQ(modelmgr_GetCachedCount(), 1);
    // The fixture's TearDown does not stop the manager, so the test does it here, before animation
    // control and the tables are shut down.
    modelmgr_Shutdown();
    EXPECT_EQ(modelmgr_GetCachedCount(), 0);
}

}  // namespace

namespace {

// The demo data as the headless runner reads it: what the game objects read
// of each unit's Walk and Dying animations (states 8 and 10) is the length
// the model tool prints for those files.
class DemoModelDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        run = testsupport::BuildFolder() / "run";
        // TearDown still runs after a skip or a failed assertion in SetUp, so the shutdown calls
        // there are also reached when nothing was started.
        if (!std::filesystem::exists(run / "modeldatabindings.tab")) GTEST_SKIP() << "no demo data in " << run;
        // The paths used from here on, such as the "animations/" names given to modelc, are
        // relative to this folder.
        ASSERT_EQ(chdir(run.c_str()), 0);
        file_Init(nullptr);
        grnfile_SetArchiveMode(0);
        ASSERT_TRUE(modelmgr_StartHeadless());
    }
    void TearDown() override {
        modelmgr_Shutdown();
        animcontrol_Shutdown();
        modeldata_Shutdown();
        grnfile_FreeAll();
        grnfile_SetArchiveMode(-1);
        file_Shutdown();
    }
    // The duration `modelc dump` prints for an animation file, -1 when none.
    double DumpedDuration(const std::string& name) {
        // Rows may share an animation, so each name is dumped once and the answer kept, including
        // a -1.
        if (dumped.count(name)) return dumped[name];
        testsupport::ChildResult r =
            testsupport::RunProgram((run / "modelc").string(), {"dump", "animations/" + name + ".gr2"});
        size_t at = r.out.find(" duration ");
        // The 10 is the length of " duration ", both spaces included, so parsing starts at the
        // first character of the number.
        return dumped[name] = at == std::string::npos ? -1.0 : atof(r.out.c_str() + at + 10);
    }
    std::map<std::string, double> dumped;
    std::filesystem::path run;
    testsupport::ReportCapture reports;
};

TEST_F(DemoModelDataTest, UnitWalkAndDyingLengthsAreTheFilesStoredValues) {
    int units = 0;
    for (int i = 0; i < modeldata_GetBindingsCount(); i++) {
        const ModelDataBindings* row = modeldata_GetBindingsByIndex(i);
        // Slots 7 and 9 are the ones states 8 and 10 play, since state s uses slot s - 1.
        const char* walk = modeldata_GetAnimationFilename(row->animations[7]);
        const char* dying = modeldata_GetAnimationFilename(row->animations[9]);
        // An id without a lookup entry gives an empty name, so rows lacking either animation are
        // passed over. The count of units afterwards guards against every row being skipped and
        // the test passing without a comparison.
        if (!*walk || !*dying) continue;
        gblock g{};
        gblock_Clear(&g);
        gblock_Set(&g, row->modelID, 0, 0);
        ASSERT_TRUE(gblock_HasModel(&g)) << row->modelName;
        EXPECT_GT(g.model.data->boneCount, 0) << row->modelName;
        EXPECT_GT(g.model.data->boundRadius, 0.0f) << row->modelName;
        // The expected value comes from a separate program reading the same file. If it prints no
        // duration, the -1 makes the comparison fail instead of matching an empty length of 0.
        EXPECT_FLOAT_EQ(gblock_GetStateDuration(&g, 8), (float)DumpedDuration(walk)) << row->modelName << " " << walk;
        EXPECT_FLOAT_EQ(gblock_GetStateDuration(&g, 10), (float)DumpedDuration(dying))
            << row->modelName << " " << dying;
        units++;
    }
    EXPECT_GT(units, 0) << "the demo data has units with Walk and Dying";
    // The model files were built once each, whatever asked for them.
    EXPECT_GE(modelmgr_GetCachedCount(), units);
}

}  // namespace
