// The model tool as a program: a glTF written here with the glTF library is
// imported and dumped; bad files are refused without writing anything; the
// demo set is the same twice, loads through the model file cache and has
// the bones, models and extended data the game looks for.
#include <gtest/gtest.h>
#include <tiny_gltf.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "shared/data/grnbridge.h"
#include "shared/data/grnfile.h"
#include "shared/world/animcontrol.h"
#include "support/child_process.h"
#include "support/file_fixture.h"
#include "support/temp_folder.h"
#include "tools/modelc/demo.h"

namespace {

namespace fs = std::filesystem;

// The tests drive the built program rather than its functions, so it must already stand at this
// place under the build folder. The exception is SharedFileName, which is called directly.
std::string Modelc() { return (testsupport::BuildFolder() / "tools" / "modelc" / "modelc").string(); }

// The folder becomes the child's working folder, so the tests pass bare names such as "small.gr2"
// and can expect those same short names in the dump's first line and in error messages. The exit
// code is left for the caller to check.
testsupport::ChildResult RunModelc(const std::vector<std::string>& args, const std::string& folder) {
    testsupport::ChildOptions options;
    options.folder = folder;
    return testsupport::RunProgram(Modelc(), args, options);
}

// Splits at line feeds only. A table row that ends in CR LF keeps its carriage return on the last
// cell, which matters when a last cell is compared. A final line feed adds no empty line, and
// empty text gives an empty vector.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Copies the values as they lie in memory. glTF buffers are little-endian, so the floats and
// 16-bit indices come out right only on a little-endian machine.
void Append(std::vector<unsigned char>& buffer, const void* data, size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    buffer.insert(buffer.end(), p, p + size);
}

// A view and an accessor over bytes appended to buffer 0.
int AddAccessor(tinygltf::Model& m, const void* data, size_t size, int componentType, int type, size_t count) {
    // The offset must be taken before the bytes are appended, since it is the buffer's size at
    // that moment. Each call adds one view and one accessor, so in SmallModel both carry the same
    // number; the refusal cases rely on this when they spoil view 4, the indices.
    tinygltf::BufferView view;
    view.buffer = 0;
    view.byteOffset = m.buffers[0].data.size();
    view.byteLength = size;
    // The view's length stays the unpadded size, and zeros then bring the buffer to a multiple of
    // four so that the next view starts aligned for floats. In SmallModel the three indices take 6
    // bytes at offset 132, and two zeros move the key times to offset 140.
    Append(m.buffers[0].data, data, size);
    while (m.buffers[0].data.size() % 4) m.buffers[0].data.push_back(0);
    m.bufferViews.push_back(view);
    tinygltf::Accessor a;
    a.bufferView = static_cast<int>(m.bufferViews.size()) - 1;
    a.componentType = componentType;
    a.type = type;
    a.count = count;
    m.accessors.push_back(a);
    return static_cast<int>(m.accessors.size()) - 1;
}

// One value of each kind the importer has to keep apart: a real, an integer and a string. The dump
// must give them back as real32, int32 and string, even for a real without a fraction such as the
// scene's 2.0.
tinygltf::Value Extras(double real, int integer, const std::string& text) {
    tinygltf::Value::Object o;
    o["Scale"] = tinygltf::Value(real);
    o["Count"] = tinygltf::Value(integer);
    o["Label"] = tinygltf::Value(text);
    return tinygltf::Value(o);
}

// Two bones ("root" at (0, 1, 0) and its child "arm" a metre further up), a
// skinned triangle with one material, and an animation "wave" turning the
// arm over a second.
tinygltf::Model SmallModel(const std::string& interpolation = "LINEAR") {
    // The parts refer to one another by index, so the order of the pushes counts. The accessors
    // come out as 0 positions, 1 normals, 2 joints, 3 weights, 4 indices, 5 key times and 6
    // rotations, and the buffer ends at 200 bytes.
    tinygltf::Model m;
    m.asset.version = "2.0";
    m.buffers.resize(1);
    const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const float normals[9] = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    // Four joint slots per vertex, matched with four weights. The first vertex hangs wholly on the
    // root, the second wholly on the arm, and the third is shared half and half, so the mesh
    // cannot be taken as rigid to one bone.
    const uint8_t joints[12] = {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    const float weights[12] = {1, 0, 0, 0, 1, 0, 0, 0, 0.5f, 0.5f, 0, 0};
    const uint16_t indices[3] = {0, 1, 2};
    const float times[3] = {0, 0.5f, 1};
    // Quaternions in the order x, y, z, w, one for each key time: turns about z of 0, 45 and 90
    // degrees. The middle one holds the sine and cosine of 22.5 degrees, half the angle.
    const float rotations[12] = {0, 0, 0, 1, 0, 0, 0.38268343f, 0.92387953f, 0, 0, 0.70710678f, 0.70710678f};
    tinygltf::Primitive p;
    p.attributes["POSITION"] =
        AddAccessor(m, positions, sizeof positions, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, 3);
    p.attributes["NORMAL"] =
        AddAccessor(m, normals, sizeof normals, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, 3);
    p.attributes["JOINTS_0"] =
        AddAccessor(m, joints, sizeof joints, TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_TYPE_VEC4, 3);
    p.attributes["WEIGHTS_0"] =
        AddAccessor(m, weights, sizeof weights, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC4, 3);
    p.indices =
        AddAccessor(m, indices, sizeof indices, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, TINYGLTF_TYPE_SCALAR, 3);
    // Names the material by its place in m.materials, which is filled a few lines further down.
    // The index only has to hold once the model is written.
    p.material = 0;
    p.mode = TINYGLTF_MODE_TRIANGLES;
    tinygltf::Mesh mesh;
    mesh.name = "body";
    mesh.primitives.push_back(p);
    m.meshes.push_back(mesh);
    tinygltf::Material material;
    material.name = "skin";
    material.extras = Extras(0.25, -2, "matte");
    m.materials.push_back(material);

    // The order in m.nodes gives these their numbers: root 0, arm 1, holder 2. The root's child
    // list, the skin's joints, the scene's roots and the animation's target all use them, so a
    // node put in between would shift them all.
    tinygltf::Node root, arm, holder;
    root.name = "root";
    root.translation = {0, 1, 0};
    root.children = {1};
    root.extras = Extras(1.5, 3, "left");
    // The arm gives a matrix where the root gives a translation, so the importer has to take the
    // matrix apart. The dump must then show position 0 1 0 and the rotation 0 0 0.7071 0.7071, a
    // quarter turn about z.
    arm.name = "arm";
    // A quarter turn about z and twice the size, one up: as a matrix (column-major).
    arm.matrix = {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 0, 1, 0, 1};
    // The holder carries the skinned mesh but is no joint of the skin, so the imported skeleton
    // has two bones, not three.
    holder.name = "holder";
    holder.mesh = 0;
    holder.skin = 0;
    m.nodes = {root, arm, holder};
    tinygltf::Skin skin;
    skin.name = "rig";
    skin.joints = {0, 1};
    m.skins.push_back(skin);
    tinygltf::Scene scene;
    // The arm is reached through the root and is not listed. The scene's extras are expected on
    // the imported model "Master", not on a bone.
    scene.nodes = {0, 2};
    scene.extras = Extras(2.0, 7, "unit");
    m.scenes.push_back(scene);
    m.defaultScene = 0;

    tinygltf::AnimationSampler sampler;
    // The bounds on the next two lines go to accessors.back(), so they must be set before the
    // rotations are added; after that, back() is the rotation accessor. glTF asks for bounds on an
    // animation's key times.
    sampler.input = AddAccessor(m, times, sizeof times, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_SCALAR, 3);
    m.accessors.back().minValues = {0};
    m.accessors.back().maxValues = {1};
    sampler.output = AddAccessor(m, rotations, sizeof rotations, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC4, 3);
    sampler.interpolation = interpolation;
    tinygltf::AnimationChannel channel;
    channel.sampler = 0;
    channel.target_node = 1;
    channel.target_path = "rotation";
    tinygltf::Animation animation;
    animation.name = "wave";
    animation.samplers.push_back(sampler);
    animation.channels.push_back(channel);
    m.animations.push_back(animation);
    return m;
}

// The flags embed the buffer in the text file, so that a single file holds the whole model. The
// assertion ends only this function: after a failed write the calling test carries on, and fails
// again when the tool finds no good input.
void Write(tinygltf::Model& m, const std::string& path) {
    tinygltf::TinyGLTF writer;
    ASSERT_TRUE(writer.WriteGltfSceneToFile(&m, path, false, true, true, false)) << path;
}

TEST(Modelc, ImportsAGltfWithItsSkinMaterialExtrasAndAnimation) {
    testsupport::TempFolder folder{"oru_modelc"};
    tinygltf::Model m = SmallModel();
    Write(m, folder.String() + "/small.gltf");
    testsupport::ChildResult r =
        RunModelc({"import", "small.gltf", "small.gr2", "--animations", "anims"}, folder.String());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    testsupport::ChildResult dump = RunModelc({"dump", "small.gr2"}, folder.String());
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    std::vector<std::string> lines = Lines(dump.out);
    ASSERT_FALSE(lines.empty());
    // The first line holds the file's size in bytes, which may change with the writer, so only its
    // start and its basis are checked. The remaining lines are compared as a whole.
    EXPECT_EQ(lines[0].rfind("file small.gr2 bytes ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(" basis source"), std::string::npos);
    std::vector<std::string> rest(lines.begin() + 1, lines.end());
    std::vector<std::string> expected = {
        "material \"skin\" color \"-\"",
        "ext material \"skin\" \"Label\" string \"matte\"",
        "ext material \"skin\" \"Count\" int32 -2",
        "ext material \"skin\" \"Scale\" real32 0.25",
        "model \"Master\" skeleton \"rig\" bones 2 meshes 1 placement 0 0 0 0 0 0 1",
        "ext model \"Master\" \"Label\" string \"unit\"",
        "ext model \"Master\" \"Count\" int32 7",
        "ext model \"Master\" \"Scale\" real32 2",
        "bone 0 \"root\" parent -1 pos 0 1 0 rot 0 0 0 1",
        "ext bone \"root\" \"Label\" string \"left\"",
        "ext bone \"root\" \"Count\" int32 3",
        "ext bone \"root\" \"Scale\" real32 1.5",
        "bone 1 \"arm\" parent 0 pos 0 1 0 rot 0 0 0.707106769 0.707106769",
        "mesh \"body\" vertices 3 indices 3 rigid 0 groups 0:0:1",
    };
    // Comparing the whole vector also pins the order of the lines and catches extra ones, such as
    // a third bone for the holder node.
    EXPECT_EQ(rest, expected) << dump.out;

    testsupport::ChildResult wave = RunModelc({"dump", "anims/wave.gr2"}, folder.String());
    ASSERT_EQ(wave.exitCode, 0) << wave.err;
    std::vector<std::string> waveLines = Lines(wave.out);
    // One line for the file, one for the animation and one for the arm's track. The root is not
    // animated and must have no track of its own.
    ASSERT_EQ(waveLines.size(), 3u) << wave.out;
    EXPECT_EQ(waveLines[1], "animation \"wave\" duration 1 tracks 1");
    // The rotation's second number matches the three keys. The first is 1 for linear keys here and
    // 0 in the STEP test below, while position and scale have no keys at all.
    EXPECT_EQ(waveLines[2], "track \"Master\" \"arm\" pos 0/0 rot 1/3 scale 0/0");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path() / "anims"), fs::directory_iterator()), 1);
}

// The fuzz seeds hold the same model as text and as binary glTF.
TEST(Modelc, BinaryAndTextFilesGiveTheSameModel) {
    // The seeds are read by full path from the source tree and the results go to the temporary
    // folder. As the results are compared byte for byte, nothing taken from the input's name or
    // format may end up in the output.
    testsupport::TempFolder folder{"oru_modelc"};
    std::string seeds = std::string(ORU_SOURCE_DIR) + "/fuzz/corpus/gltf/";
    ASSERT_EQ(RunModelc({"import", seeds + "small.gltf", "text.gr2"}, folder.String()).exitCode, 0);
    ASSERT_EQ(RunModelc({"import", seeds + "small.glb", "binary.gr2"}, folder.String()).exitCode, 0);
    std::string text = filetest::ReadBytes(folder.String() + "/text.gr2");
    // Without this check two empty reads would compare equal and the test would pass with nothing
    // imported.
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text, filetest::ReadBytes(folder.String() + "/binary.gr2"));
}

