/*
 * Builds the flat list of records behind a cohort tree and keeps track of which model nodes are
 * checked. Build turns cohorts or cohort pairs into label nodes with model nodes below them, asks
 * the filter about each, and finally drops branches that ended up without a check box. Records
 * refer to each other by index, and a parent always precedes its children. Click, SetCohortIndex
 * and SetTrendknotIndex then change the checks by rules that depend on the kind of the last Build,
 * and the getters derive the current selection from the first checked record.
 */
#include "forms/knCohortTree.h"

#include <algorithm>
#include <unordered_map>

namespace {

std::string ModelText(int32_t k) { return std::to_string(k) + (k == 1 ? " Trendknot" : " Trendknots"); }

const char kCouldNotAnalyse[] = "Could Not Analyze Cohort";
const char kExcludedByUser[] = "Excluded By User";

// Sibling lookup: one hash map per parent (the top level is parent -1).
class SiblingIndex {
 public:
  // Returns -1 both for a parent that has no children yet and for an unknown label. Labels are
  // looked up per parent, so the same label may occur under different parents.
  int32_t Find(int32_t parent, const std::string& label) const {
    const auto level = maps_.find(parent);
    if (level == maps_.end()) return -1;
    const auto it = level->second.find(label);
    return it == level->second.end() ? -1 : it->second;
  }
  // emplace keeps the first record stored for a label, so callers look it up with Find before
  // adding one.
  void Put(int32_t parent, const std::string& label, int32_t record) { maps_[parent].emplace(label, record); }

 private:
  std::unordered_map<int32_t, std::unordered_map<std::string, int32_t>> maps_;
};

}  // namespace

// The parent must have been added already, because its level and child list are used here.
// Appending gives every child a higher index than its parent, an order that Compact relies on.
int32_t knCohortTree::Add(knCohortTreeRecord record) {
  const auto index = static_cast<int32_t>(records_.size());
  if (record.giParentIndex >= 0) {
    record.giTreeLevel = records_[static_cast<size_t>(record.giParentIndex)].giTreeLevel + 1;
    records_[static_cast<size_t>(record.giParentIndex)].children.push_back(index);
  }
  records_.push_back(std::move(record));
  return index;
}

// Adds the model nodes of one block below parent: one placeholder when there are no models, else
// one node for each trendknot number the filter lets through. The result tells whether anything
// was added, which the callers use to count displayed cohorts.
bool knCohortTree::AddBlock(int32_t parent, int32_t cohort, int32_t block, const std::string& prefix, int32_t minKnots,
                            int32_t maxKnots, const knCohortTreeInput::Block& info, bool analysed, bool excluded,
                            bool dark, const knCohortDisplayFilter& filter, knCohortTreeRecord base) {
  base.giParentIndex = parent;
  base.giCohortIndex = cohort;
  base.giBlock = block;
  base.gbHasCheckbox = true;
  if (!analysed || !info.hasModels) {
    // Exactly one of the two status flags is set here, so the filter answers from its excluded or
    // its could-not-analyse choice and ignores the model numbers passed.
    if (!filter.ShowCohortKN(-1, 0, !excluded, excluded, false)) return false;
    base.gsNameWithoutTrendknot = prefix + (excluded ? kExcludedByUser : kCouldNotAnalyse);
    base.gsText = base.gsNameWithoutTrendknot + "  ";
    base.giTrendknotIndex = 0;
    base.gbShowExcludedByUserIcon = excluded;
    base.gbShowBadCohortIcon = !excluded;
    Add(std::move(base));
    return true;
  }
  // The best position is an offset from minKnots: with minKnots 1 and position 2 the best model
  // has 3 trendknots. A negative position means no best model.
  const int32_t best = info.bestModelPosition < 0 ? -1 : minKnots + info.bestModelPosition;
  bool added = false;
  for (int32_t k = minKnots; k <= maxKnots; ++k) {
    const auto position = static_cast<size_t>(k - minKnots);
    // A position beyond the end of failsMADWD counts as not failing, so an empty list marks no
    // model invalid.
    const bool invalid = position < info.failsMADWD.size() && info.failsMADWD[position];
    if (!filter.ShowCohortKN(best, k, false, false, invalid)) continue;
    knCohortTreeRecord node = base;
    node.gsNameWithoutTrendknot = prefix;
    node.gsText = prefix + ModelText(k) + (k == best ? "     " : "  ");
    node.giTrendknotIndex = k;
    node.gbShowInvalidModelIcon = invalid;
    // A best model that is invalid loses the best-fit icon. Since the default choice goes by this
    // icon, the first node of the block is then chosen instead.
    node.gbShowBestFitTrendknotIcon = k == best && !invalid;
    // The dark icon marks a best model inside the comparison relationship that was not selected;
    // SetCohortIndex passes over such nodes.
    node.gbBestFitTrendknotIconIsDark = node.gbShowBestFitTrendknotIcon && dark;
    Add(std::move(node));
    added = true;
  }
  return added;
}

