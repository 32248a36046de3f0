// Throughput of the text exports: every text file of an output with 2,000
// cohorts (data, model estimates, APC, AAPC, model selection, final model,
// run summary) against a plain buffered write of the same bytes in the same
// run. The line printed at the end gives the ratio of the export's
// throughput to the plain write's (1 means as fast as writing the bytes).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "core/KnException.h"
#include "engine/regmodel/TableIntervalEngine.h"
#include "export/knExportRun.h"
#include "results/knCalcHandler.h"
#include "session/DataExportOptions.h"
#include "session/knSession.h"

namespace {


// Seconds for the export and for the plain write of the same files, with their total size in
// bytes.
struct Timing {
  double exportSeconds = 0, plainSeconds = 0;
  size_t bytes = 0;
};

// Writes an output, exports it, reads the exported files back into memory and writes those bytes
// again plainly. Each of the two writing phases has its own clock, and the exported and plain
// files are removed before returning.
Timing Measure(int cohorts) {
  tk_bench::ScratchOutput scratch;
  tk_bench::WriteThreeModelFile(scratch, cohorts);
  knCalcHandler handler(scratch.kno.c_str(), nullptr);
  const DataExportOptions options(DataExportOptions::ALL_MODELS, DataExportOptions::LINE_CRLF,
                                  DataExportOptions::MISSING_PERIOD, DataExportOptions::FIELD_TAB,
                                  DataExportOptions::BYVAR_NUMBERS, 0, 1, false, false, false, true, false, true, 1024,
                                  1024, true, true);
  const std::string base = scratch.kno + ".bench";
  knExportRun run(handler, options, knExportNames(base), false);
  const auto t0 = std::chrono::steady_clock::now();
  auto last = std::chrono::steady_clock::now();
  std::string previous;
  // The callback learns that a step has ended only when the next one is announced, so it prints
  // the time elapsed under the previous text. On the first call previous is empty and nothing is
  // printed.
  const knExportOutcome outcome = run.Execute(knExportChoice::AllFor(handler, false), [&](int, const std::string& text) {
    const auto now = std::chrono::steady_clock::now();
    if (std::getenv("TK_EXPORT_BENCH_STEPS") != nullptr && !previous.empty())
      std::fprintf(stderr, "%s %.1f ms\n", previous.c_str(), std::chrono::duration<double>(now - last).count() * 1e3);
    last = now;
    previous = text;
  });
  const auto t1 = std::chrono::steady_clock::now();
  if (!outcome.ok) std::fprintf(stderr, "%s\n", outcome.error.c_str());
  Timing t;
  t.exportSeconds = std::chrono::duration<double>(t1 - t0).count();
  std::vector<std::string> contents;
  for (const std::string& f : outcome.written) {
    std::string text;
    // Binary mode keeps the CRLF line ends as they are. A file that cannot be opened still adds an
    // empty string, which keeps contents and outcome.written in step for the index used below.
    if (FILE* in = std::fopen(f.c_str(), "rb")) {
      char buffer[65536];
      size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, n);
      std::fclose(in);
    }
    t.bytes += text.size();
    if (std::getenv("TK_EXPORT_BENCH_STEPS") != nullptr) std::fprintf(stderr, "%s %zu bytes\n", f.c_str(), text.size());
    contents.push_back(std::move(text));
  }
  // Started once all the texts are in memory, so reading them back does not count against the
  // plain write.
  const auto t2 = std::chrono::steady_clock::now();
  for (size_t i = 0; i < contents.size(); ++i) {
    const std::string name = outcome.written[i] + ".plain";
    FILE* out = std::fopen(name.c_str(), "wb");
    const std::string& text = contents[i];
    // Line by line, as a plain buffered writer would.
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      // The piece includes its newline, and a last line without one runs to the end of the text.
      // For "a\r\nbc" the pieces are 3 and 2 bytes long.
      end = end == std::string::npos ? text.size() : end + 1;
      std::fwrite(text.data() + start, 1, end - start, out);
      start = end;
    }
    std::fflush(out);
    std::fclose(out);
  }
  t.plainSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t2).count();
  for (const std::string& f : outcome.written) {
    std::remove(f.c_str());
    std::remove((f + ".plain").c_str());
  }
  return t;
}

