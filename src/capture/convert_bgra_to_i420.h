#pragma once
// BGRA to planar YUV 4:2:0 (I420), BT.601 studio range, in fixed point.
//
// Only the even part of the frame is converted (2*floor(w/2) columns and
// 2*floor(h/2) rows); nothing outside it is written. Each row pair runs in
// three phases: 8-pixel blocks over the first 16*floor(w/16) columns, one
// 4-pixel block when bit 2 of the width is set, then pixel pairs. The blocks
// use the 16-bit vector formulas, the pairs the 32-bit scalar ones; the two
// differ by at most one code value, and which applies is part of the result.
//
// The blocks run on the widest instruction set the processor offers, chosen
// once on the first call; every path yields the same bytes.

#include <cstdint>

// Results.
constexpr int32_t kConvertOk = 0;
constexpr int32_t kConvertOddSize = 35;    // done; last column or row left out
constexpr int32_t kConvertBadSize = -6;    // width or height below 2
constexpr int32_t kConvertNullPointer = -8;

// dst: Y, U, V planes; dstStep: their row steps in bytes.
int32_t ConvertBgraToI420(const uint8_t* src, int32_t srcStep, uint8_t* const* dst,
                          const int32_t* dstStep, int32_t width, int32_t height);

// Code paths for the blocks, narrowest first. kSse2 is the baseline (plain
// C++ where the processor has no SSE2); the wider ones take 32 columns at a
// time and hand what is left of the blocks to the baseline.
enum class ConvertPath : int32_t { kSse2 = 0, kAvx2 = 1, kAvx512bw = 2 };
constexpr ConvertPath kConvertPaths[] = {ConvertPath::kSse2, ConvertPath::kAvx2, ConvertPath::kAvx512bw};

const char* ConvertPathName(ConvertPath path);
// Built into this program and offered by this processor (and its system).
bool ConvertPathSupported(ConvertPath path);
// The widest supported path: what ConvertBgraToI420 uses unless overridden.
ConvertPath BestConvertPath();
ConvertPath CurrentConvertPath();
// Makes ConvertBgraToI420 use `path` (tests and benchmarks compare paths this
// way). Returns false and changes nothing when the path is not supported.
bool SetConvertPath(ConvertPath path);
