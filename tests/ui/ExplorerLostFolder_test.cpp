// A file of a lost folder, found in the explorer's tree below "Lost folders"
// and recovered through the Recover dialog: an NTFS image whose deleted
// folder's record ntfs-3g gave to a new file, so the folder's files name a
// parent that no longer exists.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include "analysis/Analysis.h"
#include "device/Volume.h"
#include "recovery/RecoveryJob.h"
#include "settings/ProgramSettings.h"
#include "signatures/FileTypeDatabase.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/app/Commands.h"
#include "ui/app/UiNotifier.h"
#include "ui/explorer/ExploreView.h"
#include "ui/explorer/FilesListView.h"
#include "ui/explorer/FilesTreeView.h"
#include "ui/recovery/RecoverDlg.h"
#include "ui/recovery/RecoveryProgressDlg.h"

namespace vx {
namespace {

using test::Quote;

// Expands the parent first, then returns the first child whose text starts with the prefix, or
// nullptr when none does.
QTreeWidgetItem* Child(QTreeWidgetItem* parent, const QString& prefix) {
    parent->setExpanded(true);
    for (int i = 0; i < parent->childCount(); ++i)
        if (parent->child(i)->text(0).startsWith(prefix)) return parent->child(i);
    return nullptr;
}

TEST(ExplorerLostFolder, FileOfALostFolderRecoveredThroughTheDialogs) {
    test::TempDir dir;
    const std::string image = dir / "ntfs.img";
    const std::string bytes = test::RandomBytes(12345, 7);
    // A non-empty result is the reason the image could not be built, and the test is skipped with
    // it.
    const std::string skip = test::MakeNtfsLostFolder(image, dir / "mnt", {{"photo.bin", bytes}});
    if (!skip.empty()) GTEST_SKIP() << skip;
    // The image's hash is taken before anything opens it and compared at the end.
    const std::string imageSha = test::Sha256File(image);

    test::ScopedConfig config;
    FileTypes().EnsureLoaded();
    CUiNotifier notifier;
    CExploreView explorer;
    // The notifier is set as the global one and connected to the explorer, so the analysis's
    // collection and volume changes reach the tree.
    SetNotifier(&notifier);
    notifier.SetOwner(&explorer);
    QObject::connect(&notifier, &CUiNotifier::CollectionChanged, &explorer, &CExploreView::OnCollectionChanged);
    QObject::connect(&notifier, &CUiNotifier::VolumeAdded, &explorer, &CExploreView::OnVolumeAdded);
    // With folder structure kept, the recovered file lands under a folder path, which is why it is
    // found below with find rather than at a fixed path.
    Settings().SetFlag(settings_offset::KeepFolderStructure, true);
    explorer.resize(900, 600);
    explorer.show();

    CVolume* volume = explorer.LoadDriveImage(QString::fromStdString(image));
    ASSERT_TRUE(volume);
    ASSERT_TRUE(explorer.OnCommand(ID_DISK_START_ANALYZING));
    ASSERT_TRUE(test::WaitUntil([&] { return !AnalysisController().IsAnalysing(volume); }, 120000,
                                [&] { explorer.OnTimer250(); }));
    QCoreApplication::processEvents();
    explorer.OnTimer250();

    QTreeWidgetItem* drive = explorer.Tree()->DriveItem(volume);
    ASSERT_TRUE(drive);
    QTreeWidgetItem* lostFolders = Child(drive, QStringLiteral("Lost folders"));
    ASSERT_TRUE(lostFolders);
    QTreeWidgetItem* lostFolder = Child(lostFolders, QStringLiteral("lost_folder_"));
    ASSERT_TRUE(lostFolder);
    explorer.Tree()->setCurrentItem(lostFolder);
    // A timer tick after the folder is selected fills the file list for it.
    explorer.OnTimer250();
    CFilesListModel& model = explorer.List()->Model();
    int row = -1;
    for (int r = 0; r < model.rowCount(); ++r)
        if (model.data(model.index(r, 0), Qt::DisplayRole).toString() == QStringLiteral("photo.bin")) row = r;
    ASSERT_GE(row, 0);
    explorer.List()->selectRow(row);
    ASSERT_TRUE(explorer.HasCurrentObject());

    const std::string out = dir / "out";
    explorer.SetFocusedView(explorer.List());
    ASSERT_TRUE(test::RecoverThroughDialogs(out, [&] { return explorer.OnCommand(ID_FILE_RECOVER); }));
    // The analysis is stopped and the global notifier cleared before the local notifier and
    // explorer go out of scope.
    AnalysisController().StopAnalysis(volume, true);
    SetNotifier(nullptr);

    const std::string found = test::MustRun("cd " + Quote(out) + " && find . -name photo.bin");
    ASSERT_FALSE(found.empty()) << test::MustRun("cd " + Quote(out) + " && find .");
    // Only the first line of find's output is used, a path relative to out that starts with "./".
    EXPECT_EQ(test::ReadFile(out + "/" + found.substr(0, found.find('\n'))), bytes);
    EXPECT_EQ(test::Sha256File(image), imageSha) << "the source image changed";
}

}  // namespace
}  // namespace vx
