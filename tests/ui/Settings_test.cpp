// The settings sheet and the file-format properties on a real settings
// record and file-type database in a temporary configuration folder.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <functional>
#include <memory>
#include <set>

#include "device/LocalComputer.h"
#include "device/Volume.h"
#include "analysis/Analysis.h"
#include "settings/EventLog.h"
#include "settings/ProgramSettings.h"
#include "signatures/FileTypeDatabase.h"
#include "tests/support/TestSupport.h"
#include "ui/formats/ObjectInformationView.h"
#include "ui/formats/SignatureDataViewCtrl.h"
#include "ui/settings/ProgSettings.h"
#include "ui/settings/ProgSettingsPages.h"
#include "ui/settings/SearchFileTypeTreeView.h"
#include "ui/viewer/HexEditorCtrl.h"

namespace vx {
namespace {

namespace so = settings_offset;

// Each test gets a temporary configuration through config_, and the file-type database is loaded
// before any sheet opens, since the File Types page and the format properties read from it.
class SettingsSheetTest : public ::testing::Test {
protected:
    void SetUp() override { FileTypes().LoadDatabase(); }
    test::ScopedConfig config_;
};

// The Common page offers what the program does: the splash screen and what
// the sector scan reads (the whole surface or only free space), each stored
// where the program reads it; no update check, which the program has not.
TEST_F(SettingsSheetTest, CommonPageOffersOnlyWhatTheProgramDoes) {
    struct Row {
        const char* what;
        std::function<QAbstractButton*(CProgSettings_Common*)> button;
        size_t flag;
        bool expected;  // the stored flag after the click
        bool shown;     // the button's mark when the sheet opens again
    };
    // Rows run in order on the same settings record, so each row starts from what the row before
    // it stored.
    const Row rows[] = {
        {"free space only", [](CProgSettings_Common* p) { return p->scanFree; }, so::ScanFreeSpaceOnly, true, true},
        {"whole surface", [](CProgSettings_Common* p) { return p->scanEntire; }, so::ScanFreeSpaceOnly, false, true},
        {"splash off", [](CProgSettings_Common* p) { return p->splash; }, so::ShowSplash, false, false},
    };
    // Starting values: the splash box opens checked, so one click on it clears the flag, and the
    // surface choice starts on the whole surface.
    Settings().SetFlag(so::ShowSplash, true);
    Settings().SetFlag(so::ScanFreeSpaceOnly, false);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A fresh sheet each pass: the first one checks what OK stores, the second what the page
        // shows when it is read back.
        CProgSettings sheet(CProgSettings::Common);
        sheet.show();
        ASSERT_TRUE(sheet.common->WasShown());
        row.button(sheet.common)->click();
        sheet.accept();
        EXPECT_EQ(Settings().Flag(row.flag), row.expected);
        CProgSettings again(CProgSettings::Common);
        again.show();
        EXPECT_EQ(row.button(again.common)->isChecked(), row.shown);
    }
    // No update wording on any button and no spin box at all on the Common page.
    CProgSettings sheet(CProgSettings::Common);
    sheet.show();
    for (QAbstractButton* b : sheet.common->findChildren<QAbstractButton*>())
        EXPECT_FALSE(b->text().contains(QStringLiteral("update"), Qt::CaseInsensitive)) << b->text().toStdString();
    EXPECT_TRUE(sheet.common->findChildren<QSpinBox*>().isEmpty());
}

// Bytes the sector scan of a whole analysis read on an 8 MiB FAT card that
// a 4 MiB file fills half of.
uint64_t ScanBytesOfAHalfFullCard(const test::TempDir& dir) {
    // The card image is 8 MiB (8192), and the file written to it is 4u << 20 = 4 MiB of random
    // bytes.
    const std::string image = dir / "card.img";
    test::WriteFile(dir / "big.bin", test::RandomBytes(4u << 20, 9));
    // Both scan rows call this with the same folder, so any older image is removed before it is
    // made again.
    test::MustRun("rm -f " + test::Quote(image));
    test::MakeFatImage(image, "-F 16 -s 2", 8192, {{dir / "big.bin", "/big.bin"}});
    std::unique_ptr<CVolume> volume = Computer().OpenSource(image);
    // An image that cannot be opened gives 0 bytes read.
    if (!volume) return 0;
    AnalysisController().StartAnalysis(volume.get());
    EXPECT_TRUE(AnalysisController().WaitForAnalysis(volume.get(), 60000));
    // Read after WaitForAnalysis returns, so the count is that of the whole analysis.
    return volume->scanBytesRead.load();
}

// Every option the sheet shows, set through its page's widgets and OK: where
// it is stored, and where it steers the core, what the core then does. A
// widget no row sets fails the last check: an option that changes nothing
// has no place on the sheet.
TEST_F(SettingsSheetTest, EveryOptionOnTheSheetChangesWhatTheProgramDoes) {
    test::TempDir dir;
    test::RecordingNotifier notifier;
    EventLog().SetTimeStamp(false);
    struct Row {
        const char* option;
        int page;
        std::function<QWidget*(CProgSettings&)> set;  // returns the widget it set
        std::function<void()> effect;
    };
    // The custom-folder rows need a folder that exists, so it is made before the rows run.
    const std::string tempFolder = dir / "temp", logFile = dir / "run.log";
    test::MustRun("mkdir -p " + test::Quote(tempFolder));
    const Row rows[] = {
        {"splash screen off", CProgSettings::Common,
         [](CProgSettings& s) { s.common->splash->setChecked(false); return s.common->splash; },
         [] { EXPECT_FALSE(Settings().Flag(so::ShowSplash)); }},
        {"scan free space only", CProgSettings::Common,
         [](CProgSettings& s) { s.common->scanFree->click(); return s.common->scanFree; },
         [&dir] {
             // With the 4 MiB file live on the 8 MiB card, a scan of free space alone must read
             // less than 4 MiB.
             EXPECT_TRUE(Settings().Flag(so::ScanFreeSpaceOnly));
             EXPECT_LT(ScanBytesOfAHalfFullCard(dir), uint64_t(4u << 20)) << "the live file is not read";
         }},
        {"scan the whole surface", CProgSettings::Common,
         [](CProgSettings& s) { s.common->scanEntire->click(); return s.common->scanEntire; },
         [&dir] {
             // The whole surface of the 8 MiB card means more than 7 MiB read.
             EXPECT_FALSE(Settings().Flag(so::ScanFreeSpaceOnly));
             EXPECT_GT(ScanBytesOfAHalfFullCard(dir), uint64_t(7u << 20));
         }},
        {"confirm shutdown", CProgSettings::Confirms,
         [](CProgSettings& s) { s.confirms->shutdown->setChecked(true); return s.confirms->shutdown; },
         [] { EXPECT_TRUE(Settings().Flag(so::ConfirmShutdown)); }},
        {"confirm stopping a scan", CProgSettings::Confirms,
         [](CProgSettings& s) { s.confirms->scanAbort->setChecked(true); return s.confirms->scanAbort; },
         [&notifier] {
             EXPECT_TRUE(Settings().Flag(so::ConfirmScanAbort));
             // The notifier answers No, and running = 1 makes ConfirmStop ask, so a false result
             // shows the stored flag led to a question; both values are then put back so later
             // rows and tests see no running analysis.
             notifier.answer = false;
             TheAnalysisState().running = 1;
             EXPECT_FALSE(AnalysisController().ConfirmStop()) << "the question was asked and answered No";
             TheAnalysisState().running = 0;
             notifier.answer = true;
         }},
        {"confirm stopping a recovery", CProgSettings::Confirms,
         [](CProgSettings& s) { s.confirms->recoveryAbort->setChecked(false); return s.confirms->recoveryAbort; },
         [] { EXPECT_FALSE(Settings().Flag(so::ConfirmRecoveryAbort)); }},
        {"confirm overwriting a file", CProgSettings::Confirms,
         [](CProgSettings& s) { s.confirms->overwrite->setChecked(false); return s.confirms->overwrite; },
         [] { EXPECT_FALSE(Settings().Flag(so::ConfirmFileOverwrite)); }},
        {"no try-open warning", CProgSettings::Confirms,
         [](CProgSettings& s) { s.confirms->tryOpen->setChecked(true); return s.confirms->tryOpen; },
         [] { EXPECT_TRUE(Settings().Flag(so::SuppressTryOpenWarning)); }},
        {"system temporary folder", CProgSettings::Temporary,
         [](CProgSettings& s) { s.temporary->system->click(); return s.temporary->system; },
         [] { EXPECT_EQ(QString::fromStdString(Settings().TemporaryFolderPath()), SystemTemporaryPath()); }},
        {"custom temporary folder", CProgSettings::Temporary,
         [&tempFolder](CProgSettings& s) {
             s.temporary->custom->click();
             s.temporary->folder->setText(QString::fromStdString(tempFolder));
             return s.temporary->custom;
         },
         [&tempFolder] {
             EXPECT_EQ(Settings().TemporaryFolderPath(), tempFolder);
             // rfind with position 0 tests only whether the dump's path begins with the temporary
             // folder followed by "/vornex-log-".
             EXPECT_EQ(EventLog().WriteTextFile().rfind(tempFolder + "/vornex-log-", 0), 0u) << "the log's text dump";
         }},
        {"temporary folder field", CProgSettings::Temporary,
         [&tempFolder](CProgSettings& s) {
             s.temporary->custom->click();
             s.temporary->folder->setText(QString::fromStdString(tempFolder));
             // Same steps as the row above, but the field itself is returned, so the coverage set
             // also marks the folder text box.
             return s.temporary->folder;
         },
         [&tempFolder] { EXPECT_EQ(Settings().TemporaryFolderPath(), tempFolder); }},
        {"retry attempts", CProgSettings::DriveAccess,
         [](CProgSettings& s) { s.driveAccess->retries->setValue(3); return s.driveAccess->retries; },
         [] { EXPECT_EQ(Settings().RetryAttempts(), 3u); }},
        {"retry pause", CProgSettings::DriveAccess,
         [](CProgSettings& s) { s.driveAccess->pause->setValue(7); return s.driveAccess->pause; },
         [] { EXPECT_EQ(Settings().RetryPause(), 7u); }},
        {"save the log in a file", CProgSettings::Logging,
         [&logFile](CProgSettings& s) {
             // This row leaves file logging on for the later rows; the size row relies on logFile
             // already being in use.
             s.logging->save->setChecked(true);
             s.logging->fileName->setText(QString::fromStdString(logFile));
             return s.logging->save;
         },
         [&logFile] {
             EXPECT_TRUE(EventLog().FileEnabled());
             EventLog().LogText("to the named file");
             EXPECT_NE(test::ReadFile(logFile).find("to the named file\n"), std::string::npos);
         }},
        {"log file name", CProgSettings::Logging,
         [&logFile](CProgSettings& s) {
             // Only the name field is set here, so the coverage check counts it separately from
             // the save box.
             s.logging->fileName->setText(QString::fromStdString(logFile));
             return s.logging->fileName;
         },
         [&logFile] { EXPECT_EQ(Settings().LogFileName(), logFile); }},
        {"maximum log file size", CProgSettings::Logging,
         [](CProgSettings& s) { s.logging->maxSize->setValue(1); return s.logging->maxSize; },
         [&logFile] {
             EXPECT_EQ(Settings().Word(so::MaximumLogFileSize), 1u);
             // With a limit of 1 KB, 40 lines of 60 characters come to 40 * 61 = 2440 bytes with
             // their newlines, so the file stays at or under 1024 bytes only if it starts again.
             for (int i = 0; i < 40; ++i) EventLog().LogText(std::string(60, 'x'));
             EXPECT_LE(test::ReadFile(logFile).size(), 1024u) << "the file starts again past 1 KB";
         }},
        {"clear the log file at start", CProgSettings::Logging,
         [](CProgSettings& s) { s.logging->clear->setChecked(true); return s.logging->clear; },
         [] { EXPECT_TRUE(Settings().Flag(so::ClearLogFileOnStart)); }},
    };
    // Each option is recorded as its page plus its index in the page's findChildren list; a widget
    // that is not found gets index -1, which matches no widget.
    std::set<std::pair<int, qsizetype>> covered;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.option);
        CProgSettings sheet(row.page);
        sheet.show();
        QWidget* widget = row.set(sheet);
        covered.insert({row.page, sheet.PageAt(row.page)->findChildren<QWidget*>().indexOf(widget)});
        sheet.accept();
        // OK must have closed the sheet, meaning every value on the page was accepted.
        ASSERT_FALSE(sheet.isVisible());
        row.effect();
    }
    // File logging, turned on by a row, is switched off so later tests do not write to logFile.
    EventLog().DisableFile();
    EventLog().SetTimeStamp(true);

    CProgSettings sheet(CProgSettings::Common);
    for (int page = 0; page < CProgSettings::PageCount; ++page) {
        // File types have their own tests; the language list has one entry.
        if (page == CProgSettings::FileTypes || page == CProgSettings::Language) continue;
        const QList<QWidget*> widgets = sheet.PageAt(page)->findChildren<QWidget*>();
        for (qsizetype i = 0; i < widgets.size(); ++i) {
            QWidget* w = widgets[i];
            auto* button = qobject_cast<QAbstractButton*>(w);
            // An option is a checkable button, a spin box, or a line edit not owned by a spin box;
            // a spin box's inner editor and plain push buttons such as Browse do not count.
            const bool option = (button && button->isCheckable()) || qobject_cast<QSpinBox*>(w) ||
                                (qobject_cast<QLineEdit*>(w) && !qobject_cast<QSpinBox*>(w->parentWidget()));
            if (!option) continue;
            EXPECT_TRUE(covered.count({page, i}))
                << "page " << page << ": " << (button ? button->text().toStdString() : "a field") << " has no row";
        }
    }
}

