/*
 * Tests how KnIniFile turns text into sections and keys and how it saves them again. Constructing
 * it reads the file, lookups and edits work on the sections in memory, and Write puts them back in
 * a normalized form with CR LF endings. The later tests hold Write to a strict promise: it either
 * replaces the whole file or raises and leaves the earlier one as it was.
 */
#include "core/KnIniFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/KnException.h"
#include "core/KnIO_FileTools.h"
#include "support/SaveChecks.h"
#include "support/TkTestSupport.h"

namespace {

class KnIniFileTest : public tktest::TempDir {
 protected:
  // Reuses one file name, so each call overwrites the text of the call before.
  KnIniFile ReadText(const std::string& text) {
    const std::string path = PathOf("t.ini");
    tktest::WriteFileBytes(path, text);
    return KnIniFile(path.c_str());
  }
  // A missing section gives a marker text, so it cannot be mistaken for a missing key, which gives
  // an empty string. The result is copied into a std::string before the local KnString is
  // destroyed.
  static std::string Value(KnIniFile& ini, const char* section, const char* key) {
    KnIniSection* s = ini.GetSection(section);
    if (s == nullptr) return "<no section>";
    KnString out;
    return s->GetString(out, key).GetCString();
  }
};

TEST_F(KnIniFileTest, CrLfAndLfFilesReadToTheSameSections) {
  const std::string lf = "; comment\n[Data]\nFile = a.csv\n   \nDelim=,\n\n[Fields]\nYear=1\n";
  std::string crlf;
  for (char c : lf) crlf += (c == '\n') ? std::string("\r\n") : std::string(1, c);
  // The last variant drops the final line feed, so the key on an unterminated last line must still
  // be found.
  for (const std::string& text : {lf, crlf, "\xEF\xBB\xBF" + crlf, lf.substr(0, lf.size() - 1)}) {
    SCOPED_TRACE(testing::PrintToString(text));
    KnIniFile ini = ReadText(text);
    ASSERT_EQ(ini.GetNumSections(), 2);
    EXPECT_STREQ(ini.GetSection(0)->GetName(), "[Data]");
    // The line of blanks is not counted, which leaves File and Delim.
    EXPECT_EQ(ini.GetSection(0)->GetNumLines(), 2);
    EXPECT_EQ(Value(ini, "Data", "file"), "a.csv");
    EXPECT_EQ(Value(ini, "data", "Delim"), ",");
    EXPECT_EQ(Value(ini, "[FIELDS]", "Year"), "1");
  }
}

// A name given without brackets matches as if they were put around it unchanged: " Spaced " finds
// "[ Spaced ]" but "Spaced" does not. Text after the bracket belongs to the name too, so "Tail"
// misses "[Tail] note". An unknown name gives -1 or null, while an empty one raises.
TEST_F(KnIniFileTest, SectionNamesAreTheWholeHeaderLine) {
  KnIniFile ini = ReadText("[ Spaced ]\na=1\n[Tail] note\nb=2\n[Same]\nc=3\n[same]\nd=4\n");
  EXPECT_EQ(ini.GetSectionIndex("Spaced"), -1);
  EXPECT_EQ(ini.GetSectionIndex("[ Spaced ]"), 0);
  EXPECT_EQ(ini.GetSectionIndex(" Spaced "), 0);
  EXPECT_EQ(ini.GetSectionIndex("[Tail] note"), 1);
  EXPECT_EQ(ini.GetSectionIndex("Tail"), -1);
  EXPECT_EQ(ini.GetSectionIndex("SAME"), 2);  // the first of two
  EXPECT_EQ(ini.GetNumSections(), 4);
  EXPECT_EQ(ini.GetSection("nothing"), nullptr);
  EXPECT_THROW(ini.GetSectionIndex(""), KnException);
}

// Dictionaries are outside input: stray and odd lines must not crash.
TEST_F(KnIniFileTest, KeyLinesBeforeTheFirstSectionAndOddLinesAreHandled) {
  KnIniFile ini = ReadText("orphan=1\n=\n[\n==\n[A]\n;x=1\n=v\nk\n\x01\x02\n");
  ASSERT_EQ(ini.GetNumSections(), 2);
  EXPECT_STREQ(ini.GetSection(0)->GetName(), "[");
  EXPECT_EQ(ini.GetSection(0)->GetNumLines(), 1);  // "==": empty key, value "="
  EXPECT_STREQ(ini.GetSection(1)->GetName(), "[A]");
  // Four lines stand under this header and two are kept; the comment is among those dropped.
  EXPECT_EQ(ini.GetSection(1)->GetNumLines(), 2);
  // A key ahead of the first header is discarded, not carried into a later section.
  EXPECT_EQ(Value(ini, "A", "orphan"), "");
}

TEST_F(KnIniFileTest, MissingFileGivesNoSectionsAndWriteCreatesIt) {
  const std::string path = PathOf("new.ini");
  KnIniFile ini(path.c_str());
  EXPECT_EQ(ini.GetNumSections(), 0);
  EXPECT_STREQ(ini.GetName(), path.c_str());
  KnIniSection* s = ini.AddSection("Prefs");
  s->SetString("Width", "10");
  // An empty value is saved as the bare key, without an equals sign.
  s->SetString("Flag", "");
  KnIniSection other("[Other]");
  other.AddLine("x = y");
  // The same section goes in through a plain and a const pointer, and both copies appear in the
  // output, so equal names are not merged. It is a local object, so the file object must not
  // delete it.
  ini.AddSection(&other);
  ini.AddSection(static_cast<const KnIniSection*>(&other));
  ini.Write();
  EXPECT_EQ(tktest::ReadFileBytes(path),
            "[Prefs]\r\nWidth=10\r\nFlag\r\n\r\n[Other]\r\nx=y\r\n\r\n[Other]\r\nx=y\r\n\r\n");
}

// Saving is lossy: comments disappear and blanks around the equals sign are removed. Keys and
// values survive, and since a line splits at its first equals sign, "x=1=2" keeps the value "1=2".
TEST_F(KnIniFileTest, WriteDropsCommentsAndReadsBackTheSameKeys) {
  const std::string path = PathOf("round.ini");
  tktest::WriteFileBytes(path, "; head\n[A]\n; inner\nk1 = v1\nk2\n[B]\nx=1=2\n");
  {
    KnIniFile ini(path.c_str());
    ini.Write();
  }
  EXPECT_EQ(tktest::ReadFileBytes(path), "[A]\r\nk1=v1\r\nk2\r\n\r\n[B]\r\nx=1=2\r\n\r\n");
  KnIniFile again(path.c_str());
  ASSERT_EQ(again.GetNumSections(), 2);
  EXPECT_EQ(Value(again, "B", "x"), "1=2");
  EXPECT_EQ(again.GetSection(0)->GetNumLines(), 2);
}

// A full path keeps naming the same file if the working directory changes between reading and
// saving.
TEST_F(KnIniFileTest, RelativePathIsNamedByItsFullPath) {
  KnIniFile ini("some/../rel.ini");
  EXPECT_EQ(std::string(ini.GetName()).back(), 'i');
  EXPECT_EQ(std::string(ini.GetName()).front(), '/');
  EXPECT_EQ(std::string(ini.GetName()).find(".."), std::string::npos);
}

// A failed save used to look successful and leave a corrupt file.
TEST_F(KnIniFileTest, WriteThatCannotCreateTheFileRaisesNamingIt) {
  KnIniFile ini(PathOf("no/such/folder/p.ini").c_str());
  ini.AddSection("A")->SetString("k", "v");
  try {
    ini.Write();
    FAIL() << "no exception";
  } catch (KnException& e) {
    // Looks for the folder part alone, so the message may name any file in that folder.
    EXPECT_NE(std::string(e.GetErrorMessage()).find(PathOf("no/such/folder/")), std::string::npos)
        << e.GetErrorMessage();
    EXPECT_NE(std::string(e.GetCallpath()).find("Write() of KnIniFile"), std::string::npos);
  }
}

TEST_F(KnIniFileTest, FailedWriteLeavesTheEarlierFileIntact) {
  const std::string path = PathOf("keep.ini");
  tktest::WriteFileBytes(path, "[A]\nk=v\n");
  KnIniFile ini(path.c_str());
  ini.AddSection("B");
  if (geteuid() == 0) GTEST_SKIP() << "running with rights that ignore folder modes";
  // The file itself stays writable, so overwriting it in place would succeed. The exception shows
  // that Write needs to create a new file in the folder first.
  ASSERT_EQ(chmod(dir_.c_str(), 0500), 0);  // the folder takes no new file
  EXPECT_THROW(ini.Write(), KnException);
  // Restores the rights so that the folder can be emptied again afterwards.
  chmod(dir_.c_str(), 0700);
  EXPECT_EQ(tktest::ReadFileBytes(path), "[A]\nk=v\n");
}

TEST_F(KnIniFileTest, WriteReplacesTheFileInOneStep) {
  // The name is 244 characters long, close to the usual limit of 255, so a temporary name made by
  // adding a long suffix to it would not fit.
  const std::string path = PathOf(std::string(240, 'p') + ".ini");
  tktest::WriteFileBytes(path, "[A]\nk=v\n");
  // An open stream stays attached to the old file when another one takes over the name. Reading
  // the old text from it after Write proves replacement, as rewriting in place would have changed
  // what it sees.
  std::ifstream before(path, std::ios::binary);  // the earlier file, still open
  KnIniFile ini(path.c_str());
  ini.GetSection("A")->SetString("k", "new");
  ini.Write();
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(before), {}), "[A]\nk=v\n");
  EXPECT_EQ(tktest::ReadFileBytes(path), "[A]\r\nk=new\r\n\r\n");
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) entries += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(entries, 1);  // no temporary file left
}

