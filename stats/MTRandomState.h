#pragma once
// MTRandomState: the model fitter's own Mersenne-Twister generator. The same
// algorithm, seeding and draws as ClassesRandomFuns::RandomZeroToOne, with its
// 624 words held inline so that the generator is a single allocation.
//
// Thread safety: none; one fitter uses it on one thread.

#include <cstdint>

class MTRandomState {
 public:
  // Unseeded (index 625): the first draw seeds with 4357.
  MTRandomState() = default;

  // Fills the words by the 69069 rule; index 624.
  void SetSeed(uint32_t seed);
  // Copies 624 words in as they are; index 624.
  void SetSeedArray(const uint32_t* words);
  // The next uniform number in [0, 1).
  double GetRandom();

 private:
  uint32_t mt_[624] = {};
  // 0..623 next word; 624 regenerate at the next draw; 625 never seeded.
  int32_t mti_ = 625;
};
