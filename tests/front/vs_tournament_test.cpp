// The versus tournament and its bracket widget on the null device, bound
// to the vsmode writer's "TOURNA": placement by hand with its cursor and
// the monster's rules, the random draw, the fighters of a round, the
// match result, the winner's advance along the bracket and the reset.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "front/vs_bracket.h"
#include "front/vs_fixture.h"
#include "system/random.h"

namespace qv::test {
namespace {

// Drives the bracket widget and the global tournament state side by side: a test writes entries,
// round and winner straight into the state, calls a widget method or a free function such as
// SetUpRound, steps frames, and compares state, icons and lit line groups. The cases of the table
// share one open bracket and start from freshly reset globals, so a case fills the entries it
// needs before it acts. Round, winner and the loser's inTournament flag are set by hand before
// StartAdvance, where no match result is applied. An answer of -1 means that nothing has been
// decided yet.
VsTournamentState& Tour() { return GetVsTournament(); }

// The positions the moving icon passes through: each segment at 5 units
// a frame, the last step of a segment cut at its end.
std::vector<Float2> Walk(Float2 from, const std::vector<Float2>& segments) {
  std::vector<Float2> out;
  for (const Float2& seg : segments) {
    const Float2 to{from.x + seg.x, from.y + seg.y};
    Float2 at = from;
    // The exact comparison ends because step returns the target itself once it is within one step;
    // a plain addition would go from 45 to 50 and swing around 48 for ever.
    while (at.x != to.x || at.y != to.y) {
      const auto step = [](float v, float target) {
        if (v < target) return std::min(v + kVsIconSpeed, target);
        if (v > target) return std::max(v - kVsIconSpeed, target);
        return v;
      };
      at = {step(at.x, to.x), step(at.y, to.y)};
      out.push_back(at);
    }
    // The next segment starts from the exact corner, so no rounding is carried from one segment to
    // the next.
    from = to;
  }
  return out;
}

class VsTournamentTest : public VsWidgetTest {
 protected:
  void SetUp() override {
    VsWidgetTest::SetUp();
    // An ASSERT in the base SetUp leaves only that function, so without this check the bracket
    // would be bound after a failed set-up.
    if (HasFatalFailure()) return;
    bracket_.Init();
    bracket_.SetLayout(vs_package_, "TOURNA");
    bracket_.SetModelVisible(0, true);
    bracket_.Open();
    // Waits until the opening is over and then drops its cues, so that a test hears only the
    // sounds it causes.
    ASSERT_GT(VsSettle(bracket_, 1), 0);
    ClearCues();
  }

  void TearDown() override {
    // The widget goes first, while what the base class set up for it still exists.
    bracket_.Release();
    VsWidgetTest::TearDown();
  }

  // Manual entry with the player's character in slot 4 and the given
  // characters placed in order into the given slots.
  static void Manual(int player, const std::vector<std::pair<int, int>>& placed, CVsMenuTournamentUi* b) {
    // Prepares the entry first and then writes over it. The player takes order 0 and the count
    // becomes 1, so the placed pairs get orders 1, 2 and so on. Slots that are not listed stay as
    // PrepareManualEntry left them, and the cases count on those being free.
    b->PrepareManualEntry();
    GetVsChoices().vsPlayerChara = player;
    Tour().entries[VsPlayerSlot].chara = player;
    Tour().entries[VsPlayerSlot].order = 0;
    Tour().entryCount = 1;
    for (const auto& [slot, chara] : placed) {
      Tour().entries[slot].chara = chara;
      Tour().entries[slot].order = Tour().entryCount++;
    }
  }

  // Every slot filled: ids 0..9 with the player (id 4) in slot 4.
  static void Full(CVsMenuTournamentUi* b) {
    // Slot number and id are the same here, so an expected slot can be read as an expected
    // character. The player's slot is left out of the list because Manual fills it with order 0;
    // listing it again would give it a later order.
    std::vector<std::pair<int, int>> placed;
    for (int s = 0; s < kVsSlots; ++s) {
      if (s != VsPlayerSlot) placed.push_back({s, s});
    }
    Manual(4, placed, b);
  }

