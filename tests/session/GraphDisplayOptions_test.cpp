/*
 * Checks the three lists behind the graph settings: 23 registry values and 19 plain values, all
 * held as doubles, and 6 strings. The typed accessors are views on these lists, so tests often
 * write a raw element and read it back through a getter, or the reverse. Unset values are replaced
 * only when SetUninitializedToDefaults is called. The file tests save a record, sometimes damage
 * its bytes, and read it into another object, which pins both the byte layout and the handling of
 * short or broken records.
 */
#include "session/GraphDisplayOptions.h"

#include <gtest/gtest.h>

#include <string>

#include "core/KnException.h"
#include "core/KnIO_File.h"
#include "support/TkTestSupport.h"

namespace {

using G = GraphDisplayOptions;

// Class defaults of the 23 registry options, in id order.
const double kRegistryDefaults[23] = {0, 1, 6, 1, 1, 1, 2, 2, 1, 0, 0, -16776961, 1, 4, 0, 0, 10, 8, 6, 2, 0, 0, 1};

// Gives the message as a std::string, so that EXPECT_EQ compares the text and not two pointers.
std::string MessageOf(const KnException& e) { return e.GetErrorMessage(); }

class GraphDisplayOptionsFile : public tktest::TempDir {
 protected:
  // Closes the file before handing back its path, so callers can open or load the finished record
  // at once.
  std::string Save(const G& options, const std::string& name = "graph.bin") {
    const std::string path = PathOf(name);
    KnIO_File out(path.c_str(), KnIO_File::ModeWrite);
    options.Write(&out);
    out.Close();
    return path;
  }
};

TEST(GraphDisplayOptions, NewOptionsHoldTheClassDefaultsAndFonts) {
  const G options;
  for (int32_t id = 0; id < G::GR_NUM_OPTIONS; ++id) {
    SCOPED_TRACE(id);
    EXPECT_EQ(options.registryOptions[id], kRegistryDefaults[id]);
  }
  // The sizes are written as numbers, not enumerators, because these counts are also stored in the
  // file: adding an option changes the record and should show up here.
  EXPECT_EQ(options.registryOptions.GetNumElements(), 23u);
  EXPECT_EQ(options.options.GetNumElements(), 19u);
  EXPECT_EQ(options.strings.GetNumElements(), 6u);
  for (int32_t id : {G::GS_GRAPH_TITLE, G::GS_X_AXIS_TITLE, G::GS_Y_AXIS_TITLE})
    EXPECT_TRUE(options.GetString(id).GetIsEmpty());
  for (int32_t id : {G::GS_TITLE_FONT, G::GS_FOOTNOTE_FONT, G::GS_LEGEND_FONT})
    EXPECT_STREQ(options.GetString(id).GetCString(), "Segoe UI");
  // As an unsigned number FF0000FF is 4278190335; less 2^32 that is -16776961, the value a signed
  // 32-bit integer holds for the same bits.
  EXPECT_EQ(options.GetRegInt(G::GR_SINGLE_COLOR), -16776961);  // opaque blue, ARGB FF0000FF
}

TEST(GraphDisplayOptions, PlainOptionsStartAtTheirConstructorValues) {
  // Plain options have their own starting values, separate from the registry defaults; for
  // example, id 13, the label angle, starts at 45.
  const double expected[19] = {0, 0, 1.0, 0, 0, 0.1, 0, 0, 0, 0, -1, -1, 0, 45, 0, 0, 10.0, 8.0, 8.0};
  const G options;
  for (int32_t id = 0; id < G::GO_NUM_OPTIONS; ++id) {
    SCOPED_TRACE(id);
    EXPECT_EQ(options.GetDouble(id), expected[id]);
  }
}

TEST(GraphDisplayOptions, NameAndSettingsDefaultTablesMatchTheSettingsFile) {
  EXPECT_EQ(std::size(G::gvsGraphDisplayOptionsName), 23u);
  EXPECT_STREQ(G::gvsGraphDisplayOptionsName[0].GetCString(), "Color");
  EXPECT_STREQ(G::gvsGraphDisplayOptionsName[8].GetCString(), "Show APC Ranges");
  EXPECT_STREQ(G::gvsGraphDisplayOptionsName[12].GetCString(), "APC Segment Precision");
  EXPECT_STREQ(G::gvsGraphDisplayOptionsName[18].GetCString(), "Font Legend Size");
  // Ids 19 to 22 are registry options with an empty key name, so the name table still has one
  // entry for each id.
  for (int32_t id = 19; id < 23; ++id) EXPECT_TRUE(G::gvsGraphDisplayOptionsName[id].GetIsEmpty()) << id;

  // This table is not the class default table. Id 7 is 3 here but 2 in a new object, id 11 is 1
  // here but -16776961 there, and id 18 is 8 here but 6 there, so neither table can stand in for
  // the other.
  const int32_t settings[23] = {0, 1, 6, 1, 1, 1, 2, 3, 1, 0, 0, 1, 1, 4, -1, -1, 10, 8, 8, 0, 0, 0, 0};
  EXPECT_EQ(std::size(G::gviGraphDisplayOptionsDefaults), 23u);
  for (int32_t id = 0; id < 23; ++id) EXPECT_EQ(G::gviGraphDisplayOptionsDefaults[id], settings[id]) << id;
}

TEST(GraphDisplayOptions, OnlyUnsetRegistryValuesTakeTheirDefaults) {
  G options;
  options.SetRegInt(G::GR_FONT_TITLE_SIZE, 14);
  // 9999 marks a value as unset, so it comes back as the default 8, while the 14 set just before
  // is kept. An option can therefore not hold 9999 as a real value through this call.
  options.SetRegInt(G::GR_FONT_FOOTNOTE_SIZE, 9999);
  options.SetUninitializedToDefaults();
  EXPECT_EQ(options.GetRegInt(G::GR_FONT_FOOTNOTE_SIZE), 8);
  EXPECT_EQ(options.GetRegInt(G::GR_FONT_TITLE_SIZE), 14);

  // Every value unset: the whole class default table comes back, booleans
  // as 0.0 / 1.0.
  for (int32_t id = 0; id < G::GR_NUM_OPTIONS; ++id) options.registryOptions[id] = G::UNSET;
  options.SetUninitializedToDefaults();
  for (int32_t id = 0; id < G::GR_NUM_OPTIONS; ++id) EXPECT_EQ(options.registryOptions[id], kRegistryDefaults[id]) << id;
}

TEST(GraphDisplayOptions, AnUnsetRegistryIdBeyondTheTableIsRefused) {
  G options;
  // The list now has 24 elements, and the new one, id 23, has no entry among the 23 defaults. It
  // must raise an error and not stay unset unnoticed.
  options.registryOptions.AddElement(G::UNSET);
  try {
    options.SetUninitializedToDefaults();
    FAIL() << "no exception";
  } catch (const KnException& e) {
    EXPECT_EQ(MessageOf(e), "Graph Display Registry Option 23 has no initialization value.");
    EXPECT_STREQ(e.GetSource(), "GraphDisplayOptions");
    EXPECT_NE(std::string(e.GetCallpath()).find("SetUninitializedToDefaults()"), std::string::npos);
  }
}

TEST(GraphDisplayOptions, BooleanAccessorsAcceptExactlyTheBooleanIds) {
  G options;
  for (int32_t id = 0; id < G::GO_NUM_OPTIONS; ++id) {
    SCOPED_TRACE(id);
    // The boolean ids are spelled out here, so a change to the class's own classification has to
    // be made in both places.
    const bool isBool = id == 8 || id == 9 || id == 12;
    EXPECT_EQ(G::IsBoolOption(static_cast<G::Option>(id)), isBool);
    if (isBool) {
      // A boolean is kept as the double 1.0 in the same list as the other options, which is why
      // GetDouble can read it too.
      options.SetBool(id, true);
      EXPECT_TRUE(options.GetBool(id));
      EXPECT_EQ(options.GetDouble(id), 1.0);
    } else {
      EXPECT_THROW(options.GetBool(id), KnException);
    }
  }
  for (int32_t id = 0; id < G::GR_NUM_OPTIONS; ++id) {
    SCOPED_TRACE(id);
    const bool isBool = id == 3 || id == 5 || id == 8 || id == 10 || id == 21 || id == 22;
    EXPECT_EQ(G::IsBoolOption(static_cast<G::RegistryOption>(id)), isBool);
    // Only the refusals are checked for registry ids; the getter is not called here for the six
    // boolean ones.
    if (!isBool) {
      EXPECT_THROW(options.GetRegBool(id), KnException);
    }
  }
}

TEST(GraphDisplayOptions, NonBooleanIdsRaiseTheirMessages) {
  G options;
  struct Case {
    const char* name;
    void (*call)(G&);
    const char* message;
  };
  // The messages are compared whole. The number in each is the id that was passed, and
  // GetRegBool's wording differs from the other three by the word "Registered".
  const Case cases[] = {
      {"GetBool", [](G& o) { (void)o.GetBool(G::GO_X_MIN); }, "Non-Boolean Graph Display Option 0 received by function"},
      {"SetBool", [](G& o) { o.SetBool(G::GO_LABEL_ANGLE, true); },
       "Non-Boolean Graph Display Option 13 received by function"},
      {"SetRegBool", [](G& o) { o.SetRegBool(G::GR_SYMBOL, true); },
       "Non-Boolean Graph Display Option 1 received by function"},
      {"GetRegBool", [](G& o) { (void)o.GetRegBool(G::GR_LINE_WIDTH); },
       "Non-Boolean Registered Graph Display Option 4 received by function"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.call(options);
      ADD_FAILURE() << "no exception";
    } catch (const KnException& e) {
      EXPECT_EQ(MessageOf(e), c.message);
      EXPECT_STREQ(e.GetSource(), "GraphDisplayOptions");
      EXPECT_EQ(e.GetLevel(), KnException::Normal);
    }
  }
}

// Conversion drops the fraction: -2.9 gives -2, where rounding down would give -3.
TEST(GraphDisplayOptions, GetIntTruncatesTowardZero) {
  G options;
  options.SetDouble(G::GO_X_MIN, 2.9);
  EXPECT_EQ(options.GetInt(G::GO_X_MIN), 2);
  options.SetDouble(G::GO_X_MIN, -2.9);
  EXPECT_EQ(options.GetInt(G::GO_X_MIN), -2);
  // Writing the list element directly puts a fraction into a registry option, so that GetRegInt
  // has something to cut off.
  options.registryOptions[G::GR_LEGEND_X] = -7.5;
  EXPECT_EQ(options.GetRegInt(G::GR_LEGEND_X), -7);
}

// The accessors leave the range check to the vector, so the message speaks of an index and not of
// an option. With 19 elements the last valid index is 18.
TEST(GraphDisplayOptions, AnIdOutsideTheListRaisesTheVectorRangeError) {
  G options;
  try {
    (void)options.GetDouble(19);
    FAIL() << "no exception";
  } catch (const KnException& e) {
    EXPECT_EQ(MessageOf(e), "Index 19 out of range; vector is from 0 to 18");
  }
  EXPECT_THROW(options.SetRegInt(23, 1), KnException);
}

TEST(GraphDisplayOptions, CopiesAreIndependent) {
  G original;
  original.SetString(G::GS_GRAPH_TITLE, "Title");
  original.SetRegInt(G::GR_SYMBOL, 5);
  original.SetDouble(G::GO_Y_STEP, 0.25);
  G copy(original);
  G assigned;
  assigned = original;
  // The original changes only after both copies exist; a string shared with either of them would
  // now read "Changed".
  original.SetString(G::GS_GRAPH_TITLE, "Changed");
  for (const G* o : {&copy, &assigned}) {
    EXPECT_STREQ(o->GetString(G::GS_GRAPH_TITLE).GetCString(), "Title");
    EXPECT_EQ(o->GetRegInt(G::GR_SYMBOL), 5);
    EXPECT_EQ(o->GetDouble(G::GO_Y_STEP), 0.25);
  }
}

// Each list is a two-byte count followed by its elements, so the second count is at 2 + 23*8 =
// 186, the third at 188 + 19*8 = 340 and the first string at 342. A string is a four-byte length
// that includes the terminator, then the characters: "Segoe UI" has length 9 and takes 13 bytes.
TEST_F(GraphDisplayOptionsFile, ADefaultRecordIs396BytesInTheStoredLayout) {
  const std::string bytes = tktest::ReadFileBytes(Save(G()));
  // 2 + 23*8 + 2 + 19*8 + 2 + three empty CStrings (5 each) + three "Segoe UI" (13 each)
  ASSERT_EQ(bytes.size(), 396u);
  // The explicit lengths in these comparisons are needed because the expected bytes contain nulls,
  // at which a std::string built from a bare literal would end.
  EXPECT_EQ(bytes.substr(0, 2), std::string("\x17\x00", 2));          // Short 23
  EXPECT_EQ(bytes.substr(186, 2), std::string("\x13\x00", 2));        // Short 19
  EXPECT_EQ(bytes.substr(340, 2), std::string("\x06\x00", 2));        // Short 6
  EXPECT_EQ(bytes.substr(342, 5), std::string("\x01\x00\x00\x00\x00", 5));  // empty title
  EXPECT_EQ(bytes.substr(357, 13), std::string("\x09\x00\x00\x00Segoe UI\x00", 13));
  // Registry id 2 (symbol size 6) as a little-endian double.
  EXPECT_EQ(bytes.substr(2 + 2 * 8, 8), std::string("\x00\x00\x00\x00\x00\x00\x18\x40", 8));
}

TEST_F(GraphDisplayOptionsFile, RecordRoundTripKeepsEveryValue) {
  G written;
  written.SetRegInt(G::GR_COLOR, 2);
  written.SetRegBool(G::GR_SHOW_GRID, false);
  written.SetDouble(G::GO_X_MAX, 2019.5);
  written.SetBool(G::GO_LOG_Y_AXIS, true);
  written.SetString(G::GS_Y_AXIS_TITLE, "Age-Adjusted Rate");
  const std::string path = Save(written);

  G read;
  KnIO_File in(path.c_str(), KnIO_File::ModeRead);
  read.Read(&in);
  // Whole lists are compared, so options left at their defaults are covered as well as the five
  // that were changed.
  for (int32_t id = 0; id < G::GR_NUM_OPTIONS; ++id) EXPECT_EQ(read.registryOptions[id], written.registryOptions[id]);
  for (int32_t id = 0; id < G::GO_NUM_OPTIONS; ++id) EXPECT_EQ(read.options[id], written.options[id]);
  for (int32_t id = 0; id < G::GS_NUM_STRINGS; ++id) EXPECT_EQ(read.strings[id], written.strings[id]);
  EXPECT_FALSE(in.GetCheckedReads());  // the file's setting is restored
}

TEST_F(GraphDisplayOptionsFile, ShortStoredListsLeaveLaterIdsUnchanged) {
  const std::string path = PathOf("short.bin");
  {
    KnIO_File out(path.c_str(), KnIO_File::ModeWrite);
    // The hand-written record holds one registry value, two plain values and one string, each list
    // led by its own count.
    out.WriteShort(1);
    out.WriteDouble(2.0);
    out.WriteShort(2);
    out.WriteDouble(5.0);
    out.WriteDouble(6.0);
    out.WriteShort(1);
    out.WriteCString("Main");
    out.Close();
  }
  G read;
  // These two ids lie beyond the stored counts and get values that differ from the defaults, so
  // the checks can tell "left alone" from "reset to default".
  read.SetRegInt(G::GR_SYMBOL, 4);
  read.SetString(G::GS_X_AXIS_TITLE, "Year");
  KnIO_File in(path.c_str(), KnIO_File::ModeRead);
  read.Read(&in);
  EXPECT_EQ(read.GetRegInt(G::GR_COLOR), 2);
  EXPECT_EQ(read.GetRegInt(G::GR_SYMBOL), 4);
  EXPECT_EQ(read.GetDouble(G::GO_X_MIN), 5.0);
  EXPECT_EQ(read.GetDouble(G::GO_X_MAX), 6.0);
  EXPECT_EQ(read.GetDouble(G::GO_X_STEP), 1.0);
  EXPECT_STREQ(read.GetString(G::GS_GRAPH_TITLE).GetCString(), "Main");
  EXPECT_STREQ(read.GetString(G::GS_X_AXIS_TITLE).GetCString(), "Year");
}

TEST_F(GraphDisplayOptionsFile, DamagedRecordsRaiseACorruptFileErrorNamingTheFile) {
  const std::string whole = tktest::ReadFileBytes(Save(G()));
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::string tooMany = whole;
  // Changes the low byte of the first count; the bytes that follow still hold 23 values.
  tooMany[0] = 24;  // 24 registry values where 23 are known
  std::string negative = whole;
  // Offset 186 is the second count. Both bytes as FF make a signed 16-bit -1, which has to be
  // refused and not taken as an empty list.
  negative[186] = '\xff';
  negative[187] = '\xff';  // plain count -1
  // A cut at 50 falls exactly after six registry values (2 + 6*8), so no value is split. A cut at
  // 390 leaves the last string, which starts at 383, with its length 9 and only three characters.
  const Case cases[] = {
      {"cut in the registry values", whole.substr(0, 50)},
      {"cut in the texts", whole.substr(0, 390)},
      {"registry count above 23", tooMany},
      {"negative plain count", negative},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = PathOf("damaged.bin");
    tktest::WriteFileBytes(path, c.bytes);
    G read;
    KnIO_File in(path.c_str(), KnIO_File::ModeRead);
    try {
      read.Read(&in);
      ADD_FAILURE() << "no exception";
    } catch (const KnException& e) {
      EXPECT_NE(MessageOf(e).find("Corrupt file '" + path + "'"), std::string::npos) << MessageOf(e);
    }
  }
}

}  // namespace
