/*
 * Builds and copies the exception for a failed open; as KnException is a virtual base, the "KnIO"
 * arguments count only when this is the most derived type.
 */
#include "core/KnFileOpenFailedException.h"

KnFileOpenFailedException::KnFileOpenFailedException(const char* message)
    : KnException(message, "KnIO", KnException::Normal) {}

KnFileOpenFailedException::KnFileOpenFailedException(const KnFileOpenFailedException& other)
    : KnException(other) {}

KnFileOpenFailedException& KnFileOpenFailedException::operator=(const KnFileOpenFailedException& other) {
  KnException::operator=(other);
  return *this;
}

KnFileOpenFailedException::~KnFileOpenFailedException() = default;
