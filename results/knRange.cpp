/*
 * Stores and restores an interval as two doubles, the start first, an order that Write and Read
 * must share because the record carries no tags. Nothing compares the bounds, so a start above the
 * end is kept as given.
 */
#include "results/knRange.h"

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/KnIO_File.h"
#include "results/knRecordReadScope.h"

knRange::knRange() { Init(); }

knRange::knRange(double dStart, double dEnd) : m_dStart(dStart), m_dEnd(dEnd) {}

knRange::knRange(const knRange& other) { Copy(other); }

knRange& knRange::operator=(const knRange& other) {
  if (this != &other) Copy(other);
  return *this;
}

void knRange::Copy(const knRange& other) {
  m_dStart = other.m_dStart;
  m_dEnd = other.m_dEnd;
}

void knRange::Init() {
  m_dStart = 0.0;
  m_dEnd = 0.0;
}

void knRange::Set(double dStart, double dEnd) {
  m_dStart = dStart;
  m_dEnd = dEnd;
}

void knRange::Write(KnIO_File* pIO) const {
  KnWithCallpath("Write()", "knRange", [&] {
    if (pIO == nullptr) KnException::Generate("Invalid KnIO_File.", "knRange");
    pIO->WriteDouble(m_dStart);
    pIO->WriteDouble(m_dEnd);
  });
}

void knRange::Read(KnIO_File* pIO) {
  KnWithCallpath("Read()", "knRange", [&] {
    if (pIO == nullptr) KnException::Generate("Invalid KnIO_File.", "knRange");
    // A record cut after its first double raises at the second read, with the start already
    // overwritten.
    knRecordReadScope scope(pIO);
    m_dStart = pIO->ReadDouble();
    m_dEnd = pIO->ReadDouble();
  });
}
