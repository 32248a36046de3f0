/*
 * Gives a plain output record its copy, reset and release behaviour, with scalars and containers
 * handled by separate steps.
 */
#include "engine/regmodel/BaseRegModel_ModelOutput.h"

#include <limits>

BaseRegModel_ModelOutput::BaseRegModel_ModelOutput() { _initToDefault(); }

BaseRegModel_ModelOutput::BaseRegModel_ModelOutput(const BaseRegModel_ModelOutput& other) {
  // The assignment overwrites each scalar set here, so a member added to the class must also be
  // added to operator=, or copies will lack its value.
  _initToDefault();
  *this = other;
}

BaseRegModel_ModelOutput::~BaseRegModel_ModelOutput() { _delete_Pointer(); }

BaseRegModel_ModelOutput& BaseRegModel_ModelOutput::operator=(const BaseRegModel_ModelOutput& other) {
  if (this == &other) return *this;
  lFirst = other.lFirst;
  lSecond = other.lSecond;
  lThird = other.lThird;
  dFirst = other.dFirst;
  cvFirst = other.cvFirst;
  mFirst = other.mFirst;
  cvSecond = other.cvSecond;
  cvThird = other.cvThird;
  dSecond = other.dSecond;
  dThird = other.dThird;
  mSecond = other.mSecond;
  return *this;
}

// The argument's value is not used. Release comes first and defaults second; together they cover
// the whole record, while either alone leaves old results behind.
BaseRegModel_ModelOutput& BaseRegModel_ModelOutput::operator=(int) {
  _delete_Pointer();
  _initToDefault();
  return *this;
}

void BaseRegModel_ModelOutput::_initToDefault() {
  lFirst = 0;
  lSecond = 0;
  lThird = 0;
  dFirst = 0.0;
  dSecond = std::numeric_limits<double>::infinity();
  dThird = -1.0;
}

void BaseRegModel_ModelOutput::_delete_Pointer() {
  cvFirst.CleanUp();
  cvSecond.CleanUp();
  cvThird.CleanUp();
  mFirst.CleanUp();
  mSecond.CleanUp();
}

void BaseRegModel_ModelOutput::_release_AllocatedStorage() { _delete_Pointer(); }
