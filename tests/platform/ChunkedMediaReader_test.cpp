// The chunk-cached, two-handle reader of Expert Witness images: every read
// pattern (scattered small reads, reads in order of several sizes, reads
// across the end, several threads at once) gives the raw image's bytes, and
// the container files stay as they were. A handle that fails gives an error,
// not stale bytes, and a later read tries again.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>

#include "platform/ChunkedMediaReader.h"
#include "platform/ImageContainers.h"
#include "tests/support/TestSupport.h"

namespace vx {
namespace {

using test::Quote;

class ExpertWitnessReads : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!test::HaveTool("ewfacquire")) return;
        dir_ = new test::TempDir;
        // Text that inflates and random bytes that are stored as they are,
        // in pieces that do not line up with the 32 KiB chunks, and a last chunk
        // that is not whole.
        std::string media;
        for (uint32_t i = 0; media.size() < (6u << 20) + 3 * 512; ++i) {
            if (i % 2) {
                media += test::RandomBytes(50000 + i * 13, i);
            } else {
                for (int line = 0; line < 900; ++line) media += "line " + std::to_string(line * 31 + i) + " of text\n";
            }
        }
        media.resize((6u << 20) + 3 * 512);
        raw_ = media;
        test::WriteFile(*dir_ / "lab.raw", media);
        test::MustRun("cd " + Quote(dir_->path()) +
                      " && ewfacquire -u -q -t lab -c deflate:fast -f encase6 lab.raw >/dev/null 2>&1");
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        if (!dir_) GTEST_SKIP() << "ewfacquire is not installed";
    }
    static std::unique_ptr<ISectorReader> Open() {
        std::string error;
        std::unique_ptr<ISectorReader> reader = OpenContainerSectorReader(*dir_ / "lab.E01", &error);
        EXPECT_TRUE(reader) << error;
        return reader;
    }
    // Reads `length` at `position` and compares with the raw image.
    static void Check(ISectorReader& reader, uint64_t position, size_t length) {
        std::string got(length, '\xEE');
        const int64_t n = reader.ReadAt(got.data(), length, position);
        const size_t want = position >= raw_.size() ? 0 : std::min<size_t>(length, raw_.size() - position);
        ASSERT_EQ(n, int64_t(want)) << "at " << position << " length " << length;
        ASSERT_EQ(got.substr(0, want), raw_.substr(std::min<size_t>(position, raw_.size()), want))
            << "at " << position << " length " << length;
    }
    static test::TempDir* dir_;
    static std::string raw_;
};

test::TempDir* ExpertWitnessReads::dir_ = nullptr;
std::string ExpertWitnessReads::raw_;

TEST_F(ExpertWitnessReads, EveryPatternReadsTheRawBytesAndLeavesTheContainerAsItWas) {
    const std::string before = test::Sha256File(*dir_ / "lab.E01");
    std::unique_ptr<ISectorReader> reader = Open();
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->Size(), raw_.size());
    EXPECT_STREQ(reader->ContainerKind(), "E01");
    EXPECT_EQ(reader->StoredHash().rfind("MD5 ", 0), 0u);

    std::mt19937 random(7);
    for (int i = 0; i < 300; ++i)
        Check(*reader, random() % (raw_.size() + 1000), size_t(1 + random() % 70000));
    for (size_t piece : {size_t(512), size_t(4096), size_t(100000), size_t(2) << 20})
        for (uint64_t at = 1234; at < raw_.size(); at += piece) Check(*reader, at, piece);
    Check(*reader, raw_.size() - 5, 4096);
    Check(*reader, raw_.size(), 512);
    Check(*reader, 0, raw_.size() + 4096);

    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < 4; ++t)
        threads.emplace_back([&reader, t] {
            std::mt19937 mine(t);
            for (int i = 0; i < 40; ++i) {
                const uint64_t at = t % 2 ? mine() % raw_.size() : uint64_t(i) * 150000 % raw_.size();
                Check(*reader, at, t % 2 ? size_t(1 + mine() % 9000) : size_t(300000));
            }
        });
    for (std::thread& t : threads) t.join();
    reader.reset();
    EXPECT_EQ(test::Sha256File(*dir_ / "lab.E01"), before);
}

// Media in memory behind a handle that fails on a chosen range.
struct Media {
    std::string bytes = test::RandomBytes(1 << 20, 3);
    std::atomic<uint64_t> badFrom{~uint64_t(0)};
    std::atomic<int> handles{0};
};

class CMemoryHandle final : public IMediaHandle {
public:
    explicit CMemoryHandle(Media& media) : media_(media) { ++media_.handles; }
    int64_t Read(uint8_t* out, size_t n, uint64_t at) override {
        if (at >= media_.bytes.size()) return 0;
        n = std::min<size_t>(n, media_.bytes.size() - at);
        if (at + n > media_.badFrom) return -1;
        std::memcpy(out, media_.bytes.data() + at, n);
        return int64_t(n);
    }

private:
    Media& media_;
};

TEST(ChunkedMediaReader, AFailedChunkIsAnErrorAndIsReadAgainLater) {
    Media media;
    const uint64_t size = media.bytes.size();
    for (bool withHelper : {true, false}) {
        auto reader = MakeChunkedMediaReader(
            std::make_unique<CMemoryHandle>(media),
            [&]() -> std::unique_ptr<IMediaHandle> {
                if (!withHelper) return nullptr;
                return std::make_unique<CMemoryHandle>(media);
            },
            {size, 32768, "E01", ""});
        std::string out(300000, '\0');
        // In order, so the helper decodes ahead into what then fails.
        ASSERT_EQ(reader->ReadAt(out.data(), 100000, 0), 100000);
        media.badFrom = 250000;
        int error = 0;
        EXPECT_EQ(reader->ReadAt(out.data(), out.size(), 100000, &error), -1);
        EXPECT_EQ(error, EIO);
        media.badFrom = ~uint64_t(0);
        ASSERT_EQ(reader->ReadAt(out.data(), out.size(), 100000), int64_t(out.size()));
        EXPECT_EQ(out, media.bytes.substr(100000, out.size()));
        ASSERT_EQ(reader->ReadAt(out.data(), out.size(), size - 1000), 1000);
        EXPECT_EQ(out.substr(0, 1000), media.bytes.substr(size - 1000));
    }
    EXPECT_EQ(media.handles, 3) << "one helper handle where one could be opened";
}

}  // namespace
}  // namespace vx
