// Shader source sections (see matscript.h).
//
// The parser is a table-driven push-down reader: every token is pushed with
// the state it leads to, and the three actions (close a section, close a
// nested brace, clear an annotation) cut the stack back and resume in the
// state of the entry left on top. A "[name]" annotation inside a section
// therefore throws the open section away. Nothing here reports: a source that
// does not parse makes the caller's shader creation fail.
#include "shared/render/matscript.h"

#include <cstring>

#include "shared/core/allocator.h"
#include "shared/core/dwarray.h"
#include "shared/core/file.h"
#include "shared/core/mem.h"
#include "shared/core/tokenizer.h"
#include "shared/render/matenv.h"
#include "shared/render/renderint.h"

namespace {

// Indexed by ShaderSection, as is kHandlers, so a new section must take the same place in the enum
// and both tables. The order also settles abbreviations, because names are matched by prefix and
// the first hit wins.
constexpr const char* kSectionNames[SHADERSECTION_COUNT] = {"vsasm", "psasm", "cg",      "hlsl",
                                                            "vsobj", "psobj", "include", "vertexdesc"};

// Declaration data types, by their Direct3D 8 numbers (the index).
constexpr const char* kVertexTypes[] = {"float1", "float2", "float3", "float4", "color", "ubyte4", "short2", "short4"};

// The token type occupies the top three bits, 1 for a stream and 2 for a register. The low 16 bits
// hold the stream or register number, and a register token keeps its data type from bit 16 up.
constexpr uint32_t kDeclStream = 0x20000000u;
constexpr uint32_t kDeclRegister = 0x40000000u;
constexpr uint32_t kDeclEnd = 0xFFFFFFFFu;

constexpr int kNameSize = 261;  // 260 characters and the terminator
// A compiled shader object is a few kilobytes; anything far larger is no shader.
constexpr int kMaxObjectBytes = 1 << 20;

// Actions are negative so that one test, cell >= 0, tells them from the states 0 to 5.
enum : int {
    ERR = -1,
    ACCEPT = -2,
    CLOSE_SECTION = -3,
    CLOSE_BRACE = -4,
    CLEAR = -5,
};

// Rows are states, columns the MATTOKEN_ classes in enum order. State 0 is top level, 1 follows a
// keyword and waits for "{", 2 is a section body, 3 a nested brace, 4 follows "[" and 5 follows
// the annotation's word or number. The end of the text is accepted in state 0 alone, so an
// unclosed section fails the parse.
constexpr int kTable[6][10] = {
    {1, 0, 0, 0, 0, 0, 0, 0, ACCEPT, 0},          {ERR, 1, 1, ERR, ERR, ERR, 2, ERR, ERR, ERR},
    {2, 2, 2, 2, 4, 2, 3, CLOSE_SECTION, ERR, 2}, {3, 3, 3, 3, 4, 3, 3, CLOSE_BRACE, ERR, 3},
    {ERR, 5, 4, ERR, ERR, ERR, ERR, ERR, ERR, 5}, {ERR, ERR, 5, ERR, ERR, CLEAR, ERR, ERR, ERR, ERR},
};

// In ShaderSection order. The skipped sections still need a handler, since it is the handler that
// takes their entries off the stack.
constexpr MatSectionHandler kHandlers[SHADERSECTION_COUNT] = {
    matscript_SkipSection,         matscript_SkipSection,
    matscript_SkipSection,         matscript_SkipSection,
    matscript_CompileVSObjSection, matscript_CompilePSObjSection,
    matscript_SkipSection,         matscript_CompileVertexDescSection,
};

bool IsPunct(const TokenizerToken* t, char c) {
    return t && t->kind == TOKEN_PUNCTUATION && t->length == 1 && t->start[0] == c;
}
bool IsBlank(const TokenizerToken* t) { return t && t->kind == TOKEN_BLANK; }

// Lets the variable expander read tokens back from the parser's stack as if they came from a
// tokenizer. It reads by position and never changes the stack.
struct StackCursor {
    const MatTokenStack* stack;
    int position;
    int end;
};

TokenizerToken* CursorNext(void* context) {
    auto* c = (StackCursor*)context;
    if (c->position >= c->end) return nullptr;
    return (TokenizerToken*)c->stack->entries[c->position++].token;
}
void CursorUnget(void* context) {
    auto* c = (StackCursor*)context;
    if (c->position > 0) c->position--;
}

// Text beyond 260 characters is dropped without notice and the buffer stays terminated. With 258
// used and 5 to add, 2 are copied.
void Append(char* buffer, int* used, const char* text, int length) {
    int n = length;
    if (*used + n > kNameSize - 1) n = kNameSize - 1 - *used;
    if (n <= 0) return;
    memcpy(buffer + *used, text, (size_t)n);
    *used += n;
    buffer[*used] = 0;
}

}  // namespace

