/*
 * Checks the file-name database from parsed bytes up to the boot task that reads a whole folder.
 * Most tests describe a file as an FnmPlan, turn it into bytes, parse them, and then ask for
 * entries by table name, keys and index. The later ones write real files and run the load task
 * frame by frame until it signals. The database and the settings are shared by the whole process,
 * so the fixture points the data folder at a temporary one and starts the database anew for each
 * test.
 */
#include "assets/file_name_db.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "assets/file_name_load.h"
#include "assets/load_helpers.h"
#include "support/asset_files.h"
#include "support/fnm_writer.h"
#include "support/save_file_writer.h"
#include "support/temp_folder.h"
#include "system/files/app_paths.h"
#include "system/files/file_io.h"
#include "system/name_hash.h"

namespace {

using qv::test::BuildFnm;
using qv::test::FnmEntry;
using qv::test::FnmPlan;
using qv::test::FnmTable;
using qv::test::TempFolder;
using qv::test::WriteBytes;

// Makes an entry whose third key is empty and whose name is "n_" plus both keys, so keys "ACF" and
// "" give the name "n_ACF".
FnmEntry Entry(const std::string& k1, const std::string& k2, const std::string& path, uint32_t flags = 0) {
  return FnmEntry{k1, k2, "", "n_" + k1 + k2, path, flags, {}};
}

// The bytes are gone when this returns, so later lookups have to work from the database's own
// records.
bool Parse(const FnmPlan& plan, const char* content_id = nullptr) {
  const std::vector<uint8_t> bytes = BuildFnm(plan);
  return FileDbParse(bytes.data(), bytes.size(), content_id);
}

// Walks the table by index until the first null entry, so the result also shows the order in which
// the entries are kept.
std::vector<std::string> Paths(const char* table) {
  std::vector<std::string> out;
  for (int i = 0; FileNameEntry* e = FileDbEntryAt(HashName(table), i); ++i) out.push_back(e->path);
  return out;
}

// The data folder is <temp>/data, so the content folder is <temp>/data/dlc/.
class FileDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data = folder / "data";
    mkdir(data.c_str(), 0755);
    const std::string ini = folder / "ApplicationConfig.ini";
    // The temporary stream is closed at the end of this statement, so the settings are on disk
    // before the next line reads them.
    std::ofstream(ini) << "[database]\npath=" << data << "\n";
    ReadSettingsFrom(ini.c_str(), nullptr);
    FileDbInit();
  }
  void TearDown() override {
    FileDbTerm();
    // The settings outlive the test, so they are read anew from a path that does not exist instead
    // of being left on the temporary folder.
    ReadSettingsFrom("/nonexistent/ApplicationConfig.ini", nullptr);
  }

  TempFolder folder;
  std::string data;
};

}  // namespace

TEST_F(FileDbTest, TablesOfTheSameNameMergeInFileOrder) {
  FnmPlan first;
  first.tables = {FnmTable{"UI", {Entry("ADVBG", "0001", "ui/a1.cat"), Entry("ADVBG", "0002", "ui/a2.cat")}}};
  FnmPlan second;
  second.width = 8;
  // "UI" comes twice in this file and once in the first one. All three go into one table, which
  // with "SOUND" makes two.
  second.tables = {FnmTable{"SOUND", {Entry("ACF", "", "sound/g.acf")}},
                   FnmTable{"UI", {Entry("ADVBG", "0003", "ui/b1.cat")}},
                   FnmTable{"UI", {Entry("MENU", "0001", "ui/b2.cat")}}};
  ASSERT_TRUE(Parse(first));
  ASSERT_TRUE(Parse(second));
  EXPECT_EQ(FileDbTableCount(), 2);
  EXPECT_EQ(Paths("UI"), (std::vector<std::string>{data + "/ui/a1.cat", data + "/ui/a2.cat",
                                                   data + "/ui/b1.cat", data + "/ui/b2.cat"}));
  EXPECT_EQ(FileDbCountEntries(HashName("UI"), HashName("ADVBG"), 0, 0), 3);
  // The index counts matches across both files: 0 and 1 are a1 and a2 of the first file, and 2 is
  // b1 of the second.
  EXPECT_STREQ(FindFilePath("UI", "ADVBG", nullptr, nullptr, 2)->path, (data + "/ui/b1.cat").c_str());
  EXPECT_EQ(FindFilePath("SOUND", "ACF", nullptr, nullptr, 0)->nameHash, HashName("n_ACF"));
}

