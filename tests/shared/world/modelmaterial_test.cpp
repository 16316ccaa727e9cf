// Materials of triangle groups: made from a library named by the Granny
// material's extended data or from the row's template, shared through the
// material list, refused when they would not take model vertices; texture
// animations found through the maps; the portrait camera.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "model_fixture.h"
#include "shared/core/bsf.h"
#include "shared/render/camera.h"
#include "shared/render/matscript.h"
#include "shared/render/view.h"

namespace {

using modeltest::ModelFile;

// Extended data of strings, and 32-bit integers added after them.
struct Strings {
    // The member definitions run in step with bytes: entry n describes the n-th value appended
    // there. The values are packed one after another with no padding.
    std::vector<granny_data_type_definition> type;
    std::vector<uint8_t> bytes;
    // A deque keeps its elements in place when it grows at the end. The definitions and the string
    // values hold raw c_str pointers into these texts, and a vector would move short strings and
    // leave those pointers dangling.
    std::deque<std::string> texts;
    Strings(std::initializer_list<std::pair<const char*, const char*>> pairs) {
        for (auto& [name, value] : pairs) {
            const char* text = texts.emplace_back(value).c_str();
            // A string member's value is the pointer itself, so the address of text is passed and
            // its pointer-sized bytes are copied. The characters stay in texts.
            Add(GrannyStringMember, name, &text, sizeof text);
        }
    }
    Strings& Int(const char* name, int32_t value) { return Add(GrannyInt32Member, name, &value, sizeof value); }
    // Appends one definition and the raw bytes of its value, and returns the object so that calls
    // can be chained. Members must be added before Variant is called, because a later one would
    // land behind the end marker and could move the storage an earlier variant points to.
    Strings& Add(int32_t kind, const char* name, const void* value, size_t size) {
        type.push_back({kind, 0, texts.emplace_back(name).c_str(), nullptr});
        bytes.insert(bytes.end(), static_cast<const uint8_t*>(value), static_cast<const uint8_t*>(value) + size);
        return *this;
    }
    // Closes the type list with an end marker, once. Tests call this twice on one object for two
    // materials; the second call finds the marker, adds nothing, and so leaves the first variant's
    // pointers valid. The variant borrows both vectors, so the Strings must outlive its use. With
    // no pairs the list is the end marker alone.
    granny_variant Variant() {
        if (type.empty() || type.back().Type != GrannyEndMember) type.push_back({GrannyEndMember, 0, nullptr, nullptr});
        return {type.data(), bytes.data()};
    }
};

// Puts a small library, materials/Lib.rmt, on disk and then starts the model manager on the null
// device. Tests reach the library's materials in two ways: by naming them in a Granny material's
// extended data, or through the template columns that TemplateTables writes into the rows.
class ModelMaterialTest : public modeltest::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        mkdir("materials", 0700);
        // "Good" takes model vertices; "Wide" another layout. Only "Ccw"
        // names a cull mode (counter-clockwise faces culled).
        struct Made {
            const char* name;
            uint32_t fvf;
            uint32_t cull;
        };
        // One material is built for each entry, and each round opens the store again to add its
        // stream under the material's name. The tests look up the four names in the same library,
        // so a round must keep what the earlier ones saved.
        for (Made made :
             {Made{"Good", 0x2D2u, 0}, Made{"Wide", 0x102u, 0}, Made{"Tmpl", 0x2D2u, 0}, Made{"Ccw", 0x2D2u, 3}}) {
            const char* name = made.name;
            uint32_t fvf = made.fvf;
            MaterialBuilder* b = matscript_CreateFileBuilder(name, &allocator_Default);
            ASSERT_TRUE(matscript_AddMethod(b, "geForce2"));
            ASSERT_TRUE(matscript_AddPass(b, "geForce2"));
            // A cull value of 0 writes no state at all, which is different from writing a mode:
            // the tests rely on "Good" leaving the choice to the code that makes the model's
            // material. Index 3 is the one they read back with material_GetPassRenderState.
            if (made.cull) {
                ASSERT_TRUE(matscript_AddPassState(b, 3, made.cull));
            }
            ASSERT_TRUE(matscript_AddStage(b));
            matscript_SetPassFVF(b, fvf);
            uint32_t size = 0;
            uint8_t* block = matscript_WriteMaterialBlock(b, &allocator_Default, &size);
            ASSERT_NE(block, nullptr);
            StreamStore* store = bsf_Open("materials/Lib.rmt", MTTB_TAG, &allocator_Default);
            ASSERT_TRUE(bsf_AddStream(store, name, block, size));
            ASSERT_TRUE(bsf_Save(store));
            bsf_Close(store);
            // The block came from allocator_Default, so it goes back there. This happens after the
            // store is saved and closed, when the store can no longer need the bytes.
            allocator_Default.free(&allocator_Default, block);
            matscript_DestroyBuilder(b);
        }
        ASSERT_EQ(modelmgr_Init(device), 1);
    }
    // Tables whose rows name "Tmpl" of "Lib" as their template.
    void TemplateTables(const std::vector<std::pair<int, std::string>>& rows) {
        bindings = modeltest::BindingsHeader();
        for (auto& [id, name] : rows) {
            std::string row = modeltest::BindingsRow(id, name);
            // The 14 characters replaced are exactly "None\tNone\tAuto" (4 + 1 + 4 + 1 + 4), the
            // library, template and method columns. If BindingsRow stopped writing that text, find
            // would return npos and replace would throw.
            row.replace(row.find("None\tNone\tAuto"), 14, "Lib\tTmpl\tgeForce2");
            bindings += row;
        }
        // These two tables are a heading line without rows, so the models built here have no
        // looked-up animations or attachments from them.
        lookup = "Animation ID\tAnimation Filename\n";
        attach = "Base Model ID\tAttachment 1 Model ID\n";
        ASSERT_TRUE(modeldata_ReadTablesText({"modeldatabindings.tab", bindings.data(), (int)bindings.size()},
                                             {"animationlookup.tab", lookup.data(), (int)lookup.size()},
                                             {"modelattachments.tab", attach.data(), (int)attach.size()}));
    }
};