// A path that exists but cannot be read is an error, unlike a missing one. Treating it as empty
// would let a later save discard settings that were there.
TEST_F(KnIniFileTest, ExistingFileThatCannotBeReadRaises) {
  EXPECT_THROW(KnIniFile ini(dir_.c_str()), KnException);  // a folder
}

// Settings cannot be made again: the file and its folder are flushed to the
// device, and a link under its name is replaced, not written through.
TEST_F(KnIniFileTest, WriteIsFlushedToTheDeviceAndReplacesALink) {
  const std::string path = PathOf("Settings.ini");
  tktest::PlantLink(path, PathOf("notes.txt"));
  KnIniFile ini(path.c_str());
  ini.AddSection("A");
  // Created just before Write so that syncs from the setup are not counted. The two expected are
  // one for the file and one for its folder, which records the new name.
  tktest::CountedSyncs syncs;
  ini.Write();
  EXPECT_EQ(syncs.Syncs(), 2);
  EXPECT_FALSE(std::filesystem::is_symlink(path));
  // A section without keys still writes its header and the blank line after it.
  EXPECT_EQ(tktest::ReadFileBytes(path), "[A]\r\n\r\n");
  tktest::ExpectPlantedTargetUntouched(PathOf("notes.txt"));
}

}  // namespace