TEST_F(FileDbTest, KeysMatchByPositionAndAnEmptyKeyMatchesAny) {
  FnmPlan plan;
  // The last entry has an empty first key. A search without a first key finds it, but a search for
  // "ADVBG" does not: only a key left out of the question matches anything, not one left out of
  // the entry.
  plan.tables = {FnmTable{"UI",
                          {Entry("ADVBG", "0001", "ui/1.cat"), Entry("MENU", "0001", "ui/2.cat"),
                           Entry("ADVBG", "0002", "ui/3.cat"), Entry("", "0002", "ui/4.cat")}}};
  ASSERT_TRUE(Parse(plan));
  struct Case {
    const char* table;
    const char* k1;
    const char* k2;
    int n;
    const char* path;  // null: no entry
  };
  // The index counts matching entries, not places in the table: "ADVBG" with 1 gives ui/3.cat, the
  // third entry. A negative index, an index past the last match, an unknown table and a null table
  // all find nothing.
  const Case cases[] = {
      {"UI", "ADVBG", nullptr, 0, "ui/1.cat"}, {"UI", "ADVBG", nullptr, 1, "ui/3.cat"},
      {"UI", "ADVBG", nullptr, 2, nullptr},    {"UI", nullptr, "0002", 1, "ui/4.cat"},
      {"UI", "MENU", "0002", 0, nullptr},      {"UI", nullptr, nullptr, 3, "ui/4.cat"},
      {"UI", nullptr, nullptr, 4, nullptr},    {"UI", nullptr, nullptr, -1, nullptr},
      {"STAGE", nullptr, nullptr, 0, nullptr}, {nullptr, "ADVBG", nullptr, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table ? c.table : "(null)") + " " + (c.k1 ? c.k1 : "-") + " " +
                 (c.k2 ? c.k2 : "-") + " " + std::to_string(c.n));
    const FileNameEntry* e = FindFilePath(c.table, c.k1, c.k2, nullptr, c.n);
    if (c.path == nullptr) {
      EXPECT_EQ(e, nullptr);
    } else {
      // An assert, because the next line reads through the pointer.
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(std::string(e->path), data + "/" + c.path);
    }
  }
  // A key hash of 0 matches any key, as a null name does in FindFilePath.
  EXPECT_EQ(FileDbCountEntries(HashName("UI"), 0, 0, 0), 4);
  EXPECT_EQ(FileDbCountEntries(HashName("STAGE"), 0, 0, 0), 0);
}

