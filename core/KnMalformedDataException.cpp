/*
 * Adds a type letter and the offending text to a formatted exception.
 */
#include "core/KnMalformedDataException.h"

// The text is copied into data_, so the caller's buffer may go away while the exception travels.
KnMalformedDataException::KnMalformedDataException(va_list args, const char* format, int32_t typeLetter,
                                                   const char* text, const char* source)
    : KnException(args, format, source, KnException::Normal), dataType_(typeLetter), data_(text ? text : "") {}

// KnException is a virtual base: a class derived from this one must initialize it itself.
KnMalformedDataException::KnMalformedDataException(const KnMalformedDataException& other)
    : KnException(other), dataType_(other.dataType_), data_(other.data_) {}

KnMalformedDataException& KnMalformedDataException::operator=(const KnMalformedDataException& other) {
  if (this != &other) {
    KnException::operator=(other);
    dataType_ = other.dataType_;
    data_ = other.data_;
  }
  return *this;
}

KnMalformedDataException::~KnMalformedDataException() = default;
