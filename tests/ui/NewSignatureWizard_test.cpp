// The New Signature Wizard on the offscreen platform: from sample files made
// by ImageMagick through every page to a signature file and a database entry
// that a new process finds on its next start.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "signatures/FileTypeDatabase.h"
#include "signatures/SampleAnalysis.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/app/App.h"
#include "ui/app/Commands.h"
#include "ui/formats/ObjectInformationView.h"
#include "ui/formats/SignatureDataViewCtrl.h"
#include "ui/sigwizard/NewSignatureStep1.h"
#include "ui/sigwizard/NewSignatureStep2.h"
#include "ui/sigwizard/NewSignatureStep3.h"
#include "ui/sigwizard/NewSignatureStep4.h"
#include "ui/sigwizard/NewSignatureStep5.h"
#include "ui/sigwizard/NewSignatureStepFinish.h"
#include "ui/sigwizard/SignatureCreateWizard.h"
#include "ui/viewer/HexEditorCtrl.h"

namespace vx {
namespace {

using test::MustRun;
using test::Quote;
using W = CSignatureCreateWizard;

// Needs ImageMagick and skips when it is missing. SetUp loads the file-type database and writes
// three SGI samples, pic0.sgi, pic1.sgi and pic2.sgi, into the temporary folder. Each name takes
// its index from samples.size() before the new path is appended.
class NewSignatureWizardTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (test::Run("/usr/bin/convert -version").status != 0) GTEST_SKIP() << "ImageMagick is not installed";
        FileTypes().LoadDatabase();
        const char* recipes[] = {"-size 64x48 gradient:red-blue", "-size 120x30 plasma:fractal -seed 3",
                                 "-size 33x77 xc:green"};
        for (const char* recipe : recipes) {
            samples.push_back(QString::fromStdString(dir / ("pic" + std::to_string(samples.size()) + ".sgi")));
            MustRun(std::string("/usr/bin/convert ") + recipe + " SGI:" + Quote(samples.back().toStdString()));
        }
    }
    // Fails when the wizard button is disabled, printing which one, and clicks it only when
    // enabled. Because ASSERT_TRUE sits in a void helper, a failure returns from Click without
    // clicking, and the test then continues.
    static void Click(W& wizard, QWizard::WizardButton which) {
        ASSERT_TRUE(wizard.button(which)->isEnabled()) << which;
        wizard.button(which)->click();
    }

    // These are constructed before SetUp runs, so the configuration and the folder are in place
    // when the samples and the database are set up.
    test::ScopedConfig config;
    test::TempDir dir;
    QStringList samples;
};

