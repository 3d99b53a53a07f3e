// Rescan Drives after a probed drive was analysed: the drive, its results,
// the file list and the search results stay; the window repaints, searches
// again and closes without touching a freed volume (the sanitizer build
// checks the last part).
#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include "analysis/Analysis.h"
#include "device/LocalComputer.h"
#include "device/Volume.h"
#include "fs/FileSystem.h"
#include "platform/BlockDevices.h"
#include "settings/ProgramSettings.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/app/App.h"
#include "ui/app/Commands.h"
#include "ui/app/MainFrame.h"
#include "ui/explorer/ExploreView.h"
#include "ui/explorer/FilesListView.h"
#include "ui/explorer/FilesTreeView.h"
#include "ui/explorer/FindInFound.h"
#include "ui/explorer/SearchBarView.h"

namespace vx {
namespace {

// The drive list sees one fake disk, read from an image file, for the test's life.
struct FakeDisk {
    // The probe lambda captures the image path and sector count by value, so it stays usable after
    // the constructor returns; each rescan then reports one removable disk whose device path is
    // the image file.
    explicit FakeDisk(const std::string& image, uint64_t sectors) {
        Computer().Volumes().SetProbe([image, sectors] {
            ProbedDisk disk;
            disk.kernelName = "sdz";
            disk.devicePath = image;
            disk.removable = true;
            disk.sizeSectors = sectors;
            return std::vector<ProbedDisk>{disk};
        });
    }
    // Putting the null probe back keeps the fake disk out of any later rescan in the same process.
    ~FakeDisk() { Computer().Volumes().SetProbe(nullptr); }
};

// Returns the first physical volume in the current snapshot with that device path, or nullptr; the
// test compares these pointers across rescans to tell a kept volume from a new one.
CVolume* ListedVolumeOf(const std::string& path) {
    for (CVolume* v : Computer().Volumes().Snapshot())
        if (v->kind == VolumeKind::Physical && v->devicePath == path) return v;
    return nullptr;
}

// Searches the explorer's selected drive for "*.bin" and returns the result count; OnTimer250 runs
// on every wait pass so the frame's periodic work goes on while the search runs.
int SearchCount(CExploreView* explorer, CMainFrame* frame) {
    CFindInFound* search = explorer->Search();
    search->Form()->nameEdit->setText(QStringLiteral("*.bin"));
    search->Form()->searchButton->click();
    CFilesListModel& results = search->Results()->Model();
    // The wait also needs at least one row, so a search that finds nothing waits the full 30 s,
    // and the count returned is then whatever the model holds, typically 0.
    test::WaitUntil([&] { return !search->Running() && results.rowCount() > 0; }, 30000, [&] { frame->OnTimer250(); });
    return results.rowCount();
}

TEST(RescanDrives, AnalysedProbedDriveAndItsResultsOutliveTheRescan) {
    test::ScopedConfig config;
    test::TempDir dir;
    // The 7000 random bytes go onto the image as a deleted /Old/gone.bin, so the single "*.bin"
    // result below comes from the analysis, not from a live entry.
    const std::string image = dir / "disk.img", gone = dir / "gone.bin";
    test::WriteFile(gone, test::RandomBytes(7000, 3));
    test::MakeFatImage(image, "-F 16 -s 4", 16384, {{gone, "/Old/gone.bin", true}});
    // The probe must be in place before the first rescan; at 512-byte sectors, 16384 * 2 sectors
    // give the same 16 MiB as the image's 16384 figure.
    FakeDisk fake(image, 16384 * 2);

    auto app = std::make_unique<CApp>();
    app->SetRunLoop(false);
    app->SwitchMode(ID_MODE_MAIN);
    CMainFrame* frame = app->Frame();
    ASSERT_NE(frame, nullptr);
    CExploreView* explorer = frame->Explorer();
    // With the probe set, this first rescan lists the fake disk, so ListedVolumeOf can find it.
    ASSERT_TRUE(frame->OnCommand(ID_DISK_RESCAN));
    CVolume* volume = ListedVolumeOf(image);
    ASSERT_TRUE(volume);
    explorer->SelectVolume(volume);
    app->OnIdle();
    ASSERT_TRUE(frame->OnCommand(ID_DISK_START_ANALYZING));
    // Analysis gets up to 2 minutes, with the frame's timer work run on each pass.
    ASSERT_TRUE(test::WaitUntil([&] { return !AnalysisController().IsAnalysing(volume); }, 120000,
                                [&] { frame->OnTimer250(); }));
    QCoreApplication::processEvents();
    frame->OnTimer250();
    ASSERT_TRUE(explorer->OnCommand(ID_VIEW_SEARCH));
    ASSERT_EQ(SearchCount(explorer, frame), 1);
    // Kept so the file list can be compared after the rescan.
    const int listRows = explorer->List()->Model().rowCount();

    // The second rescan reports the same disk again; the checks below require the same CVolume
    // object, findable by its id, with its search results and file list unchanged.
    ASSERT_TRUE(frame->OnCommand(ID_DISK_RESCAN));
    EXPECT_EQ(ListedVolumeOf(image), volume) << "the analysed drive was replaced";
    EXPECT_EQ(Computer().FindVolume(volume->Id()), volume);
    EXPECT_EQ(explorer->Search()->Results()->Model().rowCount(), 1) << "the search results went";
    EXPECT_EQ(explorer->List()->Model().rowCount(), listRows);
    // Showing and repainting makes the views draw from the kept volume after the rescan.
    frame->show();
    frame->repaint();
    explorer->List()->viewport()->repaint();
    explorer->Search()->Results()->viewport()->repaint();
    EXPECT_EQ(SearchCount(explorer, frame), 1) << "the drive searched again";
    const std::vector<CVolume*> listed = Computer().Volumes().Snapshot();
    // Counts every listed volume with the image as its device path, whatever its kind.
    const auto disks = std::count_if(listed.begin(), listed.end(), [&](CVolume* v) { return v->devicePath == image; });
    EXPECT_EQ(disks, 1) << "the kept drive was listed twice";

    // With the shutdown question off, closing the frame does not wait on a dialog.
    Settings().SetFlag(settings_offset::ConfirmShutdown, false);
    frame->close();
    QApplication::processEvents();
    // The app, with its frame and views, goes before the volume's data is cleared below.
    app.reset();
    // The list is the process's: the kept disk goes with its results, once
    // no view points into them.
    volume->collection.Clear();
    volume->analyser.reset();
    // An empty probe plus a rescan take the disk off the list, so no lookup finds it afterwards.
    Computer().Volumes().SetProbe([] { return std::vector<ProbedDisk>{}; });
    Computer().Volumes().Rescan();
    EXPECT_EQ(ListedVolumeOf(image), nullptr);
}

}  // namespace
}  // namespace vx
