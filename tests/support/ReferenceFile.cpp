/*
 * Turns a text file of blank-separated fields into lines that remember their path and line number,
 * and converts fields to numbers on request. Reading a file only splits it; a malformed number is
 * noticed when a caller asks for the value. Problems are reported through ADD_FAILURE, which lets
 * the test run on, so the accessors still return a placeholder. The keyed and row readers are
 * built on the line reader and share its skipping of comments and blanks.
 */
#include "support/ReferenceFile.h"

#include <gtest/gtest.h>

#include <charconv>
#include <fstream>
#include <limits>
#include <sstream>
#include <utility>

namespace tktest {

namespace {

// Text returns a reference, so its fallback for a missing field must outlive the call.
const std::string kNoField;

// The whole text as a number, or false. from_chars ignores the locale.
template <class T>
bool Parse(const std::string& text, T& value) {
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value);
  // from_chars stops at the first character it cannot use, so the end check is what rejects
  // "12abc", or "3.0" read as an int.
  return !text.empty() && result.ec == std::errc() && result.ptr == end;
}

}  // namespace

RefLine::RefLine(std::string file, int number, std::vector<std::string> fields)
    : file_(std::move(file)), number_(number), fields_(std::move(fields)) {}

const std::string& RefLine::Text(size_t i) const {
  if (i < fields_.size()) return fields_[i];
  ADD_FAILURE() << Where() << ": no field " << i << " (the line has " << fields_.size() << ")";
  return kNoField;
}

double RefLine::Number(size_t i) const {
  if (i >= fields_.size()) {
    // Called just for its failure message; the returned text is dropped.
    Text(i);
    return std::numeric_limits<double>::quiet_NaN();
  }
  double value = 0.0;
  if (Parse(fields_[i], value)) return value;
  ADD_FAILURE() << Where() << ": field " << i << " \"" << fields_[i] << "\" is no number";
  return std::numeric_limits<double>::quiet_NaN();
}

int RefLine::Int(size_t i) const {
  if (i >= fields_.size()) {
    Text(i);
    return 0;
  }
  int value = 0;
  if (Parse(fields_[i], value)) return value;
  ADD_FAILURE() << Where() << ": field " << i << " \"" << fields_[i] << "\" is no whole number";
  return 0;
}

std::vector<double> RefLine::Numbers(size_t from) const {
  std::vector<double> values;
  // A bad field still adds a NaN, so values[k] stays field from + k.
  for (size_t i = from; i < fields_.size(); ++i) values.push_back(Number(i));
  return values;
}

std::vector<double> RefLine::NumberList(size_t i) const {
  const std::string& text = Text(i);
  std::vector<double> values;
  if (text == "-" || text.empty()) return values;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    double value = 0.0;
    if (Parse(item, value)) {
      values.push_back(value);
    } else {
      ADD_FAILURE() << Where() << ": \"" << item << "\" in field " << i << " is no number";
      // The NaN holds the item's place: "1,,3" gives 1, NaN, 3 and one failure.
      values.push_back(std::numeric_limits<double>::quiet_NaN());
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return values;
}

std::string RefLine::Where() const { return file_ + ":" + std::to_string(number_); }

std::vector<RefLine> ReadRefLines(const std::string& path) {
  std::vector<RefLine> lines;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read the reference file " << path;
    return lines;
  }
  std::string text;
  // The count also rises for skipped lines, so Where() matches the line in the file.
  for (int number = 1; std::getline(in, text); ++number) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (!text.empty() && text[0] == '#') continue;
    std::istringstream split(text);
    std::vector<std::string> fields;
    for (std::string field; split >> field;) fields.push_back(field);
    if (!fields.empty()) lines.emplace_back(path, number, std::move(fields));
  }
  // getline ends the loop at end of file and on a read error alike; bad() tells them apart.
  if (in.bad()) ADD_FAILURE() << "error reading the reference file " << path;
  return lines;
}

std::map<std::string, std::vector<double>> ReadKeyedNumbers(const std::string& path) {
  std::map<std::string, std::vector<double>> keyed;
  for (const RefLine& line : ReadRefLines(path)) {
    // emplace leaves an existing entry alone, so the first line's numbers stay for a repeated key.
    if (!keyed.emplace(line.Tag(), line.Numbers(1)).second)
      ADD_FAILURE() << line.Where() << ": the key \"" << line.Tag() << "\" was given before";
  }
  return keyed;
}

std::vector<std::vector<double>> ReadNumberRows(const std::string& path) {
  std::vector<std::vector<double>> rows;
  for (const RefLine& line : ReadRefLines(path)) rows.push_back(line.Numbers());
  return rows;
}

}  // namespace tktest