int matscript_ClassifyToken(int kind, const char* text, int length) {
    switch (kind) {
    case TOKEN_WORD:
        // A word counts as a keyword when it is a prefix of a section name, so "vso" stands for
        // vsobj. The length test comes first because a longer word such as "vsobject" must not
        // match.
        for (const char* name : kSectionNames)
            if ((int)strlen(name) >= length && strncmp(name, text, (size_t)length) == 0) return MATTOKEN_KEYWORD;
        return MATTOKEN_WORD;
    case TOKEN_NUMBER: return MATTOKEN_NUMBER;
    case TOKEN_BLANK: return MATTOKEN_OTHER;
    case TOKEN_END: return MATTOKEN_END;
    case TOKEN_PUNCTUATION:
        if (length == 1) switch (text[0]) {
            case '.': return MATTOKEN_DOT;
            case '[': return MATTOKEN_OPEN_BRACKET;
            case ']': return MATTOKEN_CLOSE_BRACKET;
            case '{': return MATTOKEN_OPEN_BRACE;
            case '}': return MATTOKEN_CLOSE_BRACE;
            default: break;
            }
        return MATTOKEN_OTHER;
    default: return -1;
    }
}

// All or nothing: if either variable cannot be set, the half-filled environment is destroyed and
// null returned. On success the caller owns it and must destroy it.
MaterialEnvironment* matscript_CreateShaderEnvironment(Allocator* allocator) {
    MaterialEnvironment* env = matenv_Create(allocator);
    if (env && (!matenv_SetVariable(env, "VSObjDir", "vs") || !matenv_SetVariable(env, "PSObjDir", "ps"))) {
        matenv_Destroy(env);
        return nullptr;
    }
    return env;
}

int matscript_ExpandVariable(const MatTokenStack* stack, int* position, int end, char* output, int room,
                             const MaterialEnvironment* environment) {
    if (!stack || !position) return 0;
    // The end is clamped to the stack count, so the expander cannot run past the entries. The
    // handlers pass their closing brace as the end, which keeps a reference from reading beyond
    // its section.
    StackCursor cursor{stack, *position, end < stack->count ? end : stack->count};
    MatenvTokenSource source{CursorNext, CursorUnget, &cursor};
    int n = matenv_ExpandFrom(environment, &source, output, room);
    *position = cursor.position;
    return n;
}

/*
================
matscript_ParseVertexDescToken

"Stream<n>" or "v<n>=<type>", where the type only has to begin the rest.
================
*/
static bool matscript_ReadDecimal(const char** p, uint32_t* value) {
    const char* s = *p;
    if (*s < '0' || *s > '9') return false;
    uint32_t v = 0;
    while (*s >= '0' && *s <= '9') {
        // Checked before each further digit, so the multiplication cannot overflow: the largest
        // value let through gives 16777215 * 10 + 9, well inside 32 bits. The outputs are written
        // only on success.
        if (v > 0x0FFFFFFu) return false;
        v = v * 10 + (uint32_t)(*s++ - '0');
    }
    *p = s;
    *value = v;
    return true;
}

