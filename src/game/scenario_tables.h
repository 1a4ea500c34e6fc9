#pragma once
// The scenario tables: events, quests, missions and medal counters. Until
// the tables are read from the game's data, every query answers as with no
// table loaded.

// 100 x (counted quest rows whose flag is set) / (counted rows); 0 with no
// counted row.
float GetQuestCompletionPercent();
