#include "backup/set_checksum.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Each byte b counts as b - 256 when b >= 128. Flipping the top bit turns
// the signed value v into v + 128, which is unsigned, so a block of bytes is
// summed with unsigned horizontal adds and 128 per byte taken off at the
// end. Only the low 16 bits matter, so wrap-around in between is harmless.
uint16_t AddToChecksum(uint16_t sum, const uint8_t* data, size_t n) {
  uint64_t total = sum;
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i zero = _mm_setzero_si128();
  __m128i acc0 = zero, acc1 = zero, acc2 = zero, acc3 = zero;
  size_t blocks = n / 64;
  for (size_t b = 0; b < blocks; ++b, i += 64) {
    const __m128i* p = reinterpret_cast<const __m128i*>(data + i);
    acc0 = _mm_add_epi64(acc0, _mm_sad_epu8(_mm_xor_si128(_mm_loadu_si128(p + 0), flip), zero));
    acc1 = _mm_add_epi64(acc1, _mm_sad_epu8(_mm_xor_si128(_mm_loadu_si128(p + 1), flip), zero));
    acc2 = _mm_add_epi64(acc2, _mm_sad_epu8(_mm_xor_si128(_mm_loadu_si128(p + 2), flip), zero));
    acc3 = _mm_add_epi64(acc3, _mm_sad_epu8(_mm_xor_si128(_mm_loadu_si128(p + 3), flip), zero));
  }
  __m128i acc = _mm_add_epi64(_mm_add_epi64(acc0, acc1), _mm_add_epi64(acc2, acc3));
  uint64_t lanes[2];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), acc);
  total += lanes[0] + lanes[1] - 128 * static_cast<uint64_t>(i);
#endif
  for (; i < n; ++i) total += static_cast<uint64_t>(static_cast<int8_t>(data[i]));
  return static_cast<uint16_t>(total);
}
