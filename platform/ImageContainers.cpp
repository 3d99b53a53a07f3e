/*
 * Opens disk-image containers as sector readers, picking the container by asking each library in
 * turn whether it recognises the file's signature, and otherwise trying a numbered split raw
 * image. VHD, VMDK and QCOW handles are wrapped by CLibraryReader, which is generic over an Ops
 * struct that supplies Open, MediaSize, Read, Close and Hash for one library and lets one read at
 * a time use the handle. Expert Witness images go to the chunked media reader instead, with
 * CEwfHandle decoding whole chunks itself and a second handle opened later for the helper thread.
 * Split raw parts are opened as plain files and laid end to end by CSplitRawReader.
 */
#include "platform/ImageContainers.h"

#include "platform/ChunkedMediaReader.h"

#include <libdeflate.h>
#include <libewf.h>
#include <libqcow.h>
#include <libvhdi.h>
#include <libvmdk.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace vx {

namespace {

// The libraries' handles are not safe for concurrent use: one read at a time.
template <class Ops>
class CLibraryReader final : public ISectorReader {
public:
    // Takes ownership of `handle`; the destructor closes and frees it through Ops::Close.
    CLibraryReader(typename Ops::Handle* handle, uint64_t size, const char* kind, std::string hash)
        : handle_(handle), size_(size), kind_(kind), hash_(std::move(hash)) {}
    ~CLibraryReader() override { Ops::Close(handle_); }

