/*
 * Manages the lifetime of the grid and design record: construction sets the one scalar, copying
 * goes member by member through the assignment operator, and destruction empties the containers
 * through a single release path.
 */
#include "engine/regmodel/BaseKNRegModel_FittingData.h"

#include "engine/regmodel/EngineMemberGuard.h"

BaseKNRegModel_FittingData::BaseKNRegModel_FittingData() { _initToDefault(); }

// _initToDefault is not needed here because the assignment also sets lMBETA; a new scalar member
// left out of operator= would stay unset in the copy.
BaseKNRegModel_FittingData::BaseKNRegModel_FittingData(const BaseKNRegModel_FittingData& other) { *this = other; }

BaseKNRegModel_FittingData::~BaseKNRegModel_FittingData() { _release_AllocatedStorage(); }

BaseKNRegModel_FittingData& BaseKNRegModel_FittingData::operator=(const BaseKNRegModel_FittingData& other) {
  return RunEngineMember("BaseKNRegModel_FittingData", "operator=", [&]() -> BaseKNRegModel_FittingData& {
    if (this == &other) return *this;
    cvGrid = other.cvGrid;
    cvGridIndex = other.cvGridIndex;
    cvDistinctX = other.cvDistinctX;
    mW = other.mW;
    mV = other.mV;
    mSqrtW = other.mSqrtW;
    mSqrtV = other.mSqrtV;
    lMBETA = other.lMBETA;
    cvAllX = other.cvAllX;
    cvAllY = other.cvAllY;
    mX0 = other.mX0;
    mX0W = other.mX0W;
    mX0WX0 = other.mX0WX0;
    capcvY = other.capcvY;
    capdYWY = other.capdYWY;
    mX0WY = other.mX0WY;
    return *this;
  });
}

void BaseKNRegModel_FittingData::_initToDefault() { lMBETA = 0; }

// Only the containers are emptied and lMBETA keeps its value, so a record that is to be reused as
// new also needs _initToDefault.
void BaseKNRegModel_FittingData::_delete_Pointer() {
  cvGrid.CleanUp();
  cvGridIndex.CleanUp();
  cvDistinctX.CleanUp();
  mW.CleanUp();
  mV.CleanUp();
  mSqrtW.CleanUp();
  mSqrtV.CleanUp();
  cvAllX.CleanUp();
  cvAllY.CleanUp();
  mX0.CleanUp();
  mX0W.CleanUp();
  mX0WX0.CleanUp();
  capcvY._release_AllocatedStorage();
  capdYWY._release_AllocatedStorage();
  mX0WY.CleanUp();
}

void BaseKNRegModel_FittingData::_release_AllocatedStorage() { _delete_Pointer(); }
