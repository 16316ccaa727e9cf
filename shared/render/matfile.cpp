// The compiled material format (see matscript.h): the 'MTRL' chunk tree read
// into a builder and written from one. Libraries come from outside, so every
// count is held against the bytes of its chunk before anything is made for it.
#include <cstring>

#include "shared/core/allocator.h"
#include "shared/core/bcs.h"
#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/util.h"
#include "shared/render/matscript.h"

namespace {

// Translates between a tree of tagged, sized chunks and calls on a material builder. Reading
// starts in matscript_ReadMaterialBuffer and descends through material, method, pass, stage and
// shader; each level enters its chunk, feeds the builder and leaves the chunk again. A failure
// found on the way stays set in the reader, so later steps find no more chunks. Writing takes the
// same path from matscript_WriteMaterialFile or matscript_WriteMaterialBlock, getting its values
// by method and pass index and carrying a single success flag. Chunks are looked for in a fixed
// order, so the two halves must be changed together.
constexpr uint32_t kMTRL = BCS_TAG("MTRL"), kMTNF = BCS_TAG("MTNF"), kSTR1 = BCS_TAG("STR1"), kSTRG = BCS_TAG("STRG"),
                   kMTDS = BCS_TAG("MTDS"), kMTD0 = BCS_TAG("MTD0"), kDDCT = BCS_TAG("DDCT"), kPSSS = BCS_TAG("PSSS"),
                   kPSS0 = BCS_TAG("PSS0"), kRS0S = BCS_TAG("RS0S"), kSSTS = BCS_TAG("SSTS"), kSST0 = BCS_TAG("SST0"),
                   kSMAP = BCS_TAG("SMAP"), kVSHD = BCS_TAG("VSHD"), kPSHD = BCS_TAG("PSHD"), kSSRC = BCS_TAG("SSRC"),
                   kSFVF = BCS_TAG("SFVF"), kSTAS = BCS_TAG("STAS"), kCRFS = BCS_TAG("CRFS"), kCRF0 = BCS_TAG("CRF0"),
                   kCRIS = BCS_TAG("CRIS"), kCRI0 = BCS_TAG("CRI0"), kCRBS = BCS_TAG("CRBS"), kCRB0 = BCS_TAG("CRB0");
// SkipUnknown stops only at these tags. A new tag has to be added here too, or its chunk is passed
// over before Enter can see it.
constexpr uint32_t kKnown[] = {kMTRL, kMTNF, kSTR1, kSTRG, kMTDS, kMTD0, kDDCT, kPSSS, kPSS0, kRS0S, kSSTS, kSST0,
                               kSMAP, kVSHD, kPSHD, kSSRC, kSFVF, kSTAS, kCRFS, kCRF0, kCRIS, kCRI0, kCRBS, kCRB0};
// The vertex shader version that stands for "no vertex shader, no format".
constexpr uint32_t kNoVertexShader = 0xFFFE0000;

// Damage has two sources: r->bad is set by the checks in this code, while the chunk reader keeps
// its own flag. Testing only one of them would miss the other.
bool Failed(const MatFileReader* r) { return r->bad || bcs_IsBad(r->chunks); }

// Chunks of tags this tree does not use are passed over wherever chunks are
// expected, so that a later writer may add some.
void SkipUnknown(MatFileReader* r) {
    // Stops at a known tag even if it is not the one the caller wants, so a known chunk out of its
    // place is not skipped but makes the caller's test fail.
    BCSReader* c = r->chunks;
    while (!Failed(r) && bcs_GetRemaining(c) >= BCS_CHUNK_HEADER_SIZE) {
        for (uint32_t tag : kKnown)
            if (bcs_IsChunk(c, tag)) return;
        bcs_ReadU32(c);
        uint32_t size = bcs_ReadU32(c);
        // A size larger than what is left marks the tree bad before any of the body is read.
        if (size > bcs_GetRemaining(c)) {
            r->bad = true;
            return;
        }
        uint8_t scratch[256];
        // The body is read away in pieces through the small buffer: 600 bytes go as 256, 256 and
        // 88. The size shrinks whether or not a read succeeds, so the loop ends on a damaged
        // stream too.
        while (size) {
            uint32_t n = size < sizeof scratch ? size : (uint32_t)sizeof scratch;
            bcs_ReadBytes(c, scratch, n);
            size -= n;
        }
    }
}

// Looks without entering, though it may move the reader past unknown chunks. False means either
// that another chunk or none is next, or that the reader has failed; callers that care ask Failed.
bool Is(MatFileReader* r, uint32_t tag) {
    SkipUnknown(r);
    return !Failed(r) && bcs_IsChunk(r->chunks, tag);
}

// Only a true result may be paired with Leave. After false no chunk was entered, and a Leave would
// close the one around it.
bool Enter(MatFileReader* r, uint32_t tag) {
    SkipUnknown(r);
    return !Failed(r) && bcs_EnterChunk(r->chunks, tag);
}

void Leave(MatFileReader* r) { bcs_LeaveChunk(r->chunks); }

// A count of records of at least recordSize bytes each, which the rest of the
// chunk must be able to hold.
bool ReadCount(MatFileReader* r, uint32_t recordSize, uint32_t* count) {
    uint32_t n = bcs_ReadU32(r->chunks);
    // Dividing the bytes left avoids the overflow that multiplying an untrusted count could cause.
    // With 40 bytes left and records of 8, a count of 5 passes and 6 marks the reader bad. On
    // failure *count is not touched, so callers start it at 0.
    if (Failed(r) || n > bcs_GetRemaining(r->chunks) / recordSize) {
        r->bad = true;
        return false;
    }
    *count = n;
    return true;
}

// A text chunk read whole; null when it is not there. *length gets its
// characters; the text is terminated and freed with FreeText.
char* ReadText(MatFileReader* r, uint32_t tag, uint32_t* length) {
    if (!Enter(r, tag)) return nullptr;
    // Text is stored as 16-bit characters without a terminator, so its length follows from the
    // chunk size: 14 bytes are 7 characters. The extra character in both buffers leaves room for
    // the terminator and keeps the request above zero for an empty chunk.
    uint32_t chars = bcs_GetChunkSize(r->chunks) / 2;
    auto* wide = (wchar16*)allocator_Default.alloc(&allocator_Default, (chars + 1) * 2, 0, "strchunk");
    auto* text = wide ? (char*)allocator_Default.alloc(&allocator_Default, chars + 1, 0, "strchunk") : nullptr;
    uint32_t n = 0;
    if (text) {
        for (uint32_t i = 0; i < chars; i++) wide[i] = bcs_ReadU16(r->chunks);
        n = chars ? (uint32_t)util_WideToAnsi(wide, (int)chars, text, (int)chars) : 0;
        text[n] = 0;
    }
    if (wide) allocator_Default.free(&allocator_Default, wide);
    // The chunk is left even when an allocation failed, so the caller goes on at the right place.
    // The null returned then looks the same as a missing chunk.
    Leave(r);
    if (length) *length = n;
    return text;
}

void FreeText(char* text) {
    if (text) allocator_Default.free(&allocator_Default, text);
}

// A description ('STRG' of more than one byte), given to set when present.
template <typename Set>
void ReadDescription(MaterialBuilder* b, MatFileReader* r, Set set) {
    if (!Is(r, kSTRG)) return;
    uint32_t length = 0;
    char* text = ReadText(r, kSTRG, &length);
    // The text is freed right after the call, so set must take its own copy. Empty text is not
    // passed on.
    if (text && length) set(b, text, length);
    FreeText(text);
}

// This and AddPassState have the exact type of the add parameter of matscript_ReadStateList, which
// reads both kinds of list with the same code; the function passed in decides whether the pairs go
// to the stage or to the pass.
bool AddStageState(MaterialBuilder* b, uint32_t index, uint32_t value) {
    return matscript_AddStageState(b, index, value);
}
bool AddPassState(MaterialBuilder* b, uint32_t index, uint32_t value) {
    return matscript_AddPassState(b, index, value);
}

// 'SSRC' of more than one byte into set.
template <typename Set>
void ReadSource(MaterialBuilder* b, MatFileReader* r, Set set) {
    uint32_t length = 0;
    char* text = ReadText(r, kSSRC, &length);
    if (text && length) set(b, text, length);
    FreeText(text);
}

// A counted list chunk (MTDS, PSSS, SSTS): the count, then that many item
// chunks, each handed to read; an item missing marks the reader bad.
template <typename ReadItem>
void ReadCounted(MatFileReader* r, uint32_t listTag, uint32_t itemTag, ReadItem read) {
    // A missing list is no error: read is not called and the reader stays good, so a caller that
    // needs items must notice it through a flag that read sets.
    if (!Enter(r, listTag)) return;
    uint32_t count = 0;
    // Each item needs at least a chunk header, which limits the count before the loop begins.
    if (ReadCount(r, BCS_CHUNK_HEADER_SIZE, &count))
        for (uint32_t i = 0; i < count && !Failed(r); i++) {
            // The item's chunk is only looked at here, because read enters it itself.
            if (!Is(r, itemTag)) {
                r->bad = true;
                break;
            }
            read();
        }
    Leave(r);
}

}  // namespace

