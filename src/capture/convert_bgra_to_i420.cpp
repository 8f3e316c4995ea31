#include "capture/convert_bgra_to_i420.h"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#define LMC_CONVERT_X86 1
#include <immintrin.h>
// The wider paths are compiled for their instruction sets function by
// function, so the program still runs on processors without them.
#define LMC_TARGET_AVX2 __attribute__((target("avx2")))
#define LMC_TARGET_AVX512 __attribute__((target("avx512f,avx512bw")))
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Scalar formulas, for the pixel pairs of phase 3.
inline uint8_t ScalarY(uint32_t b, uint32_t g, uint32_t r)
{
    return static_cast<uint8_t>((6423 * b + 33030 * g + 16843 * r + 1081344) >> 16);
}

// The sums may be negative; an arithmetic shift is the floor division.
inline uint8_t ScalarU(int32_t sb, int32_t sg, int32_t sr)
{
    return static_cast<uint8_t>(((28770 * sb - 19071 * sg - 9699 * sr + 32768) >> 18) + 128);
}

inline uint8_t ScalarV(int32_t sb, int32_t sg, int32_t sr)
{
    return static_cast<uint8_t>(((28770 * sr - 24117 * sg - 4653 * sb + 32768) >> 18) + 128);
}

// The vector formulas one lane at a time: each term is the high half of a
// 16 x 16-bit product. Used for the 4-pixel block of phase 2 and, without
// SSE2, for phase 1 as well.
inline uint32_t MulHi(uint32_t a, uint32_t b) { return (a * b) >> 16; }

inline uint8_t VectorY(uint32_t b, uint32_t g, uint32_t r)
{
    return static_cast<uint8_t>(
        (MulHi(8422, r << 8) + MulHi(16515, g << 8) + MulHi(3212, b << 8) + 2112) >> 7);
}

inline uint8_t VectorU(uint32_t sb, uint32_t sg, uint32_t sr)
{
    const int32_t t = static_cast<int32_t>(MulHi(28770, sb << 5)) -
                      static_cast<int32_t>(MulHi(9699, sr << 5) + MulHi(19071, sg << 5)) + 16400;
    return static_cast<uint8_t>(t >> 7);
}

inline uint8_t VectorV(uint32_t sb, uint32_t sg, uint32_t sr)
{
    const int32_t t = static_cast<int32_t>(MulHi(28770, sr << 5)) -
                      static_cast<int32_t>(MulHi(24117, sg << 5) + MulHi(4653, sb << 5)) + 16400;
    return static_cast<uint8_t>(t >> 7);
}

struct Rows {
    const uint8_t* s0;
    const uint8_t* s1;
    uint8_t* y0;
    uint8_t* y1;
    uint8_t* u;
    uint8_t* v;
};

// Columns [from, to) in pairs with either formula set.
template <bool kVector>
void ConvertPairs(const Rows& r, int32_t from, int32_t to)
{
    for (int32_t x = from; x < to; x += 2) {
        const uint8_t* a = r.s0 + 4 * x;
        const uint8_t* b = r.s1 + 4 * x;
        const uint32_t sb = a[0] + a[4] + b[0] + b[4];
        const uint32_t sg = a[1] + a[5] + b[1] + b[5];
        const uint32_t sr = a[2] + a[6] + b[2] + b[6];
        if (kVector) {
            r.y0[x] = VectorY(a[0], a[1], a[2]);
            r.y0[x + 1] = VectorY(a[4], a[5], a[6]);
            r.y1[x] = VectorY(b[0], b[1], b[2]);
            r.y1[x + 1] = VectorY(b[4], b[5], b[6]);
            r.u[x / 2] = VectorU(sb, sg, sr);
            r.v[x / 2] = VectorV(sb, sg, sr);
        } else {
            r.y0[x] = ScalarY(a[0], a[1], a[2]);
            r.y0[x + 1] = ScalarY(a[4], a[5], a[6]);
            r.y1[x] = ScalarY(b[0], b[1], b[2]);
            r.y1[x + 1] = ScalarY(b[4], b[5], b[6]);
            const auto s = [](uint32_t v) { return static_cast<int32_t>(v); };
            r.u[x / 2] = ScalarU(s(sb), s(sg), s(sr));
            r.v[x / 2] = ScalarV(s(sb), s(sg), s(sr));
        }
    }
}

#if defined(__SSE2__)

