#pragma once
// The SDK error record's message table (searched from the first row).
#include <cstddef>
#include <cstdint>

struct KTErrorMessage {
  std::int32_t code;
  const wchar_t* text;
};

const KTErrorMessage* KTErrorMessageTable(std::size_t* count);