// A file of two triangles in two groups; materials "red" (binding 0) and
// "blue" (binding 1); group 0 draws with binding `first`, group 1 with `second`.
struct TwoGroupFile : ModelFile {
    // The mesh, topology and info point straight at these members, so an object must stay where it
    // was built until its image has been taken. Copying it would leave the copy pointing into the
    // first one.
    granny_material red{}, blue{};
    granny_material_binding bindingsArray[2]{};
    granny_tri_material_group groups[2]{};
    granny_material* materials[4]{};
    TwoGroupFile(granny_variant redExt, granny_variant blueExt, int first, int second)
        : ModelFile("Master", "Master", 6) {
        red = {"red", 0, 0, nullptr, nullptr, redExt};
        blue = {"blue", 0, 0, nullptr, nullptr, blueExt};
        bindingsArray[0] = {&red};
        bindingsArray[1] = {&blue};
        mesh.MaterialBindings = bindingsArray;
        mesh.MaterialBindingCount = 2;
        // The fields are the binding index, the first triangle and the triangle count. Triangle 0
        // (indices 0 to 2) goes to the first group and triangle 1 (indices 3 to 5) to the second.
        groups[0] = {first, 0, 1};
        groups[1] = {second, 1, 1};
        topology.Groups = groups;
        topology.GroupCount = 2;
        materials[0] = &red;
        materials[1] = &blue;
        info.Materials = materials;
        info.MaterialCount = 2;
    }
    // Hides the base Write, runs it, puts the group counts right and only then takes the image. A
    // change made to the structures after this call needs a new Image(), as the bytes returned are
    // already fixed.
    std::vector<uint8_t> Write() {
        ModelFile::Write();
        groups[0].TriCount = groups[1].TriCount = 1;  // Write sets one group's count
        return Image();
    }
};

TEST_F(ModelMaterialTest, ExtendedDataNamesTheLibraryAndASharedMaterialFillsTwoSlots) {
    Strings good{{"MaterialTemplateFile", "Lib"}, {"MaterialTemplate", "Good"}, {"MaterialMethod", "geForce2"}};
    // Both groups use binding 0, so "blue" is not drawn with. The model still gets two slots, one
    // for each group, holding the same material pointer.
    TwoGroupFile f(good.Variant(), good.Variant(), 0, 0);
    std::vector<uint8_t> bytes = f.Write();
    ASSERT_TRUE(rendertest::WriteBytes("models/twin.gr2", bytes));
    Tables({{3, "twin"}});
    ModelData* d = modeldata_Build(3, device, nullptr);
    ASSERT_NE(d, nullptr) << reports.Text();
    const ModelDataMesh& mesh = d->level->meshes[0];
    ASSERT_EQ(mesh.materialCount, 2) << reports.Text();
    EXPECT_EQ(mesh.materials[0], mesh.materials[1]) << "one Granny material, one runtime material";
    EXPECT_STREQ(material_GetName(mesh.materials[0]), "red");
    EXPECT_EQ(material_GetPassVertexShader(mesh.materials[0], 0), 0x2D2u);
    ASSERT_EQ(mesh.groupCount, 2);
    EXPECT_EQ(mesh.groupSlots[0], 0);
    EXPECT_EQ(mesh.groupSlots[1], 1);
    Material* found = materiallist_FindMaterial("red");
    EXPECT_EQ(found, mesh.materials[0]) << "registered under the Granny material's name";
    EXPECT_EQ(found->refs, 4) << "the list, two slots and this lookup";
    // A lookup adds a reference that its caller must give back. The count goes from 4 to 3 here,
    // to 1 when the model releases its two slots, and the next lookup makes it 2.
    material_Release(found);
    modeldata_Release(d);
    found = materiallist_FindMaterial("red");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->refs, 2) << "the slots gave their references back";
    material_Release(found);
}