// A primitive whose index list is empty has vertices but no triangle: the
// mesh is left out and the rest of the model imports.
TEST(Modelc, AMeshWithoutTrianglesIsLeftOut) {
    testsupport::TempFolder folder{"oru_modelc"};
    tinygltf::Model m = SmallModel();
    // Only the accessor's count is changed. Its view and the six index bytes stay in place, so the
    // file is still well formed and the importer meets an empty list, not a broken one.
    m.accessors[m.meshes[0].primitives[0].indices].count = 0;
    Write(m, folder.String() + "/empty.gltf");
    testsupport::ChildResult r = RunModelc({"import", "empty.gltf", "empty.gr2"}, folder.String());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    testsupport::ChildResult dump = RunModelc({"dump", "empty.gr2"}, folder.String());
    EXPECT_EQ(dump.out.find("mesh \"body\""), std::string::npos) << dump.out;
    // This also guards the line before it: an empty dump would hold no mesh either, but it would
    // not hold the arm.
    EXPECT_NE(dump.out.find("\"arm\""), std::string::npos) << dump.out;
}

// The same model with STEP interpolation, where a value holds until the next key. The animation is
// written beside the model, since "." is given as the animation folder.
TEST(Modelc, StepKeysBecomeConstantSpans) {
    testsupport::TempFolder folder{"oru_modelc"};
    tinygltf::Model m = SmallModel("STEP");
    Write(m, folder.String() + "/step.gltf");
    ASSERT_EQ(RunModelc({"import", "step.gltf", "step.gr2", "--animations", "."}, folder.String()).exitCode, 0);
    testsupport::ChildResult wave = RunModelc({"dump", "wave.gr2"}, folder.String());
    EXPECT_NE(wave.out.find("track \"Master\" \"arm\" pos 0/0 rot 0/3 scale 0/0"), std::string::npos) << wave.out;
}