/*
================
Reading
================
*/
bool matscript_ReadStateList(MaterialBuilder* b, MatFileReader* r,
                             bool (*add)(MaterialBuilder* builder, uint32_t index, uint32_t value)) {
    // False also covers a list that is not there, which does not mark the reader bad. A list with
    // a count of 0 is read successfully, so "no states" has to be written as an empty chunk, not
    // left out.
    if (!Enter(r, kSTAS)) return false;
    uint32_t count = 0;
    // Each record is an index and a value of 4 bytes each, hence 8.
    if (ReadCount(r, 8, &count))
        for (uint32_t i = 0; i < count; i++) {
            uint32_t index = bcs_ReadU32(r->chunks);
            uint32_t value = bcs_ReadU32(r->chunks);
            add(b, index, value);
        }
    Leave(r);
    return !Failed(r);
}

namespace {

// One constant list: 'CRFS' of float4, 'CRIS' of int4 or 'CRBS' of boolean records.
bool ReadConstantList(MaterialBuilder* b, MatFileReader* r, int kind, bool pixel) {
    // kind picks the tags and the record shape: 0 for floats, 1 for integers, 2 for booleans.
    // matscript_WriteConstants uses the same order.
    static const uint32_t listTags[3] = {kCRFS, kCRIS, kCRBS}, recordTags[3] = {kCRF0, kCRI0, kCRB0};
    if (!Enter(r, listTags[kind])) return false;
    uint32_t count = 0;
    if (ReadCount(r, BCS_CHUNK_HEADER_SIZE, &count))
        for (uint32_t i = 0; i < count && !Failed(r); i++) {
            if (!Enter(r, recordTags[kind])) {
                r->bad = true;
                break;
            }
            // A record whose name can't be read is passed over without marking the reader bad; the
            // Leave below steps past its values.
            char* name = ReadText(r, kSTRG, nullptr);
            if (name) {
                uint32_t words[4] = {};
                // A boolean record has one word and the others have four. The words start at zero,
                // so the copy of 16 bytes below has defined contents for booleans too.
                for (int w = 0; w < (kind == 2 ? 1 : 4); w++) words[w] = bcs_ReadU32(r->chunks);
                if (!Failed(r)) {
                    float value[4];
                    // Copies the bits without converting the number: the word 0x3F800000 becomes
                    // 1.0f.
                    memcpy(value, words, sizeof value);
                    if (kind == 0)
                        pixel ? matscript_AddPSConstantF(b, name, value) : matscript_AddVSConstantF(b, name, value);
                    if (kind == 1)
                        pixel ? matscript_AddPSConstantI(b, name, (const int32_t*)words)
                              : matscript_AddVSConstantI(b, name, (const int32_t*)words);
                    if (kind == 2)
                        pixel ? matscript_AddPSConstantB(b, name, words[0])
                              : matscript_AddVSConstantB(b, name, words[0]);
                }
                FreeText(name);
            }
            Leave(r);
        }
    Leave(r);
    return !Failed(r);
}

}  // namespace

