// A virtual drive over a disk image's second partition: listed below the
// image, bounded to its range, analysed like any drive, its files recovered
// byte for byte, and kept (with its parent) across a rescan.
#include <gtest/gtest.h>

#include <algorithm>

#include "analysis/Analysis.h"
#include "common/JobState.h"
#include "device/LocalComputer.h"
#include "device/Volume.h"
#include "recovery/RecoveryJob.h"
#include "settings/ProgramSettings.h"
#include "tests/device/DiskImages.h"
#include "tests/support/TestSupport.h"

namespace vx {
namespace {

using test::MustRun;
using test::Quote;

TEST(VirtualVolume, SecondPartitionOfADiskImageIsAnalysedAndRecovered) {
    test::ScopedConfig config;
    test::TempDir dir;
    const std::string disk = dir / "disk.img";
    MustRun("truncate -s 24M " + Quote(disk));
    // Two FAT16 partitions. The second starts at sector 18432.
    MustRun("printf 'label: dos\\nstart=2048, size=16384, type=6\\nstart=18432, size=28672, type=6\\n' | sfdisk -q " +
            Quote(disk));
    // 18432 × 512 = 9437184 bytes in. 28672 × 512 = 14680064 bytes long.
    const uint64_t second = 18432ull * 512, secondBytes = 28672ull * 512;
    // The volume size is given in KiB: 14680064 / 1024 = 14336.
    test::PutFatVolume(disk, second, secondBytes / 1024, "-F 16", dir.path(), "SECOND");
    // The hash is taken before anything reads the image, to show at the end that nothing wrote to
    // it.
    const std::string before = test::Sha256File(disk);

    test::SourceWatch watch(disk);
    CVolume* image = Computer().LoadImage(disk);
    ASSERT_TRUE(image);
    EXPECT_EQ(Computer().AddVirtualVolume(*image, second, image->totalBytes), nullptr);  // past the end
    CVolume* drive = Computer().AddVirtualVolume(*image, second, secondBytes);
    ASSERT_TRUE(drive);
    EXPECT_EQ(drive->kind, VolumeKind::Virtual);
    EXPECT_EQ(drive->ParentVolume(), image);
    EXPECT_EQ(drive->rootRecord.parent, image->Id());
    auto children = image->Children();
    EXPECT_NE(std::find(children.begin(), children.end(), drive), children.end());
    EXPECT_EQ(drive->typeCode, 4u);
    EXPECT_EQ(drive->label.substr(0, 6), "SECOND");
    // The range's length in sectors, 28672, not the whole image's.
    EXPECT_EQ(drive->totalSectors, 28672u);
    // Reads end with the range.
    std::vector<uint8_t> buffer(4 * 512);
    // Sectors 28670 to 28673 are asked for, but only 28670 and 28671 lie inside the range: 2 × 512
    // = 1024 bytes.
    EXPECT_EQ(drive->ReadSectors(buffer.data(), 28670, 4), 1024u);
    // The first sector past the range reads nothing.
    EXPECT_EQ(drive->ReadSectors(buffer.data(), 28672, 1), 0u);

    JobState analysis;
    analysis.running = 1;
    AnalyseFileSystem(*drive, analysis);
    std::vector<FoundObject*> files;
    // Keeps every named record that is neither a volume node nor a folder, so the list should
    // match the files written to the volume.
    drive->collection.Visit([&](const FoundObject& r) {
        if (!r.IsVolumeNode() && !r.IsFolder() && r.name) files.push_back(const_cast<FoundObject*>(&r));
    });
    ASSERT_EQ(files.size(), test::FatFiles().size());

    const std::string out = dir / "out";
    // The recovery job takes its destination and folder handling from these settings.
    Settings().SetText(settings_offset::DestinationFolder, 4096, out);
    Settings().SetFlag(settings_offset::KeepFolderStructure, true);
    CRecoveryJob job(CRecoveryJob::Kind::Recovery);
    job.objects = files;
    // Returns 1 when the job starts. `Wait` blocks until it ends, before the output is checked.
    ASSERT_EQ(job.StartRecovery(drive), 1);
    job.Wait();
    test::ExpectRecovered(out, dir.path(), "SECOND", test::FatFiles());

    // A rescan keeps the virtual drive below its image.
    Computer().Volumes().Rescan();
    // The same object, not a rebuilt one, is still found by its id after the rescan.
    EXPECT_EQ(Computer().FindVolume(drive->Id()), drive);
    EXPECT_EQ(drive->ParentVolume(), image);
    EXPECT_EQ(drive->DevicePath(), image->DevicePath());
    EXPECT_EQ(test::Sha256File(disk), before);
    // The watch saw no open for writing during the load, analysis, recovery or rescan.
    EXPECT_TRUE(watch.ReadOnly());
}

}  // namespace
}  // namespace vx
