#pragma once
// How a collection names and groups a found object by its file type. The
// collection does not know the file-type database: the analysis hands it a
// lookup when it starts.
#include <cstdint>
#include <string>

#include "objects/FoundObject.h"

namespace vx {

struct ObjectTypeInfo {
    int32_t id = 0;
    int32_t group = 0;        // category id; the lost-file group folder's id
    std::string prefix;       // stem of lost-file names ("doc")
    std::string extension;    // first extension, lower case ("doc")
    std::string groupTitle;   // the category's title ("Documents")
};

// The type of `record` by its type id, else by its name's extension. True
// when one is known; `info` then describes it.
using ObjectTypeLookup = bool (*)(const FoundObject& record, ObjectTypeInfo& info);

}  // namespace vx