// A library material that names no cull mode would draw under whatever the
// pass before left; it culls the models' back (clockwise) faces unless it is
// "DoubleSided" or names its own cull mode.
TEST_F(ModelMaterialTest, ALibraryMaterialWithoutACullModeCullsBackFaces) {
    // The expected modes are Direct3D's: 1 culls nothing, 2 culls clockwise faces, 3
    // counter-clockwise ones. The last case shows the order of precedence: "DoubleSided" wins over
    // the 3 that "Ccw" names itself.
    struct Case {
        const char* library;
        int doubleSided;
        uint32_t cull;
    } cases[] = {{"Good", 0, 2}, {"Good", 1, 1}, {"Ccw", 0, 3}, {"Ccw", 1, 1}};
    int id = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.library) + (c.doubleSided ? " double-sided" : ""));
        Strings ext{{"MaterialTemplateFile", "Lib"}, {"MaterialTemplate", c.library}, {"MaterialMethod", "geForce2"}};
        // The integer must go in before Variant closes the list below; it then follows the three
        // string pointers in the bytes.
        if (c.doubleSided) ext.Int("DoubleSided", 1);
        TwoGroupFile f(ext.Variant(), ext.Variant(), 0, 0);
        // Each case its own Granny material name, so no case finds another's in the list.
        std::string red = "red" + std::to_string(id);
        // Name borrows the local string's characters, so red has to live until Write has made the
        // image. It must also be set before Write, or the file would still carry the shared name
        // "red".
        f.red.Name = red.c_str();
        std::vector<uint8_t> bytes = f.Write();
        std::string file = "cull" + std::to_string(id);
        ASSERT_TRUE(rendertest::WriteBytes("models/" + file + ".gr2", bytes));
        Tables({{id, file}});
        ModelData* d = modeldata_Build(id, device, nullptr);
        ASSERT_NE(d, nullptr) << reports.Text();
        const ModelDataMesh& mesh = d->level->meshes[0];
        ASSERT_EQ(mesh.materialCount, 2) << reports.Text();
        Material* m = mesh.materials[0];
        EXPECT_EQ(material_GetPassVertexShader(m, 0), 0x2D2u) << "the library's own material";
        EXPECT_EQ(material_GetPassRenderState(m, 0, 3), c.cull);
        uint32_t pairs = 0;
        const MatStatePair* states = material_GetPassStates(m, 0);
        // State 22 is Direct3D's cull mode render state. Reading the value above does not show how
        // it is stored; counting the pairs catches a mode that is missing from the list sent to
        // the device, or one added beside the library's own instead of replacing it.
        for (uint32_t i = 0; i < material_GetPassStateCount(m, 0); i++) pairs += states[i].state == 22;
        EXPECT_EQ(pairs, 1u) << "one cull mode pair, sent to the device with the pass";
        modeldata_Release(d);
        id++;
    }
}

TEST_F(ModelMaterialTest, AMaterialThatDoesNotTakeModelVerticesFallsBackToTheTemplate) {
    // Two ways to fail: "Wide" is found but has another vertex layout, "Nowhere" is not in the
    // library. Neither names a method, which is why the expected report for "Nowhere" ends its
    // material path in "Auto".
    Strings wide{{"MaterialTemplateFile", "Lib"}, {"MaterialTemplate", "Wide"}};
    Strings missing{{"MaterialTemplateFile", "Lib"}, {"MaterialTemplate", "Nowhere"}};
    TwoGroupFile f(wide.Variant(), missing.Variant(), 0, 1);
    std::vector<uint8_t> bytes = f.Write();
    ASSERT_TRUE(rendertest::WriteBytes("models/wide.gr2", bytes));
    TemplateTables({{4, "wide"}});
    ModelData* d = modeldata_Build(4, device, nullptr);
    ASSERT_NE(d, nullptr) << reports.Text();
    const ModelDataMesh& mesh = d->level->meshes[0];
    ASSERT_EQ(mesh.materialCount, 2) << reports.Text();
    for (int i = 0; i < 2; i++) {
        // Both slots end up with the layout of "Tmpl", whose 48-byte stride matches the model
        // vertex. The runtime materials still carry the Granny names, not the template's, since
        // they are registered under those.
        EXPECT_EQ(material_GetPassVertexShader(mesh.materials[i], 0), 0x2D2u) << i;
        EXPECT_EQ(material_GetPassStreamStride(mesh.materials[i], 0, 0), 48u) << i;
    }
    EXPECT_STREQ(material_GetName(mesh.materials[0]), "red");
    EXPECT_STREQ(material_GetName(mesh.materials[1]), "blue");
    EXPECT_TRUE(reports.Saw("does not take model vertices", 2)) << reports.Text();
    EXPECT_TRUE(reports.Saw("Failed to load Maya specified material template Lib:Nowhere:Auto for material blue", 3))
        << reports.Text();
    modeldata_Release(d);
}

TEST_F(ModelMaterialTest, ALibraryNameOutsideTheMaterialsFolderIsNotLookedUp) {
    // The library exists one folder up, where the name would lead.
    ASSERT_EQ(symlink("materials/Lib.rmt", "Lib.rmt"), 0);
    // Joined to the materials folder this name leads to the link just made, and so to a real
    // library that holds "Good". A failure to load can therefore only come from the name being
    // refused, not from a file that isn't there.
    Strings outside{{"MaterialTemplateFile", "../Lib"}, {"MaterialTemplate", "Good"}};
    TwoGroupFile f(outside.Variant(), outside.Variant(), 0, 1);
    std::vector<uint8_t> bytes = f.Write();
    ASSERT_TRUE(rendertest::WriteBytes("models/up.gr2", bytes));
    TemplateTables({{10, "up"}});
    ModelData* d = modeldata_Build(10, device, nullptr);
    ASSERT_NE(d, nullptr);
    // The report is the deciding check. "Good" and the template "Tmpl" have the same vertex
    // layout, so looking at the finished materials' layout would not tell which of them was used.
    EXPECT_TRUE(reports.Saw("Failed to load Maya specified material template ../Lib:Good:Auto for material red", 3))
        << reports.Text();
    ASSERT_EQ(d->level->meshes[0].materialCount, 2) << "the template instead";
    modeldata_Release(d);
}