    int64_t ReadAt(void* buffer, size_t length, uint64_t position, int* error) override {
        // A read at or past the end returns 0, and a read crossing the end is cut: size 1000,
        // position 900, length 300 reads 100 bytes.
        if (position >= size_) return 0;
        if (length > size_ - position) length = size_t(size_ - position);
        // Held across the whole loop, so two callers' partial reads never interleave on the
        // handle.
        std::lock_guard lock(mutex_);
        size_t done = 0;
        // The library may return fewer bytes than asked, so reading resumes where it stopped; a 0
        // return ends the loop and the shorter count is returned.
        while (done < length) {
            const ssize_t n = Ops::Read(handle_, static_cast<uint8_t*>(buffer) + done, length - done, position + done);
            if (n < 0) {
                // Any library error becomes EIO and -1, and the count of bytes already copied is
                // not reported.
                if (error) *error = EIO;
                return -1;
            }
            if (n == 0) break;
            done += size_t(n);
        }
        return int64_t(done);
    }
    uint64_t Size() const override { return size_; }
    const char* ContainerKind() const override { return kind_; }
    std::string StoredHash() const override { return hash_; }

private:
    typename Ops::Handle* handle_;
    uint64_t size_;
    const char* kind_;
    std::string hash_;
    std::mutex mutex_;
};

struct EwfOps {
    using Handle = libewf_handle_t;
    static Handle* Open(const std::string& path) {
        char** names = nullptr;
        int count = 0;
        // libewf_glob expands the given name into the names of every segment file of the image;
        // that list is freed once the handle has tried to open them, whether or not it succeeded.
        if (libewf_glob(path.c_str(), path.size(), LIBEWF_FORMAT_UNKNOWN, &names, &count, nullptr) != 1) return nullptr;
        Handle* h = nullptr;
        bool ok = libewf_handle_initialize(&h, nullptr) == 1 &&
                  libewf_handle_open(h, names, count, LIBEWF_OPEN_READ, nullptr) == 1;
        libewf_glob_free(names, count, nullptr);
        // A handle that was initialized but did not open is only freed, since there is nothing to
        // close.
        if (!ok && h) libewf_handle_free(&h, nullptr);
        return ok ? h : nullptr;
    }
    static bool MediaSize(Handle* h, uint64_t& size) {
        size64_t s = 0;
        if (libewf_handle_get_media_size(h, &s, nullptr) != 1) return false;
        size = s;
        return true;
    }
    static ssize_t Read(Handle* h, uint8_t* out, size_t n, uint64_t at) {
        return libewf_handle_read_random(h, out, n, off64_t(at), nullptr);
    }
    static void Close(Handle* h) {
        libewf_handle_close(h, nullptr);
        libewf_handle_free(&h, nullptr);
    }
    // 0 when the library cannot give a chunk size, which the chunked reader takes as no chunk
    // size.
    static uint32_t ChunkSize(Handle* h) {
        uint32_t size = 0;
        return libewf_handle_get_chunk_size(h, &size, nullptr) == 1 ? size : 0;
    }
    // The first stored hash found wins, MD5 before SHA1, returned as the name, a space and the
    // value; empty when neither can be read.
    static std::string Hash(Handle* h) {
        uint8_t text[128] = {};
        for (const char* name : {"MD5", "SHA1"}) {
            if (libewf_handle_get_utf8_hash_value(h, reinterpret_cast<const uint8_t*>(name), std::strlen(name), text,
                                                  sizeof text, nullptr) == 1)
                return std::string(name) + " " + reinterpret_cast<const char*>(text);
        }
        return {};
    }
};

struct VhdiOps {
    using Handle = libvhdi_file_t;
    static Handle* Open(const std::string& path) {
        Handle* h = nullptr;
        if (libvhdi_file_initialize(&h, nullptr) != 1) return nullptr;
        if (libvhdi_file_open(h, path.c_str(), LIBVHDI_OPEN_READ, nullptr) != 1) {
            libvhdi_file_free(&h, nullptr);
            return nullptr;
        }
        return h;
    }
    static bool MediaSize(Handle* h, uint64_t& size) {
        size64_t s = 0;
        if (libvhdi_file_get_media_size(h, &s, nullptr) != 1) return false;
        size = s;
        return true;
    }
    static ssize_t Read(Handle* h, uint8_t* out, size_t n, uint64_t at) {
        return libvhdi_file_read_buffer_at_offset(h, out, n, off64_t(at), nullptr);
    }
    static void Close(Handle* h) {
        libvhdi_file_close(h, nullptr);
        libvhdi_file_free(&h, nullptr);
    }
    // No hash is read from these images, so their StoredHash is empty.
    static std::string Hash(Handle*) { return {}; }
};

struct VmdkOps {
    using Handle = libvmdk_handle_t;
    static Handle* Open(const std::string& path) {
        Handle* h = nullptr;
        if (libvmdk_handle_initialize(&h, nullptr) != 1) return nullptr;
        // The descriptor open and the opening of its extent data files must both succeed;
        // otherwise the handle is freed and null returned.
        if (libvmdk_handle_open(h, path.c_str(), LIBVMDK_OPEN_READ, nullptr) != 1 ||
            libvmdk_handle_open_extent_data_files(h, nullptr) != 1) {
            libvmdk_handle_free(&h, nullptr);
            return nullptr;
        }
        return h;
    }
    static bool MediaSize(Handle* h, uint64_t& size) {
        size64_t s = 0;
        if (libvmdk_handle_get_media_size(h, &s, nullptr) != 1) return false;
        size = s;
        return true;
    }
    static ssize_t Read(Handle* h, uint8_t* out, size_t n, uint64_t at) {
        return libvmdk_handle_read_buffer_at_offset(h, out, n, off64_t(at), nullptr);
    }
    static void Close(Handle* h) {
        libvmdk_handle_close(h, nullptr);
        libvmdk_handle_free(&h, nullptr);
    }
    static std::string Hash(Handle*) { return {}; }
};

struct QcowOps {
    using Handle = libqcow_file_t;
    static Handle* Open(const std::string& path) {
        Handle* h = nullptr;
        if (libqcow_file_initialize(&h, nullptr) != 1) return nullptr;
        if (libqcow_file_open(h, path.c_str(), LIBQCOW_OPEN_READ, nullptr) != 1) {
            libqcow_file_free(&h, nullptr);
            return nullptr;
        }
        return h;
    }
    static bool MediaSize(Handle* h, uint64_t& size) {
        size64_t s = 0;
        if (libqcow_file_get_media_size(h, &s, nullptr) != 1) return false;
        size = s;
        return true;
    }
    static ssize_t Read(Handle* h, uint8_t* out, size_t n, uint64_t at) {
        return libqcow_file_read_buffer_at_offset(h, out, n, off64_t(at), nullptr);
    }
    static void Close(Handle* h) {
        libqcow_file_close(h, nullptr);
        libqcow_file_free(&h, nullptr);
    }
    static std::string Hash(Handle*) { return {}; }
};

// A handle that opens but cannot report its media size is closed, and both failures give the same
// text naming `kind`, such as "cannot open the VMDK container".
template <class Ops>
std::unique_ptr<ISectorReader> OpenWith(const std::string& path, const char* kind, std::string* error) {
    typename Ops::Handle* h = Ops::Open(path);
    uint64_t size = 0;
    if (!h || !Ops::MediaSize(h, size)) {
        if (h) Ops::Close(h);
        if (error) *error = std::string("cannot open the ") + kind + " container";
        return nullptr;
    }
    // The stored hash is read while the handle is still held here, before the reader takes
    // ownership of it.
    return std::make_unique<CLibraryReader<Ops>>(h, size, kind, Ops::Hash(h));
}

template <class Ops>
class CMediaHandle final : public IMediaHandle {
public:
    // Owns the handle and returns the library's count as is, short reads included, with no locking
    // of its own.
    explicit CMediaHandle(typename Ops::Handle* handle) : handle_(handle) {}
    ~CMediaHandle() override { Ops::Close(handle_); }
    int64_t Read(uint8_t* out, size_t n, uint64_t at) override { return Ops::Read(handle_, out, n, at); }

private:
    typename Ops::Handle* handle_;
};

// An Expert Witness handle. A whole chunk is taken as it is stored and
// inflated and checked here with libdeflate, which costs a third of what
// libewf's own zlib path does; anything else, and any chunk that does not
// decode exactly, goes through libewf's own read.
class CEwfHandle final : public IMediaHandle {
public:
    // The stored-chunk buffer is twice the chunk size plus 64 bytes, 65600 for 32768-byte chunks;
    // with chunk size 0 it is empty. inflater_ may be null if allocation fails, which
    // ReadWholeChunk checks.
    CEwfHandle(EwfOps::Handle* handle, uint32_t chunkSize, uint64_t mediaSize)
        : handle_(handle), chunkSize_(chunkSize), mediaSize_(mediaSize),
          stored_(chunkSize ? size_t(chunkSize) * 2 + 64 : 0), inflater_(libdeflate_alloc_decompressor()) {}
    ~CEwfHandle() override {
        if (inflater_) libdeflate_free_decompressor(inflater_);
        EwfOps::Close(handle_);
    }
    int64_t Read(uint8_t* out, size_t n, uint64_t at) override {
        // Whenever the whole-chunk path declines or fails for any reason, the same request is read
        // again through libewf's own read.
        if (ReadWholeChunk(out, n, at)) return int64_t(n);
        return EwfOps::Read(handle_, out, n, at);
    }

private:
    bool ReadWholeChunk(uint8_t* out, size_t n, uint64_t at) {
        // Only a request that starts on a chunk boundary and covers exactly that chunk qualifies;
        // the last chunk may be short: 32768-byte chunks and a 100000-byte medium need the chunk
        // at 98304 asked for as 1696 bytes.
        if (!inflater_ || chunkSize_ == 0 || at % chunkSize_ != 0 || at >= mediaSize_ ||
            n != std::min<uint64_t>(chunkSize_, mediaSize_ - at))
            return false;
        // Positions the handle on the chunk that libewf_handle_read_chunk then fetches as stored,
        // without decoding it.
        if (libewf_handle_seek_offset(handle_, off64_t(at), SEEK_SET, nullptr) < 0) return false;
        int8_t compressed = 0;
        int8_t checksumRead = 0;
        uint32_t checksum = 0;
        uint8_t checksumBytes[4];
        const ssize_t got = libewf_handle_read_chunk(handle_, stored_.data(), stored_.size(), &compressed,
                                                     checksumBytes, &checksum, &checksumRead, nullptr);
        // Zero bytes or an error from the chunk read sends the request back to libewf's read.
        if (got <= 0) return false;
        if (compressed) {
            size_t inflated = 0;
            // The chunk must inflate without error to exactly `n` bytes; anything else falls back.
            return libdeflate_zlib_decompress(inflater_, stored_.data(), size_t(got), out, n, &inflated) ==
                       LIBDEFLATE_SUCCESS &&
                   inflated == n;
        }
        // A stored chunk is followed by the Adler-32 of its bytes.
        if (!checksumRead || size_t(got) < n) return false;
        // Adler-32 starts from 1 and covers just the `n` media bytes; a mismatch falls back to
        // libewf's read.
        if (uint32_t(libdeflate_adler32(1, stored_.data(), n)) != checksum) return false;
        std::memcpy(out, stored_.data(), n);
        return true;
    }

