// Tokenizer: splits a text into words, numbers, single punctuation
// characters, single blanks and an end token, read one by one with one
// step back. The material library and scene script readers parse with it.
#pragma once
#include <cstdint>

struct Allocator;

enum : int {
    TOKEN_WORD = 1,         // a letter, then letters and digits
    TOKEN_NUMBER = 2,       // a digit, then digits and letters
    TOKEN_PUNCTUATION = 3,  // one punctuation character
    TOKEN_BLANK = 4,        // one white-space character
    TOKEN_END = 5,          // end of the text, length 0
};

struct TokenizerToken {
    const char* start;  // into the tokenizer's private copy
    int length;
    int kind;
};

struct Tokenizer;

// A tokenizer over a private copy of the first length characters (fewer
// when the text ends sooner); null without an allocator or memory.
Tokenizer* tokenizer_Create(const char* text, int length, Allocator* allocator);
void tokenizer_Destroy(Tokenizer* tokenizer);

// The next token; null at the end, for null, or when the token room (one
// per character) is used up. Tokens stay valid until tokenizer_Destroy.
TokenizerToken* tokenizer_NextToken(Tokenizer* tokenizer);
void tokenizer_UngetToken(Tokenizer* tokenizer);
bool tokenizer_SkipToKind(Tokenizer* tokenizer, int kind);
bool tokenizer_SkipToText(Tokenizer* tokenizer, const char* text);
int tokenizer_GetTokenCount(const Tokenizer* tokenizer);

int tokenizer_GetKind(const TokenizerToken* token);
const char* tokenizer_GetStart(const TokenizerToken* token);
int tokenizer_GetLength(const TokenizerToken* token);

// The token's characters equal the text's first as many, ignoring case.
bool tokenizer_TokenIs(const TokenizerToken* token, const char* text);
// Copies the token into buffer, whose size counts the terminator; returns
// the characters copied (the token length for a null buffer).
int tokenizer_CopyText(const TokenizerToken* token, char* buffer, int size);