TEST_F(ModelMaterialTest, WithoutAnyMaterialTheGroupGetsNoSlot) {
    // Empty extended data names no library, and Tables, unlike TemplateTables, leaves the row's
    // template columns without one. With both sources gone the build still succeeds, but the mesh
    // has no material slots.
    Strings none{};
    TwoGroupFile f(none.Variant(), none.Variant(), 0, 1);
    std::vector<uint8_t> bytes = f.Write();
    ASSERT_TRUE(rendertest::WriteBytes("models/bare.gr2", bytes));
    Tables({{5, "bare"}});
    ModelData* d = modeldata_Build(5, device, nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->level->meshes[0].materialCount, 0);
    EXPECT_TRUE(reports.Saw("Failed to create material for bare from  and red", 3)) << reports.Text();
    modeldata_Release(d);
}

TEST_F(ModelMaterialTest, TwoModelsOfOneCachedFileGetTheSameGroupMaterials) {
    Strings good{{"MaterialTemplateFile", "Lib"}, {"MaterialTemplate", "Good"}};
    // Group 0 draws with binding 1 ("blue"), group 1 with binding 0 ("red").
    TwoGroupFile f(good.Variant(), good.Variant(), 1, 0);
    std::vector<uint8_t> bytes = f.Write();
    ASSERT_TRUE(rendertest::WriteBytes("models/pair.gr2", bytes));
    Tables({{6, "pair"}, {7, "pair"}});
    ModelData* first = modeldata_Build(6, device, nullptr);
    ModelData* second = modeldata_Build(7, device, nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->level->file, second->level->file) << "the file is shared";
    for (const ModelData* d : {first, second}) {
        const ModelDataMesh& m = d->level->meshes[0];
        ASSERT_EQ(m.materialCount, 2);
        // The material is reached through the group's slot, as a draw does it. The order in which
        // the slots were filled is left open.
        EXPECT_STREQ(material_GetName(m.materials[m.groupSlots[0]]), "blue") << d->modelID;
        EXPECT_STREQ(material_GetName(m.materials[m.groupSlots[1]]), "red") << d->modelID;
    }
    modeldata_Release(first);
    modeldata_Release(second);
}

TEST_F(ModelMaterialTest, OffsetMapsNumberTheTextureAnimationOfTheirVertices) {
    Strings good{{"MaterialTemplateFile", "Lib"}, {"MaterialTemplate", "Good"}};
    TwoGroupFile f(good.Variant(), good.Variant(), 0, 1);
    // "blue" scrolls: its colour map's material has an "offset" map named after the track group.
    granny_material scroll = {"unit", 0, 0, nullptr, nullptr, {nullptr, nullptr}};
    // The chain is blue, its "color" map, the "water" material, its "offset" map, and a material
    // whose name, "unit", matches the animation's track group. These are locals that the file only
    // points to, so they must live until the image is taken.
    granny_material_map offsetMap = {"offset", &scroll};
    granny_material colour = {"water", 1, 0, &offsetMap, nullptr, {nullptr, nullptr}};
    granny_material_map colourMap = {"color", &colour};
    f.blue.MapCount = 1;
    f.blue.Maps = &colourMap;
    EXPECT_TRUE(modeldata_HasAnimatedTexture(&f.blue));
    EXPECT_FALSE(modeldata_HasAnimatedTexture(&f.red));
    f.Write();
    // Set after Write and followed by a fresh Image(), so the bytes that Write returned are
    // dropped and the file holds the animation.
    f.info.AnimationCount = 1;  // the sample's animation holds the track group "unit"
    std::vector<uint8_t> bytes = f.Image();
    ASSERT_TRUE(rendertest::WriteBytes("models/scroll.gr2", bytes));
    Tables({{8, "scroll"}});
    ModelData* d = modeldata_Build(8, device, nullptr);
    ASSERT_NE(d, nullptr) << reports.Text();
    ASSERT_EQ(d->textureAnimationCount, 1);
    EXPECT_STREQ(d->textureAnimations[0]->Name, "unit");
    const ModelDataMesh& m = d->level->meshes[0];
    // Indices 0 to 2 are the triangle drawn with "red", which has no offset map, and carry
    // 0xFFFFFFFF for no animation. Indices 3 to 5 belong to "blue" and hold 0, the place of "unit"
    // in textureAnimations.
    for (int i = 0; i < 3; i++) EXPECT_EQ(m.vertices[m.indices[i]].uvTransformIndex, 0xFFFFFFFFu) << i;
    for (int i = 3; i < 6; i++) EXPECT_EQ(m.vertices[m.indices[i]].uvTransformIndex, 0u) << i;
    modeldata_Release(d);
}

