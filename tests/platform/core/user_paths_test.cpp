/*
 * Checks where user data is kept and which paths may be joined to that folder. The folder comes
 * from the environment, so the tests set the variables for a scope before they ask for it.
 * UserDataPath joins only what IsConfinedPath accepts, and creates parent folders only when told
 * to, while CheckUserDataFolderWritable tries the folder out on disk.
 */
#include "platform/core/user_paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/file_system.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace {

using qv::platform::IsConfinedPath;
using qv::platform::UserDataFolder;
using qv::platform::UserDataPath;

using qv::test::ScopedEnv;

TEST(UserPathsTest, TheFolderComesFromXdgDataHomeOrTheHomeFolder) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* expected;
  };
  // A trailing slash does not double the separator. An empty or relative XDG_DATA_HOME is treated
  // like an unset one, so the result does not depend on the working directory.
  const Case cases[] = {
      {"/data/me", "/home/me", "/data/me/quorvale"},
      {"/data/me/", "/home/me", "/data/me/quorvale"},
      {nullptr, "/home/me", "/home/me/.local/share/quorvale"},
      {"", "/home/me", "/home/me/.local/share/quorvale"},
      {"relative/dir", "/home/me", "/home/me/.local/share/quorvale"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xdg ? c.xdg : "(unset)");
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(UserDataFolder(), c.expected);
  }
}

TEST(UserPathsTest, OnlyRelativePathsThatStayInsideAreJoined) {
  struct Case {
    const char* path;
    bool confined;
  };
  // Dots are judged by whole path components: "..b" and "c.." are ordinary names, while ".." is
  // refused wherever it stands, even in "a/../b", which would end up inside again.
  const Case cases[] = {
      {"savedata/zov_sys01.dat", true},
      {"a", true},
      {"./a/b", true},
      {"a/..b/c..", true},
      {"..", false},
      {"../a", false},
      {"a/../b", false},
      {"a/..", false},
      {"/etc/passwd", false},
      {"", false},
      {nullptr, false},
  };
  qv::test::ScopedUserDataHome home;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path ? c.path : "(null)");
    EXPECT_EQ(IsConfinedPath(c.path), c.confined);
    // A marker value, to show that a refused path leaves the output alone.
    std::string out = "unchanged";
    EXPECT_EQ(UserDataPath(c.path, false, &out), c.confined);
    if (c.confined) {
      EXPECT_EQ(out, home.UserPath(c.path));
    } else {
      EXPECT_EQ(out, "unchanged");
    }
  }
  // None of the joins above asked for folders, so not even the top one may exist yet.
  EXPECT_FALSE(qv::platform::PathExists((home.home() + "/quorvale").c_str()));
  std::string out;
  ASSERT_TRUE(UserDataPath("savedata/deep/x.dat", true, &out));
  EXPECT_TRUE(qv::platform::PathExists((home.home() + "/quorvale/savedata/deep").c_str()));
  EXPECT_FALSE(qv::platform::PathExists(out.c_str()));  // only the folders
}

TEST(UserPathsTest, UnwritableDataHomeIsFoundAndNamed) {
  const qv::test::TempFolder folder;
  { std::ofstream(folder / "file") << "not a folder"; }
  // These strings must outlive the table below, which keeps pointers into them.
  const std::string file = folder / "file";
  const std::string writable = folder / "home";
  struct Case {
    const char* xdg;
    const char* home;
    bool writable;
    std::string folder;
  };
  // A plain file stands where a parent folder is needed, so nothing can be created beneath it.
  // This holds for root too, whom permission bits would not stop.
  const Case cases[] = {
      {file.c_str(), "/nonexistent", false, file + "/quorvale"},
      {nullptr, file.c_str(), false, file + "/.local/share/quorvale"},
      {writable.c_str(), "/nonexistent", true, writable + "/quorvale"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    std::string problem;
    EXPECT_EQ(qv::platform::CheckUserDataFolderWritable(&problem), c.writable);
    if (c.writable) {
      // Made, and left as it was found: the test file is gone.
      EXPECT_TRUE(qv::platform::PathExists(c.folder.c_str()));
      EXPECT_TRUE(std::filesystem::is_empty(c.folder));
    } else {
      // The message has to name the folder that was tried, since it depends on two variables.
      EXPECT_NE(problem.find(c.folder), std::string::npos) << problem;
    }
  }
}

}  // namespace