bool knCohortTree::AddModelNodes(int32_t parent, int32_t cohort, const knCohortTreeInput& input,
                                 const knCohortDisplayFilter& filter) {
  const knCohortTreeInput::Cohort& c = input.cohorts[static_cast<size_t>(cohort)];
  knCohortTreeRecord base;
  base.gsFullCohortName = c.fullName;
  bool added = false;
  for (size_t b = 0; b < c.blocks.size(); ++b) {
    std::string prefix;
    if (input.kind == knCohortTreeInput::kDelay) {
      prefix = b == 0 ? "Delay: " : "Non-Delay: ";
    } else if (input.kind == knCohortTreeInput::kJumpCR && b < input.subModelNames.size()) {
      // A block without a sub-model name keeps an empty prefix, thanks to the bounds test before
      // the lookup.
      prefix = input.subModelNames[b] + ": ";
    }
    // The |= evaluates the call for every block, so later blocks are still added after an earlier
    // one succeeded.
    added |= AddBlock(parent, cohort, static_cast<int32_t>(b), prefix, c.minKnots, c.maxKnots, c.blocks[b], c.analysed,
                      c.excluded, false, filter, base);
  }
  return added;
}

void knCohortTree::Build(const knCohortTreeInput& input, const knCohortDisplayFilter& filter) {
  // Clearing the records also discards all checks, so a selection has to be made again after each
  // Build.
  records_.clear();
  kind_ = input.kind;
  cohortCount_ = 0;
  displayCount_ = 0;
  if (input.kind == knCohortTreeInput::kComparison) {
    BuildComparisons(input, filter);
    Compact();
    return;
  }
  SiblingIndex siblings;
  for (size_t c = 0; c < input.cohorts.size(); ++c) {
    const knCohortTreeInput::Cohort& cohort = input.cohorts[c];
    // Cohorts without label parts get no node here; when no cohort has any, the "All" branch below
    // takes over.
    if (cohort.labelParts.empty()) continue;
    // Counted before the filter is asked, so the total stays the same whatever the filter hides.
    ++cohortCount_;
    if (!filter.ShowCohortByVar(cohort.labelParts, true, true)) continue;
    int32_t parent = -1;
    // Walks down one level per label part and reuses existing nodes. Cohorts Male, White and Male,
    // Black share one Male node, which keeps the name and index of the cohort that created it.
    for (const std::string& part : cohort.labelParts) {
      int32_t node = siblings.Find(parent, part);
      if (node < 0) {
        knCohortTreeRecord record;
        record.gsText = part + (cohort.analysed ? "  " : "    ");
        record.gsNameWithoutTrendknot = part;
        record.gsFullCohortName = cohort.fullName;
        record.giCohortIndex = static_cast<int32_t>(c);
        record.giParentIndex = parent;
        node = Add(std::move(record));
        siblings.Put(parent, part, node);
      }
      parent = node;
    }
    // A last-level node left without models goes with the others in Compact.
    if (AddModelNodes(parent, static_cast<int32_t>(c), input, filter)) ++displayCount_;
  }
  // Reached when cohorts exist but none has label parts. Only cohort 0 is shown, and the
  // by-variable test is not asked.
  if (cohortCount_ == 0 && !input.cohorts.empty()) {
    // The one cohort of a run without by-variables counts in N, shown or
    // hidden by the filter.
    cohortCount_ = 1;
    knCohortTreeRecord all;
    all.gsText = "All  ";
    all.gsNameWithoutTrendknot = "All";
    all.gsFullCohortName = "All";
    const int32_t top = Add(std::move(all));
    // The one cohort of an output without by-variables is counted too.
    cohortCount_ = 1;
    if (AddModelNodes(top, 0, input, filter)) ++displayCount_;
  }
  Compact();
}

