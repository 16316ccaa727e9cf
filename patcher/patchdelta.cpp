// Delta merge and encoder, and gzip bodies in memory (see patchdelta.h).
#include "patcher/patchdelta.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// Merges a delta with an old file, encodes a delta from two buffers and inflates gzip bodies held
// in memory. patchdelta_Merge walks the records once, front to back, and touches old and new data
// only through PatchDeltaIo; patchdelta_MergeMemory runs the same walk over plain buffers. The
// encoder writes through PutBe32 the layout that the merge reads back through Be32. Nothing is
// remembered between calls. Bytes handed to Write before a fault stay there, so a caller must look
// at the result before using the output.
uint32_t Be32(const unsigned char* p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

// Appends the most significant byte first: 258 goes out as 0, 0, 1, 2.
void PutBe32(std::vector<unsigned char>* out, uint32_t v) {
    out->push_back((unsigned char)(v >> 24));
    out->push_back((unsigned char)(v >> 16));
    out->push_back((unsigned char)(v >> 8));
    out->push_back((unsigned char)v);
}

}  // namespace

const char* patchdelta_FaultText(PatchDeltaFault fault) {
    switch (fault) {
    case PatchDeltaFault::None: return "merged";
    case PatchDeltaFault::Header: return "delta shorter than its header";
    case PatchDeltaFault::Truncated: return "delta record past the end of the data";
    case PatchDeltaFault::BadLength: return "delta record of impossible length";
    case PatchDeltaFault::CopyOutside: return "delta copy beyond the old file";
    case PatchDeltaFault::TooLong: return "delta output longer than announced";
    case PatchDeltaFault::WrongLength: return "delta output shorter than announced";
    case PatchDeltaFault::Read: return "old file unreadable";
    case PatchDeltaFault::Write: return "output unwritable";
    case PatchDeltaFault::Cancelled: return "cancelled";
    }
    return "bad delta";
}

// Leaves newLength untouched when it returns false, so callers must test the result first.
bool patchdelta_NewLength(const unsigned char* delta, size_t length, uint32_t* newLength) {
    if (!delta || length < patchdelta_HeaderSize) return false;
    *newLength = Be32(delta + 4);
    return true;
}

PatchDeltaFault patchdelta_Merge(const unsigned char* delta, size_t length, uint64_t oldLength, PatchDeltaIo* io) {
    uint32_t newLength;
    if (!patchdelta_NewLength(delta, length, &newLength)) return PatchDeltaFault::Header;
    uint64_t written = 0;
    size_t at = patchdelta_HeaderSize;
    std::vector<unsigned char> block;
    while (at < length) {
        if (io->Cancelled()) return PatchDeltaFault::Cancelled;
        // Subtracting from length cannot wrap, because at is below length here.
        if (length - at < 4) return PatchDeltaFault::Truncated;
        int32_t n = (int32_t)Be32(delta + at);
        at += 4;
        // This value has no positive 32-bit counterpart. The encoder closes its literals at
        // 2147483647 bytes and so never writes it.
        if (n == INT32_MIN) return PatchDeltaFault::BadLength;
        if (n < 0) {
            // Widened to 64 bits before the sign changes: n = -5 gives a count of 5, and five
            // literal bytes follow.
            size_t count = (size_t) - (int64_t)n;
            if (count > length - at) return PatchDeltaFault::Truncated;
            if (written + count > newLength) return PatchDeltaFault::TooLong;
            if (!io->Write(delta + at, count)) return PatchDeltaFault::Write;
            at += count;
            written += count;
        } else {
            if (length - at < 4) return PatchDeltaFault::Truncated;
            uint64_t offset = Be32(delta + at);
            at += 4;
            // Both values fit in 32 bits, so the 64-bit sum cannot wrap. Offset 90 with n = 20
            // against an old file of 100 bytes makes 110 and is refused.
            if (offset + (uint64_t)n > oldLength) return PatchDeltaFault::CopyOutside;
            if (written + (uint64_t)n > newLength) return PatchDeltaFault::TooLong;
            uint64_t left = (uint64_t)n;
            while (left > 0) {
                // Copies go through a bounded buffer, whatever length the record claims: 600000
                // bytes are moved as 262144, 262144 and 75712.
                size_t count = (size_t)std::min<uint64_t>(left, 262144);
                block.resize(count);
                if (!io->ReadOld(offset, block.data(), count)) return PatchDeltaFault::Read;
                if (!io->Write(block.data(), count)) return PatchDeltaFault::Write;
                offset += count;
                left -= count;
                written += count;
            }
        }
        io->Progress(at);
    }
    // Too much output was refused inside the loop, so a difference here means too little. A bare
    // header announcing length 0 is a valid, empty result.
    if (written != newLength) return PatchDeltaFault::WrongLength;
    return PatchDeltaFault::None;
}

