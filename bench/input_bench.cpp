// Verifying and reading every cohort of a generated delimited input file of
// about 50 MB (2,000 cohorts: 100 sites x 20 groups), plain and gzip, at 1x,
// 2x and 4x the size (more lines per cohort). The time should grow linearly
// with the size, and the gzip run stay within 3x the plain run.

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "bench/BenchSupport.h"
#include "core/KnIO_FileTools.h"
#include "input/knReadData.h"
#include "results/knCalcHandler.h"
#include "session/knSession.h"

namespace {

constexpr int kSites = 100;
constexpr int kGroups = 20;
constexpr int kBaseLines = 1000;  // lines per cohort at 1x: about 50 MB

struct Fixture {
  std::string plain;
  std::string gzip;
  ~Fixture() {
    ::unlink(plain.c_str());
    ::unlink(gzip.c_str());
  }
};

const Fixture& Files(int scale) {
  static std::map<int, std::unique_ptr<Fixture>> cache;
  auto& slot = cache[scale];
  if (slot) return *slot;
  slot = std::make_unique<Fixture>();
  KnString name;
  KnIO_GetTemporaryFileName(name);
  slot->plain = name.GetCString();
  KnIO_GetTemporaryFileName(name);
  slot->gzip = std::string(name.GetCString()) + ".gz";
  ::unlink(name.GetCString());
  std::FILE* out = std::fopen(slot->plain.c_str(), "wb");
  gzFile gz = gzopen(slot->gzip.c_str(), "wb6");
  char line[128];
  const int lines = kBaseLines * scale;
  for (int s = 1; s <= kSites; ++s) {
    for (int g = 1; g <= kGroups; ++g) {
      for (int y = 0; y < lines; ++y) {
        const int n = std::snprintf(line, sizeof line, "%d,%d,%d,%d.%02d,%d.5,%d\n", s, g, 1000 + y,
                                    (s * 7 + g * 13 + y) % 9000 + 10, y % 100, y % 97 + 1, 1000 + y % 500);
        std::fwrite(line, 1, static_cast<size_t>(n), out);
        gzwrite(gz, line, static_cast<unsigned>(n));
      }
    }
  }
  std::fclose(out);
  gzclose(gz);
  return *slot;
}

void VerifyAndReadAll(benchmark::State& state, bool gzip) {
  const Fixture& files = Files(static_cast<int>(state.range(0)));
  const std::string& input = gzip ? files.gzip : files.plain;
  int64_t records = 0;
  knSession prepared;
  tk_bench::UseSiteGroupFile(prepared, input);
  for (auto _ : state) {
    int32_t cohorts = 0;
    records += tk_bench::VerifyAndReadCohorts(prepared, cohorts);
    if (cohorts != kSites * kGroups) state.SkipWithError("wrong cohort count");
  }
  state.counters["MB"] = static_cast<double>(KnIO_GetFileSize64(files.plain.c_str())) / 1e6;
  state.counters["records"] = static_cast<double>(records) / static_cast<double>(state.iterations());
}

void BM_InputPlain(benchmark::State& state) { VerifyAndReadAll(state, false); }
void BM_InputGzip(benchmark::State& state) { VerifyAndReadAll(state, true); }

BENCHMARK(BM_InputPlain)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_InputGzip)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
