#include "core/KnVector.h"

#include "core/KnException.h"

void KnVectorThrowRangeError(uint32_t position, std::size_t count) {
  // Printed as signed numbers: position 4294967295 reads -1, and an empty
  // vector's range reads "from 0 to -1".
  KnException::Generatef("Index %d out of range; vector is from %d to %d", "KnVector",
                         static_cast<int>(position), 0, static_cast<int>(count) - 1);
}
