// Effect scripts: the reader's modes, flags and key lists, its bounds, the
// definition table and the samplers the particles use.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "particle_fixture.h"

namespace {

using particletest::Lines;
using particletest::Load;
using testsupport::ReportCapture;

// Adds nothing to the base fixture. The tests count definitions from zero, so each must start with
// an empty table.
class PDef : public particletest::ParticleTest {};

// Each slash in these strings starts a new script line, which is what gives the line numbers that
// the reports quote.
constexpr char kMinimal[] =
    "effect/{/flag EmitCircle/life/{/0 1/}/subeffect puff/{/shape dustpuff/flag Intense RandomAngle/"
    "size_over_life/{/0 0.5/1 1.5/}/alpha/{/0 1/1 0/}/}/}";

TEST_F(PDef, TheMinimalScriptReadsIntoOneDefinition) {
    // Load takes the script's text directly, while pdef_LoadScript, used further down, reads it
    // from the pscripts folder.
    ASSERT_NE(Load("minimal", Lines(kMinimal)), 0);
    EXPECT_EQ(pdef_GetDefinitionCount(), 1);
    const ParticleDef* d = pdef_FindDefinition("minimal");
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->name, "minimal");
    // The whole word is compared, so a stray extra bit would fail as well as a missing one.
    EXPECT_EQ(d->flags, (uint32_t)PDEF_EMIT_CIRCLE);
    EXPECT_EQ(d->tracks[PDEF_LIFE].count, 1);
    EXPECT_FLOAT_EQ(d->tracks[PDEF_LIFE].keys[0].value, 1.0f);
    ASSERT_EQ(d->subEffectCount, 1);
    const ParticleSubEffect& s = d->subEffects[0];
    EXPECT_STREQ(s.name, "puff");
    EXPECT_STREQ(s.shape, "dustpuff");
    EXPECT_EQ(s.flags, (uint32_t)(PSUB_INTENSE | PSUB_RANDOM_ANGLE));
    EXPECT_EQ(s.tracks[PSUB_SIZE_OVER_LIFE].count, 2);
    EXPECT_FLOAT_EQ(s.tracks[PSUB_SIZE_OVER_LIFE].keys[1].value, 1.5f);
    EXPECT_EQ(s.alpha.count, 2);
    // Alpha keys are written as 0 to 255 and stored as 0 to 1, so the 1 in the script becomes
    // 1/255 and not full opacity.
    EXPECT_FLOAT_EQ(s.alpha.keys[0].value, 1.0f / 255.0f);
    // From here on the values are defaults, since the script has no line for them. The life factor
    // is 7000 without the Ver100 flag and 6000 with it.
    EXPECT_EQ(s.frameCount, 1);
    EXPECT_FLOAT_EQ(d->tint[0], 0.5f);
    EXPECT_FLOAT_EQ(d->moveRadius, 1.0f);
    EXPECT_EQ(d->emitAtPoints, 1);
    EXPECT_FLOAT_EQ(d->lifeFactor, 7000.0f);
    EXPECT_FLOAT_EQ(d->sizeFactor, 0.5f);
    EXPECT_FALSE(ReportCapture::SawAny());
}

TEST_F(PDef, ColourKeysWithEqualTimesAreSpreadAndASixthKeyIsIgnored) {
    ASSERT_NE(Load("colours", Lines("effect/{/subeffect a/{/color/{/0 0 0 0/0 255 0 0/0 0 0 255/}/"
                                    "size/{/0 1/0.1 2/0.2 3/0.3 4/0.4 5/0.5 6/}/}/}")),
              0);
    // The three colour keys, each a time followed by red, green and blue, all say time 0. They are
    // spread evenly over the life, to 0, 0.5 and 1, in the order written, so black comes first,
    // then red, then blue.
    const ParticleSubEffect& s = pdef_FindDefinition("colours")->subEffects[0];
    ASSERT_EQ(s.color.count, 3);
    EXPECT_FLOAT_EQ(s.color.keys[0].time, 0.0f);
    EXPECT_FLOAT_EQ(s.color.keys[1].time, 0.5f);
    EXPECT_FLOAT_EQ(s.color.keys[2].time, 1.0f);
    EXPECT_FLOAT_EQ(s.color.keys[1].r, 1.0f);
    EXPECT_FLOAT_EQ(s.color.keys[2].b, 1.0f);
    // A track holds five keys. The sixth, 0.5 6, is dropped and does not overwrite the fifth,
    // whose value stays 5.
    EXPECT_EQ(s.tracks[PSUB_SIZE].count, 5);
    EXPECT_FLOAT_EQ(s.tracks[PSUB_SIZE].keys[4].value, 5.0f);
}

