#include "engine/regmodel/BestKNRegModel.h"

BestKNRegModel::BestKNRegModel() { _initToDefault(); }

BestKNRegModel::BestKNRegModel(const BestKNRegModel& other) { *this = other; }

BestKNRegModel::~BestKNRegModel() { _release_AllocatedStorage(); }

BestKNRegModel& BestKNRegModel::operator=(const BestKNRegModel&) { return *this; }

void BestKNRegModel::_initToDefault() {}

void BestKNRegModel::_delete_Pointer() {}

void BestKNRegModel::_release_AllocatedStorage() { _delete_Pointer(); }
