// Program entry. Until the run driver exists the program only names itself.
#include <cstdio>

#include "core/KnVersion.h"

int main() {
  std::printf("Trendknot Regression Program %s\n", PROGRAM_VERSION);
  return 0;
}
