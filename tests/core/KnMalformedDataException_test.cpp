/*
 * Raises malformed-data exceptions through GenerateMalformedDataf and checks what the caught
 * object carries: formatted message, type letter, offending text and source. Further cases copy
 * the object and rethrow it through a base handler to show which parts survive.
 */
#include "core/KnMalformedDataException.h"

#include <gtest/gtest.h>

#include "core/KnException.h"

namespace {

TEST(KnMalformedDataException, RaiserCarriesLetterTextAndFormattedMessage) {
  try {
    // The offending text is passed twice: first as the data kept for GetData, then, after the
    // source, as the argument for the first %s.
    KnException::GenerateMalformedDataf("\"%s\" is not a valid %s", 'N', "1.5x", "KnConvertValue()", "1.5x", "double");
    ADD_FAILURE() << "nothing was thrown";
  } catch (KnMalformedDataException& e) {
    EXPECT_STREQ(e.GetErrorMessage(), "\"1.5x\" is not a valid double");
    EXPECT_STREQ(e.GetSource(), "KnConvertValue()");
    EXPECT_EQ(e.GetDataType(), 'N');
    EXPECT_EQ(e.GetData(), "1.5x");
    EXPECT_EQ(e.GetLevel(), KnException::Normal);
    EXPECT_EQ(e.GetHelpLink(), -1);
  }
}

TEST(KnMalformedDataException, CopyKeepsBaseFieldsLetterAndText) {
  try {
    KnException::GenerateMalformedDataf("bad %s", 'S', "12x", "src", "12x");
  } catch (KnMalformedDataException& e) {
    e.AddCallpath("F()", "C");
    const KnMalformedDataException copy(e);
    EXPECT_STREQ(copy.GetErrorMessage(), "bad 12x");
    EXPECT_STREQ(copy.GetCallpath(), "F() of C");
    EXPECT_EQ(copy.GetDataType(), 'S');
    EXPECT_EQ(copy.GetData(), "12x");
    // Copied through the base, only the base part remains.
    const KnException base(e);
    EXPECT_STREQ(base.GetErrorMessage(), "bad 12x");
  }
}

TEST(KnMalformedDataException, RethrownAsBaseStaysMalformedData) {
  try {
    try {
      KnException::GenerateMalformedDataf("bad", 'L', nullptr, "src");
    } catch (KnException& e) {
      e.AddCallpath("G()", "D");
      // A bare throw passes on the original object, so the outer handler still sees the derived
      // type; "throw e" would copy only the KnException part.
      throw;
    }
  } catch (KnMalformedDataException& e) {
    EXPECT_EQ(e.GetDataType(), 'L');
    // Null data reads back as empty text.
    EXPECT_EQ(e.GetData(), "");
    EXPECT_STREQ(e.GetCallpath(), "G() of D");
  }
}

}  // namespace