void BM_ExportAllTextFiles(benchmark::State& state) {
  registerTableIntervalEngine();
  for (auto _ : state) {
    Timing best;
    best.exportSeconds = best.plainSeconds = 1e300;
    // The two minima are taken separately and may come from different rounds, while the byte count
    // is that of the last round.
    for (int i = 0; i < 3; ++i) {
      const Timing t = Measure(2000);
      best.exportSeconds = std::min(best.exportSeconds, t.exportSeconds);
      best.plainSeconds = std::min(best.plainSeconds, t.plainSeconds);
      best.bytes = t.bytes;
    }
    // Both sides write the same bytes, so the ratio of throughputs is the inverse ratio of the
    // times: 10 ms plain against 40 ms for the export gives 0.250.
    const double ratio = best.plainSeconds / best.exportSeconds;
    std::printf("export vs plain write: ratio %.3f (target 0.25); %zu bytes, export %.1f ms, plain %.1f ms\n", ratio,
                best.bytes, best.exportSeconds * 1e3, best.plainSeconds * 1e3);
    state.counters["ratio"] = ratio;
    // Millions of bytes per second, not mebibytes: 20,000,000 bytes in 0.04 s give 500.
    state.counters["MB_per_s"] = best.bytes / best.exportSeconds / 1e6;
  }
}
// One iteration is enough because the body already repeats the measurement three times.
BENCHMARK(BM_ExportAllTextFiles)->Iterations(1)->Unit(benchmark::kMillisecond);

// CPU time used so far by all threads of the process together, so work spread over threads is not
// made to look cheaper: four threads busy for 10 ms add about 40 ms. Only the difference between
// two readings is of use.
double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The CPU time (every thread's) of the AAPC file alone: its AAPCs are
// computed for the export (2,000 cohorts, three models, two ranges).
void BM_ExportAAPCFileCpu(benchmark::State& state) {
  registerTableIntervalEngine();
  tk_bench::ScratchOutput scratch;
  tk_bench::WriteThreeModelFile(scratch, 2000);
  // Opened once outside the loop, so its cost stays out of the figure and every iteration exports
  // from the same handler.
  knCalcHandler handler(scratch.kno.c_str(), nullptr);
  const DataExportOptions options(DataExportOptions::ALL_MODELS, DataExportOptions::LINE_CRLF,
                                  DataExportOptions::MISSING_PERIOD, DataExportOptions::FIELD_TAB,
                                  DataExportOptions::BYVAR_NUMBERS, 0, 1, false, false, false, true, false, true, 1024,
                                  1024, true, true);
  knExportChoice choice;
  choice.aapc = true;
  double best = 1e300;
  for (auto _ : state) {
    const std::string base = scratch.kno + ".aapc";
    knExportRun run(handler, options, knExportNames(base), false);
    // Read after the run object is built, so that only Execute is measured.
    const double t0 = ProcessCpuSeconds();
    const knExportOutcome outcome = run.Execute(choice, [](int, const std::string&) {});
    best = std::min(best, ProcessCpuSeconds() - t0);
    if (!outcome.ok) std::fprintf(stderr, "%s\n", outcome.error.c_str());
    // Removed after the second clock reading, so that the deletion is not counted and the next
    // iteration, which uses the same base name, does not find the old files.
    for (const std::string& f : outcome.written) std::remove(f.c_str());
  }
  std::printf("AAPC file: %.1f ms CPU (best of %d)\n", best * 1e3, static_cast<int>(state.iterations()));
  // The result to read is this counter. The benchmark's own time column also includes building the
  // run object and removing the files.
  state.counters["cpu_ms"] = best * 1e3;
}
BENCHMARK(BM_ExportAAPCFileCpu)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
