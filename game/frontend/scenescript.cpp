/*
scenescript.cpp

The menu scene's script reader (see scenescript.h).

Keywords are compared without regard to case and a word stands for every
keyword it begins, so "Add" is AddModel (the first block keyword starting
with it) and, inside BindAnimation, "AssetName" is AssetNameName. In the
BindAnimation, PSystem and SetModelBehavior blocks a word applies to every
specifier it begins; elsewhere only to the first.

A value the reader cannot take (no number where one is needed, a number
out of range, an unclosed quote) is reported with the script and line and
leaves its field as it was; an unknown word skips the rest of its line,
and an unknown block at the top skips its braces as well, so the blocks
after it still load.
*/
#include "game/frontend/scenescript.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "shared/core/allocator.h"
#include "shared/core/error.h"
#include "shared/core/str.h"
#include "shared/core/tokenizer.h"

namespace {

constexpr const char* kCaption = "Frontend Warning";

enum : int { KIND_TEXT, KIND_NUMBER, KIND_FLAG, KIND_LIST, KIND_SUBBLOCK };

enum : int {
    F_NAME,
    F_FILE,
    F_ASSET,
    F_MASTER,
    F_MASTER_JOINT,
    F_SLAVE_JOINT,
    F_DBID,
    F_SCALE,
    F_MATERIAL,
    F_VERTEX_COLOR,
    F_CASTS,
    F_RECEIVES,
    F_LIGHT_SOURCE,
    F_REFLECTION,
    F_MODEL,
    F_ID,
    F_PSYSTEM,
    F_JOINT,
    F_EMIT_LIGHT,
    F_ACTIVATE,
    F_DEFAULT,
    F_IDLES,
};

struct Specifier {
    const char* key;
    int kind;
    int field;
    int size;  // text fields
};

constexpr Specifier kAddModel[] = {
    {"Name", KIND_TEXT, F_NAME, SCENESCRIPT_NAME_SIZE},
    {"FileName", KIND_TEXT, F_FILE, SCENESCRIPT_PATH_SIZE},
    {"AssetName", KIND_TEXT, F_ASSET, SCENESCRIPT_NAME_SIZE},
    {"MasterModel", KIND_TEXT, F_MASTER, SCENESCRIPT_NAME_SIZE},
    {"MasterJoint", KIND_TEXT, F_MASTER_JOINT, SCENESCRIPT_NAME_SIZE},
    {"SlaveJoint", KIND_TEXT, F_SLAVE_JOINT, SCENESCRIPT_NAME_SIZE},
    {"DBID", KIND_NUMBER, F_DBID, 0},
    {"Scale", KIND_NUMBER, F_SCALE, 0},
    {"MaterialName", KIND_TEXT, F_MATERIAL, SCENESCRIPT_NAME_SIZE},
    {"UseVertexColor", KIND_FLAG, F_VERTEX_COLOR, 0},
    {"CastsShadow", KIND_FLAG, F_CASTS, 0},
    {"ReceivesShadows", KIND_FLAG, F_RECEIVES, 0},
    {"LightSource", KIND_FLAG, F_LIGHT_SOURCE, 0},
    {"Reflection", KIND_FLAG, F_REFLECTION, 0},
};
constexpr Specifier kBindAnimation[] = {
    {"Model", KIND_TEXT, F_MODEL, SCENESCRIPT_PATH_SIZE},
    {"ID", KIND_NUMBER, F_ID, 0},
    {"FileName", KIND_TEXT, F_FILE, SCENESCRIPT_PATH_SIZE},
    {"AssetNameName", KIND_TEXT, F_ASSET, SCENESCRIPT_NAME_SIZE},
    {"PSystem", KIND_SUBBLOCK, F_PSYSTEM, 0},
};
constexpr Specifier kPSystem[] = {
    {"JointName", KIND_TEXT, F_JOINT, SCENESCRIPT_NAME_SIZE},
    {"FileName", KIND_TEXT, F_FILE, SCENESCRIPT_PATH_SIZE},
    {"EmitLight", KIND_FLAG, F_EMIT_LIGHT, 0},
};
constexpr Specifier kAddCamera[] = {
    {"Name", KIND_TEXT, F_NAME, SCENESCRIPT_NAME_SIZE},
    {"FileName", KIND_TEXT, F_FILE, SCENESCRIPT_PATH_SIZE},
    {"AssetName", KIND_TEXT, F_ASSET, SCENESCRIPT_NAME_SIZE},
    {"Activate", KIND_FLAG, F_ACTIVATE, 0},
};
constexpr Specifier kAddLight[] = {
    {"FileName", KIND_TEXT, F_FILE, SCENESCRIPT_PATH_SIZE},
    {"AssetName", KIND_TEXT, F_ASSET, SCENESCRIPT_NAME_SIZE},
    {"Activate", KIND_FLAG, F_ACTIVATE, 0},
};
constexpr Specifier kSetModelBehavior[] = {
    {"Model", KIND_TEXT, F_MODEL, SCENESCRIPT_NAME_SIZE},
    {"DefaultAnim", KIND_NUMBER, F_DEFAULT, 0},
    {"RandomCycleAnims", KIND_LIST, F_IDLES, 0},
};

struct BlockTable {
    const char* keyword;
    const char* reportName;  // as the unknown-specifier report names the block
    const Specifier* specifiers;
    int count;
    bool everyMatch;
};

// In the order a shortened word picks: "Add" is AddModel.
constexpr BlockTable kBlocks[] = {
    {"AddModel", "AddModel", kAddModel, (int)(sizeof kAddModel / sizeof kAddModel[0]), false},
    {"BindAnimation", "BindAnimation", kBindAnimation, (int)(sizeof kBindAnimation / sizeof kBindAnimation[0]), true},
    {"AddCamera", "Add Camera", kAddCamera, (int)(sizeof kAddCamera / sizeof kAddCamera[0]), false},
    {"AddLight", "AddLight", kAddLight, (int)(sizeof kAddLight / sizeof kAddLight[0]), false},
    {"SetModelBehavior", "SetModelBehavior", kSetModelBehavior,
     (int)(sizeof kSetModelBehavior / sizeof kSetModelBehavior[0]), true},
};
constexpr BlockTable kPSystemTable = {"PSystem", "BindAnimation", kPSystem, (int)(sizeof kPSystem / sizeof kPSystem[0]),
                                      true};

struct Reader {
    Tokenizer* tokenizer;
    const char* path;
    int line;
    bool lastWasNewline;
};

bool IsNewline(const TokenizerToken* token) {
    return token && token->kind == TOKEN_BLANK && token->length == 1 && token->start[0] == '\n';
}
bool IsEnd(const TokenizerToken* token) { return !token || token->kind == TOKEN_END; }
bool IsLineEnd(const TokenizerToken* token) { return IsEnd(token) || IsNewline(token); }
bool IsPunct(const TokenizerToken* token, char c) {
    return token && token->kind == TOKEN_PUNCTUATION && token->length == 1 && token->start[0] == c;
}

// One step back at most: the line count follows the reads and the unget.
TokenizerToken* Next(Reader* r) {
    TokenizerToken* token = tokenizer_NextToken(r->tokenizer);
    r->lastWasNewline = IsNewline(token);
    if (r->lastWasNewline) r->line++;
    return token;
}
void Unget(Reader* r) {
    tokenizer_UngetToken(r->tokenizer);
    if (r->lastWasNewline) r->line--;
    r->lastWasNewline = false;
}

// Up to and with the end of the line; the end of the text is left to be read again.
void SkipLine(Reader* r) {
    for (;;) {
        TokenizerToken* token = Next(r);
        if (IsEnd(token)) {
            if (token) Unget(r);
            return;
        }
        if (IsNewline(token)) return;
    }
}

void CopyWord(const TokenizerToken* token, char* out, int size) {
    if (tokenizer_CopyText(token, out, size) < 0) out[0] = 0;
}

// The rest of the line after the first blank that follows the keyword:
// blanks only between double quotes, the quotes themselves dropped, the
// value cut at size. False (with a report) for an unclosed quote.
bool ReadText(Reader* r, char* out, int size) {
    int n = 0;
    out[0] = 0;
    TokenizerToken* token = Next(r);
    while (!IsLineEnd(token) && token->kind != TOKEN_BLANK) token = Next(r);
    if (IsLineEnd(token)) {
        if (IsEnd(token) && token) Unget(r);
        return true;
    }
    bool quoted = false;
    for (;;) {
        token = Next(r);
        if (IsLineEnd(token)) {
            if (IsEnd(token) && token) Unget(r);
            break;
        }
        if (IsPunct(token, '"')) {
            quoted = !quoted;
            continue;
        }
        if (token->kind == TOKEN_BLANK && (!quoted || token->start[0] == '\r')) continue;
        for (int i = 0; i < token->length && n < size - 1; i++) out[n++] = token->start[i];
    }
    out[n] = 0;
    if (quoted) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "Open quote string constant", "%s (%s, line %d)", out, r->path,
                       r->line - 1);
        out[0] = 0;
        return false;
    }
    return true;
}

