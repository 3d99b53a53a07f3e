// The sector scan over a small volume (at most 1 MiB claimed): every
// 512-byte position against the whole built-in file-type database, the
// size each candidate gets (compound documents from their allocation
// table), the lost folders, then the head and tail of every file found read
// back, and on request a recovery of what was found. Damaged files keep a
// valid part; the rules that search forward stop at the next file found.
#include <cstddef>
#include <cstdint>

#include "analysis/Analysis.h"
#include "analysis/AnalysisState.h"
#include "device/Volume.h"
#include "fuzz/support/FuzzSupport.h"
#include "signatures/FileTypeDatabase.h"

using namespace vx;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Setup();
    FileTypes().EnsureLoaded();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::Frame frame = fuzz::ParseFrame(data, size, uint64_t(1) << 20);
    std::unique_ptr<CVolume> volume = fuzz::OpenMemoryVolume(frame);
    if (volume) {
        AnalyseSectors(*volume);
        const std::vector<FoundObject*> files = fuzz::CheckCollection(*volume);
        // A damaged file is kept with a valid part of a sector or more.
        for (const FoundObject* f : files)
            if (f->Is(object_flag::Damaged))
                fuzz::Require(f->SizeKnown() && f->size >= kSectorSize, "a damaged file without its valid part");
        fuzz::ReadFiles(*volume, files);
        if (frame.flags & fuzz::kRecover) fuzz::CheckRecovery(*volume);
    }
    volume.reset();
    fuzz::EndInput();
    return 0;
}
