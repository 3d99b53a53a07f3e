// CFileSystem_exFAT: the directory walk. The root directory first, then
// every folder met, live or deleted, breadth-first. Each file entry set
// (file, stream extension, file names) becomes one found object; the whole
// of every directory is read, so deleted sets anywhere in it are found.
#include <algorithm>
#include <cstring>
#include <exception>

#include "common/Strings.h"
#include "common/Text.h"
#include "device/Volume.h"
#include "fs/ExFatLayout.h"
#include "fs/FileSystem_exFAT.h"

namespace vx {

namespace {


// Clears the in-use bit, so a live entry and a deleted entry of the same kind compare equal.
uint8_t TypeCode(uint8_t type) { return uint8_t(type & ~exfat::kTypeInUse); }

}  // namespace

// Returns how many entries the caller should step past, and never less than 1. It returns 1 when
// the entry at index does not start a usable file set, so the caller moves on one slot and the
// next entry still gets its own chance.
size_t CFileSystem_exFAT::ParseEntrySet(ByteSpan entries, size_t index, int32_t parent) {
    const size_t count = entries.size() / exfat::kEntrySize;
    ByteSpan file = entries.subspan(index * exfat::kEntrySize, exfat::kEntrySize);
    const uint8_t type = le8(file, exfat::kEntryType);
    if (TypeCode(type) != TypeCode(exfat::kTypeFile)) return 1;
    const bool deleted = !(type & exfat::kTypeInUse);
    const uint32_t secondaries = le8(file, exfat::kSecondaryCount);
    // The set's count of secondary entries must be in range and fit inside the buffer. For
    // example, with 10 entries and a file entry at index 8, a count of 2 gives 8+1+2 = 11 > 10, so
    // the set is rejected.
    if (secondaries < exfat::kMinSecondaryCount || secondaries > exfat::kMaxSecondaryCount ||
        index + 1 + secondaries > count)
        return 1;

    // The stream extension comes first, then the names; every entry of a set
    // is live, or every one deleted. A set cut short by a later set that took
    // its slots keeps the entries before the break.
    size_t used = 1;
    // Counts the file entry plus the run of secondaries that share its live or deleted state and
    // have bit 0x40 set. The run stops at the first entry that fails.
    for (; used <= secondaries; ++used) {
        const uint8_t t = le8(entries, (index + used) * exfat::kEntrySize);
        if (bool(t & exfat::kTypeInUse) == deleted || !(t & 0x40)) break;
    }
    // At least the file entry, the stream extension and one name entry must have survived.
    if (used < 3) return 1;
    ByteSpan stream = entries.subspan((index + 1) * exfat::kEntrySize, exfat::kEntrySize);
    if (TypeCode(le8(stream, exfat::kEntryType)) != TypeCode(exfat::kTypeStreamExtension)) return 1;

    ByteSpan set = entries.subspan(index * exfat::kEntrySize, (1 + secondaries) * exfat::kEntrySize);
    // The checksum is only computed when the whole stated set matched. A set that was cut short is
    // always counted as bad, but what was read from it is still reported.
    const bool checksumOk = used == 1 + secondaries && SetChecksum(set, deleted) == le16(file, exfat::kSetChecksum);
    if (!checksumOk) {
        ++badChecksumSets_;
        log_.LogError("exFAT entry set %zu of folder %d has a bad checksum; what is sane in it is used", index,
                            int(parent));
    }

    const uint32_t nameLength = le8(stream, exfat::kNameLength);
    std::vector<uint8_t> utf16;
    // Name entries start at index+2. Each one adds at most kFileNameChars characters, and the last
    // adds only what remains of nameLength. Reading stops early at the first entry that is not a
    // name entry.
    for (size_t k = 2; k < used && utf16.size() < size_t(nameLength) * 2; ++k) {
        ByteSpan e = entries.subspan((index + k) * exfat::kEntrySize, exfat::kEntrySize);
        if (TypeCode(le8(e, exfat::kEntryType)) != TypeCode(exfat::kTypeFileName)) break;
        const size_t chars = std::min<size_t>(exfat::kFileNameChars, nameLength - utf16.size() / 2);
        utf16.insert(utf16.end(), e.begin() + exfat::kFileNameText, e.begin() + exfat::kFileNameText + chars * 2);
    }
    std::string name = Utf16LeToUtf8(ByteSpan(utf16));
    // A name never carries a path separator or an end mark into the views.
    std::replace(name.begin(), name.end(), '/', '_');
    std::replace(name.begin(), name.end(), '\0', '_');
    // A set with an empty name is skipped, but its entries are still consumed.
    if (name.empty()) return used;

    const uint16_t attributes = le16(file, exfat::kFileAttributes);
    const bool folder = attributes & exfat::kAttrDirectory;
    const uint8_t flags = le8(stream, exfat::kStreamFlags);
    const bool contiguous = flags & exfat::kFlagNoFatChain;
    const uint32_t first = le32(stream, exfat::kStreamFirstCluster);
    const uint64_t heapBytes = uint64_t(clusterCount_) * bytesPerCluster_;
    uint64_t length = le64(stream, exfat::kDataLength);
    uint64_t valid = le64(stream, exfat::kValidDataLength);
    // The first test keeps the unsigned subtraction from wrapping below the heap's first cluster.
    const bool inHeap = first >= exfat::kFirstCluster && first - exfat::kFirstCluster < clusterCount_;
    if (length != 0 && !inHeap) return used;  // its data lies nowhere that can be read
    // The length is clamped to the bytes from the first cluster to the end of the heap. For
    // example, with 100 clusters of 4096 bytes (409600 bytes) and a first cluster 10 into the
    // heap, the length becomes 409600 - 40960 = 368640.
    if (length > heapBytes) {
        log_.LogError("exFAT entry \"%s\": a length of %llu bytes is more than the volume holds", name.c_str(),
                            (unsigned long long)length);
        length = heapBytes - uint64_t(first - exfat::kFirstCluster) * bytesPerCluster_;
    }
    valid = std::min(valid, length);

    FoundObject record;
    record.flags = object_flag::NameAssigned;
    if (deleted) record.flags |= object_flag::Deleted;
    // A file of length zero gets cluster 0. A folder keeps its first cluster even at length zero.
    const uint32_t cluster = length != 0 || folder ? first : 0;
    const bool usable = cluster >= exfat::kFirstCluster && cluster - exfat::kFirstCluster < clusterCount_;
    if (folder) {
        record.flags |= object_flag::Folder;
        // The folderSeen_ bitmap queues each folder cluster once, so two entries naming the same
        // cluster cannot make the walk loop. Folders of length zero are not queued.
        if (usable && length != 0 && !(folderSeen_[cluster / 8] & (1u << (cluster % 8)))) {
            folderSeen_[cluster / 8] |= uint8_t(1u << (cluster % 8));
            folders_.push_back(Folder{cluster, length, contiguous, deleted});
        }
    }
    record.id = usable ? int32_t(cluster) : 0;
    // An entry whose cluster equals its own folder's id would become its own parent, so it is hung
    // under the root instead.
    record.parent = record.id != 0 && record.id == parent ? rootId_ : parent;
    record.start = usable ? ClusterPosition(cluster) : 0;
    record.size = folder ? 0 : length;
    record.cluster = usable ? cluster : 0;
    record.attributes = uint16_t((attributes & 0x3FFF) | (contiguous ? kAttrContiguous : 0));
    record.created = TimestampToFileTime(le32(file, exfat::kCreateTimestamp), le8(file, exfat::kCreate10ms),
                                         le8(file, exfat::kCreateUtcOffset));
    record.modified = TimestampToFileTime(le32(file, exfat::kModifiedTimestamp), le8(file, exfat::kModified10ms),
                                          le8(file, exfat::kModifiedUtcOffset));
    record.accessed =
        TimestampToFileTime(le32(file, exfat::kAccessedTimestamp), 0, le8(file, exfat::kAccessedUtcOffset));
    // record.name points into the local string name, which lives only until this function returns.
    // The pointer is therefore good only through Report.
    record.name = name.c_str();
    // A valid length is stored only when it is shorter than the data length. The key is cluster,
    // size and deleted state, and validMutex_ guards the map.
    if (!folder && valid < length) {
        std::lock_guard lock(validMutex_);
        validLength_[{record.cluster, record.size, deleted}] = valid;
    }
    Report(record);
    return used;
}

// The root pass first takes the first allocation bitmap entry whose flag bit 0 is clear, unless a
// bitmap is already loaded, and it takes the volume label. Then every directory goes through the
// same entry walk.
void CFileSystem_exFAT::ParseEntries(ByteSpan entries, int32_t parent, bool root) {
    try {
        const size_t count = entries.size() / exfat::kEntrySize;
        if (root) {
            for (size_t i = 0; i < count; ++i) {
                ByteSpan e = entries.subspan(i * exfat::kEntrySize, exfat::kEntrySize);
                const uint8_t type = le8(e, exfat::kEntryType);
                if (type == exfat::kTypeAllocationBitmap && !haveBitmap_ && !(le8(e, exfat::kBitmapFlags) & 1))
                    LoadAllocationBitmap(le32(e, exfat::kBitmapFirstCluster), le64(e, exfat::kBitmapDataLength));
                if (type == exfat::kTypeVolumeLabel) {
                    const size_t chars = std::min<size_t>(le8(e, exfat::kLabelCharacterCount), exfat::kLabelMaxChars);
                    volume_->label = Utf16LeToUtf8(e.subspan(exfat::kLabelText, chars * 2));
                }
            }
        }
        // Past the end mark only sets whose checksum holds are taken: the
        // rest of such a cluster may hold anything.
        bool ended = false;
        // The walk always advances, because ParseEntrySet returns at least 1. Running() ends it
        // early.
        for (size_t i = 0; i < count && Running();) {
            const uint8_t type = le8(entries, i * exfat::kEntrySize);
            if (type == exfat::kTypeEndOfDirectory) {
                ended = true;
                ++i;
                continue;
            }
            // Past the end mark, a file set is only parsed if its checksum, taken as deleted,
            // holds. Entries of other kinds still go through ParseEntrySet, which returns 1 for
            // them.
            if (ended && TypeCode(type) == TypeCode(exfat::kTypeFile)) {
                const uint32_t n = le8(entries, i * exfat::kEntrySize + exfat::kSecondaryCount);
                if (n < exfat::kMinSecondaryCount || n > exfat::kMaxSecondaryCount || i + 1 + n > count) {
                    ++i;
                    continue;
                }
                ByteSpan set = entries.subspan(i * exfat::kEntrySize, (1 + n) * exfat::kEntrySize);
                if (SetChecksum(set, true) != le16(set, exfat::kSetChecksum)) {
                    ++i;
                    continue;
                }
            }
            i += ParseEntrySet(entries, i, parent);
        }
    } catch (const std::exception&) {
        log_.LogError("CFileSystem_exFAT.ParseEntries.Except in folder %d", int(parent));
    }
}

// The root is given length 0, so its size comes from the kMaxDirectoryBytes cap alone. Any other
// folder is capped at that size too. The buffer is sized from the mapped runs rather than from the
// length.
void CFileSystem_exFAT::ScanDirectory(const Folder& folder, bool root) {
    std::vector<Run> runs;
    const uint64_t length = std::min(root ? exfat::kMaxDirectoryBytes : folder.length, exfat::kMaxDirectoryBytes);
    MapData(folder.first, length, folder.contiguous, folder.deleted, runs);
    uint64_t bytes = 0;
    for (const Run& run : runs) bytes += uint64_t(run.count) * bytesPerCluster_;
    if (bytes == 0) return;
    std::vector<uint8_t> buffer(size_t(bytes), 0);
    uint64_t at = 0;
    for (const Run& run : runs) {
        // Each cluster is read on its own, so a failed read zeroes only that cluster and the other
        // clusters are still parsed.
        for (uint32_t k = 0; k < run.count && Running(); ++k, at += bytesPerCluster_) {
            const std::vector<Run> one{Run{run.first + k, 1}};
            if (ReadRuns(one, buffer.data() + at, 0, bytesPerCluster_) < bytesPerCluster_)
                std::memset(buffer.data() + at, 0, bytesPerCluster_);
        }
    }
    // The parent id of a subfolder's entries is its first cluster, which is the same id its own
    // record received from ParseEntrySet.
    ParseEntries(ByteSpan(buffer), root ? rootId_ : int32_t(folder.first), root);
}

// The drive must open and the parameters and FAT must load before any directory is read. FatEntry
// and the folder mapping below depend on them.
WalkResult CFileSystem_exFAT::Parse() {
    if (!volume_->OpenDrive()) return WalkResult::Failed();
    if (!SetupParameters() || !LoadFat()) return WalkResult::Failed();
    rootId_ = volume_->collection.rootId.load();
    folders_.clear();
    folderSeen_.assign(size_t(clusterCount_) / 8 + 2, 0);
    if (rootCluster_ < exfat::kFirstCluster || rootCluster_ - exfat::kFirstCluster >= clusterCount_)
        return WalkResult::Failed(
            Format("exFAT Root directory not readed! Root cluster %u is outside the volume", rootCluster_));
    // The root is marked seen up front, so an entry pointing at the root cluster never queues it
    // again.
    folderSeen_[rootCluster_ / 8] |= uint8_t(1u << (rootCluster_ % 8));
    ScanDirectory(Folder{rootCluster_, 0, false, false}, true);
    // This fallback runs only after the root scan, because the allocation bitmap entry is found in
    // the root.
    if (!haveBitmap_) {
        // Without the bitmap the FAT is the only word on what is in use.
        log_.LogError("exFAT: no allocation bitmap; clusters with a FAT entry are taken as in use");
        CBitArray& bitmap = volume_->clusterBitmap;
        bitmap.SetSize(uint64_t(clusterCount_) + exfat::kFirstCluster, false);
        for (uint32_t c = 0; c < clusterCount_ + exfat::kFirstCluster; ++c)
            if (c < exfat::kFirstCluster || FatEntry(c) != 0) bitmap.Set(c, true);
    }
    // folders_ is walked by index and each element is copied before use, because ScanDirectory
    // appends to folders_ and may reallocate it. The queue grows at its end, which makes the walk
    // breadth-first.
    for (size_t i = 0; i < folders_.size() && Running(); ++i) {
        const Folder next = folders_[i];  // the walk appends to the list
        ScanDirectory(next, false);
    }
    return WalkResult::Walked();
}

}  // namespace vx
