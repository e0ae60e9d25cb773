/*
 * Maps each ClassType to its lower-case name and back; a name matching none of the three yields an
 * empty optional.
 */
#include "engine/snx.h"

namespace snx {

const char *classTypeName(ClassType type)
{
    switch (type) {
    case ClassType::Command: return "command";
    case ClassType::Unknown: return "unknown";
    case ClassType::Background: return "background";
    }
    // Reached only for a value outside the enum's three cases.
    return "";
}

std::optional<ClassType> classTypeFromName(const std::string &name)
{
    for (const ClassType type : {ClassType::Command, ClassType::Unknown, ClassType::Background}) {
        if (name == classTypeName(type))
            return type;
    }
    return std::nullopt;
}

} // namespace snx
