// The file-type database: the built-in table, lookups, matching, and the
// registry as its store.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>

#include "objects/FoundObject.h"
#include "settings/Registry.h"
#include "signatures/FileTypeDatabase.h"
#include "tests/support/TestSupport.h"

namespace vx {
namespace {

using Sector = std::vector<uint8_t>;

// Builds a zero-filled sector of `size` bytes and copies each part's bytes at its offset.
// std::string carries its own length, so parts may contain zero bytes; callers keep every part
// within `size`.
Sector SectorWith(std::initializer_list<std::pair<size_t, std::string>> parts, size_t size = 512) {
    Sector s(size, 0);
    for (const auto& [at, bytes] : parts) std::memcpy(s.data() + at, bytes.data(), bytes.size());
    return s;
}

// Turns a byte list into a std::string, so raw bytes, zeros included, can be joined with text and
// handed to SectorWith.
std::string B(std::initializer_list<uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

// Ids of the formats that match at `position`, by asking each format in list order.
std::vector<int32_t> MatchingIds(const FileTypeDatabase& db, ByteSpan buffer, size_t position = 0) {
    std::vector<int32_t> ids;
    // Ids come out in Types() order, and the expected id lists in the test cases follow that
    // order.
    for (const FileType* t : db.Types())
        if (t->Matches(buffer, position)) ids.push_back(t->Id());
    return ids;
}

// Members are built in declaration order, so the scoped configuration exists before the database
// and outlives it. SetUp loads the database, which on an empty store takes the built-in table and
// saves it, as SavesEveryRecordUnderItsValueName checks.
class FileTypeDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override { db.LoadDatabase(); }
    test::ScopedConfig config;
    FileTypeDatabase db;
};

TEST_F(FileTypeDatabaseTest, BuiltinTableHasEveryRowWithIdsOfTheirOwn) {
    std::vector<FileType*> types = db.Types();
    // The built-in table has 127 rows. Inserting each id into a set checks they are unique,
    // because insert's second member is false on a repeat.
    ASSERT_EQ(types.size(), 127u);
    std::set<int32_t> ids;
    for (const FileType* t : types) EXPECT_TRUE(ids.insert(t->Id()).second) << "id used twice: " << t->Id();
    EXPECT_EQ(types[0]->Description(), "Portable Document Format (Adobe Acrobat)");
    // Rows 92, 94 and 97 carry ids 500, 501 and 506, so a row's index says nothing about its id
    // and lookups by id go through FindTypeById.
    EXPECT_EQ(types[92]->Id(), 500);
    EXPECT_EQ(types[94]->Id(), 501);
    EXPECT_EQ(types[97]->Id(), 506);
    // The earlier row of each former pair moved to an id of its own.
    EXPECT_EQ(types[52]->Id(), 267);
    EXPECT_EQ(types[76]->Id(), 253);
    EXPECT_EQ(types[77]->Id(), 801);
    EXPECT_EQ(types[83]->Id(), 802);
    EXPECT_EQ(types[84]->Id(), 612);
    EXPECT_EQ(db.FindTypeById(501)->Description(), "Microsoft Excel Document");
    EXPECT_EQ(db.FindTypeById(500)->Description(), "Microsoft Storage File (DOC,XLS,PPT and etc.)");
    // Rows 93 to 103 have no signatures. The message prints row + 1, a one-based row number.
    for (size_t row = 93; row < 104; ++row) EXPECT_TRUE(types[row]->signatures.empty()) << row + 1;
    EXPECT_EQ(types[73]->Title(), "EXE-DOS");
    EXPECT_EQ(types[74]->Title(), "EXE-LIBCOFF");
    EXPECT_EQ(types[75]->Title(), "EXE-MSLIB");
    EXPECT_EQ(types[0]->Word(file_type_offset::Reserved44), 50u);
    EXPECT_EQ(types[0]->TypicalSizeKb(), 1024);
    EXPECT_TRUE(types[0]->SearchFlag());
}

TEST_F(FileTypeDatabaseTest, GroupsComeInTheirFixedOrder) {
    std::vector<const FileType*> groups = db.Groups();
    // Groups() returns 11 group records in a fixed order. A group record has IsGroup set and Id 0,
    // and the first has GroupId -144.
    ASSERT_EQ(groups.size(), 11u);
    EXPECT_EQ(groups[0]->Title(), "Documents");
    EXPECT_EQ(groups[0]->GroupId(), -144);
    EXPECT_EQ(groups[10]->Title(), "E-mail");
    EXPECT_TRUE(groups[3]->IsGroup());
    EXPECT_EQ(groups[3]->Id(), 0);
    EXPECT_EQ(db.GroupTitle(group_id::Storages), "Storages and Drive images");
    // Not every group id has a titled record: System gives an empty title.
    EXPECT_EQ(db.GroupTitle(group_id::System), "");
}

TEST_F(FileTypeDatabaseTest, ExtensionMapKeepsTheFirstClaim) {
    std::vector<FileType*> types = db.Types();
    // Extension lookup ignores case and a leading dot ("doc", "LIB", ".tif"). When several rows
    // claim the same extension, the map holds one entry, as the single "JTD" below shows.
    EXPECT_EQ(db.FindByExtension("doc"), types[92]);
    EXPECT_EQ(db.FindByExtension("LIB"), types[74]);
    EXPECT_EQ(db.FindByExtension(".tif"), types[44]);
    EXPECT_EQ(db.FindByExtension("JFIF"), types[23]);
    size_t jtd = 0;
    for (const auto& [ext, type] : db.ExtensionMap()) jtd += ext == "JTD";
    EXPECT_EQ(jtd, 1u);
}

TEST(FileTypeFirstExtension, TakesTheFieldUpToTheFirstSeparator) {
    struct Case {
        const char* field;
        const char* first;
    } cases[] = {{"HTML;HTM", "HTML"}, {"MID,MIDI,KAR,RMI", "MID"}, {"PDF", "PDF"}, {";HTM", ";HTM"}, {"", ""}};
    for (const Case& c : cases) {
        auto t = FileType::Create(1000, -144, "x", "x", c.field);
        EXPECT_EQ(FileTypeDatabase::FirstExtension(*t), c.first) << c.field;
    }
}

TEST_F(FileTypeDatabaseTest, FindForObjectUsesIdThenExtension) {
    FoundObject report;
    report.name = "report.Doc";
    // Through a const reference the lookup goes by the name's extension ("Doc" finds row 92) and
    // report.type stays 0. The non-const overload also writes the found id, 500, into report.type.
    EXPECT_EQ(db.FindForObject(static_cast<const FoundObject&>(report)), db.Types()[92]);
    EXPECT_EQ(report.type, 0);
    EXPECT_EQ(db.FindForObject(report), db.Types()[92]);
    EXPECT_EQ(report.type, 500);

    FoundObject byId;
    // A nonzero type is tried first: id 83 gives the JPEG record even though the name ends in
    // .png.
    byId.type = 83;
    byId.name = "picture.png";
    EXPECT_EQ(db.FindForObject(byId)->Description(), "JPEG Image");

    FoundObject unknownId;
    // Both an unknown id with a .txt name and an object with neither type nor name find nothing.
    unknownId.type = 4242;
    unknownId.name = "notes.txt";
    EXPECT_EQ(db.FindForObject(unknownId), nullptr);
    FoundObject unnamed;
    EXPECT_EQ(db.FindForObject(unnamed), nullptr);
    // NameExtension takes the text after the last dot of the final path part and keeps its case. A
    // dot in a directory name ("dir.d/README") does not count.
    EXPECT_EQ(FileTypeDatabase::NameExtension("dir.d/archive.tar.GZ"), "GZ");
    EXPECT_EQ(FileTypeDatabase::NameExtension("dir.d/README"), "");
}

TEST_F(FileTypeDatabaseTest, HtmlIsFoundAtTheFirst507PositionsOfTheSector) {
    // "<hTmL" is found when it starts at offset 506 or earlier and missed at 507. Mixed case
    // matches.
    for (size_t at : {size_t(0), size_t(1), size_t(300), size_t(506), size_t(507)}) {
        Sector s = SectorWith({{at, "<hTmL"}});
        bool html = db.FindTypeById(52)->Matches(s, 0);
        EXPECT_EQ(html, at <= 506) << at;
    }
    // The doctype form matches id 52 too, here at offset 40.
    Sector doctype = SectorWith({{40, "<!doctype html>"}});
    EXPECT_TRUE(db.FindTypeById(52)->Matches(doctype, 0));
}

TEST_F(FileTypeDatabaseTest, BuiltinSignaturesRecogniseTheirHeaders) {
    const std::string tiffLe = B({0x49, 0x49, 0x2A, 0x00}), tiffBe = B({0x4D, 0x4D, 0x00, 0x2A});
    const std::string png8 = B({0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A});
    struct Case {
        const char* what;
        Sector sector;
        std::vector<int32_t> ids;
    } cases[] = {
        {"xml lower", SectorWith({{0, "<?xml version"}}), {51}},
        {"xml upper", SectorWith({{0, "<?XML version"}}), {51}},
        {"xml mixed", SectorWith({{0, "<?Xml version"}}), {}},
        {"rar by its first bytes", SectorWith({{0, "Rar!"}}), {310}},
        {"rar by bytes 4 to 6", SectorWith({{4, B({0x1A, 0x07, 0x00})}}), {310}},
        {"7z", SectorWith({{0, "7z" + B({0xBC, 0xAF, 0x27, 0x1C})}}), {345}},
        {"7z without its tail", SectorWith({{0, "7z" + B({0xBC, 0xAF, 0x27, 0x1D})}}), {}},
        {"png", SectorWith({{0, png8}, {8, B({0, 0, 0, 0x0D}) + "IHDR"}}), {88}},
        {"png first eight only", SectorWith({{0, png8}}), {}},
        {"tiff little-endian", SectorWith({{0, tiffLe}}), {114, 116, 118, 87}},
        {"tiff big-endian", SectorWith({{0, tiffBe}}), {114, 116, 118, 87}},
        {"xerox", SectorWith({{0, tiffLe + B({8, 0, 0, 0}) + " eXtended "}}), {95, 114, 116, 118, 87}},
        {"icon", SectorWith({{0, B({0, 0, 1, 0, 2, 0, 16, 16, 0, 0})}}), {90}},
        {"icon without images", SectorWith({{0, B({0, 0, 1, 0, 0, 0, 16, 16, 0, 0})}}), {}},
        {"fat32 boot sector",
         SectorWith({{0, B({0xEB, 0x58, 0x90})}, {82, "FAT32   "}, {510, B({0x55, 0xAA})}}), {11}},
        {"ntfs file record", SectorWith({{0, "FILE0"}}), {24}},
        {"compound document", SectorWith({{0, B({0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1})}}), {500}},
        {"zeros", Sector(512, 0), {}},
    };
    // Every case checks position 0. Lowercase and uppercase "<?xml" match but mixed case does not.
    // PNG needs the IHDR chunk after its first eight bytes. Either TIFF byte order matches the
    // same four rows, and " eXtended " text adds 95 in front of them. The icon case fails when
    // byte 4 is zero.
    for (const Case& c : cases) EXPECT_EQ(MatchingIds(db, c.sector), c.ids) << c.what;
}

TEST(FileTypeMatching, ConditionsNeverReadOutsideTheBuffer) {
    auto t = FileType::Create(1000, -144, "x", "x", "X");
    t->AddSignature(CondDword, {'R', 'a', 'r', '!'}, 0);
    Sector exact = {'R', 'a', 'r', '!'};
    EXPECT_TRUE(t->Matches(exact, 0));
    // A four-byte compare needs all four bytes inside the buffer: a 3-byte span, or position 1 in
    // 4 bytes, fails rather than reading past the end.
    EXPECT_FALSE(t->Matches(ByteSpan(exact.data(), 3), 0));
    EXPECT_FALSE(t->Matches(exact, 1));

    auto behind = FileType::Create(1001, -144, "x", "x", "X");
    // A negative offset reads before the position. At position 0 the byte at -1 is outside the
    // buffer, so the condition fails; at position 1 it reads 'A'.
    behind->AddSignature(CondByte, {0x41}, -1);
    Sector ab = {'A', 'B'};
    EXPECT_FALSE(behind->Matches(ab, 0));
    EXPECT_TRUE(behind->Matches(ab, 1));

    auto repeated = FileType::Create(1002, -144, "x", "x", "X");
    // Here the range '0'..'9' is tested over four bytes in a row: a non-digit fourth byte fails,
    // and so does a buffer of only three bytes.
    repeated->AddSignature(CondByteRange, {'0', '9'}, 0, 0, 3);
    EXPECT_TRUE(repeated->Matches(Sector{'1', '2', '3', '4'}, 0));
    EXPECT_FALSE(repeated->Matches(Sector{'1', '2', '3', 'x'}, 0));
    EXPECT_FALSE(repeated->Matches(Sector{'1', '2', '3'}, 0));

    auto masked = FileType::Create(1003, -144, "x", "x", "X");
    // The 8-byte area is data in its first half and mask in its second. With length 3, the masks
    // at 4 and 6 make bytes 0 and 2 count, while mask byte 5 is zero, so byte 1 is ignored.
    std::vector<uint8_t> area(8, 0);
    area[0] = 'P';
    area[2] = 'K';
    area[4] = 0xFF;
    area[6] = 0xFF;
    masked->AddSignature(CondMasked, area, 0, 3);
    EXPECT_TRUE(masked->Matches(Sector{'P', '?', 'K'}, 0));
    EXPECT_FALSE(masked->Matches(Sector{'P', '?', 'X'}, 0));
    // A length beyond half the data area cannot be tested.
    masked->signatures[0].conditions[0].length = 5;
    EXPECT_FALSE(masked->Matches(Sector(16, 'P'), 0));
    // A format with no signatures matches nothing.
    EXPECT_FALSE(FileType::Create(1004, -144, "x", "x", "X")->Matches(Sector(512, 0), 0));
}

TEST(FileTypeStoredForm, RoundTripsEveryBuiltinFormat) {
    for (const auto& t : BuildBuiltinTypes()) {
        // The serialized size equals StoredSize. Deserializing and serializing again gives the
        // same bytes and equal signatures.
        std::vector<uint8_t> stored = t->Serialize();
        ASSERT_EQ(stored.size(), t->StoredSize());
        std::unique_ptr<FileType> back = FileType::Deserialize(stored);
        ASSERT_TRUE(back) << t->Description();
        EXPECT_EQ(back->Serialize(), stored);
        EXPECT_EQ(back->signatures, t->signatures);
    }
    auto bare = FileType::Create(1000, -144, "No signatures", "bare", "BAR");
    std::vector<uint8_t> stored = bare->Serialize();
    // A format with no signatures serializes to exactly kFileTypeStoredSize bytes.
    ASSERT_EQ(stored.size(), kFileTypeStoredSize);
    auto back = FileType::Deserialize(stored);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->signatures.empty());
    EXPECT_EQ(back->Description(), "No signatures");
}

// Stored forms come from files and the registry: any bytes either load into
// a record that writes back the same bytes and matches safely, or are refused.
TEST(FileTypeStoredForm, MangledFormsLoadWholeOrNotAtAll) {
    auto t = FileType::Create(1000, -144, "Mangled", "m", "MNG");
    t->AddSignature(CondBytes, {'a', 'b', 'c'}, -2, 3);
    t->AddCondition(0, CondFindNoCase, {'x', 'y'}, 5, 2);
    std::vector<uint8_t> area(64, 0xFF);
    t->AddSignature(CondMasked, area, 500, 32, 0);
    t->AddCondition(1, CondWordRange, {1, 0, 9, 0}, 510, 0, 7);
    const std::vector<uint8_t> good = t->Serialize();
    std::mt19937 rng(7);
    std::vector<uint8_t> sector(512, 'a');
    size_t loaded = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> bytes = good;
        for (int k = 0, n = 1 + int(rng() % 4); k < n; ++k) {
            // Each round flips a bit or replaces a byte at 1 to 4 places, all at
            // kFileTypeStoredSize - 4 or later, so the earlier fixed fields stay intact.
            size_t at = kFileTypeStoredSize - 4 + rng() % (bytes.size() - kFileTypeStoredSize + 4);
            bytes[at] = uint8_t(rng() % 3 == 0 ? rng() : bytes[at] ^ (1u << (rng() % 8)));
        }
        // One round in four also truncates the bytes, to a length from kFileTypeStoredSize up to
        // one byte short of the whole.
        if (rng() % 4 == 0) bytes.resize(kFileTypeStoredSize + rng() % (bytes.size() - kFileTypeStoredSize));
        std::unique_ptr<FileType> back = FileType::Deserialize(bytes);
        if (!back) continue;
        ++loaded;
        std::vector<uint8_t> again = back->Serialize();
        // A record that loads must serialize back to a prefix of its input, so trailing bytes may
        // be dropped but none may change. It must then match at several positions, including the
        // last byte, without fault.
        ASSERT_LE(again.size(), bytes.size());
        EXPECT_TRUE(std::equal(again.begin(), again.end(), bytes.begin()));
        for (size_t p : {size_t(0), size_t(1), size_t(300), size_t(511)}) (void)back->Matches(sector, p);
    }
    // Some mutated forms must still load, so the round-trip checks actually run.
    EXPECT_GT(loaded, 0u);
}

