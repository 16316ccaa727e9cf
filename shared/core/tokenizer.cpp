// Tokenizer.
//
// One block from the caller's allocator holds the record, a private copy of
// the text and room for one token per character. Tokens come from a small
// state table over five character classes. A character the runtime puts in
// no class (a control character that is not white space, or a byte the
// current code page leaves unclassified) counts as punctuation, so it
// becomes a token of its own and ends a word or number.
#include "shared/core/tokenizer.h"
#include <strings.h>
#include <cctype>
#include <cstddef>
#include <cstring>
#include "shared/core/allocator.h"

struct Tokenizer {
    Allocator* allocator;
    TokenizerToken* tokens;
    int count;     // tokens read, re-reads after an unget included
    int used;      // token entries filled
    int capacity;  // characters of the text: one token each at most
    const char* text;
    const char* position;  // null once the end token has been read
    char terminator;
    bool reread;  // the next read refills the most recent entry
};

enum : int { CLASS_LETTER, CLASS_DIGIT, CLASS_SPACE, CLASS_PUNCT, CLASS_END };

struct TokenizerCell {
    int8_t next;  // >= 0 next state; -2 token done; -3 end of text
    int8_t kind;
};

static constexpr int STATE_DONE = -2;
static constexpr int STATE_END = -3;

static constexpr TokenizerCell tokenizer_table[5][5] = {
    /* start       */ {{1, 0}, {2, 0}, {4, 0}, {3, 0}, {STATE_END, TOKEN_END}},
    /* in word     */ {{1, 0}, {1, 0}, {STATE_DONE, TOKEN_WORD}, {STATE_DONE, TOKEN_WORD}, {STATE_DONE, TOKEN_WORD}},
    /* in number   */
    {{2, 0}, {2, 0}, {STATE_DONE, TOKEN_NUMBER}, {STATE_DONE, TOKEN_NUMBER}, {STATE_DONE, TOKEN_NUMBER}},
    /* punctuation */
    {{STATE_DONE, TOKEN_PUNCTUATION},
     {STATE_DONE, TOKEN_PUNCTUATION},
     {STATE_DONE, TOKEN_PUNCTUATION},
     {STATE_DONE, TOKEN_PUNCTUATION},
     {STATE_DONE, TOKEN_PUNCTUATION}},
    /* blank       */
    {{STATE_DONE, TOKEN_BLANK},
     {STATE_DONE, TOKEN_BLANK},
     {STATE_DONE, TOKEN_BLANK},
     {STATE_DONE, TOKEN_BLANK},
     {STATE_DONE, TOKEN_BLANK}},
};

static int tokenizer_Classify(const Tokenizer* t, char c) {
    unsigned char u = (unsigned char)c;
    if (c == t->terminator) return CLASS_END;
    if (isalpha(u)) return CLASS_LETTER;
    if (isdigit(u)) return CLASS_DIGIT;
    if (isspace(u)) return CLASS_SPACE;
    return CLASS_PUNCT;  // punctuation, and whatever has no class
}

Tokenizer* tokenizer_Create(const char* text, int length, Allocator* allocator) {
    if (!allocator || !allocator->get) return nullptr;
    Allocator* a = allocator->get(allocator);
    if (!a || !a->alloc) return nullptr;
    // Never read past the caller's text, whatever length was claimed.
    size_t n = (text && length > 0) ? strnlen(text, (size_t)length) : 0;
    size_t recordSize = (sizeof(Tokenizer) + alignof(TokenizerToken) - 1) & ~(alignof(TokenizerToken) - 1);
    uint64_t total = (uint64_t)recordSize + n * sizeof(TokenizerToken) + n + 1;
    if (total > 0x7FFFFFFFu) return nullptr;
    uint8_t* block = (uint8_t*)a->alloc(a, (uint32_t)total, 0, "Tokenizer");
    if (!block) return nullptr;
    Tokenizer* t = (Tokenizer*)block;
    t->allocator = a;
    t->tokens = (TokenizerToken*)(block + recordSize);
    t->count = 0;
    t->used = 0;
    t->capacity = (int)n;
    char* copy = (char*)(t->tokens + n);
    if (n) memcpy(copy, text, n);
    copy[n] = 0;
    t->text = copy;
    t->position = copy;
    t->terminator = 0;
    t->reread = false;
    return t;
}

void tokenizer_Destroy(Tokenizer* tokenizer) {
    if (tokenizer) tokenizer->allocator->free(tokenizer->allocator, tokenizer);
}

TokenizerToken* tokenizer_NextToken(Tokenizer* t) {
    if (!t || !t->position) return nullptr;
    TokenizerToken* token;
    if (t->reread) {
        // After an unget the same characters are read again; they fill the
        // entry they came from, so stepping back costs no token room.
        token = &t->tokens[t->used - 1];
        t->reread = false;
    } else {
        if (t->used >= t->capacity) return nullptr;
        token = &t->tokens[t->used++];
    }
    const char* p = t->position;
    token->start = p;
    token->length = 0;
    TokenizerCell cell = tokenizer_table[0][tokenizer_Classify(t, *p)];
    int state = cell.next;
    token->kind = cell.kind;
    while (state >= 0) {
        token->length++;
        p++;
        cell = tokenizer_table[state][tokenizer_Classify(t, *p)];
        state = cell.next;
        token->kind = cell.kind;
    }
    t->position = state == STATE_END ? nullptr : p;
    t->count++;
    return token;
}

void tokenizer_UngetToken(Tokenizer* t) {
    // Once the end was read, and a second time in a row, there is nothing
    // to step back over.
    if (!t || !t->position || t->used == 0 || t->reread) return;
    t->position = t->tokens[t->used - 1].start;
    t->reread = true;
}

bool tokenizer_SkipToKind(Tokenizer* t, int kind) {
    while (TokenizerToken* token = tokenizer_NextToken(t)) {
        if (token->kind == kind) {
            tokenizer_UngetToken(t);
            return true;
        }
    }
    return false;
}

bool tokenizer_SkipToText(Tokenizer* t, const char* text) {
    while (TokenizerToken* token = tokenizer_NextToken(t)) {
        if (tokenizer_TokenIs(token, text)) {
            tokenizer_UngetToken(t);
            return true;
        }
    }
    return false;
}

int tokenizer_GetTokenCount(const Tokenizer* t) { return t ? t->count : 0; }
int tokenizer_GetKind(const TokenizerToken* token) { return token ? token->kind : 0; }
const char* tokenizer_GetStart(const TokenizerToken* token) { return token ? token->start : nullptr; }
int tokenizer_GetLength(const TokenizerToken* token) { return token ? token->length : 0; }

bool tokenizer_TokenIs(const TokenizerToken* token, const char* text) {
    if (!token || !text) return false;
    // The end token has no characters; it is no match for a real text.
    if (token->length == 0) return text[0] == 0;
    return strncasecmp(token->start, text, (size_t)token->length) == 0;
}

int tokenizer_CopyText(const TokenizerToken* token, char* buffer, int size) {
    if (!token) return 0;
    if (!buffer) return token->length;
    if (size <= 0) return 0;
    int n = token->length < size - 1 ? token->length : size - 1;
    memcpy(buffer, token->start, (size_t)n);
    buffer[n] = 0;
    return n;
}
