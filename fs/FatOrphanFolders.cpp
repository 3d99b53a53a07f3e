/*
 * Checks single clusters for the shape of a FAT folder and gathers the accepted ones into folders
 * and the subfolder links between them. ReadFatFolderCluster judges one cluster from its own bytes
 * alone. Add either extends the last folder, when the new cluster's number runs straight on from
 * it, or opens a new folder; either way it appends that cluster's subfolder links to one shared
 * list. Tops marks each folder that some found folder names, then walks the links from the unnamed
 * folders so each tree is entered once. Clusters must be added in rising order for the extension
 * by adjacency to hold.
 */
#include "fs/FatOrphanFolders.h"

#include <cstring>

#include "fs/FatLayout.h"
#include "fs/FatTime.h"
#include "fs/FileSystem_FAT.h"

namespace vx {

namespace {

// Eleven bytes each, the name and extension fields padded with spaces, because IsNamedDirectory
// compares all eleven.
constexpr char kDotName[] = ".          ";
constexpr char kDotDotName[] = "..         ";

bool IsNamedDirectory(ByteSpan e, const char* name11) {
    return e.size() >= fat::kEntrySize && CFileSystem_FAT::IsDirectory(e) &&
           std::memcmp(e.data() + fat::kName, name11, fat::kNameLength + fat::kExtensionLength) == 0;
}

uint32_t FirstCluster(ByteSpan e) {
    return (uint32_t(le16(e, fat::kClusterHigh)) << 16) | le16(e, fat::kClusterLow);
}

bool IsLongNameEntry(ByteSpan e) { return le8(e, fat::kAttributes) == fat::kAttrLongName; }

// A live long-name entry must belong to the short entry after its run.
bool LongNameMatches(ByteSpan entries, size_t index, size_t count) {
    ByteSpan e = entries.subspan(index * fat::kEntrySize, fat::kEntrySize);
    // A deleted long-name entry is accepted as it stands: its short entry may since have been
    // reused, so nothing can be checked.
    if (le8(e, fat::kLongSequence) == fat::kDeletedMark) return true;
    // Skips the rest of the run to reach the short entry that owns it.
    size_t k = index + 1;
    while (k < count && IsLongNameEntry(entries.subspan(k * fat::kEntrySize, fat::kEntrySize))) ++k;
    if (k == count) return true;  // its short entry opens the folder's next cluster
    ByteSpan owner = entries.subspan(k * fat::kEntrySize, fat::kEntrySize);
    // An end mark right after a live run leaves the run with no owner, so the cluster is refused.
    if (le8(owner, fat::kName) == 0) return false;
    // A deleted short entry lost its first byte: its checksum cannot be checked.
    if (CFileSystem_FAT::IsDeletedEntry(owner)) return true;
    return le8(e, fat::kLongChecksum) == CFileSystem_FAT::ShortNameChecksum(owner);
}

// What every writer puts into a short entry of a folder, and the tail of a
// text file rarely has: no volume label (only the root holds one), a valid
// modification date and a first cluster inside the volume.
bool IsPlausibleFileEntry(ByteSpan e, uint32_t clusterLimit) {
    if (le8(e, fat::kAttributes) & fat::kAttrVolumeLabel) return false;
    if (DosDateTimeToFileTime(le16(e, fat::kWriteDate), le16(e, fat::kWriteTime)) == 0) return false;
    // First cluster 0 passes, which an empty file carries.
    return FirstCluster(e) < clusterLimit;
}

}  // namespace

std::optional<FatFolderCluster> ReadFatFolderCluster(ByteSpan cluster, uint32_t location, uint32_t clusterLimit) {
    const size_t count = cluster.size() / fat::kEntrySize;
    // A folder cluster needs room for at least two entries; one that opens with an end mark holds
    // nothing to judge.
    if (count < 2 || le8(cluster, fat::kName) == 0) return std::nullopt;
    FatFolderCluster folder;
    folder.self = location;
    ByteSpan dot = cluster.subspan(0, fat::kEntrySize);
    ByteSpan dotDot = cluster.subspan(fat::kEntrySize, fat::kEntrySize);
    size_t i = 0;
    // With "." the cluster is a folder's start: "." must name this very cluster and ".." must
    // follow, and the entry check then begins after both. Without "." the cluster is taken as a
    // later one and checked from its first slot.
    if (IsNamedDirectory(dot, kDotName)) {
        if (!IsNamedDirectory(dotDot, kDotDotName) || FirstCluster(dot) != location) return std::nullopt;
        folder.start = true;
        folder.parent = FirstCluster(dotDot);
        i = 2;
    }
    for (; i < count; ++i) {
        ByteSpan e = cluster.subspan(i * fat::kEntrySize, fat::kEntrySize);
        // Bytes after the end mark are not examined at all.
        if (le8(e, fat::kName) == 0) {
            folder.ended = true;
            break;
        }
        // A single bad entry, or a dot entry anywhere but the start's first two slots, rejects the
        // whole cluster.
        if (!CFileSystem_FAT::IsValidEntry(e) || CFileSystem_FAT::IsDotEntry(e)) return std::nullopt;
        if (IsLongNameEntry(e)) {
            if (!LongNameMatches(cluster, i, count)) return std::nullopt;
            continue;
        }
        if (!IsPlausibleFileEntry(e, clusterLimit)) return std::nullopt;
        const uint32_t first = FirstCluster(e);
        // A subfolder naming the cluster itself, or a cluster below 2, adds no link.
        if (CFileSystem_FAT::IsDirectory(e) && first >= 2 && first != location) folder.subfolders.push_back(first);
    }
    return folder;
}

bool CFatOrphanFolders::Add(ByteSpan cluster, uint32_t location) {
    // A cluster already taken, or any cluster once the limits were hit, is refused.
    if (full_ || index_.count(location)) return false;
    std::optional<FatFolderCluster> read = ReadFatFolderCluster(cluster, location, clusterLimit_);
    if (!read) return false;
    if (folders_.size() >= kMaxFolders || links_.size() + read->subfolders.size() > kMaxLinks) {
        full_ = true;
        return false;
    }
    // Example: a folder starting at 100, holding 2 clusters with no end mark, and maxClusters 8; a
    // non-start cluster at 102 continues it (100 + 2 == 102) and the folder becomes 3 clusters.
    const bool continues = !read->start && !folders_.empty() && !folders_.back().ended &&
                           folders_.back().clusters < maxClusters_ &&
                           uint64_t(folders_.back().self) + folders_.back().clusters == location;
    if (continues) {
        ++folders_.back().clusters;
        folders_.back().ended = read->ended;
    } else {
        // A later cluster away from its start is a folder of its own, with
        // no name: its entries still name their files.
        index_.emplace(location, folders_.size());
        // The link count starts at 0; the links are appended below in both branches.
        folders_.push_back(Folder{location, 1, read->ended, links_.size(), 0});
    }
    // Only the last folder ever grows, so each folder's links stay one unbroken range starting at
    // firstLink.
    links_.insert(links_.end(), read->subfolders.begin(), read->subfolders.end());
    folders_.back().linkCount += read->subfolders.size();
    return true;
}

uint32_t CFatOrphanFolders::Clusters(uint32_t first) const {
    const auto it = index_.find(first);
    // A cluster that starts no found folder counts as one cluster.
    return it == index_.end() ? 1 : folders_[it->second].clusters;
}

std::vector<uint32_t> CFatOrphanFolders::Tops() const {
    // named[i] is set when any found folder lists folder i's first cluster as a subfolder.
    std::vector<uint8_t> named(folders_.size(), 0);
    for (const Folder& f : folders_)
        for (size_t l = f.firstLink; l < f.firstLink + f.linkCount; ++l)
            if (auto it = index_.find(links_[l]); it != index_.end()) named[it->second] = 1;

    std::vector<uint8_t> reached(folders_.size(), 0);
    std::vector<size_t> queue;
    // Uses a stack (pop_back), so the walk goes depth first; every folder is marked once and never
    // queued again, so loops end.
    auto reach = [&](size_t start) {
        queue.assign(1, start);
        reached[start] = 1;
        while (!queue.empty()) {
            const Folder& f = folders_[queue.back()];
            queue.pop_back();
            for (size_t l = f.firstLink; l < f.firstLink + f.linkCount; ++l) {
                auto it = index_.find(links_[l]);
                if (it == index_.end() || reached[it->second]) continue;
                reached[it->second] = 1;
                queue.push_back(it->second);
            }
        }
    };
    std::vector<uint32_t> tops;
    // Unnamed folders come first, in folders_ order, which is cluster order.
    for (size_t i = 0; i < folders_.size(); ++i)
        if (!named[i]) {
            tops.push_back(folders_[i].self);
            reach(i);
        }
    // What is left is named only from inside rings of folders.
    for (size_t i = 0; i < folders_.size(); ++i)
        if (!reached[i]) {
            // Each folder still unreached starts one more walk, which marks its whole ring and
            // everything below it, so a ring gives just one top.
            tops.push_back(folders_[i].self);
            reach(i);
        }
    return tops;
}

}  // namespace vx