// A number token with the '-' and the '.' and fraction around it, as text;
// false at the end of the line.
bool ReadNumberText(Reader* r, TokenizerToken* first, bool negative, char* out, bool* tooLong) {
    char text[SCENESCRIPT_NUMBER_SIZE + 2];
    int n = 0;
    *tooLong = false;
    auto add = [&](const char* s, int length) {
        for (int i = 0; i < length; i++) {
            if (n >= SCENESCRIPT_NUMBER_SIZE) {
                *tooLong = true;
                return;
            }
            text[n++] = s[i];
        }
    };
    if (negative) add("-", 1);
    add(first->start, first->length);
    TokenizerToken* dot = Next(r);
    if (IsPunct(dot, '.')) {
        TokenizerToken* fraction = Next(r);
        if (fraction && fraction->kind == TOKEN_NUMBER) {
            add(".", 1);
            add(fraction->start, fraction->length);
        } else {
            Unget(r);
        }
    } else if (dot) {
        Unget(r);
    }
    text[n] = 0;
    memcpy(out, text, (size_t)n + 1);
    return true;
}

// The next number on the line: false (with a report) when there is none, it
// is longer than 16 characters or it is not a number at all.
bool ReadNumber(Reader* r, const char* keyword, double* value) {
    bool negative = false;
    for (;;) {
        TokenizerToken* token = Next(r);
        if (IsLineEnd(token)) {
            if (IsEnd(token) && token) Unget(r);
            REPORT_CAPTION(ERROR_LEVEL_ASSET, kCaption, "No number for '%s' (%s, line %d)", keyword, r->path,
                           r->line - (IsNewline(token) ? 1 : 0));
            return false;
        }
        if (token->kind == TOKEN_NUMBER) {
            char text[SCENESCRIPT_NUMBER_SIZE + 2];
            bool tooLong = false;
            int line = r->line;
            ReadNumberText(r, token, negative, text, &tooLong);
            char* end = nullptr;
            errno = 0;
            double v = strtod(text, &end);
            if (tooLong || errno || !end || *end || !std::isfinite(v)) {
                REPORT_CAPTION(ERROR_LEVEL_ASSET, kCaption, "Bad number '%s' for '%s' (%s, line %d)", text, keyword,
                               r->path, line);
                return false;
            }
            *value = v;
            return true;
        }
        negative = IsPunct(token, '-');
    }
}

