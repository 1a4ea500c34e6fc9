#pragma once
// Where the program keeps what it writes: the user's data folder,
// $XDG_DATA_HOME/quorvale, or ~/.local/share/quorvale when that is not set.
#include <string>

namespace qv::platform {

// The folder, without a trailing slash; empty when neither XDG_DATA_HOME nor
// a home folder is known. Not created.
std::string UserDataFolder();

// Makes the user's data folder and tests that a file can be written in it,
// so that a run which can keep nothing says so once instead of losing every
// save without a word. False with the reason (naming the folder) in
// *problem.
bool CheckUserDataFolderWritable(std::string* problem);

// True for a relative path that stays inside the folder it is joined to:
// not empty, not absolute, and no ".." part.
bool IsConfinedPath(const char* relative);

// Joins a confined relative path ("savedata/x.dat") to the user's data
// folder. With create_folders, the folders up to the file are made first.
// False for a path that is not confined, when the folder is unknown, or when
// a folder cannot be made.
bool UserDataPath(const char* relative, bool create_folders, std::string* out);

// relative under the folder the program ships its own data in: "data"
// beside the folder of the executable (build/src/quorvale finds
// build/data/...). Empty when the executable's path cannot be read.
std::string ProgramDataPath(const char* relative);

}  // namespace qv::platform
