/*
 * Produces uniform doubles from 624 words held in the object; both seeding calls leave the index
 * at 624, so the next draw regenerates the words before reading one.
 */
#include "stats/MTRandomState.h"

#include <algorithm>

#include "stats/MersenneTwister.h"

using namespace ClassesRandomFuns;

void MTRandomState::SetSeed(uint32_t seed) {
  mtSeedWords(mt_, seed);
  mti_ = kMTStateWords;
}

void MTRandomState::SetSeedArray(const uint32_t* words) {
  std::copy(words, words + kMTStateWords, mt_);
  mti_ = kMTStateWords;
}

double MTRandomState::GetRandom() {
  if (mti_ >= kMTStateWords) {
    if (mti_ == kMTUnseededIndex) SetSeed(kMTDefaultSeed);
    mtRegenerateWords(mt_);
    mti_ = 0;
  }
  const uint32_t y = mtTemper(mt_[mti_]);
  ++mti_;
  return mtToUnit(y);
}