bool ToInt(Reader* r, double v, const char* keyword, int32_t* out) {
    if (v < (double)INT_MIN || v > (double)INT_MAX || v != std::trunc(v)) {
        REPORT_CAPTION(ERROR_LEVEL_ASSET, kCaption, "Number %g out of range for '%s' (%s, line %d)", v, keyword,
                       r->path, r->line);
        return false;
    }
    *out = (int32_t)v;
    return true;
}

// Every number to the end of the line; more than the list holds are reported and dropped.
void ReadList(Reader* r, SceneBlock* block) {
    block->idleCount = 0;
    bool negative = false;
    bool reported = false;
    for (;;) {
        TokenizerToken* token = Next(r);
        if (IsLineEnd(token)) {
            if (IsEnd(token) && token) Unget(r);
            return;
        }
        if (token->kind == TOKEN_NUMBER) {
            char text[SCENESCRIPT_NUMBER_SIZE + 2];
            bool tooLong = false;
            ReadNumberText(r, token, negative, text, &tooLong);
            char* end = nullptr;
            errno = 0;
            long v = strtol(text, &end, 10);
            if (tooLong || errno || !end || *end || v < INT_MIN || v > INT_MAX) {
                REPORT_CAPTION(ERROR_LEVEL_ASSET, kCaption, "Bad animation id '%s' (%s, line %d)", text, r->path,
                               r->line);
            } else if (block->idleCount < SCENESCRIPT_MAX_IDLES) {
                block->idles[block->idleCount++] = (int32_t)v;
            } else if (!reported) {
                REPORT_CAPTION(ERROR_LEVEL_ASSET, kCaption, "More than %d idle animations (%s, line %d)",
                               SCENESCRIPT_MAX_IDLES, r->path, r->line);
                reported = true;
            }
            negative = false;
            continue;
        }
        negative = IsPunct(token, '-');
    }
}

