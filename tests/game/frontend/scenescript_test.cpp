// The menu scene's script reader: block keywords and their shortened forms,
// text values with and without quotes, comments, the specifiers that take
// every entry they begin, bounded values, and malformed lines reported with
// their place and skipped. Then what a scene model plays next.
#include "game/frontend/scenescript.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/report_capture.h"

namespace {

using testsupport::ReportCapture;

// Runs the parser over the text and returns the blocks in the order they were handed over. Each
// block is copied into the vector because the callback gets only a pointer. The length is passed
// apart from the text, so a zero byte inside it doesn't shorten it. When asked for, answer takes
// the parser's own return value: the number of blocks handed over, or -1 when the arguments are
// refused.
std::vector<SceneBlock> Parse(const std::string& text, int* answer = nullptr) {
    std::vector<SceneBlock> blocks;
    // The lambda captures nothing, so it can be passed as a plain function pointer; the vector
    // travels through the context argument instead. The name "test.scn" matters too, since later
    // tests look for it in the report texts.
    int n = scenescript_Parse(
        text.data(), (int)text.size(), "test.scn",
        [](const SceneBlock* block, void* context) { ((std::vector<SceneBlock>*)context)->push_back(*block); },
        &blocks);
    if (answer) *answer = n;
    return blocks;
}

// "Add" begins AddModel, AddCamera and AddLight alike, and the model must win; "ADDC" is long
// enough to mean the camera. The braces hold nothing, so this also shows that an empty block is
// still handed over.
TEST(SceneScript, BlockWordsMayBeShortenedAndAnyCase) {
    struct Case {
        const char* word;
        int kind;
    } cases[] = {
        {"addmodel", SCENEBLOCK_ADD_MODEL}, {"AddModel", SCENEBLOCK_ADD_MODEL}, {"Add", SCENEBLOCK_ADD_MODEL},
        {"ADDC", SCENEBLOCK_ADD_CAMERA},    {"AddLight", SCENEBLOCK_ADD_LIGHT}, {"bindanim", SCENEBLOCK_BIND_ANIMATION},
        {"Set", SCENEBLOCK_SET_BEHAVIOR},
    };
    for (const Case& c : cases) {
        std::vector<SceneBlock> blocks = Parse(std::string(c.word) + "\n{\n}\n");
        ASSERT_EQ(blocks.size(), 1u) << c.word;
        EXPECT_EQ(blocks[0].kind, c.kind) << c.word;
    }
}

// Without quotes the words of a line are joined with their blanks dropped, so Big Tree becomes
// "BigTree". A quoted part followed by a bare word is joined the same way. A specifier with no
// value leaves the empty string.
TEST(SceneScript, TextValuesKeepBlanksOnlyBetweenQuotes) {
    struct Case {
        const char* line;
        const char* name;
    } cases[] = {
        {"Name \"Big Tree\"", "Big Tree"},    {"Name Big Tree", "BigTree"},
        {"Name    Tree_2.gr2", "Tree_2.gr2"}, {"Name", ""},
        {"Name \"Big\" Tree", "BigTree"},
    };
    for (const Case& c : cases) {
        std::vector<SceneBlock> blocks = Parse(std::string("AddModel {\n") + c.line + "\n}\n");
        ASSERT_EQ(blocks.size(), 1u) << c.line;
        EXPECT_STREQ(blocks[0].name, c.name) << c.line;
    }
}

TEST(SceneScript, ValuesAreCutAtTheirField) {
    // The 400 letters must stay longer than both fields, or nothing would be cut and the checks
    // below would prove nothing. The last byte of a field is kept for the closing zero, hence size
    // - 1.
    std::string longName(400, 'x');
    std::vector<SceneBlock> blocks = Parse("AddModel {\nName " + longName + "\nFileName " + longName + "\n}\n");
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(std::string(blocks[0].name), longName.substr(0, SCENESCRIPT_NAME_SIZE - 1));
    EXPECT_EQ(std::string(blocks[0].fileName), longName.substr(0, SCENESCRIPT_PATH_SIZE - 1));
}

TEST(SceneScript, AnUnclosedQuoteIsReportedAndLeavesTheFieldEmpty) {
    ReportCapture capture;
    std::vector<SceneBlock> blocks = Parse("AddModel {\nName \"Big Tree\nDBID 7\n}\n");
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_STREQ(blocks[0].name, "");
    EXPECT_EQ(blocks[0].dbid, 7) << "the next line is still read";
    ASSERT_EQ(ReportCapture::Reports().size(), 1u);
    EXPECT_EQ(ReportCapture::Reports()[0].caption, "Open quote string constant");
    EXPECT_EQ(ReportCapture::Reports()[0].level, ERROR_LEVEL_WARNING);
    EXPECT_NE(ReportCapture::Last().find("line 2"), std::string::npos) << ReportCapture::Last();
}

TEST(SceneScript, CommentsRunToTheEndOfTheLine) {
    // If the two inner comments were read, the first would be reported as an unknown specifier and
    // the second would replace Tree by Other. The one after 12 shows that a comment may follow a
    // value on the same line.
    std::vector<SceneBlock> blocks = Parse(
        "; a scene\n"
        "AddModel {\n"
        "  Name Tree\n"
        "  ; AddModel\n"
        "  ; Name Other\n"
        "  DBID 12 ; the tree\n"
        "}\n");
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_STREQ(blocks[0].name, "Tree");
    EXPECT_EQ(blocks[0].dbid, 12);
}

TEST(SceneScript, ModelBlockFields) {
    std::vector<SceneBlock> blocks = Parse(
        "AddModel\n{\n"
        "  Name Rider\n  FileName models\\rider.gr2\n  AssetName RiderMesh\n"
        "  MasterModel Horse\n  MasterJoint Saddle\n  SlaveJoint Seat\n"
        "  Scale 1.5\n  MaterialName Glow\n  UseVertexColor\n"
        "  ReceivesShadows\n  CastsShadow\n  LightSource\n  Reflection\n"
        "}\n"
        "AddModel { \nName Floor\nReceivesShadows\nDBID -3\n}\n");
    ASSERT_EQ(blocks.size(), 2u);
    const SceneBlock& b = blocks[0];
    EXPECT_STREQ(b.fileName, "models\\rider.gr2");
    EXPECT_STREQ(b.assetName, "RiderMesh");
    EXPECT_STREQ(b.masterModel, "Horse");
    EXPECT_STREQ(b.masterJoint, "Saddle");
    EXPECT_STREQ(b.slaveJoint, "Seat");
    EXPECT_STREQ(b.materialName, "Glow");
    EXPECT_FLOAT_EQ(b.scale, 1.5f);
    EXPECT_EQ(b.useVertexColor, 1);
    // The block gives both ReceivesShadows and CastsShadow, yet the receiving bit must be absent
    // from the exact flag value. The second block gives ReceivesShadows alone and keeps it.
    EXPECT_EQ(b.renderFlags, SCENEMODEL_CASTS_SHADOW | SCENEMODEL_LIGHT_SOURCE | SCENEMODEL_REFLECTION)
        << "receiving shadows only counts without casting one";
    EXPECT_EQ(blocks[1].renderFlags, SCENEMODEL_RECEIVES_SHADOWS);
    EXPECT_EQ(blocks[1].dbid, -3);
    // Floor has no Scale line, so this is the value a block starts with; the 1.5 of the block
    // before must not carry over.
    EXPECT_FLOAT_EQ(blocks[1].scale, 1.0f);
}

// A file name is enough alone. A name needs an id as well, and an id of 0 counts as none; an asset
// name can't stand in for the name. The parser hands over the poor blocks too, so whoever receives
// a model block has to ask this question.
TEST(SceneScript, AModelNeedsANameWithAnIdOrAFile) {
    struct Case {
        const char* body;
        bool enough;
    } cases[] = {
        {"DBID 5", false},           {"Name Tree", false},
        {"Name Tree\nDBID 5", true}, {"Name Tree\nDBID 0", false},
        {"FileName tree.gr2", true}, {"AssetName Tree\nDBID 5", false},
    };
    for (const Case& c : cases) {
        std::vector<SceneBlock> blocks = Parse(std::string("AddModel {\n") + c.body + "\n}\n");
        ASSERT_EQ(blocks.size(), 1u) << c.body;
        EXPECT_EQ(scenescript_HasMinimumModelInfo(&blocks[0]), c.enough) << c.body;
    }
}

// FileName inside a PSystem belongs to that particle system: the block's own rider_idle.gr2 must
// survive sparks.pdef and smoke.pdef. The inner closing brace ends only the particle system, so
// the block goes on to the next one.
TEST(SceneScript, BindAnimationTakesEveryEntryAWordBegins) {
    std::vector<SceneBlock> blocks = Parse(
        "BindAnimation {\n"
        "  Model Rider\n  ID 4\n  FileName rider_idle.gr2\n  AssetName Idle\n"
        "  PSystem {\n    JointName Hand\n    FileName sparks.pdef\n    EmitLight\n  }\n"
        "  PSystem {\n    JointName Foot\n  }\n"
        "  PSystem {\n    JointName Head\n    FileName smoke.pdef\n  }\n"
        "}\n");
    ASSERT_EQ(blocks.size(), 1u);
    const SceneBlock& b = blocks[0];
    EXPECT_STREQ(b.model, "Rider");
    EXPECT_EQ(b.animID, 4);
    EXPECT_STREQ(b.fileName, "rider_idle.gr2");
    EXPECT_STREQ(b.assetName, "Idle") << "AssetName begins AssetNameName";
    ASSERT_EQ(b.psystemCount, 2) << "a particle system without a file is dropped";
    EXPECT_STREQ(b.psystems[0].jointName, "Hand");
    // Dropping the Foot entry leaves no gap: the kept ones are packed, so Head, third in the text,
    // stands at index 1.
    EXPECT_STREQ(b.psystems[0].fileName, "sparks.pdef");
    EXPECT_EQ(b.psystems[0].flags, SCENEPSYSTEM_EMITS_LIGHT);
    EXPECT_STREQ(b.psystems[1].jointName, "Head");
    EXPECT_EQ(b.psystems[1].flags, 0u);
}

TEST(SceneScript, ParticleSystemsAreBounded) {
    ReportCapture capture;
    std::string text = "BindAnimation {\nModel M\nID 1\n";
    // Three entries more than the array holds. The surplus is reported and dropped while the block
    // itself is still handed over with a full array.
    for (int i = 0; i < SCENESCRIPT_MAX_PSYSTEMS + 3; i++) text += "PSystem {\nJointName J\nFileName f.pdef\n}\n";
    std::vector<SceneBlock> blocks = Parse(text + "}\n");
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].psystemCount, SCENESCRIPT_MAX_PSYSTEMS);
    EXPECT_TRUE(ReportCapture::Saw("More than"));
}