  void Place(int chara) {
    // Has to be set before the placement starts, since the cursor's slot shows this character at
    // once. The old answer is cleared so that -1 again means undecided.
    Tour().placeChara = chara;
    bracket_.ResetAnswer();
    bracket_.StartPlacement();
    VsFrames(bracket_, 2);
    ClearCues();
  }

  // The icon's offset from its node, read from its placement.
  Float2 IconOffset(int slot) {
    Matrix44 at;
    // EXPECT rather than ASSERT, because a function that returns a value can't use the fatal form.
    // Row 3 of the matrix holds the translation, so the result is what the icon really shows and
    // not the offset kept in the entry.
    EXPECT_TRUE(bracket_.GetIconMatrix(slot, &at));
    const UiQuadPoint node = kVsEntryNode(slot);
    return {at.r[3].x - node.x, at.r[3].y - node.y};
  }

  std::vector<int> LitGroups() const {
    // Also checks, for every group, that the widget shows what the state's line flags say. The
    // groups come out in rising order, so the result can be compared with a plain list.
    std::vector<int> lit;
    for (int g = 0; g < kVsLineGroups; ++g) {
      EXPECT_EQ(bracket_.IsGroupVisible(g), Tour().lineFlags[g] != 0) << g;
      if (bracket_.IsGroupVisible(g)) lit.push_back(g);
    }
    return lit;
  }

