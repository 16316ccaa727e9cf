// The name generator (its names and its exact use of the synchronised
// random stream) and the text filter.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "shared/core/rand.h"
#include "shared/data/dmnamegen.h"
#include "support/report_capture.h"

namespace {

// An independent model of stream 1 and of race group 0, written from the
// generator's rules: it says which name a seed gives and how many draws
// that takes.
struct Model {
    uint32_t state;
    int draws = 0;
    // The multiplication wraps at 32 bits, which is part of the sequence. Only the low 16 bits are
    // handed out, but the whole state is kept so that it can be compared with rand_GetState(1).
    int Draw() {
        state = state * 1103515245u + 12345u;
        draws++;
        return (int)(state & 0xFFFF);
    }
};

// Each column is one position of the name and each row one choice for it. A repeated entry is
// drawn more often: K stands twice in the first column, so it comes up two times in ten.
const char* const kGroup0[10][5] = {
    {"K", "ab", "ar", "tik", "a"}, {"G", "on", "an", "er", "u"}, {"J", "ib", "ek", "n", "y"},
    {"V", "ab", "ar", "tik", "a"}, {"G", "on", "an", "er", "u"}, {"X", "as", "ek", "n", "y"},
    {"K", "ar", "ar", "tik", "a"}, {"Z", "ob", "an", "er", "u"}, {"J", "eb", "ek", "n", "y"},
    {"L", "en", "ob", "ab", "i"},
};

// strchr also finds the terminating zero, so the test on c keeps '\0' from counting as a vowel.
bool Vowel(char c) { return strchr("aeiouyAEIOUY", c) && c; }

std::string ModelName(Model& m, bool suffix) {
    // Chance in percent that each position gets a part. With the suffix off the last weight is 0,
    // so r1 % 100 < 0 never holds, yet r1 has already been drawn.
    const int weights[5] = {100, 80, 80, 100, suffix ? 100 : 0};
    std::string name;
    // After fifty failed attempts the last name is returned as it is.
    for (int attempt = 0; attempt < 50; attempt++) {
        name.clear();
        for (int k = 0; k < 5; k++) {
            // The first draw is made at each position, even where the weight is 100; the second
            // draw happens only when a part is taken. Skipping the first one for certain parts
            // would shift the rest of the stream.
            int r1 = m.Draw();
            if (weights[k] == 100 || r1 % 100 < weights[k]) name += kGroup0[m.Draw() % 10][k];
        }
        // A name of the wrong length goes straight to the next attempt, so it costs no vowel draw.
        if (name.size() < 4 || name.size() > 15) continue;
        // The vowel goes in before the checks below, which therefore judge the changed name: a
        // start like Xll becomes X, a vowel, then ll. The length test above makes index 2 valid.
        if (!Vowel(name[0]) && !Vowel(name[1]) && name[1] == name[2]) name.insert(1, 1, "aeiouy"[m.Draw() % 6]);
        bool bad = false;
        for (size_t i = 0; i + 2 < name.size(); i++) bad |= name[i] == name[i + 1] && name[i] == name[i + 2];
        for (size_t i = 0; i + 3 < name.size(); i++)
            bad |= !Vowel(name[i]) && !Vowel(name[i + 1]) && !Vowel(name[i + 2]) && !Vowel(name[i + 3]);
        // These pairs are matched with their case and anywhere in the name; ek followed by tik is
        // refused for its kt.
        for (const char* c : {"jt", "lt", "gt", "kt", "Jt", "Lt", "Gt", "Kt"}) bad |= name.find(c) != std::string::npos;
        if (!bad) break;
    }
    // The length test lets 15 letters through and an added vowel makes it one more, so the result
    // is cut to 14.
    return name.substr(0, 14);
}

TEST(NameGen, NamesAndDrawsFollowTheRulesExactly) {
    for (uint32_t seed = 0; seed < 400; seed++) {
        for (bool suffix : {false, true}) {
            rand_Seed(1, seed);
            Model m{seed};
            std::string expected = ModelName(m, suffix);
            std::string got = dmnamegen_CreateName(0, suffix);
            ASSERT_EQ(got, expected) << "seed " << seed;
            // Equal names are not enough: a different number of draws would put later users of the
            // stream out of step.
            ASSERT_EQ(rand_GetState(1), m.state) << "seed " << seed << ": draws differ from " << m.draws;
            EXPECT_GE(got.size(), 4u);
            EXPECT_LE(got.size(), 14u);
        }
    }
}

TEST(NameGen, SameSeedSameNameAndTheSuffixDrawIsAlwaysMade) {
    rand_Seed(1, 12345);
    std::string first = dmnamegen_CreateName(0, 1);
    uint32_t after = rand_GetState(1);
    rand_Seed(1, 12345);
    EXPECT_EQ(std::string(dmnamegen_CreateName(0, 1)), first);
    EXPECT_EQ(rand_GetState(1), after);

    // With the suffix off, position 4 still makes its draw: the name has no
    // suffix but the stream moves on exactly as the model says.
    rand_Seed(1, 0);
    Model m{0};
    std::string expected = ModelName(m, false);
    EXPECT_EQ(std::string(dmnamegen_CreateName(0, 0)), expected);
    EXPECT_EQ(rand_GetState(1), m.state);
    // The least possible is five weight draws plus one choice each for positions 0 and 3, whose
    // weight is 100.
    EXPECT_GE(m.draws, 7);
    // Every race group makes names from its own table.
    for (int race = 0; race < DMNAMEGEN_RACES; race++) {
        rand_Seed(1, 99);
        std::string name = dmnamegen_CreateName(race, 1);
        EXPECT_GE(name.size(), 4u) << race;
        EXPECT_LE(name.size(), 14u) << race;
    }
}

TEST(NameGen, InvalidRaceDrawsNothing) {
    testsupport::ReportCapture capture;
    rand_Seed(1, 7);
    EXPECT_STREQ(dmnamegen_CreateName(15, 1), "YourNameHere");
    EXPECT_STREQ(dmnamegen_CreateName(-1, 1), "YourNameHere");
    // The state is still the seed, so neither call touched the stream.
    EXPECT_EQ(rand_GetState(1), 7u);
    EXPECT_TRUE(capture.Saw("dmnamegen_CreateName(): Invalid race", 2));
}

TEST(NameGen, Checks) {
    EXPECT_TRUE(dmnamegen_IsVowel('y'));
    EXPECT_TRUE(dmnamegen_IsVowel('U'));
    EXPECT_FALSE(dmnamegen_IsVowel('k'));
    rand_Seed(1, 3);
    char v = dmnamegen_RandomVowel();
    EXPECT_NE(strchr("aeiouy", v), nullptr);
    // The state is exactly one step on from seed 3, so a vowel costs one draw.
    EXPECT_EQ(rand_GetState(1), 3u * 1103515245u + 12345u);

    // Three equal letters or four consonants in a row are refused, and y counts as a vowel. Case
    // matters for equal letters: Zzzy passes because Z differs from z and only three consonants
    // stand together, while Xllb has four and fails.
    struct {
        const char* name;
        bool expected;
    } cases[] = {
        {"Kabar", false}, {"Kaaab", true}, {"Xllab", false}, {"Xlltab", true}, {"abcd", false}, {"abcdx", true},
        {"abcXe", false}, {"Ktik", false}, {"Zzzy", false},  {"Kazzz", true},  {"Xllb", true},  {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(dmnamegen_IsUnpronounceable(c.name), c.expected) << c.name;

    EXPECT_TRUE(dmnamegen_IsOffensive("Ktika", 0));   // K straight before tik
    EXPECT_TRUE(dmnamegen_IsOffensive("Jektik", 0));  // ek meets tik
    EXPECT_FALSE(dmnamegen_IsOffensive("ktika", 1));
    EXPECT_FALSE(dmnamegen_IsOffensive("Kabar", 0));
    // A group outside the table matches nothing, whereas a null text below counts as offensive.
    EXPECT_FALSE(dmnamegen_IsOffensive("Kabar", 16));
    EXPECT_FALSE(dmnamegen_IsOffensive("Kabar", -1));
    EXPECT_TRUE(dmnamegen_IsOffensive(nullptr, 0));
    EXPECT_FALSE(dmnamegen_IsOffensive("anything at all", 15));  // the empty entries match nothing
    EXPECT_TRUE(dmnamegen_IsOffensive("a moron", 15));

    EXPECT_TRUE(dmnamegen_Contains("Hello", "LL", true));
    EXPECT_FALSE(dmnamegen_Contains("Hello", "LL", false));
    EXPECT_FALSE(dmnamegen_Contains(nullptr, "a", false));
    EXPECT_FALSE(dmnamegen_Contains("a", nullptr, false));
    std::string longText(300, 'a');
    longText += "b";
    EXPECT_FALSE(dmnamegen_Contains(longText.c_str(), "b", false));  // only 255 characters are looked at
}

bool AllLetters(const std::string& s) {
    // The character functions need an unsigned char value; a negative char would be undefined.
    for (char c : s)
        if (!isalpha((unsigned char)c)) return false;
    return true;
}

TEST(NameGen, FilterScramblesWordsToTheNextBlank) {
    // The match is only MORON, but the scramble runs on through ic to the blank, so characters 4
    // to 10 change and the text keeps its length.
    char text[] = "you MORONic bot, hi";
    dmnamegen_FilterText(text);
    std::string s = text;
    EXPECT_EQ(s.substr(0, 4), "you ");
    EXPECT_EQ(s.substr(11), " bot, hi");
    std::string word = s.substr(4, 7);
    EXPECT_TRUE(AllLetters(word));
    for (int i = 0; i < 3; i++) EXPECT_TRUE(isupper((unsigned char)word[i])) << word;  // case kept
    for (int i = 5; i < 7; i++) EXPECT_TRUE(islower((unsigned char)word[i])) << word;

    // Dots between the letters do not hide the word. The nine characters from index 2 to 10 all
    // become letters, the dots too.
    char spaced[] = "a m.o.r.o.n here";
    dmnamegen_FilterText(spaced);
    s = spaced;
    EXPECT_EQ(s.substr(0, 2), "a ");
    EXPECT_EQ(s.substr(11), " here");
    EXPECT_TRUE(AllLetters(s.substr(2, 9))) << s;

    char clean[] = "hello there, good game";
    dmnamegen_FilterText(clean);
    EXPECT_STREQ(clean, "hello there, good game");
    dmnamegen_FilterText(nullptr);
}

}  // namespace