// The result speaks only for the float list; the other two may be read while it is false. Without
// allConstants the integer and boolean lists stay unread, and the caller's Leave on the shader
// chunk goes past them.
bool matscript_ReadConstants(MaterialBuilder* b, MatFileReader* r, bool pixel) {
    bool read = Is(r, kCRFS) && ReadConstantList(b, r, 0, pixel);
    if (r->allConstants) {
        if (Is(r, kCRIS)) ReadConstantList(b, r, 1, pixel);
        if (Is(r, kCRBS)) ReadConstantList(b, r, 2, pixel);
    }
    return read;
}

// The setters take no stage index, so matscript_AddStage must have been called just before, as
// matscript_ReadPass does. The texture chunk is optional, but it is looked for only after a state
// list was read.
bool matscript_ReadStage(MaterialBuilder* b, MatFileReader* r) {
    if (!Enter(r, kSST0)) return false;
    if (matscript_ReadStateList(b, r, AddStageState) && Enter(r, kSMAP)) {
        char* name = ReadText(r, kSTRG, nullptr);
        if (name) matscript_SetStageTextureName(b, name);
        FreeText(name);
        Leave(r);
    }
    Leave(r);
    return !Failed(r);
}

bool matscript_ReadVertexShader(MaterialBuilder* b, MatFileReader* r) {
    if (!Enter(r, kVSHD)) return false;
    uint32_t version = bcs_ReadU32(r->chunks);
    if (!Failed(r)) {
        if (version) matscript_SetVertexShaderVersion(b, version);
        // The version selects one of three forms. 0 means a fixed vertex format in SFVF, and the
        // version is not set; kNoVertexShader sets the version and reads nothing more; another
        // value, such as 0xFFFE0101, is followed by source and constants.
        if (version && version != kNoVertexShader) {
            if (Is(r, kSSRC)) ReadSource(b, r, matscript_SetVertexShaderSource);
            matscript_ReadConstants(b, r, false);
        } else if (!version && Enter(r, kSFVF)) {
            uint32_t fvf = bcs_ReadU32(r->chunks);
            if (!Failed(r)) matscript_SetPassFVF(b, fvf);
            Leave(r);
        }
    }
    Leave(r);
    return !Failed(r);
}

