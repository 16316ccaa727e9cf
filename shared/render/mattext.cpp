// The readable form of compiled materials (see mattext.h).
#include "shared/render/mattext.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "shared/render/matscript.h"

namespace {

// The text goes by length, not by a terminator, so zero bytes inside it are kept. Escaping control
// bytes also keeps a record on one line: a newline becomes \x0A, which Quoted turns back into the
// byte.
void PrintText(FILE* out, const char* text, uint32_t length) {
    fputc('"', out);
    for (uint32_t i = 0; i < length; i++) {
        // As a plain char, a byte from 0x80 up could be negative and print as eight hex digits,
        // where Quoted takes exactly two.
        auto c = (unsigned char)text[i];
        if (c == '"' || c == '\\')
            fprintf(out, "\\%c", c);
        else if (c < 0x20 || c >= 0x7F)
            fprintf(out, "\\x%02X", c);
        else
            fputc(c, out);
    }
    fputc('"', out);
}

void PrintName(FILE* out, const char* keyword, const char* text) {
    fprintf(out, "%s ", keyword);
    PrintText(out, text, (uint32_t)strlen(text));
    fputc('\n', out);
}

// An empty text writes no record at all, since mattext_Parse refuses an empty description.
void PrintDescription(FILE* out, const char* text, uint32_t length) {
    if (!text || !length) return;
    fputs("description ", out);
    PrintText(out, text, length);
    fputc('\n', out);
}

// Relies on a shader's three lists standing next to each other in MatConstantList, in the order
// float, int, bool: first is the float list, and the distance from it selects the keyword and the
// value format.
void PrintConstants(FILE* out, const MaterialBuilder* b, int m, int p, MatConstantList first) {
    static const char* const keywords[3] = {"float", "int", "bool"};
    for (int list = first; list < first + 3; list++) {
        int kind = list - first;
        for (int i = 0; i < matscript_GetConstantCount(b, m, p, (MatConstantList)list); i++) {
            const MatConstant* k = matscript_GetConstant(b, m, p, (MatConstantList)list, i);
            fprintf(out, "%s ", keywords[kind]);
            PrintText(out, k->name, (uint32_t)strlen(k->name));
            // A bool is one word, a float or int constant four; mattext_Parse reads the same
            // counts.
            for (int w = 0; w < (kind == 2 ? 1 : 4); w++) {
                uint32_t word;
                memcpy(&word, k->value + 4 * w, 4);
                float f;
                // Nine significant digits bring any finite 32-bit float back exactly. An infinity
                // takes the hexadecimal branch too, and so do bools.
                memcpy(&f, &word, 4);
                // A float that does not come back from its decimal form (a NaN) goes as its bits.
                if (kind == 0 && std::isfinite(f))
                    fprintf(out, " %.9g", (double)f);
                else if (kind == 1)
                    fprintf(out, " %d", (int32_t)word);
                else
                    fprintf(out, " 0x%X", word);
            }
            fputc('\n', out);
        }
    }
}

// The header line has to come first: mattext_Parse gives source and constant records to the shader
// named last.
void PrintShader(FILE* out, const char* keyword, uint32_t version, const char* source, uint32_t length,
                 const MaterialBuilder* b, int m, int p, MatConstantList first) {
    fprintf(out, "%s 0x%X\n", keyword, version);
    if (source) {
        fputs("source ", out);
        PrintText(out, source, length);
        fputc('\n', out);
    }
    PrintConstants(out, b, m, p, first);
}

}  // namespace

