// OGG: pages walked by their segment tables until every logical stream that
// began has ended (its end-of-stream page); every page's CRC is checked.
#include <algorithm>
#include <set>

#include "signatures/sizes/SizeRule.h"

namespace vx {

namespace ogg {
inline constexpr uint64_t Version = 4, HeaderType = 5, Serial = 14, Checksum = 22, SegmentCount = 26, HeaderSize = 27;
inline constexpr uint8_t BeginOfStream = 0x02, EndOfStream = 0x04;
}  // namespace ogg

namespace {
// The page CRC: polynomial 04C11DB7, not reflected, no initial or final XOR.
struct OggCrc {
    uint32_t table[256];
    OggCrc() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i << 24;
            for (int k = 0; k < 8; ++k) c = (c & 0x80000000) ? (c << 1) ^ 0x04C11DB7 : c << 1;
            table[i] = c;
        }
    }
    uint32_t Add(uint32_t crc, ByteSpan bytes) const {
        for (uint8_t b : bytes) crc = (crc << 8) ^ table[((crc >> 24) ^ b) & 0xFF];
        return crc;
    }
};

// The CRC of the page of `length` bytes at `at`, its CRC field taken as zeros.
bool PageCrc(BoundedReader& r, uint64_t at, uint64_t length, uint32_t& crc) {
    static const OggCrc kCrc;
    static const uint8_t kZeros[4] = {};
    crc = 0;
    for (uint64_t done = 0; done < length;) {
        ByteSpan part = r.View(at + done, size_t(std::min<uint64_t>(length - done, BoundedReader::kMaxView)));
        if (part.empty()) return false;
        // The header (with the CRC field) lies in the first part read.
        if (done == 0 && part.size() >= ogg::Checksum + 4) {
            crc = kCrc.Add(crc, part.first(ogg::Checksum));
            crc = kCrc.Add(crc, ByteSpan(kZeros, 4));
            crc = kCrc.Add(crc, part.subspan(ogg::Checksum + 4));
        } else if (done == 0) {
            return false;
        } else {
            crc = kCrc.Add(crc, part);
        }
        done += part.size();
    }
    return true;
}
}  // namespace

StructuralSize OggSize(BoundedReader& r) {
    std::set<uint32_t> open;
    uint64_t at = 0;
    for (uint32_t page = 0; page < 50000000; ++page) {
        uint8_t version = 0, type = 0, segments = 0;
        uint32_t serial = 0;
        if (!r.Equals(at, "OggS")) {
            if (!r.Has(at, 4)) return {};
            return page == 0 ? StructuralSize::Reject() : StructuralSize::Broken();
        }
        if (!r.U8(at + ogg::Version, version) || !r.U8(at + ogg::HeaderType, type) ||
            !r.Le32(at + ogg::Serial, serial) || !r.U8(at + ogg::SegmentCount, segments))
            return {};
        if (version != 0) return page == 0 ? StructuralSize::Reject() : StructuralSize::Broken();
        uint8_t table[255];
        if (!r.Read(at + ogg::HeaderSize, table, segments)) return {};
        uint64_t body = 0;
        for (int i = 0; i < segments; ++i) body += table[i];
        uint32_t stored = 0, crc = 0;
        const uint64_t length = ogg::HeaderSize + segments + body;
        if (!r.Le32(at + ogg::Checksum, stored) || !PageCrc(r, at, length, crc)) return {};
        if (crc != stored) return page == 0 ? StructuralSize::Reject() : StructuralSize::Broken();
        if (type & ogg::BeginOfStream) open.insert(serial);
        else if (!open.count(serial)) return page == 0 ? StructuralSize::Reject() : StructuralSize::Broken();
        at += ogg::HeaderSize + segments + body;
        if (type & ogg::EndOfStream) {
            open.erase(serial);
            if (open.empty()) return StructuralSize::Sized(at);
        }
    }
    return {};
}

}  // namespace vx
