#pragma once
// Builds dictionary files for the dictionary tests: a list of sections with
// their lines, edited per case and written with the chosen line end.

#include <string>
#include <utility>
#include <vector>

#include "support/TkTestSupport.h"

namespace dicttest {

struct Section {
  std::string name;                // without brackets
  std::vector<std::string> lines;  // "key=value"
};

class DictionaryText {
 public:
  explicit DictionaryText(std::vector<Section> sections) : sections_(std::move(sections)) {}

  // Replaces the value of key in the section (appends the key when absent).
  DictionaryText& Set(const std::string& section, const std::string& key, const std::string& value) {
    Section& s = Find(section);
    for (std::string& line : s.lines) {
      if (line.compare(0, key.size() + 1, key + "=") == 0) {
        line = key + "=" + value;
        return *this;
      }
    }
    s.lines.push_back(key + "=" + value);
    return *this;
  }
  DictionaryText& Drop(const std::string& section) {
    for (auto it = sections_.begin(); it != sections_.end(); ++it) {
      if (it->name == section) {
        sections_.erase(it);
        break;
      }
    }
    return *this;
  }
  DictionaryText& Add(Section section) {
    sections_.push_back(std::move(section));
    return *this;
  }
  std::string Text(const std::string& lineEnd = "\n") const {
    std::string text;
    for (const Section& s : sections_) {
      text += "[" + s.name + "]" + lineEnd;
      for (const std::string& line : s.lines) text += line + lineEnd;
      text += lineEnd;
    }
    return text;
  }

 private:
  Section& Find(const std::string& name) {
    for (Section& s : sections_) {
      if (s.name == name) return s;
    }
    sections_.push_back(Section{name, {}});
    return sections_.back();
  }

  std::vector<Section> sections_;
};

// A rate-session export dictionary for the data file dataFile: columns Sex,
// Year of diagnosis, Crude Rate; formats for Sex and the year.
inline DictionaryText RateExportDictionary(const std::string& dataFile) {
  return DictionaryText({
      {"System",
       {"Output filename=" + dataFile, "Matrix filename=", "Database name=Incidence - 9 Registries",
        "Title1=Crude rates", "Title2=By sex and year"}},
      {"Session Options", {"Type=Rate"}},
      {"Export Options",
       {"GZipped=false", "Variable format=numeric", "File format=DOS/Windows", "Field delimiter=tab",
        "Missing character=period", "Fields with delimiter in quotes=true", "Remove thousands separators=true",
        "Flags included=false", "Variable names included=false"}},
      {"Variables", {"Var1Name=Sex", "Var2Name=Year of diagnosis", "Var3Name=Crude Rate"}},
      {"Format=Sex", {"0=Male", "1=Female"}},
      {"Format=Year of diagnosis", {"0=1975", "1=1976", "2=1977"}},
  });
}

// An INI dictionary with a [Datafile Options] section and typed columns.
inline DictionaryText IniDictionary(const std::string& dataFile) {
  return DictionaryText({
      {"Datafile Options",
       {"Datafile name=" + dataFile, "File format=UNIX", "Field delimiter=comma", "Missing character=NA",
        "Fields with delimiter in quotes=false", "Variable names included=true"}},
      {"Variables",
       {"Var1Name=Year", "Var1Type=independent variable", "Var2Name=Rate", "Var2Type=dependent variable",
        "Var3Name=Sex", "Var3Type=by-var", "Var4Name=Race", "Var4Type=by-var", "Var5Name=Std", "Var5Type=Standard Population",
        "Var6Name=Cases", "Var6Type=count"}},
      {"Format=Sex", {"1=Male", "2=Female"}},
  });
}

}  // namespace dicttest
