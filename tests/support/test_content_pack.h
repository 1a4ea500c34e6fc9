#pragma once
// The test content pack: the folder "dlc/ACTIONQUORVALE0A/" of a test data
// folder (support/test_data_folder.h), or of another pack number (the
// folder and file names "ACTIONQUORVALE%02X" of it), with
//   ACTIONQUORVALE0A.fnm  one table "DLCADDTEXT" whose entry ("ADDTEXT")
//                         names "ACTIONQUORVALE0A/addtext.cat" (paths of a
//                         pack's file-name file are relative to the
//                         content folder);
//   ACTIONQUORVALE0A.ifo  two flag records (kTestPackFlagA, kTestPackFlagB;
//                         32 bytes each) and one pack record (256 bytes):
//                         kTestPackNotice;
//   addtext.cat           "ADDTEXT" (text table 7: label kTestPackTextLabel,
//                         text kTestPackText7), "ADDTEXT2" (table 14: the
//                         same label, kTestPackText14) and "EQUIP_COS"
//                         (one costume row, support/chara_table_writer.h:
//                         key kTestPackCostume, owner "n00", file key 7,
//                         durability kTestPackCostumeDurability).
// With `bad_info` the ".ifo" says a hundred flag records where the file
// holds two: the flag records run past its end and the pack fails.
#include <string>

namespace qv::test {

inline constexpr const char* kTestPackId = "ACTIONQUORVALE0A";
inline constexpr int kTestPackNumber = 0x0A;
// Made of the font's characters, so that a drawn notice shows glyphs.
inline constexpr const char* kTestPackNotice = "ABCDE";
inline constexpr const char* kTestPackTextLabel = "DLC_ADDED";
inline constexpr const char* kTestPackText7 = "BADDED";
inline constexpr const char* kTestPackText14 = "CADDED";
inline constexpr const char* kTestPackCostume = "cos_n00_dlc";
inline constexpr int kTestPackCostumeDurability = 77;

// False, with *error, for a number outside 0..31 or a file that cannot be
// written.
bool WriteTestContentPack(const std::string& data_dir, bool bad_info, std::string* error,
                          int number = kTestPackNumber);

}  // namespace qv::test
