#pragma once
// CFileSystem: the analyser interface. An analyser reads one volume's own
// structures into its collection (ParseVolume) and serves the reads of the
// objects it found (FileRead).
#include <cstdint>
#include <string>
#include <vector>

#include "common/JobState.h"
#include "common/Log.h"
#include "fs/WalkResult.h"
#include "objects/FoundObject.h"
#include "objects/ObjectReader.h"
#include "objects/ObjectSink.h"
#include "objects/SectorRun.h"

namespace vx {

class CVolume;

class CFileSystem : public IObjectReader {
public:
    // `log` receives what the analyser has to say, during a walk and after.
    CFileSystem(CVolume* volume, ILog& log);
    ~CFileSystem() override;
    CFileSystem(const CFileSystem&) = delete;
    CFileSystem& operator=(const CFileSystem&) = delete;

    // Walks the volume's own structures and hands every object found to
    // `sink`; `job` is the walk's stop flag and progress. The reason of a
    // damaged or failed walk goes to the log.
    WalkResult ParseVolume(IObjectSink& sink, JobState& job);
    uint32_t FileRead(const FoundObject& object, void* buffer, uint64_t offset, uint32_t size) override { return 0; }
    std::vector<SectorRun> SectorRuns(const FoundObject& object) override;
    // Here bit i of the cluster bitmap is the cluster at sector i x sectors
    // per cluster (NTFS); FAT numbers its clusters from its data area.
    bool FreeSectorRuns(std::vector<SectorRun>& out) const override;

    // The root folder record: flags 0x0082, name "."; the analysis controller
    // sets its id and parent and adds it to the collection.
    FoundObject rootFolder;

protected:
    // The walk of ParseVolume; Report and Running serve it.
    virtual WalkResult Parse() { return WalkResult::Failed(); }
    // The analyser's name in log lines ("CFileSystem_FAT").
    virtual const char* Name() const { return "CFileSystem"; }
    void Report(const FoundObject& record) const;
    bool Running() const { return job_->Running(); }
    JobState& Job() const { return *job_; }

    // The sink and job of one walk, for as long as the scope lives.
    class CWalkScope {
    public:
        CWalkScope(CFileSystem& fs, IObjectSink& sink, JobState& job);
        ~CWalkScope();
        CWalkScope(const CWalkScope&) = delete;
        CWalkScope& operator=(const CWalkScope&) = delete;

    private:
        CFileSystem& fs_;
    };

    // Bytes the source holds from the volume's start (the partition's size
    // when the volume is one), 0 when unknown. A boot sector claiming more
    // describes a damaged or cut-off volume.
    uint64_t SourceBytes() const;
    // Reads `size` bytes from byte `position` of the volume through whole
    // sectors, at most 1 MiB per read. Returns the bytes delivered: fewer
    // where the source ends, or up to an unreadable sector (logged with
    // `logName`).
    uint32_t ReadVolumeBytes(uint64_t position, uint8_t* out, uint32_t size, const char* logName) const;

    CVolume* volume_;
    ILog& log_;

private:
    static JobState& NeverStopped();
    IObjectSink* sink_ = nullptr;
    JobState* job_ = &NeverStopped();
};

}  // namespace vx