// Eight pixels of one row: their luma in 16-bit lanes; their B, G and R are
// added to the running column sums. The components are split out with
// shifts, masks and one pack each, which keeps the shuffle unit free.
inline __m128i RowBlock(const uint8_t* p, __m128i* sumB, __m128i* sumG, __m128i* sumR)
{
    const __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i mask = _mm_set1_epi32(0xFF);
    const __m128i b = _mm_packs_epi32(_mm_and_si128(p0, mask), _mm_and_si128(p1, mask));
    const __m128i g = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(p0, 8), mask),
                                      _mm_and_si128(_mm_srli_epi32(p1, 8), mask));
    const __m128i r = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(p0, 16), mask),
                                      _mm_and_si128(_mm_srli_epi32(p1, 16), mask));
    *sumB = _mm_add_epi16(*sumB, b);
    *sumG = _mm_add_epi16(*sumG, g);
    *sumR = _mm_add_epi16(*sumR, r);
    // Each luma term is the high half of coef x (component << 8).
    const __m128i y = _mm_adds_epu16(
        _mm_adds_epu16(_mm_mulhi_epu16(_mm_slli_epi16(r, 8), _mm_set1_epi16(8422)),
                       _mm_mulhi_epu16(_mm_slli_epi16(g, 8), _mm_set1_epi16(16515))),
        _mm_adds_epu16(_mm_mulhi_epu16(_mm_slli_epi16(b, 8), _mm_set1_epi16(3212)),
                       _mm_set1_epi16(2112)));
    return _mm_srli_epi16(y, 7);
}

// 32 x the 2x2 sums of 8 chroma samples from the column sums of two blocks.
inline __m128i ChromaSums(__m128i columnsA, __m128i columnsB)
{
    const __m128i ones = _mm_set1_epi16(1);
    return _mm_slli_epi16(
        _mm_packs_epi32(_mm_madd_epi16(columnsA, ones), _mm_madd_epi16(columnsB, ones)), 5);
}

// 16 pixels of a row pair: two 8-pixel blocks, chroma of both in one pass.
inline void Convert16(const Rows& r, int32_t x)
{
    const uint8_t* s0 = r.s0 + 4 * x;
    const uint8_t* s1 = r.s1 + 4 * x;
    __m128i bA = _mm_setzero_si128(), gA = bA, rA = bA, bB = bA, gB = bA, rB = bA;

    const __m128i y0a = RowBlock(s0, &bA, &gA, &rA);
    const __m128i y0b = RowBlock(s0 + 32, &bB, &gB, &rB);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(r.y0 + x), _mm_packus_epi16(y0a, y0b));
    const __m128i y1a = RowBlock(s1, &bA, &gA, &rA);
    const __m128i y1b = RowBlock(s1 + 32, &bB, &gB, &rB);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(r.y1 + x), _mm_packus_epi16(y1a, y1b));

    const __m128i sb = ChromaSums(bA, bB);
    const __m128i sg = ChromaSums(gA, gB);
    const __m128i sr = ChromaSums(rA, rB);
    const __m128i offset = _mm_set1_epi16(16400);

    const __m128i u = _mm_srai_epi16(
        _mm_adds_epi16(_mm_sub_epi16(_mm_mulhi_epu16(sb, _mm_set1_epi16(28770)),
                                     _mm_adds_epi16(_mm_mulhi_epu16(sr, _mm_set1_epi16(9699)),
                                                    _mm_mulhi_epu16(sg, _mm_set1_epi16(19071)))),
                       offset),
        7);
    const __m128i v = _mm_srai_epi16(
        _mm_adds_epi16(_mm_sub_epi16(_mm_mulhi_epu16(sr, _mm_set1_epi16(28770)),
                                     _mm_adds_epi16(_mm_mulhi_epu16(sg, _mm_set1_epi16(24117)),
                                                    _mm_mulhi_epu16(sb, _mm_set1_epi16(4653)))),
                       offset),
        7);
    const __m128i uv = _mm_packus_epi16(u, v);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(r.u + x / 2), uv);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(r.v + x / 2), _mm_srli_si128(uv, 8));
}

#endif

// Columns from `x` on (a multiple of 16 within phase 1) to the end of the row
// pair on the baseline: what is left of phase 1, then phases 2 and 3.
void ConvertRest(const Rows& r, int32_t x, int32_t width)
{
    const int32_t phase1End = width & ~15;
#if defined(__SSE2__)
    for (; x < phase1End; x += 16)
        Convert16(r, x);
#else
    ConvertPairs<true>(r, x, phase1End);
    x = phase1End;
#endif
    if (width & 4) {
        ConvertPairs<true>(r, x, x + 4);
        x += 4;
    }
    ConvertPairs<false>(r, x, width & ~1);
}

