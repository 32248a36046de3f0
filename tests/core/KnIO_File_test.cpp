/*
 * Exercises KnIO_File against real files: bytes are written through it and compared with the raw
 * content on disk, or raw bytes are planted first and read back through it. A mode number given to
 * the constructor or to Open decides direction, text translation and appending, and the tests
 * build on that choice. Writers are closed before their file is inspected, since written data may
 * still sit in a buffer. Later tests cover failure: a full device, a file that did not open,
 * damaged counts, short records and positions past 32 bits, which surface as KnException with a
 * message and a call path.
 */
#include "core/KnIO_File.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/KnDebugSink.h"
#include "core/KnException.h"
#include "support/TkTestSupport.h"

namespace {

// The numbers are bit sums: each text mode is its binary partner plus 4, and append is binary
// write plus 32.
constexpr int32_t kReadBinary = 1;
constexpr int32_t kReadText = 5;
constexpr int32_t kWriteBinary = 10;
constexpr int32_t kWriteText = 14;
constexpr int32_t kAppendBinary = 42;

// Takes ints so that values such as 0xFE can be listed without a narrowing error. Pushing one char
// at a time keeps zero bytes, which building from a C string would cut off.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

class KnIO_FileTest : public tktest::TempDir {};

// One row of the table below: a write, the exact bytes it must leave on disk, and the matching
// read. The bytes are a std::string so that embedded zeros take part in the comparison.
struct PrimitiveCase {
  const char* name;
  std::function<void(KnIO_File&)> write;
  std::string bytes;
  std::function<void(KnIO_File&)> readBack;  // expects the value written
};

// Pins the on-disk format in both directions. A change of width, byte order or length prefix
// breaks files already saved, even if writing and reading still agree with each other.
TEST_F(KnIO_FileTest, PrimitivesHaveFixedLittleEndianBytesAndReadBack) {
  // Counted text stores a four-byte count that includes the closing NUL: "ab" gives 3, then a, b,
  // 0. Null gives count 0 and no text, while "" gives count 1 and a lone NUL; both read back as
  // empty, so the difference is lost on reading. The targets start as "x" so that a read which
  // leaves them alone fails. Numbers go low byte first: 0x01020304 becomes 4, 3, 2, 1, and 1.0
  // ends in F0 3F.
  const std::vector<PrimitiveCase> cases = {
      {"cstring ab", [](KnIO_File& f) { f.WriteCString("ab"); }, Bytes({3, 0, 0, 0, 'a', 'b', 0}),
       [](KnIO_File& f) { KnString s("x"); f.ReadCString(s); EXPECT_STREQ(s, "ab"); }},
      {"cstring null", [](KnIO_File& f) { f.WriteCString(nullptr); }, Bytes({0, 0, 0, 0}),
       [](KnIO_File& f) { KnString s("x"); f.ReadCString(s); EXPECT_STREQ(s, ""); }},
      {"cstring empty", [](KnIO_File& f) { f.WriteCString(""); }, Bytes({1, 0, 0, 0, 0}),
       [](KnIO_File& f) { KnString s("x"); f.ReadCString(s); EXPECT_STREQ(s, ""); }},
      {"short -2", [](KnIO_File& f) { f.WriteShort(-2); }, Bytes({0xFE, 0xFF}),
       [](KnIO_File& f) { EXPECT_EQ(f.ReadShort(), -2); }},
      {"ushort 65534", [](KnIO_File& f) { f.WriteUShort(65534); }, Bytes({0xFE, 0xFF}),
       [](KnIO_File& f) { EXPECT_EQ(f.ReadUShort(), 65534); }},
      {"long 1", [](KnIO_File& f) { f.WriteLong(1); }, Bytes({1, 0, 0, 0}),
       [](KnIO_File& f) { EXPECT_EQ(f.ReadLong(), 1); }},
      {"int -2", [](KnIO_File& f) { f.WriteInt(-2); }, Bytes({0xFE, 0xFF, 0xFF, 0xFF}),
       [](KnIO_File& f) { EXPECT_EQ(f.ReadInt(), -2); }},
      {"ulong max", [](KnIO_File& f) { f.WriteULong(0xFFFFFFFFu); }, Bytes({0xFF, 0xFF, 0xFF, 0xFF}),
       [](KnIO_File& f) { EXPECT_EQ(f.ReadULong(), 0xFFFFFFFFu); }},
      {"uint 0x01020304", [](KnIO_File& f) { f.WriteUInt(0x01020304u); }, Bytes({4, 3, 2, 1}),
       [](KnIO_File& f) { EXPECT_EQ(f.ReadUInt(), 0x01020304u); }},
      {"longlong -2", [](KnIO_File& f) { f.WriteLongLong(-2); },
       Bytes({0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
       [](KnIO_File& f) { EXPECT_EQ(f.ReadLongLong(), -2); }},
      {"ulonglong", [](KnIO_File& f) { f.WriteULongLong(0x0102030405060708ull); },
       Bytes({8, 7, 6, 5, 4, 3, 2, 1}),
       [](KnIO_File& f) { EXPECT_EQ(f.ReadULongLong(), 0x0102030405060708ull); }},
      {"double 1.0", [](KnIO_File& f) { f.WriteDouble(1.0); }, Bytes({0, 0, 0, 0, 0, 0, 0xF0, 0x3F}),
       [](KnIO_File& f) { EXPECT_EQ(f.ReadDouble(), 1.0); }},
      {"double -0.1", [](KnIO_File& f) { f.WriteDouble(-0.1); },
       Bytes({0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xB9, 0xBF}),
       [](KnIO_File& f) { EXPECT_EQ(f.ReadDouble(), -0.1); }},
      {"bool true", [](KnIO_File& f) { f.WriteBool(true); }, Bytes({1}),
       [](KnIO_File& f) { EXPECT_TRUE(f.ReadBool()); }},
      {"bool false", [](KnIO_File& f) { f.WriteBool(false); }, Bytes({0}),
       [](KnIO_File& f) { EXPECT_FALSE(f.ReadBool()); }},
      {"char", [](KnIO_File& f) { f.WriteChar('\xE9'); }, Bytes({0xE9}),
       [](KnIO_File& f) { EXPECT_EQ(f.ReadChar(), '\xE9'); }},
      {"string with NUL", [](KnIO_File& f) { f.WriteString("ab"); }, Bytes({'a', 'b', 0}),
       [](KnIO_File& f) { KnString s; f.ReadString(s, '\0'); EXPECT_STREQ(s, "ab"); }},
      {"string without NUL", [](KnIO_File& f) { f.WriteString("ab", false); }, "ab",
       [](KnIO_File& f) { char buf[2]; EXPECT_EQ(f.Read(buf, 2), 2u); EXPECT_EQ(std::string(buf, 2), "ab"); }},
      {"line in binary", [](KnIO_File& f) { f.WriteLine("ab"); }, "ab\n",
       [](KnIO_File& f) { KnString s; EXPECT_EQ(f.ReadLine(s), 4); EXPECT_STREQ(s, "ab"); }},
      {"raw bytes", [](KnIO_File& f) { f.Write("\x00\x01\n", 3); }, Bytes({0, 1, '\n'}),
       [](KnIO_File& f) { char buf[3]; EXPECT_EQ(f.Read(buf, 3), 3u); EXPECT_EQ(std::memcmp(buf, "\x00\x01\n", 3), 0); }},
  };
  // The same path serves every row, so each writer must replace what the row before left there.
  for (const PrimitiveCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = PathOf("p.bin");
    {
      KnIO_File f(path.c_str(), kWriteBinary);
      c.write(f);
      f.Close();
    }
    EXPECT_EQ(tktest::ReadFileBytes(path), c.bytes);
    KnIO_File f(path.c_str(), kReadBinary);
    c.readBack(f);
    // The reader must stop exactly after the value. Reading too much or too little would shift the
    // fields that follow in a real record.
    EXPECT_EQ(f.Tell(), c.bytes.size());
  }
}

// The first five bytes are a count of 1 and its NUL, which must replace "old" with empty text. The
// last byte, 2, shows that a bool is true for a nonzero byte other than 1.
TEST_F(KnIO_FileTest, CountedTextOfCountOneAndNonZeroBoolByteReadAsThePartsSay) {
  const std::string path = PathOf("r.bin");
  tktest::WriteFileBytes(path, Bytes({1, 0, 0, 0, 0, 2}));
  KnIO_File f(path.c_str(), kReadBinary);
  KnString s("old");
  f.ReadCString(s);
  EXPECT_STREQ(s, "");
  EXPECT_TRUE(f.ReadBool());
}

TEST_F(KnIO_FileTest, ReadLineDropsCarriageReturnsAndByteOrderMark) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"CR LF", "ab\r\ncd\r\n", {"ab", "cd"}},
      {"CR inside", "a\rb\n", {"ab"}},
      {"LF", "ab\ncd\n", {"ab", "cd"}},
      {"last line without end", "ab\ncd", {"ab", "cd"}},
      {"byte-order mark", "\xEF\xBB\xBF" "ab\r\n", {"ab"}},
      {"empty lines", "\n\r\nx\n", {"", "", "x"}},
  };
  // Both modes must give the same lines, so a caller need not know which line ending a file has.
  for (int32_t mode : {kReadBinary, kReadText}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (mode == kReadText ? " text" : " binary"));
      const std::string path = PathOf("l.txt");
      tktest::WriteFileBytes(path, c.bytes);
      KnIO_File f(path.c_str(), mode);
      KnString line;
      for (const std::string& expected : c.lines) {
        ASSERT_FALSE(f.GetIsEOF());
        // The result is the length of the cleaned line plus 2, whatever was really on disk. "ab"
        // gives 4 from "ab\r\n", from "ab\n", from "a\rb\n" and after a byte-order mark, so it
        // cannot be used to advance a file position.
        EXPECT_EQ(f.ReadLine(line), static_cast<int32_t>(expected.size()) + 2);
        EXPECT_EQ(std::string(line.GetCString()), expected);
      }
      // Past the last line: an empty line, result 2, end of file.
      if (!f.GetIsEOF()) {
        // Whether this runs depends on the last read. An unterminated last line meets the end of
        // the file while being read, so the flag can be set already.
        EXPECT_EQ(f.ReadLine(line), 2);
        EXPECT_STREQ(line, "");
      }
      EXPECT_TRUE(f.GetIsEOF());
    }
  }
}