TEST_F(SettingsSheetTest, TemporaryFolderInOtherCaseOpensOnTheSystemChoice) {
    // The stored folder is the system path in upper case, with the custom flag set.
    Settings().SetText(so::TemporaryFolder, 4096, SystemTemporaryPath().toUpper().toStdString());
    Settings().SetFlag(so::CustomTemporaryFolder, true);
    CProgSettings sheet(CProgSettings::Temporary);
    sheet.show();
    // The sheet treats that folder as the system choice: it selects System, greys the folder and
    // browse controls, and clears the stored custom flag as soon as it opens.
    EXPECT_TRUE(sheet.temporary->system->isChecked());
    EXPECT_FALSE(sheet.temporary->folder->isEnabled());
    EXPECT_FALSE(sheet.temporary->browse->isEnabled());
    EXPECT_FALSE(Settings().Flag(so::CustomTemporaryFolder));
}

TEST_F(SettingsSheetTest, CancelKeepsTheCustomChoiceButNotTheTypedFolder) {
    const std::string before = Settings().TemporaryFolderPath();
    {
        CProgSettings sheet(CProgSettings::Temporary);
        sheet.show();
        // The choice of custom is stored at the click, so Cancel does not undo it; the folder
        // typed after it is stored only on OK.
        sheet.temporary->custom->click();
        EXPECT_TRUE(sheet.temporary->folder->isEnabled());
        sheet.temporary->folder->setText("/somewhere/else");
        sheet.reject();
    }
    EXPECT_TRUE(Settings().Flag(so::CustomTemporaryFolder));
    EXPECT_EQ(Settings().TemporaryFolderPath(), before);
}

