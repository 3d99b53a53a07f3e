// The pieces of the main window that hold logic: progress figures, grey
// button images, the About box's version text, the help search.
#include <gtest/gtest.h>

#include <QTextBrowser>

#include <QFile>

#include "analysis/AnalysisState.h"
#include "platform/DeviceEvents.h"
#include "ui/app/AboutDlg.h"
#include "ui/app/AnalysisProgress.h"
#include "ui/app/HelpWindow.h"
#include "ui/app/Icons.h"
#include "ui/log/LegendPane.h"

namespace vx {
namespace {

// A zero total gives -1 for any position. A position past the total is capped at 100. Both 25 of
// 50 and 2^39 of 2^40 give 50, so neither small totals nor large values lose the ratio.
TEST(AnalysisProgress, PercentOfEveryTotal) {
    struct Row { uint64_t total, position; int percent; };
    const Row rows[] = {
        {0, 0, -1}, {0, 5, -1},              // no total: busy
        {1000, 0, 0}, {1000, 250, 25}, {1000, 1000, 100}, {1000, 5000, 100},
        {50, 25, 50},                         // below 100 the bar still moves
        {uint64_t(1) << 40, uint64_t(1) << 39, 50},
    };
    for (const Row& r : rows) EXPECT_EQ(CAnalysisProgress::Percent(r.total, r.position), r.percent) << r.total << " " << r.position;
}

TEST(AnalysisProgress, ScanShowsSpeedAndTimeLeft) {
    AnalysisState state;
    state.running = 1;
    state.total = 1000;
    CAnalysisProgress progress;
    // The expected texts fit 200 units × 1,000,000 read in two seconds (100.0 MB/s), with 700
    // units left at 100 units a second (0:07). The first sample has no earlier one to measure
    // against, so it shows only the percent.
    progress.BeginScan(1'000'000);
    state.progress = 100;
    EXPECT_EQ(progress.Sample(state, 10.0).text, "10%");
    state.progress = 300;
    EXPECT_EQ(progress.Sample(state, 12.0).text, "30%  100.0 MB/s  0:07 left");
    // After Reset, the next sample again shows the percent alone.
    progress.Reset();
    EXPECT_EQ(progress.Sample(state, 13.0).text, "30%");
}

TEST(GreyImage, FollowsTheLuminanceFormulaAndKeepsBlackAndAlpha) {
    QImage image(4, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(0, 0, 0, 255));
    image.setPixel(1, 0, qRgba(255, 0, 0, 255));
    image.setPixel(2, 0, qRgba(10, 200, 30, 128));
    image.setPixel(3, 0, qRgba(255, 255, 255, 0));
    const QImage grey = GreyImage(image);
    EXPECT_EQ(grey.pixel(0, 0), qRgba(0, 0, 0, 255));
    // Pixel 1: 0.299 × 255 = 76.245, which floors to 76.
    EXPECT_EQ(grey.pixel(1, 0), qRgba(76, 76, 76, 255));     // floor(0.299 * 255)
    // Pixel 2: 0.299 × 10 + 0.587 × 200 + 0.114 × 30 = 123.81, which floors to 123; alpha 128 is
    // kept.
    EXPECT_EQ(grey.pixel(2, 0), qRgba(123, 123, 123, 128));  // floor(2.99 + 117.4 + 3.42)
    EXPECT_EQ(qAlpha(grey.pixel(3, 0)), 0);
}

TEST(Icons, ProgramAndToolbarPicturesWithoutATheme) {
    const QString theme = QIcon::themeName();
    // An unknown theme forces the built-in pictures. The original theme is restored at the end,
    // and the non-fatal checks always reach that line.
    QIcon::setThemeName("no-such-theme");
    EXPECT_FALSE(ProgramIcon().pixmap(48, 48).isNull());
    for (const char* name : {"media-playback-start", "process-stop", "view-refresh", "document-save", "edit-find",
                             "preferences-system", "help-browser", "help-about"}) {
        const QIcon icon = CommandIcon(name);
        EXPECT_FALSE(icon.pixmap(24, 24).isNull()) << name;
        EXPECT_FALSE(icon.pixmap(24, 24, QIcon::Disabled).isNull()) << name;
    }
    QIcon::setThemeName(theme);
}

TEST(AboutDlg, VersionTextFromTheVersionBlock) {
    // In this case the major and minor fields are joined by a dot and the fourth field becomes the
    // build.
    EXPECT_EQ(CAboutDlg::VersionText("2, 8, 0, 255"), "Version 2.8 Build 255");
    EXPECT_EQ(CAboutDlg::VersionText(CAboutDlg::FileVersion()).left(8), "Version ");
}

TEST(HelpWindow, PagesExistAndTheSearchFindsThem) {
    CHelpWindow help;
    for (const char* page : {"index.html", "quickstart.html", "deleted.html", "lost.html", "partition.html", "failing.html"})
        EXPECT_TRUE(QFile::exists(CHelpWindow::HelpFolder() + "/" + page)) << page;
    // Searching a word expected only in failing.html must list that page; a word found nowhere
    // gives the "No page mentions" text.
    help.Search("ddrescue");
    EXPECT_TRUE(help.Browser()->toHtml().contains("failing.html"));
    help.Search("nothing-mentions-this");
    EXPECT_TRUE(help.Browser()->toPlainText().contains("No page mentions"));
}

TEST(LegendView, ShowsTheLegendPage) {
    CLegendView view;
    EXPECT_TRUE(view.toPlainText().contains("Lost files"));
}

TEST(DeviceEvents, KernelAnnouncementsOfDisksAndPartitions) {
    // Fields are NUL-separated. sizeof - 1 drops the literal's own terminator, so the length ends
    // just after the last field's NUL.
    const char add[] = "add@/devices/virtual/block/sdb/sdb1\0ACTION=add\0DEVPATH=/devices/x\0SUBSYSTEM=block\0"
                       "DEVNAME=sdb1\0DEVTYPE=partition\0";
    DeviceEvent event;
    ASSERT_TRUE(ParseDeviceEvent(add, sizeof add - 1, event));
    EXPECT_TRUE(event.added);
    EXPECT_EQ(event.kernelName, "sdb1");
    EXPECT_TRUE(event.partition);
    const char remove[] = "remove@/x\0ACTION=remove\0SUBSYSTEM=block\0DEVNAME=/dev/mmcblk0\0DEVTYPE=disk\0";
    // The same event object is reused. A DEVNAME given as /dev/mmcblk0 is expected to come back as
    // the bare kernel name.
    ASSERT_TRUE(ParseDeviceEvent(remove, sizeof remove - 1, event));
    EXPECT_FALSE(event.added);
    EXPECT_EQ(event.kernelName, "mmcblk0");
    const char usb[] = "add@/x\0ACTION=add\0SUBSYSTEM=usb\0DEVNAME=bus/usb/001/002\0DEVTYPE=usb_device\0";
    // Events from a subsystem other than block are rejected.
    EXPECT_FALSE(ParseDeviceEvent(usb, sizeof usb - 1, event));
}

}  // namespace
}  // namespace vx
