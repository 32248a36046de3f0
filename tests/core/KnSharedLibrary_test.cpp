/*
 * Checks that a library is opened by name, that its functions can be looked up and called, and
 * that a failure names what is missing. The second constructor argument supplies the "of ..." part
 * of the messages, which tells a user what needed the library.
 */
#include "core/KnSharedLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/KnException.h"

namespace {

std::string ErrorOf(KnSharedLibrary& library, const char* function) {
  try {
    library.Symbol(function);
  } catch (const KnException& e) {
    return e.GetErrorMessage();
  }
  return "";
}

TEST(KnSharedLibrary, OpensOnFirstUseAndNamesWhatIsMissing) {
  KnSharedLibrary math("libm.so.6", "the test");
  // The template argument is the signature used for the call. The symbol lookup cannot check it,
  // so it must match the C declaration.
  auto* cosine = math.Function<double(double)>("cos");
  ASSERT_NE(cosine, nullptr);
  EXPECT_EQ(cosine(0.0), 1.0);
  const std::string noFunction = ErrorOf(math, "no_such_function_here");
  EXPECT_NE(noFunction.find("The library libm.so.6 of the test has no function no_such_function_here"),
            std::string::npos)
      << noFunction;

  KnSharedLibrary missing("libtrendknot-missing.so.9", "the .xlsx reader");
  // Asked again, the same reason: the library is tried once.
  for (int i = 0; i < 2; ++i) {
    const std::string error = ErrorOf(missing, "zip_open");
    EXPECT_NE(error.find("The library libtrendknot-missing.so.9 of the .xlsx reader cannot be loaded: "),
              std::string::npos)
        << error;
    // The first and last occurrence differ only if the file name appears at least twice: once in
    // the fixed wording and again in the reason that follows.
    EXPECT_NE(error.find("libtrendknot-missing.so.9"), error.rfind("libtrendknot-missing.so.9")) << error;
  }
}

}  // namespace
