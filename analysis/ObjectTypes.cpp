/*
 * Answers type questions about found objects from the file-type database: the collection's lookup
 * fills a type record, and views get a display name.
 */
#include "analysis/ObjectTypes.h"

#include "common/Strings.h"
#include "common/Text.h"
#include "signatures/FileTypeDatabase.h"

namespace vx {

bool LookupObjectType(const FoundObject& record, ObjectTypeInfo& info) {
    FileTypeDatabase& db = FileTypes();
    const FileType* type = db.FindForObject(record);
    if (!type) return false;
    info.id = type->Id();
    info.group = type->GroupId();
    info.prefix = type->NamePrefix();
    info.extension = ToLowerAscii(FileTypeDatabase::FirstExtension(*type));
    info.groupTitle = db.GroupTitle(info.group);
    return true;
}

std::string ObjectTypeName(const FoundObject& record) {
    if (record.IsFolder()) return LoadString(str::Folder);
    if (const FileType* type = FileTypes().FindForObject(record)) {
        std::string title = type->Title();
        // An empty title falls back to the description; if both are empty, the name's extension is
        // used instead.
        if (title.empty()) title = type->Description();
        if (!title.empty()) return title;
    }
    const std::string extension = record.name ? FileTypeDatabase::NameExtension(record.name) : std::string();
    // No name or no extension yields plain "File".
    return extension.empty() ? std::string("File") : extension + " File";
}

}  // namespace vx