PatchDeltaFault patchdelta_MergeMemory(const unsigned char* delta, size_t length, const unsigned char* old,
                                       size_t oldLength, std::vector<unsigned char>* out) {
    struct Io : PatchDeltaIo {
        const unsigned char* old;
        std::vector<unsigned char>* out;
        bool ReadOld(uint64_t offset, unsigned char* into, size_t count) override {
            // Needs no bounds test of its own, since the merge has already checked the whole
            // record against oldLength.
            memcpy(into, old + offset, count);
            return true;
        }
        bool Write(const unsigned char* data, size_t count) override {
            out->insert(out->end(), data, data + count);
            return true;
        }
    } io;
    io.old = old;
    io.out = out;
    // Emptied before the merge reads anything, so old must not point into this vector.
    out->clear();
    return patchdelta_Merge(delta, length, oldLength, &io);
}

// Greedy matching: sampled positions of the old data are sorted by their first 16 bytes, each
// position of the new data is looked up there, and the longest match found becomes a copy. Bytes
// without a match collect into literals. A smaller blockSize samples more positions, finding more
// matches for more memory and time.
std::vector<unsigned char> patchdelta_Encode(const unsigned char* old, size_t oldLength, const unsigned char* now,
                                             size_t nowLength, size_t blockSize) {
    constexpr size_t key = 16;
    if (blockSize < 1) blockSize = 1;
    std::vector<unsigned char> out;
    out.reserve(nowLength + 1024);
    PutBe32(&out, patchdelta_Format);
    PutBe32(&out, (uint32_t)nowLength);
    std::vector<uint32_t> index;
    if (oldLength > key) {
        // With 40 old bytes and a blockSize of 8 the positions are 0, 8, 16 and 24; a later one
        // would not have 16 bytes left to compare.
        for (size_t p = 0; p <= oldLength - key; p += blockSize) index.push_back((uint32_t)p);
        if (index.size() < 3) index.clear();
        std::sort(index.begin(), index.end(),
                  [&](uint32_t a, uint32_t b) { return memcmp(old + a, old + b, key) < 0; });
    }
    size_t literalAt = 0, literalCount = 0;
    auto closeLiteral = [&]() {
        if (literalCount == 0) return;
        // The negative count marks a literal: 5 pending bytes are written as FF FF FF FB.
        PutBe32(&out, (uint32_t) - (int32_t)literalCount);
        out.insert(out.end(), now + literalAt, now + literalAt + literalCount);
        literalCount = 0;
    };
    size_t at = 0;
    while (at < nowLength) {
        size_t bestLength = 0, bestOffset = 0;
        // The lookup compares 16 bytes of new data, so it needs that many left. An earlier match
        // may still run on into the tail.
        if (!index.empty() && nowLength - at > key) {
            size_t lo = 0, hi = index.size();
            // Finds the first index entry not below the key; entries with an equal key follow it
            // directly.
            while (lo < hi) {
                size_t mid = (lo + hi) / 2;
                if (memcmp(old + index[mid], now + at, key) < 0)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            for (size_t i = lo; i < index.size() && memcmp(old + index[i], now + at, key) == 0; i++) {
                size_t o = index[i], l = key;
                while (o + l < oldLength && at + l < nowLength && old[o + l] == now[at + l] && l < 0x7FFFFFFF) l++;
                if (l > bestLength) {
                    bestLength = l;
                    bestOffset = o;
                }
                // A match of 512 bytes or more is good enough, which keeps repetitive data from
                // comparing every equal entry.
                if (bestLength > 511) break;
            }
        }
        if (bestLength > 15) {
            // Records are merged in order, so pending literal bytes must go out before the copy
            // that follows them.
            closeLiteral();
            PutBe32(&out, (uint32_t)bestLength);
            PutBe32(&out, (uint32_t)bestOffset);
            at += bestLength;
        } else {
            if (literalCount == 0) literalAt = at;
            literalCount++;
            at++;
            if (literalCount == 0x7FFFFFFF) closeLiteral();
        }
    }
    closeLiteral();
    return out;
}

int patchdelta_Gunzip(const unsigned char* in, size_t inLength, size_t outLimit, std::string* out, bool* gzip) {
    out->clear();
    *gzip = inLength >= 2 && in[0] == 31 && in[1] == 139;
    if (!*gzip) {
        if (inLength > outLimit) return -6;
        out->assign((const char*)in, inLength);
        return 0;
    }
    z_stream z = {};
    // Adding 16 to the window bits makes zlib expect the gzip wrapper and check its trailer.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return -3;
    z.next_in = const_cast<unsigned char*>(in);
    z.avail_in = (uInt)std::min<size_t>(inLength, UINT_MAX);
    unsigned char block[65536];
    int result;
    do {
        z.next_out = block;
        z.avail_out = sizeof block;
        result = inflate(&z, Z_NO_FLUSH);
        size_t made = sizeof block - z.avail_out;
        // Tested before the append, so out never grows past outLimit, however far a small body
        // expands.
        if (out->size() + made > outLimit) {
            inflateEnd(&z);
            return -6;
        }
        out->append((const char*)block, made);
        if (result == Z_BUF_ERROR && z.avail_in == 0) break;
    } while (result == Z_OK);
    inflateEnd(&z);
    if (result == Z_STREAM_END) return 0;  // zlib checked the trailer's CRC-32 and length
    if (result == Z_BUF_ERROR || result == Z_OK) return -5;
    return -3;
}
