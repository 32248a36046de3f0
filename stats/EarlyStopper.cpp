/*
 * Looks up cells of a stopping table: CanStop tells whether a cell ends the test, and
 * GetProbFailToRejectNull gives the value it ends with. Both check the bounds first and then read
 * the code through the virtual Element, so a derived class supplies only storage and limits. Ask
 * CanStop first, because requesting the value of a cell without a stop raises an exception.
 */
#include "stats/EarlyStopper.h"

#include "core/KnCallpath.h"
#include "core/KnException.h"

void EarlyStopper::CheckCell(int32_t trials, int32_t rejections) const {
  // Both maxima are themselves valid indices: with limits 5839 and 292, cell [5839][292] passes
  // and [5840][0] raises.
  if (trials < 0 || trials > GetMaxTrials() || rejections < 0 || rejections > GetMaxRejections()) {
    KnException::Generatef("Attempt to access element[%d][%d] in array with dimensions %d by %d.",
                           "EarlyStopper", static_cast<int>(trials), static_cast<int>(rejections),
                           static_cast<int>(GetMaxTrials()), static_cast<int>(GetMaxRejections()));
  }
}

bool EarlyStopper::CanStop(int32_t trials, int32_t rejections) const {
  return KnWithCallpath("CanStop()", "EarlyStopper_A05_E1", [&]() -> bool {
    CheckCell(trials, rejections);
    return Element(trials, rejections) != NoStop;
  });
}

double EarlyStopper::GetProbFailToRejectNull(int32_t trials, int32_t rejections) const {
  return KnWithCallpath("GetProbFailToRejectNull()", "EarlyStopper", [&]() -> double {
    CheckCell(trials, rejections);
    switch (Element(trials, rejections)) {
      case StopValueOne:
        return 1.0;
      case StopValueZero:
        return 0.0;
      case StopFraction:
        return GetProbability();
      default:
        KnException::Generatef("No Probability for %d rejections and %d trials.", "EarlyStopper",
                               static_cast<int>(rejections), static_cast<int>(trials));
    }
  });
}