TEST_F(FileDbTest, CountsAndEntriesByTableName) {
  FnmPlan plan;
  // The fifth entry has the same keys as the first but carries the skip flag, so it must not show
  // up in a count or an index below.
  plan.tables = {
      FnmTable{
          "STAGE",
          {FnmEntry{"A", "1", "x", "n1", "s/1.cat", 0, {}}, FnmEntry{"A", "2", "x", "n2", "s/2.cat", 0, {}},
           FnmEntry{"A", "1", "y", "n3", "s/3.cat", 0, {}}, FnmEntry{"B", "1", "x", "n4", "s/4.cat", 0, {}},
           FnmEntry{"A", "1", "x", "n5", "s/5.cat", kFnmFlagSkip, {}}}},
      FnmTable{"UI", {Entry("A", "1", "ui/a.cat")}}};
  ASSERT_TRUE(Parse(plan));

  struct CountCase {
    const char* names[4];
    int count;
  };
  // Keys are compared by position. "A" and "1" fit n1 and n3, which makes 2; adding "x" leaves n1
  // alone, as n5 is skipped. A null key matches any, but a null table counts nothing.
  const CountCase counts[] = {
      {{"STAGE", nullptr, nullptr, nullptr}, 4}, {{"STAGE", "A", nullptr, nullptr}, 3},
      {{"STAGE", "A", "1", nullptr}, 2},         {{"STAGE", "A", "1", "x"}, 1},
      {{"STAGE", nullptr, "1", nullptr}, 3},     {{"STAGE", nullptr, nullptr, "x"}, 3},
      {{"STAGE", "C", nullptr, nullptr}, 0},     {{"MENU", nullptr, nullptr, nullptr}, 0},
      {{nullptr, "A", "1", nullptr}, 0},         {{nullptr, nullptr, nullptr, nullptr}, 0},
  };
  for (const CountCase& c : counts) {
    std::string trace;
    for (const char* n : c.names) trace += std::string(n != nullptr ? n : "(null)") + " ";
    SCOPED_TRACE(trace);
    EXPECT_EQ(FileDbCountByNames(c.names[0], c.names[1], c.names[2], c.names[3]), c.count);
  }

  struct EntryCase {
    const char* table;
    int i;
    const char* path;  // null: no entry
  };
  // Four entries of "STAGE" are kept, so index 3 is the last one and 4 already gives null.
  const EntryCase entries[] = {
      {"STAGE", 0, "s/1.cat"}, {"STAGE", 3, "s/4.cat"}, {"STAGE", 4, nullptr}, {"STAGE", -1, nullptr},
      {"UI", 0, "ui/a.cat"},   {"MENU", 0, nullptr},    {nullptr, 0, nullptr},
  };
  for (const EntryCase& c : entries) {
    SCOPED_TRACE(std::string(c.table != nullptr ? c.table : "(null)") + " " + std::to_string(c.i));
    const FileNameEntry* e = FileDbEntryByName(c.table, c.i);
    if (c.path == nullptr) {
      EXPECT_EQ(e, nullptr);
    } else {
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(std::string(e->path), data + "/" + c.path);
    }
  }
}