// Writes a value under "\File Types" as an older save would have.
void PutValue(const std::string& name, const FileType& t) {
    // An ASSERT failure here returns only from this helper, and the calling test goes on.
    std::vector<uint8_t> stored = t.Serialize();
    ASSERT_EQ(CRegistry::Instance().SetValue(RegHive::CurrentUser, FileTypesKey(), name, REG_BINARY, stored.data(),
                                             stored.size()),
              1);
}

TEST_F(FileTypeDatabaseTest, SavesEveryRecordUnderItsValueName) {
    CRegistry& reg = CRegistry::Instance();
    RegValue v;
    // Value names join group, id, title and first extension with dots. Row 0 has an empty title
    // ("-144.47..PDF"), EXE-DOS shows a title, and a group record has an empty extension.
    ASSERT_EQ(reg.QueryValue(RegHive::CurrentUser, FileTypesKey(), "-144.47..PDF", v), 1);
    EXPECT_EQ(v.type, uint32_t(REG_BINARY));
    EXPECT_EQ(v.data, db.Types()[0]->Serialize());
    EXPECT_EQ(reg.QueryValue(RegHive::CurrentUser, FileTypesKey(), "-80.400.EXE-DOS.EXE", v), 1);
    EXPECT_EQ(reg.QueryValue(RegHive::CurrentUser, GroupsKey(), "-115.0.Images.", v), 1);
    // There is one value per record: 127 formats and 11 groups.
    EXPECT_EQ(reg.Values(RegHive::CurrentUser, FileTypesKey()).size(), 127u);
    EXPECT_EQ(reg.Values(RegHive::CurrentUser, GroupsKey()).size(), 11u);
}

