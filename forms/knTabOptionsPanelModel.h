#pragma once
// knTabOptionsPanelModel: the option panel under the output window's cohort
// tree, one group per result tab: the axis ranges of the graph and the
// numbers of decimal places of the tables. The boxes hold texts; Load fills
// them from the output's options, Validate checks one group (the messages
// as the window shows them), Write puts a group's boxes back into the
// options. The panel keeps no values of its own beyond the box texts.
//
// Ownership: plain value; the options are passed in.
// Thread safety: user-interface thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "forms/knDisplayOptionRules.h"

class GraphDisplayOptions;
class OutputDisplayOptions;
class knSession;

class knTabOptionsPanelModel {
 public:
  enum Group : int32_t {
    kGraph = 0,
    kData,
    kModelEstimates,
    kTrends,
    kModelSelection,
    kComparison,
    kJump,
    kCrossCluster,
    kNumGroups
  };

  // What the enabling rules ask of the session.
  struct Facts {
    int32_t heteroscedasticity = 0;  // NV_HETEROSCEDASTICITY
    bool madwd = false;              // NV_MADWD
    int32_t jumpCrModel = 0;         // NV_JUMP_CR_MODEL
  };

  // One precision box of a table group.
  struct Box {
    Group group;
    const char* label;        // the caption beside the box
    const char* messageName;  // how a message names it
    int32_t option;           // output option written
    std::string text;
    bool enabled = true;
  };

  // The axis boxes of the graph group.
  struct Axes {
    std::string xMin, xMax, xStep, yMin, yMax, yStep;
    bool autoX = true;
    bool autoY = true;
  };

  // The axis values the graph boxes show: the chart's current axes.
  struct ChartAxes {
    double xMin = 0, xMax = 0, xStep = 0, yMin = 0, yMax = 0, yStep = 0;
  };

  knTabOptionsPanelModel();

  static const char* GroupCaption(Group group);
  // The group of an output window tab (0 graph .. 5 advanced) of a run.
  static Group GroupOfTab(int tab, const knSession& session);
  // What the enabling rules ask of a run's session.
  static Facts FactsOf(const knSession& session);

  // RefreshTabOptionValues: every box from the options; a disabled box
  // keeps its text (the jump and comparability-ratio boxes always show
  // their options).
  void Load(const GraphDisplayOptions& graph, const OutputDisplayOptions& output, const ChartAxes& chart,
            const Facts& facts);

  std::vector<Box>& Boxes() { return boxes_; }
  const std::vector<Box>& Boxes() const { return boxes_; }
  // The box writing output option id (null when no box does).
  Box* FindBox(int32_t option);
  Axes& GetAxes() { return axes_; }
  const Axes& GetAxes() const { return axes_; }

  // The message of a failing group; none when it may be written. The cross
  // cluster group is not checked.
  std::optional<knOptionMessage> Validate(Group group) const;
  // SetTabOptions for a table group: each enabled box (and the boxes that
  // are always written) as a whole number.
  void Write(Group group, OutputDisplayOptions& output) const;
  // SetTabOptions for the graph group.
  void WriteGraph(GraphDisplayOptions& graph) const;

 private:
  std::vector<Box> boxes_;
  Axes axes_;
};