TEST_F(NewSignatureWizardTest, SamplesToASignatureFileAndADatabaseEntryThatSurvivesARestart) {
    W wizard;
    wizard.show();
    ASSERT_EQ(wizard.currentId(), W::Step1);
    // Next needs two paths; Remove takes the selected ones away.
    wizard.step1->AddPaths({samples[0]});
    EXPECT_FALSE(wizard.button(QWizard::NextButton)->isEnabled());
    // stray.txt is never created. It becomes item 3, and removing it while selected leaves the
    // three samples.
    wizard.step1->AddPaths({samples[1], samples[2], QString::fromStdString(dir / "stray.txt")});
    wizard.step1->files->item(3)->setSelected(true);
    wizard.step1->remove->click();
    ASSERT_EQ(wizard.step1->files->count(), 3);
    Click(wizard, QWizard::NextButton);

    // Page 2 analyses at once and then lets the user go on.
    ASSERT_EQ(wizard.currentId(), W::Step2);
    // Step 2 starts analysing on its own when entered. The test only waits for Done and then reads
    // the bar and the log.
    ASSERT_TRUE(test::WaitUntil([&] { return wizard.step2->Done(); }, 10000));
    EXPECT_EQ(wizard.step2->progress->value(), 4);
    EXPECT_EQ(wizard.step2->progress->maximum(), 4);
    const QString log = wizard.step2->log->toPlainText();
    EXPECT_TRUE(log.startsWith("Begin Analyse 3 files.")) << log.toStdString();
    EXPECT_TRUE(log.contains("Analyse: " + samples[2]));
    EXPECT_TRUE(log.endsWith("End Analyse 3 files."));
    Click(wizard, QWizard::NextButton);

    // Page 3: signature 0 is the analysis, edited in place through the views.
    ASSERT_EQ(wizard.currentId(), W::Step3);
    CNewSignature_Step3& page3 = *wizard.step3;
    // The extent of the analysis mask is what the count spin box must show for signature 0.
    const uint16_t extent = MaskExtent(wizard.Area().Mask());
    EXPECT_GT(extent, 0);
    EXPECT_EQ(page3.signatureView->count->value(), extent);
    EXPECT_TRUE(page3.navigation.checkByBits->isChecked());
    EXPECT_EQ(page3.navigation.index->text(), "1 of 1");
    EXPECT_FALSE(page3.navigation.remove->isEnabled());
    CHexEditorCtrl* maskView = page3.signatureView->maskView;
    maskView->setFocus();
    // The condition data holds 512 data bytes followed by 512 mask bytes. Typing 0F at mask
    // position 100 therefore lands at data[612] of signature 0.
    maskView->Select(100, 100);
    QTest::keyClicks(maskView, "0F");
    ASSERT_EQ(wizard.NewType().signatures.size(), 1u);
    EXPECT_EQ(wizard.NewType().signatures[0].conditions[0].data[512 + 100], 0x0F);
    // This length of 200 is what the saved condition's length shows later.
    page3.signatureView->count->setValue(200);

    // "+" adds a signature that compares nothing: Next refuses it until "-" removes it.
    page3.navigation.add->click();
    EXPECT_EQ(page3.navigation.index->text(), "2 of 2");
    EXPECT_EQ(page3.signatureView->count->value(), 0);
    bool warned = false;
    test::WhenShown<QMessageBox>([&](QMessageBox* box) {
        warned = box->text().startsWith("Signature 2 of 2 compares no bit");
        box->accept();
        return true;
    });
    // A plain click is used here, because Next is expected to show a warning and stay on page 3
    // rather than advance. The box handler is registered before the click so that it catches the
    // modal box.
    wizard.button(QWizard::NextButton)->click();
    ASSERT_TRUE(test::WaitUntil([&] { return warned; }, 5000));
    EXPECT_EQ(wizard.currentId(), W::Step3);
    page3.navigation.remove->click();
    EXPECT_EQ(page3.navigation.index->text(), "1 of 1");
    // Removing signature 2 brings back signature 1 with the count of 200 set before it.
    EXPECT_EQ(page3.signatureView->count->value(), 200);
    ASSERT_EQ(wizard.NewType().signatures.size(), 1u);
    Click(wizard, QWizard::NextButton);

    // Page 4: proposals from the first sample and the database.
    ASSERT_EQ(wizard.currentId(), W::Step4);
    CNewSignature_Step4& page4 = *wizard.step4;
    // The extension comes from the first sample's suffix, and 1000 is the first identifier still
    // free in the database loaded by SetUp.
    EXPECT_EQ(page4.extensions->text(), "SGI");
    EXPECT_EQ(page4.prefix->text(), "newprefix");
    EXPECT_EQ(page4.formatId->value(), 1000);
    EXPECT_EQ(page4.group->currentText(), "Documents");
    EXPECT_EQ(page4.typicalSize->value(), 1024);
    EXPECT_EQ(page4.searchOrder->value(), 50);
    page4.group->setCurrentIndex(page4.group->findText("Images"));
    page4.prefix->setText("irix");
    page4.coincidence->setValue(90);
    Click(wizard, QWizard::NextButton);

    ASSERT_EQ(wizard.currentId(), W::Step5);
    wizard.step5->title->setText("Irix RGB image");
    wizard.step5->description->setText("Silicon Graphics image");
    wizard.step5->url->setText("https://example.org/sgi");
    Click(wizard, QWizard::NextButton);

    ASSERT_EQ(wizard.currentId(), W::StepFinish);
    EXPECT_TRUE(wizard.stepFinish->saveToFile->isChecked());
    EXPECT_TRUE(wizard.stepFinish->addToList->isChecked());
    const std::string file = dir / "irix.filesig";
    QString proposed;
    // Stands in for the save dialog. It receives the proposed name, which is the title from page
    // 5, and returns the target path.
    wizard.askSavePath = [&](const QString& name) {
        proposed = name;
        return QString::fromStdString(file);
    };
    Click(wizard, QWizard::FinishButton);
    EXPECT_EQ(proposed, "Irix RGB image");
    EXPECT_FALSE(wizard.isVisible());

    // The signature file holds the format with its one bit-compared signature.
    const std::string bytes = test::ReadFile(file);
    // The written file must have exactly this size.
    EXPECT_EQ(bytes.size(), 3032u);
    auto stored = FileType::Deserialize({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->Id(), 1000);
    EXPECT_EQ(stored->GroupId(), group_id::Images);
    EXPECT_EQ(stored->Title(), "Irix RGB image");
    EXPECT_EQ(stored->NamePrefix(), "irix");
    EXPECT_EQ(stored->Coincidence(), 90u);
    ASSERT_EQ(stored->signatures.size(), 1u);
    const SignatureCondition& c = stored->signatures[0].conditions[0];
    EXPECT_EQ(c.kind, CondMaskedBits);
    EXPECT_EQ(c.length, 200);
    EXPECT_EQ(c.data[512 + 100], 0x0F);
    for (const QString& s : samples) {
        const std::string head = test::ReadFile(s.toStdString()).substr(0, 512);
        // Every sample's first 512 bytes must match the stored type at offset 0, even after the
        // mask byte was edited.
        EXPECT_TRUE(stored->Matches({reinterpret_cast<const uint8_t*>(head.data()), head.size()}, 0));
    }
    ASSERT_TRUE(wizard.AddedType());
    EXPECT_EQ(wizard.AddedType()->Serialize(), stored->Serialize());

    // A new process reads the database from the configuration folder: its
    // scan names the SGI images after the new format.
    const std::string image = dir / "card.img";
    // A separate CLI process scans a fresh FAT32 card holding the three samples.
    // MTOOLS_SKIP_CHECK=1 makes mcopy skip its sanity checks of the image.
    MustRun("mkfs.fat -C -F 32 -s 1 -n CARD " + Quote(image) + " 40960 >/dev/null");
    for (const QString& s : samples)
        MustRun("MTOOLS_SKIP_CHECK=1 mcopy -i " + Quote(image) + " " + Quote(s.toStdString()) + " ::");
    test::CommandResult scan = test::Run(Quote(test::CliPath()) + " analyze " + Quote(image) + " --scan-only --json");
    ASSERT_EQ(scan.status, 0) << scan.err;
    size_t named = 0;
    // Counts each occurrence of the path prefix, restarting one byte past the previous hit. One is
    // expected per sample.
    for (size_t at = scan.out.find("/Lost files/Images/irix_"); at != std::string::npos;
         at = scan.out.find("/Lost files/Images/irix_", at + 1))
        ++named;
    EXPECT_EQ(named, 3u) << scan.out;
    // And this one, loading again, has it with its signature.
    FileTypes().LoadDatabase();
    const FileType* loaded = FileTypes().FindTypeById(1000);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->Serialize(), stored->Serialize());
}