TEST(SceneScript, CamerasLightsAndBehaviours) {
    std::vector<SceneBlock> blocks = Parse(
        "AddCamera {\nName Main\nFileName cams.gr2\nActivate\n}\n"
        "AddLight {\nFileName lights.gr2\nAssetName Sun\n}\n"
        "SetModelBehavior {\nModel Rider\nDefaultAnim 4\nRandomCycleAnims 5 6\n}\n"
        "SetModelBehavior {\nModel Horse\nDefaultAnim 2\n}\n");
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_STREQ(blocks[0].name, "Main");
    EXPECT_STREQ(blocks[0].fileName, "cams.gr2");
    EXPECT_STREQ(blocks[0].assetName, "");
    EXPECT_STREQ(blocks[1].assetName, "Sun");
    EXPECT_STREQ(blocks[2].model, "Rider");
    EXPECT_EQ(blocks[2].defaultAnim, 4);
    ASSERT_EQ(blocks[2].idleCount, 2);
    EXPECT_EQ(blocks[2].idles[0], 5);
    EXPECT_EQ(blocks[2].idles[1], 6);
    // The second behaviour block lists no idles and must show 0, not the two of the block before
    // it: each block starts from fresh values.
    EXPECT_EQ(blocks[3].defaultAnim, 2);
    EXPECT_EQ(blocks[3].idleCount, 0);
}