void knCohortTree::BuildComparisons(const knCohortTreeInput& input, const knCohortDisplayFilter& filter) {
  SiblingIndex siblings;
  std::vector<bool> counted(input.cohorts.size(), false);
  for (const knCohortTreeInput::Cohort& cohort : input.cohorts) {
    if (!cohort.labelParts.empty()) ++cohortCount_;
  }
  const std::string parallelName = input.coincident ? "Coincident" : "Parallel";
  const std::string notParallelName = input.coincident ? "Not Coincident" : "Not Parallel";
  for (const knCohortTreeInput::Comparison& pair : input.comparisons) {
    // The pair's indexes are used unchecked, so both must be valid positions in input.cohorts.
    const auto& a = input.cohorts[static_cast<size_t>(pair.first)];
    const auto& b = input.cohorts[static_cast<size_t>(pair.second)];
    if (a.labelParts.empty() || b.labelParts.empty()) continue;
    const std::string& aName = a.labelParts.back();
    const std::string& bName = b.labelParts.back();
    // The text needs to match only one side of the pair, while the chosen by-variable values must
    // admit both. That is why the two tests are asked separately.
    if (!(filter.ShowCohortByVar(a.labelParts, true, false) || filter.ShowCohortByVar(b.labelParts, true, false)) ||
        !filter.ShowCohortByVar(a.labelParts, false, true) || !filter.ShowCohortByVar(b.labelParts, false, true)) {
      continue;
    }
    int32_t parent = -1;
    // Only the levels above the last become shared nodes, taken from the first cohort; the last
    // level forms the "vs" node. Cohorts with a single label part therefore put their pair at the
    // top level.
    for (size_t level = 0; level + 1 < a.labelParts.size(); ++level) {
      const std::string& part = a.labelParts[level];
      int32_t node = siblings.Find(parent, part);
      if (node < 0) {
        knCohortTreeRecord record;
        record.gsText = part + "  ";
        record.gsNameWithoutTrendknot = part;
        record.gsFullCohortName = a.fullName;
        record.giCohortIndex = pair.first;
        record.giParentIndex = parent;
        node = Add(std::move(record));
        siblings.Put(parent, part, node);
      }
      parent = node;
    }
    knCohortTreeRecord base;
    base.gsFullCohortName = a.fullName;
    base.giCohortIndex = pair.first;
    // Every node of the pair carries the first cohort in giCohortIndex and the second here;
    // SameComparison recognises a pair by these two together.
    base.giComparisonActualCohortIndex = pair.second;
    base.giComparisonEntry = pair.entry;
    knCohortTreeRecord pairNode = base;
    pairNode.gsNameWithoutTrendknot = aName + " vs " + bName;
    pairNode.gsText = pairNode.gsNameWithoutTrendknot + (pair.firstGood ? "  " : "    ");
    pairNode.giParentIndex = parent;
    const int32_t pairIndex = Add(std::move(pairNode));
    const bool finalOnly = filter.iValidCohortsToView == knCohortDisplayFilter::kFinalSelectedOnly;
    bool anyBranch = false;
    // This branch needs both cohorts to be good. With final-only chosen, it appears only if this
    // relationship was the selected one.
    if (pair.firstGood && pair.secondGood && (!finalOnly || pair.parallelSelected)) {
      knCohortTreeRecord branch = base;
      branch.gsNameWithoutTrendknot = parallelName;
      branch.gsText = parallelName + "  ";
      branch.giParentIndex = pairIndex;
      branch.gbComparisonParallel = true;
      branch.gbShowBestFitTrendknotIcon = pair.parallelSelected;
      const int32_t at = Add(std::move(branch));
      knCohortTreeInput::Block info;
      info.bestModelPosition = pair.bestParallelPosition;
      knCohortTreeRecord model = base;
      model.gbComparisonParallel = true;
      // The parallel models form a single block 0 over the first cohort's trendknot range. Their
      // best-fit icon is dark when the other relationship was selected.
      anyBranch |= AddBlock(at, pair.first, 0, "", a.minKnots, a.maxKnots, info, true, false, !pair.parallelSelected,
                            filter, model);
    }
    // One good cohort is enough here, because each side is listed on its own and the other side
    // can show a placeholder.
    if ((pair.firstGood || pair.secondGood) && (!finalOnly || !pair.parallelSelected)) {
      knCohortTreeRecord branch = base;
      branch.gsNameWithoutTrendknot = notParallelName;
      branch.gsText = notParallelName + "  ";
      branch.giParentIndex = pairIndex;
      branch.gbComparisonNotParallel = true;
      branch.gbShowBestFitTrendknotIcon = !pair.parallelSelected && pair.firstGood && pair.secondGood;
      const int32_t at = Add(std::move(branch));
      const struct {
        const knCohortTreeInput::Cohort* cohort;
        const std::string* name;
        int32_t index;
        bool good;
        int32_t best;
      } sides[2] = {{&a, &aName, pair.first, pair.firstGood, pair.bestFirstPosition},
                    {&b, &bName, pair.second, pair.secondGood, pair.bestSecondPosition}};
      // The side number becomes the block: 0 for the first cohort, 1 for the second. Click uses it
      // to keep one checked model per side.
      for (int32_t s = 0; s < 2; ++s) {
        knCohortTreeInput::Block info;
        info.bestModelPosition = sides[s].best;
        knCohortTreeRecord model = base;
        model.gbComparisonNotParallel = true;
        // giCohortIndex names the first cohort on both sides, so this field is what tells which
        // cohort the model belongs to.
        model.giComparisonNPTrendknotForCohortIndex = sides[s].index;
        anyBranch |= AddBlock(at, pair.first, s, *sides[s].name + " - ", sides[s].cohort->minKnots,
                              sides[s].cohort->maxKnots, info, sides[s].good, sides[s].cohort->excluded,
                              pair.parallelSelected, filter, model);
      }
    }
    // A pair counts once however many branches it shows, and not at all when the filter left no
    // model under it.
    if (anyBranch) ++displayCount_;
  }
}