// A short read yields zero, not the partial value: the bytes 9, 0 are left for the second
// ReadLong, yet it returns 0 and not 9. Zero is also a valid value, so a caller must look at
// GetIsEOF to tell them apart. Seek clears the flag, after which the same two bytes read properly
// as a short.
TEST_F(KnIO_FileTest, ReadAtEndGivesZeroSetsEndOfFileAndSeekResumes) {
  const std::string path = PathOf("e.bin");
  tktest::WriteFileBytes(path, Bytes({7, 0, 0, 0, 9, 0}));
  KnIO_File f(path.c_str(), kReadBinary);
  EXPECT_EQ(f.ReadLong(), 7);
  EXPECT_FALSE(f.GetIsEOF());
  EXPECT_EQ(f.ReadLong(), 0);  // only two bytes left
  EXPECT_TRUE(f.GetIsEOF());
  EXPECT_EQ(f.ReadDouble(), 0.0);
  EXPECT_EQ(f.Seek(0), 0u);
  EXPECT_FALSE(f.GetIsEOF());
  EXPECT_EQ(f.ReadLong(), 7);
  EXPECT_EQ(f.ReadShort(), 9);
}

// Asking for the size rewinds the file. A caller in the middle of a record has to save Tell first
// and Seek back afterwards, or it reads the first value again, as the last check shows.
TEST_F(KnIO_FileTest, GetFileSizeLeavesThePositionAtTheStart) {
  const std::string path = PathOf("s.bin");
  tktest::WriteFileBytes(path, Bytes({1, 0, 0, 0, 2, 0, 0, 0}));
  KnIO_File f(path.c_str(), kReadBinary);
  EXPECT_EQ(f.ReadLong(), 1);
  EXPECT_EQ(f.GetFileSize(), 8u);
  EXPECT_EQ(f.Tell(), 0u);
  EXPECT_EQ(f.ReadLong(), 1);
}

