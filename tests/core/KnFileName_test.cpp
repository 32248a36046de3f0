/*
 * Checks how KnFileName cuts a path into directory, name and extension and joins the parts again,
 * both as an object and through static functions on plain text. The object makes Unix paths
 * absolute and tidies them, but splits paths in Windows form at either slash and keeps them as
 * written. The static functions change nothing in the text and look for the extension after the
 * last separator.
 */
#include "core/KnFileName.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/KnException.h"

namespace {

// The root comes back as empty text, so that adding "/data.csv" gives a single slash there too.
// Given a null buffer, getcwd allocates the result, which is therefore freed here.
std::string CurrentFolder() {
  char* cwd = getcwd(nullptr, 0);
  std::string s(cwd);
  free(cwd);
  return s == "/" ? "" : s;
}

struct SplitCase {
  const char* path;
  const char* directory;
  const char* fileName;
  const char* extension;
  const char* fullPath;  // null: the path itself
};

// In "/a/./b/../c//d.TXT" the "." is dropped, ".." cancels "b" and the double slash becomes one,
// which leaves "/a/c/d.TXT". A ".." at the root stays at the root. A path that ends in a separator
// or ".." names a folder, so its name and extension are empty.
TEST(KnFileName, SetFullPathSplitsAbsolutePathsAndStoredWindowsPaths) {
  const std::vector<SplitCase> cases = {
      {"/dir/data.txt", "/dir/", "data", ".txt", nullptr},
      {"/dir/data.tar.gz", "/dir/", "data.tar", ".gz", nullptr},
      {"/dir/sub/", "/dir/sub/", "", "", nullptr},
      {"/dir.d/data", "/dir.d/", "data", "", nullptr},
      {"/", "/", "", "", nullptr},
      {"/a/./b/../c//d.TXT", "/a/c/", "d", ".TXT", "/a/c/d.TXT"},
      {"/a/..", "/", "", "", "/"},
      {"/../x", "/", "x", "", "/x"},
      {"/dir/Mixed.Case.Name.Csv", "/dir/", "Mixed.Case.Name", ".Csv", nullptr},
      // Written by the Windows program: split at either separator, kept as is.
      {"C:\\dir\\data.txt", "C:\\dir\\", "data", ".txt", nullptr},
      {"c:/dir\\sub/x.dic", "c:/dir\\sub/", "x", ".dic", nullptr},
      {"\\\\server\\share\\dir\\x.txt", "\\\\server\\share\\dir\\", "x", ".txt", nullptr},
      {"C:\\dir.v2\\data", "C:\\dir.v2\\", "data", "", nullptr},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.path);
    KnFileName name(c.path);
    // The drive is empty even for "C:\dir\data.txt": "C:" stays in the directory, which is why the
    // location equals the directory below.
    EXPECT_STREQ(name.GetDrive(), "");
    EXPECT_STREQ(name.GetDirectory(), c.directory);
    EXPECT_STREQ(name.GetFileName(), c.fileName);
    EXPECT_STREQ(name.GetExtension(), c.extension);
    EXPECT_STREQ(name.GetFullPath(), c.fullPath != nullptr ? c.fullPath : c.path);
    EXPECT_STREQ(name.GetLocation(), c.directory);
    EXPECT_EQ(std::string(name.GetCompleteFileName()), std::string(c.fileName) + c.extension);
  }
}

TEST(KnFileName, RelativePathsBecomeAbsoluteAgainstTheCurrentFolder) {
  const std::string cwd = CurrentFolder();
  // Nothing here creates "sub", so the ".." has to be resolved on the text and not through the
  // file system.
  KnFileName name("sub/../data.csv");
  EXPECT_EQ(std::string(name.GetFullPath()), cwd + "/data.csv");
  EXPECT_EQ(std::string(name.GetDirectory()), cwd + "/");
  KnFileName here(".");
  EXPECT_EQ(std::string(here.GetFullPath()), cwd + "/");
  // No length limit on a full path.
  const std::string longName(400, 'n');
  // A name of 400 characters is longer than the 255 bytes common file systems allow, which is no
  // obstacle as the path is handled as text.
  KnFileName longOne(("/" + longName + "/" + longName + ".txt").c_str());
  EXPECT_EQ(std::string(longOne.GetFileName()), longName);
}