// The wide paths outrun the hardware prefetcher on frames that do not fit
// the cache; asking for the source a few hundred pixels ahead keeps both rows
// streaming (a prefetch never faults, also past the end of the frame).
constexpr int32_t kPrefetchAhead = 2048;

inline void PrefetchAhead(const Rows& r, int32_t x)
{
#if defined(LMC_CONVERT_X86)
    // Addresses past the frame are formed as integers, not pointers.
    const uintptr_t offset = static_cast<uintptr_t>(4 * x + kPrefetchAhead);
    const uintptr_t rows[2] = {reinterpret_cast<uintptr_t>(r.s0) + offset,
                               reinterpret_cast<uintptr_t>(r.s1) + offset};
    for (uintptr_t row : rows) {
        _mm_prefetch(reinterpret_cast<const char*>(row), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(row + 64), _MM_HINT_T0);
    }
#else
    (void)r;
    (void)x;
#endif
}

inline Rows RowPair(const uint8_t* src, int32_t srcStep, uint8_t* const* dst, const int32_t* dstStep,
                    int32_t k)
{
    return Rows{src + static_cast<intptr_t>(2 * k) * srcStep,
                src + static_cast<intptr_t>(2 * k + 1) * srcStep,
                dst[0] + static_cast<intptr_t>(2 * k) * dstStep[0],
                dst[0] + static_cast<intptr_t>(2 * k + 1) * dstStep[0],
                dst[1] + static_cast<intptr_t>(k) * dstStep[1],
                dst[2] + static_cast<intptr_t>(k) * dstStep[2]};
}

void ConvertFrameSse2(const uint8_t* src, int32_t srcStep, uint8_t* const* dst, const int32_t* dstStep,
                      int32_t width, int32_t height)
{
    for (int32_t k = 0; k < height / 2; ++k)
        ConvertRest(RowPair(src, srcStep, dst, dstStep, k), 0, width);
}

#if defined(LMC_CONVERT_X86)

// ---- The wide paths ----
//
// Both take 32 columns of a row pair per step and compute the same terms as
// the baseline, lane for lane, arranged so that fewer instructions do it:
//
// - Luma. Within a pixel's 32-bit lane, shifting each 16-bit half left by 8
//   leaves B<<8 and R<<8, so one unsigned multiply-high yields both of their
//   floored terms. G<<8 is masked out and two registers' worth are packed
//   into one, so one multiply-high yields 16 G terms. The per-pixel sum of
//   the B and R terms is a horizontal add, and
//       floor((t + 2112) / 128) = floor((t + 64) / 128) + 16,
//   where the first part is exactly one rounding multiply-high by 256 and the
//   16 is added to the packed bytes.
// - Chroma sums. The values above are multiples of 256, and the unsigned
//   average of two even numbers is exactly their half-sum: averaging the two
//   rows, then the two columns, gives 64 x the 2x2 sums without widening.
// - Chroma terms. U and V are computed side by side in the two halves of a
//   32-bit lane: (T(28770, B), T(28770, R)) - (T(9699, R), T(4653, B)) -
//   (T(19071, G), T(24117, G)) + 16400, shifted by 7. The first pair comes
//   from 64 x the sums with the coefficient halved (28770 is even, so
//   floor(14385 * 64s / 65536) = floor(28770 * 32s / 65536)); the others need
//   32 x the sums.
//
// None of the 16-bit sums can saturate or wrap: the luma terms add up to at
// most 28039 and the chroma expressions stay within 2072..30729, as in the
// baseline.

