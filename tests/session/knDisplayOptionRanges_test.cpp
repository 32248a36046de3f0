#include "session/knDisplayOptionRanges.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "core/KnException.h"
#include "core/KnIO_File.h"
#include "session/GraphDisplayOptions.h"
#include "session/OutputDisplayOptions.h"
#include "support/TkTestSupport.h"

namespace {

using G = GraphDisplayOptions;
using L = knDisplayOptionRanges;
using O = OutputDisplayOptions;

class knDisplayOptionRangesFile : public tktest::TempDir {
 protected:
  // The default records of an output file, as the program writes them.
  std::string Record(L::List list) {
    const std::string path = PathOf("record.bin");
    {
      KnIO_File out(path.c_str(), KnIO_File::ModeWrite);
      if (list == L::OUTPUT_OPTIONS)
        O().Write(&out);
      else
        G().Write(&out);
      out.Close();
    }
    return tktest::ReadFileBytes(path);
  }
  // The message of reading bytes as the list's record; empty when read.
  std::string ReadMessage(L::List list, const std::string& bytes, const std::string& path) {
    tktest::WriteFileBytes(path, bytes);
    KnIO_File in(path.c_str(), KnIO_File::ModeRead);
    try {
      if (list == L::OUTPUT_OPTIONS) {
        O options;
        options.Read(&in, 5.4);
      } else {
        G options;
        options.Read(&in);
      }
    } catch (const KnException& e) {
      return e.GetErrorMessage();
    }
    return "";
  }
};

// Regression: display and graph options of an output file were trusted
// where they were used (a precision of 2147483647, a NaN font size); a value
// outside what the option dialogs can produce is refused where it is read,
// naming the option.
TEST_F(knDisplayOptionRangesFile, OptionOutsideItsRangeIsRefusedNamingTheOption) {
  const double nan = std::nan("");
  const struct {
    L::List list;
    int32_t id;
    double value;
    const char* refused;  // null: read
  } cases[] = {
      {L::OUTPUT_OPTIONS, O::OO_DATA_X_PREC, 2147483647.0, "OO_DATA_X_PREC is 2147483647, outside 0 to 10"},
      {L::OUTPUT_OPTIONS, O::OO_DATA_X_PREC, -1.0, "OO_DATA_X_PREC is -1, outside 0 to 10"},
      {L::OUTPUT_OPTIONS, O::OO_DATA_Y_PREC, nan, "OO_DATA_Y_PREC is nan, not a number"},
      {L::OUTPUT_OPTIONS, O::OO_DATA_Y_PREC, 10.5, nullptr},  // reads 10
      {L::OUTPUT_OPTIONS, O::OO_TREND_PVALUE_PREC, 2.0, "OO_TREND_PVALUE_PREC is 2, outside 3 to 10"},
      {L::OUTPUT_OPTIONS, O::OO_MODEL_SHOW_INFO, 2.0, "OO_MODEL_SHOW_INFO is 2, outside 0 to 1"},
      {L::OUTPUT_OPTIONS, O::OO_AAPC_STRL_END_RANGES, 9999.0, nullptr},  // unset
      {L::OUTPUT_OPTIONS, O::OO_AAPC_END_RANGES, -1.0, "OO_AAPC_END_RANGES is -1, outside 0 to 2147483647"},
      {L::GRAPH_REGISTRY_OPTIONS, G::GR_SYMBOL_SIZE, 2147483647.0, "GR_SYMBOL_SIZE is 2147483647, outside 0 to 20"},
      {L::GRAPH_REGISTRY_OPTIONS, G::GR_LINE_WIDTH, -1.0, "GR_LINE_WIDTH is -1, outside 0 to 10"},
      {L::GRAPH_REGISTRY_OPTIONS, G::GR_FONT_TITLE_SIZE, nan, "GR_FONT_TITLE_SIZE is nan, not a number"},
      {L::GRAPH_REGISTRY_OPTIONS, G::GR_LEGEND_LOCATION, 5.0, "GR_LEGEND_LOCATION is 5, outside 0 to 4"},
      {L::GRAPH_REGISTRY_OPTIONS, G::GR_COLOR, 9999.0, nullptr},  // unset
      {L::GRAPH_REGISTRY_OPTIONS, G::GR_SINGLE_COLOR, -16776961.0, nullptr},
      {L::GRAPH_OPTIONS, G::GO_LABEL_ANGLE, 91.0, "GO_LABEL_ANGLE is 91, outside -90 to 90"},
      {L::GRAPH_OPTIONS, G::GO_X_MAX, HUGE_VAL, "GO_X_MAX is inf, not a number"},
      {L::GRAPH_OPTIONS, G::GO_X_STEP, 1e300, nullptr},
      {L::GRAPH_OPTIONS, G::GO_X_PRECISION, -1.0, nullptr},  // automatic
      {L::GRAPH_OPTIONS, G::GO_Y_PRECISION, 2147483647.0, "GO_Y_PRECISION is 2147483647, outside -1 to 10"},
      {L::GRAPH_OPTIONS, G::GO_LEGEND_FONT_SIZE, 0.0, "GO_LEGEND_FONT_SIZE is 0, outside 1 to 1638"},
      {L::GRAPH_OPTIONS, G::GO_Y_SCALE, 9999.0, "GO_Y_SCALE is 9999, outside 0 to 2"},  // no unset marker
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.list) + " " + std::to_string(c.id));
    std::string bytes = Record(c.list);
    // Registry or output values follow their count; the plain values follow
    // the 23 registry values and their count.
    const size_t at = c.list == L::GRAPH_OPTIONS ? 2 + 8 * G::GR_NUM_OPTIONS + 2 + 8 * c.id : 2 + 8 * c.id;
    std::memcpy(&bytes[at], &c.value, 8);
    const std::string path = PathOf("patched.kno");
    const std::string message = ReadMessage(c.list, bytes, path);
    if (c.refused == nullptr) {
      EXPECT_EQ(message, "");
    } else {
      EXPECT_NE(message.find("Corrupt file '" + path + "': option " + c.refused + " (byte " + std::to_string(at) +
                             ")."),
                std::string::npos)
          << message;
    }
  }
}

// Every value the program starts with or writes by default lies in its range.
TEST(knDisplayOptionRanges, DefaultsAndSettingsDefaultsLieInTheirRanges) {
  const O output;
  const G graph;
  for (int32_t id = 0; id < O::OO_NUM_OPTIONS; ++id) {
    SCOPED_TRACE(id);
    EXPECT_STREQ(L::Error(L::OUTPUT_OPTIONS, id, output.options[id]).GetCString(), "");
    EXPECT_STREQ(L::Error(L::OUTPUT_OPTIONS, id, O::gviOutputOptionsDefaults[id]).GetCString(), "");
  }
  for (int32_t id = 0; id < G::GR_NUM_OPTIONS; ++id) {
    SCOPED_TRACE(id);
    EXPECT_STREQ(L::Error(L::GRAPH_REGISTRY_OPTIONS, id, graph.registryOptions[id]).GetCString(), "");
    EXPECT_STREQ(L::Error(L::GRAPH_REGISTRY_OPTIONS, id, G::gviGraphDisplayOptionsDefaults[id]).GetCString(), "");
  }
  for (int32_t id = 0; id < G::GO_NUM_OPTIONS; ++id) {
    SCOPED_TRACE(id);
    EXPECT_STREQ(L::Error(L::GRAPH_OPTIONS, id, graph.options[id]).GetCString(), "");
  }
}

}  // namespace