// Each case spoils a fresh SmallModel in one place. The long view claims 216 bytes of a 200-byte
// buffer, the long accessor wants 1000 positions from a view that holds three, and the index case
// turns the first index from 0 into 9 with only three vertices.
TEST(Modelc, RefusedFilesWriteNothing) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*spoil)(tinygltf::Model&);
        const char* says;
    } const cases[] = {
        {"cubic", [](tinygltf::Model& m) { m.animations[0].samplers[0].interpolation = "CUBICSPLINE"; },
         "unsupported interpolation CUBICSPLINE in animation wave"},
        {"longview", [](tinygltf::Model& m) { m.bufferViews[0].byteLength = m.buffers[0].data.size() + 16; },
         "buffer view 0 points outside its buffer"},
        {"longaccessor", [](tinygltf::Model& m) { m.accessors[0].count = 1000; },
         "accessor 0 points outside its buffer"},
        {"index", [](tinygltf::Model& m) { m.buffers[0].data[m.bufferViews[4].byteOffset] = 9; },
         "mesh body has an index outside its vertices"},
        {"cycle",
         [](tinygltf::Model& m) {
             // The arm gets the root as its child, so the chain runs 0, 1, 0 and so on. The scene
             // then names only the holder, which leaves the skin as the way to the loop and makes
             // the skin check report it.
             m.nodes[1].children = {0};
             m.scenes[0].nodes = {2};
         },
         "skin rig has a joint cycle"},
        {"unsafe", [](tinygltf::Model& m) { m.animations[0].name = "../wave"; },
         "animation name ../wave is not a plain file name"},
    };
    // A folder of its own for each case, so that a file left by one cannot be taken for the output
    // of another.
    for (const Case& c : cases) {
        testsupport::TempFolder folder{"oru_modelc"};
        tinygltf::Model m = SmallModel();
        c.spoil(m);
        Write(m, folder.String() + "/in.gltf");
        testsupport::ChildResult r =
            RunModelc({"import", "in.gltf", "out.gr2", "--animations", "anims"}, folder.String());
        EXPECT_EQ(r.exitCode, 1) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << ": " << r.err;
        // Some faults, such as the animation's name or its interpolation, have nothing to do with
        // the mesh. The model must still not be written, so the importer has to check the whole
        // input before it creates a file or the animation folder.
        EXPECT_FALSE(fs::exists(folder.Path() / "out.gr2")) << c.name;
        EXPECT_FALSE(fs::exists(folder.Path() / "anims")) << c.name;
    }
}