TEST(SceneScript, IdleListsAreBounded) {
    ReportCapture capture;
    std::string ids;
    for (int i = 0; i < SCENESCRIPT_MAX_IDLES + 10; i++) ids += " " + std::to_string(i);
    std::vector<SceneBlock> blocks = Parse("SetModelBehavior {\nModel M\nRandomCycleAnims" + ids + "\n}\n");
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].idleCount, SCENESCRIPT_MAX_IDLES);
    // Ten ids too many give a single report for the list, not one for each id.
    EXPECT_EQ(ReportCapture::Count("More than"), 1);
}

TEST(SceneScript, BadNumbersAreReportedWithTheirLineAndLeaveTheField) {
    struct Case {
        const char* line;
        const char* report;
    } cases[] = {
        {"ID 99999999999", "out of range"}, {"ID 12345678901234567890", "Bad number"},
        {"ID 12abc", "Bad number"},         {"ID", "No number"},
        {"ID 2.5", "out of range"},
    };
    for (const Case& c : cases) {
        ReportCapture capture;
        std::vector<SceneBlock> blocks = Parse(std::string("BindAnimation {\nModel M\n") + c.line + "\n}\n");
        ASSERT_EQ(blocks.size(), 1u) << c.line;
        EXPECT_EQ(blocks[0].animID, -1) << c.line;
        EXPECT_TRUE(ReportCapture::Saw(c.report)) << c.line << "\n" << ReportCapture::Text();
        EXPECT_TRUE(ReportCapture::Saw("line 3")) << c.line << "\n" << ReportCapture::Text();
    }
}

