/*
 * Passes gzip reading through to zlib and tidies each text piece inside the caller's own buffer,
 * where the changes only shorten it or turn a CR into an LF.
 */
#include "core/KnIO_Gzip.h"

#include <zlib.h>

#include <cstring>
#include <type_traits>

static_assert(std::is_same_v<KnGzFile, gzFile>, "KnGzFile must be zlib's gzFile");
static_assert(sizeof(z_off_t) == 8, "gzip positions must be 64 bits wide");

KnGzFile KN_gzopen(const char* path, const char* mode) { return gzopen(path, mode); }

char* KN_gzgets(KnGzFile file, char* buffer, int length) {
  // Taken before gzgets, which moves the position away from 0.
  const bool atStart = gztell(file) == 0;
  char* result = gzgets(file, buffer, length);
  if (result == nullptr) return result;
  size_t n = std::strlen(buffer);
  if (atStart && n >= 3 && std::memcmp(buffer, "\xEF\xBB\xBF", 3) == 0) {
    // For the mark followed by "ab\n", n is 6 and four bytes move: "ab\n" and its NUL.
    std::memmove(buffer, buffer + 3, n - 2);  // the NUL moves too
    n -= 3;
  }
  if (n >= 2 && buffer[n - 2] == '\r' && buffer[n - 1] == '\n') {
    buffer[n - 2] = '\n';
    buffer[n - 1] = '\0';
  } else if (n >= 1 && buffer[n - 1] == '\r') {
    // The buffer ended between CR and LF: take the LF into this piece.
    const int next = gzgetc(file);
    // Another byte goes back to the stream, so a lone CR stays and the next read starts with that
    // byte.
    if (next == '\n') buffer[n - 1] = '\n';
    else if (next != -1) gzungetc(next, file);
  }
  return result;
}

int KN_gzeof(KnGzFile file) { return gzeof(file); }

int64_t KN_gzseek(KnGzFile file, int64_t offset, int whence) {
  return static_cast<int64_t>(gzseek(file, static_cast<z_off_t>(offset), whence));
}

int64_t KN_gztell(KnGzFile file) { return static_cast<int64_t>(gztell(file)); }

int KN_gzclose(KnGzFile file) { return gzclose(file); }
