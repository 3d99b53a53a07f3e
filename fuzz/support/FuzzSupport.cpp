/*
 * Gives each fuzz harness a sandboxed process and a memory-backed source, plus the checks that
 * must hold over whatever an analysis found. Setup runs once: it creates the temporary folder and
 * points configuration and registry into it, and every later helper that writes files relies on
 * that. ParseFrame splits the input into flags and image, InstallSource registers a reader factory
 * that answers only MemoryPath(), and OpenMemoryVolume opens a volume through that factory.
 * CheckCollection, ReadFiles and CheckRecovery then test the found objects and report a broken
 * rule through Require, which aborts; EndInput drops the state kept for each input.
 */
#include "fuzz/support/FuzzSupport.h"

#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "analysis/AnalysisState.h"
#include "device/LocalComputer.h"
#include "device/Volume.h"
#include "objects/FoundObject.h"
#include "platform/FaultySectorReader.h"
#include "platform/MemorySectorReader.h"
#include "recovery/RecoveryJob.h"
#include "settings/EventLog.h"
#include "settings/ProgramSettings.h"
#include "settings/Registry.h"

namespace vx::fuzz {

namespace {

// The temporary folder, empty until Setup has run; it is both Setup's result and its once-only
// guard.
std::string g_temp;

// Callback for nftw that removes each entry; a nonzero return from remove ends the walk early.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

// FTW_DEPTH visits a folder's contents before the folder, so remove only meets empty folders;
// FTW_PHYS removes symbolic links themselves instead of following them.
void RemoveTree(const std::string& path) { ::nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS); }

void RemoveTemp() {
    if (!g_temp.empty()) RemoveTree(g_temp);
}

// Names in the folder, including '.' and '..'; empty when the folder cannot be opened. The result
// is a set, so comparisons ignore order.
std::set<std::string> Entries(const std::string& folder) {
    std::set<std::string> out;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d)) out.insert(e->d_name);
        ::closedir(d);
    }
    return out;
}

}  // namespace

const std::string& Setup() {
    if (!g_temp.empty()) return g_temp;
    const char* base = std::getenv("TMPDIR");
    // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is a mutable string
    // and is kept as the result.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/vornex-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    g_temp = pattern;
    // Removes the whole folder when the process exits, after the last input.
    std::atexit(RemoveTemp);
    ::setenv("XDG_CONFIG_HOME", (g_temp + "/config").c_str(), 1);
    // The registry database lives below the temporary configuration folder, so the user's own
    // settings are neither read nor changed.
    CRegistry::UseDatabase(g_temp + "/config/vornex/registry.sqlite");
    Settings().InitialiseSettings();
    // Zero retries and zero pause stop unreadable sectors from slowing each input.
    Settings().SetWord(settings_offset::RetryAttempts, 0);
    Settings().SetWord(settings_offset::RetryPause, 0);
    return g_temp;
}

void EndInput() {
    TheAnalysisState().running = 0;
    Computer().Volumes().Clear();
    EventLog().ClearLines();
}

// An input shorter than the frame keeps the zeroed head, so the flags, the size exponent and the
// bad sector are all zero and the whole input is the image.
Frame ParseFrame(const uint8_t* data, size_t size, uint64_t maxClaim) {
    Frame f;
    uint8_t head[kFrameSize] = {};
    if (size >= kFrameSize) {
        std::memcpy(head, data, kFrameSize);
        data += kFrameSize;
        size -= kFrameSize;
    }
    f.flags = head[0];
    f.image = std::make_shared<const std::vector<uint8_t>>(data, data + size);
    f.claimedSize = size;
    // An exponent of 9..44 claims 2^n bytes, but never less than the image: a 3000-byte image with
    // byte 1 = 20 claims 1,048,576 bytes; with byte 1 = 9 it claims 3000, since 512 < 3000.
    if (head[1] >= 9 && head[1] <= 44) f.claimedSize = std::max<uint64_t>(size, uint64_t(1) << head[1]);
    // Caps the claim at maxClaim unless the image itself is larger, so the source always covers
    // the image.
    f.claimedSize = std::min(f.claimedSize, std::max<uint64_t>(maxClaim, size));
    // Bytes 2-3 are little-endian: 0x10 then 0x02 give sector 0x0210 = 528.
    f.badSector = uint64_t(head[2]) | (uint64_t(head[3]) << 8);
    return f;
}

const char* MemoryPath() { return "/nonexistent/vornex-fuzz-source"; }

void InstallSource(const Frame& frame) {
    // The lambda holds its own copy of the Frame; the image is shared through the pointer, so it
    // outlives the caller's frame.
    SetSectorReaderFactory([frame](const std::string& path, std::string* error) -> std::unique_ptr<ISectorReader> {
        if (path != MemoryPath()) {
            if (error) *error = "not the fuzzed source";
            return nullptr;
        }
        std::unique_ptr<ISectorReader> reader = MakeMemorySectorReader(frame.image, frame.claimedSize);
        // Without either fault flag, the plain memory reader is returned unchanged.
        if (!(frame.flags & (kTailUnreadable | kSectorUnreadable))) return reader;
        auto bad = std::make_shared<std::set<uint64_t>>();
        if (frame.flags & kSectorUnreadable) bad->insert(frame.badSector);
        // With the tail flag, failFrom is the first sector the image bytes do not reach, rounded
        // up so that a partly filled last sector still reads.
        const uint64_t failFrom =
            frame.flags & kTailUnreadable ? (frame.image->size() + kSectorSize - 1) / kSectorSize : UINT64_MAX;
        return MakeFaultySectorReader(std::move(reader), std::move(bad), failFrom);
    });
}