bool matscript_ReadPixelShader(MaterialBuilder* b, MatFileReader* r) {
    if (!Enter(r, kPSHD)) return false;
    uint32_t version = bcs_ReadU32(r->chunks);
    if (!Failed(r)) {
        // Unlike the vertex shader's, a version of 0 is set as well. Such a chunk written by
        // matscript_WritePixelShader holds only the version, so the reads below find nothing.
        matscript_SetPixelShaderVersion(b, version);
        if (Is(r, kSSRC)) ReadSource(b, r, matscript_SetPixelShaderSource);
        matscript_ReadConstants(b, r, true);
    }
    Leave(r);
    return !Failed(r);
}

bool matscript_ReadPass(MaterialBuilder* b, MatFileReader* r) {
    if (!Enter(r, kPSS0)) return false;
    // The name is optional: null goes to matscript_AddPass as it is, and FreeText accepts it.
    char* name = Is(r, kSTR1) ? ReadText(r, kSTR1, nullptr) : nullptr;
    bool added = matscript_AddPass(b, name);
    FreeText(name);
    bool whole = false;
    if (added) {
        ReadDescription(b, r, matscript_SetPassDescription);
        // The state chunk is required. Without it, or without the list inside it, stages and
        // shaders are not read and the pass is not whole, though the reader is not marked bad.
        if (Enter(r, kRS0S)) {
            bool states = matscript_ReadStateList(b, r, AddPassState);
            Leave(r);
            if (states) {
                // The stage has to exist in the builder before its states and texture arrive. A
                // stage that can't be added or read marks the whole reader bad, which also ends
                // the loop.
                ReadCounted(r, kSSTS, kSST0, [&] {
                    if (!matscript_AddStage(b) || !matscript_ReadStage(b, r)) r->bad = true;
                });
                // The results of both shader reads can be ignored: a missing chunk is allowed, and
                // damage shows up in the Failed test below.
                matscript_ReadVertexShader(b, r);
                if (Is(r, kPSHD)) matscript_ReadPixelShader(b, r);
                whole = !Failed(r);
            }
        }
    }
    Leave(r);
    return whole;
}

