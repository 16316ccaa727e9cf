// What the simulation asks of a model by id: the answers of a described
// model and of ids that name nothing, and, on the demo data, the very same
// answers from a process that builds the models with the null device as
// from one that has no device at all (as the headless programs run).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/d3d8/d3d8.h"
#include "shared/core/file.h"
#include "shared/core/registry.h"
#include "shared/data/grnfile.h"
#include "shared/render/d3d.h"
#include "shared/render/materiallist.h"
#include "shared/render/texturemgr.h"
#include "shared/world/animcontrol.h"
#include "shared/world/modeldata.h"
#include "shared/world/modelmaterials.h"
#include "shared/world/modelmgr.h"
#include "shared/world/modelquery.h"
#include "support/child_process.h"
#include "support/report_capture.h"

namespace {

// Describes one model by hand under id 40 and checks what the query functions answer for it, for
// ids that are refused and for an id nobody described. The fixture resets the model data before
// and after its tests, so records do not pass from one to the next. The demo test works
// differently: it forks two children, each of which builds the models its own way, dumps its
// answers as text to stdout and reports by exit code. The parent then compares the two texts
// whole.
constexpr int kDescribed = 40;

class ModelQueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        modelmgr_ResetModelData();
        ModelData d;
        // Whatever is not assigned below stays zero, and the tests count on it: state 0 has no
        // length because nothing gives it one.
        memset(&d, 0, sizeof d);
        d.modelID = kDescribed;
        d.boundRadius = 2.5f;
        d.boundCentre[0] = 0.25f;
        d.boundCentre[2] = 1.5f;
        d.bound2 = 3.0f;
        // The place in this list is the bone's index. Bone i rests at (i, 0, 2i), so bone 2 rests
        // at (2, 0, 4) and no two bones share a position.
        const char* bones[] = {"Master", "Right_Wrist", "Head"};
        d.boneCount = 3;
        for (int i = 0; i < 3; i++) {
            // Copying one byte less than the field holds leaves the zero from the memset at its
            // end, so the name stays terminated.
            strncpy(d.bones[i].name, bones[i], MODELDATA_BONE_NAME - 1);
            d.bones[i].rest[0] = (float)i;
            d.bones[i].rest[2] = 2.0f * (float)i;
        }
        d.stateSeconds[10] = 1.25f;
        // The last valid state has a length, so the lookup can be checked on both sides of the
        // table's upper end.
        d.stateSeconds[MODELDATA_ANIM_STATES - 1] = 0.5f;
        ASSERT_TRUE(modelmgr_SetModelData(&d));
    }
    void TearDown() override { modelmgr_ResetModelData(); }
    testsupport::ReportCapture reports;
};

TEST_F(ModelQueryTest, ADescribedModelAnswersItsBonesBoundsAndLengths) {
    EXPECT_EQ(modelquery_Resolve(kDescribed), kDescribed);
    EXPECT_TRUE(modelquery_HasModel(kDescribed));
    // A state with no length and a state outside the table both answer 0, so a caller cannot tell
    // them apart by the number.
    struct Case {
        int state;
        float seconds;
    } states[] = {{10, 1.25f}, {0, 0.0f}, {MODELDATA_ANIM_STATES - 1, 0.5f}, {MODELDATA_ANIM_STATES, 0.0f}, {-1, 0.0f}};
    for (const Case& c : states) EXPECT_EQ(modelquery_GetStateSeconds(kDescribed, c.state), c.seconds) << c.state;

    // Names match whatever their case: "right_wrist" finds "Right_Wrist" at 1. An unknown, empty
    // or null name gives -1.
    struct Bone {
        const char* name;
        int index;
    } bones[] = {{"Master", 0}, {"right_wrist", 1}, {"HEAD", 2}, {"Left_Wrist", -1}, {"", -1}};
    for (const Bone& b : bones) EXPECT_EQ(modelquery_FindBone(kDescribed, b.name), b.index) << b.name;
    EXPECT_EQ(modelquery_FindBone(kDescribed, nullptr), -1);

    // Filled with nines so that an output left untouched cannot pass for an answer.
    float rest[3] = {9, 9, 9};
    ASSERT_TRUE(modelquery_GetBoneRest(kDescribed, 2, rest));
    EXPECT_EQ(rest[0], 2.0f);
    EXPECT_EQ(rest[2], 4.0f);
    // Index 3 is the first one past this record's three bones. A refused call still has to write
    // the output; left alone, the nines would add up to 27.
    for (int bad : {-1, 3, MODELDATA_MAX_BONES}) {
        float out[3] = {9, 9, 9};
        EXPECT_FALSE(modelquery_GetBoneRest(kDescribed, bad, out)) << bad;
        EXPECT_EQ(out[0] + out[1] + out[2], 0.0f) << "the origin for bone " << bad;
    }

    ModelBounds b;
    ASSERT_TRUE(modelquery_GetBounds(kDescribed, &b));
    EXPECT_EQ(b.radius, 2.5f);
    EXPECT_EQ(b.centre[0], 0.25f);
    EXPECT_EQ(b.centre[2], 1.5f);
    EXPECT_EQ(b.bound2, 3.0f);
    EXPECT_FALSE(modelquery_GetBounds(kDescribed, nullptr));
}