TEST_F(SettingsSheetTest, APageNeverShownStoresNothing) {
    Settings().SetWord(so::RetryAttempts, 7);
    CProgSettings sheet(CProgSettings::Common);
    sheet.show();
    // Widgets on a page that was never shown are not read on OK, so the stored 7 stays.
    sheet.driveAccess->retries->setValue(99);  // changed without the page ever being shown
    EXPECT_FALSE(sheet.driveAccess->WasShown());
    sheet.accept();
    EXPECT_EQ(Settings().RetryAttempts(), 7u);
}

TEST_F(SettingsSheetTest, ANumberFieldWithoutANumberKeepsTheSheetOpen) {
    CProgSettings sheet(CProgSettings::DriveAccess);
    sheet.show();
    // The spin box's own line edit is used so its text can be made empty, which setValue cannot
    // do.
    QLineEdit* text = sheet.driveAccess->retries->findChild<QLineEdit*>();
    ASSERT_TRUE(text);
    text->setText("");
    sheet.accept();
    EXPECT_TRUE(sheet.isVisible());
    // An empty number field makes OK do nothing: the sheet stays open with result 0, and after a
    // valid 12 the same OK stores it.
    EXPECT_EQ(sheet.result(), 0);
    text->setText("12");
    sheet.accept();
    EXPECT_EQ(Settings().RetryAttempts(), 12u);
}

