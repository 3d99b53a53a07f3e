// The data viewer pane on real images: a fragmented file's bytes in file
// order, its runs, its information fields, and the preview of a picture
// found by content; every read on the pane's worker, none while hidden. The
// image is only ever opened for reading.
#include <gtest/gtest.h>

#include <QImage>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <memory>

#include "analysis/Analysis.h"
#include "analysis/AnalysisState.h"
#include "device/LocalComputer.h"
#include "device/Volume.h"
#include "signatures/FileTypeDatabase.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/explorer/FileInformationDlg.h"
#include "ui/viewer/DataInfoView.h"
#include "ui/viewer/DataSectorsListView.h"
#include "ui/viewer/HexEditorCtrl.h"
#include "ui/viewer/HexViewerPane.h"
#include "ui/viewer/ObjectInformation.h"
#include "ui/viewer/PreviewView.h"

namespace vx {
namespace {

using test::MustRun;
using test::Quote;

// Visits every record in the volume's collection, skipping volume nodes and records without a
// name, and compares the name by content. A later match overwrites an earlier one, so the last
// matching record is returned, or nullptr when none matches.
const FoundObject* FindByName(const CVolume& volume, const std::string& name) {
    const FoundObject* found = nullptr;
    volume.collection.Visit([&](const FoundObject& r) {
        if (!r.IsVolumeNode() && r.name && name == r.name) found = &r;
    });
    return found;
}

// Each test gets its own ScopedConfig and TempDir, both built before the test body runs and
// destroyed after it, so image files and settings never carry over from one test to the next.
class DataViewerTest : public ::testing::Test {
protected:
    test::ScopedConfig config_;
    test::TempDir dir_;
};

// With one sector per cluster, six 1024-byte files are copied in a row, then h2 and h4 are
// deleted. That leaves two 1024-byte gaps, and big.bin, copied last, fills them before it
// continues after h6, so the file ends up in at least three runs.
TEST_F(DataViewerTest, FragmentedFileShowsItsTrueBytesAfterTheFirstFragment) {
    const std::string image = dir_ / "frag.img", chunk = dir_ / "chunk", big = dir_ / "big.bin";
    // -C creates the image file itself; the trailing 2048 is the filesystem's block count.
    MustRun("mkfs.fat -C -s 1 " + Quote(image) + " 2048 >/dev/null");
    test::WriteFile(chunk, test::RandomBytes(1024, 5));
    test::WriteFile(big, test::RandomBytes(300000, 6));
    const std::string i = "-i " + Quote(image) + " ";
    std::string script;
    for (int n = 1; n <= 6; ++n)
        script += test::Mtools("mcopy " + i + Quote(chunk) + " ::/h" + std::to_string(n)) + "; ";
    script += test::Mtools("mdel " + i + "::/h2 ::/h4") + "; ";
    script += test::Mtools("mcopy " + i + Quote(big) + " ::/big.bin");
    // With set -e the shell stops at the first mtools command that fails, instead of going on with
    // a half-built image.
    MustRun("set -e; " + script);

    // The watch starts before the image is opened, so the ReadOnly() check at the end covers the
    // analysis and the pane as well as the volume.
    test::SourceWatch watch(image);
    std::unique_ptr<CVolume> volume = Computer().OpenSource(image);
    ASSERT_TRUE(volume);
    volume->ParseBootSector();
    // The running flag is set only around the synchronous analysis call and cleared right after
    // it, before any viewer work starts.
    TheAnalysisState().running = 1;
    AnalyseFileSystem(*volume);
    TheAnalysisState().running = 0;
    const FoundObject* object = FindByName(*volume, "big.bin");
    ASSERT_TRUE(object);

    CHexViewer_Pane pane;
    pane.resize(1200, 500);
    pane.show();
    // The pane is already shown at this point, so ShowObject starts its reads at once; the
    // hidden-pane case is covered by AHiddenViewerReadsNothingUntilShown.
    pane.ShowObject(volume.get(), object);
    ASSERT_TRUE(test::WaitUntil([&] { return pane.Loaded(); }, 10000));
    EXPECT_GE(pane.RunList()->topLevelItemCount(), 3);  // two holes, then the rest
    CHexEditorCtrl2* hex = pane.HexView();
    // DataSize is the file's logical length, not its cluster-rounded size on disk.
    ASSERT_EQ(hex->DataSize(), 300000u);
    EXPECT_TRUE(hex->IsReadOnly());

    // The first fragment is one 1024-byte hole; look well past it.
    const std::string original = test::ReadFile(big);
    for (uint64_t line : {uint64_t(0), uint64_t(64), uint64_t(100), uint64_t(5000), uint64_t(300000 / 16 - 1)}) {
        QString want = QStringLiteral("%1 ").arg(line * 16, 8, 16, QLatin1Char('0')).toUpper();
        for (int b = 0; b < 16; ++b) {
            if (b == 8) want += ' ';
            // The cast to uint8_t keeps bytes of 0x80 and above from formatting as negative
            // numbers.
            want += QStringLiteral(" %1").arg(uint8_t(original[line * 16 + b]), 2, 16, QLatin1Char('0')).toUpper();
        }
        // Lines off the screen arrive from the worker.
        EXPECT_TRUE(test::WaitUntil([&] { return hex->LineText(line).startsWith(want); }, 10000))
            << "line " << line << ": " << hex->LineText(line).toStdString();
    }
    // Ctrl+End and reading the whole view page by page gives the file.
    hex->setFocus();
    // Ctrl+End moves to the last byte, so End() is the size minus one, 299999.
    QTest::keyClick(hex, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(hex->End(), 299999);
    std::string all(300000, '\0');
    // The read is retried until it returns all 300000 bytes, because pages not yet fetched by the
    // worker may come back short.
    ASSERT_TRUE(test::WaitUntil(
        [&] { return hex->Source()->Read(0, reinterpret_cast<uint8_t*>(all.data()), all.size()) == all.size(); }, 10000));
    EXPECT_TRUE(all == original);
    // Typing changes nothing: the pane is read-only.
    QTest::keyClicks(hex, "00");
    uint8_t last = 0;
    hex->Source()->Read(299999, &last, 1);
    EXPECT_EQ(last, uint8_t(original.back()));

    EXPECT_EQ(pane.InfoView()->Value("Size:"), "300000");
    // The expected value uses the same SizeOnDisk rounding as the pane, with the volume's own
    // cluster size.
    EXPECT_EQ(pane.InfoView()->Value("Size on disk:"), QString::number(SizeOnDisk(300000, volume->bytesPerCluster)));
    EXPECT_EQ(pane.InfoView()->Value("Status:"), "Live");
    // Switching to the preview page starts a new load, so the test waits for Loaded() again before
    // it checks the preview.
    pane.Pages()->setCurrentWidget(pane.PreviewView());
    ASSERT_TRUE(test::WaitUntil([&] { return pane.Loaded(); }, 10000));
    EXPECT_EQ(pane.PreviewView()->Current().kind, Preview::Kind::None);  // random bytes
    // The pane is cleared before the volume is destroyed, because the object it shows points into
    // that volume's collection.
    pane.ShowObject(nullptr, nullptr);
    volume.reset();
    EXPECT_TRUE(watch.ReadOnly());
}

// The picture is written into a FAT32 image, and then the image is formatted again. The directory
// entries are gone, so only a sector scan can find the PNG by its content.
TEST_F(DataViewerTest, PreviewOfAPictureFoundByContent) {
    FileTypes().LoadDatabase();
    const std::string image = dir_ / "lost.img", png = dir_ / "PICTURE.PNG";
    QImage picture(80, 40, QImage::Format_RGB32);
    // Pixel (x, y) gets colour (3x, 6y, 128), which stays within 255 up to (237, 234). Pixel (10,
    // 5) is therefore (30, 30, 128), checked below.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x) picture.setPixel(x, y, qRgb(x * 3, y * 6, 128));
    ASSERT_TRUE(picture.save(QString::fromStdString(png), "PNG"));
    test::MakeFatImage(image, "-F 32 -s 1", 40960, {{png, "/PICTURE.PNG"}});
    MustRun("mkfs.fat -F 32 -s 1 " + Quote(image) + " >/dev/null");  // formatted again: only the data is left

    test::SourceWatch watch(image);
    std::unique_ptr<CVolume> volume = Computer().OpenSource(image);
    ASSERT_TRUE(volume);
    volume->ParseBootSector();
    TheAnalysisState().running = 1;
    // AnalyseSectors scans the data area itself rather than the file system, which no longer lists
    // the file.
    AnalyseSectors(*volume);
    TheAnalysisState().running = 0;
    const FoundObject* lost = nullptr;
    volume->collection.Visit([&](const FoundObject& r) {
        if (!r.IsVolumeNode() && r.IsFoundByContent() && r.type == 88) lost = &r;
    });
    ASSERT_TRUE(lost) << "the PNG was not found by content";

    CHexViewer_Pane pane;
    pane.resize(1200, 500);
    pane.show();
    pane.ShowObject(volume.get(), lost);
    // The preview page is made current before the wait, so Loaded() covers the picture's decoding.
    pane.Pages()->setCurrentWidget(pane.PreviewView());
    ASSERT_TRUE(test::WaitUntil([&] { return pane.Loaded(); }, 10000));
    const Preview& preview = pane.PreviewView()->Current();
    ASSERT_EQ(preview.kind, Preview::Kind::Image);
    EXPECT_EQ(preview.image.size(), QSize(80, 40));
    EXPECT_EQ(preview.image.pixel(10, 5), qRgb(30, 30, 128));
    // The first hex line begins with the PNG signature's first four bytes, read from the recovered
    // run.
    EXPECT_TRUE(test::WaitUntil([&] { return pane.HexView()->LineText(0).startsWith("00000000  89 50 4E 47"); }, 10000));
    pane.ShowObject(nullptr, nullptr);
    volume.reset();
    EXPECT_TRUE(watch.ReadOnly());
}

// A card with one text file, analysed; its reads counted (and slowed on
// demand) from then on.
class ViewerReadsTest : public DataViewerTest {
protected:
    void SetUp() override {
        const std::string text = dir_ / "notes.txt";
        content_ = std::string(100000, 'x');
        for (size_t i = 0; i < content_.size(); i += 50) content_.replace(i, 12, "line " + std::to_string(100000 + i) + "\n");
        test::WriteFile(text, content_);
        test::WriteFile(dir_ / "other.txt", "the other file\n");
        // FAT16 with four sectors per cluster; both files go in the root folder.
        test::MakeFatImage(image_, "-F 16 -s 4", 16384, {{text, "/notes.txt"}, {dir_ / "other.txt", "/other.txt"}});
        slow_ = std::make_unique<test::ScopedSlowReads>(image_);
        volume_ = Computer().OpenSource(image_);
        ASSERT_TRUE(volume_);
        volume_->ParseBootSector();
        TheAnalysisState().running = 1;
        AnalyseFileSystem(*volume_);
        TheAnalysisState().running = 0;
        object_ = FindByName(*volume_, "notes.txt");
        other_ = FindByName(*volume_, "other.txt");
        ASSERT_TRUE(object_ && other_);
        slow_->Restart();  // the analysis read on this thread; the viewer may not
    }
    // Held reads are released first so the worker can finish. The pane is destroyed before the
    // volume it points into, and the slow-read hook goes last.
    void TearDown() override {
        slow_->Release();
        pane_.reset();  // waits for its worker
        volume_.reset();
        slow_.reset();
    }
    // The hex view's first line as the file's bytes give it.
    QString FirstLine() const {
        QString line = "00000000 ";
        for (int b = 0; b < 16; ++b) line += QStringLiteral("%1 %2").arg(b == 8 ? " " : "").arg(uint8_t(content_[b]), 2, 16, QLatin1Char('0')).toUpper();
        return line;
    }
    // Whether an event posted now is handled by the event loop within the bound.
    static bool EventLoopFree() {
        // A zero-delay single shot runs only when the event loop processes events. If it runs
        // within one second, the user-interface thread was not blocked.
        bool ran = false;
        QTimer::singleShot(0, [&ran] { ran = true; });
        return test::WaitUntil([&] { return ran; }, 1000);
    }

    std::string image_ = dir_ / "card.img";
    std::string content_;
    std::unique_ptr<test::ScopedSlowReads> slow_;
    std::unique_ptr<CVolume> volume_;
    const FoundObject* object_ = nullptr;
    const FoundObject* other_ = nullptr;
    std::unique_ptr<CHexViewer_Pane> pane_ = std::make_unique<CHexViewer_Pane>();
};

// While each read is held, the pane must keep the event loop responsive and show placeholders.
// Once reads are released, the data must have been read off the user-interface thread.
TEST_F(ViewerReadsTest, ASlowSourceIsReadOnTheWorkerWhileTheWindowStaysFree) {
    pane_->resize(1200, 500);
    pane_->show();
    pane_->Pages()->setCurrentWidget(pane_->PreviewView());
    slow_->Hold();  // each read now takes two seconds, or until released
    pane_->ShowObject(volume_.get(), object_);
    // A positive waiting() count means a read is blocked inside the slow source.
    ASSERT_TRUE(test::WaitUntil([&] { return slow_->waiting() > 0; }, 5000)) << "nothing was read";
    // A read is pending, and the event loop still handles what is posted to it.
    EXPECT_TRUE(EventLoopFree());
    EXPECT_TRUE(pane_->PreviewView()->Reading());
    // Bytes not yet read are drawn as "..".
    EXPECT_TRUE(pane_->HexView()->LineText(0).startsWith("00000000  .. .. .. ..")) << pane_->HexView()->LineText(0).toStdString();
    slow_->Release();
    ASSERT_TRUE(test::WaitUntil([&] { return pane_->Loaded(); }, 20000));
    EXPECT_GT(slow_->reads(), 0u);
    EXPECT_FALSE(slow_->ReadOnThisThread()) << "a read ran on the user-interface thread";
    EXPECT_TRUE(pane_->HexView()->LineText(0).startsWith(FirstLine())) << pane_->HexView()->LineText(0).toStdString();
    EXPECT_EQ(pane_->PreviewView()->Current().kind, Preview::Kind::Text);
    EXPECT_TRUE(pane_->PreviewView()->Current().text.startsWith("line 100000"));
    EXPECT_GE(pane_->RunList()->topLevelItemCount(), 1);
    // Once loaded, the first row of the run list is a real run, not the "Reading..." placeholder.
    EXPECT_NE(pane_->RunList()->topLevelItem(0)->text(0), "Reading...");
}

// The reads of an object no longer shown never reach the pane.
TEST_F(ViewerReadsTest, ANewerSelectionSupersedesTheReadsOfTheOlder) {
    // The first file's reads are held while the selection moves on to the other file.
    pane_->resize(1200, 500);
    pane_->show();
    pane_->Pages()->setCurrentWidget(pane_->PreviewView());
    slow_->Hold();
    pane_->ShowObject(volume_.get(), object_);
    ASSERT_TRUE(test::WaitUntil([&] { return slow_->waiting() > 0; }, 5000)) << "nothing was read";
    // The hex page for the other file: the first file's preview, still being
    // read, must not show up on the preview page.
    pane_->Pages()->setCurrentWidget(pane_->HexView());
    // This selection comes while the first file's preview read is still blocked.
    pane_->ShowObject(volume_.get(), other_);
    slow_->Release();
    ASSERT_TRUE(test::WaitUntil([&] { return pane_->Loaded(); }, 20000));
    // All held reads of the first file have returned before the preview is checked.
    EXPECT_TRUE(test::WaitUntil([&] { return slow_->waiting() == 0; }, 5000));
    EXPECT_TRUE(EventLoopFree());  // what the first file's reads sent has arrived by now
    // The hex page is current, so the other file's preview has not been loaded yet, and the first
    // file's late result must not have filled it.
    EXPECT_EQ(pane_->PreviewView()->Current().kind, Preview::Kind::None);
    pane_->Pages()->setCurrentWidget(pane_->PreviewView());
    ASSERT_TRUE(test::WaitUntil([&] { return pane_->Loaded(); }, 20000));
    EXPECT_EQ(pane_->PreviewView()->Current().text, "the other file\n");
    // The bytes 74 68 65 20 are "the " in ASCII.
    EXPECT_TRUE(pane_->HexView()->LineText(0).startsWith("00000000  74 68 65 20")) << pane_->HexView()->LineText(0).toStdString();
    // 15 bytes is the length of "the other file\n".
    EXPECT_EQ(pane_->HexView()->DataSize(), 15u);
}

// The pane is never shown before ShowObject, so neither selection may read the source; showing the
// pane starts the reads of the latest selection.
TEST_F(ViewerReadsTest, AHiddenViewerReadsNothingUntilShown) {
    pane_->resize(1200, 500);
    pane_->Pages()->setCurrentWidget(pane_->PreviewView());
    pane_->ShowObject(volume_.get(), object_);
    EXPECT_TRUE(EventLoopFree());
    EXPECT_EQ(slow_->reads(), 0u) << "the hidden viewer read the source";
    // A newer selection while hidden supersedes the older one, still unread.
    pane_->ShowObject(nullptr, nullptr);
    pane_->ShowObject(volume_.get(), object_);
    EXPECT_TRUE(EventLoopFree());
    EXPECT_EQ(slow_->reads(), 0u);
    pane_->show();
    ASSERT_TRUE(test::WaitUntil([&] { return pane_->Loaded(); }, 20000));
    EXPECT_GT(slow_->reads(), 0u);
    EXPECT_FALSE(slow_->ReadOnThisThread());
    EXPECT_TRUE(pane_->HexView()->LineText(0).startsWith(FirstLine())) << pane_->HexView()->LineText(0).toStdString();
    EXPECT_EQ(pane_->PreviewView()->Current().kind, Preview::Kind::Text);
}

// The text must be taken from its bytes alone. A BOM is stripped, UTF-16LE is found even without a
// BOM, and bytes that are not valid UTF-8 fall back to cp1252 (0xE9 becomes é, 0x80 becomes €).
// The binary case holds a zero byte and control bytes and gives no preview.
TEST(Preview, TextIsGuessedFromItsBytes) {
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* text;  // null: no preview
    };
    const Case cases[] = {
        {"ascii", "hello world\r\n", "hello world\r\n"},
        {"utf-8", "gr\xC3\xBC\xC3\x9F" "e", "gr\u00FC\u00DF" "e"},
        {"utf-8 bom", "\xEF\xBB\xBFok", "ok"},
        {"utf-16le bom", QByteArray("\xFF\xFEh\0i\0", 6), "hi"},
        {"utf-16le plain", QByteArray("t\0e\0x\0t\0", 8), "text"},
        {"utf-16be bom", QByteArray("\xFE\xFF\0h\0i", 6), "hi"},
        {"cp1252", "caf\xE9 \x80", "caf\u00E9 \u20AC"},
        {"binary", QByteArray("\x01\x02\x03\x00\x05\x06\x07\x08", 8), nullptr},
    };
    for (const Case& c : cases) {
        const Preview p = MakePreview(c.bytes);
        if (!c.text) {
            EXPECT_EQ(p.kind, Preview::Kind::None) << c.name;
            continue;
        }
        EXPECT_EQ(p.kind, Preview::Kind::Text) << c.name;
        EXPECT_EQ(p.text, QString::fromUtf8(c.text)) << c.name;
    }
    // Only the first 64 KiB are shown.
    EXPECT_EQ(GuessText(QByteArray(200000, 'a')).size(), 65536);
}

// A deleted folder shows 0 for offset, size and size on disk, even though start and size are set,
// and its ids appear only in the debug field. For files, size on disk rounds up to whole 4096-byte
// clusters: 1000 gives 4096 and 8192 stays 8192.
TEST(ObjectInformation, FieldsOfFoldersAndSizesOnDisk) {
    CVolume volume(VolumeKind::Image, kDriveImage);
    volume.bytesPerCluster = 4096;
    FoundObject folder;
    folder.flags = object_flag::Folder | object_flag::Deleted;
    folder.name = "OLD";
    folder.start = 12345;
    folder.size = 777;
    folder.id = 7;
    folder.parent = 3;
    ObjectInformation info = DescribeObject(volume, folder);
    // The lambda captures info by reference, so it reads the new rows each time info is reassigned
    // below.
    auto value = [&](const char* label) {
        for (const auto& [l, v] : info.rows)
            if (l == label) return v;
        return QString("(none)");
    };
    EXPECT_EQ(value("Status:"), "Deleted");
    EXPECT_EQ(value("Type:"), "Folder");
    EXPECT_EQ(value("Offset:"), "0");
    EXPECT_EQ(value("Size:"), "0");
    EXPECT_EQ(value("Size on disk:"), "0");
    EXPECT_EQ(value("Id:"), "(none)");  // internal ids stay in the debug field
    EXPECT_EQ(value("Parent Id:"), "(none)");
    EXPECT_EQ(info.debug, "Id: 7, Parent Id: 3");
    EXPECT_EQ(value("Created time:"), "unknown");
    FoundObject file;
    file.name = "a.txt";
    file.size = 1000;
    info = DescribeObject(volume, file);
    EXPECT_EQ(value("Size on disk:"), "4096");
    file.size = 8192;
    info = DescribeObject(volume, file);
    EXPECT_EQ(value("Size on disk:"), "8192");
    EXPECT_EQ(value("Status:"), "Live");
}

// File Information names a picture's format by its signature whether the
// file kept its name or was found by content, and shows no internal ids.
TEST(FileInformation, AJpegShowsItsFormatsSignatureAndNoIds) {
    // Three cases: a live name, a deleted name whose first character is replaced, and a nameless
    // record known only by its type id. In each, no label may contain "Id" and no value may be the
    // id 41, and the Signature row must equal the JPEG type's display name.
    FileTypes().EnsureLoaded();
    const FileType* jpeg = FileTypes().FindByExtension("JPG");
    ASSERT_NE(jpeg, nullptr);
    CVolume volume(VolumeKind::Image, kDriveImage);
    volume.bytesPerCluster = 4096;
    struct Case { const char* what; const char* name; uint16_t flags; int32_t type; } cases[] = {
        {"live, named", "DSC_0001.JPG", 0, 0},
        {"deleted, named", "_SC_0002.JPG", object_flag::Deleted, 0},
        {"found by content", nullptr, object_flag::FoundByContent, jpeg->Id()},
    };
    for (const Case& c : cases) {
        FoundObject file;
        file.name = c.name;
        file.flags = c.flags;
        file.type = c.type;
        file.size = 5000;
        file.id = 41;
        file.parent = 5;
        QString signature = "(none)";
        for (const auto& [label, value] : CFileInformationViewDlg::Rows(volume, file)) {
            EXPECT_FALSE(label.contains("Id")) << c.what << ": " << label.toStdString();
            EXPECT_FALSE(value == "41") << c.what << ": " << label.toStdString();
            if (label == "Signature:") signature = value;
        }
        EXPECT_EQ(signature.toStdString(), jpeg->DisplayName()) << c.what;
    }
}

}  // namespace
}  // namespace vx