bool matscript_ReadMethod(MaterialBuilder* b, MatFileReader* r) {
    if (!Enter(r, kMTD0)) return false;
    bool whole = false;
    char* name = Is(r, kSTR1) ? ReadText(r, kSTR1, nullptr) : nullptr;
    // A method needs a name, unlike a pass. Without one its passes are not read and the result is
    // false.
    if (name && matscript_AddMethod(b, name)) {
        ReadDescription(b, r, matscript_SetMethodDescription);
        // The slot count is optional, since matscript_WriteMaterial leaves the chunk out when it
        // is 0.
        if (Enter(r, kDDCT)) {
            uint32_t slots = bcs_ReadU32(r->chunks);
            if (!Failed(r)) matscript_SetMethodUserSlotCount(b, slots);
            Leave(r);
        }
        // whole is set only from inside the callback, so a method without passes stays false.
        ReadCounted(r, kPSSS, kPSS0, [&] { whole = matscript_ReadPass(b, r); });
    }
    FreeText(name);
    Leave(r);
    return whole && !Failed(r);
}

bool matscript_ReadMaterial(MaterialBuilder* b, MatFileReader* r) {
    // Only the first chunk counts here: a stream that starts otherwise is no material.
    if (!b || !r || Failed(r) || !bcs_IsChunk(r->chunks, kMTRL)) return false;
    // The reset comes after the tag test, so a stream that is not a material leaves the builder's
    // contents as they were.
    matscript_ResetBuilder(b);
    bcs_EnterChunk(r->chunks, kMTRL);
    bool whole = false;
    bool named = false;
    if (Enter(r, kMTNF)) {
        // Three words stand before the name and their values are not used. They must still be read
        // to reach it; matscript_WriteMaterial writes them as zeros.
        for (int i = 0; i < 3; i++) bcs_ReadU32(r->chunks);
        char* name = ReadText(r, kSTR1, nullptr);
        named = name && matscript_SetName(b, name);
        FreeText(name);
        Leave(r);
    }
    // Without a name the methods are not read and the result is false, but the reader is not
    // marked bad for it.
    if (named) {
        ReadDescription(b, r, matscript_SetDescription);
        ReadCounted(r, kMTDS, kMTD0, [&] { whole = matscript_ReadMethod(b, r); });
    }
    Leave(r);
    return whole && !Failed(r);
}

// The reader lives only for this call, so the caller may free data afterwards, as the material
// list does with its stream buffer. A failed allocation of the reader returns false without a
// report; the other failures after the builder check are reported as warnings.
bool matscript_ReadMaterialBuffer(MaterialBuilder* b, const void* data, uint32_t size, const char* library,
                                  const char* material, bool allConstants) {
    if (!b) return false;
    library = library ? library : "(memory)";
    material = material ? material : "(unnamed)";
    MatFileReader r = {nullptr, false, allConstants};
    // Data too short for a chunk header gets no reader, which makes tree false and leads to the
    // "not a material tree" warning.
    if (data && size >= BCS_CHUNK_HEADER_SIZE) {
        r.chunks = bcs_CreateReader(data, size, &allocator_Default);
        if (!r.chunks) return false;
    }
    bool tree = r.chunks && bcs_IsChunk(r.chunks, kMTRL);
    if (tree) matscript_ReadMaterial(b, &r);
    // Failed looks into the chunk reader, so its answer has to be taken before the reader is
    // destroyed.
    bool bad = Failed(&r);
    bcs_DestroyReader(r.chunks);
    if (!tree) {
        REPORT(ERROR_LEVEL_WARNING, "Material %s in library %s is not a material tree", material, library);
        return false;
    }
    if (bad) {
        REPORT(ERROR_LEVEL_WARNING, "Material %s in library %s is damaged", material, library);
        return false;
    }
    return true;
}

