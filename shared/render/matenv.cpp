// Material variables (see matenv.h). A variable holds its name and value in
// one allocation with room to spare, so that setting a value that fits keeps
// the record; the list key is the name's hash.
#include "shared/render/matenv.h"

#include <cstring>

#include "shared/core/allocator.h"
#include "shared/core/tokenizer.h"
#include "shared/data/resourcelist.h"

// Keeps named texts for materials and writes them out in place of $Name references. Setting a
// variable stores one record in a list keyed by name. Expansion pulls tokens through a pair of
// callbacks, looks a word up by prefix and copies the value, or the word itself, into a bounded
// buffer. Exact lookups use the list's key, while prefix lookups walk the records in list order.
// The values handed out point into the records, so setting the same variable again can overwrite
// or free them.
struct MaterialEnvironment {
    ResourceList* variables;
    Allocator* allocator;
};

namespace {
struct MatVariable {
    uint32_t capacity;  // name length + value length + 2 when made
    char* name;
    char* value;
    // followed by the texts
};
constexpr int kListSize = 5;
}  // namespace

MaterialEnvironment* matenv_Create(Allocator* allocator) {
    if (!allocator || !allocator->get) return nullptr;
    // What get returns is kept in the environment and makes and frees the records, so both ends
    // use the same allocator.
    Allocator* a = allocator->get(allocator);
    if (!a || !a->alloc) return nullptr;
    auto* env = (MaterialEnvironment*)a->alloc(a, sizeof(MaterialEnvironment), 0, "environment");
    if (!env) return nullptr;
    env->allocator = a;
    env->variables = resourcelist_Create(kListSize);
    if (!env->variables) {
        a->free(a, env);
        return nullptr;
    }
    return env;
}

void matenv_Destroy(MaterialEnvironment* env) {
    if (!env) return;
    Allocator* a = env->allocator;
    // Runs from the last index down, so a removal does not shift entries still to be visited. The
    // records come from the allocator, so they are freed here while the list can still be read.
    for (int i = resourcelist_GetCount(env->variables) - 1; i >= 0; i--)
        a->free(a, resourcelist_RemoveAt(env->variables, i));
    resourcelist_Destroy(env->variables);
    a->free(a, env);
}

bool matenv_SetVariable(MaterialEnvironment* env, const char* name, const char* value) {
    if (!env || !name || !value || !*name) return false;
    size_t nameLength = strlen(name), valueLength = strlen(value);
    // Keeps the sum far below 32 bits, so neither need nor the allocation size can wrap.
    if (nameLength + valueLength > 0xFFFF) return false;
    // The 2 counts both terminators: "team" and "blue" need 4 + 4 + 2 = 10 bytes, so a later "red"
    // (9) reuses the record and "green" (11) replaces it.
    uint32_t need = (uint32_t)(nameLength + valueLength + 2);
    auto* v = (MatVariable*)resourcelist_Find(env->variables, name);
    if (v && need > v->capacity) {
        // Unlinked before it is freed, so the list keeps no pointer to a dead record.
        resourcelist_Remove(env->variables, name);
        env->allocator->free(env->allocator, v);
        v = nullptr;
    }
    bool fresh = !v;
    if (fresh) {
        v = (MatVariable*)env->allocator->alloc(env->allocator, (uint32_t)sizeof(MatVariable) + need, 0,
                                                "materiEnviVar");
        if (!v) return false;
        v->capacity = need;
    }
    // Set on reuse as well, because the value starts right after the name's terminator. The stored
    // name takes the letter case of the latest call.
    v->name = (char*)(v + 1);
    memcpy(v->name, name, nameLength + 1);
    v->value = v->name + nameLength + 1;
    memcpy(v->value, value, valueLength + 1);
    // A new record joins the list once its texts are complete; a reused one is already there. If
    // the list refuses it, nothing else owns the record, so it is freed here.
    if (fresh && !resourcelist_Add(env->variables, name, v)) {
        env->allocator->free(env->allocator, v);
        return false;
    }
    return true;
}

const char* matenv_FindVariable(const MaterialEnvironment* env, const char* text, int length) {
    if (!env || !text || length <= 0) return nullptr;
    int count = resourcelist_GetCount(env->variables);
    for (int i = 0; i < count; i++) {
        auto* v = (const MatVariable*)resourcelist_GetAt(env->variables, i);
        // The text needs no terminator, since at most length characters are compared: "te" with
        // length 2 finds "team".
        if (v && strlen(v->name) >= (size_t)length && strncmp(v->name, text, (size_t)length) == 0) return v->value;
    }
    return nullptr;
}

const char* matenv_GetVariable(const MaterialEnvironment* env, const char* name) {
    if (!env || !name) return nullptr;
    auto* v = (const MatVariable*)resourcelist_Find(env->variables, name);
    return v ? v->value : nullptr;
}

// Copies what fits and returns the new end. With room 8, used 5 and length 4, n is cut to 7 - 5 =
// 2, used becomes 7 and the terminator lands on output[7].
static int matenv_Append(char* output, int room, int used, const char* text, int length) {
    if (!output || room <= 0) return used;
    int n = length;
    if (used + n > room - 1) n = room - 1 - used;
    if (n > 0) memcpy(output + used, text, (size_t)n);
    if (n > 0) used += n;
    output[used] = 0;
    return used;
}

/*
================
matenv_ExpandFrom

$Name or $(Name): the name's characters are a prefix of a variable's name;
an unknown name (or a token that is no word) is copied as it stands. What
follows the name: ")" is eaten, other punctuation is given back, a word,
number or blank is eaten.
================
*/
int matenv_ExpandFrom(const MaterialEnvironment* env, const MatenvTokenSource* source, char* output, int room) {
    if (!source || !output || room <= 0) return 0;
    output[0] = 0;
    TokenizerToken* t = source->next(source->context);
    if (!t) return 0;
    // The bracket is dropped before the name is read, so an unknown $(Foo) gives Foo without
    // brackets.
    if (t->kind == TOKEN_PUNCTUATION && t->length == 1 && t->start[0] == '(') {
        t = source->next(source->context);
        if (!t) return 0;
    }
    // The end token goes back so that the next reader still meets it.
    if (t->kind == TOKEN_END) {
        source->unget(source->context);
        return 0;
    }
    if (t->kind != TOKEN_WORD) return matenv_Append(output, room, 0, t->start, t->length);
    const char* value = matenv_FindVariable(env, t->start, t->length);
    int used = value ? matenv_Append(output, room, 0, value, (int)strlen(value))
                     : matenv_Append(output, room, 0, t->start, t->length);
    // Asked for after the text has been copied out, so t is not needed past this point.
    TokenizerToken* after = source->next(source->context);
    if (after) {
        if (after->kind == TOKEN_PUNCTUATION) {
            if (!(after->length == 1 && after->start[0] == ')')) source->unget(source->context);
        } else if (after->kind == TOKEN_END) {
            source->unget(source->context);
        }
    }
    return used;
}

static TokenizerToken* matenv_TokenizerNext(void* context) { return tokenizer_NextToken((Tokenizer*)context); }
static void matenv_TokenizerUnget(void* context) { tokenizer_UngetToken((Tokenizer*)context); }

int matenv_ExpandText(const MaterialEnvironment* env, Tokenizer* tokenizer, char* output, int room) {
    if (!tokenizer) return 0;
    MatenvTokenSource source{matenv_TokenizerNext, matenv_TokenizerUnget, tokenizer};
    return matenv_ExpandFrom(env, &source, output, room);
}
