#pragma once
// knAgeGroupValidator: the check of one custom regrouping's age-adjusted
// rates before the regrouping is fitted. The run driver supplies it (its
// cohort data manager does the check); the calculator only calls it, so the
// fitter does not depend on the input layer.
//
// Data: data[g][i][0] is regrouping g's rate at observation i, data[g][i][1]
// its standard error.
// Thread safety: one validator per task.

#include <cstdint>

#include "core/KnString.h"
#include "core/KnVector.h"

class knAgeGroupValidator {
 public:
  virtual ~knAgeGroupValidator() = default;
  // Marks the validator valid again and empties its message.
  virtual void Reset() = 0;
  // True when regrouping g can be fitted; otherwise the message says why.
  virtual bool ValidateIndivAgeGroup(const KnVector<KnVector<KnVector<double>>>& data, uint32_t g) = 0;
  virtual KnString GetMessage() const = 0;
};
