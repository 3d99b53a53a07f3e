// FLAC: the metadata blocks, then the frames one by one. A frame states no
// length: it ends where the CRC-16 of its bytes (its last two bytes
// included) comes to zero and the next frame's header (its own CRC-8, the
// next frame or sample number) follows. The stream info's sample count tells
// which frame is the last.
#include <algorithm>

#include "signatures/sizes/SizeRule.h"

namespace vx {

namespace flac {
inline constexpr uint64_t FirstBlock = 4, BlockHeader = 4, StreamInfoLength = 34;
inline constexpr uint8_t LastBlock = 0x80, StreamInfo = 0, InvalidBlock = 127;
// Offsets inside the stream info block's body.
inline constexpr uint64_t MaxBlockSize = 2, MaxFrameSize = 7, RateChannelsBits = 10;
inline constexpr uint64_t MaxHeader = 16;  // the longest frame header
}  // namespace flac

namespace {

struct Crc {
    uint8_t crc8[256];
    uint16_t crc16[256];
    Crc() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c8 = i, c16 = i << 8;
            for (int k = 0; k < 8; ++k) {
                c8 = (c8 & 0x80) ? (c8 << 1) ^ 0x07 : c8 << 1;
                c16 = (c16 & 0x8000) ? (c16 << 1) ^ 0x8005 : c16 << 1;
            }
            crc8[i] = uint8_t(c8);
            crc16[i] = uint16_t(c16);
        }
    }
};
const Crc kCrc;

struct FrameHeader {
    uint64_t number = 0;    // frame number (fixed block size) or first sample (variable)
    uint32_t blockSize = 0;
    bool variable = false;
    uint32_t length = 0;    // the header's bytes, its CRC-8 included
};

// The frame header at `at`, its CRC-8 checked.
bool ReadFrameHeader(BoundedReader& r, uint64_t at, FrameHeader& h) {
    uint8_t b[flac::MaxHeader];
    const ByteSpan v = r.View(at, sizeof b);
    if (v.size() < 6) return false;
    std::copy(v.begin(), v.end(), b);
    if (b[0] != 0xFF || (b[1] & 0xFE) != 0xF8) return false;
    const uint32_t sizeCode = b[2] >> 4, rateCode = b[2] & 15, channels = b[3] >> 4, bits = (b[3] >> 1) & 7;
    if (sizeCode == 0 || rateCode == 15 || channels > 10 || bits == 3 || (b[3] & 1)) return false;
    h.variable = b[1] & 1;
    // The frame or sample number, coded like UTF-8 (up to 36 bits).
    size_t i = 4;
    uint32_t extra = 0;
    if (b[i] < 0x80) {
        h.number = b[i];
    } else if (b[i] >= 0xC0 && b[i] < 0xFF) {
        extra = 1;
        while (b[i] & (0x40 >> extra)) ++extra;
        h.number = b[i] & (0x3F >> extra);
    } else {
        return false;
    }
    if (!h.variable && extra > 5) return false;
    ++i;
    for (uint32_t k = 0; k < extra; ++k, ++i) {
        if (i >= v.size() || (b[i] & 0xC0) != 0x80) return false;
        h.number = h.number << 6 | (b[i] & 0x3F);
    }
    if (sizeCode == 1) h.blockSize = 192;
    else if (sizeCode <= 5) h.blockSize = 576u << (sizeCode - 2);
    else if (sizeCode >= 8) h.blockSize = 256u << (sizeCode - 8);
    if (sizeCode == 6 || sizeCode == 7) {
        if (i + (sizeCode == 7) >= v.size()) return false;
        h.blockSize = (sizeCode == 6 ? b[i] : (b[i] << 8 | b[i + 1])) + 1u;
        i += sizeCode == 6 ? 1 : 2;
    }
    if (rateCode >= 12) i += rateCode == 12 ? 1 : 2;
    if (i >= v.size()) return false;
    uint8_t crc = 0;
    for (size_t k = 0; k < i; ++k) crc = kCrc.crc8[crc ^ b[k]];
    if (crc != b[i]) return false;
    h.length = uint32_t(i + 1);
    return true;
}

}  // namespace

