#pragma once
// knPrintOptions: the user's choices for one print job, carried from the
// print dialog to the code that lays out the printed report: which cohort and
// model, which sections, high-resolution graphs, whether the output carries
// standard errors, and whether the user cancelled. No file form; a new
// object is made for each print job.
// Thread safety: a plain value.

#include <cstdint>

#include "core/KnString.h"

class knPrintOptions {
 public:
  enum CohortSelection : int32_t { CurrentCohort = 0, AllCohorts = 1 };
  enum Models : int32_t { CurrentModel = 0, BestFitModel = 1, AllModels = 2 };

  // Init.
  knPrintOptions();
  // Every field but the PDF file name back to its default: the graph, the
  // data and the model estimates of the current model of the current cohort.
  void Init();

  void SetPrintLocation(int32_t location) { printLocation_ = location; }
  void SetPDF_FileName(const KnString& name) { pdfFileName_ = name; }

  void SetCancelPrinting(bool value) { cancelPrinting_ = value; }
  void SetIsSEPresent(bool value) { isSEPresent_ = value; }
  void SetPrintSessionParams(bool value) { printSessionParams_ = value; }
  void SetCohortToPrint(CohortSelection value) { cohortSelection_ = value; }
  void SetModelToPrint(Models value) { modelSelection_ = value; }
  void SetPrintGraph(bool value) { printGraph_ = value; }
  void SetPrintData(bool value) { printData_ = value; }
  void SetPrintModelEstimates(bool value) { printModelEstimates_ = value; }
  void SetPrintJumpModel(bool value) { printJumpModel_ = value; }
  void SetPrintTrends(bool value) { printTrends_ = value; }
  void SetPrintPermTests(bool value) { printPermTests_ = value; }
  void SetPrintComparisons(bool value) { printComparisons_ = value; }
  // Turns high-resolution graphs on with that size; only Init turns it off.
  void SetUseHighResolutionGraphs(int32_t width, int32_t height);

  bool GetCancelPrinting() const { return cancelPrinting_; }
  bool GetIsSEPresent() const { return isSEPresent_; }
  CohortSelection GetCohortSelection() const { return cohortSelection_; }
  Models GetModelSelection() const { return modelSelection_; }
  bool PrintGraph() const { return printGraph_; }
  bool PrintData() const { return printData_; }
  bool PrintModelEstimates() const { return printModelEstimates_; }
  bool PrintJumpModel() const { return printJumpModel_; }
  bool PrintSessionParams() const { return printSessionParams_; }
  bool PrintTrends() const { return printTrends_; }
  bool PrintPermTests() const { return printPermTests_; }
  bool PrintComparisons() const { return printComparisons_; }
  bool UseHighResolutionGraphs() const { return useHighResolutionGraphs_; }
  int32_t GetHighResolutionGraphWidth() const { return highResolutionGraphWidth_; }
  int32_t GetHighResolutionGraphHeight() const { return highResolutionGraphHeight_; }

 private:
  bool cancelPrinting_ = false;
  bool isSEPresent_ = false;
  bool printSessionParams_ = false;
  CohortSelection cohortSelection_ = CurrentCohort;
  Models modelSelection_ = CurrentModel;
  int32_t printLocation_ = 0;  // stored, read by nothing
  KnString pdfFileName_;       // stored, read by nothing; Init keeps it
  bool printGraph_ = true;
  bool printData_ = true;
  bool printModelEstimates_ = true;
  bool printJumpModel_ = false;
  bool printTrends_ = false;
  bool printPermTests_ = false;
  bool printComparisons_ = false;
  bool useHighResolutionGraphs_ = false;
  int32_t highResolutionGraphWidth_ = 0;
  int32_t highResolutionGraphHeight_ = 0;
};