    EwfOps::Handle* handle_;
    const uint32_t chunkSize_;
    const uint64_t mediaSize_;
    // Reused by every whole-chunk read of this handle, which serves one thread at a time.
    std::vector<uint8_t> stored_;
    libdeflate_decompressor* inflater_;
};

// An Expert Witness image inflates chunk by chunk: read through the chunk
// cache, with a second handle decoding beside the reading thread.
std::unique_ptr<ISectorReader> OpenExpertWitness(const std::string& path, std::string* error) {
    EwfOps::Handle* h = EwfOps::Open(path);
    uint64_t size = 0;
    if (!h || !EwfOps::MediaSize(h, size)) {
        if (h) EwfOps::Close(h);
        if (error) *error = "cannot open the E01 container";
        return nullptr;
    }
    // On two cores the recovery's own writing keeps the second one busy.
    const uint32_t chunkSize = EwfOps::ChunkSize(h);
    // The helper is allowed only with more than two hardware threads; hardware_concurrency gives 0
    // when unknown, which also means no helper.
    ChunkedMediaInfo info{size, chunkSize, "E01", EwfOps::Hash(h), std::thread::hardware_concurrency() > 2};
    // Captures path, chunk size and media size by value, so the helper's handle can be opened
    // after this function returns; returning null leaves all decoding to the calling threads.
    auto openHelper = [path, chunkSize, size]() -> std::unique_ptr<IMediaHandle> {
        EwfOps::Handle* second = EwfOps::Open(path);
        if (!second) return nullptr;
        return std::make_unique<CEwfHandle>(second, chunkSize, size);
    };
    // The handle already opened and checked above becomes the calling threads' handle.
    return MakeChunkedMediaReader(std::make_unique<CEwfHandle>(h, chunkSize, size), openHelper, std::move(info));
}

// NAME.001, NAME.002, ...: the parts of one raw image, in order.
class CSplitRawReader final : public ISectorReader {
public:
    struct Part {
        std::unique_ptr<ISectorReader> reader;
        uint64_t start;
        uint64_t size;
    };
    explicit CSplitRawReader(std::vector<Part> parts) : parts_(std::move(parts)) {
        for (const Part& p : parts_) size_ += p.size;
    }
    // Each pass finds the part holding the next byte, so a read over a boundary is split: parts of
    // 1000 bytes, position 900 and length 300 read 100 bytes from the first part at 900, then 200
    // from the second at 0.
    int64_t ReadAt(void* buffer, size_t length, uint64_t position, int* error) override {
        size_t done = 0;
        for (const Part& p : parts_) {
            if (done == length) break;
            const uint64_t at = position + done;
            if (at < p.start || at >= p.start + p.size) continue;
            const size_t want = size_t(std::min<uint64_t>(length - done, p.start + p.size - at));
            const int64_t got = p.reader->ReadAt(static_cast<uint8_t*>(buffer) + done, want, at - p.start, error);
            // A part's -1 is passed on with that part's error, and bytes already copied are not
            // counted.
            if (got < 0) return -1;
            done += size_t(got);
            // A short part read stops the walk, so the returned count always covers contiguous
            // bytes; a position past the end matches no part and gives 0.
            if (size_t(got) < want) break;
        }
        return int64_t(done);
    }
    uint64_t Size() const override { return size_; }
    const char* ContainerKind() const override { return "split raw"; }

private:
    std::vector<Part> parts_;
    uint64_t size_ = 0;
};

std::unique_ptr<ISectorReader> OpenSplitRaw(const std::string& path, std::string* error) {
    // Only a name ending in ".001" with at least one character before it starts a split set.
    if (path.size() < 5 || path.compare(path.size() - 4, 4, ".001") != 0) return nullptr;
    // The stem keeps the dot: "image.001" gives "image.", to which 001, 002 and so on are
    // appended.
    const std::string stem = path.substr(0, path.size() - 3);
    std::vector<CSplitRawReader::Part> parts;
    uint64_t start = 0;
    // Parts are taken while consecutive numbers exist as regular files, up to 999; the first gap
    // ends the set, so .001, .002 and .004 give two parts.
    for (int n = 1; n <= 999; ++n) {
        char suffix[8];
        std::snprintf(suffix, sizeof suffix, "%03d", n);
        struct stat st{};
        if (::stat((stem + suffix).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) break;
        // A part that exists but cannot be opened fails the whole image.
        std::unique_ptr<ISectorReader> reader = OpenPosixSectorReader(stem + suffix, error);
        if (!reader) return nullptr;
        const uint64_t size = reader->Size();
        parts.push_back({std::move(reader), start, size});
        start += size;
    }
    if (parts.size() < 2) return nullptr;  // one part is a plain raw image
    return std::make_unique<CSplitRawReader>(std::move(parts));
}

// Compares the first `length` bytes, at most 16, with `magic`; a shorter file, or one that cannot
// be opened, gives false.
bool StartsWith(const std::string& path, const char* magic, size_t length) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char head[16] = {};
    const size_t got = std::fread(head, 1, length, f);
    std::fclose(f);
    return got == length && std::memcmp(head, magic, length) == 0;
}

}  // namespace

std::unique_ptr<ISectorReader> OpenContainerSectorReader(const std::string& path, std::string* error) {
    struct stat st{};
    // Only a regular file is considered; a device or folder path gives null and leaves `error`
    // untouched.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    // The libraries are asked in this order, and the first that recognises the signature decides
    // how the file is opened.
    if (libewf_check_file_signature(path.c_str(), nullptr) == 1) return OpenExpertWitness(path, error);
    if (libvhdi_check_file_signature(path.c_str(), nullptr) == 1)
        return OpenWith<VhdiOps>(path, StartsWith(path, "vhdxfile", 8) ? "VHDX" : "VHD", error);
    if (libvmdk_check_file_signature(path.c_str(), nullptr) == 1) return OpenWith<VmdkOps>(path, "VMDK", error);
    if (libqcow_check_file_signature(path.c_str(), nullptr) == 1) return OpenWith<QcowOps>(path, "QCOW2", error);
    // Null when the name or parts do not form a split set; `error` is set only by a part that
    // fails to open.
    return OpenSplitRaw(path, error);
}

}  // namespace vx