TEST_F(SettingsSheetTest, LoggingEnablesItsFieldsAndStoresTheCheckAtOnce) {
    Settings().SetFlag(so::SaveLogInFile, false);
    CProgSettings sheet(CProgSettings::Logging);
    sheet.show();
    EXPECT_FALSE(sheet.logging->fileName->isEnabled());
    EXPECT_FALSE(sheet.logging->maxSize->isEnabled());
    EXPECT_FALSE(sheet.logging->clear->isEnabled());
    // Ticking the box enables the file controls and writes the flag right away; the second click
    // clears it the same way, so Cancel finds nothing left to undo.
    sheet.logging->save->click();
    EXPECT_TRUE(sheet.logging->fileName->isEnabled());
    EXPECT_TRUE(Settings().Flag(so::SaveLogInFile));  // before OK
    sheet.logging->save->click();
    sheet.reject();
    EXPECT_FALSE(Settings().Flag(so::SaveLogInFile));
}

TEST_F(SettingsSheetTest, FileTypeGroupsFollowTheirTypesAndOkSavesTheDatabase) {
    CProgSettings sheet(CProgSettings::FileTypes);
    sheet.show();
    CSearchFileTypeTreeView* tree = sheet.fileTypes->tree;
    QTreeWidgetItem* images = tree->GroupItem(group_id::Images);
    ASSERT_TRUE(images);
    ASSERT_GE(images->childCount(), 2);
    EXPECT_EQ(images->checkState(0), Qt::Checked);
    // The group box is tri-state: one unchecked type makes it partly checked, unchecking the group
    // unchecks all of its types, and checking one type leaves the group not unchecked.
    images->child(0)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(images->checkState(0), Qt::PartiallyChecked);
    images->setCheckState(0, Qt::Unchecked);
    for (int i = 0; i < images->childCount(); ++i) EXPECT_EQ(images->child(i)->checkState(0), Qt::Unchecked);
    images->child(1)->setCheckState(0, Qt::Checked);
    EXPECT_NE(images->checkState(0), Qt::Unchecked);  // checked while any type is
    const int32_t offId = CSearchFileTypeTreeView::TypeOf(images->child(0))->Id();
    const int32_t onId = CSearchFileTypeTreeView::TypeOf(images->child(1))->Id();
    QTreeWidgetItem* email = tree->GroupItem(group_id::Email);
    ASSERT_TRUE(email);
    // The Email group has no types under it.
    EXPECT_EQ(email->childCount(), 0);
    sheet.accept();
    // A fresh load reads the flags back from the registry.
    FileTypes().LoadDatabase();
    // The search flags set in the tree were written on OK and come back after a reload; the last
    // check makes sure the two ids are different types.
    EXPECT_FALSE(FileTypes().FindTypeById(offId)->SearchFlag());
    EXPECT_TRUE(FileTypes().FindTypeById(onId)->SearchFlag());
    EXPECT_TRUE(FileTypes().FindTypeById(offId) != FileTypes().FindTypeById(onId));
}