namespace avx2 {

// Luma of 16 pixels of one row held in two registers, as 16-bit lanes in the
// order a0-a3 b0-b3 | a4-a7 b4-b7 and without the final 16. Leaves B<<8 and
// R<<8 per pixel in x1a/x1b and the G<<8 words in g for the chroma.
LMC_TARGET_AVX2 inline __m256i RowHalf(__m256i a, __m256i b, __m256i* x1a, __m256i* x1b, __m256i* g)
{
    *x1a = _mm256_slli_epi16(a, 8);
    *x1b = _mm256_slli_epi16(b, 8);
    const __m256i gMask = _mm256_set1_epi32(0xFF00);
    *g = _mm256_packus_epi32(_mm256_and_si256(a, gMask), _mm256_and_si256(b, gMask));
    const __m256i cBR = _mm256_set1_epi32(3212 | (8422 << 16));
    const __m256i br = _mm256_hadd_epi16(_mm256_mulhi_epu16(*x1a, cBR), _mm256_mulhi_epu16(*x1b, cBR));
    const __m256i sum = _mm256_add_epi16(br, _mm256_mulhi_epu16(*g, _mm256_set1_epi16(16515)));
    return _mm256_mulhrs_epi16(sum, _mm256_set1_epi16(256));
}

// (U, V) of the 8 blocks of 16 columns from both rows' RowHalf leftovers, in
// the block order 0 1 4 5 | 2 3 6 7.
LMC_TARGET_AVX2 inline __m256i ChromaHalf(__m256i x1a0, __m256i x1b0, __m256i g0, __m256i x1a1,
                                          __m256i x1b1, __m256i g1)
{
    const __m256 va = _mm256_castsi256_ps(_mm256_avg_epu16(x1a0, x1a1));
    const __m256 vb = _mm256_castsi256_ps(_mm256_avg_epu16(x1b0, x1b1));
    const __m256i even = _mm256_castps_si256(_mm256_shuffle_ps(va, vb, 0x88));
    const __m256i odd = _mm256_castps_si256(_mm256_shuffle_ps(va, vb, 0xDD));
    const __m256i br64 = _mm256_avg_epu16(even, odd);  // 64 x (sum B, sum R)
    const __m256i swapHalves = _mm256_setr_epi8(2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13,
                                                2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13);
    const __m256i rb32 = _mm256_srli_epi16(_mm256_shuffle_epi8(br64, swapHalves), 1);
    const __m256i vg = _mm256_avg_epu16(g0, g1);
    const __m256i gg32 = _mm256_srli_epi16(_mm256_avg_epu16(vg, _mm256_shuffle_epi8(vg, swapHalves)), 1);

    const __m256i plus = _mm256_mulhi_epu16(br64, _mm256_set1_epi16(14385));
    const __m256i minus =
        _mm256_add_epi16(_mm256_mulhi_epu16(rb32, _mm256_set1_epi32(9699 | (4653 << 16))),
                         _mm256_mulhi_epu16(gg32, _mm256_set1_epi32(19071 | (24117 << 16))));
    return _mm256_srli_epi16(_mm256_sub_epi16(_mm256_add_epi16(plus, _mm256_set1_epi16(16400)), minus), 7);
}

LMC_TARGET_AVX2 inline __m256i Load(const uint8_t* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Luma of 16 columns of a row pair and their chroma as (U, V) lanes.
struct Half {
    __m256i y0, y1, uv;
};

LMC_TARGET_AVX2 inline Half ConvertHalf(const Rows& r, int32_t x)
{
    Half h;
    __m256i x1a0, x1b0, g0, x1a1, x1b1, g1;
    h.y0 = RowHalf(Load(r.s0 + 4 * x), Load(r.s0 + 4 * x + 32), &x1a0, &x1b0, &g0);
    h.y1 = RowHalf(Load(r.s1 + 4 * x), Load(r.s1 + 4 * x + 32), &x1a1, &x1b1, &g1);
    h.uv = ChromaHalf(x1a0, x1b0, g0, x1a1, x1b1, g1);
    return h;
}

LMC_TARGET_AVX2 inline void StoreLuma(uint8_t* y, __m256i first, __m256i second)
{
    // Lanes hold pixels 0-3 8-11 16-19 24-27 | 4-7 12-15 20-23 28-31.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(first, second), order);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(y), _mm256_add_epi8(bytes, _mm256_set1_epi8(16)));
}

LMC_TARGET_AVX2 inline void Convert32(const Rows& r, int32_t x)
{
    const Half a = ConvertHalf(r, x);
    const Half b = ConvertHalf(r, x + 16);
    StoreLuma(r.y0 + x, a.y0, b.y0);
    StoreLuma(r.y1 + x, a.y1, b.y1);
    // (U, V) byte pairs of blocks 0 1 4 5 8 9 12 13 | 2 3 6 7 10 11 14 15; in
    // order, then U and V apart.
    __m256i uv = _mm256_packus_epi16(a.uv, b.uv);
    uv = _mm256_permutevar8x32_epi32(uv, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    uv = _mm256_shuffle_epi8(uv, _mm256_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15,
                                                  0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15));
    uv = _mm256_permute4x64_epi64(uv, 0xD8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(r.u + x / 2), _mm256_castsi256_si128(uv));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(r.v + x / 2), _mm256_extracti128_si256(uv, 1));
}

} // namespace avx2

