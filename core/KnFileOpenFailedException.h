#pragma once
// KnFileOpenFailedException: a KnException marking a file that cannot be
// opened. Source "KnIO", level 0. Thrown by value and caught by reference
// (as itself or as KnException).

#include "core/KnException.h"

class KnFileOpenFailedException : public virtual KnException {
 public:
  // A null message leaves the message empty.
  explicit KnFileOpenFailedException(const char* message);
  KnFileOpenFailedException(const KnFileOpenFailedException& other);
  KnFileOpenFailedException& operator=(const KnFileOpenFailedException& other);
  ~KnFileOpenFailedException() override;
};