// Writes records in the order mattext_Parse needs, because there a record belongs to whatever was
// started last: a description directly after its owner, base states before the first stage, a
// stage's states and texture before the next stage, shaders after the stages. False means a null
// argument or an error flagged on the stream.
bool mattext_Print(const MaterialBuilder* b, FILE* out) {
    if (!b || !out) return false;
    PrintName(out, "material", matscript_GetName(b) ? matscript_GetName(b) : "");
    PrintDescription(out, matscript_GetDescription(b), matscript_GetDescriptionLength(b));
    for (int m = 0; m < matscript_GetMethodCount(b); m++) {
        PrintName(out, "method", matscript_GetMethodName(b, m));
        PrintDescription(out, matscript_GetMethodDescription(b, m), matscript_GetMethodDescriptionLength(b, m));
        if (uint32_t slots = matscript_GetMethodUserSlotCount(b, m)) fprintf(out, "userslots %u\n", slots);
        for (int p = 0; p < matscript_GetPassCount(b, m); p++) {
            if (const char* name = matscript_GetPassName(b, m, p))
                PrintName(out, "pass", name);
            else
                fputs("pass\n", out);
            PrintDescription(out, matscript_GetPassDescription(b, m, p), matscript_GetPassDescriptionLength(b, m, p));
            uint32_t index, value;
            // There is no count to go by: the loop runs until one of the getters answers false.
            for (int i = 0;
                 matscript_GetPassStateIndex(b, m, p, i, &index) && matscript_GetPassStateValue(b, m, p, i, &value);
                 i++)
                fprintf(out, "state %u 0x%X\n", index, value);
            for (int s = 0; s < matscript_GetStageCount(b, m, p); s++) {
                fputs("stage\n", out);
                for (int i = 0; matscript_GetStageStateIndex(b, m, p, s, i, &index) &&
                                matscript_GetStageStateValue(b, m, p, s, i, &value);
                     i++)
                    fprintf(out, "state %u 0x%X\n", index, value);
                if (const char* texture = matscript_GetStageTextureName(b, m, p, s)) PrintName(out, "texture", texture);
            }
            // Version 0 stands for no vertex shader; the pass then gets an fvf record in its
            // place.
            if (uint32_t version = matscript_GetVertexShaderVersion(b, m, p))
                PrintShader(out, "vertexshader", version, matscript_GetVertexShaderSource(b, m, p),
                            matscript_GetVertexShaderSourceLength(b, m, p), b, m, p, MATCONST_VS_FLOAT);
            else
                fprintf(out, "fvf 0x%X\n", matscript_GetPassFVF(b, m, p));
            if (uint32_t version = matscript_GetPixelShaderVersion(b, m, p))
                PrintShader(out, "pixelshader", version, matscript_GetPixelShaderSource(b, m, p),
                            matscript_GetPixelShaderSourceLength(b, m, p), b, m, p, MATCONST_PS_FLOAT);
        }
    }
    fputs("end\n", out);
    return !ferror(out);
}

