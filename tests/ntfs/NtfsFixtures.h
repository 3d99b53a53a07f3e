/*
 * Builds NTFS metadata by hand and runs the NTFS analyser over images for the tests. RecordBuilder
 * collects complete attribute byte strings in call order, and Build lays them into a FILE record
 * with its end marker and update sequence. Pairs encodes runs as the mapping pairs used by
 * non-resident attributes. CraftedImage formats an image with mkntfs, reads the MFT position and
 * cluster size from the boot sector, and overwrites records or raw bytes in place. Analyse walks a
 * volume with CFileSystem_NTFS and keeps a copy of each reported object, with its name at the same
 * index, so that Analysis can resolve ids, names and paths.
 */
#pragma once
// Helpers of the NTFS tests: hand-made MFT records (with their update
// sequence), writing them into a real mkntfs image, and running the analyser
// over an image with its objects collected.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "device/Volume.h"
#include "fs/FileSystem_NTFS.h"
#include "objects/FoundObject.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "analysis/AnalysisState.h"
#include "common/Bytes.h"
#include "common/Text.h"
#include "device/LocalComputer.h"
#include "tests/support/FunctionSink.h"
#include "tests/support/TestSupport.h"
#include "settings/EventLog.h"

namespace vx::test {

// One attribute list entry: the attribute's type, the number of the record that holds it, and the
// first VCN it covers.
struct ListEntry {
    uint32_t type;
    uint64_t record;
    uint64_t startVcn = 0;
};

class RecordBuilder {
public:
    // flags goes into the record header's flags word: 0x0001 marks the record in use, and the
    // tests pass 0x0003 for a folder. size is expected to be a multiple of 512, since Build writes
    // one update sequence word per 512 bytes.
    explicit RecordBuilder(uint16_t flags = 0x0001, uint32_t size = 1024);
    RecordBuilder& StdInfo(uint64_t created, uint64_t modified, uint64_t accessed);
    // nameSpace is the NTFS name namespace (0 POSIX, 1 Win32, 2 DOS, 3 Win32 and DOS). size fills
    // both the allocated and the real size fields of the name.
    RecordBuilder& FileName(uint32_t parent, const std::string& name, uint8_t nameSpace, uint64_t size = 0);
    RecordBuilder& ResidentData(const std::string& bytes);
    RecordBuilder& NonResidentData(const std::vector<uint8_t>& pairs, uint64_t size, uint64_t lowestVcn = 0,
                                   uint16_t flags = 0, uint8_t unitLog = 0);
    // flags is the attribute's flags word and unitLog is its compression unit exponent. lowestVcn
    // lets an extension record hold a later part of a run list.
    RecordBuilder& NonResident(uint32_t type, const std::vector<uint8_t>& pairs, uint64_t size, uint64_t lowestVcn = 0,
                               uint16_t flags = 0, uint8_t unitLog = 0);
    RecordBuilder& AttributeList(const std::vector<ListEntry>& entries);
    // The bytes of an attribute list's value.
    static std::vector<uint8_t> ListValue(const std::vector<ListEntry>& entries);
    // Any attribute bytes, taken as they are.
    RecordBuilder& Raw(const std::vector<uint8_t>& attribute);
    // A nonzero base turns the record into an extension of that base record number.
    RecordBuilder& BaseRecord(uint64_t base);
    // The record image with its end marker and update sequence applied.
    std::vector<uint8_t> Build(uint32_t number, uint16_t sequence = 0x0042) const;

private:
    std::vector<uint8_t> Resident(uint32_t type, const std::vector<uint8_t>& value) const;
    uint16_t flags_;
    uint32_t size_;
    uint64_t base_ = 0;
    // Each entry is a complete attribute, already padded to 8 bytes with its length set. Build
    // lays the entries out in insertion order.
    std::vector<std::vector<uint8_t>> attributes_;
};

// A small mkntfs image (4 KiB clusters) whose spare MFT records 16..23 and
// free clusters from `kFreeCluster` on take crafted contents (records
// 24..26 hold $Extend files, so 16..23 are the ones to use).
class CraftedImage {
public:
    static constexpr uint64_t kFreeCluster = 800;
    explicit CraftedImage(const std::string& path, const std::string& mkntfsOptions = "-c 4096");
    void PutRecord(uint32_t number, const std::vector<uint8_t>& image);
    void PutBytes(uint64_t position, const std::string& bytes);
    uint32_t clusterSize() const { return clusterSize_; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    // Byte offset of MFT record 0 within the image.
    uint64_t mftPosition_ = 0;
    uint32_t clusterSize_ = 0;
};

// One analysed image: the volume, its analyser and the objects it reported
// (names copied).
struct Analysis {
    // objects and names share indices. names holds copies because Analyse clears each object's
    // name pointer.
    std::unique_ptr<CVolume> volume;
    CFileSystem_NTFS* fs = nullptr;
    std::vector<FoundObject> objects;
    std::vector<std::string> names;
    WalkResult walked;