// An unknown specifier loses only its line, value included, but an unknown block is skipped up to
// its closing brace: Name and DBID inside Teleport bring no reports of their own. That leaves four
// in all, for Colour, Teleport, 42 and Zoom. The messages are compared letter for letter, so the
// parser's wording and these strings must change together.
TEST(SceneScript, UnknownWordsAreReportedAndTheRestStillLoads) {
    ReportCapture capture;
    int answer = 0;
    std::vector<SceneBlock> blocks = Parse(
        "AddModel {\nName A\nColour red\nDBID 3\n}\n"
        "Teleport {\nName B\nDBID 4\n}\n"
        "42\n"
        "AddCamera {\nZoom 3\nFileName c.gr2\n}\n",
        &answer);
    ASSERT_EQ(answer, 2);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_STREQ(blocks[0].name, "A");
    EXPECT_EQ(blocks[0].dbid, 3);
    EXPECT_STREQ(blocks[1].fileName, "c.gr2");
    EXPECT_TRUE(ReportCapture::Saw("Unknow specifier 'Colour' found in \"AddModel\" block (test.scn, line 3)"))
        << ReportCapture::Text();
    EXPECT_TRUE(ReportCapture::Saw("Unknow block specifier 'Teleport' found in test.scn (line 6)"))
        << ReportCapture::Text();
    EXPECT_TRUE(ReportCapture::Saw("Un supported token type found while parsing test.scn (line 10)"))
        << ReportCapture::Text();
    EXPECT_TRUE(ReportCapture::Saw("Unknow specifier 'Zoom' found in \"Add Camera\" block")) << ReportCapture::Text();
    EXPECT_EQ(ReportCapture::Reports().size(), 4u) << ReportCapture::Text();
}