// The headless programs name none of the renderer's calls: the same build,
// device or not, makes no material and no camera, and gives the simulation
// the same model.
TEST_F(ModelMaterialTest, WithoutTheRenderersCallsABuildHasNoMaterialOrCameraAndTheSameSimulationView) {
    Strings good{{"MaterialTemplateFile", "Lib"}, {"MaterialTemplate", "Good"}, {"MaterialMethod", "geForce2"}};
    TwoGroupFile f(good.Variant(), good.Variant(), 0, 1);
    std::vector<uint8_t> bytes = f.Write();
    ASSERT_TRUE(rendertest::WriteBytes("models/twin.gr2", bytes));
    TemplateTables({{3, "twin"}});
    ModelData* drawn = modeldata_Build(3, device, nullptr);
    ASSERT_NE(drawn, nullptr) << reports.Text();
    ASSERT_GT(drawn->level->meshes[0].materialCount, 0);
    ASSERT_NE(drawn->camera, nullptr);

    // The first model is kept alive across this call so that the two builds can be compared. It
    // still holds material references, so it must not be released until the calls are installed
    // again.
    modelmaterials_Uninstall();
    ModelData* bare = modeldata_Build(3, device, nullptr);
    ASSERT_NE(bare, nullptr) << reports.Text();
    EXPECT_EQ(bare->level->meshes[0].materialCount, 0);
    EXPECT_EQ(bare->level->meshes[0].groupSlots, nullptr);
    EXPECT_EQ(bare->camera, nullptr);
    EXPECT_EQ(modeldata_GetCamera(bare), nullptr);
    // Exact equality is meant, for floats too: the simulation's numbers must come from the same
    // calculation whether or not a renderer is present, and a tolerance would hide a difference.
    EXPECT_EQ(bare->boundRadius, drawn->boundRadius);
    EXPECT_EQ(bare->bound2, drawn->bound2);
    EXPECT_EQ(bare->boneCount, drawn->boneCount);
    EXPECT_EQ(bare->level->footprintRadius, drawn->level->footprintRadius);
    // Compares the arrays over their full size, which takes in the entries past boneCount as well.
    EXPECT_EQ(memcmp(bare->bones, drawn->bones, sizeof bare->bones), 0);
    EXPECT_EQ(memcmp(bare->stateSeconds, drawn->stateSeconds, sizeof bare->stateSeconds), 0);
    modeldata_Release(bare);

    // What was made with the calls goes back through them.
    modelmaterials_Install();
    Material* red = materiallist_FindMaterial("red");
    ASSERT_NE(red, nullptr);
    // This count includes the lookup's own reference. Group 0 is the one slot that uses "red", so
    // releasing the model lowers it by exactly one.
    int before = red->refs;
    modeldata_Release(drawn);
    EXPECT_EQ(red->refs, before - 1) << "the slot gave its reference back";
    material_Release(red);
}

// Where a box lands in a camera's 256 x 256 view: the screen rectangle of
// its corners, how many of them are on the view, the middle's place, and
// whether the camera stands outside the box.
struct Framing {
    // The limits start inverted so that the first corner seen sets both. If no corner is seen they
    // stay inverted, and a middle that cannot be projected stays at -1, outside the view, so the
    // checks for 128 fail.
    float low[2] = {1e9f, 1e9f}, high[2] = {-1e9f, -1e9f}, middle[2] = {-1, -1};
    int seen = 0;
    bool outside = false;
};
// The box is low x, y, z followed by high x, y, z. Corners and middle go through the view's own
// projection, so the result is in pixels of a 256 x 256 view whose centre is 128, 128.
Framing Frame(const Camera* camera, const float box[6]) {
    View view;
    view_InitFromCamera(&view, 0, 0, 256, 256, camera);
    Framing f;
    for (int c = 0; c < 8; c++) {
        // The bits of c pick low or high for each axis. For c = 5 (bits 0 and 2) the corner is
        // high x, low y, high z: box[3], box[1], box[5].
        const float corner[3] = {box[(c & 1) ? 3 : 0], box[(c & 2) ? 4 : 1], box[(c & 4) ? 5 : 2]};
        float out[3];
        if (!view_ProjectToScreen(&view, out, corner)) continue;
        f.seen++;
        for (int k = 0; k < 2; k++) {
            f.low[k] = std::min(f.low[k], out[k]);
            f.high[k] = std::max(f.high[k], out[k]);
        }
    }
    const float middle[3] = {0.5f * (box[0] + box[3]), 0.5f * (box[1] + box[4]), 0.5f * (box[2] + box[5])};
    float out[3];
    if (view_ProjectToScreen(&view, out, middle)) f.middle[0] = out[0], f.middle[1] = out[1];
    const float* p = camera_GetPosition(camera);
    // Being beyond the box on one axis is enough to be outside. The comparisons are strict, so a
    // camera exactly on a face counts as inside.
    for (int k = 0; k < 3; k++) f.outside = f.outside || p[k] < box[k] || p[k] > box[k + 3];
    return f;
}

TEST_F(ModelMaterialTest, TheDefaultPortraitCameraFramesTheModelsBounds) {
    // Two triangles spanning the box from one corner to the other.
    struct Case {
        const char* name;
        float box[6];
    } cases[] = {
        {"a narrow tower off the origin", {200, -10, 0, 220, 10, 400}},
        {"a wide low slab", {-300, -200, 0, 300, 200, 40}},
        {"a small stone", {-2, -2, 0, 2, 2, 3}},
    };
    int id = 9;
    for (const Case& c : cases) {
        ModelFile f("Master", "Master", 6);
        // Corners by bits (x, y, z high): 0 1 6, then 7 2 5.
        const int corners[6] = {0, 1, 6, 7, 2, 5};
        // Bit k of the corner number chooses the high or low side on axis k. For the tower, corner
        // 6 is binary 110 and gives (200, 10, 400). Corners 0 and 7 are both used, so the vertices
        // reach the full box.
        for (int i = 0; i < 6; i++)
            for (int k = 0; k < 3; k++) f.verts[i].position[k] = c.box[(corners[i] >> k & 1) ? k + 3 : k];
        std::string name = "lone" + std::to_string(id);
        WriteModel(name, f);
        Tables({{id, name}});
        ModelData* d = modeldata_Build(id, device, nullptr);
        ASSERT_NE(d, nullptr) << c.name;
        Camera* camera = modeldata_GetCamera(d);
        ASSERT_NE(camera, nullptr) << c.name;
        // The box is the one the build worked out from the vertices, not the one in the case, so
        // this checks the camera against the bounds it was made from.
        Framing seen = Frame(camera, d->level->box);
        EXPECT_TRUE(seen.outside) << c.name;
        EXPECT_EQ(seen.seen, 8) << c.name << ": every corner in view";
        EXPECT_NEAR(seen.middle[0], 128.0f, 1.0f) << c.name;
        EXPECT_NEAR(seen.middle[1], 128.0f, 1.0f) << c.name;
        // The larger of width and height is taken, because a tower fills the view upwards and a
        // slab sideways. Above 128 pixels passes; the corner check keeps it from growing out of
        // the view.
        float span = std::max(seen.high[0] - seen.low[0], seen.high[1] - seen.low[1]);
        EXPECT_GT(span, 256.0f * 0.5f) << c.name << ": the model fills its portrait";
        // modeldata_GetCamera hands out a reference of its own, which the caller gives back apart
        // from releasing the model.
        camera_Release(camera);
        modeldata_Release(d);
        id++;
    }
}

}  // namespace