  CVsMenuTournamentUi bracket_;
};

// Declared ahead because the two types need each other: a case's function takes the fixture by
// pointer, and the fixture's Run takes a case.
class VsTournamentCases;
struct TournamentCase {
  const char* what;
  std::function<void(VsTournamentCases*)> run;
};

// The lambdas of the table are not members, so the using lines make the protected helpers public
// for them.
class VsTournamentCases : public VsTournamentTest {
 public:
  void Run(const TournamentCase& c) {
    // Puts the case's sentence into the message of any failure inside it.
    SCOPED_TRACE(c.what);
    c.run(this);
  }
  using VsTournamentTest::bracket_;
  using VsTournamentTest::ClearCues;
  using VsTournamentTest::cues_;
  using VsTournamentTest::Full;
  using VsTournamentTest::IconOffset;
  using VsTournamentTest::input_;
  using VsTournamentTest::LitGroups;
  using VsTournamentTest::Manual;
  using VsTournamentTest::Place;
  using VsTournamentTest::Sounded;
  using VsTournamentTest::VsClick;
  using VsTournamentTest::VsFrame;
  using VsTournamentTest::VsFrames;
  using VsTournamentTest::VsPointAt;
  using VsTournamentTest::VsTap;
};

using Test = VsTournamentCases;

const std::vector<TournamentCase>& Cases() {
  // Built on the first call and kept. The lambdas capture nothing and reach everything through the
  // fixture pointer, so a case can't hold state for the next one.
  static const std::vector<TournamentCase> cases = {
      {"with slots 0..3 filled the placement cursor starts on slot 5",
       [](Test* t) {
         // Slot 4 already holds the player, so the first free slot after 0..3 is 5.
         t->Manual(2, {{0, 0}, {1, 1}, {2, 5}, {3, 6}}, &t->bracket_);
         t->Place(7);
         EXPECT_EQ(t->bracket_.GetCursor(), 5);
         // The cursor's slot shows the character being placed although its entry is still empty;
         // slot 6, also free, shows the empty image.
         EXPECT_EQ(t->bracket_.GetIcon(5)->GetIconImage(), 7);
         EXPECT_EQ(t->bracket_.GetIcon(5)->GetChosenClip(), 5);
         EXPECT_EQ(t->bracket_.GetIcon(6)->GetIconImage(), kVsIconImageEmpty);
         EXPECT_EQ(t->bracket_.GetIcon(4)->GetIconImage(), 2);
       }},
      {"a character may be entered twice by hand, the player's own included",
       [](Test* t) {
         t->Manual(3, {{0, 3}}, &t->bracket_);
         t->Place(3);
         ASSERT_EQ(t->bracket_.GetCursor(), 1);
         t->VsTap(t->bracket_, {kKeyDecide});
         EXPECT_EQ(t->bracket_.GetAnswer(), 0);
         EXPECT_EQ(Tour().entries[1].chara, 3);
         // The player has order 0 and slot 0 has order 1, so the entry placed now is the third and
         // gets order 2.
         EXPECT_EQ(Tour().entries[1].order, 2);
         EXPECT_TRUE(t->Sounded("DECIDE"));
       }},
      {"the monster may not go into slot 5: the error cue, the cursor kept",
       [](Test* t) {
         t->Manual(2, {{0, 0}, {1, 1}, {2, 5}, {3, 6}}, &t->bracket_);
         t->Place(VsMonsterCharaId);
         // The cursor may rest on slot 5 even with the monster in hand; the rule is applied only
         // when the place is confirmed.
         ASSERT_EQ(t->bracket_.GetCursor(), 5);
         t->VsTap(t->bracket_, {kKeyDecide});
         // Compares the whole cue list, so a decide cue beside the error would fail as well.
         EXPECT_EQ(t->cues_, std::vector<std::string>{"ERROR"});
         EXPECT_EQ(t->bracket_.GetAnswer(), -1);
         EXPECT_EQ(t->bracket_.GetCursor(), 5);
         EXPECT_EQ(Tour().entries[5].chara, kVsEmpty);
         EXPECT_FALSE(CanPlaceMonster(5));
       }},
      {"the monster may not meet another monster in round 0",
       [](Test* t) {
         t->Manual(2, {{0, VsMonsterCharaId}}, &t->bracket_);
         // Slots 0 and 1 meet in round 0, so a monster in slot 0 closes slot 1 to another one but
         // leaves slot 2 open.
         EXPECT_FALSE(CanPlaceMonster(1));
         EXPECT_TRUE(CanPlaceMonster(2));
         t->Place(VsMonsterCharaId);
         ASSERT_EQ(t->bracket_.GetCursor(), 1);
         t->VsTap(t->bracket_, {kKeyDecide});
         EXPECT_TRUE(t->Sounded("ERROR"));
         EXPECT_EQ(t->bracket_.GetAnswer(), -1);
         t->VsTap(t->bracket_, {kKeyGoRight});
         // After the refusal the placement is still live: right goes to the next free slot, and
         // the same key is now accepted there.
         ASSERT_EQ(t->bracket_.GetCursor(), 2);
         t->VsTap(t->bracket_, {kKeyDecide});
         EXPECT_EQ(t->bracket_.GetAnswer(), 0);
         EXPECT_EQ(Tour().entries[2].chara, VsMonsterCharaId);
       }},
      {"no monster place when every free slot is 5 or paired with a monster",
       [](Test* t) {
         t->Full(&t->bracket_);
         // Leaves 5 and 7 free: 5 is always closed to the monster, and 7 is paired with 6, which
         // holds one. Once slot 6 holds id 1, slot 7 alone is enough for a place.
         Tour().entries[6].chara = VsMonsterCharaId;
         Tour().entries[5].chara = kVsEmpty;
         Tour().entries[7].chara = kVsEmpty;
         EXPECT_FALSE(HasMonsterPlace());
         Tour().entries[6].chara = 1;
         EXPECT_TRUE(HasMonsterPlace());
       }},
      {"a click on a taken place confirms the cursor slot",
       [](Test* t) {
         t->Manual(2, {{0, 0}}, &t->bracket_);
         t->Place(8);
         ASSERT_EQ(t->bracket_.GetCursor(), 1);
         // The rectangles count from 1 and the slots from 0, so place_07 is slot 6 and place_05 is
         // the player's slot 4.
         t->VsPointAt("place_07");
         t->VsFrame(t->bracket_);
         ASSERT_EQ(t->bracket_.GetCursor(), 6);
         // Onto the player's place: taken, so the cursor stays on slot 6,
         // and the click there confirms slot 6.
         t->VsPointAt("place_05");
         t->VsFrame(t->bracket_);
         EXPECT_EQ(t->bracket_.GetCursor(), 6);
         EXPECT_EQ(t->bracket_.GetAnswer(), -1);
         t->VsClick(t->bracket_);
         EXPECT_EQ(t->bracket_.GetAnswer(), 0);
         EXPECT_EQ(Tour().entries[6].chara, 8);
         EXPECT_EQ(Tour().entries[4].chara, 2);
       }},
      {"with no empty slot the walk ends and the placement keeps its cursor",
       [](Test* t) {
         t->Full(&t->bracket_);
         // A full bracket must give -1 in both directions instead of going round the slots without
         // end.
         EXPECT_EQ(NextEmptySlot(-1, kVsSlots, +1), -1);
         EXPECT_EQ(NextEmptySlot(3, kVsSlots, -1), -1);
         t->Place(9);
         // The cursor's value on a full bracket is not fixed here; the test only asks that the key
         // leaves it alone and that no entry is overwritten.
         const int cursor = t->bracket_.GetCursor();
         t->VsTap(t->bracket_, {kKeyGoRight});
         EXPECT_EQ(t->bracket_.GetCursor(), cursor);
         for (int s = 0; s < kVsSlots; ++s) EXPECT_EQ(Tour().entries[s].chara, s == 4 ? 4 : s);
       }},
      {"slot values beyond the images show the markers or the empty one",
       [](Test* t) {
         // Takes the edges of each range: 0 and 18 are shown as they are, -1 to -3 have their own
         // images, and the first values outside, 19 and -4, fall back to the empty one.
         const std::pair<int, int> shown[] = {{0, 0},
                                              {18, 18},
                                              {-1, kVsIconImageEmpty},
                                              {-2, kVsIconImagePending},
                                              {-3, kVsIconImageBlank},
                                              {19, kVsIconImageEmpty},
                                              {-4, kVsIconImageEmpty},
                                              {1000, kVsIconImageEmpty}};
         for (const auto& [value, image] : shown) {
           t->bracket_.SetSlotIcon(3, value);
           EXPECT_EQ(t->bracket_.GetIcon(3)->GetIconImage(), image) << value;
         }
       }},
      {"SetUpRound of round 7 takes the first surviving entry of each side",
       [](Test* t) {
         t->Full(&t->bracket_);
         // Leaves 4, 6 and 9 in. Slots 4 and 6 both belong to side 0 in this round, which shows
         // that the lower one is taken first; side 1 has only 9.
         for (int s : {0, 1, 2, 3, 5, 7, 8}) Tour().entries[s].inTournament = 0;
         Tour().entries[9].chara = VsMonsterCharaId;
         Tour().round = 7;
         SetUpRound();
         EXPECT_EQ(Tour().fighterSlot[0], 4);
         EXPECT_EQ(Tour().fighterSlot[1], 9);
         EXPECT_EQ(Tour().playerMatch, 1);
         EXPECT_EQ(Tour().playerSide, 0);
         EXPECT_EQ(Tour().opponentChara, VsMonsterCharaId);
         EXPECT_EQ(Tour().monsterMatch, 1);
         // Slot 4 lost: slot 6 fights for side 0.
         Tour().entries[4].inTournament = 0;
         SetUpRound();
         EXPECT_EQ(Tour().fighterSlot[0], 6);
         EXPECT_EQ(Tour().fighterChara[0], 6);
         // With slot 4 out the player no longer fights, so the match flag drops to 0 and the side
         // becomes -1 instead of keeping its last value.
         EXPECT_EQ(Tour().playerMatch, 0);
         EXPECT_EQ(Tour().playerSide, -1);
       }},
      {"the match outcome decides the winner and the loser leaves",
       [](Test* t) {
         // Outcome 1 is a win for the player and 2 a loss, and both override the winner set
         // before, which is why their presets name the other side. Outcome 0 keeps the preset
         // winner, and playerLost stays 0 even when slot 4 is the one that leaves.
         struct Outcome {
           int outcome, preset_winner, winner, lost, out_slot;
         };
         // Round 2: the player's slot 4 (side 0) against slot 5.
         for (const Outcome& o : {Outcome{1, 1, 0, 0, 5}, Outcome{2, 0, 1, 1, 4}, Outcome{0, 1, 1, 0, 4},
                                  Outcome{0, 0, 0, 0, 5}}) {
           SCOPED_TRACE(o.outcome);
           // Filled and reset on each turn, since the turn before has put one of the two fighters
           // out.
           t->Full(&t->bracket_);
           ResetTournament(&t->bracket_);
           Tour().round = 2;
           SetUpRound();
           Tour().winnerSide = o.preset_winner;
           ApplyMatchResult(o.outcome, nullptr);
           EXPECT_EQ(Tour().winnerSide, o.winner);
           EXPECT_EQ(Tour().playerLost, o.lost);
           EXPECT_EQ(Tour().entries[o.out_slot].inTournament, 0);
           // The fighters are slots 4 and 5, which add up to 9, so this is the one who stays.
           EXPECT_EQ(Tour().entries[9 - o.out_slot].inTournament, 1);
         }
       }},
      {"the advance of round 4, side 0 walks the bracket at 5 units a frame",
       [](Test* t) {
         t->Full(&t->bracket_);
         ResetTournament(&t->bracket_);
         Tour().round = 4;
         Tour().winnerSide = 0;
         Tour().entries[9].inTournament = 0;
         t->bracket_.StartAdvance();
         // The winner's line is lit as soon as the advance starts, before the icon has moved.
         EXPECT_EQ(t->LitGroups(), (std::vector<int>{0, 17, 19}));
         const std::vector<Float2> path = Walk({0, 0}, {{0, 109}, {48, 0}, {0, 125}});
         // At 5 units a frame 109 takes 22 frames, 48 takes 10 and 125 takes 25, with the last
         // step of the first two cut short. The last of these 57 frames also ends the advance.
         ASSERT_EQ(path.size(), 22u + 10u + 25u);
         for (size_t f = 0; f < path.size(); ++f) {
           t->VsFrame(t->bracket_);
           // The offsets are whole numbers, which a float holds exactly, so they can be compared
           // without a tolerance.
           ASSERT_EQ(Tour().entries[8].offsetX, path[f].x) << f;
           ASSERT_EQ(Tour().entries[8].offsetY, path[f].y) << f;
         }
         EXPECT_EQ(t->bracket_.GetMode(), CVsMenuTournamentUi::kAdvanced);
         const Float2 icon = t->IconOffset(8);
         EXPECT_FLOAT_EQ(icon.x, 48.0f);
         EXPECT_FLOAT_EQ(icon.y, 234.0f);
         // The lost entry's icon stays on its node and plays the lost loop.
         EXPECT_EQ(t->IconOffset(9).x, 0.0f);
         EXPECT_EQ(t->bracket_.GetIcon(9)->GetChosenClip(), 3);
         t->VsTap(t->bracket_, {kKeyDecide});
         EXPECT_EQ(t->bracket_.GetAnswer(), 0);
       }},
      {"decide puts the advancing icon at its final place at once",
       [](Test* t) {
         t->Full(&t->bracket_);
         ResetTournament(&t->bracket_);
         Tour().round = 7;
         Tour().winnerSide = 1;
         Tour().entries[8].inTournament = 0;
         t->bracket_.StartAdvance();
         t->VsFrames(t->bracket_, 3);
         // Side 1 moves to the left, and its icon starts on its node because no earlier round was
         // advanced: three frames of 5 give -15.
         EXPECT_EQ(Tour().entries[9].offsetX, -15.0f);
         t->VsTap(t->bracket_, {kKeyDecide});
         EXPECT_EQ(Tour().entries[9].offsetX, -143.0f);
         EXPECT_EQ(Tour().entries[9].offsetY, 125.0f);
         EXPECT_EQ(t->bracket_.GetMode(), CVsMenuTournamentUi::kAdvanced);
         // During the walk the key only finishes it; a further decide is needed for an answer, as
         // in the case above.
         EXPECT_EQ(t->bracket_.GetAnswer(), -1);
         EXPECT_EQ(t->LitGroups(), (std::vector<int>{0, 21}));
       }},
      {"after ResetTournament every icon is on its node and only group 0 is lit",
       [](Test* t) {
         t->Full(&t->bracket_);
         // Finishes an advance and puts slot 1 out first, so that the reset has an icon, a line
         // and an entry to put back. The characters must come through unchanged.
         Tour().round = 0;
         Tour().winnerSide = 0;
         t->bracket_.StartAdvance();
         t->VsTap(t->bracket_, {kKeyDecide});
         Tour().entries[1].inTournament = 0;
         ResetTournament(&t->bracket_);
         t->VsFrame(t->bracket_);
         EXPECT_EQ(t->LitGroups(), std::vector<int>{0});
         for (int s = 0; s < kVsSlots; ++s) {
           const Float2 at = t->IconOffset(s);
           EXPECT_EQ(at.x, 0.0f) << s;
           EXPECT_EQ(at.y, 0.0f) << s;
           EXPECT_EQ(Tour().entries[s].inTournament, 1);
           EXPECT_EQ(Tour().entries[s].chara, s);
         }
         EXPECT_EQ(Tour().round, 0);
       }},
      {"after round 8 exactly one entry is in the tournament",
       [](Test* t) {
         for (uint32_t seed : {1u, 2u, 3u}) {
           GetGameRandom()->SetSeed(seed);
           GetVsChoices().vsPlayerChara = 5;
           t->bracket_.DrawRandomEntries();
           ResetTournament(&t->bracket_);
           for (int round = 0; round < kVsRounds; ++round) {
             Tour().round = round;
             SetUpRound();
             // Alternates the winning side by round, and the seed shifts which side starts. With
             // outcome 0 this preset counts; when the player fights, outcome 1 or 2 decides
             // instead. Ten entries lose one in each of the nine rounds, which leaves one.
             Tour().winnerSide = (round + static_cast<int>(seed)) % 2;
             ApplyMatchResult(Tour().playerMatch != 0 ? 1 + round % 2 : 0, nullptr);
           }
           int left = 0;
           for (const VsEntry& e : Tour().entries) left += e.inTournament;
           EXPECT_EQ(left, 1) << seed;
         }
       }},
  };
  return cases;
}

TEST_F(VsTournamentCases, Table) {
  for (const TournamentCase& c : Cases()) {
    // All cases run on one fixture object, so globals, answer and bracket are put back before
    // each. An ASSERT inside a case ends only that lambda, and the loop goes on with the next.
    ResetVsGlobals();
    bracket_.ResetAnswer();
    bracket_.Open();
    VsFrames(bracket_, 2);
    ClearCues();
    Run(c);
  }
}

// The random draw over many seeds: no character twice, the player in slot
// 4, never the monster in slot 5, and a monster skipped there left out.
TEST_F(VsTournamentTest, RandomDrawKeepsItsRules) {
  int skipped = 0;
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    GetGameRandom()->SetSeed(seed);
    // Runs through the ids 0..17 as the player's character, so the draw has to leave out a
    // different id each time.
    GetVsChoices().vsPlayerChara = static_cast<int>(seed % 18);
    bracket_.DrawRandomEntries();
    EXPECT_EQ(bracket_.GetMode(), CVsMenuTournamentUi::kDrawn);
    std::set<int> seen;
    for (int s = 0; s < kVsSlots; ++s) {
      const VsEntry& e = Tour().entries[s];
      ASSERT_TRUE(IsVsChara(e.chara)) << seed << " " << s;
      // insert reports false for an id already in the set, which is how a double entry shows.
      EXPECT_TRUE(seen.insert(e.chara).second) << seed << " twice " << e.chara;
      EXPECT_EQ(e.isPlayer, s == VsPlayerSlot ? 1 : 0);
      EXPECT_EQ(bracket_.GetIcon(s)->HasPlayerMark(), s == VsPlayerSlot);
      EXPECT_EQ(bracket_.GetIcon(s)->GetIconImage(), e.chara);
    }
    EXPECT_EQ(Tour().entries[VsPlayerSlot].chara, static_cast<int>(seed % 18));
    EXPECT_NE(Tour().entries[5].chara, VsMonsterCharaId) << seed;
    // Slots 0..3 took candidates 0..3; candidate 4 was slot 5's.
    if (Tour().draw[4].chara == VsMonsterCharaId) {
      ++skipped;
      EXPECT_EQ(seen.count(VsMonsterCharaId), 0u) << seed;
    }
  }
  // Without this the rule above could pass without ever being tried.
  EXPECT_GT(skipped, 0) << "no seed put the monster before slot 5";
}

}  // namespace
}  // namespace qv::test
