#pragma once
// CFileSystem_NTFS: the analyser of an NTFS volume. It reads the master file
// table through the runs of record 0, reports every record that carries a
// file name (live and deleted files and folders), fills the cluster bitmap
// from record 6 and serves the reads of the objects it found.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/Bytes.h"
#include "fs/FileSystem.h"
#include "fs/MftRecord.h"

namespace vx {

class CFileSystem_NTFS : public CFileSystem {
public:
    CFileSystem_NTFS(CVolume* volume, ILog& log);
    ~CFileSystem_NTFS() override;

    WalkResult Parse() override;
    const char* Name() const override { return "CFileSystem_NTFS"; }
    [[nodiscard]] uint32_t FileRead(const FoundObject& object, void* buffer, uint64_t offset, uint32_t size) override;
    std::vector<SectorRun> SectorRuns(const FoundObject& object) override;

    // The steps of ParseVolume. ReadLayout opens the volume and reads the
    // boot sector's geometry and the MFT's first record; ParseVolume and the
    // `info` command use it. 1 on success.
    int ReadLayout();
    int LoadMft();
    int LoadClusterBitmap();

    // Reads up to ten records one after another from the object's start (while
    // inside the volume) and reports each one that begins "FILE". Returns the
    // records reported.
    int ProbeRecords(const FoundObject& at, IObjectSink& sink);
    // Builds a found object from one record image and reports it.
    int ReportRecordImage(ByteSpan image);

    // Reads MFT record `n` (record-size bytes) into `image`. Returns the
    // bytes read, 0 when the record cannot be read or is refused.
    uint32_t ReadRecord(int32_t n, uint8_t* image) const;
    // Reads `count` bytes at byte `position` of the volume; returns the bytes
    // delivered (fewer at a read error or the end of the source).
    uint32_t ReadBytes(uint64_t position, uint32_t count, uint8_t* out) const;
    uint32_t ReadCluster(int64_t cluster, uint8_t* buffer) const;

    uint64_t MftCluster() const { return mftCluster_; }
    uint32_t RecordSize() const { return recordSize_; }
    uint64_t RecordCount() const { return recordCount_; }
    uint32_t BytesPerCluster() const { return bytesPerCluster_; }
    // Clusters the boot sector states (runs must lie within them), and the
    // ones the source holds (what allocations are sized by).
    uint64_t TotalClusters() const { return totalClusters_; }
    uint64_t PresentClusters() const { return presentClusters_; }
    uint64_t DamagedRecords() const { return damaged_; }

    // The folder a name's parent reference leads to: `parent` while that
    // record still holds the folder the reference was made to, else a lost
    // folder standing for the folder that is gone (one per reference).
    int32_t CurrentParent(int32_t parent, uint16_t sequence);

private:
    std::shared_ptr<CMftRecord> ReadMftRecordAt(uint64_t cluster);
    // Reports the named data streams of the record in scratch_ as children
    // of the file `file` stands for.
    void ReportStreams(const FoundObject& file, const std::string& fileName);
    // The record behind an object, read and parsed with its attribute list,
    // its data the object's stream; false when it cannot be read.
    bool LoadObjectRecord(const FoundObject& object, CMftRecord& record);
    uint32_t ReadMirroredRecord(int32_t n, uint8_t* image) const;
    // Returns true when the record was reported.
    // `inMft`: the record was read from the MFT at its place, so its named
    // streams can be read again through its number.
    bool ProcessRecord(int64_t n, ByteSpan image, bool inMft = true);
    void SetProgress(uint64_t n) const;
    std::shared_ptr<const CMftRecord> Mft() const;
    uint32_t ReadByContent(const FoundObject& object, void* buffer, uint64_t offset, uint32_t size) const;
    void NoteRecord(uint64_t n, ByteSpan image);
    bool ParentIsCurrent(int32_t parent, uint16_t sequence);

    uint64_t mftCluster_ = 0;
    uint64_t mirrorCluster_ = 0;
    uint32_t recordSize_ = 1024;
    uint64_t recordCount_ = 0;
    uint32_t bytesPerCluster_ = 4096;
    uint32_t bytesPerSector_ = 512;
    uint64_t totalClusters_ = 0;
    uint64_t presentClusters_ = 0;
    uint64_t damaged_ = 0;

    mutable std::mutex mftMutex_;
    std::shared_ptr<const CMftRecord> mft_;

    // Sequence number (0: not known) and in-use flag of every record the
    // walk of the MFT met, by number; the same for parents read ahead of it.
    struct RecordState {
        uint16_t sequence = 0;
        bool inUse = false;
    };
    std::vector<RecordState> records_;
    // The named streams reported, by id: an object's id minus the first
    // stream id indexes this list. Read by recovery while the walk adds.
    struct StreamRef {
        int32_t record;
        std::string name;
    };
    mutable std::mutex streamsMutex_;
    std::vector<StreamRef> streams_;
    uint64_t firstStreamId_ = 0;
    std::unordered_map<int32_t, RecordState> readAhead_;
    std::map<std::pair<int32_t, uint16_t>, int32_t> lostParents_;

    // Reused from record to record by ParseVolume (analysis thread only).
    std::unique_ptr<CMftRecord> scratch_;
    FoundObject template_;
    std::string templateName_;
};

}  // namespace vx
