#include "stats/MersenneTwister.h"

namespace ClassesRandomFuns {

namespace {
constexpr int32_t kN = kMTStateWords;
constexpr int32_t kM = 397;
constexpr uint32_t kMatrixA = 0x9908B0DFu;
constexpr uint32_t kUpperMask = 0x80000000u;
constexpr uint32_t kLowerMask = 0x7FFFFFFFu;

// mag01[y & 1]: 0 for an even y, the matrix constant for an odd one.
inline uint32_t mag01(uint32_t y) { return (y & 1u) ? kMatrixA : 0u; }
}  // namespace

void mtSeedWords(uint32_t* words, uint32_t seed) {
  uint32_t x = seed;  // unsigned arithmetic wraps modulo 2^32
  for (int32_t i = 0; i < kN; ++i) {
    words[i] = x & 0xFFFF0000u;
    x = 69069u * x + 1u;
    words[i] |= (x & 0xFFFF0000u) >> 16;
    x = 69069u * x + 1u;
  }
}

void mtRegenerateWords(uint32_t* words) {
  int32_t kk = 0;
  uint32_t y = 0;
  for (; kk < kN - kM; ++kk) {  // words 0..226 from word kk + 397
    y = (words[kk] & kUpperMask) | (words[kk + 1] & kLowerMask);
    words[kk] = words[kk + kM] ^ (y >> 1) ^ mag01(y);
  }
  for (; kk < kN - 1; ++kk) {  // words 227..622 from word kk - 227
    y = (words[kk] & kUpperMask) | (words[kk + 1] & kLowerMask);
    words[kk] = words[kk + (kM - kN)] ^ (y >> 1) ^ mag01(y);
  }
  // word 623 from words 0 and 396
  y = (words[kN - 1] & kUpperMask) | (words[0] & kLowerMask);
  words[kN - 1] = words[kM - 1] ^ (y >> 1) ^ mag01(y);
}

}  // namespace ClassesRandomFuns