// A block still open when the text ends is handed over and counted, even inside a quote or a
// nested PSystem. Stray braces and unknown words give none. The text with a zero byte needs its
// length of 22 spelled out, since a plain literal would stop at the zero.
TEST(SceneScript, OddTextsEndCleanly) {
    struct Case {
        std::string text;
        int blocks;
    } cases[] = {
        {"", 0},
        {"AddModel {\nName A", 1},
        {"AddModel { Name \"A", 1},
        {"BindAnimation { PSystem { JointName J", 1},
        {std::string("AddModel {\nName A\0B\n}\n", 22), 1},
        {"}}}}{{{{;;;;", 0},
        {"Zzz {{{ } } ", 0},
        {"\r\nAddModel\r\n{\r\nName A\r\nDBID -\r\n}\r\n", 1},
    };
    for (const Case& c : cases) {
        ReportCapture capture;
        // -2 is neither a count nor the refusal value -1, so an answer that was never written
        // would show.
        int answer = -2;
        Parse(c.text, &answer);
        EXPECT_EQ(answer, c.blocks) << c.text;
    }
    // A null text or a negative length is refused with -1, which differs from the 0 of an empty
    // text.
    EXPECT_EQ(scenescript_Parse(nullptr, 4, "x", nullptr, nullptr), -1);
    EXPECT_EQ(scenescript_Parse("AddModel", -1, "x", nullptr, nullptr), -1);
}

// Were the carriage return taken as part of the word, the name would read "Tree\r" and the id line
// would end in a stray character.
TEST(SceneScript, CarriageReturnsAreNotPartOfValues) {
    std::vector<SceneBlock> blocks = Parse("AddModel\r\n{\r\nName Tree\r\nDBID 8\r\n}\r\n");
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_STREQ(blocks[0].name, "Tree");
    EXPECT_EQ(blocks[0].dbid, 8);
}

// Reads in binary so that line endings stay as stored and the comparison of two files is exact. A
// file that can't be opened gives an empty string, which the caller has to check.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The demo scenes read without a report, each with a camera, models that can
// be built and behaviours; the fuzz seeds are the same files.
TEST(SceneScript, TheDemoScenesReadCleanly) {
    for (const char* faction : {"QM", "JT", "VQ"}) {
        ReportCapture capture;
        std::string name = std::string(faction) + "_FrontEnd.scn";
        std::string text = ReadFile(std::string(ORU_SOURCE_DIR) + "/data/" + name);
        ASSERT_FALSE(text.empty()) << name;
        // The two copies must match byte for byte, so an edit to a demo scene has to be copied to
        // the fuzz folder as well.
        EXPECT_EQ(ReadFile(std::string(ORU_SOURCE_DIR) + "/fuzz/corpus/scenescript/" + name), text) << name;
        std::vector<SceneBlock> blocks = Parse(text);
        EXPECT_FALSE(ReportCapture::SawAny()) << name << "\n" << ReportCapture::Text();
        // Indexed directly by block kind, so each kind must lie from 0 to 4; a kind numbered
        // higher needs a longer array.
        int counts[5] = {};
        for (const SceneBlock& b : blocks) {
            counts[b.kind]++;
            if (b.kind == SCENEBLOCK_ADD_MODEL) {
                EXPECT_TRUE(scenescript_HasMinimumModelInfo(&b)) << b.name;
            }
            if (b.kind == SCENEBLOCK_SET_BEHAVIOR) {
                EXPECT_EQ(b.idleCount, 2) << b.model;
            }
        }
        EXPECT_GE(counts[SCENEBLOCK_ADD_MODEL], 3) << name;
        EXPECT_GE(counts[SCENEBLOCK_BIND_ANIMATION], 3) << name;
        EXPECT_EQ(counts[SCENEBLOCK_ADD_CAMERA], 1) << name;
        EXPECT_GE(counts[SCENEBLOCK_SET_BEHAVIOR], 1) << name;
    }
}

// ---- behaviour

