#include "results/knRecordReadScope.h"

#include "core/KnException.h"
#include "core/KnIO_File.h"
#include "core/KnString.h"

knRecordReadScope::knRecordReadScope(KnIO_File* pIO) : m_pIO(pIO), m_bWasChecked(false), m_lFileSize(-1) {
  if (m_pIO != nullptr) {
    m_bWasChecked = m_pIO->GetCheckedReads();
    m_pIO->SetCheckedReads(true);
  }
}

knRecordReadScope::~knRecordReadScope() {
  if (m_pIO != nullptr) m_pIO->SetCheckedReads(m_bWasChecked);
}

int64_t knRecordReadScope::BytesLeft() {
  if (m_pIO == nullptr) return 0;
  const int64_t position = m_pIO->Tell64();
  if (m_lFileSize < 0) {
    // GetFileSize64 leaves the file at its start: go back to where we were.
    m_lFileSize = m_pIO->GetFileSize64();
    m_pIO->Seek64(position);
  }
  const int64_t left = m_lFileSize - position;
  return left > 0 ? left : 0;
}

void knRecordReadScope::CheckCount(int64_t count, int64_t minBytesEach, const char* source) {
  if (count < 0) RaiseCorrupt(count, source);
  if (minBytesEach > 0 && count > BytesLeft() / minBytesEach) RaiseCorrupt(count, source);
}

void knRecordReadScope::RaiseCorrupt(int64_t count, const char* source) {
  KnString message("This KNO is either corrupt or not compatible with this version of Trendknot.  ");
  message << "  The KNO read process is trying to read in " << static_cast<long>(count);
  KnException::Generate(message.GetCString(), source);
}
