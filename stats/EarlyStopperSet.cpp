#include "stats/EarlyStopperSet.h"

#include <algorithm>
#include <cstring>

#include "core/KnCallpath.h"
#include "core/KnException.h"

namespace {

// Curtailed rule: N = 5839 trials at most; R = floor(level * 5840), given
// as integers so that no rounding of the level can change them.
struct CurtailedSpec {
  const char* name;
  int32_t R;
};
constexpr CurtailedSpec kCurtailed[] = {
    {".05", 292}, {".05ov2", 146}, {".05ov3", 97}, {".05ov4", 73}, {".1", 584}, {".1ov3", 194},
};

// B-value rule: N maximum trials, s step (1 / level), first run of count r0
// ending at trial e0, top count R, lower-line intercept b, fractional value q.
struct BValueSpec {
  const char* name;
  int32_t N, s, r0, e0, R, b;
  double q;
};
constexpr BValueSpec kBValue[] = {
    {".05", 3679, 20, 18, 21, 184, 339, 0.941692},   {".05ov2", 5479, 40, 16, 47, 137, 593, 0.941144},
    {".05ov3", 7019, 60, 14, 15, 117, 825, 0.94084}, {".05ov4", 8399, 80, 14, 76, 105, 1044, 0.940828},
    {".1", 2573, 10, 22, 24, 257, 196, 0.518704},    {".1ov3", 4619, 30, 17, 40, 154, 470, 0.94178},
};

void addRow(EarlyStoppingTable& t, int32_t r, int32_t n, double p) {
  t.push_back({static_cast<double>(r), static_cast<double>(n), p});
}

EarlyStoppingTable curtailedTable(const CurtailedSpec& c) {
  EarlyStoppingTable t;
  const int32_t R = c.R;
  for (int32_t n = R; n <= 5839; ++n) addRow(t, R, n, 0.0);
  for (int32_t r = R - 1; r >= 1; --r) addRow(t, r, 5840 - R + r, 1.0);
  addRow(t, 0, 5840 - R, 1.0);
  return t;
}

EarlyStoppingTable bValueTable(const BValueSpec& v) {
  EarlyStoppingTable t;
  const int32_t N = v.N, s = v.s, r0 = v.r0, R = v.R, b = v.b;
  auto e = [&](int32_t r) { return v.e0 + s * (r - r0); };
  // The .1 table ends its top count differently: value 0 up to 2569, the
  // fractional value at 2570, value 1 to its last trial, and a lower
  // boundary starting at R rather than at a corner below R.
  const bool topCountEndsEarly = std::strcmp(v.name, ".1") == 0;

  // Upper boundary, value 0.
  for (int32_t n = r0; n <= v.e0; ++n) addRow(t, r0, n, 0.0);
  for (int32_t r = r0 + 1; r <= R - 1; ++r)
    for (int32_t n = std::max(r, e(r - 1) + 2); n <= e(r); ++n) addRow(t, r, n, 0.0);
  if (topCountEndsEarly) {
    const int32_t lastZero = N - 4;
    for (int32_t n = e(R - 1) + 2; n <= lastZero; ++n) addRow(t, R, n, 0.0);
    addRow(t, R, lastZero + 1, v.q);
    for (int32_t n = lastZero + 2; n <= N; ++n) addRow(t, R, n, 1.0);
    for (int32_t r = R - 1; r >= 1; --r) addRow(t, r, std::min(b + s * r, N - R + 1 + r), 1.0);
  } else {
    for (int32_t n = e(R - 1) + 2; n <= N; ++n) addRow(t, R, n, 0.0);
    // The corner.
    addRow(t, R - 1, N, v.q);
    // Lower boundary, value 1.
    for (int32_t r = R - 2; r >= 1; --r) addRow(t, r, std::min(b + s * r, N - R + 1 + r), 1.0);
  }
  addRow(t, 0, b, 1.0);
  return t;
}

}  // namespace

EarlyStopperSet& EarlyStopperSet::Instance() {
  // Built on first use (thread-safe), destroyed at program exit.
  static EarlyStopperSet set;
  return set;
}

EarlyStoppingTable EarlyStopperSet::BuiltInTable(const KnString& key) {
  for (const CurtailedSpec& c : kCurtailed) {
    KnString name("Curtailed");
    name << c.name << ".txt";
    if (name == key) return curtailedTable(c);
  }
  for (const BValueSpec& v : kBValue) {
    KnString name("Alpha");
    name << v.name << ".eps.1.txt";
    if (name == key) return bValueTable(v);
  }
  return {};
}

template <class MakeTable>
EarlyStopper* EarlyStopperSet::FindOrBuild(const KnString& key, MakeTable&& makeTable) {
  for (auto& entry : stoppers_)
    if (entry.first == key) return entry.second.get();
  auto stopper = std::make_unique<EarlyStopper_File>(makeTable());
  EarlyStopper* p = stopper.get();
  stoppers_.emplace_back(key, std::move(stopper));
  return p;
}

EarlyStopper* EarlyStopperSet::GetEarlyStopper(double alpha, int32_t k, bool curtailed) {
  return KnWithCallpath("GetEarlyStopper()", "EarlyStopperSet", [&]() -> EarlyStopper* {
    // Table names by level family and number of tests: the table's level is
    // alpha / k.
    static const char* const kFamily05[] = {".05", ".05ov2", ".05ov3", ".05ov4"};
    static const char* const kFamily1[] = {".1", ".05", ".1ov3", ".05ov2"};
    const char* const* family = nullptr;
    if (alpha < 0.06)
      family = kFamily05;
    else if (alpha < 0.2)
      family = kFamily1;
    if (family == nullptr || k < 1 || k > 4) {
      KnException::Generate(
          "Early Stopping is not available for these values. You will have to generate early stopping tables "
          "yourself.",
          "EarlyStopperSet");
    }
    KnString key(curtailed ? "Curtailed" : "Alpha");
    key << family[k - 1] << (curtailed ? ".txt" : ".eps.1.txt");
    std::lock_guard<std::mutex> lock(mutex_);
    return FindOrBuild(key, [&] { return BuiltInTable(key); });
  });
}

EarlyStopper* EarlyStopperSet::GetEarlyStopper(const KnString& key, const EarlyStoppingTable& table) {
  return KnWithCallpath("GetEarlyStopper(KnString)", "EarlyStopperSet", [&]() -> EarlyStopper* {
    if (key.GetIsEmpty()) return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    return FindOrBuild(key, [&] { return table; });
  });
}
