/*
 * Formats matrices, vectors and marker lines as text for the debug sink. AppendFixed writes the
 * numbers, SendMatrix and TitledValues add headers, prefixes and separators around them, and the
 * public functions choose decimals and layout. The sending forms ask first whether the sink is on
 * and return before any formatting when it is off. Vector forms gather their whole text and send
 * it in one call, while the matrix forms send the header ahead of the values. The matrix and
 * vector functions run inside WithCallpath under a function name; the start, end and line
 * functions do not.
 */
#include "core/knTools.h"

#include <atomic>
#include <charconv>
#include <ctime>

#include "core/KnDebugSink.h"
#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/KnMatrix.h"

namespace {

const char* const kClass = "knCalculator";
const int kWide = 20;    // decimals of the matrix and column-vector traces
const int kNarrow = 9;   // decimals of every other form
const int kRowPiece = 2000;  // values per message of a long matrix row
const int kWrapEvery = 30;   // values per line of the wrapped column vector

std::atomic<bool> gbDebugFlag{true};

// Fixed notation with the given decimals, correctly rounded, as a stream in
// fixed mode writes it, but without any locale.
void AppendFixed(std::string& out, double value, int decimals) {
  // With a sign, 309 digits, the point and 20 decimals the longest text is 331 characters, so
  // to_chars has room and its error code is not looked at. Raising the decimals beyond about 200
  // would need a larger buffer.
  char buffer[512];  // the largest double has 309 digits before the point
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  out.append(buffer, result.ptr);
}

const char* Separator(bool tab) { return tab ? "\t" : ", "; }

std::string Header(const std::string& title, int count) { return title + " [" + std::to_string(count) + "]"; }

std::string Header(const std::string& title, int rows, int columns) {
  return title + " [" + std::to_string(rows) + ", " + std::to_string(columns) + "]";
}

// decltype(auto) hands back whatever the callable returns, so the same wrapper serves the sending
// functions, which return nothing, and the "Get_" functions, which return a string.
template <class F>
decltype(auto) WithCallpath(const char* function, F&& f) {
  return KnWithCallpath(function, kClass, std::forward<F>(f));
}

// The rows of a matrix of any kind; element (i, j) counted from 1.
template <class M>
void SendMatrix(const std::string& title, const std::string& prefix, const M& m, bool tab) {
  // Tested once per matrix, before the header, so a matrix whose trace has begun is sent to its
  // end even if the sink is switched off meanwhile.
  if (!KnDebugSinkEnabled()) return;
  const char* separator = Separator(tab);
  const int rows = m.Nrows();
  const int columns = m.Ncols();
  if (!title.empty()) {
    KnDebugSinkWrite(Header(title, rows, columns));
    KnDebugSinkWrite("\n");
  }
  for (int i = 1; i <= rows; ++i) {
    std::string line = prefix;
    int count = 0;
    for (int j = 1; j <= columns; ++j) {
      AppendFixed(line, m(i, j), kWide);
      line += separator;
      // Long rows go out in pieces so that each message stays bounded.
      if (++count == kRowPiece) {
        line += '\n';
        KnDebugSinkWrite(line);
        // Starting again from the prefix makes each piece look like a row of its own. A row of
        // 4500 values goes out as messages of 2000, 2000 and 500 values, each with prefix and line
        // feed.
        line = prefix;
        count = 0;
      }
    }
    line += '\n';
    KnDebugSinkWrite(line);
  }
}

// Header and separator when titled, then every value with its separator.
template <class V>
std::string TitledValues(const std::string& title, const V& v, int count, int decimals, bool tab) {
  const char* separator = Separator(tab);
  std::string text;
  // The header counts as a first field: title "Fit" with three values and no tab gives "Fit [3], "
  // before the first number.
  if (!title.empty()) text = Header(title, count) + separator;
  for (int i = 1; i <= count; ++i) {
    AppendFixed(text, v(i), decimals);
    text += separator;
  }
  return text;
}

std::string Banner(const std::string& name, const char* word, int equalsSigns) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  char clock[100] = "";
  // localtime_r fills the caller's own struct, so banners written by several threads do not share
  // a buffer. If the conversion fails, clock stays empty and the banner is still written, with
  // nothing between the brackets.
  if (localtime_r(&now, &local) != nullptr) std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
  return name + word + clock + ") " + std::string(static_cast<size_t>(equalsSigns), '=') + " \n";
}

}  // namespace

void Debug_Matrix(const std::string& title, const std::string& prefix, const kn::Matrix& m, bool tab) {
  WithCallpath("Debug_Matrix()", [&] { SendMatrix(title, prefix, m, tab); });
}

void Debug_Matrix(const std::string& title, const std::string& prefix, const kn::SymmetricMatrix& m, bool tab) {
  // Element (i, j) of a symmetric matrix is its stored (max, min).
  WithCallpath("Debug_Matrix()", [&] { SendMatrix(title, prefix, m, tab); });
}

