// The names the main window shows: a partition from a disk's table by its
// number, file system, label and size, of type "Partition" and ready; the
// root folder by the volume's label, or "/" without one; the window by the
// program's name.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTextBrowser>

#include "analysis/Analysis.h"
#include "device/LocalComputer.h"
#include "device/Volume.h"
#include "settings/ProgramSettings.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/app/App.h"
#include "ui/app/Commands.h"
#include "ui/app/MainFrame.h"
#include "ui/drives/VolumeInfoView.h"
#include "ui/explorer/ExploreView.h"
#include "ui/explorer/FilesTreeView.h"

namespace vx {
namespace {

// Returns the value of the first row with that label, or an empty string. The labels carry a
// leading space, as in " Type".
std::string Row(CVolume& volume, const std::string& name) {
    for (const auto& [n, value] : VolumeInfoRows(volume))
        if (n == name) return value;
    return {};
}

TEST(DriveNames, PartitionsRootFoldersAndTheWindowAreNamedForPeople) {
    test::ScopedConfig config;
    test::TempDir dir;
    const std::string disk = dir / "disk.img", plain = dir / "plain.img";
    // A 12 MiB disk gets one DOS partition of 16384 sectors (8 MiB) starting at sector 2048. FAT16
    // labelled CARD is written at that offset with 8192 one-KiB blocks, hence "8.0 MB" in the item
    // text.
    test::MustRun("truncate -s 12M " + test::Quote(disk) +
                  " && printf 'label: dos\\nstart=2048, size=16384, type=6\\n' | sfdisk -q " + test::Quote(disk) +
                  " && mkfs.fat -F 16 -s 1 -n CARD --offset=2048 " + test::Quote(disk) + " 8192 >/dev/null");
    // An unpartitioned FAT12 image without a label, whose root folder must be shown as "/".
    test::MustRun("mkfs.fat -C -F 12 " + test::Quote(plain) + " 2048 >/dev/null");

    auto app = std::make_unique<CApp>();
    app->SetRunLoop(false);
    app->SwitchMode(ID_MODE_MAIN);
    CMainFrame* frame = app->Frame();
    ASSERT_NE(frame, nullptr);
    // Idle work and pending events are handled before the title is read.
    app->OnIdle();
    QApplication::processEvents();
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Vornex"));
    CExploreView* explorer = frame->Explorer();
    CVolume* image = explorer->LoadDriveImage(QString::fromStdString(disk));
    ASSERT_TRUE(image);
    // One partition in the table gives exactly one child volume.
    ASSERT_EQ(image->Children().size(), 1u);
    CVolume* partition = image->Children()[0];
    CVolume* unlabelled = explorer->LoadDriveImage(QString::fromStdString(plain));
    ASSERT_TRUE(unlabelled);
    // The tree is rebuilt so that DriveItem finds items for both loaded images.
    explorer->RebuildTree();

    QTreeWidgetItem* item = explorer->Tree()->DriveItem(partition);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text(0).toStdString(), "Partition 1: FAT16 \"CARD\" 8.0 MB");
    EXPECT_EQ(Row(*partition, " Type"), "Partition");
    EXPECT_EQ(Row(*partition, " Category"), "Partition");
    EXPECT_EQ(Row(*partition, " State"), "Ready");
    // The legend names the marks the views draw.
    auto* legend = frame->LegendPane()->findChild<QTextBrowser*>();
    ASSERT_TRUE(legend);
    const QString marks = legend->toPlainText();
    for (const char* mark : {"Red cross mark", "Blue dot", "Orange dot", "Grey dot"})
        EXPECT_TRUE(marks.contains(QString::fromUtf8(mark))) << mark;
    EXPECT_FALSE(marks.contains(QStringLiteral("Green circle")));

    struct Case {
        CVolume* volume;
        const char* root;
    };
    for (const Case& c : {Case{partition, "CARD"}, Case{unlabelled, "/"}}) {
        SCOPED_TRACE(c.root);
        explorer->SelectVolume(c.volume);
        app->OnIdle();
        // The analysis starts through the command on the selected volume. While the test waits,
        // OnTimer250 is called on every poll so the frame keeps collecting progress.
        ASSERT_TRUE(frame->OnCommand(ID_DISK_START_ANALYZING));
        ASSERT_TRUE(test::WaitUntil([&] { return !AnalysisController().IsAnalysing(c.volume); }, 120000,
                                    [&] { frame->OnTimer250(); }));
        QCoreApplication::processEvents();
        // One more timer tick after the analysis ends lets the tree take in the final results
        // before its items are read.
        frame->OnTimer250();
        QTreeWidgetItem* drive = explorer->Tree()->DriveItem(c.volume);
        ASSERT_TRUE(drive);
        drive->setExpanded(true);
        ASSERT_GT(drive->childCount(), 0);
        // The first child of the drive is the root folder, named by the volume label, or "/"
        // without one.
        EXPECT_EQ(drive->child(0)->text(0).toStdString(), c.root);
    }

    // The confirmation flag is cleared before close() so closing goes straight through.
    Settings().SetFlag(settings_offset::ConfirmShutdown, false);
    frame->close();
    QApplication::processEvents();
}

}  // namespace
}  // namespace vx
