#pragma once
// A JSON-RPC id of one of six kinds. Ids order by kind first, so ids of
// different kinds never match (an int 5 is not a uint 5).
#include <cstdint>
#include <string>

namespace unifiedprotocol {

enum JsonRpcIdType : uint8_t {
    JSONRPC_ID_NULL = 0,
    JSONRPC_ID_INT = 1,
    JSONRPC_ID_UINT = 2,
    JSONRPC_ID_INT64 = 3,
    JSONRPC_ID_UINT64 = 4,
    JSONRPC_ID_STRING = 5,
};

// "null", "int", "uint", "int64", "uint64", "string"; empty for other values.
std::string idTypeToString(JsonRpcIdType type);

class JsonRpcID {
public:
    JsonRpcID() = default;
    JsonRpcID(int32_t value) : type_(JSONRPC_ID_INT), int_(value) {}
    JsonRpcID(uint32_t value) : type_(JSONRPC_ID_UINT), uint_(value) {}
    JsonRpcID(int64_t value) : type_(JSONRPC_ID_INT64), int64_(value) {}
    JsonRpcID(uint64_t value) : type_(JSONRPC_ID_UINT64), uint64_(value) {}
    JsonRpcID(std::string value) : type_(JSONRPC_ID_STRING), string_(std::move(value)) {}
    JsonRpcID(const char* value) : JsonRpcID(std::string(value)) {}

    JsonRpcIdType getType() const { return type_; }

    // Each accessor answers only its own kind; any other throws
    // JsonRpcIdConversionError. There is no conversion between numeric kinds.
    int32_t asInt() const;
    uint32_t asUint() const;
    int64_t asInt64() const;
    uint64_t asUint64() const;
    std::string asString() const;

    bool operator<(const JsonRpcID& other) const;
    // Equivalence under operator< (neither orders first).
    bool operator==(const JsonRpcID& other) const { return !(*this < other) && !(other < *this); }
    bool operator!=(const JsonRpcID& other) const { return !(*this == other); }

    // A short text for logs: the number, the quoted text or null.
    std::string toLogText() const;

private:
    JsonRpcIdType type_ = JSONRPC_ID_NULL;
    int32_t int_ = 0;
    uint32_t uint_ = 0;
    int64_t int64_ = 0;
    uint64_t uint64_ = 0;
    std::string string_;
};

} // namespace unifiedprotocol