/*
================
Writing
================
*/
bool matscript_WriteString(BCSBuilder* c, uint32_t tag, const char* text, uint32_t length) {
    if (!text) return false;
    auto* wide =
        length ? (wchar16*)allocator_Default.alloc(&allocator_Default, length * 2, 0, "uniconv") : (wchar16*)nullptr;
    if (length && !wide) return false;
    int n = length ? util_AnsiToWide(text, (int)length, wide, (int)length) : 0;
    // The chunk is begun only if each character was converted, so a failed conversion adds nothing
    // to the builder. No terminator is written, because ReadText takes the length from the chunk
    // size: "abc" becomes 6 bytes. Empty text gives an empty chunk and needs no buffer.
    bool ok = n == (int)length && bcs_BeginChunk(c, tag);
    for (int i = 0; ok && i < n; i++) ok = bcs_WriteU16(c, wide[i]);
    if (ok) ok = bcs_EndChunk(c);
    if (wide) allocator_Default.free(&allocator_Default, wide);
    return ok;
}

// The two arrays are interleaved as index and value pairs behind the count, so two states take 4 +
// 16 = 20 bytes. With a count of 0 the arrays are not touched and may be null.
bool matscript_WriteStateList(BCSBuilder* c, int count, const uint32_t* indices, const uint32_t* values) {
    bool ok = bcs_BeginChunk(c, kSTAS) && bcs_WriteU32(c, (uint32_t)count);
    for (int i = 0; ok && i < count; i++) ok = bcs_WriteU32(c, indices[i]) && bcs_WriteU32(c, values[i]);
    return ok && bcs_EndChunk(c);
}

namespace {

// The state lists of a pass (stage -1) or one of its stages.
bool WriteStates(const MaterialBuilder* b, int m, int p, int stage, BCSBuilder* c) {
    int count = stage < 0 ? matscript_GetPassStateCount(b, m, p) : matscript_GetStageStateCount(b, m, p, stage);
    if (count < 0) count = 0;
    // One block serves both arrays, the indices first and the values behind them: 3 states take 24
    // bytes, with indices in words 0 to 2 and values in words 3 to 5.
    auto* words = count ? (uint32_t*)allocator_Default.alloc(&allocator_Default, (uint32_t)count * 8, 0, "matstates")
                        : (uint32_t*)nullptr;
    if (count && !words) return false;
    bool ok = true;
    for (int i = 0; ok && i < count; i++)
        ok = stage < 0 ? matscript_GetPassStateIndex(b, m, p, i, &words[i]) &&
                             matscript_GetPassStateValue(b, m, p, i, &words[count + i])
                       : matscript_GetStageStateIndex(b, m, p, stage, i, &words[i]) &&
                             matscript_GetStageStateValue(b, m, p, stage, i, &words[count + i]);
    // The list is written even when it is empty, because matscript_ReadPass gives up on a pass
    // whose state list is missing.
    ok = ok && matscript_WriteStateList(c, count, words, words ? words + count : nullptr);
    if (words) allocator_Default.free(&allocator_Default, words);
    return ok;
}

// text must not be null, since its length is measured here. Callers test optional names first or
// pass an empty string.
bool WriteText(BCSBuilder* c, uint32_t tag, const char* text) {
    return matscript_WriteString(c, tag, text, (uint32_t)strlen(text));
}

// Version, source and constant lists of one shader; first is its float list.
bool WriteShaderBody(const MaterialBuilder* b, int m, int p, const char* source, uint32_t length, MatConstantList first,
                     BCSBuilder* c) {
    if (source && !matscript_WriteString(c, kSSRC, source, length)) return false;
    // Relies on the float, integer and boolean lists of a shader having consecutive values in
    // MatConstantList. Empty lists are left out, which the reader accepts. The version word has
    // already been written by the caller.
    for (int list = first; list < first + 3; list++)
        if (matscript_GetConstantCount(b, m, p, (MatConstantList)list) > 0 &&
            !matscript_WriteConstants(b, m, p, (MatConstantList)list, c))
            return false;
    return true;
}

}  // namespace

