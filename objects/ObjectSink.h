#pragma once
// Where a file-system walk delivers what it finds. The analysis hands one to
// each analyser; the collection it fills, the counters and the notices are
// the sink's business, not the walker's.
#include "objects/FoundObject.h"

namespace vx {

class IObjectSink {
public:
    virtual ~IObjectSink() = default;
    // A walk found `record`; the sink copies it. Returns the stored record,
    // or null when it was not kept.
    virtual FoundObject* OnFileSystemObject(const FoundObject& record) = 0;
};

}  // namespace vx
