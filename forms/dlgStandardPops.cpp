/*
 * Offers the standard-population files that exist in a folder and parses the chosen one into a
 * preview. The constructor tests the built-in table against the folder and records the table index
 * of each file found, and ChooseFile and GetStandardPopsFilename go through that index to reach
 * the file name. A file and a data column are exclusive choices: choosing one sets the other to
 * -1.
 */
#include "forms/dlgStandardPops.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/KnText.h"
#include "forms/frmSessionText.h"
#include "platform/knPrompter.h"

namespace T = frmSessionText;

// The position in this table is what listed_ stores, and its order is the order shown to the user.
// ChooseFile looks for _19AG in the file name to pick the age captions, so a new entry with 19
// groups must carry that marker. The code must match the first field of the file's data lines.
const std::vector<dlgStandardPops::BuiltIn>& dlgStandardPops::BuiltInFiles() {
  static const std::vector<BuiltIn> files = {
      {"US_Std_Million_2000_19AG.txt", "2000 U.S.Std Million (19 age groups)", "201"},
      {"US_Std_Population_2000_19AG.txt", "2000 U.S. Std Population (19 age groups - Census P25 - 1130)", "203"},
      {"Canadian_Std_Population_2011_19AG.txt", "2011 Canadian Standard Population (19 age groups)", "016"},
      {"European_Std_Million_2011_2030_19AG.txt", "European(EU-27 plus EFTA 2011-2030) Std Million(19 age groups)",
       "014"},
      {"World_Std_Million_2000_2025_19AG.txt", "World(WHO 2000 - 2025) Std Million(19 age groups)", "010"},
      {"US_Std_Million_2000_18AG.txt", "2000 U.S.Std Million (18 age groups)", "200"},
      {"US_Std_Population_2000_18AG.txt", "2000 U.S. Std Population (18 age groups - Census P25 - 1130)", "204"},
      {"Canadian_Std_Population_2011_18AG.txt", "2011 Canadian Standard Population (18 age groups)", "015"},
      {"European_Std_Million_2011_2030_18AG.txt", "European(EU-27 plus EFTA 2011-2030) Std Million(18 age groups)",
       "013"},
      {"World_Std_Million_2000_2025_18AG.txt", "World(WHO 2000 - 2025) Std Million(18 age groups)", "009"},
  };
  return files;
}

std::string dlgStandardPops::AgeGroupCaption(int32_t index, bool nineteenGroups) {
  // Indexes outside 0 to 18 are clamped to the first or last caption. Between them each group
  // spans five years: index 10 gives (10 - 1) * 5 = 45, so "45-49 years".
  if (index <= 0) return "0 years";
  if (index == 1) return nineteenGroups ? "1-4 years" : "0-4 years";
  if (index >= 18) return "85+ years";
  const int32_t start = (index - 1) * 5;
  return std::to_string(start) + "-" + std::to_string(start + 4) + " years";
}

std::string dlgStandardPops::DefaultFolder(const std::string& programFolder) {
  const std::string beside = programFolder + "/stdpops";
  std::error_code error;
  // The error_code overload reports failure without throwing, so an unreadable path simply counts
  // as no directory. The fallback path is returned without being tested; the constructor finds out
  // whether files lie there.
  if (std::filesystem::is_directory(beside, error)) return beside;
  return programFolder + "/../share/trendknot/stdpops";
}

dlgStandardPops::dlgStandardPops(knPrompter& prompter, std::string folder, std::vector<std::string> columnNames,
                                 bool networkAvailable)
    : prompter_(prompter), folder_(std::move(folder)), columns_(std::move(columnNames)), network_(networkAvailable) {
  const std::vector<BuiltIn>& files = BuiltInFiles();
  for (size_t i = 0; i < files.size(); ++i) {
    if (T::FileExists(folder_ + "/" + files[i].file)) {
      // listed_ and fileList_ must grow together, because a position in the visible list is used
      // directly as an index into listed_. If only the first and third built-in files exist,
      // listed_ is {0, 2} and choosing item 1 opens built-in 2.
      listed_.push_back(static_cast<int32_t>(i));
      fileList_.push_back(files[i].displayName);
    }
  }
  if (fileList_.empty()) {
    if (network_) {
      prompter_.Message(
          "Some of the Standard Populations files were not found.  Would you like to re-download them?", "Warning!",
          knButtons::YesNo, knIcon::Warning);
    } else {
      prompter_.Message(
          "Some of the Standard Populations files were not found.  You can re-download them next time you are "
          "connected to the internet.",
          "Warning!", knButtons::Ok, knIcon::Warning);
    }
  }
}

void dlgStandardPops::ChooseColumn(int32_t index) {
  columnChoice_ = index;
  fileChoice_ = -1;
  preview_.clear();
}

void dlgStandardPops::ChooseFile(int32_t index) {
  // Everything is cleared before the index is checked, so an invalid index leaves neither a file
  // nor a column chosen.
  columnChoice_ = -1;
  preview_.clear();
  fileChoice_ = -1;
  if (index < 0 || index >= static_cast<int32_t>(listed_.size())) return;
  const BuiltIn& file = BuiltInFiles()[static_cast<size_t>(listed_[static_cast<size_t>(index)])];
  const bool nineteen = std::string(file.file).find("_19AG") != std::string::npos;
  std::ifstream in(folder_ + "/" + file.file);
  std::string line;
  std::getline(in, line);  // the heading line
  bool broken = false;
  while (std::getline(in, line)) {
    // Files with CRLF line ends leave a carriage return after getline. Without removing it, a
    // blank line would not look empty and would be judged a broken row instead of the end of the
    // data.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) break;
    const std::vector<std::string> fields = T::SplitFields(line, '\t');
    // A row with too few fields or another standard's code condemns the whole file, so a file
    // whose content does not match its name is not accepted.
    if (fields.size() < 3 || KnTrim(fields[0]) != file.code) {
      broken = true;
      break;
    }
    const int32_t age = std::atoi(fields[1].c_str());
    const int64_t population = std::atoll(KnTrim(fields[2]).c_str());
    preview_.emplace_back(AgeGroupCaption(age, nineteen), T::WithThousandsCommas(population));
  }
  if (broken) {
    // Rows read before the bad one are dropped too. fileChoice_ is still -1 here, so the dialog
    // reports no file in use.
    preview_.clear();
    if (network_) {
      prompter_.Message("There was something wrong with the Standard Populations file you selected.  Would you like "
                        "to re-download it?",
                        "Warning!", knButtons::YesNo, knIcon::Warning);
    } else {
      prompter_.Message("There was something wrong with the Standard Populations file you selected.  You can "
                        "re-download them next time you are connected to the internet.",
                        "Warning!", knButtons::Ok, knIcon::Warning);
    }
    return;
  }
  fileChoice_ = index;
}

std::string dlgStandardPops::GetStandardPopsFilename() const {
  if (fileChoice_ < 0) return std::string();
  return folder_ + "/" + BuiltInFiles()[static_cast<size_t>(listed_[static_cast<size_t>(fileChoice_)])].file;
}
