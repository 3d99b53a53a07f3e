/*
 * Builds the data viewer pane and drives its reads for the selected object. An information panel,
 * a run list and a tabbed hex/preview area sit side by side in a horizontal splitter. ShowObject
 * bumps a generation counter, clears every view and drops queued reads. Once the pane is visible,
 * LoadIfShown posts the run lookup to the CViewerReads worker and attaches a paged byte source to
 * the hex control, while the preview is read only when its tab is current. Each posted job returns
 * a closure that applies its result, discarded if the generation has moved on.
 */
#include "ui/viewer/HexViewerPane.h"

#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include "common/Strings.h"
#include "device/Volume.h"
#include "fs/ObjectRuns.h"
#include "ui/viewer/DataInfoView.h"
#include "ui/viewer/DataSectorsListView.h"
#include "ui/viewer/HexEditorCtrl.h"
#include "ui/viewer/ObjectByteSource.h"
#include "ui/viewer/ObjectPagesSource.h"
#include "ui/viewer/PreviewView.h"
#include "ui/viewer/ViewerReads.h"

namespace vx {

namespace {
// Turns a string-table entry, stored as UTF-8, into a QString.
QString S(int id) { return QString::fromUtf8(LoadString(id)); }
}  // namespace

CHexViewer_Pane::CHexViewer_Pane(QWidget* parent) : QWidget(parent), reads_(std::make_unique<CViewerReads>()) {
    setWindowTitle(S(str::DataViewerCaption));
    splitter_ = new QSplitter(Qt::Horizontal, this);
    info_ = new CDataInfo_View;
    runs_ = new CData_SectorsList_View;
    pages_ = new QTabWidget;
    hex_ = new CHexEditorCtrl2;
    hex_->SetReadOnly(true);
    preview_ = new CPreviewView;
    pages_->addTab(hex_, S(str::HexPage));
    pages_->addTab(preview_, S(str::PreviewPage));
    // Wraps one widget in a single-tab QTabWidget so the info and run panels carry a title tab
    // like the hex and preview pages.
    auto titled = [](QWidget* inner, const QString& title) {
        auto* tabs = new QTabWidget;
        tabs->addTab(inner, title);
        return tabs;
    };
    splitter_->addWidget(titled(info_, S(str::InformationPanel)));
    splitter_->addWidget(titled(runs_, S(str::DataRunList)));
    splitter_->addWidget(pages_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter_);
    // Switching to the preview tab starts its deferred read.
    connect(pages_, &QTabWidget::currentChanged, this, [this] { ShowPreviewIfVisible(); });
    ArrangePanes();
}

CHexViewer_Pane::~CHexViewer_Pane() {
    // Detaches the source from the hex control first, so the control no longer uses it once the
    // pane's reference is released.
    hex_->SetSource(nullptr);
    source_.reset();
}

void CHexViewer_Pane::ArrangePanes() {
    // Clamped to 4 so each quarter is at least 1 before layout has sized the splitter; a width of
    // 400 gives 100, 100 and 200.
    const int width = std::max(splitter_->width(), 4);
    splitter_->setSizes({width / 4, width / 4, width - width / 2});
}

bool CHexViewer_Pane::Loaded() const {
    // With no object there is nothing to wait for.
    if (!hasObject_) return true;
    if (!loaded_ || !runsShown_ || preview_->Reading()) return false;
    // Empty data has no page to wait on.
    if (!source_ || source_->Size() == 0) return true;
    // Asks for the top page if nothing has (the hex page may not be current).
    const uint64_t top = hex_->TopLine() * 16;
    uint8_t byte = 0;
    return source_->Read(top, &byte, 1) == 1 || !source_->Pending(top);
}

void CHexViewer_Pane::ShowObject(CVolume* volume, const FoundObject* object) {
    // Results posted for earlier selections compare against this counter and are dropped.
    ++generation_;
    reads_->DropQueued();
    info_->ShowObject(volume, object);
    previewShown_ = false;
    preview_->Clear();
    source_.reset();
    hex_->SetSource(nullptr);
    runs_->ShowRuns({});
    volume_ = volume;
    hasObject_ = volume && object;
    loaded_ = false;
    runsShown_ = false;
    // Keeps the collection's copy of the record when CopyRecord succeeds, else copies the passed
    // record as it is.
    if (hasObject_ && !volume->collection.CopyRecord(object, object_)) object_ = *object;
    // A hidden pane reads nothing here; showEvent starts the reads later.
    LoadIfShown();
}

void CHexViewer_Pane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    LoadIfShown();
}

void CHexViewer_Pane::LoadIfShown() {
    // loaded_ is set before posting so later show events do not post the same reads again.
    if (!hasObject_ || loaded_ || !isVisible()) return;
    loaded_ = true;
    runs_->ShowReading();
    // The job captures the generation and its own copy of the record, because object_ is replaced
    // by the next selection. A null volume in the job yields an empty run list.
    reads_->Post(*volume_, [this, generation = generation_, object = object_](CVolume* volume) -> std::function<void()> {
        std::vector<SectorRun> runs;
        if (volume) runs = ObjectSectorRuns(*volume, object);
        return [this, generation, runs = std::move(runs)] {
            if (generation != generation_) return;  // another object is shown now
            runs_->ShowRuns(runs);
            runsShown_ = true;
        };
    });
    source_ = std::make_shared<CObjectPagesSource>(*volume_, object_, *reads_);
    // Each batch of arrived pages repaints the hex viewport, which reads the source again.
    connect(source_.get(), &CObjectPagesSource::PagesArrived, hex_->viewport(), qOverload<>(&QWidget::update));
    hex_->SetSource(source_);
    ShowPreviewIfVisible();
}

void CHexViewer_Pane::ShowPreviewIfVisible() {
    // The preview reads more than the hex view: only when it is looked at.
    if (previewShown_ || !source_ || pages_->currentWidget() != preview_) return;
    previewShown_ = true;
    preview_->ShowReading();
    reads_->Post(*volume_, [this, generation = generation_, object = object_](CVolume* volume) -> std::function<void()> {
        Preview preview;
        if (volume) {
            CObjectByteSource reader(*volume, object);
            preview = ReadPreview(reader);
        }
        return [this, generation, preview = std::move(preview)]() mutable {
            if (generation == generation_) preview_->ShowPreview(std::move(preview));
        };
    });
}

}  // namespace vx
