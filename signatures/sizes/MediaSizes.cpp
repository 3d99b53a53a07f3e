// Matroska and WebM, ASF and AU.
#include <algorithm>

#include "signatures/sizes/SizeRule.h"

namespace vx {

namespace {
// An EBML element id or size at `at`: its length in bytes, its value with
// the length marker removed (sizes) or kept (ids).
bool Ebml(BoundedReader& r, uint64_t at, bool keepMarker, uint64_t& value, uint32_t& length, bool& unknown) {
    uint8_t first = 0;
    if (!r.U8(at, first) || first == 0) return false;
    length = 1;
    while (!(first & (0x80 >> (length - 1)))) ++length;
    if (length > 8) return false;
    value = keepMarker ? first : first & (0xFF >> length);
    bool allOnes = (first & (0xFF >> length)) == (0xFF >> length);
    for (uint32_t i = 1; i < length; ++i) {
        uint8_t b = 0;
        if (!r.U8(at + i, b)) return false;
        value = value << 8 | b;
        allOnes = allOnes && b == 0xFF;
    }
    unknown = !keepMarker && allOnes;
    return true;
}
bool IsTopLevel(uint64_t id) {
    switch (id) {
        case 0x114D9B74: case 0x1549A966: case 0x1654AE6B: case 0x1F43B675: case 0x1C53BB6B:
        case 0x1941A469: case 0x1043A770: case 0x1254C367: case 0xEC: case 0xBF:
            return true;
        default:
            return false;
    }
}

// Inside a cluster: its time, blocks, block groups, position, previous size, void, CRC.
bool IsClusterChild(uint64_t id) {
    switch (id) {
        case 0xE7: case 0xA3: case 0xA0: case 0xA7: case 0xAB: case 0xAF: case 0x5854: case 0xEC: case 0xBF:
            return true;
        default:
            return false;
    }
}

constexpr uint64_t kCluster = 0x1F43B675;

// Walks the elements of the segment body [at, end), and inside each cluster
// its children: a Matroska file holds nothing else there, so any other id
// is damage. False on damage.
bool SegmentBodyFits(BoundedReader& r, uint64_t at, uint64_t end) {
    for (uint32_t n = 0; at < end && n < 50000000; ++n) {
        uint64_t id = 0, size = 0;
        uint32_t idLength = 0, sizeLength = 0;
        bool unknown = false, ignored = false;
        if (!Ebml(r, at, true, id, idLength, ignored) || !IsTopLevel(id)) return false;
        if (!Ebml(r, at + idLength, false, size, sizeLength, unknown)) return false;
        if (unknown) return true;  // a cluster of a live stream: its end is not written down
        const uint64_t body = at + idLength + sizeLength;
        if (body > end || size > end - body) return false;
        if (id == kCluster) {
            for (uint64_t c = body; c < body + size;) {
                uint64_t childId = 0, childSize = 0;
                uint32_t childIdLength = 0, childSizeLength = 0;
                bool childUnknown = false;
                if (!Ebml(r, c, true, childId, childIdLength, ignored) || !IsClusterChild(childId)) return false;
                if (!Ebml(r, c + childIdLength, false, childSize, childSizeLength, childUnknown) || childUnknown)
                    return false;
                c += childIdLength + childSizeLength + childSize;
                if (c > body + size) return false;
            }
        }
        at = body + size;
    }
    return true;
}
}  // namespace

// Matroska and WebM: the EBML header and the segment, whose clusters are
// walked down to their blocks.
StructuralSize MatroskaSize(BoundedReader& r) {
    uint64_t at = 0;
    bool segment = false;
    for (int n = 0; n < 64; ++n) {
        uint64_t id = 0, size = 0;
        uint32_t idLength = 0, sizeLength = 0;
        bool unknown = false, ignored = false;
        if (!Ebml(r, at, true, id, idLength, ignored)) break;
        if (id != 0x1A45DFA3 && id != 0x18538067 && id != 0xEC) break;  // header, segment, void
        if (n == 0 && id != 0x1A45DFA3) return StructuralSize::Reject();
        if (!Ebml(r, at + idLength, false, size, sizeLength, unknown)) return n == 0 ? StructuralSize::Reject() : StructuralSize::Unknown();
        if (unknown) return {};  // a live stream's segment: its end is not written down
        if (n == 0 && size > 4096) return StructuralSize::Reject();
        const uint64_t body = at + idLength + sizeLength;
        at = body + size;
        if (!r.Has(0, at)) return {};
        if (id == 0x18538067) {
            segment = true;
            if (!SegmentBodyFits(r, body, at)) return StructuralSize::Broken();
        }
    }
    if (!segment) return {};
    return StructuralSize::Sized(at);
}

namespace asf {
inline constexpr char HeaderGuid[] = "\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C";
inline constexpr char FilePropertiesGuid[] = "\xA1\xDC\xAB\x8C\x47\xA9\xCF\x11\x8E\xE4\x00\xC0\x0C\x20\x53\x65";
inline constexpr char DataGuid[] = "\x36\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C";
inline constexpr uint64_t FileSizeField = 40, MinPacketField = 92, MaxPacketField = 96;
inline constexpr uint64_t ObjectHeader = 24, DataPackets = 40, DataHeader = 50;
inline constexpr uint8_t ErrorCorrectionPresent = 0x80;
}  // namespace asf

namespace {
// The data object after the header and the objects after it (the indexes)
// fill the file exactly, and when the packets open with error correction
// data every packet does so alike. False on damage.
bool AsfBodyFits(BoundedReader& r, uint64_t headerSize, uint64_t fileSize, uint32_t packetSize) {
    uint64_t dataSize = 0, packets = 0;
    if (!r.Equals(headerSize, std::string_view(asf::DataGuid, 16)) || !r.Le64(headerSize + 16, dataSize) ||
        !r.Le64(headerSize + asf::DataPackets, packets))
        return false;
    if (dataSize < asf::DataHeader || dataSize > fileSize - headerSize) return false;
    const uint64_t first = headerSize + asf::DataHeader;
    uint8_t opening[3];
    if (packetSize >= 3 && packets && packets <= (dataSize - asf::DataHeader) / packetSize &&
        r.Read(first, opening, 3) && (opening[0] & asf::ErrorCorrectionPresent)) {
        for (uint64_t i = 1; i < packets; ++i) {
            uint8_t b[3];
            if (!r.Read(first + i * packetSize, b, 3) || b[0] != opening[0] || b[1] != opening[1] ||
                b[2] != opening[2])
                return false;
        }
    }
    for (uint64_t at = headerSize + dataSize; at < fileSize;) {
        uint64_t size = 0;
        if (fileSize - at < asf::ObjectHeader || !r.Le64(at + 16, size)) return false;
        if (size < asf::ObjectHeader || size > fileSize - at) return false;
        at += size;
    }
    return true;
}
}  // namespace

StructuralSize AsfSize(BoundedReader& r) {
    uint64_t headerSize = 0;
    if (!r.Equals(0, std::string_view(asf::HeaderGuid, 16)) || !r.Le64(16, headerSize)) return StructuralSize::Reject();
    if (headerSize < 30 || headerSize > (16u << 20)) return StructuralSize::Reject();
    // The file properties object inside the header states the file's size.
    uint64_t at = 30;
    while (at + 24 <= headerSize) {
        uint64_t size = 0;
        if (!r.Le64(at + 16, size) || size < 24) return {};
        if (r.Equals(at, std::string_view(asf::FilePropertiesGuid, 16))) {
            uint64_t fileSize = 0;
            if (!r.Le64(at + asf::FileSizeField, fileSize)) return {};
            uint32_t minPacket = 0, maxPacket = 0;
            if (fileSize < headerSize || !r.Has(0, fileSize) || !r.Le32(at + asf::MinPacketField, minPacket) ||
                !r.Le32(at + asf::MaxPacketField, maxPacket))
                return {};
            if (!AsfBodyFits(r, headerSize, fileSize, minPacket == maxPacket ? minPacket : 0))
                return StructuralSize::Broken();
            return StructuralSize::Sized(fileSize);
        }
        at += size;
    }
    return {};
}

StructuralSize AuSize(BoundedReader& r) {
    uint32_t offset = 0, size = 0;
    if (!r.Equals(0, ".snd") || !r.Be32(4, offset) || !r.Be32(8, size)) return StructuralSize::Reject();
    if (offset < 24 || offset > (1u << 20)) return StructuralSize::Reject();
    if (size == 0xFFFFFFFF) return {};
    const uint64_t end = uint64_t(offset) + size;
    if (!r.Has(0, end)) return {};
    return StructuralSize::Sized(end);
}

}  // namespace vx