namespace {

// One line split into fields; quoted texts unescaped in place into text.
struct Line {
    // The unread part of the line. It points into memory the Line does not own, and end, not a
    // zero byte, marks where it stops.
    const char* p;
    const char* end;
    // Holds up to 4095 bytes and a terminator. The length is kept beside it because an unescaped
    // \x00 may lie among the bytes.
    char text[4096];
    uint32_t textLength;
};

// A carriage return counts as a blank, so lines ending in CR LF read like those ending in LF.
void SkipBlanks(Line* l) {
    while (l->p < l->end && (*l->p == ' ' || *l->p == '\t' || *l->p == '\r')) l->p++;
}

// Only a blank ends a word, a quote does not, so a keyword needs a space before its quoted text. A
// word longer than room - 1 is cut there, and its rest stays on the line for the next read.
bool Word(Line* l, char* word, int room) {
    SkipBlanks(l);
    int n = 0;
    while (l->p < l->end && *l->p != ' ' && *l->p != '\t' && *l->p != '\r' && n < room - 1) word[n++] = *l->p++;
    word[n] = 0;
    return n > 0;
}

// Leaves the unescaped text in l->text and p behind the closing quote. A missing quote, an unknown
// or cut-off escape, or a text of more than 4095 bytes answers false.
bool Quoted(Line* l) {
    SkipBlanks(l);
    if (l->p >= l->end || *l->p != '"') return false;
    l->p++;
    l->textLength = 0;
    while (l->p < l->end && *l->p != '"') {
        if (l->textLength >= sizeof l->text - 1) return false;
        char c = *l->p++;
        if (c == '\\') {
            if (l->p >= l->end) return false;
            c = *l->p++;
            if (c == 'x') {
                if (l->end - l->p < 2) return false;
                // Exactly two digits are taken, so \x414 is the byte 0x41 followed by the
                // character 4. The copy gives strtol a terminator right behind them; stopping
                // before it means a character that is no hex digit.
                char hex[3] = {l->p[0], l->p[1], 0};
                char* stop;
                long v = strtol(hex, &stop, 16);
                if (*stop) return false;
                c = (char)v;
                l->p += 2;
            } else if (c != '\\' && c != '"') {
                return false;
            }
        }
        l->text[l->textLength++] = c;
    }
    if (l->p >= l->end) return false;
    l->p++;
    l->text[l->textLength] = 0;
    return true;
}

// Base 0 takes decimal, 0x hexadecimal and, after a leading 0, octal: 010 is 8. The range spans
// signed and unsigned 32-bit values alike, so -1 and 4294967295 both give 0xFFFFFFFF.
bool Number(Line* l, uint32_t* value) {
    char word[64];
    if (!Word(l, word, sizeof word)) return false;
    char* stop;
    // strtoll sets errno on overflow but does not clear it, so an older value would be taken for a
    // failure here.
    errno = 0;
    long long v = strtoll(word, &stop, 0);
    if (*stop || errno || v < INT32_MIN || v > (long long)UINT32_MAX) return false;
    *value = (uint32_t)v;
    return true;
}

// Gives the float's bit pattern: 1 becomes 0x3F800000, while 0x1 is taken as the bits themselves.
// The prefix has to be tested before strtof, which would read it as a hexadecimal float.
bool Float(Line* l, uint32_t* bits) {
    char word[64];
    if (!Word(l, word, sizeof word)) return false;
    if (word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        // A temporary Line over the word lets Number read it again from its start.
        Line number = {word, word + strlen(word), {}, 0};
        return Number(&number, bits);
    }
    char* stop;
    float f = strtof(word, &stop);
    if (*stop) return false;
    memcpy(bits, &f, 4);
    return true;
}

bool AtEnd(Line* l) {
    SkipBlanks(l);
    return l->p >= l->end;
}

}  // namespace