std::vector<int> sequence;
// The place in the scripted draws. It lives outside Draw because the generator is passed as a
// plain function and can carry no state; each case must set both sequence and position. Once the
// script runs out Draw gives 1, a value that starts no idle.
size_t position;
int Draw() { return position < sequence.size() ? sequence[position++] : 1; }

// The first draw starts an idle when it is a multiple of 1000: 0, 1000 and 2000 do, 1 and 999
// don't. The second picks from the list by its remainder: with two idles, 3 leaves 1 and gives
// idles[1], which is 6. An answer of -1 means that what is playing goes on.
TEST(SceneBehaviour, TheDefaultPlaysAndAnIdleComesOnceInAThousandDraws) {
    const int32_t idles[] = {5, 6};
    SceneAnimNow now = {4, 0, 3.0f, 0};
    int loop = -1;
    struct Case {
        std::vector<int> draws;
        int32_t answer;
    } cases[] = {
        {{1}, -1}, {{999}, -1}, {{0, 0}, 5}, {{1000, 1}, 6}, {{2000, 3}, 6},
    };
    for (const Case& c : cases) {
        sequence = c.draws;
        position = 0;
        EXPECT_EQ(scenescript_NextAnimation(4, idles, 2, &now, Draw, &loop), c.answer);
        EXPECT_EQ(loop, 0);
        EXPECT_EQ(position, c.draws.size()) << "one draw, and a second only to choose the idle";
    }
    // A draw of 0 would start an idle if there were one, so this shows that an empty list, even a
    // null one, is respected.
    sequence = {0};
    position = 0;
    EXPECT_EQ(scenescript_NextAnimation(4, nullptr, 0, &now, Draw, &loop), -1) << "no idles: the default plays on";
}

// With 0.5 left idle 5 plays on; with 0.19 left the default 4 takes over and loop becomes 1. A
// default of -1 means there is none, so nothing takes over. When nothing is playing, current is -1
// and the default starts, unless the last field of the state is set.
TEST(SceneBehaviour, AnIdleHandsBackToTheDefaultNearItsEnd) {
    const int32_t idles[] = {5, 6};
    struct Case {
        SceneAnimNow now;
        int32_t defaultAnim;
        int32_t answer;
        int loop;
    } cases[] = {
        {{5, 0, 0.5f, 0}, 4, -1, 0},   {{5, 0, 0.19f, 0}, 4, 4, 1},  {{5, 0, 0.19f, 0}, -1, -1, 0},
        {{-1, 0, 0.0f, 0}, 4, 4, 1},   {{-1, 0, 0.0f, 1}, 4, -1, 0}, {{5, 1, 0.0f, 0}, 4, 4, 1},
        {{-1, 0, 0.0f, 0}, -1, -1, 0},
    };
    for (const Case& c : cases) {
        int loop = -1;
        sequence = {};
        position = 0;
        EXPECT_EQ(scenescript_NextAnimation(c.defaultAnim, idles, 2, &c.now, Draw, &loop), c.answer)
            << c.now.current << " " << c.now.remaining;
        EXPECT_EQ(loop, c.loop);
    }
}

// Over 100,000 ticks with the C library's generator a model on its default
// plays an idle about once in a thousand.
TEST(SceneBehaviour, IdlesAreRare) {
    // The state is never changed between ticks, so each one asks afresh with the default playing.
    // 100,000 ticks at one in 1000 give about 100 idles with a spread of about 10, so the limits
    // of 60 and 140 leave ample room. The fixed seed makes the run repeat on the same C library.
    const int32_t idles[] = {5, 6};
    SceneAnimNow now = {4, 0, 3.0f, 0};
    srand(67);
    int idle = 0;
    for (int tick = 0; tick < 100000; tick++) {
        int loop = 0;
        if (scenescript_NextAnimation(4, idles, 2, &now, rand, &loop) != -1) idle++;
    }
    EXPECT_GT(idle, 60);
    EXPECT_LT(idle, 140);
}

}  // namespace
