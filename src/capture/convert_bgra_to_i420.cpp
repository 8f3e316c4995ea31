#include "capture/convert_bgra_to_i420.h"

#if defined(__SSE2__)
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

void ConvertRowPair(const Rows& r, int32_t width)
{
    const int32_t phase1End = width & ~15;
    int32_t x = 0;
#if defined(__SSE2__)
    for (; x < phase1End; x += 16)
        Convert16(r, x);
#else
    ConvertPairs<true>(r, 0, phase1End);
    x = phase1End;
#endif
    if (width & 4) {
        ConvertPairs<true>(r, x, x + 4);
        x += 4;
    }
    ConvertPairs<false>(r, x, width & ~1);
}

} // namespace

int32_t ConvertBgraToI420(const uint8_t* src, int32_t srcStep, uint8_t* const* dst,
                          const int32_t* dstStep, int32_t width, int32_t height)
{
    if (!src || !dst || !dst[0] || !dst[1] || !dst[2])
        return kConvertNullPointer;
    if (width < 2 || height < 2)
        return kConvertBadSize;
    for (int32_t k = 0; k < height / 2; ++k) {
        const Rows rows{src + static_cast<intptr_t>(2 * k) * srcStep,
                        src + static_cast<intptr_t>(2 * k + 1) * srcStep,
                        dst[0] + static_cast<intptr_t>(2 * k) * dstStep[0],
                        dst[0] + static_cast<intptr_t>(2 * k + 1) * dstStep[0],
                        dst[1] + static_cast<intptr_t>(k) * dstStep[1],
                        dst[2] + static_cast<intptr_t>(k) * dstStep[2]};
        ConvertRowPair(rows, width);
    }
    return (width & 1) || (height & 1) ? kConvertOddSize : kConvertOk;
}