void Debug_Matrix_Diagonal(const std::string& title, const std::string& prefix, const kn::Matrix& m, bool tab) {
  WithCallpath("Debug_Matrix_Diagonal()", [&] {
    if (!KnDebugSinkEnabled()) return;
    if (!title.empty()) {
      KnDebugSinkWrite(Header(title, m.Nrows(), m.Ncols()));
      KnDebugSinkWrite("\n");
    }
    const char* separator = Separator(tab);
    std::string line = prefix;
    // The loop stops at the shorter side, so a 3 x 5 matrix gives three elements and never reads
    // outside its rows or columns.
    for (int i = 1; i <= m.Nrows() && i <= m.Ncols(); ++i) {
      AppendFixed(line, m(i, i), kWide);
      line += separator;
    }
    line += '\n';
    KnDebugSinkWrite(line);
  });
}

void Debug_RowVector(const std::string& title, const kn::RowVector& v, bool tab) {
  WithCallpath("Debug_RowVector()", [&] {
    if (!KnDebugSinkEnabled()) return;
    // The length of a row vector is its number of columns; the column-vector forms below take
    // Nrows instead.
    KnDebugSinkWrite(TitledValues(title, v, v.Ncols(), kNarrow, tab) + "\n");
  });
}

void Debug_ColumnVector(const std::string& title, const kn::ColumnVector& v, bool tab) {
  WithCallpath("Debug_ColumnVector()", [&] {
    if (!KnDebugSinkEnabled()) return;
    KnDebugSinkWrite(TitledValues(title, v, v.Nrows(), kWide, tab) + "\n");
  });
}

void Debug_ColumnVectorWrapped(const std::string& title, const kn::ColumnVector& v, bool tab) {
  WithCallpath("Debug_ColumnVector()", [&] {
    if (!KnDebugSinkEnabled()) return;
    const char* separator = Separator(tab);
    std::string text;
    if (!title.empty()) text = Header(title, v.Nrows()) + separator;
    for (int i = 1; i <= v.Nrows(); ++i) {
      AppendFixed(text, v(i), kNarrow);
      text += separator;
      // The break comes after the separator, so a full line still ends with one. Together with the
      // final line feed, 60 values end in two line feeds and 61 values in one.
      if (i % kWrapEvery == 0) text += '\n';
    }
    text += '\n';
    KnDebugSinkWrite(text);
  });
}

void Debug_ColumnVectorVert(const std::string& title, const kn::ColumnVector& v, bool tab) {
  WithCallpath("Debug_ColumnVectorVert()", [&] {
    if (!KnDebugSinkEnabled()) return;
    const char* separator = Separator(tab);
    std::string text;
    // No separator is added here because the loop puts one before every value. The first line thus
    // reads "Fit [3], 1.000000000", and the later ones begin with the separator alone.
    if (!title.empty()) text = Header(title, v.Nrows());
    for (int i = 1; i <= v.Nrows(); ++i) {
      text += separator;
      AppendFixed(text, v(i), kNarrow);
      text += '\n';
    }
    KnDebugSinkWrite(text);
  });
}

std::string Get_Debug_ColumnVectorTitled(const std::string& title, const kn::ColumnVector& v, bool tab) {
  return WithCallpath("Debug_ColumnVector()", [&] { return TitledValues(title, v, v.Nrows(), kNarrow, tab); });
}

std::string Get_Debug_ColumnVectorString(const kn::ColumnVector& v, bool tab) {
  return WithCallpath("Get_Debug_ColumnVectorString()", [&] {
    std::string text;
    for (int i = 1; i <= v.Nrows(); ++i) {
      // Writing the separator before all values but the first avoids cutting one off at the end;
      // an empty vector gives an empty string.
      if (i > 1) text += Separator(tab);
      AppendFixed(text, v(i), kNarrow);
    }
    return text;
  });
}

std::string Get_Debug_DoubleVectorString(const std::vector<double>& v, bool tab) {
  return WithCallpath("Get_Debug_DoubleVectorString()", [&] {
    std::string text;
    // A std::vector counts from 0, unlike the kn vectors above, so the test for the first value is
    // i > 0 here.
    for (size_t i = 0; i < v.size(); ++i) {
      if (i > 0) text += Separator(tab);
      AppendFixed(text, v[i], kNarrow);
    }
    return text;
  });
}

void Debug_Start(const std::string& name) {
  // The sink is asked before Banner is built, so the clock is not read when nothing will be sent.
  if (KnDebugSinkEnabled()) KnDebugSinkWrite(Banner(name, " - Start (", 59));
}

void Debug_End(const std::string& name) {
  if (KnDebugSinkEnabled()) KnDebugSinkWrite(Banner(name, " - End (", 62));
}

void Debug_Line(const std::string& text) {
  if (KnDebugSinkEnabled()) KnDebugSinkWrite(text + "\n");
}

bool GetDebugFlag() { return gbDebugFlag.load(); }

void SetDebugFlag(bool on) { gbDebugFlag.store(on); }
