#include "stats/RandomZeroToOne.h"

#include <algorithm>

#include "core/KnCallpath.h"
#include "stats/MersenneTwister.h"

namespace ClassesRandomFuns {

RandomZeroToOne::RandomZeroToOne() { _initToDefault(); }

RandomZeroToOne::RandomZeroToOne(const RandomZeroToOne& other) { *this = other; }

RandomZeroToOne::~RandomZeroToOne() { _release_AllocatedStorage(); }

RandomZeroToOne& RandomZeroToOne::operator=(const RandomZeroToOne& other) {
  if (this == &other) return *this;
  ensureState();
  if (other.state_) {
    std::copy(other.state_.get(), other.state_.get() + kMTStateWords, state_.get());
    index_ = other.index_;
  } else {
    index_ = kMTUnseededIndex;  // the source holds no words
  }
  return *this;
}

void RandomZeroToOne::_initToDefault() {
  ensureState();  // reuses an existing array instead of leaking it
  index_ = kMTUnseededIndex;
}

void RandomZeroToOne::_delete_Pointer() {
  state_.reset();
  index_ = kMTUnseededIndex;
}

void RandomZeroToOne::_release_AllocatedStorage() { _delete_Pointer(); }

void RandomZeroToOne::ensureState() {
  if (!state_) {
    KnTraceStandardException([this] { state_.reset(new uint32_t[kMTStateWords]()); });
  }
}

void RandomZeroToOne::setSeed(uint32_t seed) {
  ensureState();
  mtSeedWords(state_.get(), seed);
  index_ = kMTStateWords;
}

void RandomZeroToOne::setSeedArray(const uint32_t* words) {
  ensureState();
  std::copy(words, words + kMTStateWords, state_.get());
  index_ = kMTStateWords;
}

void RandomZeroToOne::setState(const uint32_t* words, int32_t index) {
  ensureState();
  std::copy(words, words + kMTStateWords, state_.get());
  index_ = index;
}

void RandomZeroToOne::getState(uint32_t* words, int32_t& index) const {
  if (state_) std::copy(state_.get(), state_.get() + kMTStateWords, words);
  index = index_;
}

double RandomZeroToOne::getRandom() {
  // An index outside 0..623 (624, 625, or a stray value from setState) means
  // the words must be regenerated before use; the unsigned comparison also
  // keeps a negative index from reading before the array.
  if (static_cast<uint32_t>(index_) >= static_cast<uint32_t>(kMTStateWords)) {
    if (index_ == kMTUnseededIndex || !state_) setSeed(kMTDefaultSeed);
    mtRegenerateWords(state_.get());
    index_ = 0;
  }
  const uint32_t y = mtTemper(state_[index_]);
  ++index_;
  return mtToUnit(y);
}

void RandomZeroToOne::fillRandom(double* out, int64_t n) {
  int64_t k = 0;
  while (k < n) {
    if (static_cast<uint32_t>(index_) >= static_cast<uint32_t>(kMTStateWords)) {
      out[k++] = getRandom();  // regenerates (or first seeds) the words
      continue;
    }
    // The words left before the next regeneration, in one loop.
    const int64_t take = std::min<int64_t>(n - k, kMTStateWords - index_);
    const uint32_t* w = state_.get() + index_;
    for (int64_t j = 0; j < take; ++j) out[k + j] = mtToUnit(mtTemper(w[j]));
    index_ += static_cast<int32_t>(take);
    k += take;
  }
}

void RandomZeroToOne::fillWords(uint32_t* out, int64_t n) {
  int64_t k = 0;
  while (k < n) {
    if (static_cast<uint32_t>(index_) >= static_cast<uint32_t>(kMTStateWords)) {
      // As getRandom: seed when unseeded, then regenerate.
      if (index_ == kMTUnseededIndex || !state_) setSeed(kMTDefaultSeed);
      mtRegenerateWords(state_.get());
      index_ = 0;
    }
    const int64_t take = std::min<int64_t>(n - k, kMTStateWords - index_);
    std::copy(state_.get() + index_, state_.get() + index_ + take, out + k);
    index_ += static_cast<int32_t>(take);
    k += take;
  }
}

void setState(RandomZeroToOne& gen, const uint32_t* words, int32_t index) {
  gen.setState(words, index);
}

}  // namespace ClassesRandomFuns
