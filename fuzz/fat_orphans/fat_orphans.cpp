// FAT orphan folder clusters on their own: the input is a run of clusters
// as they lie in a data area. Byte 0 gives the cluster size (512 << (n & 7)),
// bytes 1-3 the number of the first cluster (little-endian, at least 2); the
// data area ends a few clusters past the input. Each cluster is read as a
// possible folder cluster, every entry of one that is gets its name, and
// the tops of the trees they form are taken.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "common/Bytes.h"
#include "fs/FatLayout.h"
#include "fs/FatOrphanFolders.h"
#include "fs/FileSystem_FAT.h"
#include "fuzz/support/FuzzSupport.h"

using namespace vx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kHeader = 4;
    if (size < kHeader) return 0;
    const ByteSpan input(data, size);
    const size_t clusterBytes = size_t(512) << (data[0] & 7);
    const uint32_t first = std::max<uint32_t>(2, le32(input, 0) >> 8);
    const ByteSpan area = input.subspan(kHeader);
    const uint32_t count = uint32_t(area.size() / clusterBytes);
    if (uint64_t(first) + count + 16 > 0x0FFFFFF0u) return 0;
    const uint32_t limit = first + count + 16;

    CFatOrphanFolders found(limit, uint32_t(CFileSystem_FAT::kMaxDirectoryBytes / clusterBytes));
    for (uint32_t i = 0; i < count; ++i) {
        const ByteSpan cluster = area.subspan(size_t(i) * clusterBytes, clusterBytes);
        const auto folder = ReadFatFolderCluster(cluster, first + i, limit);
        const bool added = found.Add(cluster, first + i);
        fuzz::Require(!added || folder.has_value(), "a cluster taken that is no folder's");
        fuzz::Require(added || !folder || found.Full(), "a folder cluster not taken");
        if (!folder) continue;
        fuzz::Require(found.Clusters(first + i) >= 1, "a folder of no clusters");
        fuzz::Require(folder->self == first + i, "a folder names a cluster it was not read from");
        fuzz::Require(folder->subfolders.size() <= clusterBytes / fat::kEntrySize, "more subfolders than entries");
        for (uint32_t sub : folder->subfolders)
            fuzz::Require(sub >= 2 && sub < limit && sub != folder->self, "a subfolder outside the data area");
        for (size_t e = 0; e < clusterBytes / fat::kEntrySize; ++e) {
            const std::string name = CFileSystem_FAT::EntryName(cluster, e);
            fuzz::Require(fuzz::ValidUtf8(name), "a name is not valid UTF-8");
        }
    }
    const std::vector<uint32_t> tops = found.Tops();
    fuzz::Require(tops.size() <= found.Count(), "more tops than folders");
    fuzz::Require(std::set<uint32_t>(tops.begin(), tops.end()).size() == tops.size(), "a top listed twice");
    for (uint32_t top : tops) fuzz::Require(top >= first && top < first + count, "a top that was never read");
    fuzz::Require(found.Count() == 0 || !tops.empty(), "folders without a top");
    return 0;
}
