/*
 * Holds one labelled comparison and stores it as a flat record. Both constructors leave every
 * field set, and Read fills the fields in the order Write put them out. Unlike Write, Read turns a
 * failure of any kind into one fixed error that carries the original message as detail.
 */
#include "results/knClusterMADWDResult.h"

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/KnIO_File.h"
#include "results/knRecordReadScope.h"

knClusterMADWDResult::knClusterMADWDResult()
    : m_iFirstGroup(0), m_iSecondGroup(0), m_dMADWDValue(0.0), m_bFlag(false) {}

knClusterMADWDResult::knClusterMADWDResult(const KnString& label, int32_t iFirstGroup, int32_t iSecondGroup,
                                           double dMADWDValue, bool bFlag) {
  Set(label, iFirstGroup, iSecondGroup, dMADWDValue, bFlag);
}

void knClusterMADWDResult::Set(const KnString& label, int32_t iFirstGroup, int32_t iSecondGroup,
                               double dMADWDValue, bool bFlag) {
  m_strLabel = label;
  m_iFirstGroup = iFirstGroup;
  m_iSecondGroup = iSecondGroup;
  m_dMADWDValue = dMADWDValue;
  m_bFlag = bFlag;
}

void knClusterMADWDResult::Write(KnIO_File* pIO) const {
  KnWithCallpath("Write()", "knClusterMADWDResult", [&] {
    if (pIO == nullptr) KnException::Generate("Invalid KnIO_File.", "knClusterMADWDResult");
    // The label has no length prefix: its closing NUL tells Read where the numbers begin.
    pIO->WriteString(m_strLabel.GetCString());
    pIO->WriteInt(m_iFirstGroup);
    pIO->WriteInt(m_iSecondGroup);
    pIO->WriteDouble(m_dMADWDValue);
    pIO->WriteBool(m_bFlag);
    pIO->Flush();
  });
}

void knClusterMADWDResult::Read(KnIO_File* pIO) {
  // Tested outside the try block, so a null file keeps its own message and is not wrapped in the
  // general read error.
  if (pIO == nullptr) KnException::Generate("Invalid KnIO_File.", "knClusterMADWDResult");
  // Declared before the try block because the handlers fill it and the code after them uses it.
  KnString cause;
  try {
    knRecordReadScope scope(pIO);
    // Fields are assigned directly, so a failure part way leaves the earlier ones changed.
    pIO->ReadString(m_strLabel, '\0');
    m_iFirstGroup = pIO->ReadInt();
    m_iSecondGroup = pIO->ReadInt();
    m_dMADWDValue = pIO->ReadDouble();
    m_bFlag = pIO->ReadBool();
    return;
  } catch (KnException& e) {
    cause = e.GetErrorMessage();
  } catch (const std::exception& e) {
    cause = e.what();
  } catch (...) {
    cause = "unknown error";
  }
  KnException error("Error thrown from knClusterMADWDResult Read function.",
                    "void knClusterMADWDResult::Read(KnIO_File *pIO)");
  error.AddCallpath("Read()", "knClusterMADWDResult", cause.GetCString());
  throw error;
}