TEST_F(FileTypeDatabaseTest, RegistryIsTheDatabaseOnceSaved) {
    // Turns off id 47's flag and adds id 1500, then saves. A new database loaded from the store
    // shows both edits: 128 types, 47 off while 42 keeps its flag, and the added record last,
    // found by its extension.
    db.FindTypeById(47)->SetSearchFlag(false);
    auto added = FileType::Create(1500, -144, "Added format", "added", "ADD");
    added->AddSignature(CondBytes, {'A', 'D', 'D'}, 0, 3);
    db.AddType(std::move(added));
    db.SaveDatabase();

    FileTypeDatabase again;
    again.LoadDatabase();
    ASSERT_EQ(again.TypeCount(), 128u);
    EXPECT_FALSE(again.FindTypeById(47)->SearchFlag());
    EXPECT_TRUE(again.FindTypeById(42)->SearchFlag());
    EXPECT_EQ(again.Types()[127]->Description(), "Added format");
    EXPECT_EQ(again.FindByExtension("ADD"), again.Types()[127]);

    // With the file-types key deleted, the next load rebuilds the built-in table, and both edits
    // are gone.
    CRegistry::Instance().DeleteKey(RegHive::CurrentUser, FileTypesKey());
    FileTypeDatabase restored;
    restored.LoadDatabase();
    EXPECT_EQ(restored.TypeCount(), 127u);
    EXPECT_TRUE(restored.FindTypeById(47)->SearchFlag());
}