// Removes nodes that lead to no check box and renumbers the rest. If record 1 of 0 to 3 is
// dropped, records 2 and 3 become 1 and 2, and every parent and child index is translated to
// match.
void knCohortTree::Compact() {
  // Keep a node with a check box or with a kept child. Children come after
  // their parent, so one backward pass settles every node.
  std::vector<bool> keep(records_.size(), false);
  for (size_t i = records_.size(); i-- > 0;) {
    if (records_[i].gbHasCheckbox) keep[i] = true;
    if (keep[i] && records_[i].giParentIndex >= 0) keep[static_cast<size_t>(records_[i].giParentIndex)] = true;
  }
  // An entry left at -1 marks a dropped record.
  std::vector<int32_t> newIndex(records_.size(), -1);
  std::vector<knCohortTreeRecord> kept;
  kept.reserve(records_.size());
  for (size_t i = 0; i < records_.size(); ++i) {
    if (!keep[i]) continue;
    newIndex[i] = static_cast<int32_t>(kept.size());
    kept.push_back(std::move(records_[i]));
  }
  // Runs only after newIndex is complete, because children have higher indexes than their parent.
  // A kept node's parent is always kept, so its index needs no -1 test, while children may have
  // been dropped.
  for (knCohortTreeRecord& record : kept) {
    if (record.giParentIndex >= 0) record.giParentIndex = newIndex[static_cast<size_t>(record.giParentIndex)];
    std::vector<int32_t> children;
    for (int32_t child : record.children) {
      if (newIndex[static_cast<size_t>(child)] >= 0) children.push_back(newIndex[static_cast<size_t>(child)]);
    }
    record.children = std::move(children);
  }
  records_ = std::move(kept);
}