char* TextField(SceneBlock* block, ScenePSystemSpec* psystem, int field) {
    switch (field) {
    case F_NAME: return block->name;
    case F_FILE: return psystem ? psystem->fileName : block->fileName;
    case F_ASSET: return block->assetName;
    case F_MASTER: return block->masterModel;
    case F_MASTER_JOINT: return block->masterJoint;
    case F_SLAVE_JOINT: return block->slaveJoint;
    case F_MATERIAL: return block->materialName;
    case F_MODEL: return block->model;
    case F_JOINT: return psystem ? psystem->jointName : nullptr;
    default: return nullptr;
    }
}

struct BlockState {
    SceneBlock* block;
    ScenePSystemSpec* psystem;  // inside a PSystem sub-block
    bool casts, receives;
};

void ParseBody(Reader* r, const BlockTable& table, BlockState* state);

// A PSystem sub-block; kept when it names a joint and a file and there is room.
void ParsePSystem(Reader* r, BlockState* state) {
    ScenePSystemSpec spec = {};
    BlockState inner = *state;
    inner.psystem = &spec;
    ParseBody(r, kPSystemTable, &inner);
    SceneBlock* block = state->block;
    if (!spec.jointName[0] || !spec.fileName[0]) return;
    if (block->psystemCount >= SCENESCRIPT_MAX_PSYSTEMS) {
        REPORT_CAPTION(ERROR_LEVEL_ASSET, kCaption, "More than %d particle systems in one animation (%s, line %d)",
                       SCENESCRIPT_MAX_PSYSTEMS, r->path, r->line);
        return;
    }
    block->psystems[block->psystemCount++] = spec;
}

void Apply(Reader* r, const Specifier& spec, const TokenizerToken* word, BlockState* state, char* text, bool* textRead,
           bool* textGood) {
    SceneBlock* block = state->block;
    char keyword[SCENESCRIPT_NAME_SIZE];
    CopyWord(word, keyword, sizeof keyword);
    switch (spec.kind) {
    case KIND_TEXT: {
        if (!*textRead) {
            *textGood = ReadText(r, text, SCENESCRIPT_PATH_SIZE);
            *textRead = true;
        }
        char* field = TextField(block, state->psystem, spec.field);
        if (field && *textGood) str_SafeCopy(field, text, spec.size);
        return;
    }
    case KIND_NUMBER: {
        double v = 0;
        if (!ReadNumber(r, keyword, &v)) return;
        if (spec.field == F_SCALE) {
            block->scale = (float)v;
        } else {
            int32_t value = 0;
            if (!ToInt(r, v, keyword, &value)) return;
            if (spec.field == F_DBID) block->dbid = value;
            if (spec.field == F_ID) block->animID = value;
            if (spec.field == F_DEFAULT) block->defaultAnim = value;
        }
        return;
    }
    case KIND_FLAG:
        switch (spec.field) {
        case F_VERTEX_COLOR: block->useVertexColor = 1; break;
        case F_CASTS: state->casts = true; break;
        case F_RECEIVES: state->receives = true; break;
        case F_LIGHT_SOURCE: block->renderFlags |= SCENEMODEL_LIGHT_SOURCE; break;
        case F_REFLECTION: block->renderFlags |= SCENEMODEL_REFLECTION; break;
        case F_EMIT_LIGHT:
            if (state->psystem) state->psystem->flags |= SCENEPSYSTEM_EMITS_LIGHT;
            break;
        default: break;  // Activate: every added camera is made active anyway
        }
        return;
    case KIND_LIST: ReadList(r, block); return;
    case KIND_SUBBLOCK: ParsePSystem(r, state); return;
    default: return;
    }
}

// Specifiers up to "}" (or the end of the text).
void ParseBody(Reader* r, const BlockTable& table, BlockState* state) {
    for (;;) {
        TokenizerToken* token = Next(r);
        if (IsEnd(token)) {
            if (token) Unget(r);
            return;
        }
        if (IsPunct(token, '}')) return;
        if (IsPunct(token, ';')) {
            SkipLine(r);
            continue;
        }
        if (token->kind != TOKEN_WORD) continue;
        bool matched = false;
        bool textRead = false, textGood = false;
        char text[SCENESCRIPT_PATH_SIZE];
        bool lineDone = false;
        for (int i = 0; i < table.count; i++) {
            const Specifier& spec = table.specifiers[i];
            if (!tokenizer_TokenIs(token, spec.key)) continue;
            // A flag, list or sub-block takes the line or the braces; a
            // second matching entry can only share a value read once.
            if (lineDone && spec.kind != KIND_TEXT) continue;
            Apply(r, spec, token, state, text, &textRead, &textGood);
            matched = true;
            if (spec.kind == KIND_FLAG) SkipLine(r);
            if (spec.kind != KIND_TEXT) lineDone = true;
            if (!table.everyMatch) break;
        }
        if (!matched) {
            char word[64];
            CopyWord(token, word, sizeof word);
            REPORT_CAPTION(ERROR_LEVEL_ASSET, kCaption, "Unknow specifier '%s' found in \"%s\" block (%s, line %d)",
                           word, table.reportName, r->path, r->line);
            SkipLine(r);
        }
    }
}