TEST(Modelc, BadUsageAndUnreadableInputs) {
    testsupport::TempFolder folder{"oru_modelc"};
    // Exit code 2 stands for a command line the tool does not accept, and 1 for a good command
    // whose input cannot be used. An option is judged per command: --animations belongs to import
    // and is unknown to raw.
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* says;
    } const cases[] = {
        {{"dump"}, 2, "usage: modelc"},
        {{"dump", "a", "b"}, 2, "usage: modelc"},
        {{"demo", "out", "--tables"}, 2, "modelc: --tables needs a value"},
        {{"raw", "a.gr2", "b.raw", "--animations", "x"}, 2, "modelc: unknown option --animations"},
        {{"frobnicate"}, 2, "modelc: unknown command frobnicate"},
        {{"dump", "missing.gr2"}, 1, "modelc: cannot read missing.gr2"},
        {{"import", "missing.gltf", "out.gr2"}, 1, "modelc: cannot read missing.gltf"},
        {{"demo", "out", "--tables", "nowhere"}, 1, "modelc: cannot read nowhere/objdef.tab"},
    };
    for (const Case& c : cases) {
        testsupport::ChildResult r = RunModelc(c.args, folder.String());
        EXPECT_EQ(r.exitCode, c.code) << c.args[0] << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args[0] << ": " << r.err;
    }
    // A file that can be read but is no model must give an error under its own name, and exit code
    // 1 as for an unreadable one.
    filetest::WriteBytes(folder.String() + "/junk.gr2", "not a model file");
    testsupport::ChildResult junk = RunModelc({"dump", "junk.gr2"}, folder.String());
    EXPECT_EQ(junk.exitCode, 1);
    EXPECT_NE(junk.err.find("modelc: junk.gr2: "), std::string::npos) << junk.err;
    EXPECT_TRUE(fs::is_empty(folder.Path() / ".") || !fs::exists(folder.Path() / "out"));
}

TEST(Modelc, ANameUnderBothFoldersIsFoundAsTheCacheComparesNames) {
    // No name is in both lists here, although "unit_204" and "unit_Idle" start alike. In the next
    // line "Wave" and "wave" count as one name, and the answer has the spelling of the second
    // list.
    EXPECT_EQ(modelc::SharedFileName({"unit_204", "building_130"}, {"unit_Idle", "building_Idle"}), "");
    EXPECT_EQ(modelc::SharedFileName({"unit_204", "Wave"}, {"unit_Idle", "wave"}), "wave");
}

// The demo set is made once for the tests below.
class ModelcDemo : public ::testing::Test {
protected:
    // Runs the demo command twice from one working folder with the same tables, so that only the
    // output folder differs. The exit codes are not checked here; TwoRunsWriteTheSameBytes does
    // that, and shows the tool's errors.
    static void SetUpTestSuite() {
        folder = new testsupport::TempFolder{"oru_modelc_demo"};
        first = new testsupport::ChildResult(
            RunModelc({"demo", "a", "--tables", std::string(ORU_SOURCE_DIR) + "/data"}, folder->String()));
        second = new testsupport::ChildResult(
            RunModelc({"demo", "b", "--tables", std::string(ORU_SOURCE_DIR) + "/data"}, folder->String()));
    }
    static void TearDownTestSuite() {
        delete first;
        delete second;
        delete folder;
    }
    // The listed paths and sizes.
    static std::vector<std::pair<std::string, size_t>> Listed() {
        // Each line of the tool's output is read as three words: a leading word, the path and the
        // size. The path is relative to the output folder, so callers put "/a/" or "/b/" before
        // it. A path with a space in it would be cut.
        std::vector<std::pair<std::string, size_t>> files;
        for (const std::string& line : Lines(first->out)) {
            std::istringstream in(line);
            std::string wrote, path;
            size_t bytes = 0;
            in >> wrote >> path >> bytes;
            files.emplace_back(path, bytes);
        }
        return files;
    }
    static testsupport::TempFolder* folder;
    static testsupport::ChildResult* first;
    static testsupport::ChildResult* second;
};
testsupport::TempFolder* ModelcDemo::folder;
testsupport::ChildResult* ModelcDemo::first;
testsupport::ChildResult* ModelcDemo::second;

TEST_F(ModelcDemo, TwoRunsWriteTheSameBytes) {
    ASSERT_EQ(first->exitCode, 0) << first->err;
    ASSERT_EQ(second->exitCode, 0) << second->err;
    // The listings can only be equal because they leave out the output folder's name, which is "a"
    // in one run and "b" in the other.
    EXPECT_EQ(first->out, second->out);
    for (const auto& [path, bytes] : Listed()) {
        std::string a = filetest::ReadBytes(folder->String() + "/a/" + path);
        EXPECT_EQ(a.size(), bytes) << path;
        EXPECT_EQ(a, filetest::ReadBytes(folder->String() + "/b/" + path)) << path;
    }
}

