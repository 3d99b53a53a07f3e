/*
 * Holds the process-wide list of format records and the fixed group records, loaded from the
 * current user's registry values, or built in when those yield no format, and saved back there.
 * Readers take mutex_ shared and writers take it exclusively; records dropped by a reload or Clear
 * are moved to retired_ here rather than destroyed. An extension map is rebuilt from the records'
 * extension fields after loading. The scan matcher is built lazily from a snapshot of the list and
 * discarded by SignaturesChanged whenever the list changes, so callers holding an older matcher
 * keep using it unchanged.
 */
#include "signatures/FileTypeDatabase.h"

#include <mutex>
#include <set>

#include "common/Strings.h"
#include "common/Text.h"
#include "objects/FoundObject.h"
#include "settings/ProgramSettings.h"
#include "settings/Registry.h"
#include "signatures/FastMatcher.h"
#include "signatures/FormatIds.h"

namespace vx {

namespace {

// At most this many values are read from the "\File Types" key.
constexpr size_t kMaxTypeValues = 32767;

struct GroupRow {
    int32_t id;
    const char* name;
};

// BuildGroups makes one group record from each row, in this order.
constexpr GroupRow kGroups[] = {
    {group_id::Documents, "Documents"},
    {group_id::Archives, "Archives"},
    {group_id::Databases, "Databases"},
    {group_id::Images, "Images"},
    {group_id::Photos, "Photos"},
    {group_id::Video, "Video"},
    {group_id::Audio, "Audio"},
    {group_id::Storages, "Storages and Drive images"},
    {group_id::Mobile, "Mobile"},
    {group_id::Executable, "Executable"},
    {group_id::Email, "E-mail"},
};

// Characters stripped from both ends of each extension piece, so "*.jpg " gives JPG once
// upper-cased.
bool IsTrimmed(char c) { return c == ',' || c == ';' || c == ' ' || c == '*' || c == '.'; }

}  // namespace

std::string FileTypesKey() { return std::string(kProgramKey) + "\\File Types"; }
std::string GroupsKey() { return std::string(kProgramKey) + "\\Groups"; }

// A function-local static, created on first call and shared by every caller.
FileTypeDatabase& FileTypes() {
    static FileTypeDatabase database;
    return database;
}

FileTypeDatabase::FileTypeDatabase() = default;
FileTypeDatabase::~FileTypeDatabase() = default;

// Current records are appended to retired_ instead of being destroyed, so earlier raw pointers
// still reach live objects; callers hold mutex_ exclusively.
void FileTypeDatabase::RetireLocked() {
    retired_.insert(retired_.end(), types_.begin(), types_.end());
    retired_.insert(retired_.end(), groups_.begin(), groups_.end());
    types_.clear();
    groups_.clear();
    extensionOrder_.clear();
    extensions_.clear();
}

void FileTypeDatabase::BuildGroups() {
    groups_.clear();
    for (const GroupRow& row : kGroups) {
        auto g = std::make_shared<FileType>();
        g->SetGroupId(row.id);
        g->SetWord(file_type_offset::GroupFlag, 1);
        g->SetWord(file_type_offset::Reserved44, 50);
        g->SetTitle(row.name);
        groups_.push_back(std::move(g));
    }
}

int FileTypeDatabase::LoadDatabase() {
    {
        std::unique_lock lock(mutex_);
        // A reload starts from an empty list and is not merged with what was loaded before.
        RetireLocked();
        BuildGroups();
        if (CRegistry::Instance().KeyExists(RegHive::CurrentUser, FileTypesKey())) LoadFromValues(FileTypesKey());
    }
    // A key that yields no format at all (every value unreadable) counts as
    // absent: a database without formats would find nothing.
    bool built = false;
    // The exclusive lock has been released at this point because TypeCount and AddType lock mutex_
    // themselves.
    if (TypeCount() == 0) {
        for (auto& t : BuildBuiltinTypes()) AddType(std::move(t));
        built = true;
    } else {
        // A database saved before a batch of formats existed gets that batch
        // once; after that they are stored, edited and deleted like any other.
        std::vector<std::unique_ptr<FileType>> later = BuildAddedLaterTypes();
        // A batch counts as present if any id in its range exists, so deleting some of its formats
        // does not bring them back on the next load.
        std::erase_if(later, [this](const std::unique_ptr<FileType>& t) { return HasTypeOfBatch(t->Id()); });
        for (auto& t : later) AddType(std::move(t));
        built = !later.empty();
    }
    {
        std::unique_lock lock(mutex_);
        BuildExtensionMap();
        loaded_ = true;
    }
    SignaturesChanged();
    // The database is written back only when formats were added here, which stores the built-in
    // list or the new batch.
    if (built) SaveDatabase();
    return 1;
}

bool FileTypeDatabase::HasTypeOfBatch(int32_t id) const {
    // For an id that belongs to a batch, any id in the batch's range counts; otherwise only that
    // exact id.
    const AddedLaterBatch* batch = BatchOf(id);
    std::shared_lock lock(mutex_);
    for (const auto& t : types_)
        if (batch ? t->Id() >= batch->first && t->Id() <= batch->last : t->Id() == id) return true;
    return false;
}

void FileTypeDatabase::EnsureLoaded() {
    if (!IsLoaded()) LoadDatabase();
}

bool FileTypeDatabase::IsLoaded() const {
    std::shared_lock lock(mutex_);
    return loaded_;
}

void FileTypeDatabase::LoadFromValues(const std::string& key) {
    std::vector<RegValue> values = CRegistry::Instance().Values(RegHive::CurrentUser, key);
    // Values beyond kMaxTypeValues are ignored, as are those outside the stored-size bounds; this
    // runs under LoadDatabase's exclusive lock, hence the Locked lookup.
    if (values.size() > kMaxTypeValues) values.resize(kMaxTypeValues);
    for (const RegValue& v : values) {
        ByteSpan data(v.data);
        if (data.size() < kFileTypeStoredSize || data.size() > kMaxStoredTypeSize) continue;
        // A repeated id: the later value's stored fields, the first one's signatures.
        if (FileType* existing = FindTypeByIdLocked(int32_t(le32(data, file_type_offset::Id)))) {
            existing->SetStoredFields(data);
            continue;
        }
        std::unique_ptr<FileType> t = FileType::Deserialize(data);
        if (!t) continue;  // a damaged value is skipped
        types_.push_back(std::move(t));
    }
}

void FileTypeDatabase::BuildExtensionMap() {
    extensionOrder_.clear();
    extensions_.clear();
    for (const auto& t : types_) {
        const std::string field = t->Extensions();
        size_t start = 0;
        // Using <= lets the piece after the last separator be read; an empty field yields one
        // empty piece, which is skipped. Example: "*.JPG; .jpeg" gives JPG, then JPEG.
        while (start <= field.size()) {
            size_t end = field.find_first_of(",;", start);
            if (end == std::string::npos) end = field.size();
            size_t a = start, b = end;
            while (a < b && IsTrimmed(field[a])) ++a;
            while (b > a && IsTrimmed(field[b - 1])) --b;
            if (b > a) {
                std::string ext = ToUpperAscii(field.substr(a, b - a));
                // The first record to list an extension owns it; later records listing it enter
                // neither the map nor extensionOrder_, which keeps first-seen order.
                if (extensions_.emplace(ext, t.get()).second) extensionOrder_.emplace_back(ext, t.get());
            }
            start = end + 1;
        }
    }
}

int FileTypeDatabase::SaveDatabase() {
    // The list is held shared for the whole save, and every write goes through one registry
    // transaction committed at the end.
    std::shared_lock lock(mutex_);
    CRegistry& reg = CRegistry::Instance();
    CRegistry::Transaction tx(reg);
    if (reg.CreateKey(RegHive::CurrentUser, GroupsKey()))
        for (const auto& g : groups_) SaveType(*g, GroupsKey());
    if (reg.CreateKey(RegHive::CurrentUser, FileTypesKey())) {
        std::set<int32_t> ids;
        std::set<std::string> names;
        for (const auto& t : types_) {
            SaveType(*t, FileTypesKey());
            ids.insert(t->Id());
            names.insert(ToUpperAscii(ValueName(*t)));
        }
        // A value left under an old name (its title or extension was edited)
        // would load before the current one and bring back its old signatures
        // and list position; values of formats no longer present stay.
        for (const RegValue& v : reg.Values(RegHive::CurrentUser, FileTypesKey())) {
            // A value is removed only when its leading word is the id of a current record and its
            // name, compared in upper case, is not one of the current value names.
            if (v.data.size() < 4) continue;
            if (ids.count(int32_t(le32(v.data, 0))) && !names.count(ToUpperAscii(v.name)))
                reg.DeleteValue(RegHive::CurrentUser, FileTypesKey(), v.name);
        }
    }
    tx.Commit();
    return 1;
}

std::string FileTypeDatabase::ValueName(const FileType& record) {
    // Names read group.id.title.first-extension, so editing the title or the first extension
    // changes the name under which the record is stored.
    return Format("%d.%d.%s.%s", record.GroupId(), record.Id(), record.Title().c_str(),
                  FirstExtension(record).c_str());
}

int FileTypeDatabase::SaveType(const FileType& record, const std::string& key) {
    std::vector<uint8_t> stored = record.Serialize();
    // A record too large for the loader's size limit is not written, and 0 is returned.
    if (stored.size() > kMaxStoredTypeSize) return 0;
    return CRegistry::Instance().SetValue(RegHive::CurrentUser, key, ValueName(record), REG_BINARY, stored.data(),
                                          stored.size());
}

FileType* FileTypeDatabase::AddType(std::unique_ptr<FileType> record) {
    if (!record) return nullptr;
    FileType* raw = record.get();
    {
        std::unique_lock lock(mutex_);
        types_.push_back(std::move(record));
    }
    // Any added record drops the cached matcher, so the next Matcher call includes it.
    SignaturesChanged();
    return raw;
}

void FileTypeDatabase::SignaturesChanged() {
    std::lock_guard lock(matcherMutex_);
    matcher_.reset();
}

std::shared_ptr<const FastMatcher> FileTypeDatabase::Matcher() const {
    std::lock_guard lock(matcherMutex_);
    // Built on the first request after a change; the lock order is matcherMutex_ then mutex_, and
    // the matcher keeps its own copy of the list.
    if (!matcher_) {
        std::vector<std::shared_ptr<FileType>> snapshot;
        {
            std::shared_lock list(mutex_);
            snapshot = types_;
        }
        matcher_ = std::make_shared<const FastMatcher>(std::move(snapshot));
    }
    return matcher_;
}

FileType* FileTypeDatabase::FindTypeByIdLocked(int32_t id) const {
    for (const auto& t : types_)
        if (t->Id() == id) return t.get();
    return nullptr;
}

FileType* FileTypeDatabase::FindTypeById(int32_t id) const {
    std::shared_lock lock(mutex_);
    return FindTypeByIdLocked(id);
}

FileType* FileTypeDatabase::FindByExtensionLocked(const std::string& upper) const {
    auto it = extensions_.find(upper);
    return it == extensions_.end() ? nullptr : it->second;
}

FileType* FileTypeDatabase::FindByExtension(std::string_view extension) const {
    while (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
    if (extension.empty()) return nullptr;
    std::shared_lock lock(mutex_);
    return FindByExtensionLocked(ToUpperAscii(extension));
}

FileType* FileTypeDatabase::FindForObject(const FoundObject& object) const {
    // The stored type id wins; the name's extension is tried only when the id is 0 or not found.
    if (object.type != 0)
        if (FileType* t = FindTypeById(object.type)) return t;
    if (!object.name || !*object.name) return nullptr;
    std::string ext = NameExtension(object.name);
    return ext.empty() ? nullptr : FindByExtension(ext);
}

FileType* FileTypeDatabase::FindForObject(FoundObject& object) const {
    FileType* t = FindForObject(static_cast<const FoundObject&>(object));
    // Writes the found id back, so the next lookup goes by id.
    if (t && t->Id() != object.type) object.type = t->Id();
    return t;
}

std::string FileTypeDatabase::FirstExtension(const FileType& record) {
    std::string field = record.Extensions();
    size_t cut = field.find_first_of(",;");
    // Returns the part before the first comma or semicolon; with no separator, or one at the very
    // start, the whole field is returned.
    if (cut == std::string::npos || cut == 0) return field;
    return field.substr(0, cut);
}

std::string FileTypeDatabase::NameExtension(std::string_view name) {
    // Only the last path component is searched, so "dir.v2/readme" has no extension, while
    // "archive.tar.gz" gives GZ.
    size_t slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return {};
    return ToUpperAscii(name.substr(dot + 1));
}

std::vector<FileType*> FileTypeDatabase::Types() const {
    std::shared_lock lock(mutex_);
    std::vector<FileType*> out;
    out.reserve(types_.size());
    for (const auto& t : types_) out.push_back(t.get());
    return out;
}

size_t FileTypeDatabase::TypeCount() const {
    std::shared_lock lock(mutex_);
    return types_.size();
}

std::vector<const FileType*> FileTypeDatabase::Groups() const {
    std::shared_lock lock(mutex_);
    std::vector<const FileType*> out;
    for (const auto& g : groups_) out.push_back(g.get());
    return out;
}

const FileType* FileTypeDatabase::FindGroup(int32_t groupId) const {
    std::shared_lock lock(mutex_);
    for (const auto& g : groups_)
        if (g->GroupId() == groupId) return g.get();
    return nullptr;
}

std::string FileTypeDatabase::GroupTitle(int32_t groupId) const {
    const FileType* g = FindGroup(groupId);
    return g ? g->Title() : std::string();
}

std::vector<std::pair<std::string, FileType*>> FileTypeDatabase::ExtensionMap() const {
    std::shared_lock lock(mutex_);
    // Returns a copy in first-seen order, usable after the lock is released.
    return extensionOrder_;
}

void FileTypeDatabase::Clear() {
    {
        std::unique_lock lock(mutex_);
        RetireLocked();
        // Clearing loaded_ makes the next EnsureLoaded reload from the registry.
        loaded_ = false;
    }
    SignaturesChanged();
}

}  // namespace vx