TEST_F(PDef, AReloadWithEffectResetsWithoutItAdds) {
    std::string one = Lines("effect/{/subeffect a/{/}/}");
    ASSERT_NE(Load("again", one), 0);
    // The same text again must leave one sub-effect: the "effect" line empties the definition
    // before its blocks are read.
    ASSERT_NE(Load("again", one), 0);
    EXPECT_EQ(pdef_FindDefinition("again")->subEffectCount, 1);
    // This text opens its block without an "effect" line, so the definition of that name is kept
    // and b is added behind a.
    ASSERT_NE(Load("again", Lines("{/subeffect b/{/}/}")), 0);
    const ParticleDef* d = pdef_FindDefinition("again");
    EXPECT_EQ(d->subEffectCount, 2);
    EXPECT_STREQ(d->subEffects[1].name, "b");
    EXPECT_EQ(pdef_GetDefinitionCount(), 1);
}

TEST_F(PDef, FlagLinesClearTheWordFirst) {
    struct Case {
        const char* line;
        uint32_t flags;
    };
    const Case cases[] = {
        {"flag 0", 0},
        {"flag", 0},
        {"flag Jet", PDEF_JET},
        {"flag EmitOut EmissionIn PushToCamera", PDEF_EMISSION_OUT | PDEF_EMISSION_IN | PDEF_PUSH_CAMERA},
        {"flag Ver100 0", PDEF_VER100},
    };
    for (const Case& c : cases) {
        // The first flag line sets two bits that none of the cases expects. Any that survived the
        // second line would show in the comparison. A bare "flag" and "flag 0" both leave the word
        // at 0, while a 0 after a name, as in "Ver100 0", does not take that flag back.
        std::string text = Lines(std::string("effect/{/flag MoveCylinder EmitLine/") + c.line + "/}");
        ASSERT_NE(Load("flags", text), 0);
        EXPECT_EQ(pdef_FindDefinition("flags")->flags, c.flags) << c.line;
    }
    // This looks at the last case run, so the Ver100 line has to stay at the end of the table.
    EXPECT_FLOAT_EQ(pdef_FindDefinition("flags")->lifeFactor, 6000.0f);
}

TEST_F(PDef, UnknownTagsAndFlagsAreReportedWithTheirLine) {
    ASSERT_NE(Load("odd", Lines("effect/{/wobble 3/flag Jet Sideways/subeffect a/{/flag Twirl/"
                                "glow/}/}")),
              0);
    EXPECT_TRUE(ReportCapture::Saw("odd - Unknown tag in pdef_ReadEffectProperty() : line 3 BYTE[0]: 119 'wobble'", 2));
    EXPECT_TRUE(ReportCapture::Saw("odd - Unknown flag in pdef_ReadEffectProperty : line 4 BYTE[0]: 83 'Sideways'", 2));
    EXPECT_TRUE(ReportCapture::Saw("Unknown flag in pdef_ReadSubEffectProperty : line 7 BYTE[0]: 84 'Twirl'", 2));
    EXPECT_TRUE(ReportCapture::Saw("Unknown tag in pdef_ReadSubEffectProperty() : line 8 BYTE[0]: 103 'glow'", 2));
    const ParticleDef* d = pdef_FindDefinition("odd");
    // An unknown word spoils neither its line nor the script: Jet, on the same line as Sideways,
    // is still set, and the sub-effect after it is read.
    EXPECT_EQ(d->flags, (uint32_t)PDEF_JET);
    EXPECT_EQ(d->subEffectCount, 1);
}

TEST_F(PDef, AnUnknownNameFallsBackToTheLastLoaded) {
    ASSERT_NE(Load("first", Lines("effect/{/}")), 0);
    ASSERT_NE(Load("second", Lines("effect/{/}")), 0);
    // The fallback means a lookup does not show by itself that a name is known, which is why tests
    // compare the name of what they get.
    EXPECT_STREQ(pdef_FindDefinition("nothing such")->name, "second");
    // Names match without regard to case. The answer must be "first", which is not the last
    // loaded, so the fallback cannot have produced it.
    EXPECT_STREQ(pdef_FindDefinition("FIRST")->name, "first");
    EXPECT_STREQ(pdef_GetLastLoadedName(), "second");
}