StructuralSize FlacSize(BoundedReader& r) {
    uint8_t block = 0;
    uint32_t length = 0;
    if (!r.Equals(0, "fLaC") || !r.U8(flac::FirstBlock, block) || !r.Be32(flac::FirstBlock, length))
        return StructuralSize::Reject();
    length &= 0xFFFFFF;
    if ((block & 0x7F) != flac::StreamInfo || length != flac::StreamInfoLength) return StructuralSize::Reject();
    uint8_t info[flac::StreamInfoLength];
    if (!r.Read(flac::FirstBlock + flac::BlockHeader, info, sizeof info)) return {};
    const uint32_t maxBlock = uint32_t(info[flac::MaxBlockSize]) << 8 | info[flac::MaxBlockSize + 1];
    const uint32_t maxFrame = uint32_t(info[flac::MaxFrameSize]) << 16 | uint32_t(info[flac::MaxFrameSize + 1]) << 8 |
                              info[flac::MaxFrameSize + 2];
    const uint8_t* rcb = info + flac::RateChannelsBits;
    const uint32_t channels = ((rcb[2] >> 1) & 7) + 1;
    const uint32_t bits = ((rcb[2] & 1) << 4 | rcb[3] >> 4) + 1;
    const uint64_t totalSamples = uint64_t(rcb[3] & 15) << 32 | uint64_t(rcb[4]) << 24 | uint64_t(rcb[5]) << 16 |
                                  uint64_t(rcb[6]) << 8 | rcb[7];
    if (maxBlock < 16) return StructuralSize::Reject();
    // The longest a frame may be: the stream info's figure, or (when the
    // writer left it out) its samples stored verbatim and the headers.
    const uint64_t frameBound =
        maxFrame ? uint64_t(maxFrame) : uint64_t(maxBlock) * channels * ((bits + 1 + 7) / 8) + 64 * channels + 32;

    // The metadata blocks.
    uint64_t at = flac::FirstBlock;
    for (int n = 0;; ++n) {
        if (n >= 100000 || !r.U8(at, block) || !r.Be32(at, length)) return {};
        length &= 0xFFFFFF;
        if (n > 0 && ((block & 0x7F) == flac::StreamInfo || (block & 0x7F) == flac::InvalidBlock))
            return StructuralSize::Broken();
        at += flac::BlockHeader + length;
        if (block & flac::LastBlock) break;
    }

    // The frames.
    FrameHeader frame;
    if (!ReadFrameHeader(r, at, frame)) return r.Has(at, 6) ? StructuralSize::Broken() : StructuralSize::Unknown();
    if (frame.number != 0) return StructuralSize::Broken();
    uint64_t samples = 0;
    for (uint64_t n = 0; n < (1ull << 36); ++n) {
        samples += frame.blockSize;
        const bool last = totalSamples && samples >= totalSamples;
        const uint64_t expected = frame.variable ? samples : n + 1;
        // Run the CRC-16 on from the frame's start; where it comes to zero the
        // frame may end.
        uint16_t crc = 0;
        uint64_t end = 0;   // the first place the frame may end
        uint64_t p = at;
        bool next = false;
        const uint64_t bound = at + frameBound + flac::MaxHeader;
        while (p < bound && !next) {
            const ByteSpan v = r.View(p, size_t(std::min<uint64_t>(BoundedReader::kMaxView, bound - p)));
            if (v.empty()) break;
            for (size_t i = 0; i < v.size(); ++i) {
                crc = uint16_t(crc << 8) ^ kCrc.crc16[(crc >> 8) ^ v[i]];
                const uint64_t here = p + i + 1;
                if (crc != 0 || here < at + frame.length + 2) continue;
                if (!end) end = here;
                if (last) break;
                FrameHeader following;
                if (ReadFrameHeader(r, here, following) && following.number == expected &&
                    following.variable == frame.variable) {
                    at = here;
                    frame = following;
                    next = true;
                    break;
                }
            }
            if (last && end) break;
            p += v.size();
        }
        if (next) continue;
        // The last frame (by the sample count, or with nothing after it).
        if (end && (last || !totalSamples)) return StructuralSize::Sized(end);
        if (!r.Has(at, frameBound)) return {};
        return StructuralSize::Broken();
    }
    return {};
}

}  // namespace vx