// Skip goes straight to page 3 with an all-zero data half and an all-0xFF mask half over 512
// bytes. Cancel must leave the database as it was before the wizard.
TEST_F(NewSignatureWizardTest, SkipStartsFromZerosUnderAFullMaskAndCancelKeepsNothing) {
    const size_t before = FileTypes().TypeCount();
    {
        W wizard;
        wizard.show();
        wizard.step1->skip->click();
        ASSERT_EQ(wizard.currentId(), W::Step3);
        const SignatureCondition& c = wizard.NewType().signatures.at(0).conditions.at(0);
        for (size_t k = 0; k < 512; ++k) {
            ASSERT_EQ(c.data[k], 0);
            ASSERT_EQ(c.data[512 + k], 0xFF);
        }
        // A full mask gives an extent of 512, which the count shows.
        EXPECT_EQ(wizard.step3->signatureView->count->value(), 512);
        // Unticked, the signature compares whole bytes.
        wizard.step3->navigation.checkByBits->setChecked(false);
        Click(wizard, QWizard::NextButton);
        // The kind is checked after Next, which shows that leaving page 3 writes back the bits
        // choice.
        EXPECT_EQ(wizard.NewType().signatures[0].conditions[0].kind, CondMasked);
        wizard.button(QWizard::CancelButton)->click();
        // The wizard lives in this block so that it is destroyed before the database is reloaded
        // and counted.
        EXPECT_FALSE(wizard.AddedType());
    }
    FileTypes().LoadDatabase();
    EXPECT_EQ(FileTypes().TypeCount(), before);
    EXPECT_FALSE(FileTypes().FindTypeById(1000));
}

