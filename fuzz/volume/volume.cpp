// A FAT (VX_FUZZ_FAT), NTFS (VX_FUZZ_NTFS) or exFAT (VX_FUZZ_EXFAT) volume: the boot sector, the
// file-system analysis, then the head and tail of every file found read
// through the analyser, and on request a recovery of what was found.
#include <cstddef>
#include <cstdint>

#include "analysis/Analysis.h"
#include "common/JobState.h"
#include "device/Volume.h"
#include "fs/FileSystem.h"
#include "fs/FileSystem_NTFS.h"
#include "fuzz/support/FuzzSupport.h"

using namespace vx;

namespace {

#if defined(VX_FUZZ_NTFS)
constexpr bool kNtfs = true;
#else
constexpr bool kNtfs = false;
#endif

bool Wanted(const CVolume& volume) {
#if defined(VX_FUZZ_NTFS)
    return volume.typeCode == 7 && !volume.exfat;
#elif defined(VX_FUZZ_EXFAT)
    return volume.typeCode == 7 && volume.exfat;
#else
    return volume.typeCode != 7 && ChooseAnalyser(const_cast<CVolume&>(volume)).analyser != nullptr;
#endif
}

uint64_t StatedEnd([[maybe_unused]] const CVolume& volume) {
#if defined(VX_FUZZ_NTFS)
    if (const auto* ntfs = dynamic_cast<const CFileSystem_NTFS*>(volume.analyser.get()))
        return ntfs->TotalClusters() * ntfs->BytesPerCluster();
#endif
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Setup();
    const fuzz::Frame frame = fuzz::ParseFrame(data, size);
    std::unique_ptr<CVolume> volume = fuzz::OpenMemoryVolume(frame);
    if (volume && Wanted(*volume)) {
        JobState job;
        job.running = 1;
        AnalyseFileSystem(*volume, job);
        const std::vector<FoundObject*> files = fuzz::CheckCollection(*volume, !kNtfs, StatedEnd(*volume));
        fuzz::ReadFiles(*volume, files);
        if (frame.flags & fuzz::kRecover) fuzz::CheckRecovery(*volume);
    }
    volume.reset();
    fuzz::EndInput();
    return 0;
}
