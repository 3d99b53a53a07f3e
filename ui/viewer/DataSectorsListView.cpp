/*
 * Lists sector runs as right-aligned start and count rows, or a single reading line while they
 * load; each call clears what was shown before.
 */
#include "ui/viewer/DataSectorsListView.h"

#include "common/Strings.h"

namespace vx {

CData_SectorsList_View::CData_SectorsList_View(QWidget* parent) : QTreeWidget(parent) {
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setHeaderLabels({QString::fromUtf8(LoadString(str::RunStartSector)),
                     QString::fromUtf8(LoadString(str::RunSectorCount))});
}

void CData_SectorsList_View::ShowReading() {
    clear();
    addTopLevelItem(new QTreeWidgetItem({QString::fromUtf8(LoadString(str::ViewerReading)), QString()}));
}

void CData_SectorsList_View::ShowRuns(const std::vector<SectorRun>& runs) {
    clear();
    QList<QTreeWidgetItem*> items;
    // Only the first kMaxRows runs become rows; all rows are added in one batch.
    for (size_t i = 0; i < runs.size() && i < kMaxRows; ++i) {
        auto* item = new QTreeWidgetItem({QString::number(runs[i].start), QString::number(runs[i].count)});
        item->setTextAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        items.append(item);
    }
    // A trailing "..." row marks that more runs exist than are shown.
    if (runs.size() > kMaxRows) items.append(new QTreeWidgetItem({QStringLiteral("..."), QString()}));
    addTopLevelItems(items);
    resizeColumnToContents(0);
}

}  // namespace vx