TEST_F(SettingsSheetTest, FileFormatPropertiesReachTheRegistryWhenTheDatabaseIsSaved) {
    // The test uses the type with id 47 and calls it pdf.
    FileType* pdf = FileTypes().FindTypeById(47);
    ASSERT_TRUE(pdf);
    const size_t signatures = pdf->signatures.size();
    {
        CObjectInformationView sheet(*pdf);
        sheet.show();
        EXPECT_TRUE(sheet.formatId->isReadOnly());  // a built-in id
        sheet.title->setText("Portable documents");
        sheet.coincidence->setValue(70);
        sheet.Tabs()->setCurrentIndex(CObjectInformationView::SignaturePage);
        // The first added signature gets the hex bytes 4D 5A under an FF FF mask, with a count of
        // 2; the bytes are those of the test's mz vector.
        sheet.AddSignature();
        CSignatureDataViewCtrl* view = sheet.signatureView;
        ASSERT_TRUE(view->Editable());
        view->dataView->Select(0, 0);
        QTest::keyClicks(view->dataView, "4D5A");
        view->maskView->Select(0, 0);
        QTest::keyClicks(view->maskView, "FFFF");
        view->count->setValue(2);
        // With two signatures added but only one kept, the list grows by exactly 1.
        sheet.AddSignature();  // left empty: compares nothing, so it is not kept
        // The inner block ends the sheet before the checks, so only OK's writes are looked at.
        sheet.accept();
    }
    EXPECT_EQ(pdf->Title(), "Portable documents");
    ASSERT_EQ(pdf->signatures.size(), signatures + 1);
    const std::vector<uint8_t> mz = {'M', 'Z', 0, 0};
    EXPECT_TRUE(pdf->signatures.back().Matches(ByteSpan(mz.data(), mz.size()), 0));
    // Save, clear and load again: title and coincidence must survive the database round trip.
    FileTypes().SaveDatabase();
    FileTypes().Clear();
    FileTypes().LoadDatabase();
    FileType* loaded = FileTypes().FindTypeById(47);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->Title(), "Portable documents");
    EXPECT_EQ(loaded->Coincidence(), 70u);
}

