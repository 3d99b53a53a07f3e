#pragma once
// The bytes of a found object for the hex view, fetched page by page on the
// viewer's worker. A page not here yet reads as missing and is marked
// pending; PagesArrived tells the view to draw again when it comes.
#include <QObject>

#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <vector>

#include "objects/FoundObject.h"
#include "ui/viewer/ByteSource.h"

namespace vx {

class CVolume;
class CObjectByteSource;
class CViewerReads;

class CObjectPagesSource : public QObject, public IByteSource, public std::enable_shared_from_this<CObjectPagesSource> {
    Q_OBJECT
public:
    // `volume` must stay valid while the source asks for pages (the pane
    // drops its source before the volume goes); `reads` must outlive it.
    CObjectPagesSource(CVolume& volume, const FoundObject& object, CViewerReads& reads);
    ~CObjectPagesSource() override;

    uint64_t Size() const override { return size_; }
    // Copies the pages that are here; asks for the first page missing (and
    // the following ones of the range) and stops there.
    size_t Read(uint64_t offset, uint8_t* out, size_t count) override;
    bool Pending(uint64_t offset) const override;
    QString Caption() const override;

    static constexpr size_t kPagesKept = 32;

signals:
    void PagesArrived();

private:
    struct Page {
        uint64_t index;
        std::vector<uint8_t> bytes;  // fewer than a page where the data ends or could not be read
    };
    const Page* Find(uint64_t index);
    void Request(uint64_t index);
    void Arrived(uint64_t index, std::vector<uint8_t> bytes);

    CVolume& volume_;
    CViewerReads& reads_;
    // Reads on the worker only; shared so a queued read keeps it alive.
    std::shared_ptr<CObjectByteSource> reader_;
    uint64_t size_ = 0;
    QString caption_;
    std::list<Page> pages_;        // most recently used first
    std::set<uint64_t> requested_;  // asked for, not here yet
};

}  // namespace vx
