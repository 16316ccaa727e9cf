// Material variables: named texts that $Name and $(Name) references in shader
// source sections and stage texture names expand to (the shader object
// folders, the texture folder, a team or climate word). Main thread only.
#pragma once

struct Allocator;
struct MaterialEnvironment;
struct Tokenizer;

MaterialEnvironment* matenv_Create(Allocator* allocator);
void matenv_Destroy(MaterialEnvironment* environment);
// False for a null argument or without memory. Names are matched without regard to case.
bool matenv_SetVariable(MaterialEnvironment* environment, const char* name, const char* value);
// The value of the first variable, in list order, whose name begins with the
// length characters given (case-sensitive), or null.
const char* matenv_FindVariable(const MaterialEnvironment* environment, const char* text, int length);
// The value of the variable of exactly that name (any case), or null.
const char* matenv_GetVariable(const MaterialEnvironment* environment, const char* name);
// Expands the one reference that follows a "$" already read from the
// tokenizer into output (room counts the terminator); characters written.
int matenv_ExpandText(const MaterialEnvironment* environment, Tokenizer* tokenizer, char* output, int room);

// The token source of an expansion: the next token, or a step back.
struct TokenizerToken;
struct MatenvTokenSource {
    TokenizerToken* (*next)(void* context);
    void (*unget)(void* context);
    void* context;
};
int matenv_ExpandFrom(const MaterialEnvironment* environment, const MatenvTokenSource* source, char* output, int room);
