#pragma once
// BaseRegModel: the generic regression-model skeleton beside the trendknot
// model (BaseKNRegModel). It has no data and no fitting operation; its
// records are BaseRegModel_ModelInfo and BaseRegModel_ModelOutput.
// Thread safety: nothing to share.

class BaseRegModel {
 public:
  BaseRegModel() = default;
  BaseRegModel(const BaseRegModel& other) { *this = other; }
  // Nothing to copy.
  BaseRegModel& operator=(const BaseRegModel&) { return *this; }
};
