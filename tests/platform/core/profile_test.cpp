#include "platform/core/profile.h"

#include <gtest/gtest.h>

TEST(ProfileTest, FindsTheKeyOfItsSectionOnly) {
  struct Case {
    const char* text;
    const char* value;
    bool found;
  };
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
    bool found = !c.found;
    EXPECT_EQ(qv::platform::FindProfileValue(c.text, "database", "path", ".", &found), c.value) << c.text;
    EXPECT_EQ(found, c.found) << c.text;
  }
}

TEST(ProfileTest, MissingFileIsNotAnError) {
  auto r = qv::platform::ReadProfileString("/nonexistent/dir/ApplicationConfig.ini", "database", "path", ".");
  EXPECT_EQ(r.status, qv::platform::ProfileStatus::kMissing);
  EXPECT_EQ(r.value, ".");
  r = qv::platform::ReadProfileString("/", "database", "path", ".");
  EXPECT_EQ(r.status, qv::platform::ProfileStatus::kUnreadable);
}