// Using the wrong direction is silently ignored, with zero as the read result and the file left at
// "x". This differs from writing to a file that failed to open, which raises.
TEST_F(KnIO_FileTest, ReadsOnAWriterAndWritesOnAReaderDoNothing) {
  const std::string path = PathOf("w.bin");
  {
    KnIO_File f(path.c_str(), kWriteBinary);
    EXPECT_EQ(f.ReadDouble(), 0.0);
    EXPECT_EQ(f.ReadLong(), 0);
    f.WriteChar('x');
    f.Close();
  }
  EXPECT_EQ(tktest::ReadFileBytes(path), "x");
  KnIO_File f(path.c_str(), kReadBinary);
  f.WriteLong(1);
  f.WriteLine("y");
  f.Close();
  EXPECT_EQ(tktest::ReadFileBytes(path), "x");
}

TEST_F(KnIO_FileTest, TextReadsOnAWriterLeaveTheTextUnchanged) {
  KnIO_File f(PathOf("w.bin").c_str(), kWriteBinary);
  KnString text("kept");
  // A result of 0 means that no read took place; an empty line gives 2. The text keeps its old
  // value here, whereas a successful read of empty text would clear it.
  EXPECT_EQ(f.ReadLine(text), 0);
  EXPECT_STREQ(text, "kept");
  f.ReadCString(text);
  f.ReadString(text, '\0');
  EXPECT_STREQ(text, "kept");
  f.Close();
  EXPECT_EQ(tktest::ReadFileBytes(PathOf("w.bin")), "");
}

