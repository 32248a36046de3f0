#pragma once
// knAAPCDefinitionsModel: the rules of the dialog in which the user chooses
// the ranges of the average percent changes: the entire range of the data,
// up to two ranges over the last N observations, and up to seven custom
// ranges given by start and end x values. OK replaces the session's AAPC
// ranges; the Trends tables recompute their AAPCs for them when shown. The
// entire range and the last-N choices can be saved as and loaded from the
// user's defaults.
//
// Ownership: borrows the session (edited on OK) and the prompter.
// Thread safety: user-interface thread.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class knPrompter;
class knRegistry;
class knSession;

class knAAPCDefinitionsModel {
 public:
  static constexpr int32_t kMaxCustomRanges = 7;
  // "AAPC End Ranges" bits of the first and second last-N box.
  static constexpr int32_t kFirstEndRangeBit = 64;
  static constexpr int32_t kSecondEndRangeBit = 128;

  struct LastN {
    bool checked = false;
    int32_t selected = -1;  // index into GetItems(), -1 none
    std::string lower, upper;  // the range's bounds as shown
  };
  struct Custom {
    std::string start, end;
  };

  // x: the current model's x values, ascending. fromOutput: opened from an
  // output (an empirical-quantile run then locks every range control).
  knAAPCDefinitionsModel(knSession& session, std::vector<double> x, bool fromOutput, double jumpLocation,
                         knPrompter& prompter);

  // Opening: loads the defaults, then shows the session's ranges (a last-N
  // range longer than the data is unchecked with a warning).
  void Open(knRegistry& registry);

  // Captions from the interval.
  std::string Title() const;
  std::string Explanation() const;
  std::string Across() const;
  std::string QuantileNote() const;
  bool IsLocked() const { return locked_; }

  const std::vector<std::string>& GetItems() const { return items_; }
  const std::string& GetFirstX() const { return firstX_; }
  const std::string& GetLastX() const { return lastX_; }
  bool GetFullRange() const { return fullRange_; }
  const LastN& GetLastN(int32_t k) const { return lastN_.at(static_cast<size_t>(k)); }
  int32_t GetCustomCount() const { return customCount_; }
  const Custom& GetCustom(int32_t row) const { return custom_.at(static_cast<size_t>(row)); }
  bool IsAddEnabled() const { return !locked_ && customCount_ < kMaxCustomRanges; }
  bool IsLoadDefaultsEnabled() const { return !locked_ && loadDefaultsEnabled_; }
  bool IsSetDefaultsEnabled() const { return !locked_ && setDefaultsEnabled_; }

  // The user's changes; each enables both default buttons.
  void SetFullRange(bool on);
  void SetLastNChecked(int32_t k, bool on);
  void SelectLastN(int32_t k, int32_t index);
  void SetCustom(int32_t row, const std::string& start, const std::string& end);
  // "+ Add Range": shows the next hidden row.
  void AddRange();
  // The delete button of row k: later rows move up, the last one goes.
  void DeleteRange(int32_t row);

  // OK: false (with the problems listed, nothing stored) keeps the dialog
  // open; true after the session's ranges are replaced.
  bool Ok();
  void SetAsDefault(knRegistry& registry);
  void LoadDefaults(knRegistry& registry);

 private:
  void Changed();
  void Select(int32_t k, int32_t index);
  int32_t FindItem(const std::string& text) const;

  knSession& session_;
  std::vector<double> x_;
  knPrompter& prompter_;
  bool locked_ = false;
  std::vector<std::string> items_;
  std::string firstX_, lastX_;
  bool fullRange_ = false;
  std::array<LastN, 2> lastN_;
  std::array<Custom, kMaxCustomRanges> custom_;
  int32_t customCount_ = 0;
  bool loadDefaultsEnabled_ = true;
  bool setDefaultsEnabled_ = false;
};
