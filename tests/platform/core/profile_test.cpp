/*
 * Checks the lookup of one key in INI text and the reading of such a file from disk.
 * FindProfileValue works on text alone, and ReadProfileString adds a status and an error text for
 * files that are missing, too large or not regular. In both, the caller's default comes back when
 * no value is found.
 */
#include "platform/core/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "support/temp_folder.h"

TEST(ProfileTest, FindsTheKeyOfItsSectionOnly) {
  struct Case {
    const char* text;
    const char* value;
    bool found;
  };
  // Section and key match without regard to case, and blanks around names and values are dropped.
  // Quotes keep a semicolon in the value and are removed themselves. The first of two equal keys
  // wins, and an empty value counts as found, so it does not turn into the default.
  const Case cases[] = {
      {"[database]\npath=data\n", "data", true},
      {"[other]\npath=wrong\n[database]\npath=right\n", "right", true},
      {"[database]\nPATH = spaced value  \n", "spaced value", true},
      {"[ DataBase ]\r\npath=\"quoted ; not a comment\"\r\n", "quoted ; not a comment", true},
      {"; [database]\n; path=commented\n", ".", false},
      {"[database]\npathx=1\nxpath=2\n", ".", false},
      {"path=outside\n[database]\n", ".", false},
      {"[database]\npath=\n", "", true},
      {"[database]\npath=first\npath=second\n", "first", true},
      {"", ".", false},
  };
  for (const auto& c : cases) {
    // Starts as the opposite of the expected answer, so a call that never sets it fails the test.
    bool found = !c.found;
    EXPECT_EQ(qv::platform::FindProfileValue(c.text, "database", "path", ".", &found), c.value) << c.text;
    EXPECT_EQ(found, c.found) << c.text;
  }
}

TEST(ProfileTest, MissingFileIsNotAnError) {
  auto r = qv::platform::ReadProfileString("/nonexistent/dir/ApplicationConfig.ini", "database", "path", ".");
  EXPECT_EQ(r.status, qv::platform::ProfileStatus::kMissing);
  EXPECT_EQ(r.value, ".");
  // The root folder exists but is no file, which must be told apart from a missing file.
  r = qv::platform::ReadProfileString("/", "database", "path", ".");
  EXPECT_EQ(r.status, qv::platform::ProfileStatus::kUnreadable);
}

TEST(ProfileTest, OnlyASmallRegularFileIsRead) {
  qv::test::TempFolder folder;
  const std::string tail = "[database]\npath=end\n";
  // Comment lines up to the limit, the key last: the whole file counts.
  auto padded = [&tail](size_t total) {
    std::string text;
    // Each round adds a line of at most 80 bytes. For 65536 bytes, less the 20 of the tail, that
    // is 818 full lines and a last one of 75 semicolons and a newline. The loop condition leaves
    // at least one byte to fill, so the subtraction cannot go below zero.
    while (text.size() + tail.size() < total) {
      text += std::string(std::min<size_t>(79, total - tail.size() - text.size() - 1), ';') + "\n";
    }
    return text + tail;
  };
  struct Case {
    const char* name;
    size_t bytes;
    qv::platform::ProfileStatus status;
    const char* error;
  };
  const Case cases[] = {
      {"at_limit.ini", qv::platform::kProfileMaxBytes, qv::platform::ProfileStatus::kFound, ""},
      {"one_more.ini", qv::platform::kProfileMaxBytes + 1, qv::platform::ProfileStatus::kUnreadable,
       "it holds 65537 bytes, more than the 64 KiB a settings file may hold"},
      {"mebibyte.ini", 1 << 20, qv::platform::ProfileStatus::kUnreadable,
       "it holds 1048576 bytes, more than the 64 KiB a settings file may hold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder / c.name;
    const std::string text = padded(c.bytes);
    // The case at the limit means something only if the text has exactly the planned size.
    ASSERT_EQ(text.size(), c.bytes);
    std::ofstream(path, std::ios::binary) << text;
    const auto r = qv::platform::ReadProfileString(path, "database", "path", ".");
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.error, c.error);
    // The key stands on the last line, so "end" shows that a file of the largest size is read to
    // its end. Refused files give the default.
    EXPECT_EQ(r.value, c.status == qv::platform::ProfileStatus::kFound ? "end" : ".");
  }
  // A pipe is refused, not waited on for a writer.
  const std::string fifo = folder / "pipe.ini";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const auto r = qv::platform::ReadProfileString(fifo, "database", "path", ".");
  EXPECT_EQ(r.status, qv::platform::ProfileStatus::kUnreadable);
  EXPECT_EQ(r.error, "not a regular file");
}
