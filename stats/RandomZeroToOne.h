#pragma once
// RandomZeroToOne: the model code's uniform generator, the Mersenne Twister
// MT19937 with the 69069 seeding of the 1998 reference code. Permutation
// p-values and empirical-quantile limits depend on the exact stream, so a
// seed (or a saved state) reproduces every draw.
//
// Ownership: the generator owns its 624-word state array. Copies are deep and
// independent; a copy and its source give the same following draws.
// Thread safety: none; a generator is owned by one object and used by one
// thread at a time.

#include <cstdint>
#include <memory>

namespace ClassesRandomFuns {

class RandomZeroToOne {
 public:
  // Allocates the state; the generator starts unseeded (index 625): its first
  // draw seeds with 4357.
  RandomZeroToOne();
  RandomZeroToOne(const RandomZeroToOne& other);
  ~RandomZeroToOne();
  // Copies the other's 624 words and index (allocating the state if needed).
  RandomZeroToOne& operator=(const RandomZeroToOne& other);

  // Allocates the state if there is none and marks it unseeded.
  void _initToDefault();
  // Frees the state; the generator is then unseeded and holds no words.
  void _delete_Pointer();
  void _release_AllocatedStorage();

  // Fills the words by the 69069 rule; index 624 (the next draw regenerates).
  void setSeed(uint32_t seed);
  // Copies 624 words in as they are; index 624.
  void setSeedArray(const uint32_t* words);
  // Loads 624 words and an index saved by getState (or 624 / 625).
  void setState(const uint32_t* words, int32_t index);
  // Copies the 624 words and the index out; changes nothing.
  void getState(uint32_t* words, int32_t& index) const;

  // The next uniform number in [0, 1); 1.0 is never returned.
  double getRandom();
  // The next n numbers of the same stream into out (as n getRandom calls).
  void fillRandom(double* out, int64_t n);
  // The untempered words behind the next n numbers, advancing the stream as
  // fillRandom does: number i is mtToUnit(mtTemper(out[i])) (MersenneTwister.h),
  // so the per-word conversion can be done elsewhere, by other threads.
  void fillWords(uint32_t* out, int64_t n);

 private:
  void ensureState();

  // The 624 words; null only after _delete_Pointer.
  std::unique_ptr<uint32_t[]> state_;
  // 0..623: next word to use; 624: regenerate at the next draw;
  // 625: never seeded (the words hold no values).
  int32_t index_ = 625;
};

// The same as gen.setState(words, index).
void setState(RandomZeroToOne& gen, const uint32_t* words, int32_t index);

}  // namespace ClassesRandomFuns