// One object is reopened several times after Close, and the file content shows which stream each
// mode picked.
TEST_F(KnIO_FileTest, OpenModesChooseTheStream) {
  const std::string path = PathOf("m.bin");
  tktest::WriteFileBytes(path, "old");
  // 11 is 1 plus 10. Writing wins, and the earlier "old" is gone once the file has been opened
  // this way.
  KnIO_File f(path.c_str(), 11);  // read and write bits: writes
  EXPECT_FALSE(f.GetIsReading());
  EXPECT_TRUE(f.GetIsOpen());
  f.WriteChar('a');
  f.Close();
  EXPECT_EQ(tktest::ReadFileBytes(path), "a");

  // Appending keeps the "a" from the step before, so the order of these steps matters.
  f.Open(path.c_str(), kAppendBinary);
  f.WriteChar('b');
  f.Close();
  EXPECT_EQ(tktest::ReadFileBytes(path), "ab");

  // Nothing is written between Open and Close, so opening alone must empty the file.
  f.Open(path.c_str(), 26);  // write, truncate
  f.Close();
  EXPECT_EQ(tktest::ReadFileBytes(path), "");

  // With no mode bits no stream is opened, but the name is still stored as given. End of file
  // reads as true, so a loop that runs until then stops at once.
  f.Open("other name", 0);
  EXPECT_STREQ(f.GetFileName(), "other name");
  EXPECT_FALSE(f.GetIsOpen());
  EXPECT_TRUE(f.GetIsEOF());
}

// Line feeds are translated inside WriteString too, not just at the end of WriteLine. The file
// holds seven bytes, but Read counts translated characters, so asking for five returns the whole
// text.
TEST_F(KnIO_FileTest, TextModeWritesCrLfAndReadsItAsLineFeed) {
  const std::string path = PathOf("t.txt");
  {
    KnIO_File f(path.c_str(), kWriteText);
    f.WriteLine("a");
    f.WriteString("b\nc", false);
    f.Close();
  }
  EXPECT_EQ(tktest::ReadFileBytes(path), "a\r\nb\r\nc");
  KnIO_File f(path.c_str(), kReadText);
  char buf[5];
  EXPECT_EQ(f.Read(buf, 5), 5u);
  EXPECT_EQ(std::string(buf, 5), "a\nb\nc");
}

