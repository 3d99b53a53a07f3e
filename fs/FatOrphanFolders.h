#pragma once
// Folders of a FAT volume that no listed folder leads to: the directory
// clusters left in the data area by a format or a lost parent. A folder's
// first cluster names itself in its "." entry and its parent in "..", and
// its entries name the first clusters of its subfolders; from these the
// trees of such folders are rebuilt. Everything here reads untrusted bytes:
// a cluster can claim any parent and any subfolder, loops included.
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "common/Bytes.h"

namespace vx {

// One cluster of a folder, as read from its own bytes: its first (the
// start), or a later one (no dot entries, an entry in its first slot).
struct FatFolderCluster {
    bool start = false;
    bool ended = false;                // an end mark: the folder has no later cluster
    uint32_t self = 0;                 // the start's "." entry, the cluster it was read from
    uint32_t parent = 0;               // the start's ".." entry; 0 for the root
    std::vector<uint32_t> subfolders;  // first clusters its folder entries name, live or deleted
};

// `cluster` read from cluster number `location` of a volume whose data area
// ends before `clusterLimit`: what it holds when it is a folder's cluster.
// Every entry up to the end mark must be a valid long-name entry or short
// entry (no volume label, a valid modification date, a first cluster inside
// the volume), live long-name runs carrying their short entry's checksum; a
// start opens with "." (naming `location`) and "..".
[[nodiscard]] std::optional<FatFolderCluster> ReadFatFolderCluster(ByteSpan cluster, uint32_t location,
                                                                   uint32_t clusterLimit);

// The orphan folder clusters of one volume, handed in one by one, and the
// tops of the trees they form.
class CFatOrphanFolders {
public:
    // At most this many folder clusters and subfolder links are kept; past
    // them a crafted volume would take the memory, and Full() says so.
    static constexpr size_t kMaxFolders = 1u << 20;
    static constexpr size_t kMaxLinks = 1u << 22;

    // `maxClusters`: the most clusters one folder is taken to have.
    CFatOrphanFolders(uint32_t clusterLimit, uint32_t maxClusters)
        : clusterLimit_(clusterLimit), maxClusters_(maxClusters) {}

    // Reads one candidate cluster, candidates in rising order; true when it
    // is a folder's. A folder's clusters are taken to lie one after the
    // other, as a format leaves no chain to follow; a later cluster that
    // follows no folder is taken as a folder of its own.
    bool Add(ByteSpan cluster, uint32_t location);
    [[nodiscard]] bool Full() const { return full_; }
    [[nodiscard]] size_t Count() const { return folders_.size(); }

    // The folders to walk the trees from, each tree once: the folders no
    // other found folder names as a subfolder, in cluster order, then one
    // folder of every ring of folders naming each other in a loop.
    [[nodiscard]] std::vector<uint32_t> Tops() const;
    // The clusters of the folder found starting at `first`: 1 for none found.
    [[nodiscard]] uint32_t Clusters(uint32_t first) const;

private:
    struct Folder {
        uint32_t self;
        uint32_t clusters;
        bool ended;
        size_t firstLink;
        size_t linkCount;
    };
    uint32_t clusterLimit_;
    uint32_t maxClusters_;
    bool full_ = false;
    std::vector<Folder> folders_;                  // in the order found, that is by cluster
    std::vector<uint32_t> links_;                  // the subfolders of every folder, folder after folder
    std::unordered_map<uint32_t, size_t> index_;   // first cluster -> place in folders_
};

}  // namespace vx