TEST_F(PDef, AMissingScriptLoadsNothingSilently) {
    // The return value of 0 is the only sign of a missing script; the check at the end shows that
    // nothing is reported for it.
    EXPECT_EQ(pdef_LoadScript("absent"), 0);
    EXPECT_EQ(pdef_LoadScript(""), 0);
    EXPECT_EQ(pdef_GetDefinitionCount(), 0);
    particletest::WriteText("pscripts/present.prt", Lines("effect/{/subeffect a/{/}/}"));
    EXPECT_NE(pdef_LoadScript("present"), 0);
    EXPECT_EQ(pdef_FindDefinition("present")->subEffectCount, 1);
    EXPECT_FALSE(ReportCapture::SawAny());
}

// A script of nothing but faults makes a few reports and one line saying
// how many more there were, however long it is; the next script gets its own.
TEST_F(PDef, AScriptsReportsAreCapped) {
    // The first 20 reports of a script are kept and the rest are only counted. With 21 faults that
    // makes 20 reports and a line for 1 more, 21 in all; with 100000 it is still 21, the last line
    // naming 100000 - 20 = 99980.
    const struct {
        int lines;
        int reports;  // all the reports seen
        const char* tail;
    } cases[] = {{5, 5, nullptr},
                 {20, 20, nullptr},
                 {21, 21, "flood - 1 more reports of this script left out"},
                 {100000, 21, "flood - 99980 more reports of this script left out"}};
    for (const auto& c : cases) {
        ReportCapture::Clear();
        std::string text = "effect\n{\n";
        for (int i = 0; i < c.lines; i++) text += "{\n";
        // Faults do not make the load fail, however many there are.
        ASSERT_NE(Load("flood", text), 0) << c.lines;
        // A report a line (the block the script ends in among them).
        EXPECT_EQ((int)ReportCapture::Reports().size(), c.reports) << c.lines;
        if (c.tail) {
            EXPECT_TRUE(ReportCapture::Saw(c.tail, 2)) << c.lines << ": " << ReportCapture::Last();
        }
    }
    ReportCapture::Clear();
    // One fault must give exactly one report, which shows that the count starts again with each
    // script.
    ASSERT_NE(Load("quiet", Lines("effect/{/wobble 3/}")), 0);
    EXPECT_EQ((int)ReportCapture::Reports().size(), 1);
}

// The tables name built-in scripts again and a name may stand in several
// rows: a script file is read once.
TEST_F(PDef, AScriptFileIsReadOnce) {
    particletest::WriteText("pscripts/once.prt", Lines("effect/{/subeffect a/{/}/}"));
    ASSERT_NE(pdef_LoadScript("once"), 0);
    // The file now holds two sub-effects. A definition that still has one shows that the second
    // call did not read it, although it reports success.
    particletest::WriteText("pscripts/once.prt", Lines("effect/{/subeffect a/{/}/subeffect b/{/}/}"));
    ASSERT_NE(pdef_LoadScript("once"), 0);
    EXPECT_EQ(pdef_FindDefinition("once")->subEffectCount, 1);
    EXPECT_EQ(pdef_GetDefinitionCount(), 1);
}

TEST_F(PDef, ANinthSubEffectIsRefusedAndItsBlockDropped) {
    std::string text = "effect\n{\n";
    // Each block has a list nested inside it, so dropping the ninth means skipping to the brace
    // that matches its own. Stopping at the first closing brace would leave the reader one level
    // off when it reaches life.
    for (int i = 0; i < 9; i++)
        text += "subeffect s" + std::to_string(i) + "\n{\nshape tex" + std::to_string(i) + "\nsize\n{\n0 1\n}\n}\n";
    text += "life\n{\n0 2\n}\n}\n";
    ASSERT_NE(Load("crowd", text), 0);
    const ParticleDef* d = pdef_FindDefinition("crowd");
    EXPECT_EQ(d->subEffectCount, 8);
    // The ninth block's lines must not land in the eighth entry: its shape would then read tex8
    // and its size list would hold two keys.
    EXPECT_STREQ(d->subEffects[7].shape, "tex7");
    EXPECT_EQ(d->subEffects[7].tracks[PSUB_SIZE].count, 1);
    // The effect's own lists after the refused block still count.
    EXPECT_FLOAT_EQ(d->tracks[PDEF_LIFE].keys[0].value, 2.0f);
    EXPECT_TRUE(ReportCapture::Saw("more than 8 sub-effects", 2));
}

