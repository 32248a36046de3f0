#pragma once
// The MT19937 steps shared by RandomZeroToOne and MTRandomState: the seeding
// of the 1998 reference code (two steps of the 69069 linear congruential
// generator per word), the regeneration of the 624 words and the tempering.
// The later reference initialisation (the one standard-library Mersenne
// Twisters use) gives other words and is deliberately not used.
//
// Stateless; every function works on the caller's words only.

#include <cstdint>

namespace ClassesRandomFuns {

inline constexpr int32_t kMTStateWords = 624;      // N
inline constexpr int32_t kMTUnseededIndex = 625;   // index of a never-seeded state
inline constexpr uint32_t kMTDefaultSeed = 4357;   // seed of a first draw without seeding

// words[0..623] from the seed; modulo 2^32:
//   word_i = (x & 0xFFFF0000) | (x' >> 16), x' = 69069 x + 1, x'' = 69069 x' + 1
void mtSeedWords(uint32_t* words, uint32_t seed);

// One pass of the MT19937 recurrence over all 624 words
// (M = 397, matrix 0x9908B0DF, upper mask 0x80000000, lower mask 0x7FFFFFFF).
void mtRegenerateWords(uint32_t* words);

// The published MT19937 tempering of one word.
inline uint32_t mtTemper(uint32_t y) {
  y ^= (y >> 11);
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  y ^= (y >> 18);
  return y;
}

// A tempered word as a double in [0, 1): y * 2^-32; never 1.0.
inline double mtToUnit(uint32_t y) {
  return static_cast<double>(y) * 2.3283064365386963e-10;
}

}  // namespace ClassesRandomFuns