TEST_F(FileDbTest, FlagsSkipOrKeepEntries) {
  FnmPlan plan;
  // Bit 1 leaves an entry out, alone (A) or together with bit 0 (C). B and D lack it and are kept.
  plan.tables = {FnmTable{"UI",
                          {Entry("A", "", "ui/a.cat", 0x2), Entry("B", "", "ui/b.cat", 0x1),
                           Entry("C", "", "ui/c.cat", 0x3), Entry("D", "", "ui/d.cat", 0x104)}}};
  ASSERT_TRUE(Parse(plan));
  EXPECT_EQ(FindFilePath("UI", "A", nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(FindFilePath("UI", "C", nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(FindFilePath("UI", "B", nullptr, nullptr, 0)->flags, 0u);  // bit 0 is cleared
  // Bits other than bit 0 are kept as the file has them.
  EXPECT_EQ(FindFilePath("UI", "D", nullptr, nullptr, 0)->flags, 0x104u);
  EXPECT_EQ(Paths("UI").size(), 2u);
  // Skipped entries still use their records.
  EXPECT_EQ(FileDbUsedEntries(), 4);
}

TEST_F(FileDbTest, PathsStayInsideTheirFolder) {
  FnmPlan plan;
  // Only MAIN is kept. The others are an absolute path, one that climbs out with "..", an empty
  // one, and one too long once the folder stands before it. The parse still succeeds, since a bad
  // path drops its entry and not the file.
  plan.tables = {FnmTable{
      "UI",
      {Entry("MAIN", "", "ui/main.cat"), Entry("ABS", "", "/etc/passwd"), Entry("UP", "", "ui/../../x.cat"),
       Entry("EMPTY", "", ""), Entry("LONG", "", std::string(120, 'l'))}}};
  ASSERT_TRUE(Parse(plan));
  EXPECT_EQ(Paths("UI"), (std::vector<std::string>{data + "/ui/main.cat"}));
  const FileNameEntry* main = FindFilePath("UI", "MAIN", nullptr, nullptr, 0);
  EXPECT_STREQ(main->contentId, "");

  // A pack's entries live under the content folder and carry its id.
  FnmPlan pack;
  // The entry's path names the pack's folder itself, so the database puts only the content folder
  // before it. "../main.cat" would leave that folder and is dropped.
  pack.tables = {FnmTable{"UI", {Entry("PACK", "", "PACK01/ui/p.cat"), Entry("UP", "", "../main.cat")}}};
  ASSERT_TRUE(Parse(pack, "PACK01"));
  const FileNameEntry* p = FindFilePath("UI", "PACK", nullptr, nullptr, 0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string(p->path), data + "/dlc/PACK01/ui/p.cat");
  EXPECT_STREQ(p->contentId, "PACK01");
  EXPECT_EQ(FindFilePath("UI", "UP", nullptr, nullptr, 0), nullptr);
}

TEST_F(FileDbTest, CraftedFilesAddAllOrNothing) {
  for (const auto& file : qv::test::CraftedFnmFiles()) {
    SCOPED_TRACE(file.name);
    // Each file meets an empty database, so the entries summed below are its own.
    FileDbTerm();
    FileDbInit();
    const bool parsed = FileDbParse(file.bytes.data(), file.bytes.size(), nullptr);
    EXPECT_EQ(parsed, file.accepted);
    // FileDbCheck returns null for a good file and has to agree with what the parse does.
    EXPECT_EQ(parsed, FileDbCheck(file.bytes.data(), file.bytes.size()) == nullptr);
    int added = 0;
    for (int t = 0; t < FileDbTableCount(); ++t) added += FileDbTableAt(t)->entries.Count();
    EXPECT_EQ(added, file.accepted ? file.entries : 0);
    if (!parsed) {
      // A refused file must not leave even an empty table behind.
      EXPECT_EQ(FileDbTableCount(), 0);
    }
  }
}

TEST_F(FileDbTest, StoresDropWhatDoesNotFit) {
  // More tables than the list holds.
  FnmPlan many;
  for (int t = 0; t < kFileDbMaxTables + 3; ++t) {
    // (Appended: GCC 12's optimiser warns wrongly about a literal or string
    // + a temporary string.)
    many.tables.push_back(FnmTable{std::string("T").append(std::to_string(t)), {Entry("K", "", "x.cat")}});
  }
  ASSERT_TRUE(Parse(many));
  // The list holds 107 tables, T0 to T106. The last three of the 110 are dropped, while the parse
  // still returns true.
  EXPECT_EQ(FileDbTableCount(), kFileDbMaxTables);
  EXPECT_EQ(FindFilePath("T107", "K", nullptr, nullptr, 0), nullptr);
  EXPECT_NE(FindFilePath("T106", "K", nullptr, nullptr, 0), nullptr);

  // More entries than one table holds, then more than the store holds.
  FileDbTerm();
  FileDbInit();
  FnmPlan big;
  big.width = 8;
  auto fill = [&](const char* table, int count) {
    big.tables.push_back(FnmTable{table, {}});
    for (int i = 0; i < count; ++i) {
      big.tables.back().entries.push_back(Entry(std::to_string(i), "", "b.cat"));
    }
  };
  // Ten entries more than the 682 one table holds.
  fill("BIG", kFileDbMaxTableEntries + 10);
  fill("M1", 600);
  fill("M2", 600);
  ASSERT_TRUE(Parse(big));
  EXPECT_EQ(FileDbCountEntries(HashName("BIG"), 0, 0, 0), kFileDbMaxTableEntries);
  EXPECT_EQ(FileDbCountEntries(HashName("M1"), 0, 0, 0), 600);
  // The ten entries dropped from BIG have still used up records of the store, so M2 gets 1792 -
  // 692 - 600 = 500 of its 600.
  EXPECT_EQ(FileDbCountEntries(HashName("M2"), 0, 0, 0),
            kFileDbEntryCount - (kFileDbMaxTableEntries + 10) - 600);
  EXPECT_EQ(FileDbUsedEntries(), kFileDbEntryCount);
  // With all records used, a new one is refused with null.
  EXPECT_EQ(FileDbNewEntry(), nullptr);
}

// A lookup that finds nothing can say why: each dropped entry is kept with
// its path and reason, and those past the kept ones are counted.
TEST_F(FileDbTest, DroppedEntriesAreNamedWithWhyTheyWereDropped) {
  FnmPlan paths;
  // SKIP has an absolute path as well as the skip flag. Its note stays empty below, so the flag
  // decides before the path is judged.
  paths.tables = {
      FnmTable{"UI",
               {Entry("MAIN", "", "ui/main.cat"), Entry("ABS", "", "/etc/passwd"),
                Entry("UP", "", "ui/../../x.cat"), Entry("EMPTY", "", ""),
                Entry("LONG", "", std::string(120, 'l')), Entry("SKIP", "", "/skip", kFnmFlagSkip)}}};
  FnmPlan tables;
  for (int t = 0; t < kFileDbMaxTables + 1; ++t) {
    tables.tables.push_back(FnmTable{"T" + std::to_string(t), {Entry("K", "", "x.cat")}});
  }
  // One table past its limit, then the store filled and passed.
  FnmPlan entries;
  entries.width = 8;
  auto fill = [&](const char* table, int count) {
    entries.tables.push_back(FnmTable{table, {}});
    for (int i = 0; i < count; ++i)
      entries.tables.back().entries.push_back(Entry(std::to_string(i), "", "b.cat"));
  };
  // BIG uses 683 records and M1 600, which leaves 1792 - 1283 = 509 for M2. Dropped are 1 of BIG,
  // 91 of M2 and all 100 of M3, together the 192 named in the last case.
  fill("BIG", kFileDbMaxTableEntries + 1);
  fill("M1", 600);
  fill("M2", 600);  // 509 fit
  fill("M3", 100);
  struct Case {
    const FnmPlan* plan;
    const char* table;
    const char* key;
    bool found;
    const char* note;  // empty: nothing dropped
  };
  // The pairs stand on both sides of each limit: T106 and T107 for the tables, keys 681 and 682
  // within one table, 508 and 509 for the store.
  const Case cases[] = {
      {&paths, "UI", "MAIN", true, ""},
      {&paths, "UI", "SKIP", false, ""},  // the file itself leaves it out
      {&paths, "UI", "NONE", false, ""},
      {&paths, "UI", "ABS", false,
       "its file-name entry \"/etc/passwd\" was refused: its path is empty, absolute or has a \"..\" part"},
      {&paths, "UI", "UP", false, "entry \"ui/../../x.cat\" was refused: its path is empty, absolute"},
      {&paths, "UI", "EMPTY", false, "entry \"\" was refused: its path is empty"},
      {&paths, "UI", "LONG", false,
       "was refused: its path is too long (the folder and the path must fit in 127"},
      {&tables, "T106", "K", true, ""},
      {&tables, "T107", "K", false,
       "was refused: the file-name files hold more tables than the 107 the game keeps"},
      {&entries, "BIG", "681", true, ""},
      {&entries, "BIG", "682", false,
       "was refused: its table has more entries than the 682 the game keeps in one table"},
      {&entries, "M2", "508", true, ""},
      {&entries, "M2", "509", false,
       "was refused: the file-name files hold more entries than the 1792 the game keeps"},
      // The first drops are kept whole; the later ones only counted.
      {&entries, "M3", "0", false, "entry \"b.cat\" was refused: the file-name files hold more entries"},
      {&entries, "M3", "99", false,
       "192 entries were dropped, the last because the file-name files hold more entries"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table) + " / " + c.key);
    // Starting again empties the database, so tables and drops of the case before do not mix into
    // this one.
    FileDbInit();
    ASSERT_TRUE(Parse(*c.plan));
    EXPECT_EQ(FindFilePath(c.table, c.key, nullptr, nullptr, 0) != nullptr, c.found);
    const std::string note = FileDbDropNote(c.table, c.key, nullptr, nullptr);
    if (c.note[0] == '\0') {
      EXPECT_EQ(note, "");
    } else {
      // The expected text is only a part of the note, so a case names just the words that matter
      // to it.
      EXPECT_NE(note.find(c.note), std::string::npos) << note;
    }
  }
  // A new start forgets the drops.
  FileDbInit();
  EXPECT_EQ(FileDbDropCount(), 0);
  EXPECT_EQ(FileDbDropNote("UI", "ABS", nullptr, nullptr), "");
}

// Started again without a stop, the database keeps its block (the read
// buffer stays where it was) and is empty: no table, no entry, a zeroed
// read buffer, and the whole store and table list to fill again.
TEST_F(FileDbTest, ASecondStartEmptiesTheDatabaseInItsOwnBlock) {
  auto* buffer = static_cast<uint8_t*>(FileDbReadBuffer(nullptr));
  ASSERT_NE(buffer, nullptr);
  // Marks the first and the last byte, so that a start which clears only part of the buffer would
  // show.
  buffer[0] = buffer[kFileDbReadBufferBytes - 1] = 0x5A;
  FnmPlan plan;
  plan.tables = {FnmTable{"UI", {Entry("A", "", "a.cat"), Entry("B", "", "b.cat")}}};
  ASSERT_TRUE(Parse(plan));

  FileDbInit();
  EXPECT_EQ(FileDbTableCount(), 0);
  EXPECT_EQ(FileDbUsedEntries(), 0);
  EXPECT_EQ(FindFilePath("UI", "A", nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(FileDbReadBuffer(nullptr), buffer);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(buffer[kFileDbReadBufferBytes - 1], 0);

  FnmPlan many;
  // Exactly as many tables as the list holds. If "UI" still took a place, T106 would not fit.
  for (int t = 0; t < kFileDbMaxTables; ++t) {
    many.tables.push_back(FnmTable{std::string("T").append(std::to_string(t)), {Entry("K", "", "x.cat")}});
  }
  ASSERT_TRUE(Parse(many));
  EXPECT_EQ(FileDbTableCount(), kFileDbMaxTables);
  EXPECT_NE(FindFilePath("T106", "K", nullptr, nullptr, 0), nullptr);
}

TEST_F(FileDbTest, ContentPackFilesAreReadByAPlainId) {
  // The pack below is read from disk, so the file layer is started first and ended at the close of
  // the test.
  CFileIO::Init();
  FnmPlan plan;
  plan.tables = {FnmTable{"DLCADDTEXT", {Entry("TEXT", "", "PACK01/text.cat")}}};
  mkdir((data + "/dlc").c_str(), 0755);
  mkdir((data + "/dlc/PACK01").c_str(), 0755);
  // A pack's list is found by its id alone, as dlc/<id>/<id>.fnm in the data folder.
  ASSERT_TRUE(WriteBytes(data + "/dlc/PACK01/PACK01.fnm", BuildFnm(plan)));
  ASSERT_TRUE(FileDbLoadContentPack("PACK01"));
  const FileNameEntry* e = FindFilePath("DLCADDTEXT", nullptr, nullptr, nullptr, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(std::string(e->path), data + "/dlc/PACK01/text.cat");
  EXPECT_STREQ(e->contentId, "PACK01");

  // A file larger than the read buffer is not read at all.
  mkdir((data + "/dlc/BIG").c_str(), 0755);
  std::vector<uint8_t> big = BuildFnm(plan);
  // The file is a valid one filled up with zeros to one byte past the buffer, so its size is what
  // is tested.
  big.resize(kFileDbReadBufferBytes + 1, 0);
  ASSERT_TRUE(WriteBytes(data + "/dlc/BIG/BIG.fnm", big));
  // BIG and MISSING are good ids that fail at the file; the other four fail as ids. The last one
  // has 17 characters.
  for (const char* id : {"BIG", "MISSING", "", "../PACK01", "a/b", "ABCDEFGHIJKLMNOPQ"}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(FileDbLoadContentPack(id));
  }
  EXPECT_FALSE(FileDbLoadContentPack(nullptr));
  // The ids refused before any file is looked for, and why.
  const std::pair<const char*, const char*> refused[] = {
      {"", "it is empty"},
      {nullptr, "it is empty"},
      {"ABCDEFGHIJKLMNOPQ", "it is longer than 16 characters"},
      {"../PACK01", "it is not a plain folder name"},
      {"..", "it is not a plain folder name"},
      {"a/b", "it is not a plain folder name"},
  };
  for (const auto& [id, why] : refused) {
    SCOPED_TRACE(id != nullptr ? id : "(null)");
    EXPECT_STREQ(FileDbContentIdError(id), why);
  }
  // Sixteen characters are still allowed.
  EXPECT_EQ(FileDbContentIdError("ABCDEFGHIJKLMNOP"), nullptr);
  EXPECT_EQ(FileDbContentIdError("BIG"), nullptr);
  // Still the one entry of the first load: none of the failed loads added anything.
  EXPECT_EQ(FileDbCountEntries(HashName("DLCADDTEXT"), 0, 0, 0), 1);
  CFileIO::Term();
}

// The boot's task: the "/Fnames/" folder listed in name order, each file
// read by a child load and parsed.
TEST_F(FileDbTest, TheLoadTaskReadsEveryListedFileInNameOrder) {
  const std::string names = data + "/Fnames";
  mkdir(names.c_str(), 0755);
  mkdir((names + "/folder").c_str(), 0755);
  FnmPlan a, b;
  a.tables = {FnmTable{"UI", {Entry("FROM", "A", "ui/a.cat")}}};
  b.tables = {FnmTable{"UI", {Entry("FROM", "B", "ui/b.cat")}},
              FnmTable{"STAGE", {Entry("ST01", "", "stage/st01.cat")}}};
  // The second name is written first, so the order found below cannot come from the order of
  // writing.
  ASSERT_TRUE(WriteBytes(names + "/b_second.fnm", BuildFnm(b)));
  ASSERT_TRUE(WriteBytes(names + "/a_first.fnm", BuildFnm(a)));
  // Unreadable as a file-name file, and too large for the read buffer.
  ASSERT_TRUE(WriteBytes(names + "/c_broken.fnm", {1, 2, 3}));
  ASSERT_TRUE(WriteBytes(names + "/d_large.fnm", std::vector<uint8_t>(kFileDbReadBufferBytes + 16, 0)));

  qv::test::FrameRig rig([](CTask* root) {
    // The frame count keeps the root from making a new load task in later frames.
    if (TaskGetFrameCount(root) == 0) TaskCreate(root, nullptr, &LoadFileNamesTask);
  });
  ASSERT_TRUE(rig.RunUntil([&] { return TaskGetSignal(rig.root()) != 0; }));
  // The broken and the oversized file are listed as well; being unusable shows only when they are
  // read.
  EXPECT_EQ(ListedFileCount(), 4);  // the folder is not listed
  EXPECT_EQ(std::string(ListedFilePath(0)), names + "/a_first.fnm");
  EXPECT_EQ(ListedFilePath(4), nullptr);
  // Entries follow the file names, a before b, and the two unusable files do not keep the good
  // ones out.
  EXPECT_EQ(Paths("UI"), (std::vector<std::string>{data + "/ui/a.cat", data + "/ui/b.cat"}));
  EXPECT_NE(FindFilePath("STAGE", "ST01", nullptr, nullptr, 0), nullptr);
  // The signal alone does not show that the loader has come to rest, so that is waited for before
  // checking that no child task and no open file remain.
  ASSERT_TRUE(rig.RunUntil([] { return IsLoaderIdle(); }));
  EXPECT_EQ(TaskGetChild(rig.root()), nullptr);
  EXPECT_TRUE(qv::test::AsyncFileIsClosed());
}

// The boot names the first file that gives nothing, and why.
TEST_F(FileDbTest, TheLoadTaskSaysWhyAFileGaveNothing) {
  const std::string names = data + "/Fnames";
  mkdir(names.c_str(), 0755);
  const std::string file = names + "/only.fnm";
  // What has the file's name: the bytes, a FIFO, or a link to a device.
  enum class Kind { kBytes, kFifo, kDevice };
  struct Case {
    const char* what;
    Kind kind;
    std::vector<uint8_t> bytes;
    off_t grow_to;  // made sparse up to this size; 0: as written
    const char* why;
  };
  // The 2 GB size is 2147483648, one more than a signed 32-bit number can hold. The two sizes past
  // the buffer must give the same reason.
  const Case cases[] = {
      {"empty", Kind::kBytes, {}, 0, "it is empty"},
      {"cut header", Kind::kBytes, {1, 2, 3}, 0, "the file is shorter than its 16-byte header"},
      {"one byte too large", Kind::kBytes, {}, kFileDbReadBufferBytes + 1, kFileNamesTooLarge},
      {"2 GB", Kind::kBytes, {}, off_t{1} << 31, kFileNamesTooLarge},
      {"a FIFO", Kind::kFifo, {}, 0, "it is not a regular file"},
      {"a device", Kind::kDevice, {}, 0, "it is not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FileDbInit();
    // mkfifo and symlink fail if the name is taken, so what the last case left is removed first.
    std::remove(file.c_str());
    switch (c.kind) {
      case Kind::kBytes:
        ASSERT_TRUE(WriteBytes(file, c.bytes));
        break;
      case Kind::kFifo:
        ASSERT_EQ(mkfifo(file.c_str(), 0644), 0);
        break;
      case Kind::kDevice:
        ASSERT_EQ(symlink("/dev/null", file.c_str()), 0);
        break;
    }
    if (c.grow_to > 0) {
      // Growing a file this way fills it with zeros without writing them, so the 2 GB case needs
      // next to no disk space.
      ASSERT_EQ(truncate(file.c_str(), c.grow_to), 0);
    }
    qv::test::FrameRig rig([](CTask* root) {
      if (TaskGetFrameCount(root) == 0) TaskCreate(root, nullptr, &LoadFileNamesTask);
    });
    ASSERT_TRUE(rig.RunUntil([&] { return TaskGetSignal(rig.root()) != 0; }));
    const FileNamesOutcome outcome = GetFileNamesOutcome();
    EXPECT_EQ(outcome.parsed, 0);
    // Checked with an assert, because making a string from a null pointer is undefined.
    ASSERT_NE(outcome.failed_path, nullptr);
    EXPECT_EQ(std::string(outcome.failed_path), file);
    EXPECT_STREQ(outcome.failed_why, c.why);
    // The loader must be done with this file before the next case replaces it and the rig goes
    // away.
    ASSERT_TRUE(rig.RunUntil([] { return IsLoaderIdle(); }));
  }
  // The last case leaves a link, and removing it does not touch the device it points to.
  std::remove(file.c_str());
}

TEST_F(FileDbTest, AFolderThatCannotBeListedLeavesTheDatabaseEmpty) {
  qv::test::FrameRig rig([](CTask* root) {
    if (TaskGetFrameCount(root) == 0) TaskCreate(root, nullptr, &LoadFileNamesTask);
  });
  // No "Fnames" folder was made here. The task has to signal all the same, or whoever waits for it
  // would never go on.
  ASSERT_TRUE(rig.RunUntil([&] { return TaskGetSignal(rig.root()) != 0; }));
  EXPECT_EQ(ListedFileCount(), 0);
  EXPECT_EQ(FileDbTableCount(), 0);
}