TEST_F(ModelcDemo, EveryModelIdOfTheTablesHasAFileAndNoNameIsInBothFolders) {
    // Names are compared without folder or extension, as animations are asked for by the bare name
    // (see EveryFileLoadsThroughTheFileCache).
    std::set<std::string> models, animations;
    for (const auto& [path, bytes] : Listed()) {
        fs::path p(path);
        if (p.parent_path() == "models") models.insert(p.stem().string());
        if (p.parent_path() == "animations") animations.insert(p.stem().string());
    }
    for (const std::string& name : animations) EXPECT_EQ(models.count(name), 0u) << name;
    // modeldatabindings.tab names a file for every model id of objdef.tab.
    std::string bindings = filetest::ReadBytes(folder->String() + "/a/modeldatabindings.tab");
    std::vector<std::string> rows = Lines(bindings);
    ASSERT_GT(rows.size(), 100u);
    EXPECT_EQ(rows[0].rfind("Model ID\tModel Name\tMaterial Template Filename Name\tMaterial Template Name\t"
                            "Method Name\tLOD1 Name\tLOD1 Dist\tIdle Animation ID\t",
                            0),
              0u);
    std::set<std::string> bound;
    // Starts at 1 to pass over the heading. The first cell is the model id and the second the
    // model's name, which must be the stem of a file the tool listed under models.
    for (size_t i = 1; i < rows.size(); i++) {
        std::string id = rows[i].substr(0, rows[i].find('\t'));
        size_t at = rows[i].find('\t') + 1;
        std::string name = rows[i].substr(at, rows[i].find('\t', at) - at);
        EXPECT_EQ(models.count(name), 1u) << name;
        bound.insert(id);
    }
    // The click markers' models, named by id in the program, are bound too.
    EXPECT_EQ(bound.count("1605"), 1u);
    EXPECT_EQ(bound.count("1606"), 1u);
    EXPECT_EQ(models.count("marker_1605"), 1u);
    EXPECT_EQ(models.count("marker_1606"), 1u);
    for (const std::string& row : Lines(filetest::ReadBytes(std::string(ORU_SOURCE_DIR) + "/data/objdef.tab"))) {
        std::vector<std::string> cells;
        std::istringstream in(row);
        for (std::string cell; std::getline(in, cell, '\t');) cells.push_back(cell);
        // Column 23 holds the model id. Rows too short to have it, the heading, and rows whose id
        // is 254 ask for no binding.
        if (cells.size() > 23 && cells[0] != "Item ID" && cells[23] != "254") {
            EXPECT_EQ(bound.count(cells[23]), 1u) << "model id " << cells[23];
        }
    }
    EXPECT_EQ(Lines(filetest::ReadBytes(folder->String() + "/a/animationlookup.tab"))[0],
              "Animation ID\tAnimation Filename");
}

TEST_F(ModelcDemo, UnitModelsHaveTheBonesModelsAndDataTheGameLooksFor) {
    // The key is the beginning of a file's name, and each text must occur somewhere in the dump of
    // every model that matches it. Texts with a bone number and parent also pin the place in the
    // skeleton, while a bare quoted name may stand on any line.
    std::map<std::string, std::vector<std::string>> wanted = {
        {"unit_204",
         {"bone 13 \"Emitter_8\" parent 2", "bone 3 \"Head\" parent 2", "model \"Camera1\"", "model \"BoundingBox\"",
          "ext material \"unit_204_body\" \"MaterialMethod\" string \"geForce2\"",
          "texture \"q_unit_R3.dds\" 16 16 raw mips 5"}},
        {"air_", {"\"Tail_A\""}},
        {"kest_", {"\"Right_Wrist\"", "model \"Camera1\""}},
        {"weapon_", {"\"handle_0\""}},
        {"building_", {"\"DamageEmitter\" int32 1", "\"Emitter_8\""}},
        {"effect_", {"\"FaceCamera\" real32 1"}},
        // The Bastion's construction pieces: beams run between their emitters.
        {"scaffold_230", {"\"Emitter_1\"", "\"Emitter_4\"", "\"FaceCamera\" real32 1"}},
        {"crown_231", {"\"Emitter_1\"", "\"Emitter_4\""}},
    };
    // Counts the files met for each prefix. Without it a prefix that no longer matches a file
    // would pass unnoticed, since its texts would never be looked for.
    std::map<std::string, int> seen;
    for (const auto& [path, bytes] : Listed()) {
        if (fs::path(path).extension() != ".gr2") continue;
        testsupport::ChildResult dump = RunModelc({"dump", "a/" + path}, folder->String());
        ASSERT_EQ(dump.exitCode, 0) << path << ": " << dump.err;
        std::string stem = fs::path(path).stem().string();
        if (fs::path(path).parent_path() == "animations") {
            // The dump's second line has to start with "animation ", which makes rfind give 0. A
            // dump with no second line gives 1 instead, so it fails without reading past the end.
            EXPECT_EQ(Lines(dump.out).size() > 1 ? Lines(dump.out)[1].rfind("animation ", 0) : 1u, 0u) << path;
            continue;
        }
        for (const auto& [prefix, needles] : wanted) {
            if (stem.rfind(prefix, 0) != 0) continue;
            seen[prefix]++;
            for (const std::string& needle : needles)
                EXPECT_NE(dump.out.find(needle), std::string::npos) << path << " lacks " << needle;
        }
    }
    for (const auto& [prefix, needles] : wanted) EXPECT_GT(seen[prefix], 0) << prefix;
}

