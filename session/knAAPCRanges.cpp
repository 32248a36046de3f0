/*
 * Holds a choice of averaging ranges as one flag and three lists, and moves it to and from the
 * session record. The setters replace a list as a whole, while SetDefaultLastObs builds the last-N
 * list from a text and a bit mask. Write and Read go through the fields in the same fixed order,
 * which is all that tells the lists apart.
 */
#include "session/knAAPCRanges.h"

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/KnIO_File.h"
#include "session/OutputDisplayOptions.h"
#include "session/knRecordReader.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

// Replaces the starts alone, so a caller changing custom ranges also calls SetEndRange to keep the
// pairs matched.
void knAAPCRanges::SetStartRange(const KnVector<double>& starts) {
  startRange_.RemoveAllElements();
  for (double value : starts) startRange_.AddElement(value);
}

void knAAPCRanges::SetEndRange(const KnVector<double>& ends) {
  endRange_.RemoveAllElements();
  for (double value : ends) endRange_.AddElement(value);
}

void knAAPCRanges::SetDefaultLastObs(const char* text, int32_t endBits) {
  std::string list = text == nullptr ? std::string() : std::string(text);
  // Only an empty or blank text gets the default; a text such as "abc" is parsed and leaves the
  // list empty.
  if (list.find_first_not_of(" \t") == std::string::npos) list = OutputDisplayOptions::kDefaultEndRanges;
  lastObs_.RemoveAllElements();
  size_t start = 0;
  // The bit follows the position in the text, not the number of entries kept. With "5,10", 192
  // gives 5 and 10, and 128 gives 10 alone; ",10" with 192 gives 10. A third entry is ignored.
  for (int32_t k = 0; k < 2 && start <= list.size(); ++k) {
    const size_t comma = list.find(',', start);
    const std::string part = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    // strtol sets errno on overflow but does not clear it on success, so an old error would reject
    // a good number.
    errno = 0;
    char* end = nullptr;
    const long n = std::strtol(part.c_str(), &end, 10);
    while (end != nullptr && (*end == ' ' || *end == '\t')) ++end;
    // Rejects an empty part, trailing text as in "5.5", and overflow. The INT32_MAX test matters
    // where long has 64 bits, since the cast below would otherwise change the value.
    const bool whole = end != part.c_str() && end != nullptr && *end == '\0' && errno == 0 && n > 0 && n <= INT32_MAX;
    if (whole && (endBits & (64 << k)) != 0) lastObs_.AddElement(static_cast<int32_t>(n));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
}

void knAAPCRanges::Read(KnIO_File* pIO) {
  KnWithCallpath("Read(KnIO_File *pIO)", "knAAPCRanges", [&] {
    knRecordReader reader(pIO);
    // The flag takes a Short here, not a Bool.
    fullRange_ = pIO->ReadShort() != 0;
    // The loops below append, so old entries would otherwise stay in front of those read.
    lastObs_.RemoveAllElements();
    startRange_.RemoveAllElements();
    endRange_.RemoveAllElements();
    const int32_t n = reader.ReadCount(4);
    for (int32_t i = 0; i < n; ++i) lastObs_.AddElement(pIO->ReadInt());
    const int32_t m = reader.ReadCount(8);
    for (int32_t i = 0; i < m; ++i) startRange_.AddElement(pIO->ReadDouble());
    const int32_t k = reader.ReadCount(8);
    for (int32_t i = 0; i < k; ++i) endRange_.AddElement(pIO->ReadDouble());
  });
}

void knAAPCRanges::Write(KnIO_File* pIO) const {
  KnWithCallpath("Write(KnIO_File *pIO)", "knAAPCRanges", [&] {
    pIO->WriteShort(fullRange_ ? 1 : 0);
    pIO->WriteInt(static_cast<int32_t>(lastObs_.GetNumElements()));
    for (int32_t value : lastObs_) pIO->WriteInt(value);
    pIO->WriteInt(static_cast<int32_t>(startRange_.GetNumElements()));
    for (double value : startRange_) pIO->WriteDouble(value);
    pIO->WriteInt(static_cast<int32_t>(endRange_.GetNumElements()));
    for (double value : endRange_) pIO->WriteDouble(value);
  });
}
