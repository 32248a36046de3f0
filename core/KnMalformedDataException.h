#pragma once
// KnMalformedDataException: a KnException marking a text that is not a valid
// value of its type. It carries the data-type letter of the conversion
// ('S' short, 'U' unsigned short, 'I' long, 'W' unsigned long, 'N' double,
// 'L' bool) and the offending text. Level 0; a handler for KnException
// catches it.

#include <cstdarg>
#include <cstdint>
#include <string>

#include "core/KnException.h"

class KnMalformedDataException : public virtual KnException {
 public:
  // The message is formatted from format and args; text may be null (empty).
  KnMalformedDataException(va_list args, const char* format, int32_t typeLetter, const char* text,
                           const char* source);
  KnMalformedDataException(const KnMalformedDataException& other);
  KnMalformedDataException& operator=(const KnMalformedDataException& other);
  ~KnMalformedDataException() override;

  int32_t GetDataType() const { return dataType_; }
  const std::string& GetData() const { return data_; }

 private:
  int32_t dataType_;  // type letter, e.g. 'S'
  std::string data_;  // the offending text
};