// The scaffold plays its construction state for the whole of the longest
// build that uses it (the Bastion's 40 s); a piece whose model another
// definition shares is refused, since that one would change as well.
TEST_F(ModelcDemo, TheScaffoldsConstructionLastsTheBuildAndSharedPiecesAreRefused) {
    std::vector<std::string> lookup = Lines(filetest::ReadBytes(folder->String() + "/a/animationlookup.tab"));
    // The lookup table gives a number for each animation file. The bindings refer to animations by
    // that number, so it is found by name here and compared below.
    std::string id;
    for (const std::string& row : lookup)
        if (row.find("\tscaffold_Construction") != std::string::npos) id = row.substr(0, row.find('\t'));
    ASSERT_FALSE(id.empty());
    testsupport::ChildResult dump = RunModelc({"dump", "a/animations/scaffold_Construction.gr2"}, folder->String());
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    EXPECT_NE(dump.out.find("duration 40"), std::string::npos) << dump.out;
    for (const std::string& row : Lines(filetest::ReadBytes(folder->String() + "/a/modeldatabindings.tab"))) {
        if (row.rfind("230\t", 0) != 0) continue;
        std::vector<std::string> cells;
        std::istringstream in(row);
        for (std::string cell; std::getline(in, cell, '\t');) cells.push_back(cell);
        // Column 7 is the idle animation, the first of the animation columns in the heading
        // checked above. The construction slot lies 27 columns further, at 34, so a row needs at
        // least 35 cells.
        ASSERT_GT(cells.size(), 7u + 27u);
        EXPECT_EQ(cells[7 + 27], id) << "the construction slot plays it";
    }

    // The tool is given a tables folder of its own, with a changed copy of objdef.tab and
    // visualitem.tab as it is. The source tree's tables are not touched.
    testsupport::TempFolder tables{"oru_modelc_pieces"};
    std::string objdef = filetest::ReadBytes(std::string(ORU_SOURCE_DIR) + "/data/objdef.tab");
    // The Bastion's first piece becomes the dust cloud, which every
    // building raises as it collapses.
    size_t row = objdef.find("\r\n73\tBastion\t");
    // The search starts with the line break, so 73 must be a row's first cell. The search for the
    // pieces then begins at that row and cannot hit an earlier building.
    ASSERT_NE(row, std::string::npos);
    size_t at = objdef.find("\t1121\t1122\t", row);
    ASSERT_NE(at, std::string::npos);
    // Six characters are replaced by six: a tab, four digits and a tab. Only the first piece
    // changes, and 1122 keeps its column.
    objdef.replace(at, 6, "\t1118\t");
    filetest::WriteBytes(tables.String() + "/objdef.tab", objdef);
    filetest::WriteBytes(tables.String() + "/visualitem.tab",
                         filetest::ReadBytes(std::string(ORU_SOURCE_DIR) + "/data/visualitem.tab"));
    testsupport::ChildResult refused = RunModelc({"demo", "out", "--tables", tables.String()}, tables.String());
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("the construction piece 1118 of Bastion (model 112) is not a piece alone"),
              std::string::npos)
        << refused.err;
}

// Through the model file cache, as the game loads them: every model, and
// every animation as the one animation of its file.
class ModelcDemoLoads : public filetest::FileTest {};

TEST_F(ModelcDemoLoads, EveryFileLoadsThroughTheFileCache) {
    testsupport::ChildResult r =
        RunModelc({"demo", ".", "--tables", std::string(ORU_SOURCE_DIR) + "/data"}, folder.String());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The mode is set before grnfile_Init, and grnfile starts before animcontrol. The end of the
    // test goes the other way: animcontrol is shut down, the files are freed, and the mode goes
    // back to -1 last.
    grnfile_SetArchiveMode(0);
    grnfile_Init();
    animcontrol_Init();
    int models = 0, animations = 0;
    for (const std::string& line : Lines(r.out)) {
        // Cuts the path out of the line by position: the first six characters are "wrote ", and
        // the last space stands before the size. For "wrote models/unit_204.gr2 900" that leaves
        // "models/unit_204.gr2".
        std::string path = line.substr(6, line.rfind(' ') - 6);
        fs::path p(path);
        if (p.extension() != ".gr2") continue;
        if (p.parent_path() == "animations") {
            // An animation is asked for by its bare name, without folder or extension. A model is
            // asked for below with its folder, a backslash and the extension.
            Anim* a = animcontrol_GetAnimation(p.stem().string().c_str());
            ASSERT_NE(a, nullptr) << path;
            // A whole number of game frames: rint (50 x duration) has one answer.
            double frames = 50.0 * a->animation->Duration;
            // The small tolerance allows for rounding in the stored duration. The scaffold's 40 s
            // gives 2000 frames and passes, while 0.33 s would give 16.5 and fail by half a frame.
            EXPECT_LT(std::fabs(frames - std::rint(frames)), 1e-3) << path;
            animres_Release(a);
            animations++;
        } else {
            std::string name = "models\\" + p.filename().string();
            GrnFile* f = grnfile_Load(name.c_str());
            ASSERT_NE(f, nullptr) << path;
            // The rest of this file's checks, and the dump's model lines, find a model by the name
            // "Master", so a file that loads without it is not enough.
            EXPECT_NE(grnbridge_FindFileObject(grnfile_GetFileInfo(f), "Master"), nullptr) << path;
            grnfile_Release(f);
            models++;
        }
    }
    // The loop would pass with an empty listing, so these limits make sure that a real set was
    // loaded.
    EXPECT_GT(models, 100);
    EXPECT_GT(animations, 20);
    // The message is built only when the expectation fails, so the first report is read only when
    // there is one.
    EXPECT_TRUE(reports.Reports().empty()) << reports.Reports()[0].message;
    animcontrol_Shutdown();
    grnfile_FreeAll();
    grnfile_SetArchiveMode(-1);
}

