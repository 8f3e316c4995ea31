/*
 * Turns a family and sub-model code, or the beginning of a model name, into a vendor and product
 * pair by scanning constant tables. A family row either points to its own sub-model rows or
 * carries one product for the whole family. The two lookups are independent of each other and
 * change no shared state, so they need no lock and no set-up call.
 */
#include "lmc1/family_table.h"

#include <cstddef>

namespace devicediscovery {

namespace {

struct SubModelRow {
    uint8_t subModel;
    uint32_t productId;
};

struct FamilyRow {
    uint8_t family;
    uint32_t vendorId;
    const SubModelRow* subModels;  // null: every sub-model gives allSubModels
    size_t subModelCount;
    // Read only when subModels is null; rows() leaves it 0.
    uint32_t allSubModels;
};

constexpr SubModelRow kFamily1[] = {{2, 16},      {3, 0x10001}, {4, 32},    {5, 0x15001},
                                    {6, 0x20000}, {7, 0x20001}, {8, 256},   {9, 512},
                                    {10, 768},    {11, 1024},   {12, 0x16000}};
constexpr SubModelRow kFamily2[] = {{5, 512}};
constexpr SubModelRow kFamily3[] = {{2, 512}, {3, 768}, {4, 1024}};
constexpr SubModelRow kFamily4[] = {{1, 0x9120}, {2, 0x9610}};
constexpr SubModelRow kFamily5[] = {{1, 16}, {2, 0x110}};
constexpr SubModelRow kFamily6[] = {{6, 16}};
constexpr SubModelRow kFamily7[] = {{7, 16}};
constexpr SubModelRow kFamily8[] = {{1, 0x42200}, {2, 0x43200}, {3, 0x77000},
                                    {4, 0x9000},  {5, 0x3200},  {6, 0x5200}};
constexpr SubModelRow kFamily9[] = {{1, 0x10000}, {2, 0x15000}, {8, 256}, {9, 257}};
constexpr SubModelRow kFamily13[] = {{1, 32}, {2, 16}};
constexpr SubModelRow kFamily20[] = {{1, 32}, {2, 128}};
// Shared by three families that differ only in their vendor identifier.
constexpr SubModelRow kFamily21to23[] = {{1, 16}};

// N is deduced from the array, so a row added to a sub-model table is counted without further
// edits.
template <size_t N>
constexpr FamilyRow rows(uint8_t family, uint32_t vendorId, const SubModelRow (&subModels)[N])
{
    return {family, vendorId, subModels, N, 0};
}

// The null pointer is what tells familyTable() to ignore the sub-model code.
constexpr FamilyRow every(uint8_t family, uint32_t vendorId, uint32_t productId)
{
    return {family, vendorId, nullptr, 0, productId};
}

constexpr FamilyRow kFamilies[] = {
    rows(1, 0x20000000, kFamily1),       rows(2, 0x20000040, kFamily2),
    rows(3, 0x20000040, kFamily3),       rows(4, 0x20000050, kFamily4),
    rows(5, 0x20000010, kFamily5),       rows(6, 0x20000080, kFamily6),
    rows(7, 0x20000020, kFamily7),       rows(8, 0x20000090, kFamily8),
    rows(9, 0x200000A0, kFamily9),       every(10, 0x20000070, 64),
    every(11, 0x20000070, 64),           every(12, 0x200000B0, 0x3000),
    rows(13, 0x10000000, kFamily13),     every(14, 0x200000D0, 0x9240),
    every(15, 0x200000E0, 16),           every(16, 0x200000F0, 16),
    every(17, 0x20000030, 16),           every(18, 0x20000100, 16),
    every(19, 0x20000110, 48),           rows(20, 0x20000200, kFamily20),
    rows(21, 0x20000400, kFamily21to23), rows(22, 0x20000800, kFamily21to23),
    rows(23, 0x20001000, kFamily21to23),
};

struct ModelNameRow {
    std::string_view prefix;
    DeviceIds ids;
};

// Longer prefixes first: "Trux1K5s" must win over "Trux1K5" and "Trux1K".
constexpr ModelNameRow kModelNames[] = {
    {"Trux1K5s", {0x20000000, 0x15001}}, {"Trux1K5", {0x20000000, 0x15000}},
    {"Trux1Ks", {0x20000000, 0x10001}},  {"Trux1K", {0x20000000, 0x10000}},
    {"DRWT", {0x10000000, 32}},          {"drwm", {0x10000000, 16}},
};

}  // namespace

// Family 1 with sub-model 5 gives 0x20000000 and 0x15001; family 99 with sub-model 3 matches no
// row and gives 99 and 3.
DeviceIds familyTable(uint8_t family, uint8_t subModel)
{
    for (const FamilyRow& row : kFamilies) {
        if (row.family != family)
            continue;
        if (!row.subModels)
            return {row.vendorId, row.allSubModels};
        for (size_t i = 0; i < row.subModelCount; ++i)
            if (row.subModels[i].subModel == subModel)
                return {row.vendorId, row.subModels[i].productId};
        // The family is known but the sub-model is not listed: the vendor still comes from the
        // table and the raw code serves as product, so family 2 with sub-model 7 gives 0x20000040
        // and 7.
        return {row.vendorId, subModel};
    }
    return {family, subModel};
}

// The comparison is case-sensitive. substr() shortens to what is there, so a name shorter than a
// prefix, even an empty one, simply fails to match.
std::optional<DeviceIds> modelNameTable(std::string_view modelName)
{
    for (const ModelNameRow& row : kModelNames)
        if (modelName.substr(0, row.prefix.size()) == row.prefix)
            return row.ids;
    return std::nullopt;
}

}  // namespace devicediscovery