bool matscript_ParseVertexDescToken(const char* text, uint32_t* token) {
    if (!text || !token) return false;
    uint32_t n;
    if (strncmp(text, "Stream", 6) == 0) {
        const char* p = text + 6;
        // Nothing may follow the number, and it must fit the low 16 bits or it would spill into
        // the fields above. "Stream0" gives 0x20000000.
        if (!matscript_ReadDecimal(&p, &n) || *p || n > 0xFFFF) return false;
        *token = kDeclStream | n;
        return true;
    }
    if (text[0] != 'v') return false;
    const char* p = text + 1;
    if (!matscript_ReadDecimal(&p, &n) || *p != '=' || n > 0xFFFF) return false;
    p++;
    for (uint32_t type = 0; type < sizeof(kVertexTypes) / sizeof(kVertexTypes[0]); type++) {
        // The type's index goes into the token, so "v3=float3" finds index 2 and gives 0x40020003.
        // No type name is a prefix of another, so the order of the tests does not affect the
        // result.
        size_t len = strlen(kVertexTypes[type]);
        if (strncmp(p, kVertexTypes[type], len) == 0) {
            *token = kDeclRegister | (type << 16) | n;
            return true;
        }
    }
    return false;
}

/*
================
Section handlers
================
*/
static void matscript_Cut(MatTokenStack* stack, int keyword) {
    // Only ever shortens the stack; an index outside it changes nothing. Cutting at the keyword
    // removes the keyword too and leaves the entry before it on top, whose state the parser
    // resumes in.
    if (keyword >= 0 && keyword < stack->count) stack->count = keyword;
}

// The first body entry: past the blanks, the "{" and the blanks after it.
static int matscript_BodyStart(const MatTokenStack* stack, int keyword, int close) {
    // An empty body returns close, so the callers' loops do not run.
    int i = keyword + 1;
    while (i < close && IsBlank(stack->entries[i].token)) i++;
    if (i < close && IsPunct(stack->entries[i].token, '{')) i++;
    while (i < close && IsBlank(stack->entries[i].token)) i++;
    return i;
}