std::string knCohortTree::CountText() const {
  return "Cohorts " + std::to_string(displayCount_) + " / " + std::to_string(cohortCount_);
}

bool knCohortTree::SameComparison(const knCohortTreeRecord& a, const knCohortTreeRecord& b) const {
  return a.giCohortIndex == b.giCohortIndex && a.giComparisonActualCohortIndex == b.giComparisonActualCohortIndex;
}

// Checks one node of the cohort: the first with a best-fit icon, dark or not, else the first that
// matches. A negative block accepts every block. It clears nothing, so callers remove old checks
// themselves, and it does nothing when no node matches.
void knCohortTree::CheckDefault(int32_t cohort, int32_t block, int32_t branch) {
  // branch: -1 any, 0 parallel, 1 not parallel.
  int32_t first = -1;
  int32_t best = -1;
  for (size_t i = 0; i < records_.size(); ++i) {
    const knCohortTreeRecord& r = records_[i];
    if (!r.gbHasCheckbox || r.giCohortIndex != cohort || (block >= 0 && r.giBlock != block)) continue;
    if ((branch == 0 && !r.gbComparisonParallel) || (branch == 1 && !r.gbComparisonNotParallel)) continue;
    if (first < 0) first = static_cast<int32_t>(i);
    if (best < 0 && r.gbShowBestFitTrendknotIcon) best = static_cast<int32_t>(i);
  }
  const int32_t chosen = best >= 0 ? best : first;
  if (chosen >= 0) records_[static_cast<size_t>(chosen)].gbChecked = true;
}

// Applies a click on node i by the rules of the tree's kind. Indexes out of range and nodes
// without a check box are ignored. No records are added or removed here, so the reference to the
// node stays valid throughout.
void knCohortTree::Click(int32_t i) {
  if (i < 0 || i >= static_cast<int32_t>(records_.size())) return;
  knCohortTreeRecord& node = records_[static_cast<size_t>(i)];
  if (!node.gbHasCheckbox) return;
  // In multiple view every node toggles on its own, so the last check can be removed too.
  if (multipleView_) {
    node.gbChecked = !node.gbChecked;
    return;
  }
  const int32_t n = static_cast<int32_t>(records_.size());
  switch (kind_) {
    case knCohortTreeInput::kOrdinary:
      // Works like a radio button: clicking the checked node again leaves it checked.
      for (knCohortTreeRecord& r : records_) r.gbChecked = false;
      node.gbChecked = true;
      return;
    case knCohortTreeInput::kJumpCR:
    case knCohortTreeInput::kDelay: {
      // The last remaining check cannot be removed by a click.
      if (node.gbChecked && GetNumberOfTreeChecks() == 1) return;
      node.gbChecked = !node.gbChecked;
      if (!node.gbChecked) return;
      bool otherCohort = false;
      // Drops checks in other cohorts and in the clicked block, so that one model per block
      // remains. Checks in the other blocks of the same cohort stay.
      for (int32_t j = 0; j < n; ++j) {
        knCohortTreeRecord& r = records_[static_cast<size_t>(j)];
        if (j == i || !r.gbChecked) continue;
        if (r.giCohortIndex != node.giCohortIndex) {
          r.gbChecked = false;
          otherCohort = true;
        } else if (r.giBlock == node.giBlock) {
          r.gbChecked = false;
        }
      }
      // Every other block of the cohort keeps (or gets) one checked model.
      int32_t blocks = 0;
      // The number of blocks comes from the highest block among the nodes present, so a trailing
      // block hidden by the filter is not considered.
      for (const knCohortTreeRecord& r : records_) {
        if (r.gbHasCheckbox && r.giCohortIndex == node.giCohortIndex) blocks = std::max(blocks, r.giBlock + 1);
      }
      for (int32_t b = 0; b < blocks; ++b) {
        if (b == node.giBlock) continue;
        bool has = false;
        for (const knCohortTreeRecord& r : records_) {
          has |= r.gbChecked && r.giCohortIndex == node.giCohortIndex && r.giBlock == b;
        }
        // kDelay always refills an empty block. kJumpCR does so only when the click moved away
        // from another cohort; within one cohort, a block the user unchecked stays unchecked.
        if (!has && (otherCohort || kind_ == knCohortTreeInput::kDelay)) CheckDefault(node.giCohortIndex, b, -1);
      }
      return;
    }
    case knCohortTreeInput::kComparison: {
      if (node.gbChecked) return;
      // A parallel model describes both cohorts at once, so it is the only check.
      if (node.gbComparisonParallel) {
        for (knCohortTreeRecord& r : records_) r.gbChecked = false;
        node.gbChecked = true;
        return;
      }
      node.gbChecked = true;
      bool otherBlockHas = false;
      // Keeps at most one other check: a not-parallel model of the same comparison on the other
      // side. Other comparisons, parallel models, the clicked side and further models of the other
      // side are cleared.
      for (int32_t j = 0; j < n; ++j) {
        knCohortTreeRecord& r = records_[static_cast<size_t>(j)];
        if (j == i || !r.gbChecked) continue;
        if (!SameComparison(r, node) || r.gbComparisonParallel || r.giBlock == node.giBlock) {
          r.gbChecked = false;
        } else if (otherBlockHas) {
          r.gbChecked = false;
        } else {
          otherBlockHas = true;
        }
      }
      // The other side has no check yet, so it gets its best-fit model, else its first one.
      // Clicking a model of block 0 thus also checks one of block 1, provided the filter left one
      // there.
      if (!otherBlockHas) {
        int32_t first = -1;
        int32_t best = -1;
        for (int32_t j = 0; j < n; ++j) {
          const knCohortTreeRecord& r = records_[static_cast<size_t>(j)];
          if (!r.gbHasCheckbox || !SameComparison(r, node) || !r.gbComparisonNotParallel || r.giBlock == node.giBlock) {
            continue;
          }
          if (first < 0) first = j;
          if (best < 0 && r.gbShowBestFitTrendknotIcon) best = j;
        }
        const int32_t chosen = best >= 0 ? best : first;
        if (chosen >= 0) records_[static_cast<size_t>(chosen)].gbChecked = true;
      }
      return;
    }
  }
}