TEST_F(ModelcDemoLoads, RawImagesLoadInArchiveFormAsTheyDump) {
    testsupport::ChildResult r =
        RunModelc({"demo", ".", "--tables", std::string(ORU_SOURCE_DIR) + "/data"}, folder.String());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Turns one demo model into its raw form, which must dump line for line like the file it came
    // from.
    ASSERT_EQ(RunModelc({"raw", "models/unit_204.gr2", "unit_204.raw"}, folder.String()).exitCode, 0);
    testsupport::ChildResult source = RunModelc({"dump", "models/unit_204.gr2"}, folder.String());
    testsupport::ChildResult raw = RunModelc({"dump", "unit_204.raw"}, folder.String());
    ASSERT_EQ(raw.exitCode, 0) << raw.err;
    EXPECT_NE(raw.out.find("basis engine"), std::string::npos);
    // The demo models are made in the engine basis: only the first line differs.
    std::vector<std::string> a = Lines(source.out), b = Lines(raw.out);
    // The sizes must agree before the contents are compared. The raw dump is known to have a first
    // line, since "basis engine" was found in it, so stepping past the first line of either is in
    // range.
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(std::vector<std::string>(a.begin() + 1, a.end()), std::vector<std::string>(b.begin() + 1, b.end()));
}

// The demo units as a person sees them, read from the files the build
// writes: each unit's body is drawn by triangles whose topmost faces look up
// (a flat top is lit from above, not shaded as a side), and units of
// different classes differ in outline, seen from the front and from the side.
struct Outline {
    // The name serves the failure messages. The class decides which pairs are compared, as two
    // units of one class may look alike.
    std::string name, className;
    std::vector<uint8_t> mask;  // front then side, kMaskW x kMaskH each
    // Stays at -1 when no face reaches the top, which fails the test's limit of 0.3 just as a face
    // looking sideways does.
    float topUp = -1;           // how far the topmost faces' normals look up (the best face)
};
// A model is scaled so that its height fills the 64 rows. The 48 columns then span three quarters
// of that height, centred on the model, and what lies further out is cut off.
constexpr int kMaskW = 48, kMaskH = 64;

// Fills the triangle (a, b, c) given in mask cells.
void FillTriangle(std::vector<uint8_t>* mask, int offset, const float a[2], const float b[2], const float c[2]) {
    // The box around the triangle, cut to the mask, limits the cells to be tried. The offset
    // chooses the view's half of the mask: 0 for the front, 3072 for the side.
    float x0 = std::min({a[0], b[0], c[0]}), x1 = std::max({a[0], b[0], c[0]});
    float y0 = std::min({a[1], b[1], c[1]}), y1 = std::max({a[1], b[1], c[1]});
    auto edge = [](const float* p, const float* q, float x, float y) {
        return (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0]);
    };
    for (int y = std::max(0, (int)y0); y <= std::min(kMaskH - 1, (int)y1); y++)
        for (int x = std::max(0, (int)x0); x <= std::min(kMaskW - 1, (int)x1); x++) {
            float px = (float)x + 0.5f, py = (float)y + 0.5f;
            // Each value tells on which side of an edge the cell's centre lies. For (0,0), (4,0),
            // (0,4) and the centre (1.5,1.5) they are 6, 4 and 6, so it is inside.
            float e0 = edge(a, b, px, py), e1 = edge(b, c, px, py), e2 = edge(c, a, px, py);
            // Both signs count as inside, because a face turned away from the viewer runs the
            // other way round and still belongs to the outline. A triangle seen edge-on has values
            // that sum to zero, so it fills next to nothing.
            if ((e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0))
                (*mask)[(size_t)offset + (size_t)y * kMaskW + (size_t)x] = 1;
        }
}

