/*
 * Rethrows the exception in flight inside a local try, so that the handlers can sort it by type;
 * the std::exception handler must come after the two more specific ones.
 */
#include "core/KnCurrentException.h"

#include <exception>
#include <new>

KnException KnCurrentException(const char* source) noexcept {
  KnException result;
  result.SetSource(source);
  const std::exception_ptr current = std::current_exception();
  if (!current) {
    result.SetErrorMessageText("Unknown exception.");
    return result;
  }
  try {
    std::rethrow_exception(current);
  } catch (const KnException& e) {
    // This also replaces the source set above.
    result.Copy(e);
  } catch (const std::bad_alloc&) {
    result.SetErrorMessageText("Out of memory.");
  } catch (const std::exception& e) {
    result.SetErrorMessageText(e.what());
  } catch (...) {
    result.SetErrorMessageText("Unknown exception.");
  }
  return result;
}