// Moves the selection to cohort c, except in multiple view, where the user's checks stay
// untouched.
void knCohortTree::SetCohortIndex(int32_t c) {
  if (multipleView_) return;
  for (knCohortTreeRecord& r : records_) r.gbChecked = false;
  if (kind_ == knCohortTreeInput::kJumpCR || kind_ == knCohortTreeInput::kDelay) {
    int32_t blocks = 0;
    for (const knCohortTreeRecord& r : records_) {
      if (r.gbHasCheckbox && r.giCohortIndex == c) blocks = std::max(blocks, r.giBlock + 1);
    }
    // Gives each block of the cohort its own default model. A cohort with no nodes has no blocks
    // and leaves nothing checked.
    for (int32_t b = 0; b < blocks; ++b) CheckDefault(c, b, -1);
    return;
  }
  if (kind_ == knCohortTreeInput::kComparison) {
    // The cohort's first comparison: its final model in the final
    // relationship (both blocks when not parallel), else its first model.
    int32_t first = -1;
    int32_t best = -1;
    for (size_t i = 0; i < records_.size(); ++i) {
      const knCohortTreeRecord& r = records_[i];
      if (!r.gbHasCheckbox || r.giCohortIndex != c) continue;
      // Stops at the first node of another comparison. This works because the nodes of one pair
      // are stored next to each other.
      if (first >= 0 && !SameComparison(r, records_[static_cast<size_t>(first)])) break;
      if (first < 0) first = static_cast<int32_t>(i);
      if (best < 0 && r.gbShowBestFitTrendknotIcon && !r.gbBestFitTrendknotIconIsDark) best = static_cast<int32_t>(i);
    }
    const int32_t chosen = best >= 0 ? best : first;
    // Click also checks the partner model on the other side of a not-parallel pair. It ignores
    // nodes that are already checked, which is why all checks were cleared first.
    if (chosen >= 0) Click(chosen);
    return;
  }
  CheckDefault(c, -1, -1);
  // If the cohort has no node in the tree, the top label node takes the check although it has no
  // check box, so that FirstChecked still finds a record.
  if (GetNumberOfTreeChecks() == 0 && !records_.empty()) records_[0].gbChecked = true;
}

