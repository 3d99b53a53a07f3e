// The settings record, its checksum, and its store in the registry database.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "common/Bytes.h"
#include "platform/Paths.h"
#include "settings/ProgramSettings.h"
#include "settings/Registry.h"
#include "tests/support/TestSupport.h"

namespace vx {
namespace {

namespace so = settings_offset;
using test::ScopedConfig;

// Reads the stored settings value from the current-user program key. A failed query is recorded as
// a test failure, but the function still returns the value, which may be empty, and callers index
// its data directly.
RegValue StoredSettings() {
    RegValue v;
    EXPECT_TRUE(CRegistry::Instance().QueryValue(RegHive::CurrentUser, kProgramKey, "Settings", v));
    return v;
}

TEST(ProgramSettings, DefaultsAreWrittenWithAValidChecksum) {
    ScopedConfig config;
    // Deleting the program key first means the load finds nothing stored, so it returns 0 and
    // takes the defaults path.
    CRegistry::Instance().DeleteKey(RegHive::CurrentUser, kProgramKey);
    ProgramSettings s;
    EXPECT_EQ(s.LoadSettings(), 0);  // nothing stored yet
    EXPECT_EQ(s.RetryAttempts(), 10u);
    EXPECT_EQ(s.Word(so::MaximumLogFileSize), 10240u);
    EXPECT_EQ(s.Word(so::ScanWorkerCount), 1u);
    EXPECT_EQ(s.Word(104), 5400u);
    EXPECT_EQ(s.DestinationFolder(), JoinPath(HomeFolder(), "Recovered Files"));
    EXPECT_EQ(s.LogFileName(), JoinPath(ConfigFolder(), "Vornex.log"));
    EXPECT_EQ(s.Text(so::WildcardText, 260), "*.*");
    // The first load, finding no value, writes the defaults back as a binary value exactly
    // kSettingsSize bytes long.
    RegValue v = StoredSettings();
    EXPECT_EQ(v.type, REG_BINARY);
    ASSERT_EQ(v.data.size(), kSettingsSize);
    // A fresh object loading the same value gets 1, which shows the defaults were written with a
    // checksum that verifies.
    ProgramSettings again;
    EXPECT_EQ(again.LoadSettings(), 1);  // the defaults load as stored
    EXPECT_EQ(again.Word(so::StartupPending), 1u);
}

TEST(ProgramSettings, WrongChecksumIsReplacedByDefaultsAndWrittenBack) {
    ScopedConfig config;
    ProgramSettings s;
    s.LoadSettings();
    // Changing a field makes the save really write, so a record with a valid checksum is in the
    // store before it is damaged.
    s.SetWord(so::RetryAttempts, 3);
    ASSERT_EQ(s.SaveSettingsIfChanged(), 1);
    RegValue v = StoredSettings();
    v.data[176] = 99;  // corrupt a field without fixing the checksum
    // Writes the damaged bytes straight through the registry, so nothing recomputes the checksum.
    ASSERT_TRUE(CRegistry::Instance().SetValue(RegHive::CurrentUser, kProgramKey, "Settings", REG_BINARY,
                                               v.data.data(), v.data.size()));
    ProgramSettings loaded;
    // The checksum no longer matches, so the load returns 0 and falls back to the defaults:
    // RetryAttempts reads 10, not the saved 3 or the planted 99.
    EXPECT_EQ(loaded.LoadSettings(), 0);
    EXPECT_EQ(loaded.RetryAttempts(), 10u);
    // The defaults are also written back: the word at 176, which RetryAttempts reads, holds 10
    // again, and the word at 0 equals the checksum this object computes.
    RegValue rewritten = StoredSettings();
    EXPECT_EQ(le32(rewritten.data, 176), 10u);
    EXPECT_EQ(le32(rewritten.data, 0), loaded.ComputeChecksum());
}

TEST(ProgramSettings, IdleSaveWritesOnlyAfterAChange) {
    ScopedConfig config;
    ProgramSettings s;
    s.LoadSettings();
    // Right after a load nothing has changed, so the save returns 0 and writes nothing. After
    // SetFlag it writes once and returns 1, and a second call with no new change returns 0 again.
    EXPECT_EQ(s.SaveSettingsIfChanged(), 0);
    s.SetFlag(so::KeepFolderStructure, true);
    EXPECT_EQ(s.SaveSettingsIfChanged(), 1);
    EXPECT_EQ(s.SaveSettingsIfChanged(), 0);
    // A separate object sees the flag, so the write reached the store with a checksum that
    // verifies.
    ProgramSettings loaded;
    EXPECT_EQ(loaded.LoadSettings(), 1);
    EXPECT_TRUE(loaded.Flag(so::KeepFolderStructure));
}

TEST(ProgramSettings, ShortValueIsCheckedAsIfPadded) {
    ScopedConfig config;
    // The 200-byte value is shorter than kSettingsSize, and the load checks it as if the tail were
    // zeros. With only the word at 176 set to 4, a stored checksum of 4 is accepted.
    std::vector<uint8_t> value(200, 0);
    put32(&value[176], 4);
    put32(&value[0], 4);  // checksum of the padded record
    ASSERT_TRUE(CRegistry::Instance().SetValue(RegHive::CurrentUser, kProgramKey, "Settings", REG_BINARY,
                                               value.data(), value.size()));
    ProgramSettings s;
    // The short value is kept rather than replaced by defaults, so any field stored as zero reads
    // 0: MaximumLogFileSize gives 0, not the default 10240.
    EXPECT_EQ(s.LoadSettings(), 1);
    EXPECT_EQ(s.RetryAttempts(), 4u);
    EXPECT_EQ(s.Word(so::MaximumLogFileSize), 0u);
}

TEST(ProgramSettings, SignatureFileAssociation) {
    ScopedConfig config;
    RegValue v;
    CRegistry& reg = CRegistry::Instance();
    ASSERT_TRUE(reg.QueryValue(RegHive::ClassesRoot, ".filesig", "", v));
    EXPECT_EQ(RegValueText(v), "Vornex.FileSignature");
    // The open command quotes the program path and passes "/addsig %1" as one quoted argument.
    ASSERT_TRUE(reg.QueryValue(RegHive::ClassesRoot, "Vornex.FileSignature\\shell\\open\\command", "", v));
    EXPECT_EQ(RegValueText(v), "\"" + ProgramPath() + "\" \"/addsig %1\"");
    // The text's byte count must be even and its last byte must be zero.
    EXPECT_EQ(v.data.size() % 2, 0u);
    EXPECT_EQ(v.data[v.data.size() - 1], 0);  // written with its terminating zero
}

TEST(ProgramSettings, FilterRecordIsStoredOnFirstLoad) {
    ScopedConfig config;
    uint8_t filter[kFilterSize] = {};
    filter[0] = 7;
    // With no filter stored, LoadFilter returns 1 and stores the record passed in. A second load
    // into a zeroed buffer therefore reads back the 7 at byte 0.
    EXPECT_EQ(LoadFilter(filter), 1);
    uint8_t loaded[kFilterSize] = {};
    EXPECT_EQ(LoadFilter(loaded), 1);
    EXPECT_EQ(loaded[0], 7);
}

// A child process saves the record in a loop, each time with new contents,
// and is killed in the middle; the store must still hold one whole record.
TEST(Registry, SurvivesAKillDuringSaves) {
    ScopedConfig config;
    std::string path = CRegistry::Instance().Path();
    for (int round = 0; round < 3; ++round) {
        CRegistry::UseDatabase(path);  // no open connection crosses the fork
        pid_t child = fork();
        ASSERT_GE(child, 0);
        // The child never leaves this loop. On step i it writes i into every word from offset
        // 17784 to the end and into RetryAttempts, so in a whole record the last word equals
        // RetryAttempts.
        if (child == 0) {
            CRegistry::UseDatabase(path);
            ProgramSettings s;
            for (uint32_t i = 1;; ++i) {
                for (size_t off = 17784; off < kSettingsSize; off += 4) s.SetWord(off, i);
                s.SetWord(so::RetryAttempts, i);
                s.SaveSettingsIfChanged();
            }
        }
        // The wait grows by 70 ms each round (150, 220, 290 ms), so the kill lands at a different
        // point in the save loop each time.
        std::this_thread::sleep_for(std::chrono::milliseconds(150 + 70 * round));
        kill(child, SIGKILL);
        int status;
        waitpid(child, &status, 0);
        // After the child is reaped, the parent reopens the database so it reads whatever the
        // killed process left.
        CRegistry::UseDatabase(path);
        ProgramSettings s;
        // A result of 1 means the stored checksum verified, so the record left behind is not torn.
        ASSERT_EQ(s.LoadSettings(), 1) << "round " << round;
        uint32_t n = s.RetryAttempts();
        // A nonzero count shows that at least one save finished before the kill.
        EXPECT_GT(n, 0u);
        EXPECT_EQ(s.Word(kSettingsSize - 4), n);  // one whole record, not a mix
    }
}

TEST(Registry, KeysValuesAndSubKeys) {
    ScopedConfig config;
    CRegistry& reg = CRegistry::Instance();
    const std::string base = std::string(kProgramKey) + "\\File Types";
    // Writing a value under A, and a string under B, brings those keys into being without a
    // separate create call.
    ASSERT_TRUE(reg.SetValue(RegHive::CurrentUser, base + "\\A", "x", REG_BINARY, "\x01\x02", 2));
    ASSERT_TRUE(reg.SetString(RegHive::CurrentUser, base + "\\B", "", "b"));
    // Key paths compare without regard to case: "FILE TYPES\\a" finds the key written as "File
    // Types\\A". The value name "X" below likewise finds "x".
    EXPECT_TRUE(reg.KeyExists(RegHive::CurrentUser, std::string(kProgramKey) + "\\FILE TYPES\\a"));
    // SubKeys lists only the direct children, by the spelling they were written with.
    EXPECT_EQ(reg.SubKeys(RegHive::CurrentUser, base), (std::vector<std::string>{"A", "B"}));
    RegValue v;
    ASSERT_TRUE(reg.QueryValue(RegHive::CurrentUser, base + "\\a", "X", v));
    EXPECT_EQ(v.data, (std::vector<uint8_t>{1, 2}));
    // Each hive is its own namespace, so the same path under ClassesRoot does not exist.
    EXPECT_FALSE(reg.KeyExists(RegHive::ClassesRoot, base));
    // DeleteKey returns 1 and removes the whole subtree, values included, but the program key
    // above it stays.
    EXPECT_EQ(reg.DeleteKey(RegHive::CurrentUser, base), 1);
    EXPECT_FALSE(reg.KeyExists(RegHive::CurrentUser, base + "\\A"));
    EXPECT_FALSE(reg.QueryValue(RegHive::CurrentUser, base + "\\A", "x", v));
    EXPECT_TRUE(reg.KeyExists(RegHive::CurrentUser, kProgramKey));
}

}  // namespace
}  // namespace vx