LMC_TARGET_AVX2 void ConvertFrameAvx2(const uint8_t* src, int32_t srcStep, uint8_t* const* dst,
                                      const int32_t* dstStep, int32_t width, int32_t height)
{
    const int32_t wide = width & ~31;
    for (int32_t k = 0; k < height / 2; ++k) {
        const Rows rows = RowPair(src, srcStep, dst, dstStep, k);
        int32_t x = 0;
        for (; x < wide; x += 32) {
            PrefetchAhead(rows, x);
            avx2::Convert32(rows, x);
        }
        ConvertRest(rows, x, width);
    }
}

// GCC 12 warns about the placeholder operands inside its own AVX-512 headers.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace avx512 {

// Luma of 32 pixels of one row (a: 0-15, b: 16-31), as 16-bit lanes in the
// order a4k..a4k+3 b4k..b4k+3 in 128-bit lane k, without the final 16.
LMC_TARGET_AVX512 inline __m512i Row(__m512i a, __m512i b, __m512i* x1a, __m512i* x1b, __m512i* g)
{
    *x1a = _mm512_slli_epi16(a, 8);
    *x1b = _mm512_slli_epi16(b, 8);
    const __m512i gMask = _mm512_set1_epi32(0xFF00);
    *g = _mm512_packus_epi32(_mm512_and_si512(a, gMask), _mm512_and_si512(b, gMask));
    const __m512i cBR = _mm512_set1_epi32(3212 | (8422 << 16));
    const __m512i ones = _mm512_set1_epi16(1);
    const __m512i br = _mm512_packs_epi32(_mm512_madd_epi16(_mm512_mulhi_epu16(*x1a, cBR), ones),
                                          _mm512_madd_epi16(_mm512_mulhi_epu16(*x1b, cBR), ones));
    const __m512i sum = _mm512_add_epi16(br, _mm512_mulhi_epu16(*g, _mm512_set1_epi16(16515)));
    return _mm512_mulhrs_epi16(sum, _mm512_set1_epi16(256));
}

LMC_TARGET_AVX512 inline void Convert32(const Rows& r, int32_t x)
{
    __m512i x1a0, x1b0, g0, x1a1, x1b1, g1;
    const __m512i y0 = Row(_mm512_loadu_si512(r.s0 + 4 * x), _mm512_loadu_si512(r.s0 + 4 * x + 64), &x1a0,
                           &x1b0, &g0);
    const __m512i y1 = Row(_mm512_loadu_si512(r.s1 + 4 * x), _mm512_loadu_si512(r.s1 + 4 * x + 64), &x1a1,
                           &x1b1, &g1);
    // 128-bit lane k holds 4-pixel groups k and k+4 of row 0, then of row 1.
    const __m512i lumaOrder = _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    __m512i luma = _mm512_permutexvar_epi32(lumaOrder, _mm512_packus_epi16(y0, y1));
    luma = _mm512_add_epi8(luma, _mm512_set1_epi8(16));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(r.y0 + x), _mm512_castsi512_si256(luma));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(r.y1 + x), _mm512_extracti64x4_epi64(luma, 1));

    // Blocks in 128-bit lane k: 2k, 2k+1, 8+2k, 9+2k.
    const __m512 va = _mm512_castsi512_ps(_mm512_avg_epu16(x1a0, x1a1));
    const __m512 vb = _mm512_castsi512_ps(_mm512_avg_epu16(x1b0, x1b1));
    const __m512i br64 = _mm512_avg_epu16(_mm512_castps_si512(_mm512_shuffle_ps(va, vb, 0x88)),
                                          _mm512_castps_si512(_mm512_shuffle_ps(va, vb, 0xDD)));
    // Rotating (64 sum B, 64 sum R) by 15 bits swaps and halves them at once:
    // both are even and below 65536.
    const __m512i rb32 = _mm512_rol_epi32(br64, 15);
    const __m512i vg = _mm512_avg_epu16(g0, g1);
    const __m512i gg32 = _mm512_srli_epi16(_mm512_avg_epu16(vg, _mm512_rol_epi32(vg, 16)), 1);

    const __m512i plus = _mm512_mulhi_epu16(br64, _mm512_set1_epi16(14385));
    const __m512i minus =
        _mm512_add_epi16(_mm512_mulhi_epu16(rb32, _mm512_set1_epi32(9699 | (4653 << 16))),
                         _mm512_mulhi_epu16(gg32, _mm512_set1_epi32(19071 | (24117 << 16))));
    const __m512i uv =
        _mm512_srli_epi16(_mm512_sub_epi16(_mm512_add_epi16(plus, _mm512_set1_epi16(16400)), minus), 7);

    // Bytes per lane: U V pairs of the four blocks, twice; then U pairs and V
    // pairs apart, then the pairs of all lanes in block order.
    const __m512i split = _mm512_set4_epi32(0, 0, 0x07050301, 0x06040200);
    alignas(64) static const uint16_t kPairs[32] = {0, 8, 16, 24, 1, 9, 17, 25, 2, 10, 18, 26, 3, 11, 19, 27,
                                                    0, 0, 0,  0,  0, 0, 0,  0,  0, 0,  0,  0,  0, 0,  0,  0};
    __m512i bytes = _mm512_shuffle_epi8(_mm512_packus_epi16(uv, uv), split);
    bytes = _mm512_permutexvar_epi16(_mm512_load_si512(kPairs), bytes);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(r.u + x / 2), _mm512_castsi512_si128(bytes));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(r.v + x / 2), _mm512_extracti32x4_epi32(bytes, 1));
}

} // namespace avx512