// Appends one file's words to whatever the object already holds. A file that is missing, too
// small, too large or not read in full adds nothing, and the caller is not told.
static void matscript_AppendObjectFile(dwArray* object, const char* name) {
    if (!object || !*name || !file_Exists(name)) return;
    int id = file_Open(name, FILE_READ_BINARY);
    if (!id) return;
    int size = file_GetSize(id);
    if (size >= 4 && size <= kMaxObjectBytes) {
        auto* buffer = (uint8_t*)MEM_ALLOC((uint32_t)size, MEMA_TEMPORARY, "inlineBuffer");
        if (buffer) {
            if (file_Read(id, buffer, size) == size) {
                // Little-endian words, decoded in place (each word is read before it is written).
                uint32_t words = (uint32_t)size / 4;
                for (uint32_t w = 0; w < words; w++) {
                    const uint8_t* b = buffer + w * 4;
                    uint32_t v = (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
                    memcpy(buffer + w * 4, &v, 4);
                }
                dwarray_InsertElements(object, object->count, (const uint32_t*)(const void*)buffer, words);
            }
            MEM_FREE(buffer);
        }
    }
    file_Close(id);
}

// Rebuilds each file name from its tokens, since a path is split into words and punctuation.
// Several lines append to the same object in order. With a null object the body is still walked
// and the section still cut from the stack.
static void matscript_CompileObjectSection(Allocator* allocator, dwArray* object, MatTokenStack* stack, int keyword,
                                           int close) {
    MaterialEnvironment* env = matscript_CreateShaderEnvironment(allocator);
    char name[kNameSize] = {0};
    int used = 0;
    for (int i = matscript_BodyStart(stack, keyword, close); i < close; i++) {
        const TokenizerToken* t = stack->entries[i].token;
        if (!t) continue;
        if (t->kind == TOKEN_BLANK) {
            const TokenizerToken* next = i + 1 < close ? stack->entries[i + 1].token : nullptr;
            // Only CR followed by LF ends a name and loads the file. Other blanks are dropped, so
            // they neither end a name nor become part of it, and a last name with no CR LF before
            // the "}" is not loaded.
            if (t->start[0] == '\r' && next && next->length > 0 && next->start[0] == '\n') {
                matscript_AppendObjectFile(object, name);
                used = 0;
                name[0] = 0;
                i++;
            }
            continue;
        }
        // The "$" itself never enters the name. The expansion goes straight into the space left in
        // the buffer, and i is set one short of the next unread token because the loop increments
        // it.
        if (IsPunct(t, '$')) {
            int position = i + 1;
            int n = matscript_ExpandVariable(stack, &position, close, name + used, kNameSize - used, env);
            used += n;
            i = position - 1;
            continue;
        }
        Append(name, &used, t->start, t->length);
    }
    matenv_Destroy(env);
    matscript_Cut(stack, keyword);
}

void matscript_CompileVSObjSection(const MatShaderCores* cores, MatTokenStack* stack, int keyword, int close) {
    if (!cores || !stack) return;
    matscript_CompileObjectSection(cores->allocator, cores->vertex ? cores->vertex->object : nullptr, stack, keyword,
                                   close);
}

void matscript_CompilePSObjSection(const MatShaderCores* cores, MatTokenStack* stack, int keyword, int close) {
    if (!cores || !stack) return;
    matscript_CompileObjectSection(cores->allocator, cores->pixel ? cores->pixel->object : nullptr, stack, keyword,
                                   close);
}

// Works like the object sections, but entries end at ";" and line ends mean nothing. Blanks are
// dropped before parsing, so "v3 = float3;" reaches the entry parser as "v3=float3".
void matscript_CompileVertexDescSection(const MatShaderCores* cores, MatTokenStack* stack, int keyword, int close) {
    if (!cores || !stack) return;
    dwArray* declaration = cores->vertex ? cores->vertex->declaration : nullptr;
    MaterialEnvironment* env = matscript_CreateShaderEnvironment(cores->allocator);
    char entry[kNameSize] = {0};
    int used = 0;
    for (int i = matscript_BodyStart(stack, keyword, close); i < close; i++) {
        const TokenizerToken* t = stack->entries[i].token;
        if (!t || t->kind == TOKEN_BLANK) continue;
        // An entry that does not parse is left out and the following ones still count. Text after
        // the last ";" is never parsed.
        if (IsPunct(t, ';')) {
            uint32_t token;
            if (declaration && matscript_ParseVertexDescToken(entry, &token))
                dwarray_InsertElements(declaration, declaration->count, &token, 1);
            used = 0;
            entry[0] = 0;
            continue;
        }
        if (IsPunct(t, '$')) {
            int position = i + 1;
            used += matscript_ExpandVariable(stack, &position, close, entry + used, kNameSize - used, env);
            i = position - 1;
            continue;
        }
        Append(entry, &used, t->start, t->length);
    }
    // The end token is written even when no entry was valid, so the section always leaves a
    // terminated declaration.
    if (declaration) dwarray_InsertElements(declaration, declaration->count, &kDeclEnd, 1);
    matenv_Destroy(env);
    matscript_Cut(stack, keyword);
}

// The cut is the whole job: without it the section's entries would stay on the stack and the
// parser would resume inside the closed body.
void matscript_SkipSection(const MatShaderCores* cores, MatTokenStack* stack, int keyword, int close) {
    if (stack) matscript_Cut(stack, keyword);
}

/*
================
matscript_CloseSection

The keyword is the first entry below the topmost "{" that is no blank. When
it names no section (words between a keyword and its "{"), the whole open
section goes: everything back to where the parser left the top level.
================
*/
static void matscript_CloseSection(const MatShaderCores* cores, MatTokenStack* stack) {
    // The "}" has just been pushed and is the top entry. Nested braces were cut when they closed,
    // so the topmost "{" is the section's own.
    int close = stack->count - 1;
    int brace = close;
    while (brace >= 0 && !IsPunct(stack->entries[brace].token, '{')) brace--;
    int keyword = brace - 1;
    while (keyword >= 0 && IsBlank(stack->entries[keyword].token)) keyword--;
    if (brace < 0 || keyword < 0) {
        stack->count = 0;
        return;
    }
    const TokenizerToken* k = stack->entries[keyword].token;
    // Same prefix rule as the classifier, first match in table order: "vs" runs the vsasm handler,
    // which skips, while "vso" runs vsobj.
    if (k && k->kind == TOKEN_WORD)
        for (int s = 0; s < SHADERSECTION_COUNT; s++)
            if (strncmp(kSectionNames[s], k->start, (size_t)k->length) == 0 &&
                (int)strlen(kSectionNames[s]) >= k->length) {
                kHandlers[s](cores, stack, keyword, close);
                return;
            }
    // Entries from the keyword up to the "{" carry state 1, so walking back over them finds the
    // keyword. For "vsobj note {" the word before the brace is "note", which names no section, and
    // the cut falls at "vsobj".
    int start = brace - 1;
    while (start > 0 && stack->entries[start - 1].state == 1) start--;
    matscript_Cut(stack, start < 0 ? 0 : start);
}

// An empty stack means top level, which is what an annotation's clear relies on.
static int matscript_TopState(const MatTokenStack* stack) {
    return stack->count > 0 ? stack->entries[stack->count - 1].state : 0;
}

// Handlers run as each section closes, so an error further on returns false but leaves the earlier
// sections' data in the cores.
bool matscript_ParseShaderSource(const MatShaderCores* cores, const char* text, int length) {
    if (!cores || !cores->allocator || !text || length < 0) return false;
    Allocator* allocator = cores->allocator;
    Tokenizer* tokenizer = tokenizer_Create(text, length, allocator);
    if (!tokenizer) return false;
    MatTokenStack stack{};
    stack.capacity = length + 2;  // never more tokens than characters, and the end
    stack.entries = (MatStackEntry*)allocator->alloc(
        allocator, (uint32_t)stack.capacity * (uint32_t)sizeof(MatStackEntry), 0, "tableState");
    bool accepted = false;
    int state = 0;
    while (stack.entries) {
        const TokenizerToken* t = tokenizer_NextToken(tokenizer);
        int cls = t ? matscript_ClassifyToken(t->kind, t->start, t->length) : MATTOKEN_END;
        // Ignored kinds are not pushed and leave the state as it is.
        if (cls < 0) continue;
        int cell = kTable[state][cls];
        if (cell == ERR) break;
        if (cell == ACCEPT) {
            accepted = true;
            break;
        }
        if (stack.count >= stack.capacity) break;
        // An action's token is pushed under the current state, so that the closing "}" is on the
        // stack when the section's handler is given its index.
        stack.entries[stack.count++] = MatStackEntry{cell >= 0 ? cell : state, t};
        if (cell >= 0) {
            state = cell;
            continue;
        }
        if (cell == CLOSE_SECTION) {
            matscript_CloseSection(cores, &stack);
        } else if (cell == CLOSE_BRACE) {
            // Cuts the nested group with both its braces, so its contents never reach a handler:
            // "{ a { b } c }" arrives without "{ b }". The entry then on top has state 3 if
            // another nested brace is open, otherwise 2.
            int i = stack.count - 1;
            while (i >= 0 && !IsPunct(stack.entries[i].token, '{')) i--;
            stack.count = i < 0 ? 0 : i;
        } else {
            stack.count = 0;
        }
        state = matscript_TopState(&stack);
    }
    if (stack.entries) allocator->free(allocator, stack.entries);
    // Destroyed after the parse is over, because the stack entries point at the tokenizer's tokens
    // and the handlers read them.
    tokenizer_Destroy(tokenizer);
    return accepted;
}
