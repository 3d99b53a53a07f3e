// The Load Drive Image command's file dialog names the containers an image
// may come in, shows them all at first, and loads the file picked.
#include <gtest/gtest.h>

#include <QFileDialog>

#include "device/Volume.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/app/Commands.h"
#include "ui/explorer/ExploreView.h"

namespace vx {
namespace {

using test::Quote;

TEST(LoadDriveImageDialog, FiltersNameTheContainersAndThePickedFileLoads) {
    test::TempDir dir;
    test::ScopedConfig config;
    const std::string image = dir / "stick.img";
    test::MustRun("mkfs.fat -C " + Quote(image) + " 1024 >/dev/null");
    CExploreView explorer;
    explorer.show();

    QStringList filters;
    QString selected;
    test::WhenShown<QFileDialog>([&](QFileDialog* dialog) {
        filters = dialog->nameFilters();
        selected = dialog->selectedNameFilter();
        dialog->selectFile(QString::fromStdString(image));
        static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept checks the file
        return true;
    });
    ASSERT_TRUE(explorer.OnCommand(ID_DISK_LOAD_IMAGE));

    ASSERT_FALSE(filters.isEmpty());
    EXPECT_EQ(filters.front(), "Drive Image Files ( *.dsk ) (*.dsk)");
    EXPECT_EQ(filters.back(), "All Files ( *.* ) (*)");
    EXPECT_TRUE(filters.contains("Expert Witness (*.E01 *.e01)")) << filters.join('\n').toStdString();
    for (const char* pattern : {"*.dsk", "*.img", "*.001", "*.E01", "*.vhd", "*.vhdx", "*.vmdk", "*.qcow2"})
        EXPECT_TRUE(selected.contains(pattern)) << pattern << " not in " << selected.toStdString();
    ASSERT_NE(explorer.SelectedDrive(), nullptr);
    EXPECT_EQ(explorer.SelectedDrive()->DevicePath(), image);
}

}  // namespace
}  // namespace vx