// Returns false when the file does not load, has no "Master" with a mesh, or has an index outside
// its vertices. Only the first mesh of the model is drawn, so a unit's body has to be that one.
bool ReadOutline(const std::string& file, Outline* out) {
    GrnFile* f = grnfile_Load(("models\\" + file).c_str());
    if (!f) return false;
    const granny_model* model = grnbridge_FindFileObject(grnfile_GetFileInfo(f), "Master");
    bool ok = model && model->MeshBindingCount > 0 && model->MeshBindings[0].Mesh;
    if (ok) {
        const granny_mesh* mesh = model->MeshBindings[0].Mesh;
        const granny_tri_topology* t = mesh->PrimaryTopology;
        const auto* v = static_cast<const uint8_t*>(mesh->PrimaryVertexData->Vertices);
        int count = mesh->PrimaryVertexData->VertexCount;
        constexpr int kStride = 40;  // position, normal, weights, bones, coordinates
        // Reads one float of a vertex, where f is the float's place and hides the file f. Places 0
        // to 2 are the position and 3 to 5 the normal, so 2 is the height and 5 the upward part of
        // the normal. The copy avoids reading raw bytes through a float pointer.
        auto at = [&](int i, int f) {
            float x;
            memcpy(&x, v + (size_t)i * kStride + 4 * (size_t)f, 4);
            return x;
        };
        float top = 0;
        // The height is taken over the vertices that triangles use, so a vertex left out of the
        // index list cannot shrink the drawing.
        for (int k = 0; k < t->Index16Count; k++) top = std::max(top, at(t->Indices16[k], 2));
        out->mask.assign(2 * kMaskW * kMaskH, 0);
        for (int k = 0; k + 2 < t->Index16Count; k += 3) {
            int i[3] = {t->Indices16[k], t->Indices16[k + 1], t->Indices16[k + 2]};
            if (i[0] >= count || i[1] >= count || i[2] >= count) return false;
            float front[3][2], side[3][2];
            bool high = false;
            for (int n = 0; n < 3; n++) {
                // Scaling by height makes size alone no difference; shape has to tell two units
                // apart. With a top of 2 the scale is 32: a point at height 2 lands on row 0, one
                // at height 1 on row 32, and one 0.5 to the side on column 40.
                float scale = (float)kMaskH / top;
                front[n][0] = at(i[n], 1) * scale + kMaskW / 2.0f;
                side[n][0] = at(i[n], 0) * scale + kMaskW / 2.0f;
                front[n][1] = side[n][1] = (float)kMaskH - at(i[n], 2) * scale;
                // One corner in the upper three hundredths of the height is enough, so with a top
                // of 2 a face that reaches 1.94 counts as topmost.
                high = high || at(i[n], 2) >= 0.97f * top;
            }
            FillTriangle(&out->mask, 0, front[0], front[1], front[2]);
            FillTriangle(&out->mask, kMaskW * kMaskH, side[0], side[1], side[2]);
            // A face is lit as its vertices' normals say: the least upward.
            if (high) out->topUp = std::max(out->topUp, std::min({at(i[0], 5), at(i[1], 5), at(i[2], 5)}));
        }
    }
    grnfile_Release(f);
    return ok;
}

TEST_F(ModelcDemoLoads, UnitsHaveLitTopsAndClassesDifferInOutline) {
    testsupport::ChildResult r =
        RunModelc({"demo", ".", "--tables", std::string(ORU_SOURCE_DIR) + "/data"}, folder.String());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    grnfile_SetArchiveMode(0);
    grnfile_Init();
    // Each unit model's first definition: its name and class.
    std::map<std::string, std::pair<std::string, std::string>> units;
    for (const std::string& row : Lines(filetest::ReadBytes(std::string(ORU_SOURCE_DIR) + "/data/objdef.tab"))) {
        std::vector<std::string> cells;
        std::istringstream in(row);
        for (std::string cell; std::getline(in, cell, '\t');) cells.push_back(cell);
        // Column 1 is the name, 13 the class and 23 the model id. Rows without a class are left
        // out because they could not be compared by class.
        if (cells.size() < 24 || cells[2] != "Object" || cells[23] == "254" || cells[13] == "None") continue;
        // The table gives only the number of a model, so the three unit prefixes are tried and the
        // one with a file on disk is taken. Ids found under none of them, such as buildings, drop
        // out here.
        for (const char* kind : {"unit_", "kest_", "air_"})
            if (fs::exists(folder.String() + "/models/" + kind + cells[23] + ".gr2") && !units.count(kind + cells[23]))
                units[kind + cells[23]] = {cells[1], cells[13]};
    }
    ASSERT_GT(units.size(), 40u);
    std::vector<Outline> outlines;
    for (const auto& [stem, what] : units) {
        Outline o;
        o.name = what.first + " (" + stem + ")";
        o.className = what.second;
        ASSERT_TRUE(ReadOutline(stem + ".gr2", &o)) << stem;
        // A normal's upward part is 0 for an upright side and 1 for a flat top; 0.3 is about 17
        // degrees above level.
        EXPECT_GT(o.topUp, 0.3f) << o.name << ": no face at its top looks up";
        outlines.push_back(std::move(o));
    }
    // Starting b after a compares each pair once and no unit with itself.
    for (size_t a = 0; a < outlines.size(); a++)
        for (size_t b = a + 1; b < outlines.size(); b++) {
            if (outlines[a].className == outlines[b].className) continue;
            // Counts the cells filled in both outlines and those filled in at least one, over
            // front and side together. Two units that match from the front can still differ from
            // the side.
            size_t both = 0, either = 0;
            for (size_t i = 0; i < outlines[a].mask.size(); i++) {
                both += outlines[a].mask[i] && outlines[b].mask[i];
                either += outlines[a].mask[i] || outlines[b].mask[i];
            }
            // The shared part must be under 97 percent of the joined one. If 2000 cells are filled
            // in either, fewer than 1940 may be filled in both. Two empty outlines fail as well,
            // since 0 is not less than 0.
            EXPECT_LT((double)both, 0.97 * (double)either)
                << outlines[a].name << " and " << outlines[b].name << " have one outline";
        }
    grnfile_FreeAll();
    grnfile_SetArchiveMode(-1);
}

}  // namespace
