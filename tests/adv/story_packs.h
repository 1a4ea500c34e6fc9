#pragma once
// The scenario packs the scene tests load: 38 CSV tables (the sample
// command, speaker and test tables as 0..2, the tables the pictures'
// commands read, fillers "t<i>" elsewhere, one table past the 37 bound),
// three scripts and two lip-sync entries.
//
//   adv101  background bg1, then 12 portraits (hana and taro, poses p0..p5
//           each), mob pictures mA, mB, mC, background bg2;
//   adv102  two portraits (hana p0, taro p0) and mob picture mA;
//   adv308  one portrait (hana p1).
// Lip-sync: "v001.env" (8000 per second, 3 samples), "v002.env" (11025
// per second, 5 samples).
#include <string>
#include <vector>

#include "support/story_files.h"

namespace qv::test {

inline constexpr int kStoryCsvTables = 38;

// The first cell of table i from 3 on (0..2 are the sample tables).
inline std::string FirstCellOf(int i) {
  switch (i) {
    case 3:
      return "hana";
    case 4:
      return "mA";
    case 8:
      return "bg1";
    case 16:
    case 17:
      return "e0";
    default:
      return "t" + std::to_string(i);
  }
}

inline std::vector<std::string> StoryCsvTables() {
  std::vector<std::string> csv;
  for (int i = 0; i < kStoryCsvTables; ++i) {
    std::vector<std::vector<std::string>> rows;
    switch (i) {
      case 0:
        csv.push_back(WriteCommandTable(SampleCommandPlan()));
        continue;
      case 1:
        csv.push_back(WriteCsvRows(SampleSpeakerRows()));
        continue;
      case 2:
        csv.push_back(WriteCsvRows(SampleTestRows()));
        continue;
      case 3:
        rows = {{"hana", "0"}, {"taro", "1"}};
        break;
      case 4:
        rows = {{"mA", "4"}, {"mB", "5"}, {"mC", "6"}};
        break;
      case 8:
        rows = {{"bg1", "12"}, {"bg2", "13"}};
        break;
      case 12:
        rows = {{"t12"}, {"左"}};
        break;
      case 13:
        rows = {{"t13"}, {"前"}};
        break;
      case 16:
      case 17:
        for (int pose = 0; pose < 6; ++pose)
          // (Appended: GCC 12's optimiser warns wrongly about a literal + a
          // temporary string.)
          rows.push_back(
              {std::string("e").append(std::to_string(pose)), std::string("p").append(std::to_string(pose))});
        break;
      default:
        rows = {{std::string("t").append(std::to_string(i))}};
        break;
    }
    csv.push_back(WriteCsvRows(rows));
  }
  return csv;
}

inline std::string ShowPortrait(const std::string& who, int pose) {
  return "{登場：" + who + "：p" + std::to_string(pose) + "：左：10：前}\n";
}

inline ScenarioPackPlan StoryPackPlan(int kind = 0) {
  ScenarioPackPlan plan;
  plan.kind = kind;
  std::string adv101 = "{開始}\n{背景：bg1}\n";
  for (const char* who : {"hana", "taro"})
    for (int pose = 0; pose < 6; ++pose) adv101 += ShowPortrait(who, pose);
  adv101 += "{群衆：mA：左：0}\n{群衆：mB：左：0}\n{群衆：mC：左：0}\n{背景：bg2}\n{終了}\n";
  const std::string adv102 =
      "{開始}\n" + ShowPortrait("hana", 0) + ShowPortrait("taro", 0) + "{群衆：mA：左：0}\n{終了}\n";
  const std::string adv308 = "{開始}\n" + ShowPortrait("hana", 1) + "{終了}\n";
  plan.scripts = {
      {"adv101", Utf8ToCp932(adv101)}, {"adv102", Utf8ToCp932(adv102)}, {"adv308", Utf8ToCp932(adv308)}};
  plan.csv = StoryCsvTables();
  plan.lipsync = {{"v001.env", BuildLipSyncEntry(8000, {1, 2, 3})},
                  {"v002.env", BuildLipSyncEntry(11025, {9, 8, 7, 6, 5})}};
  return plan;
}

}  // namespace qv::test
