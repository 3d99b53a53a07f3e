#pragma once
// CHexViewer_Pane: the "Data viewer" pane of the main window. It follows the
// explorer's selection: the "Information" panel describes the object, the
// "Data run list" lists where its data lies, and the hex view and the preview
// show its bytes as recovery reads them. Read-only throughout.
//
// Every disk read runs on the pane's worker (CViewerReads): the runs, the
// hex pages and the preview arrive as queued results, with a busy mark
// meanwhile. A newer selection supersedes the reads of the one before, and
// nothing is read while the pane is hidden: it reads when shown.
#include <QWidget>

#include <memory>

#include "objects/FoundObject.h"

class QSplitter;
class QTabWidget;

namespace vx {

class CVolume;
class CDataInfo_View;
class CData_SectorsList_View;
class CHexEditorCtrl2;
class CPreviewView;
class CObjectPagesSource;
class CViewerReads;

class CHexViewer_Pane : public QWidget {
    Q_OBJECT
public:
    explicit CHexViewer_Pane(QWidget* parent = nullptr);
    ~CHexViewer_Pane() override;

    CDataInfo_View* InfoView() const { return info_; }
    CData_SectorsList_View* RunList() const { return runs_; }
    CHexEditorCtrl2* HexView() const { return hex_; }
    CPreviewView* PreviewView() const { return preview_; }
    QTabWidget* Pages() const { return pages_; }

    // Places the two splitter bars at a quarter and at half of the width.
    void ArrangePanes();
    // The worker's reads finished for what is shown: runs, the hex page at
    // the top (asked for if it was not) and the preview when its page is
    // current. For tests and screenshots.
    bool Loaded() const;

public slots:
    // The object to show (null for none); its record is copied. The volume
    // must stay valid until the next call: call again with null before it is
    // dropped. Returns at once; the reads follow on the worker.
    void ShowObject(vx::CVolume* volume, const vx::FoundObject* object);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Starts the reads of the shown object once the pane is visible.
    void LoadIfShown();
    void ShowPreviewIfVisible();

    QSplitter* splitter_;
    CDataInfo_View* info_;
    CData_SectorsList_View* runs_;
    QTabWidget* pages_;
    CHexEditorCtrl2* hex_;
    CPreviewView* preview_;
    // Declared before the source, so it goes after it.
    std::unique_ptr<CViewerReads> reads_;
    // What is shown: the volume and a copy of the record (the collection may
    // be reset by a new analysis).
    CVolume* volume_ = nullptr;
    FoundObject object_;
    bool hasObject_ = false;
    bool loaded_ = false;       // its reads were asked for
    bool runsShown_ = false;
    uint64_t generation_ = 0;   // a result of an older selection is dropped
    std::shared_ptr<CObjectPagesSource> source_;
    bool previewShown_ = false;
};

}  // namespace vx