// With 1000 and 1001 already taken, page 4 proposes 1002. Choosing 1001 brings up a box naming the
// type's title, "b", and keeps the wizard on page 4.
TEST_F(NewSignatureWizardTest, PageFourProposesAFreeIdAndRefusesOneInUse) {
    FileTypes().AddType(FileType::Create(1000, group_id::Images, "a", "a", "A"));
    FileTypes().AddType(FileType::Create(1001, group_id::Images, "b", "b", "B"));
    W wizard;
    wizard.show();
    wizard.step1->skip->click();
    Click(wizard, QWizard::NextButton);
    ASSERT_EQ(wizard.currentId(), W::Step4);
    EXPECT_EQ(wizard.step4->extensions->text(), "new");  // no sample to take it from
    EXPECT_EQ(wizard.step4->formatId->value(), 1002);
    wizard.step4->formatId->setValue(1001);
    bool refused = false;
    test::WhenShown<QMessageBox>([&](QMessageBox* box) {
        refused = box->text().contains("1001 is already used by \"b\"");
        box->accept();
        return true;
    });
    wizard.button(QWizard::NextButton)->click();
    ASSERT_TRUE(test::WaitUntil([&] { return refused; }, 5000));
    EXPECT_EQ(wizard.currentId(), W::Step4);
    wizard.step4->formatId->setValue(1002);
    Click(wizard, QWizard::NextButton);
    EXPECT_EQ(wizard.currentId(), W::Step5);
    // The accepted identifier becomes the new type's Id once the page is left.
    EXPECT_EQ(wizard.NewType().Id(), 1002);
}

// Going back and changing the samples analyses them again, from a fresh
// mask, and signature 0 follows.
TEST_F(NewSignatureWizardTest, OtherSamplesAreAnalysedAgain) {
    // Two samples are analysed first. The test then goes back two pages, adds the third sample and
    // goes forward again.
    W wizard;
    wizard.show();
    wizard.step1->AddPaths({samples[0], samples[1]});
    Click(wizard, QWizard::NextButton);
    ASSERT_TRUE(test::WaitUntil([&] { return wizard.step2->Done(); }, 10000));
    Click(wizard, QWizard::NextButton);
    Click(wizard, QWizard::BackButton);
    Click(wizard, QWizard::BackButton);
    ASSERT_EQ(wizard.currentId(), W::Step1);
    wizard.step1->AddPaths({samples[2]});
    Click(wizard, QWizard::NextButton);
    ASSERT_TRUE(test::WaitUntil([&] { return wizard.step2->Done(); }, 10000));
    EXPECT_TRUE(wizard.step2->log->toPlainText().startsWith("Begin Analyse 3 files."));
    Click(wizard, QWizard::NextButton);

    SignatureArea expected;
    // The expected area is built from all three samples on a new SignatureArea. Matching it shows
    // that the wizard started from a fresh mask rather than adding to the first analysis.
    AnalyseSamples(LoadSamples({samples[0].toStdString(), samples[1].toStdString(), samples[2].toStdString()}),
                   expected.Data(), expected.Mask());
    ASSERT_EQ(wizard.NewType().signatures.size(), 1u);
    const std::vector<uint8_t>& area = wizard.NewType().signatures[0].conditions[0].data;
    // Compares the condition data against the start of the expected bytes, over the condition's
    // length.
    EXPECT_TRUE(std::equal(area.begin(), area.end(), expected.bytes.begin()));
    EXPECT_EQ(wizard.step3->signatureView->count->value(), MaskExtent(expected.Mask()));
}