std::unique_ptr<CVolume> OpenMemoryVolume(const Frame& frame) {
    InstallSource(frame);
    auto volume = std::make_unique<CVolume>(VolumeKind::Image, kDriveImage);
    volume->devicePath = MemoryPath();
    volume->SetId(Computer().NextId());
    if (!volume->OpenDrive()) return nullptr;
    volume->totalBytes = volume->Reader()->Size();
    // Counted as one cluster per sector at this point.
    volume->totalSectors = volume->totalBytes / kSectorSize;
    volume->totalClusters = volume->totalSectors;
    volume->state = VolumeState::Ready;
    (void)volume->ParseBootSector();
    // Returned even when the boot sector did not parse.
    return volume;
}

bool ValidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto c = uint8_t(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t n;
        uint32_t cp;
        if ((c & 0xE0) == 0xC0) n = 1, cp = c & 0x1F;
        else if ((c & 0xF0) == 0xE0) n = 2, cp = c & 0x0F;
        else if ((c & 0xF8) == 0xF0) n = 3, cp = c & 0x07;
        else return false;
        // i + n is the index of the last continuation byte, and it must lie inside the text.
        if (i + n >= text.size()) return false;
        for (size_t k = 1; k <= n; ++k) {
            const auto d = uint8_t(text[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Smallest code point allowed for each length, which rejects overlong forms: C0 80 decodes
        // to 0 with n = 1, which is below 0x80, so it fails.
        static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}

void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "vornex fuzz invariant broken: %s\n", what);
    std::abort();
}

std::vector<FoundObject*> CheckCollection(CVolume& volume, bool sizesWithinVolume, uint64_t statedEnd) {
    const uint64_t end = volume.totalBytes;
    std::vector<FoundObject*> files;
    for (FoundObject* r : volume.collection.Snapshot()) {
        // Volume nodes skip every check, because their union slot holds a volume, not a name.
        if (r->IsVolumeNode()) continue;
        if (r->name) Require(ValidUtf8(r->name), "a name is not valid UTF-8");
        if (r->IsFolder()) continue;
        if (r->Is(object_flag::Stream)) {
            // Scans every record that carries the stream's parent id; any record that is neither a
            // folder nor a stream counts as its file.
            bool file = false;
            int64_t cursor = -1;
            while (const FoundObject* holder = volume.collection.FindById(r->parent, cursor))
                file = file || (!holder->IsFolder() && !holder->Is(object_flag::Stream));
            Require(file, "a named stream hangs below no file");
        }
        // Files found by content must start within the source; other objects may start up to the
        // end the file system states.
        Require(r->start <= (r->IsFoundByContent() ? end : std::max(end, statedEnd)),
                "an object starts past the volume's end");
        // The check above guarantees start <= end for files found by content, so end - start
        // cannot wrap.
        if (r->SizeKnown()) {
            if (r->IsFoundByContent()) Require(r->size <= end - r->start, "a found file runs past the volume's end");
            else if (sizesWithinVolume) Require(r->size <= end, "an object's size is past the volume's end");
        }
        files.push_back(r);
    }
    return files;
}

void ReadFiles(CVolume& volume, const std::vector<FoundObject*>& files, size_t maxFiles) {
    constexpr uint32_t kPiece = 3000;  // not a sector multiple, as the recovery's last piece
    // One spare sector beyond the piece, so a read that rounds up to a sector still lands inside
    // the buffer, matching the allowance checked below.
    std::vector<uint8_t> buffer(kPiece + kSectorSize);
    size_t done = 0;
    for (FoundObject* f : files) {
        // Skipped files are counted too, so at most maxFiles entries of the list are looked at.
        if (done++ == maxFiles) break;
        if (!f->SizeKnown() || f->size == 0) continue;
        // Head and tail reads: a 5000-byte file reads 0..3000 and 2000..5000. A file of at most
        // kPiece bytes gets tail 0, so its head is read twice.
        const uint64_t tail = f->size > kPiece ? f->size - kPiece : 0;
        for (uint64_t offset : {uint64_t(0), tail}) {
            const uint32_t want = uint32_t(std::min<uint64_t>(kPiece, f->size - offset));
            const uint32_t got = volume.ReadObjectData(*f, buffer.data(), offset, want);
            Require(got <= want + kSectorSize, "a read delivered more than asked");
        }
    }
}

void CheckRecovery(CVolume& volume, uint64_t maxBytes, size_t maxObjects) {
    const std::string& temp = Setup();
    const std::string dest = temp + "/dest";
    // Taken before the job runs, so anything the recovery creates outside dest shows in the
    // comparison; '.' and '..' appear in both sets.
    const std::set<std::string> before = Entries(temp);
    CRecoveryJob job(CRecoveryJob::Kind::Recovery);
    for (FoundObject* r : volume.collection.Snapshot()) {
        if (job.objects.size() == maxObjects) break;
        // Folders are always taken; files only when their size is known and at most maxBytes.
        if (r->IsVolumeNode() || (!r->IsFolder() && (!r->SizeKnown() || r->size > maxBytes))) continue;
        job.objects.push_back(r);
    }
    // With nothing to recover, the destination setting is left unchanged.
    if (job.objects.empty()) return;
    Settings().SetText(settings_offset::DestinationFolder, 4096, dest);
    // Waits only when the job started; a refused start still goes through the folder comparison.
    if (job.StartRecovery(&volume)) job.Wait();
    std::set<std::string> after = Entries(temp);
    after.erase("dest");
    Require(after == before, "a recovery wrote beside its destination folder");
    RemoveTree(dest);
}

}  // namespace vx::fuzz