LMC_TARGET_AVX512 void ConvertFrameAvx512(const uint8_t* src, int32_t srcStep, uint8_t* const* dst,
                                          const int32_t* dstStep, int32_t width, int32_t height)
{
    const int32_t wide = width & ~31;
    for (int32_t k = 0; k < height / 2; ++k) {
        const Rows rows = RowPair(src, srcStep, dst, dstStep, k);
        int32_t x = 0;
        for (; x < wide; x += 32) {
            PrefetchAhead(rows, x);
            avx512::Convert32(rows, x);
        }
        ConvertRest(rows, x, width);
    }
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#endif // LMC_CONVERT_X86

using FrameFunction = void (*)(const uint8_t*, int32_t, uint8_t* const*, const int32_t*, int32_t, int32_t);

FrameFunction FrameFor(ConvertPath path)
{
#if defined(LMC_CONVERT_X86)
    if (path == ConvertPath::kAvx512bw)
        return ConvertFrameAvx512;
    if (path == ConvertPath::kAvx2)
        return ConvertFrameAvx2;
#endif
    return ConvertFrameSse2;
}

// -1 until the first call chooses.
std::atomic<int32_t> gPath{-1};

} // namespace

const char* ConvertPathName(ConvertPath path)
{
    switch (path) {
    case ConvertPath::kSse2:
        return "sse2";
    case ConvertPath::kAvx2:
        return "avx2";
    case ConvertPath::kAvx512bw:
        return "avx512bw";
    }
    return "unknown";
}

bool ConvertPathSupported(ConvertPath path)
{
#if defined(LMC_CONVERT_X86)
    __builtin_cpu_init();
    switch (path) {
    case ConvertPath::kSse2:
        return true;
    case ConvertPath::kAvx2:
        return __builtin_cpu_supports("avx2");
    case ConvertPath::kAvx512bw:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    }
    return false;
#else
    return path == ConvertPath::kSse2;
#endif
}

ConvertPath BestConvertPath()
{
    ConvertPath best = ConvertPath::kSse2;
    for (ConvertPath path : kConvertPaths)
        if (ConvertPathSupported(path))
            best = path;
    return best;
}

ConvertPath CurrentConvertPath()
{
    int32_t path = gPath.load(std::memory_order_relaxed);
    if (path < 0) {
        path = static_cast<int32_t>(BestConvertPath());
        gPath.store(path, std::memory_order_relaxed);
    }
    return static_cast<ConvertPath>(path);
}

bool SetConvertPath(ConvertPath path)
{
    if (!ConvertPathSupported(path))
        return false;
    gPath.store(static_cast<int32_t>(path), std::memory_order_relaxed);
    return true;
}

int32_t ConvertBgraToI420(const uint8_t* src, int32_t srcStep, uint8_t* const* dst,
                          const int32_t* dstStep, int32_t width, int32_t height)
{
    if (!src || !dst || !dst[0] || !dst[1] || !dst[2])
        return kConvertNullPointer;
    if (width < 2 || height < 2)
        return kConvertBadSize;
    FrameFor(CurrentConvertPath())(src, srcStep, dst, dstStep, width, height);
    return (width & 1) || (height & 1) ? kConvertOddSize : kConvertOk;
}