void knCohortTree::SetTrendknotIndex(int32_t k) {
  if (multipleView_ || kind_ == knCohortTreeInput::kComparison) return;
  // Read before any check is cleared, because the current cohort is itself derived from the first
  // checked record.
  const int32_t c = GetCohortIndex();
  for (size_t i = 0; i < records_.size(); ++i) {
    const knCohortTreeRecord& r = records_[i];
    // Placeholders carry trendknot index 0 and would otherwise match k = 0. When no node matches,
    // the present checks stay as they are.
    if (r.gbHasCheckbox && r.giCohortIndex == c && r.giTrendknotIndex == k && !r.gbShowBadCohortIcon &&
        !r.gbShowExcludedByUserIcon) {
      for (knCohortTreeRecord& other : records_) other.gbChecked = false;
      records_[i].gbChecked = true;
      return;
    }
  }
}

int32_t knCohortTree::NextModel(int32_t i, bool forward) const {
  const auto n = static_cast<int32_t>(records_.size());
  if (n == 0) return -1;
  // An index out of range starts just outside the list, so the first node examined is 0 going
  // forward and n - 1 going backward.
  int32_t at = (i < 0 || i >= n) ? (forward ? -1 : 0) : i;
  // The search wraps around: with 5 records, going forward from 4 looks at 0 next. The n-th step
  // comes back to i, so a lone model returns itself, and -1 means that no record has a check box.
  for (int32_t step = 0; step < n; ++step) {
    at = forward ? (at + 1) % n : (at - 1 + n) % n;
    if (records_[static_cast<size_t>(at)].gbHasCheckbox) return at;
  }
  return -1;
}

int32_t knCohortTree::GetNumberOfTreeChecks() const {
  int32_t count = 0;
  for (const knCohortTreeRecord& r : records_) count += r.gbChecked ? 1 : 0;
  return count;
}

int32_t knCohortTree::FirstChecked() const {
  for (size_t i = 0; i < records_.size(); ++i) {
    if (records_[i].gbChecked) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t knCohortTree::GetCohortIndex() const {
  const int32_t i = FirstChecked();
  // With nothing checked the answer is 0, the same as for the first cohort; FirstChecked tells the
  // two apart.
  return i < 0 ? 0 : records_[static_cast<size_t>(i)].giCohortIndex;
}

int32_t knCohortTree::GetTrendknotIndex() const {
  const int32_t i = FirstChecked();
  // These kinds can have one checked model per block, so no single trendknot number describes the
  // selection.
  if (i < 0 || kind_ == knCohortTreeInput::kJumpCR || kind_ == knCohortTreeInput::kDelay) return -1;
  return records_[static_cast<size_t>(i)].giTrendknotIndex;
}

int32_t knCohortTree::GetComparisonEntry() const {
  const int32_t i = FirstChecked();
  return i < 0 ? 0 : records_[static_cast<size_t>(i)].giComparisonEntry;
}

int32_t knCohortTree::GetComparisonRelationshipIndex() const {
  const int32_t i = FirstChecked();
  if (i < 0) return -1;
  const knCohortTreeRecord& r = records_[static_cast<size_t>(i)];
  if (r.gbComparisonParallel) return 0;
  if (r.gbComparisonNotParallel) return 1;
  // 2 stands for a checked record that belongs to neither relationship, as in trees without
  // comparisons; -1 above means nothing is checked.
  return 2;
}

// True when the tree holds a node with a check box for cohort c, placeholders included. A cohort
// hidden by the filter gives false, and so does one that appears in comparisons only as the second
// of a pair.
bool knCohortTree::IsValidCohort(int32_t c) const {
  for (const knCohortTreeRecord& r : records_) {
    if (r.gbHasCheckbox && r.giCohortIndex == c) return true;
  }
  return false;
}
