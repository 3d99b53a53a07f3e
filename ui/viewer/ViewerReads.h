#pragma once
// The worker thread that reads for the data viewer, so that the window never
// waits for a disk: hex pages, sector runs and the preview are read there
// one after another, and each result comes back to the user-interface thread
// through a queued call.
#include <QObject>

#include <functional>

#include "ui/app/WorkQueue.h"

namespace vx {

class CVolume;

class CViewerReads : public QObject {
    Q_OBJECT
public:
    // Runs on the worker with the volume it reads, or null when the volume
    // may not be read now (an analysis is rebuilding its records); returns
    // what to run on the user-interface thread with the result.
    using Job = std::function<std::function<void()>(CVolume* volume)>;

    explicit CViewerReads(QObject* parent = nullptr);
    // Drops the queued reads and waits for the one running, if any.
    ~CViewerReads() override;

    // Queues `job`. The volume is held in use from now until the job is done
    // or dropped: no analysis starts on it and no rescan frees it meanwhile.
    void Post(CVolume& volume, Job job);
    // Drops the reads not started yet (a newer selection supersedes them).
    void DropQueued();

private:
    CWorkQueue queue_;
};

}  // namespace vx
