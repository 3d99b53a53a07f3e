// The Load Drive Image command's file dialog names the containers an image
// may come in and shows them all at first (what is picked is opened by its
// content, as any image is loaded).
#include <gtest/gtest.h>

#include <QFileDialog>

#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/app/Commands.h"
#include "ui/explorer/ExploreView.h"

namespace vx {
namespace {

TEST(LoadDriveImageDialog, FiltersNameTheContainers) {
    test::ScopedConfig config;
    CExploreView explorer;
    explorer.show();
    QStringList filters;
    QString selected;
    test::WhenShown<QFileDialog>([&](QFileDialog* dialog) {
        filters = dialog->nameFilters();
        selected = dialog->selectedNameFilter();
        dialog->reject();
        return true;
    });
    ASSERT_TRUE(explorer.OnCommand(ID_DISK_LOAD_IMAGE));

    ASSERT_FALSE(filters.isEmpty());
    EXPECT_EQ(filters.front(), "Drive Image Files ( *.dsk ) (*.dsk)");
    EXPECT_EQ(filters.back(), "All Files ( *.* ) (*)");
    for (const char* filter : {"Expert Witness (*.E01 *.e01)", "Split raw images (*.001)",
                               "Virtual disks (*.vhd *.vhdx *.vmdk *.qcow2)"})
        EXPECT_TRUE(filters.contains(filter)) << filter << " not in " << filters.join('\n').toStdString();
    for (const char* pattern : {"*.dsk", "*.img", "*.dd", "*.001", "*.E01", "*.vhd", "*.vhdx", "*.vmdk", "*.qcow2"})
        EXPECT_TRUE(selected.contains(pattern)) << pattern << " not in " << selected.toStdString();
    EXPECT_EQ(explorer.SelectedDrive(), nullptr) << "nothing loaded when the dialog is cancelled";
}

}  // namespace
}  // namespace vx