TEST_F(PDef, LongNamesAreCutToFit) {
    std::string words = "subeffect";
    // A sub-effect's name is the rest of its line, spaces included, so twelve words make a name
    // well over the limit.
    for (int i = 0; i < 12; i++) words += " word" + std::to_string(i);
    std::string text = "effect\n{\n" + words + "\n{\nshape " + std::string(60, 'x') + "\n}\n}\n";
    std::string longName(50, 'n');
    ASSERT_NE(Load(longName.c_str(), text), 0);
    const ParticleDef* d = pdef_FindDefinition(longName.c_str());
    ASSERT_NE(d, nullptr);
    // Names keep 31 characters. For the sub-effect that is five words of five letters with a space
    // after each, 30 in all, and the w of the next.
    EXPECT_EQ(std::string(d->name), longName.substr(0, 31));
    EXPECT_EQ(std::string(d->subEffects[0].name), std::string("word0 word1 word2 word3 word4 w"));
    EXPECT_EQ(std::string(d->subEffects[0].shape).size(), 31u);
}

TEST_F(PDef, EveryScriptStartsBetweenEffects) {
    // The first script leaves its sub-effect block open; the second must not
    // be read as lines of that block.
    ASSERT_NE(Load("open", Lines("effect/{/subeffect a/{/size/{/0 1")), 0);
    // The unclosed blocks are reported, but the load succeeds.
    EXPECT_TRUE(ReportCapture::Saw("open - the script ends inside a block", 2));
    ASSERT_NE(Load("next", Lines("effect/{/flag Jet/}")), 0);
    EXPECT_EQ(pdef_FindDefinition("next")->flags, (uint32_t)PDEF_JET);
    // The key read before the script broke off is kept.
    EXPECT_EQ(pdef_FindDefinition("open")->subEffects[0].tracks[PSUB_SIZE].count, 1);
}

TEST_F(PDef, TheTableHolds399Definitions) {
    std::string text = Lines("effect/{/}");
    // Each name must be new, because a name already listed reloads its entry and takes no other.
    for (int i = 0; i < PDEF_MAX_DEFINITIONS; i++) ASSERT_NE(Load(("d" + std::to_string(i)).c_str(), text), 0) << i;
    // With the table full, a new name is refused with 0 and a report, and the count below stays at
    // the limit.
    EXPECT_EQ(Load("one more", text), 0);
    EXPECT_TRUE(ReportCapture::Saw("Max particle definition exceeded", 2));
    EXPECT_NE(Load("d5", text), 0);  // a listed one still reloads
    EXPECT_EQ(pdef_GetDefinitionCount(), PDEF_MAX_DEFINITIONS);
}

TEST_F(PDef, ShapeNamesSayIntenseDepthAndTextureColour) {
    struct Case {
        int intense, z, tex;
        const char* name;
    };
    // The three marks have fixed places after the base name: I, Z and T in that order, with an
    // underscore for each one that is off. With only z set, "spark" becomes "part_spark_Z_".
    const Case cases[] = {
        {1, 0, 1, "part_sparkI_T"},
        {0, 1, 0, "part_spark_Z_"},
        {0, 0, 0, "part_spark___"},
        {1, 1, 1, "part_sparkIZT"},
    };
    for (const Case& c : cases) {
        char name[64];
        pdef_FormatShapeName(name, sizeof name, "spark", c.intense, c.z, c.tex);
        EXPECT_STREQ(name, c.name);
    }
}

