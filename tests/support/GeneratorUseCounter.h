#pragma once
// A knTableIntervalEngine that forwards every call to the registered engine
// and counts, per model index, the calls that moved the generator the table
// handed over: a resampling reseeds it and draws, a call that reuses a filled
// store leaves it as the table seeded it. It registers itself for its
// lifetime and puts the previous engine back when destroyed.
//
// Thread safety: none; for calls made on one thread.

#include <cstdint>
#include <map>
#include <vector>

#include "results/knTableIntervalEngine.h"
#include "stats/RandomZeroToOne.h"

namespace tktest {

class GeneratorUseCounter final : public knTableIntervalEngine {
 public:
  GeneratorUseCounter() : inner_(knGetTableIntervalEngine()) { knSetTableIntervalEngine(this); }
  ~GeneratorUseCounter() override { knSetTableIntervalEngine(inner_); }
  GeneratorUseCounter(const GeneratorUseCounter&) = delete;
  GeneratorUseCounter& operator=(const GeneratorUseCounter&) = delete;

  int calls = 0;
  std::map<int32_t, int> touchedByModel;  // iModel -> calls that moved the generator

  int Touched() const {
    int n = 0;
    for (const auto& [model, count] : touchedByModel) n += count;
    return n;
  }
  void Clear() {
    calls = 0;
    touchedByModel.clear();
  }

  OneDimensionArray<kn::ColumnVector> CalculateAPC(const knTableIntervalRequest& r,
                                                   OneDimensionArray<kn::ColumnVector>& tauRows,
                                                   OneDimensionArray<BaseKNRegModel_ModelOutput>& resamples,
                                                   KnDump& dump, bool& bValid) override {
    const State before = Read(r);
    OneDimensionArray<kn::ColumnVector> rows = inner_->CalculateAPC(r, tauRows, resamples, dump, bValid);
    Count(r, before);
    return rows;
  }
  kn::ColumnVector CalculateAAPC(const knTableIntervalRequest& r,
                                 OneDimensionArray<BaseKNRegModel_ModelOutput>& resamples, KnDump& dump,
                                 bool& bValid) override {
    const State before = Read(r);
    kn::ColumnVector v = inner_->CalculateAAPC(r, resamples, dump, bValid);
    Count(r, before);
    return v;
  }
  OneDimensionArray<BaseKNRegModel_ModelOutput>* NewResamples() override { return inner_->NewResamples(); }
  void DeleteResamples(OneDimensionArray<BaseKNRegModel_ModelOutput>* p) override { inner_->DeleteResamples(p); }
  bool HasResamples(const OneDimensionArray<BaseKNRegModel_ModelOutput>& resamples) override {
    return inner_->HasResamples(resamples);
  }

 private:
  struct State {
    std::vector<uint32_t> words = std::vector<uint32_t>(624);
    int32_t index = 0;
  };
  static State Read(const knTableIntervalRequest& r) {
    State s;
    if (r.pRandom != nullptr) r.pRandom->getState(s.words.data(), s.index);
    return s;
  }
  void Count(const knTableIntervalRequest& r, const State& before) {
    ++calls;
    const State after = Read(r);
    int& n = touchedByModel[r.iModel];
    if (after.index != before.index || after.words != before.words) ++n;
  }

  knTableIntervalEngine* inner_;
};

}  // namespace tktest
