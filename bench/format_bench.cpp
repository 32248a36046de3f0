// Value lookups in a format of one line per cohort ("1=C0001" ... as a
// by-variable format of 2,000 cohorts has), each probe a numeric text as a
// data file holds it: through the format's index and by asking every line in
// turn. One iteration looks up every value once, plus one value no line has.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/KnFormat.h"

namespace {

struct Cohorts {
  KnFormat format;
  std::vector<std::string> probes;
};

Cohorts MakeCohorts(int lines) {
  Cohorts c;
  for (int i = 1; i <= lines; ++i) {
    const std::string value = std::to_string(i);
    c.format.AddLine(value.c_str(), ("C" + value).c_str(), -1);
    c.probes.push_back(value);
  }
  c.probes.push_back(std::to_string(lines + 1));
  return c;
}

void Lookups(benchmark::State& state, bool indexed) {
  const Cohorts c = MakeCohorts(static_cast<int>(state.range(0)));
  int64_t found = 0;
  for (auto _ : state) {
    for (const std::string& probe : c.probes) {
      const int32_t line = indexed ? c.format.GetIndexFromValue(probe.c_str(), true, true)
                                   : c.format.GetIndexFromValueByScan(probe.c_str(), true, true);
      found += line >= 0;
    }
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(c.probes.size()));
}

void BM_FormatLookupIndexed(benchmark::State& state) { Lookups(state, true); }
void BM_FormatLookupScan(benchmark::State& state) { Lookups(state, false); }

// A fresh copy each time: the index is built by the first lookup.
void BM_FormatLookupFirstOnCopy(benchmark::State& state) {
  const Cohorts c = MakeCohorts(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const KnFormat copy(c.format);
    benchmark::DoNotOptimize(copy.GetIndexFromValue("1", true, true));
  }
}

BENCHMARK(BM_FormatLookupIndexed)->Arg(100)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FormatLookupScan)->Arg(100)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FormatLookupFirstOnCopy)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
