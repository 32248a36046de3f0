#pragma once
// Forwarders to zlib's gzip file functions, through which gzip-compressed
// (and plain) text files are read line by line. They call gzopen, gzgets,
// gzeof, gzseek, gztell and gzclose with the same arguments and return their
// results, with two changes for text: KN_gzgets delivers a line ending in
// "\r\n" as ending in "\n", and drops a UTF-8 byte-order mark at the start
// of the file. Positions are uncompressed byte offsets, 64 bits wide.
// Thread safety: one thread at a time per file.

#include <cstdint>

struct gzFile_s;
using KnGzFile = gzFile_s*;  // the same type as zlib's gzFile

KnGzFile KN_gzopen(const char* path, const char* mode);
char* KN_gzgets(KnGzFile file, char* buffer, int length);
int KN_gzeof(KnGzFile file);
int64_t KN_gzseek(KnGzFile file, int64_t offset, int whence);
int64_t KN_gztell(KnGzFile file);
int KN_gzclose(KnGzFile file);
