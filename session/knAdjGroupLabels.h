#pragma once
// knAdjGroupLabels: user-supplied labels for the groups of the adjustment
// variable: per group the label of its first and of its last value, a common
// suffix appended when the labels are shown, and whether they are in use.
//
// Stored form (the session record's group-label section): Int n, n Strings
// (start labels), Int m, m Strings (end labels), String suffix, Bool in use.
// Thread safety: a plain value.

#include <cstdint>

#include "core/KnString.h"
#include "core/KnVector.h"

class KnIO_File;

class knAdjGroupLabels {
 public:
  knAdjGroupLabels() = default;
  knAdjGroupLabels(const knAdjGroupLabels& other) = default;
  knAdjGroupLabels& operator=(const knAdjGroupLabels& other) = default;
  virtual ~knAdjGroupLabels() = default;

  // Both lists emptied, suffix "", flag false.
  void Clear();

  void PushBackStartGroupLabel(const KnString& label) { startGroupLabels_.AddElement(label); }
  void PushBackEndGroupLabel(const KnString& label) { endGroupLabels_.AddElement(label); }
  int32_t GetNumStartGroupLabels() const { return static_cast<int32_t>(startGroupLabels_.GetNumElements()); }
  int32_t GetNumEndGroupLabels() const { return static_cast<int32_t>(endGroupLabels_.GetNumElements()); }
  // An index outside 0 .. count - 1 raises "The Start Group Label you are
  // trying to access <i> does not exist.  The number of By-Variables is <n>"
  // (the End forms alike).
  KnString GetStartGroupLabel(int32_t index) const;
  KnString GetEndGroupLabel(int32_t index) const;
  void SetStartGroupLabel(int32_t index, const KnString& label);
  void SetEndGroupLabel(int32_t index, const KnString& label);

  void SetSuffixLabel(const KnString& suffix) { suffixLabel_ = suffix; }
  KnString GetSuffixLabel() const { return suffixLabel_; }
  void SetHasAdjustGroupLabels(bool has) { hasAdjustGroupLabels_ = has; }
  bool GetHasAdjustGroupLabels() const { return hasAdjustGroupLabels_; }

  // Reading clears all four fields first and uses the checked reads of the
  // file: a section cut short or an impossible count raises a "Corrupt
  // file" KnException naming the file.
  void Read(KnIO_File* pIO);
  void Write(KnIO_File* pIO) const;

 private:
  KnVector<KnString> startGroupLabels_;  // label of each group's first value
  KnVector<KnString> endGroupLabels_;    // label of each group's last value
  KnString suffixLabel_;
  bool hasAdjustGroupLabels_ = false;
};
