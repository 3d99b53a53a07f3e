// The texts a person reads in the wizard, the main window's menus and the
// settings sheet, run through aspell: no misspelt word. Product names,
// file-system names and program terms are listed as known.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QTextBrowser>
#include <set>
#include <sstream>
#include <string>

#include "settings/ProgramSettings.h"
#include "tests/support/TestSupport.h"
#include "ui/app/App.h"
#include "ui/app/Commands.h"
#include "ui/app/MainFrame.h"
#include "ui/settings/ProgSettings.h"
#include "ui/wizard/WizardMode_Main.h"

namespace vx {
namespace {

// Words aspell does not know that the texts use on purpose.
const std::set<std::string> kKnown = {"Vornex", "vornex", "NTFS", "exFAT", "FAT", "Rescan", "rescan", "Uncheck",
                                      "uncheck", "subfolders", "Ctrl", "MFT", "JPEG", "PNG", "GUID", "MB", "KB",
                                      "GB", "TB", "URL", "img", "dsk"};

void Collect(QWidget* root, std::ostringstream& out) {
    for (QLabel* w : root->findChildren<QLabel*>()) out << w->text().toStdString() << "\n";
    for (QAbstractButton* w : root->findChildren<QAbstractButton*>()) out << w->text().toStdString() << "\n";
    for (QGroupBox* w : root->findChildren<QGroupBox*>()) out << w->title().toStdString() << "\n";
    for (QAction* a : root->findChildren<QAction*>())
        out << a->text().toStdString() << "\n" << a->statusTip().toStdString() << "\n";
}

TEST(Spelling, TextsOfTheWindowsHaveNoMisspeltWords) {
    if (!test::HaveTool("aspell")) GTEST_SKIP() << "aspell is not installed (scripts/install-deps)";
    test::ScopedConfig config;
    test::TempDir dir;
    std::ostringstream texts;
    auto app = std::make_unique<CApp>();
    app->SetRunLoop(false);
    app->SwitchMode(ID_MODE_MAIN);
    Collect(app->Frame(), texts);
    {
        CProgSettings sheet(CProgSettings::Common, app->Frame());
        Collect(&sheet, texts);
    }
    Settings().SetFlag(settings_offset::ConfirmShutdown, false);
    app->SwitchMode(ID_MODE_WIZARD);
    QApplication::processEvents();
    auto* wizard = qobject_cast<CWizardMode_Main*>(app->MainWindow());
    ASSERT_TRUE(wizard);
    Collect(wizard, texts);
    const std::string file = dir / "texts.txt";
    // Accelerator marks and HTML tags are not words.
    std::string all = texts.str();
    std::erase(all, '&');
    test::WriteFile(file, all);
    const test::CommandResult r = test::Run("sed 's/<[^>]*>/ /g' " + test::Quote(file) + " | aspell list --lang=en");
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream words(r.out);
    std::set<std::string> wrong;
    for (std::string w; words >> w;)
        if (!kKnown.count(w)) wrong.insert(w);
    std::string list;
    for (const std::string& w : wrong) list += w + " ";
    EXPECT_TRUE(wrong.empty()) << list;
    wizard->close();
    QApplication::processEvents();
}

}  // namespace
}  // namespace vx
