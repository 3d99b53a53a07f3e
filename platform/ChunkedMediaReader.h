#pragma once
// A reader over a container whose library decodes the media a chunk at a
// time (an Expert Witness image inflates 32 KiB chunks). Reads are served in
// whole chunks from a small cache, so a chunk is decoded once however many
// small reads touch it, and a chunk a read covers whole goes straight into
// the caller's buffer. Where allowed, two library handles decode at once:
// the calling thread's, and a helper thread's, which takes the far end of a
// large request and, while the reads go on in order, the chunks that
// follow. The cache holds at most 8 MiB.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/SectorReader.h"

namespace vx {

// One open library handle over the media, used by one thread at a time.
class IMediaHandle {
public:
    virtual ~IMediaHandle() = default;
    // Reads up to `n` bytes at `at`: the bytes read (0 at the end), -1 on an error.
    virtual int64_t Read(uint8_t* out, size_t n, uint64_t at) = 0;
};

struct ChunkedMediaInfo {
    uint64_t size = 0;
    uint32_t chunkSize = 0;  // the container's chunk size; 0 when it has none
    const char* kind = "";
    std::string hash;
    // Whether a helper thread may decode beside the reading thread: only
    // worth its cost (a copy through the cache, chunks decoded ahead that are
    // never read) where a core is left for it.
    bool helper = true;
};

// `first` serves the calling threads. `openHelper` opens the helper's own
// handle on the helper thread, the first time a read wants help; when it
// gives none, the calling threads decode everything.
std::unique_ptr<ISectorReader> MakeChunkedMediaReader(std::unique_ptr<IMediaHandle> first,
                                                      std::function<std::unique_ptr<IMediaHandle>()> openHelper,
                                                      ChunkedMediaInfo info);

}  // namespace vx