// WriteCString accepts null and stores a zero count, but WriteString has no count to express it
// and raises instead. The call path check ties the error to the method that raised it.
TEST_F(KnIO_FileTest, NullTextToWriteStringRaises) {
  KnIO_File f(PathOf("n.bin").c_str(), kWriteBinary);
  try {
    f.WriteString(nullptr, true);
    FAIL() << "no exception";
  } catch (KnException& e) {
    EXPECT_STREQ(e.GetErrorMessage(), "Null pointer passed to WriteString");
    EXPECT_STREQ(e.GetSource(), "KnIO_File");
    EXPECT_NE(std::string(e.GetCallpath()).find("WriteString() of KnIO_File"), std::string::npos);
  }
}

// A full device must not give a "saved" file.
TEST_F(KnIO_FileTest, WriteToAFullDeviceRaisesNamingTheFile) {
  {
    // On Linux this device opens normally and then refuses written data for lack of space.
    KnIO_File f("/dev/full", kWriteBinary);
    // Stands outside the try block because four bytes fit in the buffer and the error is not due
    // yet. It has to come out of Close, the last point at which a caller can learn that the save
    // failed.
    f.WriteLong(1);  // buffered
    try {
      f.Close();
      FAIL() << "no exception";
    } catch (KnException& e) {
      EXPECT_NE(std::string(e.GetErrorMessage()).find("Error writing file '/dev/full'"), std::string::npos);
      EXPECT_NE(std::string(e.GetCallpath()).find("Close() of KnIO_File"), std::string::npos);
    }
  }
  KnIO_File f("/dev/full", kWriteBinary);
  // One mebibyte is meant to go past the buffer, so the device is reached before Close. The test
  // accepts the exception from either Write or Flush.
  const std::string big(1 << 20, 'x');
  try {
    f.Write(big.data(), static_cast<uint32_t>(big.size()));
    f.Flush();
    FAIL() << "no exception";
  } catch (KnException& e) {
    EXPECT_NE(std::string(e.GetErrorMessage()).find("/dev/full"), std::string::npos);
  }
}

// The writer thread's failed write gives the reason; the close on another
// thread, whose errno says something else by then, must report the same.
TEST_F(KnIO_FileTest, CloseAfterAFailedWriteOnAnotherThreadNamesThatWritesReason) {
  KnIO_File f("/dev/full", kWriteBinary);
  const std::string big(1 << 20, 'x');
  std::string writerSaid;
  // The exception is caught inside the thread because one that escaped would end the whole
  // process. The main thread reads writerSaid after join, which makes that access free of a race.
  std::thread writer([&] {
    try {
      f.Write(big.data(), static_cast<uint32_t>(big.size()));
    } catch (KnException& e) {
      writerSaid = e.GetErrorMessage();
    }
  });
  writer.join();
  EXPECT_EQ(writerSaid, "Error writing file '/dev/full': No space left on device.");
  // errno belongs to each thread, so the writer's value is not visible here. If Close built its
  // message from the current errno, it would report a missing file instead of a full device; the
  // reason must be kept in the object when the write fails.
  errno = ENOENT;  // what a later, unrelated call left behind
  try {
    f.Close();
    FAIL() << "no exception";
  } catch (KnException& e) {
    EXPECT_EQ(std::string(e.GetErrorMessage()), "Error writing file '/dev/full': No space left on device.");
  }
}

// Opening does not raise, even though the folder is missing. The failure shows in GetIsOpen, and a
// caller that skips that check meets it at the first write.
TEST_F(KnIO_FileTest, WriteToAFileThatCouldNotBeOpenedRaises) {
  KnIO_File f(PathOf("no/such/folder/x.bin").c_str(), kWriteBinary);
  EXPECT_FALSE(f.GetIsOpen());
  EXPECT_THROW(f.WriteLong(1), KnException);
}

