#pragma once
// The object sink of an analysis: what a file-system walk finds goes into the
// volume's collection through the add hook (OnFileSystemObject), which keeps
// the volume's counters.
#include "objects/ObjectSink.h"

namespace vx {

class CVolume;

class CCollectionSink final : public IObjectSink {
public:
    explicit CCollectionSink(CVolume& volume) : volume_(volume) {}
    FoundObject* OnFileSystemObject(const FoundObject& record) override;

private:
    CVolume& volume_;
};

}  // namespace vx