// An empty path is not taken for the current folder, as "." is. The constructor accepts null,
// whereas SetFullPath(nullptr) raises.
TEST(KnFileName, EmptyAndNullPathsGiveEmptyParts) {
  // The cast gives both list elements the same type; a bare nullptr beside a string literal would
  // not compile here.
  for (const char* path : {static_cast<const char*>(nullptr), ""}) {
    KnFileName name(path);
    EXPECT_STREQ(name.GetDrive(), "");
    EXPECT_STREQ(name.GetDirectory(), "");
    EXPECT_STREQ(name.GetFileName(), "");
    EXPECT_STREQ(name.GetExtension(), "");
    EXPECT_STREQ(name.GetFullPath(), "");
  }
}

// A setter adds its mark only where it is missing, so "txt" and ".txt" give the same extension,
// and "C" and "C:" the same drive. Empty text stays empty and does not become a lone dot.
TEST(KnFileName, PartSettersAddTheirSeparators) {
  KnFileName name;
  name.SetExtension("txt");
  EXPECT_STREQ(name.GetExtension(), ".txt");
  name.SetExtension(".txt");
  EXPECT_STREQ(name.GetExtension(), ".txt");
  name.SetExtension("");
  EXPECT_STREQ(name.GetExtension(), "");
  name.SetDrive("C");
  EXPECT_STREQ(name.GetDrive(), "C:");
  name.SetDrive("C:");
  EXPECT_STREQ(name.GetDrive(), "C:");
  // Cleared so that the full path built below starts with the directory.
  name.SetDrive("");
  name.SetDirectory("/home/u");
  EXPECT_STREQ(name.GetDirectory(), "/home/u/");
  // A closing backslash counts as a separator too, so no slash is added after it.
  name.SetDirectory("C:\\dir\\");
  EXPECT_STREQ(name.GetDirectory(), "C:\\dir\\");
  name.SetDirectory("/home/u/");
  name.SetFileName("data");
  name.SetExtension("dic");
  EXPECT_STREQ(name.GetFullPath(), "/home/u/data.dic");
  KnFileName copy(name);
  EXPECT_STREQ(copy.GetFullPath(), "/home/u/data.dic");
  KnFileName assigned;
  assigned = name;
  EXPECT_STREQ(assigned.GetCompleteFileName(), "data.dic");
}

// Pointers to members let one loop try the setters. SetFullPath() has a message of its own, and
// the expected call path names the constructor although the failing call is a setter.
TEST(KnFileName, NullTextsRaiseWithTheirMessages) {
  KnFileName name;
  struct Case {
    const char* what;
    void (KnFileName::*setter)(const char*);
    const char* message;
  };
  const Case cases[] = {
      {"drive", &KnFileName::SetDrive, "Null parameter"},
      {"directory", &KnFileName::SetDirectory, "Null parameter"},
      {"file name", &KnFileName::SetFileName, "Null parameter"},
      {"extension", &KnFileName::SetExtension, "Null parameter"},
      {"full path", &KnFileName::SetFullPath, "Null pointer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      (name.*c.setter)(nullptr);
      FAIL() << "no exception";
    } catch (KnException& e) {
      EXPECT_STREQ(e.GetErrorMessage(), c.message);
      EXPECT_STREQ(e.GetSource(), "KnFileName");
      EXPECT_STREQ(e.GetCallpath(), "Constructor of KnFileName");
    }
  }
}

