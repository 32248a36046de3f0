#pragma once
// A small age-adjusted clustering data set for the adjustment-group
// compression: three cohorts (by-variable 1, 2, 3) over four years, six age
// groups "a1" to "a6" (population 100000, standard population 1000).
//   cohort 1: a2 and a3 small (a2 + a3 just above 10 in every year);
//   cohort 2: a negative population in its second year (fails the checks);
//   cohort 3: a2 small, its neighbours large (forward joins a2 to a3,
//             backward a2 to a1).
// The counts are kCompressionCounts[cohort][year][group].

#include <string>

#include "session/knSession.h"
#include "support/SessionOverData.h"
#include "support/TkTestSupport.h"

namespace tktest {

inline constexpr double kCompressionCounts[3][4][6] = {
    {{12, 8, 3, 20, 15, 30}, {14, 9, 4, 25, 16, 31}, {13, 7, 5, 22, 11, 29}, {15, 10, 6, 21, 12, 33}},
    {{20, 20, 20, 20, 20, 20}, {20, 20, 20, 20, 20, 20}, {20, 20, 20, 20, 20, 20}, {20, 20, 20, 20, 20, 20}},
    {{20, 5, 21, 22, 23, 24}, {25, 6, 26, 27, 28, 29}, {30, 2, 31, 32, 33, 34}, {35, 9, 36, 37, 38, 39}},
};

// Writes folder/c.csv and sets s up as an age-adjusted clustering session
// over it, compressing counts at or below threshold in the given direction
// (0 forward, 1 backward).
inline std::string WriteCompressionSession(knSession& s, const std::string& folder, double threshold = 10.0,
                                           int direction = 0) {
  std::string text;
  for (int c = 0; c < 3; ++c)
    for (int y = 0; y < 4; ++y)
      for (int g = 0; g < 6; ++g) {
        const char* population = c == 1 && y == 1 && g == 2 ? "-5" : "100000";
        text += std::to_string(c + 1) + "," + std::to_string(2000 + y) + "," + std::to_string(g + 1) + "," +
                std::to_string(static_cast<int>(kCompressionCounts[c][y][g])) + "," + population + ",1000\n";
      }
  const std::string path = folder + "/c.csv";
  WriteFileBytes(path, text);
  UseAgeAdjustedClustering(s, path);
  s.SetDouble(knSession::NV_COMPRESSION_NUMBER, threshold);
  s.SetInt(knSession::NV_COMPRESSION_DIRECTION, direction);
  return path;
}

}  // namespace tktest
