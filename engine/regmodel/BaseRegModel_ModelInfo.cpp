/*
 * Gives a plain input record its copy, reset and release behaviour. Copies go through the
 * assignment operator, and emptying the containers is kept apart from setting the scalar.
 */
#include "engine/regmodel/BaseRegModel_ModelInfo.h"

BaseRegModel_ModelInfo::BaseRegModel_ModelInfo() { _initToDefault(); }

BaseRegModel_ModelInfo::BaseRegModel_ModelInfo(const BaseRegModel_ModelInfo& other) {
  _initToDefault();
  *this = other;
}

BaseRegModel_ModelInfo::~BaseRegModel_ModelInfo() { _delete_Pointer(); }

BaseRegModel_ModelInfo& BaseRegModel_ModelInfo::operator=(const BaseRegModel_ModelInfo& other) {
  if (this == &other) return *this;
  cvValues = other.cvValues;
  mFirst = other.mFirst;
  mSecond = other.mSecond;
  mThird = other.mThird;
  capcvValues = other.capcvValues;
  mFourth = other.mFourth;
  mFifth = other.mFifth;
  lValue = other.lValue;
  return *this;
}

// The int is ignored: whatever its value, the record is reset, which takes both steps because the
// first leaves lValue alone and the second leaves the containers alone.
BaseRegModel_ModelInfo& BaseRegModel_ModelInfo::operator=(int) {
  _delete_Pointer();
  _initToDefault();
  return *this;
}

void BaseRegModel_ModelInfo::_initToDefault() { lValue = 0; }

void BaseRegModel_ModelInfo::_delete_Pointer() {
  cvValues.CleanUp();
  mFirst.CleanUp();
  mSecond.CleanUp();
  mThird.CleanUp();
  capcvValues._release_AllocatedStorage();
  mFourth.CleanUp();
  mFifth.CleanUp();
}

void BaseRegModel_ModelInfo::_release_AllocatedStorage() { _delete_Pointer(); }