// A damaged count must not drive a huge allocation.
TEST_F(KnIO_FileTest, CountedTextLongerThanTheFileIsCorrupt) {
  // Each count exceeds the bytes that follow it. In the last row the count is 4 but three bytes
  // remain, so the check must be exact and not just catch absurd sizes.
  const std::vector<std::string> damaged = {
      Bytes({0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b', 0}),  // 2^31 - 1
      Bytes({0xFF, 0xFF, 0xFF, 0xFF, 'a'}),          // -1
      Bytes({4, 0, 0, 0, 'a', 'b', 0}),              // one byte short
  };
  for (const std::string& bytes : damaged) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    const std::string path = PathOf("c.bin");
    tktest::WriteFileBytes(path, bytes);
    KnIO_File f(path.c_str(), kReadBinary);
    KnString s;
    try {
      // Raises although checked reads were not switched on, so this protection does not depend on
      // that setting.
      f.ReadCString(s);
      FAIL() << "no exception";
    } catch (KnException& e) {
      const std::string message = e.GetErrorMessage();
      // rfind with position 0 matches at the start alone, so this tests the beginning of the
      // message and leaves its ending free.
      EXPECT_EQ(message.rfind("Corrupt file '" + path + "'", 0), 0u) << message;
      EXPECT_NE(std::string(e.GetCallpath()).find("ReadCString() of KnIO_File"), std::string::npos);
    }
  }
}

// With checked reads on, running out of data is an error instead of a zero. The first long takes
// bytes 0 to 3; the second needs four but finds two, and the message names byte 4, where that
// value began.
TEST_F(KnIO_FileTest, CheckedReadsRaiseCorruptFileOnAShortRecord) {
  const std::string path = PathOf("k.bin");
  tktest::WriteFileBytes(path, Bytes({1, 0, 0, 0, 'a', 'b'}));
  KnIO_File f(path.c_str(), kReadBinary);
  f.SetCheckedReads(true);
  EXPECT_EQ(f.ReadLong(), 1);
  try {
    f.ReadLong();
    FAIL() << "no exception";
  } catch (KnException& e) {
    EXPECT_STREQ(e.GetErrorMessage(), ("Corrupt file '" + path + "': the record ends early at byte 4.").c_str());
    EXPECT_NE(std::string(e.GetCallpath()).find("ReadLong() of KnIO_File"), std::string::npos);
  }
  // The reader stays usable after an exception, but the position has to be set again before the
  // next attempt.
  f.Seek(4);
  KnString s;
  EXPECT_THROW(f.ReadString(s, '\0'), KnException);  // no terminator
  f.Seek(4);
  // Without the check, the end of the file serves as the terminator and the same two bytes are
  // accepted as "ab".
  f.SetCheckedReads(false);
  f.ReadString(s, '\0');
  EXPECT_STREQ(s, "ab");
}

TEST_F(KnIO_FileTest, PositionsBeyondThirtyTwoBitsRaiseInsteadOfWrapping) {
  const std::string path = PathOf("big.bin");
  KnIO_File f(path.c_str(), kWriteBinary);
  // Cut to 32 bits this position would be 5, which looks valid and would send a later Seek to the
  // wrong place. Tell must therefore raise, while Tell64 gives the full value.
  const int64_t far = (int64_t{1} << 32) + 5;
  // Nothing is written out there, so the test needs no real disk space. Seek64 returns the
  // position reached, which reveals a file system that cannot go that far.
  if (f.Seek64(far) != far) GTEST_SKIP() << "file system refuses sparse positions";
  EXPECT_THROW(f.Tell(), KnException);
  EXPECT_EQ(f.Tell64(), far);
  f.Seek64(0);
  EXPECT_EQ(f.Tell(), 0u);
  f.Close();
}

TEST_F(KnIO_FileTest, DumpStreamStateSendsTheStateBitsOfAFailedReader) {
  const std::string path = PathOf("d.bin");
  tktest::WriteFileBytes(path, "x");
  std::vector<std::string> got;
  KnDebugSinkSetCapture([&](const std::string& s) { got.push_back(s); });
  KnIO_File f(path.c_str(), kReadBinary);
  f.DumpStreamState();  // not failed: nothing
  // Four bytes are wanted and one exists, so this sets both the fail and the end state that the
  // next dump reports.
  f.ReadLong();
  f.DumpStreamState();
  // The capture holds a reference to got, so it must be removed before that vector goes out of
  // scope.
  KnDebugSinkSetCapture({});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], "mInStream->badbit = 0\nmInStream->failbit = 2\nmInStream->eofbit = 1\n\n");
}

}  // namespace
