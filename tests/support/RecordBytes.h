#pragma once
// Bytes: the bytes of a stored record built field by field, as the record
// files hold them (little-endian, as this machine writes them): b holds
// what was added so far.

#include <cstdint>
#include <cstring>
#include <string>

namespace tktest {

struct Bytes {
  std::string b;
  Bytes& Raw(const void* p, size_t n) {
    b.append(static_cast<const char*>(p), n);
    return *this;
  }
  Bytes& Byte(char c) { return Raw(&c, 1); }
  Bytes& Bool(bool v) { return Byte(v ? 1 : 0); }
  Bytes& I16(int16_t v) { return Raw(&v, 2); }
  Bytes& I32(int32_t v) { return Raw(&v, 4); }
  Bytes& F64(double v) { return Raw(&v, 8); }
  // A text with its terminating zero.
  Bytes& Str(const char* text) { return Raw(text, std::strlen(text) + 1); }
  // A counted text: its length with the zero, then the text and the zero.
  Bytes& CStr(const char* text) {
    I32(static_cast<int32_t>(std::strlen(text) + 1));
    return Str(text);
  }
};

}  // namespace tktest
