#pragma once
// dlgSessionPreferences: the form model of the "Session Preferences"
// dialog: the permutation seed, the significance levels of trendknots,
// APCs, AAPCs and jump / comparability ratio, the empirical-quantile seed
// and its type. The user's defaults are loaded and stored through a small
// interface, so the model needs no preferences store.
// Ownership: borrows the session (read once, written by Apply) and the
// prompter. One thread.

#include <cstdint>
#include <string>

class knPrompter;
class knSession;

// The defaults the dialog loads and saves (the preferences store's user
// session preferences).
class dlgSessionPreferencesDefaults {
 public:
  struct Values {
    std::string seed, knotLevel, apcLevel, aapcLevel, jumpLevel;
  };
  virtual ~dlgSessionPreferencesDefaults() = default;
  virtual Values Load() = 0;
  virtual void Save(const Values& values) = 0;
};

class dlgSessionPreferences {
 public:
  dlgSessionPreferences(knPrompter& prompter, const knSession& session, const std::string& changeAbbreviation);

  // The boxes and labels.
  std::string seed, knotLevel, apcLevel, aapcLevel, jumpLevel, empqSeed;
  int32_t empqSeedType = 0;  // 0 "Constant Seed", 1 "Varying Seed"
  std::string apcLabel, aapcLabel;
  bool loadDefaultsEnabled = true;
  bool setAsDefaultEnabled = false;

  // The first key typed into the permutation seed asks the Type I error
  // question; false drops the key.
  bool SeedKeyAccepted(char c);
  // "Reset Seed": asks the same question the first time; a new number.
  void ResetSeed(uint32_t newSeed);
  void ResetEmpQSeed(uint32_t newSeed) { empqSeed = std::to_string(newSeed % 100000u); }
  void LoadDefaults(dlgSessionPreferencesDefaults& defaults);
  void SetAsDefault(dlgSessionPreferencesDefaults& defaults);
  // OK: false (with the note shown) when a box is wrong.
  bool Ok();
  // Writes options 14, 22, 23, 24, 47, 51 and 52.
  void Apply(knSession& session) const;

 private:
  bool AskTypeIError();
  knPrompter& prompter_;
  bool asked_ = false;
  bool allowed_ = false;
};
