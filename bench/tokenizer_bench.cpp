// Tokenizing one wide data line: 200 fields, every fourth one quoted with a
// delimiter inside, read by index (each token scans from the line's start)
// and with the cursor.
#include <benchmark/benchmark.h>

#include <string>

#include "core/KnStringTokenizer.h"

namespace {

// Field i is quoted when i % 4 == 0, so a 200-field line holds 50 quoted fields with a comma
// inside each. Field 0 is "label 0, part" and field 1 is 1991.1; splitting at every comma would
// give 250 pieces, not 200.
std::string WideLine(int fields) {
  std::string line;
  for (int i = 0; i < fields; ++i) {
    if (i > 0) line += ',';
    if (i % 4 == 0)
      line += "\"label " + std::to_string(i) + ", part\"";
    else
      line += std::to_string(1990 + i) + "." + std::to_string(i % 10);
  }
  return line;
}

// Because each GetToken call starts again at the front of the line, the summing loop grows roughly
// with the square of the field count; the sizes 20 and 200 make that visible.
void BM_IgnoredSectionsByIndex(benchmark::State& state) {
  const std::string line = WideLine(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    KnStringTokenizer t;
    t.SetDelimiter(",");
    t.ParseStringWithIgnoredSections(line.c_str(), "\"");
    const uint32_t n = t.GetNumTokens();
    size_t bytes = 0;
    for (uint32_t i = 0; i < n; ++i) bytes += t.GetToken(static_cast<int32_t>(i)).GetLength();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_IgnoredSectionsByIndex)->Arg(20)->Arg(200);

void BM_GroupModeWithCursor(benchmark::State& state) {
  const std::string line = WideLine(static_cast<int>(state.range(0)));
  // Building the tokenizer inside the loop starts the cursor afresh, so its setup is part of the
  // measured time.
  for (auto _ : state) {
    KnStringTokenizer t(line.c_str(), ",");
    t.SetGroupDelimiter("\"", false, "\"");
    size_t bytes = t.GetNextToken().GetLength();
    while (t.HasMoreTokens()) bytes += t.GetNextToken().GetLength();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GroupModeWithCursor)->Arg(20)->Arg(200);

void BM_PlainByIndex(benchmark::State& state) {
  const std::string line = WideLine(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    KnStringTokenizer t(line.c_str(), ",");
    const uint32_t n = t.GetNumTokens();
    size_t bytes = 0;
    for (uint32_t i = 0; i < n; ++i) bytes += t.GetToken(static_cast<int32_t>(i)).GetLength();
    benchmark::DoNotOptimize(bytes);
  }
  // Items are the requested fields, not the n tokens counted above.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlainByIndex)->Arg(200);

}  // namespace
