#pragma once
// Constants of the session model: file-format version thresholds (compared
// with CompareVersionNumbers, so equal to three decimals), resampling limits,
// jump-model minimums and a few fixed texts. The record version itself
// (FILE_VERSION), the program version and the release date live in
// core/KnVersion.h.

#include <cstdint>

// Record versions at which a feature entered the session and output files.
inline constexpr double CALC_AGE_ADJ_RATES_INTRODUCED = 4.0;
inline constexpr double OUTPUT_SE_INTRODUCED = 4.03;
inline constexpr double AAPC_RANGES_ADDED = 4.05;
inline constexpr double INTERVAL_TYPE_ADDED = 4.802;
inline constexpr double LAST_Y_VALUES_ADDED = 5.0;
inline constexpr double EXCLUDE_LAST_POINT = 5.02;
inline constexpr double EXCLUDE_DATA_POINTS_ADDED = 5.031;
inline constexpr double EXCLUDE_MULTIPLE_POINTS_ADDED = 5.205;

// Number of resamples of the empirical-quantile intervals.
inline constexpr int32_t DEFAULT_RESAMPLES = 5001;
inline constexpr int32_t MIN_RESAMPLES = 10;
inline constexpr int32_t MAX_RESAMPLES = 15000;

// Jump model: fewest observations, and fewest observations between the jump
// and either end.
inline constexpr int32_t MIN_OBS_FOR_JUMP = 7;
inline constexpr int32_t OBS_FROM_ENDS_FOR_JUMP = 2;

// Shown when a stored session asks for the retired model-selection method 5.
inline constexpr char WBIC_ALT_REMOVAL[] =
    "The Weighted BIC Alternative (WBIC-Alt) model selection method has been removed.";
// The file kind named in the variance-covariance matrix messages.
inline constexpr char VARIANCE_COVARIANCE_MATRIX_NAME[] = "Variance-Covariance Matrix";
// Marks the selected number of trendknots in tables and legends.
inline constexpr char BEST_FIT_CHAR[] = "^";