bool matscript_WriteConstants(const MaterialBuilder* b, int m, int p, MatConstantList list, BCSBuilder* c) {
    static const uint32_t listTags[3] = {kCRFS, kCRIS, kCRBS}, recordTags[3] = {kCRF0, kCRI0, kCRB0};
    // Needs each shader's lists to start at a multiple of three in MatConstantList: a list value
    // of 4 gives kind 1 and so the integer tags.
    int kind = list % 3;
    int count = matscript_GetConstantCount(b, m, p, list);
    bool ok = bcs_BeginChunk(c, listTags[kind]) && bcs_WriteU32(c, (uint32_t)count);
    for (int i = 0; ok && i < count; i++) {
        const MatConstant* k = matscript_GetConstant(b, m, p, list, i);
        ok = k && bcs_BeginChunk(c, recordTags[kind]) && WriteText(c, kSTRG, k->name);
        // The stored bits go out unchanged, one word for a boolean and four for the other kinds,
        // which is just what ReadConstantList takes back.
        for (int w = 0; ok && w < (kind == 2 ? 1 : 4); w++) {
            uint32_t word;
            memcpy(&word, k->value + 4 * w, 4);
            ok = bcs_WriteU32(c, word);
        }
        ok = ok && bcs_EndChunk(c);
    }
    return ok && bcs_EndChunk(c);
}

bool matscript_WritePixelShader(const MaterialBuilder* b, int m, int p, BCSBuilder* c) {
    uint32_t version = matscript_GetPixelShaderVersion(b, m, p);
    bool ok = bcs_BeginChunk(c, kPSHD) && bcs_WriteU32(c, version);
    // A version of 0 ends the chunk after the version word, so the pass still gets a pixel shader
    // chunk.
    if (ok && version)
        ok = WriteShaderBody(b, m, p, matscript_GetPixelShaderSource(b, m, p),
                             matscript_GetPixelShaderSourceLength(b, m, p), MATCONST_PS_FLOAT, c);
    return ok && bcs_EndChunk(c);
}

bool matscript_WritePass(const MaterialBuilder* b, int m, int p, BCSBuilder* c) {
    // Name, description, states, stages, vertex shader and pixel shader have to be written in this
    // order. matscript_ReadPass asks for them one after another and does not step over a known
    // chunk to find a later one.
    bool ok = bcs_BeginChunk(c, kPSS0);
    const char* name = matscript_GetPassName(b, m, p);
    if (ok && name) ok = WriteText(c, kSTR1, name);
    const char* description = matscript_GetPassDescription(b, m, p);
    if (ok && description)
        ok = matscript_WriteString(c, kSTRG, description, matscript_GetPassDescriptionLength(b, m, p));
    ok = ok && bcs_BeginChunk(c, kRS0S) && WriteStates(b, m, p, -1, c) && bcs_EndChunk(c);
    int stages = matscript_GetStageCount(b, m, p);
    // A pass without stages gets no SSTS chunk at all; ReadCounted takes that as an empty list.
    if (ok && stages > 0) {
        ok = bcs_BeginChunk(c, kSSTS) && bcs_WriteU32(c, (uint32_t)stages);
        for (int s = 0; ok && s < stages; s++) {
            ok = bcs_BeginChunk(c, kSST0) && WriteStates(b, m, p, s, c);
            const char* texture = matscript_GetStageTextureName(b, m, p, s);
            if (ok && texture) ok = bcs_BeginChunk(c, kSMAP) && WriteText(c, kSTRG, texture) && bcs_EndChunk(c);
            ok = ok && bcs_EndChunk(c);
        }
        ok = ok && bcs_EndChunk(c);
    }
    uint32_t version = matscript_GetVertexShaderVersion(b, m, p);
    ok = ok && bcs_BeginChunk(c, kVSHD) && bcs_WriteU32(c, version);
    // Version 0 is the mark by which the reader expects a vertex format, so SFVF is written only
    // then and the shader body only otherwise.
    if (ok && version)
        ok = WriteShaderBody(b, m, p, matscript_GetVertexShaderSource(b, m, p),
                             matscript_GetVertexShaderSourceLength(b, m, p), MATCONST_VS_FLOAT, c);
    else if (ok)
        ok = bcs_BeginChunk(c, kSFVF) && bcs_WriteU32(c, matscript_GetPassFVF(b, m, p)) && bcs_EndChunk(c);
    ok = ok && bcs_EndChunk(c);
    return ok && matscript_WritePixelShader(b, m, p, c) && bcs_EndChunk(c);
}