namespace {

// Every model of the demo data, built with a device: each mesh gets
// materials that take model vertices.
class DemoModelMaterialTest : public rendertest::NullDevice {
protected:
    // Skips when the demo data has not been put in the build folder. Otherwise it links the data
    // into the current folder, where the loaders look by relative name, and starts the texture
    // manager, material list and tables in that order.
    void SetUp() override {
        std::filesystem::path run = testsupport::BuildFolder() / "run";
        if (!std::filesystem::exists(run / "modeldatabindings.tab") || !std::filesystem::is_directory(run / "models"))
            GTEST_SKIP() << "no demo data in " << run;
        NullDevice::SetUp();
        for (const char* entry : {"models", "materials", "textures", "animations", "modeldatabindings.tab",
                                  "animationlookup.tab", "modelattachments.tab"}) {
            std::error_code ec;
            std::filesystem::create_symlink(run / entry, entry, ec);
            ASSERT_FALSE(ec) << entry;
        }
        grnfile_SetArchiveMode(0);
        ASSERT_EQ(texturemgr_Init(device), 1);
        materiallist_Init(device);
        modelmaterials_Install();
        ASSERT_EQ(modeldata_ReadTables(), 1);
        // Set last. GoogleTest runs TearDown even after a skip in SetUp, and the flag keeps it
        // from shutting down what was not started.
        started = true;
    }
    void TearDown() override {
        if (!started) return;
        // The renderer's calls go first, and models give their slots back through those calls, so
        // a test must have released its models by now. Materials go before the texture manager
        // because they can hold textures.
        modelmaterials_Uninstall();
        animcontrol_Shutdown();
        modeldata_Shutdown();
        grnfile_FreeAll();
        grnfile_SetArchiveMode(-1);
        materiallist_Shutdown();
        texturemgr_Shutdown();
        NullDevice::TearDown();
    }
    bool started = false;
};

TEST_F(DemoModelMaterialTest, EveryMeshOfEveryModelHasMaterialsForModelVertices) {
    // Started by the test itself, while TearDown does the matching shutdown.
    animcontrol_Init();
    int models = 0;
    for (int i = 0; i < modeldata_GetBindingsCount(); i++) {
        const ModelDataBindings* row = modeldata_GetBindingsByIndex(i);
        ASSERT_NE(row, nullptr);
        ModelData* d = modeldata_Build(row->modelID, device, nullptr);
        ASSERT_NE(d, nullptr) << row->modelName << "\n" << reports.Text();
        models++;
        ASSERT_GT(d->level->meshCount, 0) << row->modelName;
        for (int m = 0; m < d->level->meshCount; m++) {
            const ModelDataMesh& mesh = d->level->meshes[m];
            ASSERT_GT(mesh.materialCount, 0) << row->modelName;
            // A group's slot indexes the material array directly when drawing, so one out of range
            // would draw nothing or read past the array.
            for (int k = 0; k < mesh.groupCount; k++)
                EXPECT_TRUE(mesh.groupSlots[k] >= 0 && mesh.groupSlots[k] < mesh.materialCount) << row->modelName;
            for (int s = 0; s < mesh.materialCount; s++) {
                EXPECT_EQ(material_GetPassVertexShader(mesh.materials[s], 0), 0x2D2u) << row->modelName;
                EXPECT_EQ(material_GetPassStreamStride(mesh.materials[s], 0, 0), 48u) << row->modelName;
            }
        }
        EXPECT_NE(d->camera, nullptr) << row->modelName;
        modeldata_Release(d);
    }
    // A floor on the count, so that an empty bindings table cannot let the loop pass without
    // having checked anything.
    EXPECT_GT(models, 10);
    // The reports matter even though the materials above were fine: a material that fails falls
    // back to the row's template, which passes the layout checks and leaves a report as the only
    // trace.
    EXPECT_FALSE(reports.Saw("Failed to create material")) << reports.Text();
    EXPECT_FALSE(reports.Saw("Failed to load Maya specified material")) << reports.Text();
    EXPECT_FALSE(reports.Saw("does not take model vertices")) << reports.Text();
}

// Every demo model's portrait camera stands outside the model and frames it:
// a unit's own "Camera1" shows its head in the upper middle of the view with
// the body below it; any other model's default camera shows its whole box.
TEST_F(DemoModelMaterialTest, EveryPortraitCameraFramesItsModelFromOutside) {
    animcontrol_Init();
    int units = 0, others = 0;
    for (int i = 0; i < modeldata_GetBindingsCount(); i++) {
        const ModelDataBindings* row = modeldata_GetBindingsByIndex(i);
        ModelData* d = modeldata_Build(row->modelID, device, nullptr);
        ASSERT_NE(d, nullptr) << row->modelName;
        Camera* camera = modeldata_GetCamera(d);
        ASSERT_NE(camera, nullptr) << row->modelName;
        Framing seen = Frame(camera, d->level->box);
        EXPECT_TRUE(seen.outside) << row->modelName << ": the camera stands inside the model";
        // The camera's name separates a model's own camera from the default one, and the two are
        // held to different rules. An own camera is a close view of the head, so corners of the
        // box may well lie off the view.
        if (strcmp(camera->name, "Camera1") == 0) {
            units++;
            const ModelBone* head = nullptr;
            for (int b = 0; b < d->boneCount; b++)
                if (strcmp(d->bones[b].name, "Head") == 0) head = &d->bones[b];
            ASSERT_NE(head, nullptr) << row->modelName;
            View view;
            view_InitFromCamera(&view, 0, 0, 256, 256, camera);
            float at[3];
            ASSERT_TRUE(view_ProjectToScreen(&view, at, head->rest)) << row->modelName << ": the head in view";
            // The head may lie 40 pixels to either side of the centre, so 88 to 168 across, and
            // between 16 and 128 down, with y counted from the top.
            EXPECT_NEAR(at[0], 128.0f, 40.0f) << row->modelName;
            EXPECT_GT(at[1], 16.0f) << row->modelName;
            EXPECT_LT(at[1], 128.0f) << row->modelName << ": the head in the upper half";
            // The body's middle lies well below the head, or below the view.
            const float body[3] = {head->rest[0], head->rest[1], 0.5f * (d->level->box[2] + d->level->box[5])};
            float below[3];
            // A body point that cannot be projected is below the view and is accepted. One that
            // can must be more than 40 pixels further down, which catches a camera that is upside
            // down or too far away.
            if (view_ProjectToScreen(&view, below, body)) {
                EXPECT_GT(below[1], at[1] + 40.0f) << row->modelName;
            }
        } else {
            others++;
            EXPECT_EQ(seen.seen, 8) << row->modelName << ": every corner in view";
            EXPECT_NEAR(seen.middle[0], 128.0f, 1.0f) << row->modelName;
            EXPECT_NEAR(seen.middle[1], 128.0f, 1.0f) << row->modelName;
        }
        camera_Release(camera);
        modeldata_Release(d);
    }
    EXPECT_GT(units, 3);
    EXPECT_GT(others, 3);
}

}  // namespace