// One missing leading dot is made up for, so "csv" equals ".CSV", but a surplus one is not
// ignored: "..txt" differs from ".txt". Null counts as no extension.
TEST(KnFileName, ExtensionsCompareWithoutRegardToCase) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {".txt", ".TXT", true}, {".Txt", "txt", true}, {"csv", ".CSV", true}, {"", "", true},
      {nullptr, "", true},    {".txt", ".tx", false}, {".txt", ".text", false}, {".txt", "", false},
      {"..txt", ".txt", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a ? c.a : "null") + " vs " + c.b);
    EXPECT_EQ(KnFileName::IsSameExtension(c.a, c.b), c.same);
    // Tried both ways round, because the answer must not depend on which side lacks the dot or is
    // null.
    EXPECT_EQ(KnFileName::IsSameExtension(c.b, c.a), c.same);
  }
  KnFileName name("/d/Session.TKS");
  EXPECT_TRUE(name.HasExtension(".tks"));
  EXPECT_STREQ(name.GetFullPath(), "/d/Session.TKS");  // case kept
}

TEST(KnFileName, ReservedCharactersAreTheWindowsSet) {
  for (char c : std::string("<>:\"/\\|")) EXPECT_TRUE(KnFileName::IsReservedCharacter(c)) << c;
  // The wildcards * and ? are expected to be unreserved, so a caller that must refuse them needs
  // its own test.
  for (char c : std::string("a.- _*?")) EXPECT_FALSE(KnFileName::IsReservedCharacter(c)) << c;
}

}  // namespace

namespace {

// The extension of a path as text: only its last part counts.
TEST(KnFileName, ExtensionOfAPathText) {
  struct Case {
    const char* path;
    const char* extension;
    const char* rest;
  } cases[] = {
      {"", "", ""},
      {"data", "", "data"},                                 // no extension
      {"data.txt", ".txt", "data"},
      {"/home/a/data.TXT", ".TXT", "/home/a/data"},         // case kept
      {"/home/a.b/data", "", "/home/a.b/data"},             // a dot in a folder
      {"/home/a.b/data.kns", ".kns", "/home/a.b/data"},
      {"C:\\runs.2024\\data", "", "C:\\runs.2024\\data"},   // a stored Windows path
      {"C:\\runs\\data.kno", ".kno", "C:\\runs\\data"},
      {"archive.tar.gz", ".gz", "archive.tar"},             // the last dot
      {"/home/a/.profile", ".profile", "/home/a/"},         // a hidden file is all extension
      {"data.", ".", "data"},
      {"/home/a.b/", "", "/home/a.b/"},                     // trailing slash: an empty last part
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KnFileName::ExtensionOf(c.path), c.extension) << c.path;
    EXPECT_EQ(KnFileName::WithoutExtension(c.path), c.rest) << c.path;
    // The two halves must join to the exact input, so a lone dot belongs to the extension: "data."
    // gives "data" and ".".
    EXPECT_EQ(KnFileName::WithoutExtension(c.path) + KnFileName::ExtensionOf(c.path), c.path);
    // The position counts from the start of the whole path, and npos means no extension. For
    // "/home/a.b/data.kns" it is 14; the folder's dot at 7 is passed over.
    const size_t dot = KnFileName::ExtensionDot(c.path);
    EXPECT_EQ(dot == std::string::npos ? std::string() : std::string(c.path).substr(dot), c.extension);
  }
  EXPECT_EQ(KnFileName::NameOf("/home/a.b/data.kns"), "data.kns");
  EXPECT_EQ(KnFileName::NameOf("C:\\runs\\data.kno"), "data.kno");
  EXPECT_EQ(KnFileName::NameOf("/home/a.b/"), "");
  EXPECT_EQ(KnFileName::NameOf("data"), "data");
  // The second argument replaces the default separators. With "/" alone this path holds none and
  // is one long name.
  EXPECT_EQ(KnFileName::NameOf("C:\\runs\\data.kno", "/"), "C:\\runs\\data.kno");
  // With "/" alone as the separator a backslash is part of the name.
  EXPECT_EQ(KnFileName::ExtensionOf("runs.2024\\data", "/"), ".2024\\data");
  EXPECT_EQ(KnFileName::ExtensionOf("runs.2024/data", "/"), "");
}

}  // namespace