bool matscript_WriteMaterial(const MaterialBuilder* b, BCSBuilder* c) {
    if (!b || !c || matscript_GetMethodCount(b) <= 0) return false;
    const char* name = matscript_GetName(b);
    bool ok = bcs_BeginChunk(c, kMTRL) && bcs_BeginChunk(c, kMTNF);
    for (int i = 0; ok && i < 3; i++) ok = bcs_WriteU32(c, 0);
    // An unnamed material still gets an empty name chunk, because matscript_ReadMaterial does not
    // go on to the methods when the name is missing.
    ok = ok && WriteText(c, kSTR1, name ? name : "") && bcs_EndChunk(c);
    if (ok && matscript_GetDescription(b))
        ok = matscript_WriteString(c, kSTRG, matscript_GetDescription(b), matscript_GetDescriptionLength(b));
    // The count must match the methods written: those without a name or passes are left out.
    int methods = matscript_GetMethodCount(b), written = 0;
    for (int m = 0; m < methods; m++)
        if (matscript_GetMethodName(b, m) && matscript_GetPassCount(b, m) > 0) written++;
    ok = ok && bcs_BeginChunk(c, kMTDS) && bcs_WriteU32(c, (uint32_t)written);
    for (int m = 0; ok && m < methods; m++) {
        const char* method = matscript_GetMethodName(b, m);
        int passes = matscript_GetPassCount(b, m);
        // This test must stay the same as the one in the counting loop above. If they differed,
        // the count would not match the chunks, and ReadCounted would miss methods or mark the
        // tree bad.
        if (!method || passes <= 0) continue;
        ok = bcs_BeginChunk(c, kMTD0) && WriteText(c, kSTR1, method);
        const char* description = matscript_GetMethodDescription(b, m);
        if (ok && description)
            ok = matscript_WriteString(c, kSTRG, description, matscript_GetMethodDescriptionLength(b, m));
        uint32_t slots = matscript_GetMethodUserSlotCount(b, m);
        if (ok && slots) ok = bcs_BeginChunk(c, kDDCT) && bcs_WriteU32(c, slots) && bcs_EndChunk(c);
        ok = ok && bcs_BeginChunk(c, kPSSS) && bcs_WriteU32(c, (uint32_t)passes);
        for (int p = 0; ok && p < passes; p++) ok = matscript_WritePass(b, m, p, c);
        // Closes the pass list and then the method; the last line of the function closes the
        // method list and the material in the same way.
        ok = ok && bcs_EndChunk(c) && bcs_EndChunk(c);
    }
    return ok && bcs_EndChunk(c) && bcs_EndChunk(c);
}

// The chunk builder works on the default allocator, while the block returned comes from the
// caller's allocator and must be freed through it. On null the value in *size is not to be used:
// it is untouched if writing the tree failed, but set if only the allocation or the copy did.
uint8_t* matscript_WriteMaterialBlock(const MaterialBuilder* b, Allocator* allocator, uint32_t* size) {
    if (!b || !allocator || !size) return nullptr;
    BCSBuilder* c = bcs_CreateBuilder(&allocator_Default);
    if (!c) return nullptr;
    uint8_t* block = nullptr;
    if (matscript_WriteMaterial(b, c)) {
        uint32_t n = bcs_GetBuilderSize(c);
        block = (uint8_t*)allocator->alloc(allocator, n ? n : 1, 0, "bcsBuffer");
        if (block && !bcs_CopyBuilderData(c, block, n)) {
            allocator->free(allocator, block);
            block = nullptr;
        }
        *size = n;
    }
    bcs_DestroyBuilder(c);
    return block;
}

bool matscript_WriteMaterialFile(MaterialBuilder* b, const char* path) {
    if (!path || !b || matscript_GetMethodCount(b) <= 0) return false;
    uint32_t size = 0;
    // The whole tree is built in memory before the file is opened, so a material that can't be
    // written does not touch a file already at that path.
    uint8_t* block = matscript_WriteMaterialBlock(b, &allocator_Default, &size);
    if (!block) return false;
    bool ok = false;
    if (int file = file_OpenReplacing(path, FILE_WRITE_BINARY)) {
        bool written = file_Write(file, block, (int)size) == (int)size;
        // The close is told whether every byte was written, so it can tell a complete file from a
        // partial one. Success needs both the full write and the close.
        ok = file_CloseReplacing(file, written) == 1 && written;
    }
    allocator_Default.free(&allocator_Default, block);
    return ok;
}
