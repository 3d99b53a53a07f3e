// PNG: the chunk walk from IHDR to IEND, every chunk's CRC checked.
#include <zlib.h>

#include "signatures/sizes/SizeRule.h"

namespace vx {

namespace {
// The array holds eight signature bytes and a closing zero, so the check passes the length 8
// itself.
constexpr char kSignature[] = "\x89PNG\r\n\x1A\n";
constexpr uint32_t kMaxChunk = 0x7FFFFFFF;

// A chunk type is four ASCII letters; any other byte means the walk has left the chunk chain.
bool IsChunkType(const uint8_t* t) {
    for (int i = 0; i < 4; ++i)
        if (!((t[i] >= 'A' && t[i] <= 'Z') || (t[i] >= 'a' && t[i] <= 'z'))) return false;
    return true;
}

}  // namespace

StructuralSize PngSize(BoundedReader& r) {
    if (!r.Equals(0, std::string_view(kSignature, 8))) return StructuralSize::Reject();
    StructuralSize out;
    uint64_t at = 8;
    // Each chunk is a 4-byte length, a 4-byte type, its data and a 4-byte CRC.
    for (uint32_t chunk = 0; chunk < 1000000; ++chunk) {
        uint32_t length = 0;
        uint8_t type[4];
        if (!r.Be32(at, length) || !r.Read(at + 4, type, 4)) return out;
        const bool damaged = length > kMaxChunk || !IsChunkType(type);
        if (chunk == 0) {
            // The first chunk must be a 13-byte IHDR, or the bytes cannot start a PNG.
            if (damaged || length != 13 || std::string_view(reinterpret_cast<char*>(type), 4) != "IHDR")
                return StructuralSize::Reject();
            uint32_t width = 0, height = 0;
            if (!r.Be32(at + 8, width) || !r.Be32(at + 12, height)) return out;
            if (width == 0 || height == 0) return StructuralSize::Reject();
            out.width = width;
            out.height = height;
        }
        // The chunks before this one passed their CRCs: they are kept.
        if (damaged) return out.MarkBroken(at);
        uint32_t stored = 0, computed = 0;
        // The CRC covers the type and data but not the length: for IHDR, 17 bytes from at + 4.
        if (!r.Be32(at + 8 + length, stored) || !r.Crc32(at + 4, uint64_t(length) + 4, computed)) return out;
        if (stored != computed) return chunk == 0 ? StructuralSize::Reject() : out.MarkBroken(at);
        // For example, a 13-byte IHDR at offset 8 moves the walk to 8 + 12 + 13 = 33.
        at += 12 + uint64_t(length);
        if (std::string_view(reinterpret_cast<char*>(type), 4) == "IEND") {
            out.verdict = SizeVerdict::Sized;
            out.size = at;
            return out;
        }
    }
    // Reached only after a million chunks without IEND: the size stays unknown, the dimensions
    // kept.
    return out;
}

}  // namespace vx
