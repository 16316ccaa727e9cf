/*
 * Runs the tokenizer over short texts and checks what comes out, how reading steps back or skips
 * ahead, and how token text is compared and copied. A test creates a tokenizer on an allocator,
 * pulls tokens until nullptr comes back and destroys it. The text's length also sets the room for
 * tokens, one for each character, so the end token appears only when the text splits into fewer
 * tokens than it has characters.
 */
#include "shared/core/tokenizer.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "shared/core/allocator.h"

namespace {

// A copy of a token's kind and text that outlives the tokenizer and can be compared as a whole.
struct Tok {
    int kind;
    std::string text;
    bool operator==(const Tok& o) const { return kind == o.kind && text == o.text; }
};
// Lets a failed comparison print readable tokens instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Tok& t) { return os << t.kind << ":'" << t.text << "'"; }

// Reads a text to its end and returns copies of its tokens. Creation has to succeed even for null
// text or a negative length; such input just yields no tokens.
std::vector<Tok> All(const char* text, int length) {
    Tokenizer* t = tokenizer_Create(text, length, &allocator_Default);
    EXPECT_NE(t, nullptr);
    std::vector<Tok> out;
    while (TokenizerToken* token = tokenizer_NextToken(t))
        out.push_back({tokenizer_GetKind(token), std::string(tokenizer_GetStart(token), tokenizer_GetLength(token))});
    // The count includes the end token whenever there was room for it.
    EXPECT_EQ(tokenizer_GetTokenCount(t), (int)out.size());
    tokenizer_Destroy(t);
    return out;
}
std::vector<Tok> All(const char* text) { return All(text, (int)strlen(text)); }

constexpr int W = TOKEN_WORD, N = TOKEN_NUMBER, P = TOKEN_PUNCTUATION, B = TOKEN_BLANK, E = TOKEN_END;

TEST(Tokenizer, SplitsTextIntoTheFiveKinds) {
    // A word takes in the digits that follow it and a number the letters that follow it: "abc12
    // 12ab" gives one word, a blank and one number. Each blank is a token of its own, and an
    // underscore is punctuation, so Rock_1 splits into three tokens.
    struct Case {
        const char* text;
        std::vector<Tok> tokens;
    } cases[] = {
        {"", {}},  // no room for any token, not even the end
        {"ab", {{W, "ab"}, {E, ""}}},
        {"a,b", {{W, "a"}, {P, ","}, {W, "b"}}},  // room for three: the end token does not fit
        {"a b", {{W, "a"}, {B, " "}, {W, "b"}}},
        {"abc12 12ab", {{W, "abc12"}, {B, " "}, {N, "12ab"}, {E, ""}}},
        {"x   y", {{W, "x"}, {B, " "}, {B, " "}, {B, " "}, {W, "y"}}},
        {"n=42;\r\n", {{W, "n"}, {P, "="}, {N, "42"}, {P, ";"}, {B, "\r"}, {B, "\n"}, {E, ""}}},
        {"((7))", {{P, "("}, {P, "("}, {N, "7"}, {P, ")"}, {P, ")"}}},
        {"Material \"Rock_1\" {",
         {{W, "Material"},
          {B, " "},
          {P, "\""},
          {W, "Rock"},
          {P, "_"},
          {N, "1"},
          {P, "\""},
          {B, " "},
          {P, "{"},
          {E, ""}}},
        // Characters of no class become punctuation and end a word.
        {"ab\x01"
         "cd\x7f",
         {{W, "ab"}, {P, "\x01"}, {W, "cd"}, {P, "\x7f"}, {E, ""}}},
        {"\xe9t\xe9 ok", {{P, "\xe9"}, {W, "t"}, {P, "\xe9"}, {B, " "}, {W, "ok"}, {E, ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(All(c.text), c.tokens);
    }
}

TEST(Tokenizer, LengthLimitsTheTextAndNeverReadsPastItsEnd) {
    EXPECT_EQ(All("ab cd", 2), (std::vector<Tok>{{W, "ab"}, {E, ""}}));
    // A length beyond the text's terminator stops at the terminator.
    std::vector<char> text = {'h', 'i', 0};
    // The vector holds just three bytes, so going by the length of 1000 would read outside it. The
    // large length does leave room for the end token.
    EXPECT_EQ(All(text.data(), 1000), (std::vector<Tok>{{W, "hi"}, {E, ""}}));
    EXPECT_EQ(All(nullptr, 5), std::vector<Tok>{});
    EXPECT_EQ(All("abc", -1), std::vector<Tok>{});
}

TEST(Tokenizer, NullArgumentsAnswerNothing) {
    EXPECT_EQ(tokenizer_Create("a", 1, nullptr), nullptr);
    Allocator broken = allocator_Default;
    // Creation asks the allocator's get for the allocator to use and gives up when that answers
    // null.
    broken.get = [](Allocator*) -> Allocator* { return nullptr; };
    EXPECT_EQ(tokenizer_Create("a", 1, &broken), nullptr);
    Allocator empty = allocator_Default;
    // Here get works but the allocation fails, which must also end in a null tokenizer.
    empty.alloc = [](Allocator*, uint32_t, uint32_t, const char*) -> void* { return nullptr; };
    EXPECT_EQ(tokenizer_Create("a", 1, &empty), nullptr);
    EXPECT_EQ(tokenizer_NextToken(nullptr), nullptr);
    tokenizer_UngetToken(nullptr);
    tokenizer_Destroy(nullptr);
    EXPECT_FALSE(tokenizer_SkipToKind(nullptr, W));
    EXPECT_FALSE(tokenizer_SkipToText(nullptr, "a"));
    EXPECT_EQ(tokenizer_GetTokenCount(nullptr), 0);
    EXPECT_EQ(tokenizer_GetKind(nullptr), 0);
    EXPECT_EQ(tokenizer_GetStart(nullptr), nullptr);
    EXPECT_EQ(tokenizer_GetLength(nullptr), 0);
    EXPECT_FALSE(tokenizer_TokenIs(nullptr, "a"));
    EXPECT_EQ(tokenizer_CopyText(nullptr, nullptr, 0), 0);
}

TEST(Tokenizer, TheBlockComesFromTheGivenAllocator) {
    // Static, because a lambda that has to convert to a plain function pointer can't capture
    // locals.
    static int allocs, frees;
    static const char* tag;
    // Resets the counters explicitly, as statics keep their values if the test is repeated in one
    // process.
    allocs = frees = 0;
    Allocator counting = allocator_Default;
    counting.alloc = [](Allocator* self, uint32_t size, uint32_t flags, const char* t) {
        allocs++;
        tag = t;
        return allocator_Alloc(self, size, flags, t);
    };
    counting.free = [](Allocator* self, void* p) {
        frees++;
        allocator_Free(self, p);
    };
    Tokenizer* t = tokenizer_Create("one two", 7, &counting);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(tag, "Tokenizer");
    while (tokenizer_NextToken(t)) {}
    tokenizer_Destroy(t);
    // Reading every token and destroying the tokenizer must cost a single allocation and a single
    // free, so the tokens have to live in the tokenizer's own block.
    EXPECT_EQ(allocs, 1);
    EXPECT_EQ(frees, 1);
}

TEST(Tokenizer, UngetReadsTheSameTokenAgain) {
    Tokenizer* t = tokenizer_Create("ab,cd", 5, &allocator_Default);
    TokenizerToken* first = tokenizer_NextToken(t);
    TokenizerToken* comma = tokenizer_NextToken(t);
    ASSERT_EQ(tokenizer_GetKind(comma), P);
    tokenizer_UngetToken(t);
    tokenizer_UngetToken(t);  // a second step back stays at the comma
    TokenizerToken* again = tokenizer_NextToken(t);
    // Equal start pointers show that the same place in the text was read, not merely another
    // comma.
    EXPECT_EQ(tokenizer_GetStart(again), tokenizer_GetStart(comma));
    EXPECT_EQ(tokenizer_GetKind(again), P);
    // The three reads are ab, the comma and the comma again.
    EXPECT_EQ(tokenizer_GetTokenCount(t), 3) << "a re-read counts as a token read";
    EXPECT_EQ(tokenizer_GetLength(first), 2) << "earlier tokens stay as they were";
    TokenizerToken* word = tokenizer_NextToken(t);
    EXPECT_TRUE(tokenizer_TokenIs(word, "cd"));
    TokenizerToken* end = tokenizer_NextToken(t);
    EXPECT_EQ(tokenizer_GetKind(end), E);
    tokenizer_UngetToken(t);  // after the end nothing moves
    EXPECT_EQ(tokenizer_NextToken(t), nullptr);
    tokenizer_Destroy(t);
}

// Each case skips in a new tokenizer, then reads once more to see that the found token is what
// comes next. When nothing is found, the position afterwards is not checked.
TEST(Tokenizer, SkipLeavesTheFoundTokenUnread) {
    // Short texts included: stepping back must not cost the found token its room.
    struct Case {
        const char* text;
        int kind;
        const char* skipText;
        bool found;
        // Left empty, with kind 0, where a successful skip must leave nothing more to read.
        Tok next;
    } cases[] = {
        {"a", W, nullptr, true, {W, "a"}},
        {"x = 12;", N, nullptr, true, {N, "12"}},
        {"a,b", E, nullptr, false, {}},     // the room runs out before the end token
        {"x = 12;", E, nullptr, true, {}},  // the end token, once read, stays read
        {"name Rock", 0, "ROCK", true, {W, "Rock"}},
        {"name Rock", 0, "rocky", true, {W, "Rock"}},  // the text only has to begin with the token
        {"name Rock", 0, "stone", false, {}},
        {"a b c d e", 0, "zz", false, {}},  // the end token matches no text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + (c.skipText ? c.skipText : std::to_string(c.kind)));
        Tokenizer* t = tokenizer_Create(c.text, (int)strlen(c.text), &allocator_Default);
        // A case with a skipText searches by text and ignores its kind; the others search by kind.
        bool found = c.skipText ? tokenizer_SkipToText(t, c.skipText) : tokenizer_SkipToKind(t, c.kind);
        EXPECT_EQ(found, c.found);
        if (c.found && c.next.kind == 0) {
            EXPECT_EQ(tokenizer_NextToken(t), nullptr);
        } else if (c.found) {
            TokenizerToken* token = tokenizer_NextToken(t);
            ASSERT_NE(token, nullptr);
            EXPECT_EQ(tokenizer_GetKind(token), c.next.kind);
            EXPECT_EQ(std::string(tokenizer_GetStart(token), tokenizer_GetLength(token)), c.next.text);
        }
        tokenizer_Destroy(t);
    }
}

TEST(Tokenizer, TokenIsComparesTheTokensLengthWithoutCase) {
    Tokenizer* t = tokenizer_Create("ab", 2, &allocator_Default);
    TokenizerToken* ab = tokenizer_NextToken(t);
    // Only the token's two characters are compared, so the longer "abc" matches. The shorter "a"
    // below fails, because its terminator stands where the token has a b.
    EXPECT_TRUE(tokenizer_TokenIs(ab, "abc"));
    EXPECT_TRUE(tokenizer_TokenIs(ab, "AB"));
    EXPECT_FALSE(tokenizer_TokenIs(ab, "a"));
    EXPECT_FALSE(tokenizer_TokenIs(ab, ""));
    EXPECT_FALSE(tokenizer_TokenIs(ab, nullptr));
    TokenizerToken* end = tokenizer_NextToken(t);
    // The end token has length 0, and comparing zero characters would match any text. It must
    // match the empty text alone.
    EXPECT_FALSE(tokenizer_TokenIs(end, "ab"));
    EXPECT_TRUE(tokenizer_TokenIs(end, ""));
    tokenizer_Destroy(t);
}

// The size is the whole buffer's, terminator included, while the result counts characters without
// it: size 5 copies the four characters "hell" and returns 4.
TEST(Tokenizer, CopyTextSizeCountsTheTerminator) {
    Tokenizer* t = tokenizer_Create("hello", 5, &allocator_Default);
    TokenizerToken* token = tokenizer_NextToken(t);
    struct Case {
        int size;
        int copied;
        const char* text;
    } cases[] = {{1, 0, ""}, {2, 1, "h"}, {5, 4, "hell"}, {6, 5, "hello"}, {100, 5, "hello"}};
    for (const Case& c : cases) {
        char buffer[8];
        // The filler makes a byte written beyond the allowed size show up.
        memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(tokenizer_CopyText(token, buffer, c.size), c.copied);
        EXPECT_STREQ(buffer, c.text);
        // Size 100 is larger than the real buffer, so there is no byte at that index to check. The
        // copy itself fits, as it ends after five characters and the terminator.
        if (c.size < (int)sizeof buffer) {
            EXPECT_EQ(buffer[c.size], '#') << "wrote past size";
        }
    }
    char untouched = '#';
    // With size 0 there is no room even for the terminator, so nothing may be written.
    EXPECT_EQ(tokenizer_CopyText(token, &untouched, 0), 0);
    EXPECT_EQ(untouched, '#');
    // Without a buffer the answer is the token's full length whatever the size, so a caller needs
    // one byte more than this.
    EXPECT_EQ(tokenizer_CopyText(token, nullptr, 3), 5);
    tokenizer_Destroy(t);
}

}  // namespace
