#pragma once
// dlgStandardPops: the form model of "Choose Standard Populations": the
// built-in standard-population files found in the standard-population
// folder, the data columns as the other choice, and the preview of a file
// (age-group caption, population with thousands commas).
//
// Only when none of the built-in files is found (the folder is missing or
// emptied) does opening warn that files were not found; the program ships
// those it has published figures for.
// A standard-population file: a first line that is skipped, then lines of
// three tab-separated fields (standard code, age-group index, population)
// up to an empty line or the end.
// Ownership: borrows the prompter. One thread.

#include <cstdint>
#include <string>
#include <vector>

class knPrompter;

class dlgStandardPops {
 public:
  struct BuiltIn {
    const char* file;
    const char* displayName;
    const char* code;
  };
  static const std::vector<BuiltIn>& BuiltInFiles();
  // By age-group index: 0 "0 years", 1 "1-4 years" (19 groups) or "0-4
  // years", 2 "5-9 years", ..., 17 "80-84 years", 18 "85+ years".
  static std::string AgeGroupCaption(int32_t index, bool nineteenGroups);
  // Where the program's files lie: "stdpops" beside the program (the build
  // tree), else share/trendknot/stdpops under the installation prefix.
  static std::string DefaultFolder(const std::string& programFolder);

  // folder: where the files lie ("stdpops" beside the program);
  // networkAvailable decides the wording of the missing-file notices.
  dlgStandardPops(knPrompter& prompter, std::string folder, std::vector<std::string> columnNames,
                  bool networkAvailable);

  const std::vector<std::string>& GetFileList() const { return fileList_; }
  const std::vector<std::string>& GetColumnList() const { return columns_; }
  // Chooses the i-th listed file (its preview is filled) or a column.
  void ChooseFile(int32_t index);
  void ChooseColumn(int32_t index);
  // Preview rows: age-group caption and population.
  const std::vector<std::pair<std::string, std::string>>& GetPreview() const { return preview_; }
  bool GetStandardPopsUsed() const { return fileChoice_ >= 0; }
  std::string GetStandardPopsFilename() const;
  int32_t GetStandardPopsColumn() const { return columnChoice_; }

 private:
  knPrompter& prompter_;
  std::string folder_;
  std::vector<std::string> columns_;
  bool network_;
  std::vector<int32_t> listed_;  // built-in index of each listed file
  std::vector<std::string> fileList_;
  std::vector<std::pair<std::string, std::string>> preview_;
  int32_t fileChoice_ = -1;
  int32_t columnChoice_ = -1;
};