// A database saved before a batch of formats existed gets the whole batch
// once; a format the user deleted from a batch the database holds stays deleted.
TEST(FileTypeDatabaseLoad, FormatsAddedLaterArriveOncePerBatch) {
    test::ScopedConfig config;
    // A throwaway load saves the built-in table.
    FileTypeDatabase().LoadDatabase();  // saves the built-in table
    CRegistry& reg = CRegistry::Instance();
    // Deletes every stored value whose first word, the id, is in this set.
    const std::set<int32_t> removed = {521, 905, 916, 917, 918, 919, 920, 921};
    for (const RegValue& v : reg.Values(RegHive::CurrentUser, FileTypesKey()))
        if (v.data.size() >= 4 && removed.count(int32_t(le32(v.data, 0))))
            reg.DeleteValue(RegHive::CurrentUser, FileTypesKey(), v.name);

    FileTypeDatabase db;
    db.LoadDatabase();
    // After reloading, every deleted id is back except 905, which stays absent.
    for (int32_t id : removed) EXPECT_EQ(db.FindTypeById(id) != nullptr, id != 905) << id;
    EXPECT_EQ(db.FindTypeById(521)->Description(), "Hangul Word Processor Document");
}

TEST(FileTypeDatabaseLoad, RepeatedIdTakesLaterFieldsAndEarlierSignatures) {
    test::ScopedConfig config;
    auto first = FileType::Create(1500, -144, "First", "one", "ONE");
    first->AddSignature(CondBytes, {'O', 'N', 'E'}, 0, 3);
    auto second = FileType::Create(1500, -48, "Second", "two", "TWO");
    // Two values share id 1500 but differ in group, description and extension. Only the first one
    // written has a signature.
    PutValue("-144.1500..ONE", *first);
    PutValue("-48.1500..TWO", *second);

    FileTypeDatabase db;
    db.LoadDatabase();
    // The two values merge into one record at index 0, ahead of the added-later formats.
    ASSERT_EQ(db.TypeCount(), 1u + BuildAddedLaterTypes().size());
    const FileType* t = db.Types()[0];
    // The merged record takes its description and group from the second value and keeps the first
    // value's signature.
    EXPECT_EQ(t->Description(), "Second");
    EXPECT_EQ(t->GroupId(), -48);
    ASSERT_EQ(t->signatures.size(), 1u);
    EXPECT_TRUE(t->Matches(Sector{'O', 'N', 'E'}, 0));
}