TEST_F(ModelQueryTest, IdsThatNameNoModelAnswerNothing) {
    for (int id : {MODELDATA_NONE, -1, -254}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(modelquery_Resolve(id), MODELDATA_NONE);
        EXPECT_FALSE(modelquery_HasModel(id));
        EXPECT_EQ(modelquery_GetStateSeconds(id, 10), 0.0f);
        EXPECT_EQ(modelquery_FindBone(id, "Master"), -1);
        float rest[3] = {9, 9, 9};
        EXPECT_FALSE(modelquery_GetBoneRest(id, 0, rest));
        EXPECT_EQ(rest[0], 0.0f);
        ModelBounds b;
        // The 7 must be overwritten although the call fails, so a caller that ignores the result
        // reads a radius of 0.
        b.radius = 7.0f;
        EXPECT_FALSE(modelquery_GetBounds(id, &b));
        EXPECT_EQ(b.radius, 0.0f);
    }
    // An id without a table row names the empty record, as the objects have
    // always been given: a model, with no bones, no animations and no radius.
    EXPECT_EQ(modelquery_Resolve(77), 77);
    EXPECT_TRUE(modelquery_HasModel(77));
    EXPECT_EQ(modelquery_GetStateSeconds(77, 10), 0.0f);
    EXPECT_EQ(modelquery_FindBone(77, "Master"), -1);
    ModelBounds b;
    // Success here says only that the id is accepted, not that anyone described the model; the
    // radius of 0 is what shows it.
    ASSERT_TRUE(modelquery_GetBounds(77, &b));
    EXPECT_EQ(b.radius, 0.0f);
}

// The answers follow the model data as it changes, however often the same
// model was asked just before.
TEST_F(ModelQueryTest, AnswersFollowTheModelDataAsItChanges) {
    // Asked once before the change, so that an answer remembered from this call would show up
    // below as 1.25.
    ASSERT_EQ(modelquery_GetStateSeconds(kDescribed, 10), 1.25f);
    ModelData d;
    memset(&d, 0, sizeof d);
    d.modelID = kDescribed;
    d.stateSeconds[10] = 2.5f;
    ASSERT_TRUE(modelmgr_SetModelData(&d));
    EXPECT_EQ(modelquery_GetStateSeconds(kDescribed, 10), 2.5f) << "described anew";
    // The new record replaces the old one whole. "Head" was bone 2 a moment ago, and the new
    // record brings no bones.
    EXPECT_EQ(modelquery_FindBone(kDescribed, "Head"), -1);
    modelmgr_ResetModelData();
    EXPECT_EQ(modelquery_GetStateSeconds(kDescribed, 10), 0.0f) << "no description: the empty record";
    // The 0 answered after the reset must not stick either.
    ASSERT_TRUE(modelmgr_SetModelData(&d));
    EXPECT_EQ(modelquery_GetStateSeconds(kDescribed, 10), 2.5f);
}

