/*
 * Implements the typed id and the exception raised when it is read as the wrong kind. The kind tag
 * set at construction decides which value field counts, so the accessors, the ordering and the log
 * text look at the tag before they touch a value. A refused accessor hands both kind names to the
 * exception, which builds its message from them and keeps them for its getters.
 */
#include "unifiedprotocol/engine/json_rpc_id.h"

#include "unifiedprotocol/engine/json_rpc_id_conversion_error.h"

namespace unifiedprotocol {

std::string idTypeToString(JsonRpcIdType type)
{
    switch (type) {
    case JSONRPC_ID_NULL: return "null";
    case JSONRPC_ID_INT: return "int";
    case JSONRPC_ID_UINT: return "uint";
    case JSONRPC_ID_INT64: return "int64";
    case JSONRPC_ID_UINT64: return "uint64";
    case JSONRPC_ID_STRING: return "string";
    }
    return {};
}

JsonRpcIdConversionError::JsonRpcIdConversionError(const std::string& idType, const std::string& requestedType,
                                                   const char* file, const char* function, int line)
    : Exception("Inavlid json Rpc ID coversion from Id type: " + idType + " to " + requestedType, file,
                function, line),
      idType_(idType), requestedType_(requestedType)
{
}
JsonRpcIdConversionError::~JsonRpcIdConversionError() = default;

// Check getType first: the kind must match exactly, even when the number would fit. The parser
// tries int before uint, so a received 5 is an int and asUint throws on it, while 3000000000 is a
// uint and asInt throws.
int32_t JsonRpcID::asInt() const
{
    if (type_ != JSONRPC_ID_INT)
        throw JsonRpcIdConversionError(idTypeToString(type_), "int", UP_LOCATION);
    return int_;
}

uint32_t JsonRpcID::asUint() const
{
    if (type_ != JSONRPC_ID_UINT)
        throw JsonRpcIdConversionError(idTypeToString(type_), "uint", UP_LOCATION);
    return uint_;
}

int64_t JsonRpcID::asInt64() const
{
    if (type_ != JSONRPC_ID_INT64)
        throw JsonRpcIdConversionError(idTypeToString(type_), "int64", UP_LOCATION);
    return int64_;
}

uint64_t JsonRpcID::asUint64() const
{
    if (type_ != JSONRPC_ID_UINT64)
        throw JsonRpcIdConversionError(idTypeToString(type_), "uint64", UP_LOCATION);
    return uint64_;
}

std::string JsonRpcID::asString() const
{
    if (type_ != JSONRPC_ID_STRING)
        throw JsonRpcIdConversionError(idTypeToString(type_), "string", UP_LOCATION);
    return string_;
}

// Equality is derived from this order. An int 900 sorts before a string "1", because kind 1 is
// below kind 5.
bool JsonRpcID::operator<(const JsonRpcID& other) const
{
    if (type_ != other.type_)
        return type_ < other.type_;
    switch (type_) {
    // Neither of two null ids orders first, so they compare equal.
    case JSONRPC_ID_NULL: return false;
    case JSONRPC_ID_INT: return int_ < other.int_;
    case JSONRPC_ID_UINT: return uint_ < other.uint_;
    case JSONRPC_ID_INT64: return int64_ < other.int64_;
    case JSONRPC_ID_UINT64: return uint64_ < other.uint64_;
    case JSONRPC_ID_STRING: return string_ < other.string_;
    }
    return false;
}

std::string JsonRpcID::toLogText() const
{
    switch (type_) {
    case JSONRPC_ID_INT: return std::to_string(int_);
    case JSONRPC_ID_UINT: return std::to_string(uint_);
    case JSONRPC_ID_INT64: return std::to_string(int64_);
    case JSONRPC_ID_UINT64: return std::to_string(uint64_);
    // The quotes keep the string "5" apart from the number 5.
    case JSONRPC_ID_STRING: return "\"" + string_ + "\"";
    case JSONRPC_ID_NULL: break;
    }
    return "null";
}

} // namespace unifiedprotocol
