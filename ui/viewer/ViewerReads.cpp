#include "ui/viewer/ViewerReads.h"

#include <QPointer>

#include <memory>

#include "device/Volume.h"

namespace vx {

CViewerReads::CViewerReads(QObject* parent) : QObject(parent) {}

CViewerReads::~CViewerReads() = default;  // the queue drops what waits and waits for what runs

void CViewerReads::Post(CVolume& volume, Job job) {
    auto hold = std::make_shared<CVolumeUse>(volume);
    queue_.Post([this, &volume, hold, job = std::move(job)]() mutable {
        std::function<void()> done = job(volume.state.load() == VolumeState::Analyzing ? nullptr : &volume);
        hold.reset();
        if (!done) return;
        // Dropped when this object is gone before the call runs.
        PostToUi([self = QPointer<CViewerReads>(this), done = std::move(done)] {
            if (self) done();
        });
    });
}

void CViewerReads::DropQueued() { queue_.DropQueued(); }

}  // namespace vx