// A signature file that cannot be written is reported and the wizard stays
// open for another place; the format is added to the database once.
TEST_F(NewSignatureWizardTest, AFailedSaveKeepsTheWizardOpen) {
    W wizard;
    wizard.show();
    wizard.step1->skip->click();
    // One Next click for each page from Step3 up to StepFinish.
    for (int page = W::Step3; page < W::StepFinish; ++page) Click(wizard, QWizard::NextButton);
    ASSERT_EQ(wizard.currentId(), W::StepFinish);
    // The folder is never created, so the first save fails.
    std::string target = dir / "missing-folder/new.filesig";
    wizard.askSavePath = [&](const QString&) { return QString::fromStdString(target); };
    bool reported = false;
    test::WhenShown<QMessageBox>([&](QMessageBox* box) {
        // The text must match exactly, and the window title must be empty.
        reported = box->text() == "Error write a file!" && box->windowTitle().isEmpty();
        box->accept();
        return true;
    });
    wizard.button(QWizard::FinishButton)->click();
    ASSERT_TRUE(test::WaitUntil([&] { return reported; }, 5000));
    EXPECT_TRUE(wizard.isVisible());
    ASSERT_TRUE(wizard.AddedType());
    // After the first Finish the type is already added, and the add option is disabled so that a
    // second Finish does not add it again.
    EXPECT_FALSE(wizard.stepFinish->addToList->isEnabled());

    // askSavePath captures target by reference, so the next Finish saves to this new path.
    target = dir / "new.filesig";
    const size_t count = FileTypes().TypeCount();
    wizard.button(QWizard::FinishButton)->click();
    EXPECT_FALSE(wizard.isVisible());
    EXPECT_EQ(wizard.SavedPath(), QString::fromStdString(target));
    // The count taken before the second Finish must be unchanged, so the type was added only once.
    EXPECT_EQ(FileTypes().TypeCount(), count);
    EXPECT_EQ(test::ReadFile(target).size(), 3032u);
}

// The File Format Properties sheet edits what the wizard made: its signature
// shows with "Check by bits" ticked, and unticking it compares whole bytes.
TEST_F(NewSignatureWizardTest, PropertiesSheetKeepsAndChangesTheBitsChoice) {
    // A signature built by AnalyseSamples and MaskedSignature with 64 bytes and true must open in
    // the properties sheet with Check by bits ticked and a count of 64.
    SignatureArea area;
    AnalyseSamples(LoadSamples({samples[0].toStdString(), samples[1].toStdString()}), area.Data(), area.Mask());
    auto type = FileType::Create(1000, group_id::Images, "Irix RGB image", "irix", "SGI");
    type->signatures.push_back(MaskedSignature(area.bytes, 64, true));
    {
        CObjectInformationView sheet(*type);
        EXPECT_TRUE(sheet.signatureView->Editable());
        EXPECT_TRUE(sheet.navigation.checkByBits->isChecked());
        EXPECT_EQ(sheet.signatureView->count->value(), 64);
        sheet.accept();
    }
    // Accepting writes the sheet's choices back into the type. A ticked box keeps CondMaskedBits,
    // and an unticked one gives CondMasked with the length unchanged.
    EXPECT_EQ(type->signatures[0].conditions[0].kind, CondMaskedBits);
    CObjectInformationView sheet(*type);
    sheet.navigation.checkByBits->setChecked(false);
    sheet.accept();
    ASSERT_EQ(type->signatures.size(), 1u);
    EXPECT_EQ(type->signatures[0].conditions[0].kind, CondMasked);
    EXPECT_EQ(type->signatures[0].conditions[0].length, 64);
}

// Switching to the wizard mode makes the wizard the application's main window. Rejecting it leads
// to its deletion, which the QPointer shows.
TEST_F(NewSignatureWizardTest, ModeHundredMakesTheWizardTheTopLevelWindow) {
    CApp app;
    app.SetRunLoop(false);
    app.SwitchMode(ID_MODE_SIGNATURE_WIZARD);
    QPointer<QWidget> window = app.MainWindow();
    ASSERT_TRUE(qobject_cast<W*>(window.data()));
    EXPECT_EQ(app.Mode(), ID_MODE_SIGNATURE_WIZARD);
    EXPECT_EQ(window->windowTitle(), "New Signature Wizard");
    qobject_cast<W*>(window.data())->reject();
    // A deleteLater runs only when DeferredDelete events are delivered. Sending them here lets the
    // QPointer become null within the test.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

}  // namespace
}  // namespace vx
