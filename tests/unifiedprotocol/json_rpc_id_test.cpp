/*
 * Checks that a JsonRpcID behaves as a typed value. The first test reads ids back through their
 * accessors and expects a JsonRpcIdConversionError when the accessor asks for a kind other than
 * the stored one. The second fixes the ordering and inequality that let ids of mixed kinds serve
 * as map keys.
 */
#include "unifiedprotocol/engine/json_rpc_id.h"
#include "unifiedprotocol/engine/json_rpc_id_conversion_error.h"

#include <gtest/gtest.h>

#include <map>

namespace unifiedprotocol {
namespace {

TEST(JsonRpcIdTest, AccessorsAnswerOnlyTheirOwnKind)
{
    EXPECT_EQ(JsonRpcID(int32_t(-7)).asInt(), -7);
    EXPECT_EQ(JsonRpcID(uint32_t(7)).asUint(), 7u);
    EXPECT_EQ(JsonRpcID(int64_t(-7)).asInt64(), -7);
    EXPECT_EQ(JsonRpcID(uint64_t(7)).asUint64(), 7u);
    EXPECT_EQ(JsonRpcID("seven").asString(), "seven");
    try {
        JsonRpcID(uint32_t(5)).asInt();
        FAIL() << "no throw";
    } catch (const JsonRpcIdConversionError& error) {
        EXPECT_STREQ(error.what(), "Inavlid json Rpc ID coversion from Id type: uint to int");
        EXPECT_EQ(error.getIdType(), "uint");
        EXPECT_EQ(error.getRequestedType(), "int");
    }
    try {
        JsonRpcID().asString();
        FAIL() << "no throw";
    } catch (const JsonRpcIdConversionError& error) {
        EXPECT_STREQ(error.what(), "Inavlid json Rpc ID coversion from Id type: null to string");
    }
    // Even a widening that would lose nothing is refused: 5 fits an int64_t, but the id was stored
    // as an int32_t.
    EXPECT_THROW(JsonRpcID(int32_t(5)).asInt64(), JsonRpcIdConversionError);
}

TEST(JsonRpcIdTest, OrdersByKindFirst)
{
    // Listed in ascending order. INT32_MAX stands before the unsigned 0 because the kind outranks
    // the value, and "\xff" comes last because string bytes compare as unsigned.
    const JsonRpcID ordered[] = {JsonRpcID(),
                                 JsonRpcID(int32_t(INT32_MIN)),
                                 JsonRpcID(int32_t(INT32_MAX)),
                                 JsonRpcID(uint32_t(0)),
                                 JsonRpcID(uint32_t(UINT32_MAX)),
                                 JsonRpcID(int64_t(INT64_MIN)),
                                 JsonRpcID(uint64_t(UINT64_MAX)),
                                 JsonRpcID(""),
                                 JsonRpcID("a"),
                                 JsonRpcID("ab"),
                                 JsonRpcID("\xff")};
    const size_t n = sizeof ordered / sizeof ordered[0];
    // All 121 pairs are compared, including i == j, where neither side may be less.
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
            EXPECT_EQ(ordered[i] < ordered[j], i < j) << i << " vs " << j;
    EXPECT_NE(JsonRpcID(int32_t(5)), JsonRpcID(uint32_t(5)));
    std::map<JsonRpcID, int> table;
    table[JsonRpcID()] = 1;
    EXPECT_EQ(table.count(JsonRpcID()), 1u);
}

} // namespace
} // namespace unifiedprotocol
