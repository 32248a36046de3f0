#pragma once
// Reading the reference files under tests/data/: text lines of fields
// separated by blanks or tabs, a leading tag word or plain numbers, with
// "#" comment lines. A file that cannot be read, a field that is missing or
// is no number fails the running test with the file and line; nothing is
// skipped silently.
//
//   for (const tktest::RefLine& l : tktest::ReadRefLines(path))
//     if (l.Tag() == "sse") sse = l.Numbers(1);
//   const auto ref = tktest::ReadKeyedNumbers(path);   // ref.at("beta")[0]
//   for (const std::vector<double>& row : tktest::ReadNumberRows(path)) ...

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace tktest {

// One line of a reference file.
class RefLine {
 public:
  RefLine(std::string file, int number, std::vector<std::string> fields);

  const std::vector<std::string>& Fields() const { return fields_; }
  size_t Size() const { return fields_.size(); }
  // Field 0 (the tag of a tagged line).
  const std::string& Tag() const { return Text(0); }
  // Field i; a missing field fails the test and gives "".
  const std::string& Text(size_t i) const;
  // Field i as a number (a whole field of decimal or exponent notation) or
  // as a whole number; anything else fails the test and gives NaN or 0.
  double Number(size_t i) const;
  int Int(size_t i) const;
  // Fields from..end as numbers (empty when the line has no more fields).
  std::vector<double> Numbers(size_t from = 0) const;
  // Field i as a comma-separated list of numbers; "-" is the empty list.
  std::vector<double> NumberList(size_t i) const;
  // "file:line", for SCOPED_TRACE and failure messages.
  std::string Where() const;

 private:
  std::string file_;
  int number_;
  std::vector<std::string> fields_;
};

// The lines that hold fields: blank lines and lines whose first character is
// "#" are left out; CR LF line ends are accepted.
std::vector<RefLine> ReadRefLines(const std::string& path);

// "key v1 v2 ..." lines as key -> the numbers after it. A key given twice
// fails the test.
std::map<std::string, std::vector<double>> ReadKeyedNumbers(const std::string& path);

// Lines of numbers only, one row each.
std::vector<std::vector<double>> ReadNumberRows(const std::string& path);

}  // namespace tktest