TEST(SignatureImage, FixedConditionsBecomePatternAndMask) {
    FileTypeSignature signature;
    signature.conditions.push_back(SignatureCondition::Make(CondDword, {0x25, 0x50, 0x44, 0x46}, 0));
    signature.conditions.push_back(SignatureCondition::Make(CondByte, {0x2D}, 4));
    // A 4-byte condition at offset 0 and a 1-byte one at offset 4 cover bytes 0 to 4, so the image
    // has count 5, 0x2D at pattern[4], 0xFF at mask[3] and 0x00 at mask[5], beyond the count.
    SignatureImage image = ImageOfSignature(signature);
    EXPECT_TRUE(image.editable);
    EXPECT_EQ(image.count, 5);
    EXPECT_EQ(image.pattern[4], 0x2D);
    EXPECT_EQ(image.mask[3], 0xFF);
    EXPECT_EQ(image.mask[5], 0x00);
    const std::vector<uint8_t> pdf = {'%', 'P', 'D', 'F', '-', '1'};
    // Turning the image back into a signature must still match the first five bytes of the test's
    // pdf vector at offset 0.
    EXPECT_TRUE(SignatureOfImage(image).Matches(ByteSpan(pdf.data(), pdf.size()), 0));
    FileTypeSignature find;
    find.conditions.push_back(SignatureCondition::Make(CondFind, {'<', 'h'}, 0, 2));
    // A find condition searches over a range rather than fixed bytes, so its signature cannot be
    // edited as a pattern and mask.
    EXPECT_FALSE(ImageOfSignature(find).editable);
}

}  // namespace
}  // namespace vx
