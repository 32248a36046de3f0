#pragma once
// The journeys' shared parts: a test folder that also holds the program's
// settings and temporary files, and readers of the text exports and of
// tk-dump's lines of a saved output.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/KnString.h"
#include "forms/knRegistry.h"
#include "support/TkTestSupport.h"
#include "support/OutputDumpText.h"

namespace tktest {

using Grid = std::vector<std::vector<std::string>>;

inline std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream cells(line);
  std::string cell;
  while (std::getline(cells, cell, '\t')) fields.push_back(cell);
  return fields;
}

inline std::string Unquoted(const std::string& f) {
  return f.size() >= 2 && f.front() == '"' && f.back() == '"' ? f.substr(1, f.size() - 2) : f;
}

// A whole field as a number; a failure when it is none.
inline double Num(const std::string& text) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  EXPECT_TRUE(end != text.c_str() && *end == '\0') << "not a number: " << text;
  return v;
}

// A tab-separated export: each row with the names of the header line last
// seen above it (a file may head its comparison rows anew).
struct Export {
  struct Row {
    std::map<std::string, std::string> at;  // the first column of a name
    std::vector<std::string> fields;
    bool twice = false;  // under a header that names a column twice (a comparison's)
    const std::string& operator[](const std::string& name) const {
      static const std::string none;
      const auto it = at.find(name);
      EXPECT_NE(it, at.end()) << "no column " << name;
      return it == at.end() ? none : it->second;
    }
  };
  std::vector<Row> rows;
  explicit Export(const std::string& path) {
    std::istringstream in(ReadFileBytes(path));
    std::string line;
    std::vector<std::string> names;
    bool twice = false;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      std::vector<std::string> fields = SplitTabs(line);
      // A header quotes every name.
      if (std::all_of(fields.begin(), fields.end(),
                      [](const std::string& f) { return f.size() >= 2 && f.front() == '"' && f.back() == '"'; })) {
        names.clear();
        for (const std::string& f : fields) names.push_back(Unquoted(f));
        std::vector<std::string> sorted = names;
        std::sort(sorted.begin(), sorted.end());
        twice = std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
        continue;
      }
      EXPECT_EQ(fields.size(), names.size()) << path << ": " << line;
      Row row;
      row.twice = twice;
      for (size_t i = 0; i < fields.size() && i < names.size(); ++i) row.at.emplace(names[i], Unquoted(fields[i]));
      row.fields = std::move(fields);
      rows.push_back(std::move(row));
    }
  }
};

// tk-dump's lines of one section, split at tabs, without the section name.
inline Grid DumpRows(const std::string& dump, const std::string& section) {
  Grid rows;
  std::istringstream in(dump);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(section + "\t", 0) == 0) rows.push_back(SplitTabs(line.substr(section.size() + 1)));
  return rows;
}

// The segments of the models of tk-dump: (cohort, k) -> start, end, APC,
// lower, upper, p-value.
using Segments = std::map<std::pair<int, int>, std::vector<std::array<double, 6>>>;
inline Segments SegmentsOf(const std::string& dump) {
  Segments apcs;
  for (const auto& a : DumpRows(dump, "apc"))
    apcs[{std::stoi(a[0]), std::stoi(a[1])}].push_back(
        {Num(a[3]), Num(a[4]), Num(a[5]), Num(a[6]), Num(a[7]), Num(a[8])});
  return apcs;
}

// The selected number of trendknots of every record of tk-dump.
inline std::map<int, int> SelectedOf(const std::string& dump) {
  std::map<int, int> best;
  for (const auto& m : DumpRows(dump, "model"))
    if (m[3] == "1") best[std::stoi(m[0])] = std::stoi(m[2]);
  return best;
}

// A test folder that holds the program's settings (config/, data/) and,
// as $TMPDIR, its temporary files (tmp/), with copies of files of samples/.
class JourneyFolder : public TempDir {
 protected:
  void SetUp() override {
    TempDir::SetUp();
    tmp_ = PathOf("tmp");
    std::filesystem::create_directories(tmp_);
    tmpdir_.emplace("TMPDIR", tmp_.c_str());
    setenv("TRENDKNOT_CONFIG_DIR", PathOf("config").c_str(), 1);
    knRegistry::SetFolders(KnString(PathOf("config").c_str()), KnString(PathOf("data").c_str()));
  }
  void TearDown() override {
    knRegistry::SetFolders(KnString(""), KnString(""));
    unsetenv("TRENDKNOT_CONFIG_DIR");
    tmpdir_.reset();
    TempDir::TearDown();
  }
  // Copies of files of samples/ in the test's folder.
  void CopySamples(const std::vector<std::string>& names) {
    const std::string samples = DataPath("../../samples");
    for (const std::string& n : names) WriteFileBytes(PathOf(n), ReadFileBytes(samples + "/" + n));
  }
  // Nothing is left in the temporary folder.
  void ExpectNoTemporaryFile() {
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::recursive_directory_iterator(tmp_)) left.push_back(e.path().string());
    EXPECT_TRUE(left.empty()) << left.front();
  }

  std::string tmp_;
  std::optional<ScopedEnv> tmpdir_;
};

}  // namespace tktest
