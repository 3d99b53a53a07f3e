#include "ui/viewer/ViewerReads.h"

#include <memory>

#include "device/Volume.h"

namespace vx {

CViewerReads::CViewerReads(QObject* parent) : QObject(parent) {
    pool_.setMaxThreadCount(1);  // reads of one disk, in the order asked
    pool_.setExpiryTimeout(-1);
}

CViewerReads::~CViewerReads() {
    pool_.clear();
    pool_.waitForDone();
}

void CViewerReads::Post(CVolume& volume, Job job) {
    auto hold = std::make_shared<CVolumeUse>(volume);
    pool_.start([this, &volume, hold, job = std::move(job)]() mutable {
        std::function<void()> done = job(volume.state.load() == VolumeState::Analyzing ? nullptr : &volume);
        hold.reset();
        // Dropped by Qt when this object is gone before the call runs.
        if (done) QMetaObject::invokeMethod(this, std::move(done), Qt::QueuedConnection);
    });
}

void CViewerReads::DropQueued() { pool_.clear(); }

}  // namespace vx
