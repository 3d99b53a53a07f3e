// The explorer's file list shows a file's named streams right after the
// file, "file:stream", as their own rows.
#include <gtest/gtest.h>

#include "analysis/Analysis.h"
#include "device/Volume.h"
#include "settings/ProgramSettings.h"
#include "signatures/FileTypeDatabase.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/app/Commands.h"
#include "ui/app/UiNotifier.h"
#include "ui/explorer/ExploreView.h"
#include "ui/explorer/FilesListView.h"
#include "ui/explorer/FilesTreeView.h"

namespace vx {
namespace {

using test::Quote;

// Builds a 16 MiB NTFS image holding doc.txt with a named stream, analyses it through the
// explorer, then reads the display names of the root folder's rows in order.
TEST(ExplorerStreams, StreamsAreListedAfterTheirFile) {
    test::TempDir dir;
    const std::string image = dir / "ntfs.img", main = dir / "main.txt", notes = dir / "notes.txt";
    test::WriteFile(main, "main data\n");
    test::WriteFile(notes, "small stream");
    // Each step is chained with &&, so a failing step stops the rest; the second ntfscp with -N
    // notes writes notes.txt into a stream called notes on the same doc.txt rather than into a new
    // file.
    test::MustRun("truncate -s 16M " + Quote(image) + " && mkntfs -F -Q -q " + Quote(image) + " >/dev/null 2>&1 && ntfscp " +
                  Quote(image) + " " + Quote(main) + " doc.txt && ntfscp -N notes " + Quote(image) + " " + Quote(notes) +
                  " doc.txt");

    test::ScopedConfig config;
    FileTypes().EnsureLoaded();
    CUiNotifier notifier;
    CExploreView explorer;
    SetNotifier(&notifier);
    notifier.SetOwner(&explorer);
    QObject::connect(&notifier, &CUiNotifier::CollectionChanged, &explorer, &CExploreView::OnCollectionChanged);
    QObject::connect(&notifier, &CUiNotifier::VolumeAdded, &explorer, &CExploreView::OnVolumeAdded);
    explorer.resize(900, 600);
    explorer.show();

    CVolume* volume = explorer.LoadDriveImage(QString::fromStdString(image));
    ASSERT_TRUE(volume);
    ASSERT_TRUE(explorer.OnCommand(ID_DISK_START_ANALYZING));
    // OnTimer250 is pumped while waiting so the view keeps taking in what the analysis adds; the
    // processEvents and the last refresh after it pick up the final updates.
    ASSERT_TRUE(test::WaitUntil([&] { return !AnalysisController().IsAnalysing(volume); }, 120000,
                                [&] { explorer.OnTimer250(); }));
    QCoreApplication::processEvents();
    explorer.OnTimer250();

    // The root's tree item is looked up through the collection's root folder record, not by its
    // caption.
    QTreeWidgetItem* root = explorer.Tree()->ItemOf(volume->collection.FindFolder(volume->collection.rootId));
    ASSERT_TRUE(root);
    explorer.Tree()->setCurrentItem(root);
    // The list shows rows for the newly selected folder only after a refresh.
    explorer.OnTimer250();
    CFilesListModel& model = explorer.List()->Model();
    QStringList names;
    for (int r = 0; r < model.rowCount(); ++r) names << model.data(model.index(r, 0), Qt::DisplayRole).toString();
    // The global notifier is cleared before the assertions, because a failing ASSERT returns at
    // once and the local notifier it points at is then destroyed.
    SetNotifier(nullptr);
    const qsizetype file = names.indexOf(QStringLiteral("doc.txt"));
    ASSERT_GE(file, 0) << names.join(QStringLiteral(", ")).toStdString();
    // Checked first so that names[file + 1] below stays in range when doc.txt is the last row.
    ASSERT_LT(file + 1, names.size());
    EXPECT_EQ(names[file + 1], QStringLiteral("doc.txt:notes")) << names.join(QStringLiteral(", ")).toStdString();
}

}  // namespace
}  // namespace vx