    const FoundObject* ById(int32_t id) const;
    // "Docs/Nested/x.txt" -> object; the path is built through parent ids.
    const FoundObject* ByPath(const std::string& path) const;
    std::string PathOf(const FoundObject& object) const;
    std::string NameOf(const FoundObject& object) const;
    // Every byte FileRead delivers, read as recovery reads (2 MiB pieces).
    std::string ReadAll(const FoundObject& object) const;
};

Analysis Analyse(const std::string& imagePath);

// Mapping pairs for runs given as (length, absolute cluster or -1 for sparse).
std::vector<uint8_t> Pairs(const std::vector<std::pair<uint64_t, int64_t>>& runs);


// Writes value little-endian into width bytes, growing v if needed; for example, Put(v, 0, 0x1234,
// 2) stores 34 12.
inline void Put(std::vector<uint8_t>& v, size_t at, uint64_t value, int width) {
    if (v.size() < at + width) v.resize(at + width);
    for (int i = 0; i < width; ++i) v[at + i] = uint8_t(value >> (8 * i));
}

// Produces UTF-16LE code units of two bytes each, so a name's length in units is half the size of
// the result. Characters outside the BMP take two units.
inline std::vector<uint8_t> Utf16(const std::string& text) {
    std::u16string u = Utf8ToUtf16(text);
    std::vector<uint8_t> out;
    for (char16_t c : u) {
        out.push_back(uint8_t(c));
        out.push_back(uint8_t(c >> 8));
    }
    return out;
}

// Rounds the size up to a multiple of 8 with zero bytes; for example, 29 bytes become 32.
inline void Pad8(std::vector<uint8_t>& v) { v.resize((v.size() + 7) / 8 * 8, 0); }


inline RecordBuilder::RecordBuilder(uint16_t flags, uint32_t size) : flags_(flags), size_(size) {}

// Builds an unnamed resident attribute: type at 0, value length at 16 and value offset 24 at 20.
// The length at 4 is written after padding, so the 76-byte value of a five-letter file name gives
// 100 bytes, padded to 104.
inline std::vector<uint8_t> RecordBuilder::Resident(uint32_t type, const std::vector<uint8_t>& value) const {
    std::vector<uint8_t> a(24 + value.size(), 0);
    Put(a, 0, type, 4);
    Put(a, 16, value.size(), 4);
    Put(a, 20, 24, 2);
    std::copy(value.begin(), value.end(), a.begin() + 24);
    Pad8(a);
    Put(a, 4, a.size(), 4);
    return a;
}

inline RecordBuilder& RecordBuilder::StdInfo(uint64_t created, uint64_t modified, uint64_t accessed) {
    std::vector<uint8_t> v(48, 0);
    Put(v, 0, created, 8);
    Put(v, 8, modified, 8);
    // The MFT change time at offset 16 takes the modification time, because the builder has no
    // separate argument for it.
    Put(v, 16, modified, 8);
    Put(v, 24, accessed, 8);
    attributes_.push_back(Resident(0x10, v));
    return *this;
}

inline RecordBuilder& RecordBuilder::FileName(uint32_t parent, const std::string& name, uint8_t nameSpace, uint64_t size) {
    std::vector<uint8_t> units = Utf16(name);
    std::vector<uint8_t> v(66, 0);
    // The root folder's record has sequence number 5; crafted records have 1.
    Put(v, 0, parent | (uint64_t(parent == 5 ? 5 : 1) << 48), 8);
    Put(v, 40, size, 8);
    Put(v, 48, size, 8);
    // The name length at 64 counts UTF-16 units, not bytes; the units themselves follow at 66.
    v[64] = uint8_t(units.size() / 2);
    v[65] = nameSpace;
    v.insert(v.end(), units.begin(), units.end());
    attributes_.push_back(Resident(0x30, v));
    return *this;
}

inline RecordBuilder& RecordBuilder::ResidentData(const std::string& bytes) {
    attributes_.push_back(Resident(0x80, std::vector<uint8_t>(bytes.begin(), bytes.end())));
    return *this;
}

inline RecordBuilder& RecordBuilder::NonResidentData(const std::vector<uint8_t>& pairs, uint64_t size, uint64_t lowestVcn,
                                              uint16_t flags, uint8_t unitLog) {
    return NonResident(0x80, pairs, size, lowestVcn, flags, unitLog);
}

inline RecordBuilder& RecordBuilder::NonResident(uint32_t type, const std::vector<uint8_t>& pairs, uint64_t size,
                                                 uint64_t lowestVcn, uint16_t flags, uint8_t unitLog) {
    // The non-resident header is 64 bytes, with the mapping pairs starting right after it; byte 8
    // set to 1 marks the attribute non-resident. The allocated size is rounded up to 4096 bytes,
    // so 5000 gives 8192. The pairs get a closing zero byte here, so callers pass them without
    // one.
    std::vector<uint8_t> a(64, 0);
    Put(a, 0, type, 4);
    a[8] = 1;
    Put(a, 12, flags, 2);
    Put(a, 16, lowestVcn, 8);
    Put(a, 32, 64, 2);
    a[34] = unitLog;
    Put(a, 40, (size + 4095) / 4096 * 4096, 8);
    Put(a, 48, size, 8);
    Put(a, 56, size, 8);
    a.insert(a.end(), pairs.begin(), pairs.end());
    a.push_back(0);
    Pad8(a);
    Put(a, 4, a.size(), 4);
    attributes_.push_back(a);
    return *this;
}

// Each entry is 32 bytes long and unnamed, with its name offset of 26 at byte 7. The reference at
// 16 carries sequence number 1, the same number Build writes into every record header.
inline std::vector<uint8_t> RecordBuilder::ListValue(const std::vector<ListEntry>& entries) {
    std::vector<uint8_t> v;
    for (const ListEntry& e : entries) {
        std::vector<uint8_t> entry(32, 0);
        Put(entry, 0, e.type, 4);
        Put(entry, 4, 32, 2);
        entry[7] = 26;
        Put(entry, 8, e.startVcn, 8);
        Put(entry, 16, e.record | (uint64_t(1) << 48), 8);
        v.insert(v.end(), entry.begin(), entry.end());
    }
    return v;
}

inline RecordBuilder& RecordBuilder::AttributeList(const std::vector<ListEntry>& entries) {
    attributes_.push_back(Resident(0x20, ListValue(entries)));
    return *this;
}

inline RecordBuilder& RecordBuilder::Raw(const std::vector<uint8_t>& attribute) {
    attributes_.push_back(attribute);
    return *this;
}

inline RecordBuilder& RecordBuilder::BaseRecord(uint64_t base) {
    base_ = base;
    return *this;
}

// sequence is the update sequence number that replaces each stride's last word. It is not the
// record's own sequence number, which is always 1.
inline std::vector<uint8_t> RecordBuilder::Build(uint32_t number, uint16_t sequence) const {
    std::vector<uint8_t> r(size_, 0);
    const uint32_t strides = size_ / 512;
    std::memcpy(r.data(), "FILE", 4);
    Put(r, 4, 48, 2);                  // update sequence array
    Put(r, 6, strides + 1, 2);
    Put(r, 16, 1, 2);                  // sequence number of the record
    Put(r, 18, 1, 2);                  // link count
    // Attributes start at the first 8-byte boundary after the array. A 1024-byte record has 2
    // strides and an array of 3 words ending at 54, so its first attribute is at 56; a 4096-byte
    // record starts at 72.
    const uint32_t first = (48 + 2 * (strides + 1) + 7) / 8 * 8;
    Put(r, 20, first, 2);
    Put(r, 22, flags_, 2);
    Put(r, 28, size_, 4);
    Put(r, 32, base_, 8);
    Put(r, 44, number, 4);
    size_t at = first;
    for (const auto& a : attributes_) {
        // Eight bytes are kept free for the end marker. A record too small for its attributes
        // throws rather than writing past its end.
        if (at + a.size() + 8 > size_) throw std::runtime_error("record too small for its attributes");
        std::memcpy(r.data() + at, a.data(), a.size());
        at += a.size();
    }
    Put(r, at, 0xFFFFFFFF, 4);
    // The used size reaches 8 bytes past the start of the 4-byte end marker.
    Put(r, 24, at + 8, 4);
    // The update sequence: each stride's last word goes to the array, the
    // sequence number takes its place.
    Put(r, 48, sequence, 2);
    // In a 1024-byte record, the words at 510 and 1022 move to array slots 1 and 2 (bytes 50 to
    // 53), and both are overwritten with the sequence number. A reader must put them back before
    // parsing the record.
    for (uint32_t i = 1; i <= strides; ++i) {
        const size_t word = i * 512 - 2;
        r[48 + 2 * i] = r[word];
        r[48 + 2 * i + 1] = r[word + 1];
        Put(r, word, sequence, 2);
    }
    return r;
}

inline CraftedImage::CraftedImage(const std::string& path, const std::string& options) : path_(path) {
    // Creates a fresh 4 MiB image on every call. With the default options, mkntfs uses 4096-byte
    // clusters.
    MustRun("truncate -s 4M " + Quote(path) + " && mkntfs -F -Q -q " + options + " " + Quote(path) + " 2>/dev/null");
    std::string boot = ReadFile(path).substr(0, 512);
    ByteSpan b(reinterpret_cast<const uint8_t*>(boot.data()), boot.size());
    // Cluster size is the bytes per sector at 11 times the sectors per cluster at 13; for example,
    // 512 and 8 give 4096. The MFT's first cluster number at 0x30 times the cluster size gives its
    // byte offset.
    clusterSize_ = le16(b, 11) * le8(b, 13);
    mftPosition_ = le64(b, 0x30) * clusterSize_;
}

inline void CraftedImage::PutBytes(uint64_t position, const std::string& bytes) {
    // The file is opened without O_CREAT, so the image must already exist. A failed open or a
    // short write throws.
    int fd = ::open(path_.c_str(), O_WRONLY);
    if (fd < 0 || ::pwrite(fd, bytes.data(), bytes.size(), off_t(position)) != ssize_t(bytes.size()))
        throw std::runtime_error("cannot write the crafted image");
    ::close(fd);
}

inline void CraftedImage::PutRecord(uint32_t number, const std::vector<uint8_t>& image) {
    // The record number times the image's size gives the record's position, so the record must be
    // built with the volume's MFT record size.
    PutBytes(mftPosition_ + uint64_t(number) * image.size(), std::string(image.begin(), image.end()));
}

inline const FoundObject* Analysis::ById(int32_t id) const {
    for (const FoundObject& o : objects)
        if (o.id == id) return &o;
    return nullptr;
}

inline std::string Analysis::NameOf(const FoundObject& object) const {
    // Indexes names by pointer difference, so object must be an element of objects itself and not
    // a copy.
    return names[size_t(&object - objects.data())];
}

inline std::string Analysis::PathOf(const FoundObject& object) const {
    std::string path = NameOf(object);
    const FoundObject* at = &object;
    // Climbs parent ids until it reaches the root folder's id 5. For example, x.txt under 40
    // "Nested", which is under 39 "Docs", which is under 5, gives "Docs/Nested/x.txt". An unknown
    // parent adds a "?/" prefix, and the 64-step limit ends parent cycles.
    for (int depth = 0; depth < 64 && at->parent != 5; ++depth) {
        at = ById(at->parent);
        if (!at) return "?/" + path;
        path = NameOf(*at) + "/" + path;
    }
    return path;
}

// Returns the first object whose built path matches, rebuilding every object's path on each call.
inline const FoundObject* Analysis::ByPath(const std::string& path) const {
    for (const FoundObject& o : objects)
        if (PathOf(o) == path) return &o;
    return nullptr;
}

inline std::string Analysis::ReadAll(const FoundObject& object) const {
    // 2u << 20 is 2 MiB, so a 5 MiB object is read as 2, 2 and 1 MiB. A read shorter than
    // requested ends the loop, so the result can be shorter than size.
    constexpr uint32_t kChunk = 2u << 20;
    std::string out;
    std::vector<uint8_t> buffer(kChunk);
    for (uint64_t offset = 0; offset < object.size;) {
        const uint32_t want = uint32_t(std::min<uint64_t>(kChunk, object.size - offset));
        const uint32_t got = fs->FileRead(object, buffer.data(), offset, want);
        out.append(reinterpret_cast<const char*>(buffer.data()), got);
        if (got < want) break;
        offset += got;
    }
    return out;
}

inline Analysis Analyse(const std::string& imagePath) {
    Analysis a;
    a.volume = Computer().OpenSource(imagePath);
    if (!a.volume) throw std::runtime_error("cannot open " + imagePath);
    a.volume->typeCode = 7;
    // The volume owns the analyser; fs is a non-owning pointer to it, valid only while volume
    // lives.
    a.volume->analyser = std::make_unique<CFileSystem_NTFS>(a.volume.get(), EventLog());
    a.fs = static_cast<CFileSystem_NTFS*>(a.volume->analyser.get());
    // The sink copies each object and its name as reported, storing an empty string when the name
    // is null.
    FunctionSink sink([&a](const FoundObject& o) {
        a.objects.push_back(o);
        a.names.emplace_back(o.name ? o.name : "");
    });
    JobState job;
    job.running = 1;
    a.walked = a.fs->ParseVolume(sink, job);
    // Name pointers are cleared so that no copy refers to the analyser's strings; names are read
    // through NameOf instead.
    for (size_t i = 0; i < a.objects.size(); ++i) a.objects[i].name = nullptr;
    return a;
}

// Each pair's header byte holds the length's byte count in its low nibble and the offset's byte
// count in its high nibble. Offsets are signed deltas from the last mapped cluster. A sparse run
// (-1) has no offset and leaves that base unchanged. For example, {{2, 700}} gives 21 02 BC 02. No
// end byte is added here, because NonResident appends it.
inline std::vector<uint8_t> Pairs(const std::vector<std::pair<uint64_t, int64_t>>& runs) {
    std::vector<uint8_t> out;
    int64_t previous = 0;
    for (auto [length, cluster] : runs) {
        std::vector<uint8_t> len, off;
        for (uint64_t v = length; v; v >>= 8) len.push_back(uint8_t(v));
        if (cluster >= 0) {
            int64_t delta = cluster - previous;
            previous = cluster;
            // Shortest signed little-endian form.
            do {
                // The loop stops once the rest of the delta is only the sign of the last stored
                // byte. For example, -16 is stored as F0 alone, while 128 needs 80 00.
                off.push_back(uint8_t(delta));
                delta >>= 8;
            } while (!((delta == 0 && !(off.back() & 0x80)) || (delta == -1 && (off.back() & 0x80))));
        }
        out.push_back(uint8_t(len.size() | (off.size() << 4)));
        out.insert(out.end(), len.begin(), len.end());
        out.insert(out.end(), off.begin(), off.end());
    }
    return out;
}

}  // namespace vx::test