namespace {

// Where a point lands on a view's pixels (y down) through the view's own
// Direct3D matrices, as the device transforms it; false behind the eye.
bool DevicePixel(const View& view, const float p[3], float out[2]) {
    // Points are row vectors, as in Direct3D: component r of the result uses column r of the
    // matrix, and the translation sits in row 3. The view matrix is applied first, then the
    // projection.
    float clip[4];
    for (int c = 0; c < 4; c++) {
        float v[4];
        for (int r = 0; r < 4; r++)
            v[r] = view.d3dView.m[0][r] * p[0] + view.d3dView.m[1][r] * p[1] + view.d3dView.m[2][r] * p[2] +
                   view.d3dView.m[3][r];
        clip[c] = v[0] * view.projection.m[0][c] + v[1] * view.projection.m[1][c] + v[2] * view.projection.m[2][c] +
                  v[3] * view.projection.m[3][c];
    }
    // Tested before the division, since w of zero or less would divide by zero or mirror the
    // point. A point in front of the eye but off the view's edges still returns true, with pixels
    // outside 0 to width.
    if (clip[3] <= 0.0f) return false;
    // Maps -1..1 to the pixels: 0 becomes 128 in a view 256 wide. The next line turns y over, so
    // +1 is the top row, 0.
    out[0] = (clip[0] / clip[3] + 1.0f) * 0.5f * (float)view.width;
    out[1] = (1.0f - clip[1] / clip[3]) * 0.5f * (float)view.height;
    return true;
}

// What the device's cull mode keeps of a triangle whose pixels wind with
// signed area a (positive: clockwise as seen).
bool Kept(uint32_t cullMode, float a) {
    // A Direct3D cull mode names the winding that is thrown away, so culling clockwise keeps the
    // negative areas. An area of exactly zero is kept by neither mode; the caller leaves out such
    // thin triangles first.
    if (cullMode == D3DCULL_CW) return a < 0.0f;
    if (cullMode == D3DCULL_CCW) return a > 0.0f;
    return true;
}

}  // namespace

