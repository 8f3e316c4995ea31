/*
 * Copies the string members into a JsonCpp object and writes that out as text on a single line.
 */
#include "discovery/json_text.h"

#include <json/json.h>

namespace devicediscovery {

std::string JsonStringObject::text() const
{
    // Created as an object, not null, so no members gives {}.
    Json::Value object(Json::objectValue);
    for (const auto& [key, value] : members_)
        object[key] = value;
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    writer["emitUTF8"] = false;
    return Json::writeString(writer, object);
}

}  // namespace devicediscovery