// After an unknown block word: its braces when they follow (on its line or
// after blank lines), else the rest of its line.
void SkipUnknownBlock(Reader* r) {
    bool lineEnded = false;
    for (;;) {
        TokenizerToken* token = Next(r);
        if (IsEnd(token)) {
            if (token) Unget(r);
            return;
        }
        if (IsNewline(token)) {
            lineEnded = true;
            continue;
        }
        if (IsPunct(token, '{')) break;
        if (lineEnded && token->kind != TOKEN_BLANK) {
            Unget(r);
            return;
        }
    }
    for (int depth = 1; depth > 0;) {
        TokenizerToken* token = Next(r);
        if (IsEnd(token)) {
            if (token) Unget(r);
            return;
        }
        if (IsPunct(token, '{')) depth++;
        if (IsPunct(token, '}')) depth--;
    }
}

void StartBlock(SceneBlock* block, int kind, int line) {
    memset(block, 0, sizeof *block);
    block->kind = kind;
    block->line = line;
    block->scale = 1.0f;
    block->animID = -1;
    block->defaultAnim = -1;
}

}  // namespace

int scenescript_Parse(const char* text, int length, const char* path, SceneBlockFn fn, void* context) {
    if (!path) path = "";
    if (!text || length < 0) return -1;
    Reader reader = {tokenizer_Create(text, length, &allocator_Default), path, 1, false};
    if (!reader.tokenizer) return length == 0 ? 0 : -1;
    Reader* r = &reader;
    SceneBlock record;
    SceneBlock* block = &record;
    int blocks = 0;
    for (;;) {
        TokenizerToken* token = Next(r);
        if (IsEnd(token)) break;
        if (token->kind == TOKEN_PUNCTUATION) {
            if (IsPunct(token, ';')) SkipLine(r);
            continue;
        }
        if (token->kind == TOKEN_BLANK) continue;
        if (token->kind != TOKEN_WORD) {
            REPORT_CAPTION(ERROR_LEVEL_ASSET, kCaption, "Un supported token type found while parsing %s (line %d)",
                           path, r->line);
            SkipLine(r);
            continue;
        }
        const BlockTable* table = nullptr;
        int kind = 0;
        for (int i = 0; i < (int)(sizeof kBlocks / sizeof kBlocks[0]); i++) {
            if (tokenizer_TokenIs(token, kBlocks[i].keyword)) {
                table = &kBlocks[i];
                kind = i;
                break;
            }
        }
        if (!table) {
            char word[64];
            CopyWord(token, word, sizeof word);
            REPORT_CAPTION(ERROR_LEVEL_ASSET, kCaption, "Unknow block specifier '%s' found in %s (line %d)", word, path,
                           r->line);
            SkipUnknownBlock(r);
            continue;
        }
        StartBlock(block, kind, r->line);
        BlockState state = {block, nullptr, false, false};
        ParseBody(r, *table, &state);
        if (state.casts)
            block->renderFlags |= SCENEMODEL_CASTS_SHADOW;
        else if (state.receives)
            block->renderFlags |= SCENEMODEL_RECEIVES_SHADOWS;
        if (fn) fn(block, context);
        blocks++;
    }
    tokenizer_Destroy(reader.tokenizer);
    return blocks;
}

bool scenescript_HasMinimumModelInfo(const SceneBlock* block) {
    return block && ((block->name[0] && block->dbid != 0) || block->fileName[0]);
}

int32_t scenescript_NextAnimation(int32_t defaultAnim, const int32_t* idles, int32_t idleCount, const SceneAnimNow* now,
                                  int (*draw)(void), int* loop) {
    *loop = 0;
    bool playing = now->current != -1;
    if (playing && now->current == defaultAnim) {
        if ((unsigned)draw() % 1000u == 0 && idles && idleCount > 0)
            return idles[(unsigned)draw() % (unsigned)idleCount];
        return -1;
    }
    if (playing && !now->finished && now->remaining < 0.2f) {
        if (defaultAnim == -1) return -1;
        *loop = 1;
        return defaultAnim;
    }
    if ((!playing || now->finished) && !now->hasEmitters && defaultAnim != -1) {
        *loop = 1;
        return defaultAnim;
    }
    return -1;
}
