#pragma once
// The collection's one question to the file-type database: what type is this
// found object, and how are lost files of that type named and grouped. An
// analysis hands LookupObjectType to the collection it fills.
#include <string>

#include "objects/FoundObject.h"
#include "objects/ObjectTypeInfo.h"

namespace vx {

// The type of `record` by its type id, else by its name's extension. True
// when one is known; `info` then describes it.
bool LookupObjectType(const FoundObject& record, ObjectTypeInfo& info);

// The type name a view shows: "Folder" for a folder, the file type's title (or
// description) when the database knows the type, else what a desktop shell calls a file of
// that extension ("TXT File"), or "File".
std::string ObjectTypeName(const FoundObject& record);

}  // namespace vx
