/*
 * Bounds the counts a record reader meets by the bytes its file still holds, with checked reads
 * switched on meanwhile. Open scopes form a per-thread chain through m_pOuter, along which a file
 * size measured once is shared with the scopes on the same file. CheckCount asks BytesLeft, which
 * asks FileSize, so the file is measured only when a positive element size has to be tested.
 */
#include "results/knRecordReadScope.h"

#include "core/KnException.h"
#include "core/KnIO_File.h"
#include "core/KnString.h"

namespace {
// Innermost open scope of this thread.
thread_local knRecordReadScope* t_pInnermost = nullptr;
}  // namespace

knRecordReadScope::knRecordReadScope(KnIO_File* pIO) : knRecordReadScope(pIO, -1) {}

knRecordReadScope::knRecordReadScope(KnIO_File* pIO, int64_t lKnownFileSize)
    : m_pIO(pIO), m_bWasChecked(false), m_lFileSize(lKnownFileSize < 0 ? -1 : lKnownFileSize), m_pOuter(t_pInnermost) {
  // The scope joins the chain even for a null file, so the destructor can unlink it without a
  // test.
  t_pInnermost = this;
  if (m_pIO != nullptr) {
    m_bWasChecked = m_pIO->GetCheckedReads();
    m_pIO->SetCheckedReads(true);
  }
}

knRecordReadScope::~knRecordReadScope() {
  // Restoring the earlier setting, not false, keeps an outer scope's checked reads on.
  if (m_pIO != nullptr) m_pIO->SetCheckedReads(m_bWasChecked);
  t_pInnermost = m_pOuter;
}

int64_t knRecordReadScope::FileSize() {
  if (m_lFileSize >= 0) return m_lFileSize;
  for (knRecordReadScope* s = m_pOuter; s != nullptr; s = s->m_pOuter) {
    if (s->m_pIO == m_pIO && s->m_lFileSize >= 0) {
      m_lFileSize = s->m_lFileSize;
      return m_lFileSize;
    }
  }
  // GetFileSize64 leaves the file at its start: go back to where we were.
  const int64_t position = m_pIO->Tell64();
  m_lFileSize = m_pIO->GetFileSize64();
  m_pIO->Seek64(position);
  // The outer scopes on this file keep it for the records still to come.
  for (knRecordReadScope* s = m_pOuter; s != nullptr; s = s->m_pOuter)
    if (s->m_pIO == m_pIO) s->m_lFileSize = m_lFileSize;
  return m_lFileSize;
}

int64_t knRecordReadScope::BytesLeft() {
  if (m_pIO == nullptr) return 0;
  const int64_t left = FileSize() - m_pIO->Tell64();
  return left > 0 ? left : 0;
}

void knRecordReadScope::CheckCount(int64_t count, int64_t minBytesEach, const char* source) {
  if (count < 0) RaiseCorrupt(count, source);
  // Dividing the bytes left avoids the overflow that count * minBytesEach could give: 20 bytes at
  // 8 each admit 2, so 3 raises.
  if (minBytesEach > 0 && count > BytesLeft() / minBytesEach) RaiseCorrupt(count, source);
}

void knRecordReadScope::RaiseCorrupt(int64_t count, const char* source) {
  KnString message("This KNO is either corrupt or not compatible with this version of Trendknot.  ");
  message << "  The KNO read process is trying to read in " << static_cast<long>(count)
          << " items, which the file does not hold.";
  KnException::Generate(message.GetCString(), source);
}