// Each line is one record, handled by its keyword and by what earlier lines set in level, inStage
// and shader. Position and line move on before the record is read, so after an error they stand
// behind the line that failed, and after "end" the next call starts with the following block. The
// builder is reset only at a valid material line; a call that finds no further block leaves it
// untouched.
int mattext_Parse(MaterialBuilder* b, const char* text, uint32_t length, uint32_t* position, int* line, char* error,
                  int room) {
    bool open = false;
    bool inStage = false;
    int shader = 0;  // 1 vertex, 2 pixel: where source and constants go
    int level = 0;   // 0 material, 1 method, 2 pass: where a description goes
    // On the heap because of its 4 KB text buffer. The loop is left by break, not by return, so
    // the delete at the end is reached.
    auto* l = new Line;
    int result = 0;
    const char* why = nullptr;
    while (*position < length) {
        const char* start = text + *position;
        // The search is bounded by length, as the text need not end in a newline or a zero byte.
        const char* stop = (const char*)memchr(start, '\n', length - *position);
        if (!stop) stop = text + length;
        *position = (uint32_t)(stop - text) + (stop < text + length ? 1 : 0);
        (*line)++;
        l->p = start;
        l->end = stop;
        char keyword[32];
        if (!Word(l, keyword, sizeof keyword) || keyword[0] == '#') continue;
        bool ok = true;
        uint32_t a = 0, v = 0;
        if (!open) {
            ok = strcmp(keyword, "material") == 0 && Quoted(l);
            if (ok) {
                matscript_ResetBuilder(b);
                ok = matscript_SetName(b, l->text);
                open = true;
            } else {
                why = "a material must start with: material \"name\"";
            }
        } else if (strcmp(keyword, "end") == 0) {
            result = 1;
            break;
        } else if (strcmp(keyword, "description") == 0) {
            ok = Quoted(l) && l->textLength &&
                 (level == 0   ? matscript_SetDescription(b, l->text, l->textLength)
                  : level == 1 ? matscript_SetMethodDescription(b, l->text, l->textLength)
                               : matscript_SetPassDescription(b, l->text, l->textLength));
        } else if (strcmp(keyword, "method") == 0) {
            ok = Quoted(l) && matscript_AddMethod(b, l->text);
            level = 1;
        } else if (strcmp(keyword, "userslots") == 0) {
            ok = Number(l, &a) && matscript_SetMethodUserSlotCount(b, a);
        } else if (strcmp(keyword, "pass") == 0) {
            // A bare "pass" makes an unnamed pass, the form mattext_Print writes for a pass
            // without a name.
            ok = AtEnd(l) ? matscript_AddPass(b, nullptr) : Quoted(l) && matscript_AddPass(b, l->text);
            level = 2;
            inStage = false;
            shader = 0;
        } else if (strcmp(keyword, "state") == 0) {
            ok = Number(l, &a) && Number(l, &v) &&
                 (inStage ? matscript_AddStageState(b, a, v) : matscript_AddPassState(b, a, v));
        } else if (strcmp(keyword, "stage") == 0) {
            ok = matscript_AddStage(b);
            inStage = true;
        } else if (strcmp(keyword, "texture") == 0) {
            ok = inStage && Quoted(l) && matscript_SetStageTextureName(b, l->text);
        } else if (strcmp(keyword, "fvf") == 0) {
            ok = Number(l, &a);
            if (ok) matscript_SetPassFVF(b, a);  // answers false even when taken
            inStage = false;
        } else if (strcmp(keyword, "vertexshader") == 0) {
            ok = Number(l, &a) && matscript_SetVertexShaderVersion(b, a);
            inStage = false;
            shader = 1;
        } else if (strcmp(keyword, "pixelshader") == 0) {
            ok = Number(l, &a) && matscript_SetPixelShaderVersion(b, a);
            inStage = false;
            shader = 2;
        } else if (strcmp(keyword, "source") == 0) {
            ok = shader && Quoted(l) &&
                 (shader == 1 ? matscript_SetVertexShaderSource(b, l->text, l->textLength)
                              : matscript_SetPixelShaderSource(b, l->text, l->textLength));
        } else if (strcmp(keyword, "float") == 0 || strcmp(keyword, "int") == 0 || strcmp(keyword, "bool") == 0) {
            int kind = keyword[0] == 'f' ? 0 : keyword[0] == 'i' ? 1 : 2;
            uint32_t words[4] = {};
            // The name stays in l->text while the numbers are read: Float and Number use word
            // buffers of their own.
            ok = shader && Quoted(l);
            for (int w = 0; ok && w < (kind == 2 ? 1 : 4); w++)
                ok = kind == 0 ? Float(l, &words[w]) : Number(l, &words[w]);
            if (ok) {
                // words holds floats as bit patterns; the copy turns them into floats without
                // changing a bit.
                float f[4];
                memcpy(f, words, sizeof f);
                bool pixel = shader == 2;
                if (kind == 0)
                    ok = pixel ? matscript_AddPSConstantF(b, l->text, f) : matscript_AddVSConstantF(b, l->text, f);
                if (kind == 1)
                    ok = pixel ? matscript_AddPSConstantI(b, l->text, (const int32_t*)words)
                               : matscript_AddVSConstantI(b, l->text, (const int32_t*)words);
                if (kind == 2)
                    ok = pixel ? matscript_AddPSConstantB(b, l->text, words[0])
                               : matscript_AddVSConstantB(b, l->text, words[0]);
            }
        } else {
            ok = false;
            why = "unknown keyword";
        }
        // Anything left on the line fails the record, although the builder has already taken its
        // values. After -1 the builder keeps what was read up to there.
        if (ok && !AtEnd(l)) ok = false;
        if (!ok) {
            result = -1;
            break;
        }
    }
    // The text ran out inside a block. Running out before a material line is the ordinary answer
    // 0.
    if (result == 0 && open) {
        result = -1;
        why = "the material has no \"end\"";
    }
    if (result < 0 && error)
        snprintf(error, (size_t)room, "line %d: %s", *line, why ? why : "a record that cannot be taken here");
    delete l;
    return result;
}