TEST_F(PDef, KeyTracksAreSampledOnNormalisedOrRawTimes) {
    const ParticleKey keys[] = {{0.0f, 0.0f}, {1.0f, 10.0f}, {2.0f, 30.0f}};
    struct Case {
        float t;
        bool raw;
        float want;
    };
    // A normalised time is scaled by the last key's time, here 2. So 0.75 means 1.5, halfway
    // between the keys at 1 and 2, which gives 20, the same as raw 1.5. A normalised 1.5 lies past
    // the end and gives 0, not the last value.
    const Case cases[] = {
        {0.0f, false, 0.0f}, {0.25f, false, 5.0f}, {0.5f, false, 10.0f}, {0.75f, false, 20.0f}, {1.0f, false, 30.0f},
        {1.5f, false, 0.0f}, {0.5f, true, 5.0f},   {1.5f, true, 20.0f},  {2.0f, true, 30.0f},   {-1.0f, true, 0.0f},
    };
    for (const Case& c : cases) {
        float got = c.raw ? pdef_SampleKeyTrackRaw(c.t, keys, 3) : pdef_SampleKeyTrack(c.t, keys, 3);
        EXPECT_FLOAT_EQ(got, c.want) << c.t << (c.raw ? " raw" : "");
    }
    // The first key's value is 0, so one key and no keys are expected to answer the same.
    EXPECT_FLOAT_EQ(pdef_SampleKeyTrack(0.7f, keys, 1), 0.0f);
    EXPECT_FLOAT_EQ(pdef_SampleKeyTrack(0.7f, keys, 0), 0.0f);
    // A track whose keys all sit at time 0 does not divide by zero.
    const ParticleKey flat[] = {{0.0f, 4.0f}, {0.0f, 6.0f}};
    // Only a finite answer is asked for; which of the two values wins is left open.
    EXPECT_TRUE(std::isfinite(pdef_SampleKeyTrack(0.5f, flat, 2)));
}

TEST_F(PDef, ColourOverLifeBlendsTowardsTheTint) {
    ASSERT_NE(Load("tinted", Lines("effect/{/tint 255 0 0/tint_strength/{/0 0.5/}/subeffect a/{/"
                                   "color/{/0 0 0 255/1 0 255 255/}/alpha/{/0 255/1 0/}/}/}")),
              0);
    const ParticleDef* d = pdef_FindDefinition("tinted");
    // At t = 0: blue blended half with red; full alpha.
    EXPECT_EQ(pdef_SampleColorOverLife(d, 0.0f, 0, 1.0f), 0xFF800080u);
    // At t = 0.5 with half visibility: alpha 0.5 x 0.5.
    EXPECT_EQ(pdef_SampleColorOverLife(d, 0.5f, 0, 0.5f) >> 24, 64u);
    // The alpha track has run down to 0 at the end of the life. It replaces the AA of the given
    // colour and leaves the lower 24 bits as they were.
    EXPECT_EQ(pdef_SampleAlphaOnly(d, 1.0f, 0, 0xAA123456u, 1.0f), 0x00123456u);
    // The effect has one sub-effect, so index 3 is out of range: the answer is 0, and it is
    // reported.
    EXPECT_EQ(pdef_SampleColorOverLife(d, 0.0f, 3, 1.0f), 0u);
    EXPECT_TRUE(ReportCapture::Saw("Range problem", 2));
}

}  // namespace

namespace {

// The demo data set's scripts: every one reads without a report, and the
// built-in ones are all there.
TEST_F(PDef, EveryDemoScriptLoadsWithoutAReport) {
    std::filesystem::path folder = std::filesystem::path(ORU_SOURCE_DIR) / "data" / "pscripts";
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    int scripts = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".prt") continue;
        std::string name = entry.path().stem().string();
        // Read as raw bytes, so the reader gets the line endings just as they are in the file.
        FILE* f = fopen(entry.path().c_str(), "rb");
        ASSERT_NE(f, nullptr);
        std::string text;
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
        fclose(f);
        ASSERT_NE(Load(name.c_str(), text), 0) << name;
        const ParticleDef* d = pdef_FindDefinition(name.c_str());
        // Names are cut to 31 characters when stored, so a script with a longer file name would
        // fail here.
        EXPECT_STREQ(d->name, name.c_str());
        EXPECT_GE(d->subEffectCount, 1) << name;
        EXPECT_GT(d->tracks[PDEF_LIFE].keys[0].value, 0.0f) << name;
        for (int i = 0; i < d->subEffectCount; i++) EXPECT_NE(d->subEffects[i].shape[0], 0) << name;
        scripts++;
    }
    EXPECT_FALSE(ReportCapture::SawAny())
        << (ReportCapture::SawAny() ? ReportCapture::Reports()[0].message : std::string());
    // Checked after the loop, when everything is loaded. The names are compared because an absent
    // script would be answered with the last loaded one.
    for (const char* builtIn : pdef_BuiltInScripts)
        EXPECT_STREQ(pdef_FindDefinition(builtIn)->name, builtIn) << builtIn;
    EXPECT_GE(scripts, PDEF_BUILTIN_SCRIPTS);
}

}  // namespace