// Every answer the objects may ask of every model of the demo tables, as
// text with the floats' exact bits.
std::string DumpAnswers(void) {
    static const char* const kBones[] = {"Master",    "Head",      "Pelvis",      "COG",
                                         "Tail_A",    "Body",      "Right_Wrist", "Left_Wrist",
                                         "Emitter_1", "Emitter_2", "Emitter_3",   "Emitter_4"};
    std::string out;
    char line[256];
    for (int i = 0; i < modeldata_GetBindingsCount(); i++) {
        const ModelDataBindings* row = modeldata_GetBindingsByIndex(i);
        if (!row) continue;
        int id = row->modelID;
        ModelBounds b;
        int has = modelquery_GetBounds(id, &b);
        // The %a format writes a float's exact value in hexadecimal, so results that differ in the
        // last bit give different text. The line is printed before the result is looked at, so an
        // id that is refused still leaves a trace.
        snprintf(line, sizeof line, "model %d resolve %d has %d bounds %a %a %a %a %a\n", id, modelquery_Resolve(id),
                 modelquery_HasModel(id), (double)b.radius, (double)b.centre[0], (double)b.centre[1],
                 (double)b.centre[2], (double)b.bound2);
        out += line;
        if (!has) continue;
        for (int s = 0; s < MODELDATA_ANIM_STATES; s++) {
            float seconds = modelquery_GetStateSeconds(id, s);
            // States without length are left out to keep the dump short. If only one process had a
            // length, the extra line would still make the texts differ.
            if (seconds == 0.0f) continue;
            snprintf(line, sizeof line, " state %d %a\n", s, (double)seconds);
            out += line;
        }
        for (const char* name : kBones) {
            // A missing bone gives -1, which is passed on as it is: the rest query refuses it and
            // writes the origin, so the line below has defined numbers to print.
            int bone = modelquery_FindBone(id, name);
            float rest[3];
            int ok = modelquery_GetBoneRest(id, bone, rest);
            snprintf(line, sizeof line, " bone %s %d %d %a %a %a\n", name, bone, ok, (double)rest[0], (double)rest[1],
                     (double)rest[2]);
            out += line;
        }
    }
    return out;
}

// A child's answers on the demo data, with the null device or none.
int AnswerInChild(const std::filesystem::path& run, bool withDevice) {
    // The return value becomes the child's exit code and tells how far it came: 2 for the folder,
    // 3 for the settings folder or the device start, 4 for the device or textures, 5 for the
    // models.
    if (chdir(run.c_str()) != 0) return 2;
    file_Init(nullptr);
    grnfile_SetArchiveMode(0);
    if (withDevice) {
        // The null device, as the render tests start it, its settings in a
        // folder of the child's own.
        char settings[] = "/tmp/oru_modelquery_XXXXXX";
        // The name is completed in place, which is why it lives in a writable array.
        if (!mkdtemp(settings)) return 3;
        // The environment is set before the device starts. It belongs to the child, so the parent
        // and the other child do not see it.
        setenv("ORU_HEADLESS", "1", 1);
        setenv("XDG_CONFIG_HOME", settings, 1);
        registry_SetNames("Tolan Games", "Model Query Test", "1");
        if (d3d_Init(nullptr, 0, 0, 0, 0) != 1) return 3;
        IDirect3DDevice8* device = d3d_GetData()->device;
        if (!device || texturemgr_Init(device) != 1) return 4;
        materiallist_Init(device);
        modelmaterials_Install();
        if (!modelmgr_Init(device) || !modeldata_ReadTables()) return 5;
    } else if (!modelmgr_StartHeadless()) {
        return 5;
    }
    std::string answers = DumpAnswers();
    fwrite(answers.data(), 1, answers.size(), stdout);
    // Flushed here so that the whole dump has left the buffer however the child then ends.
    fflush(stdout);
    if (withDevice) std::filesystem::remove_all(getenv("XDG_CONFIG_HOME"));
    return 0;
}

TEST(ModelQueryDemo, TheAnswersAreTheSameWithTheNullDeviceAndWithNone) {
    std::filesystem::path run = testsupport::BuildFolder() / "run";
    if (!std::filesystem::exists(run / "modeldatabindings.tab")) GTEST_SKIP() << "no demo data in " << run;
    // Each way of building the models gets a process of its own, so global state from one cannot
    // colour the answers of the other.
    testsupport::ChildResult none = testsupport::RunForked([&] { return AnswerInChild(run, false); });
    testsupport::ChildResult drawn = testsupport::RunForked([&] { return AnswerInChild(run, true); });
    ASSERT_EQ(none.exitCode, 0) << none.err;
    ASSERT_EQ(drawn.exitCode, 0) << drawn.err;
    // Two empty dumps would be equal too, so the text must first be shown to hold states and
    // bones.
    EXPECT_NE(none.out.find(" state "), std::string::npos) << "the demo models have animations";
    EXPECT_NE(none.out.find(" bone Head "), std::string::npos);
    EXPECT_EQ(none.out, drawn.out);
}

}  // namespace
