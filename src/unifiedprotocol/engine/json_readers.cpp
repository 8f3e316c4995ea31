/*
 * Reads single members of a JSON object into typed variables. Each reader looks the member up
 * through findMember, checks its kind and then either assigns the value or lets complain extend
 * the error text. Several readers can share one error string, so a caller can read a whole object
 * and test the string once at the end.
 */
#include "unifiedprotocol/engine/json_readers.h"

namespace unifiedprotocol {

namespace {

// Returns the member or null when absent; raises the library's logic error for
// a container that is neither an object nor null.
const Json::Value* findMember(const Json::Value& object, const std::string& key)
{
    // Asked first because indexing a const value gives null for an absent key too; this way an
    // absent member is skipped, while one that is present as null draws a complaint.
    if (!object.isMember(key))
        return nullptr;
    return &object[key];
}

// Appends rather than replaces, so earlier complaints stay: a wrong "port" adds " :port-required
// type is int".
void complain(std::string& error, const std::string& key, const char* suffix)
{
    error += " :";
    error += key;
    error += suffix;
}

} // namespace

void readJsonBool(const Json::Value& object, const std::string& key, bool& value, std::string& error)
{
    const Json::Value* member = findMember(object, key);
    if (!member)
        return;
    if (member->isBool())
        value = member->asBool();
    else
        complain(error, key, "-required type is bool");
}

void readJsonDouble(const Json::Value& object, const std::string& key, double& value, std::string& error)
{
    const Json::Value* member = findMember(object, key);
    if (!member)
        return;
    // The isBool test keeps true and false from being read as 1 and 0; integers are accepted as
    // well as fractions.
    if (member->isNumeric() && !member->isBool())
        value = member->asDouble();
    else
        complain(error, key, "-required type is double");
}

void readJsonInt(const Json::Value& object, const std::string& key, int32_t& value, std::string& error)
{
    const Json::Value* member = findMember(object, key);
    if (!member)
        return;
    // isInt also checks the range, so 2147483648 is a complaint and not a wrapped value.
    if (member->isInt() && !member->isBool())
        value = member->asInt();
    else
        complain(error, key, "-required type is int");
}

void readJsonUInt(const Json::Value& object, const std::string& key, uint32_t& value, std::string& error)
{
    const Json::Value* member = findMember(object, key);
    if (!member)
        return;
    // Negative numbers fail isUInt, so -1 leaves the value alone and is reported.
    if (member->isUInt() && !member->isBool())
        value = member->asUInt();
    else
        complain(error, key, "-required type is uint");
}

void readJsonString(const Json::Value& object, const std::string& key, std::string& value, std::string& error)
{
    const Json::Value* member = findMember(object, key);
    if (!member)
        return;
    if (member->isString())
        value = member->asString();
    else
        complain(error, key, "-required type is string");
}

} // namespace unifiedprotocol