// The model templates cull one winding themselves, so the model pass never
// draws under whatever cull mode the pass before it left; and every demo
// model's faces that turn towards the eye wind the way the cull mode keeps.
// The views are the game's: the model's portrait camera and four level
// views from round about it.
TEST_F(DemoModelMaterialTest, EveryFaceTurnedToTheEyeIsKeptByItsMaterialsCullMode) {
    animcontrol_Init();
    int models = 0, culled = 0, checked = 0;
    for (int i = 0; i < modeldata_GetBindingsCount(); i++) {
        const ModelDataBindings* row = modeldata_GetBindingsByIndex(i);
        ModelData* d = modeldata_Build(row->modelID, device, nullptr);
        ASSERT_NE(d, nullptr) << row->modelName;
        models++;
        const ModelDataLevel* level = d->level;
        std::vector<View> views(5);
        Camera* camera = modeldata_GetCamera(d);
        ASSERT_NE(camera, nullptr) << row->modelName;
        view_InitFromCamera(&views[0], 0, 0, 256, 256, camera);
        camera_Release(camera);
        const float* c = level->centre;
        // Three radii away puts the model between about 0.67 and 1.33 of the distance, well within
        // the near and far planes at 0.05 and 4 times it. The floor of 1 keeps a model without
        // size from giving a distance of zero.
        float distance = 3.0f * std::max(level->centreRadius, 1.0f);
        for (int h = 0; h < 4; h++) {
            View& v = views[1 + h];
            view_SetPerspective(&v, 0, 0, 256, 256, 60.0f, 0.05f * distance, 4.0f * distance);
            float a = (float)h * 1.5707964f;
            // The eye stands back from the centre against the direction it looks in. For h = 1 the
            // angle is 90 degrees and the eye is at centre y minus distance, looking along +y.
            const float eye[4] = {c[0] - distance * std::cos(a), c[1] - distance * std::sin(a), c[2], 1.0f};
            // The view takes a full turn as 2^32, so h << 30 is h quarter turns, the same angle as
            // a in radians. The two checks below confirm that they agree.
            view_SetViewFromAngles(&v, eye, (uint32_t)h << 30, 0, 0);
            float middle[2];
            ASSERT_TRUE(DevicePixel(v, c, middle));
            ASSERT_NEAR(middle[0], 128.0f, 1.0f) << "the view looks at the model";
            ASSERT_NEAR(middle[1], 128.0f, 1.0f) << "the view looks at the model";
        }
        for (int m = 0; m < level->meshCount; m++) {
            const ModelDataMesh& mesh = level->meshes[m];
            if (!mesh.vertices || !mesh.indices) continue;
            int groups = GrannyGetMeshTriangleGroupCount(mesh.mesh);
            const granny_tri_material_group* g = GrannyGetMeshTriangleGroups(mesh.mesh);
            for (int k = 0; k < groups; k++) {
                // The group's slot comes first; the file's own material index stands in where the
                // mesh has no slot for the group.
                int slot = mesh.groupSlots && k < mesh.groupCount ? mesh.groupSlots[k] : g[k].MaterialIndex;
                ASSERT_TRUE(slot >= 0 && slot < mesh.materialCount) << row->modelName;
                Material* material = mesh.materials[slot];
                uint32_t cull = material_GetPassRenderState(material, 0, 3);
                EXPECT_NE(cull, 0u) << row->modelName << ": the material names no cull mode";
                if (cull != D3DCULL_NONE) culled++;
                // The second condition stops at the mesh's index count, so a group that claims
                // more triangles than there are indices is cut short instead of read past the end.
                for (int t = g[k].TriFirst; t < g[k].TriFirst + g[k].TriCount && 3 * t + 2 < mesh.indexCount; t++) {
                    const ModelVertex* tri[3];
                    for (int e = 0; e < 3; e++) tri[e] = &mesh.vertices[mesh.indices[3 * t + e]];
                    for (const View& v : views) {
                        // Turned to the eye: each corner's normal towards it (a
                        // corner shared by a side and a cap has the side's normal).
                        bool facing = true;
                        for (int e = 0; e < 3; e++) {
                            const float* p = tri[e]->position;
                            const float* n = tri[e]->normal;
                            float toEye[3] = {v.position[0] - p[0], v.position[1] - p[1], v.position[2] - p[2]};
                            float dot = n[0] * toEye[0] + n[1] * toEye[1] + n[2] * toEye[2];
                            float ln = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                            float le = std::sqrt(toEye[0] * toEye[0] + toEye[1] * toEye[1] + toEye[2] * toEye[2]);
                            // The normal and the direction to the eye must be within about 78
                            // degrees (cosine above 0.2), whatever their lengths. A normal of zero
                            // length gives 0 > 0 and so counts as turned away.
                            facing = facing && dot > 0.2f * ln * le;
                        }
                        if (!facing) continue;  // turned away, or seen edge on
                        float px[3][2];
                        bool inFront = true;
                        for (int e = 0; e < 3; e++) inFront = inFront && DevicePixel(v, tri[e]->position, px[e]);
                        if (!inFront) continue;
                        // Twice the signed area, by the cross product of two edges. With y down,
                        // (0,0), (10,0), (0,10) gives 10 * 10 - 0 * 0 = 100: positive, and
                        // clockwise as seen, which is the sign Kept expects.
                        float area = (px[1][0] - px[0][0]) * (px[2][1] - px[0][1]) -
                                     (px[2][0] - px[0][0]) * (px[1][1] - px[0][1]);
                        // At this size rounding can decide the sign, so the winding means nothing.
                        if (std::fabs(area) < 0.5f) continue;
                        EXPECT_TRUE(Kept(cull, area))
                            << row->modelName << " triangle " << t << ": cull mode " << cull << ", pixel area " << area;
                        checked++;
                    }
                }
            }
        }
        modeldata_Release(d);
    }
    EXPECT_GT(models, 10);
    // Without these floors the test could pass with materials that cull nothing, since Kept
    // accepts either winding then, or with views that saw hardly any faces.
    EXPECT_GT(culled, 10) << "the solid models cull a winding";
    EXPECT_GT(checked, 1000) << "faces seen";
}