TEST_F(FileTypeDatabaseTest, RenamedRecordKeepsItsPlaceAndSignaturesAfterReload) {
    FileType* gif = db.FindTypeById(85);
    gif->SetTitle("Animated pictures");
    // Condition 1 of the GIF signature now needs 'b'. SignaturesChanged is called after the edit
    // and before the save.
    gif->signatures[0].conditions[1].data = {'b'};  // an edited signature
    db.SignaturesChanged();
    db.SaveDatabase();

    FileTypeDatabase again;
    again.LoadDatabase();
    ASSERT_EQ(again.TypeCount(), 127u);
    // Id 85 stays at index 25 after reloading, despite the new title, and the edited condition
    // matches "GIF8?b".
    EXPECT_EQ(again.Types()[25]->Id(), 85);
    EXPECT_EQ(again.Types()[25]->Title(), "Animated pictures");
    EXPECT_TRUE(again.Types()[25]->Matches(SectorWith({{0, "GIF8?b"}}), 0));
    RegValue v;
    // The name built from the old, empty title is no longer in the store.
    EXPECT_EQ(CRegistry::Instance().QueryValue(RegHive::CurrentUser, FileTypesKey(), "-115.85..GIF", v), 0);
}

TEST(FileTypeDatabaseLoad, UnreadableValuesAreSkipped) {
    test::ScopedConfig config;
    auto good = FileType::Create(1500, -144, "Good", "good", "GOO");
    PutValue("good", *good);
    std::vector<uint8_t> damaged = good->Serialize();
    // The id becomes 1501, and the record claims 3 signatures with none following, so this value
    // fails to load.
    put32(&damaged[0], 1501);
    put32(&damaged[file_type_offset::SignatureCount], 3);  // none follow
    ASSERT_EQ(CRegistry::Instance().SetValue(RegHive::CurrentUser, FileTypesKey(), "damaged", REG_BINARY,
                                             damaged.data(), damaged.size()),
              1);
    FileTypeDatabase db;
    db.LoadDatabase();
    // Only the good record loads, together with the added-later formats.
    ASSERT_EQ(db.TypeCount(), 1u + BuildAddedLaterTypes().size());
    EXPECT_EQ(db.Types()[0]->Description(), "Good");

    // A key left with nothing readable is as good as none: the built-in table.
    for (const RegValue& v : CRegistry::Instance().Values(RegHive::CurrentUser, FileTypesKey()))
        if (v.name != "damaged") CRegistry::Instance().DeleteValue(RegHive::CurrentUser, FileTypesKey(), v.name);
    // With only the damaged value left, the load falls back to the 127 built-in rows.
    FileTypeDatabase rebuilt;
    rebuilt.LoadDatabase();
    EXPECT_EQ(rebuilt.TypeCount(), 127u);
}

}  // namespace
}  // namespace vx
