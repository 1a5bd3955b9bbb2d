// Adding, finding, renaming (with the merge choices) and deleting members.
#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "foundation/queue.h"
#include "registry_fixture.h"

TEST_F(RegistryTest, AddingTheSameTextFindsTheMemberAndCountsUsers) {
  TTextRegistry r;
  const std::int32_t p = r.AddWideItem("Paris", 10);
  EXPECT_EQ(r.AddWideItem("Paris  \r\n", 11), p);
  EXPECT_EQ(r.AddWideItem("Paris", 0), p);
  EXPECT_EQ(r.GetUserCount(p), 2) << "element 0 is no user";
  EXPECT_EQ(Record(r, p).Format, tfUTF8Text);
  EXPECT_EQ(r.AddWideItem("  ", 1), 0);
  // The stored bytes: text, 0, position, 1.
  const auto rtx = Bytes(RegFile("text.rtx"));
  const TRegistryMember m = Record(r, p);
  EXPECT_EQ(m.TextLength, 11);
  EXPECT_EQ(std::string(rtx.begin() + m.TextOffset - 1, rtx.begin() + m.TextOffset - 1 + m.TextLength),
            std::string("Paris\0\x01\0\0\0\x01", 11));
}

TEST_F(RegistryTest, AddingBelowFullAccessNeverCreatesAMember) {
  TTextRegistry r;
  const std::int32_t p = r.AddWideItem("known", 0);
  SetAccessLevel(alLearnOnly);
  EXPECT_EQ(r.AddWideItem("unknown", 4), 0);
  EXPECT_EQ(r.HighestPosition, 1);
  EXPECT_EQ(Bytes(RegFile("text.mem")).size(), 30u);
  // Users may still be counted.
  EXPECT_EQ(r.AddWideItem("known", 4), p);
  EXPECT_EQ(r.GetUserCount(p), 1);
}

TEST_F(RegistryTest, AddingWhileAnotherSubsetIsShownGoesIntoTheNameIndex) {
  TTextRegistry r;
  r.AddText("a");
  r.AddToSubset(2, 1);
  r.SetCurrentSubset(2);
  sink.Clear();
  const std::int32_t p = r.AddWideItem("b", 0);
  EXPECT_EQ(sink.Last(), "SubsetNo<>0 at AddItem");
  EXPECT_EQ(r.CurrentSubset, 2);
  EXPECT_EQ(r.SubsetCount(2), 1);
  EXPECT_EQ(r.SubsetCount(0), 2);
  EXPECT_EQ(r.SubsetIndex[0]->Get(2), p);
}

// A rename never writes over the text it replaces: the new text goes to the end of the file and the
// member points at it before the old bytes are blanked, so a kill leaves the old text or the new one.
TEST_F(RegistryTest, RenamingAppendsTheNewTextBeforeBlankingTheOld) {
  TTextRegistry r;
  const std::int32_t p = r.AddText("medium");
  const std::int32_t offset = Record(r, p).TextOffset;
  EXPECT_EQ(r.RenameMember(p, "medium", false), 1) << "own text: nothing done, current index";

  EXPECT_EQ(r.RenameMember(p, "mini", false), 1);
  auto rtx = Bytes(RegFile("text.rtx"));
  EXPECT_EQ(Record(r, p).TextOffset, offset + 12);
  EXPECT_EQ(std::string(rtx.begin(), rtx.end()), std::string(12, '\x02') + std::string("mini\0\x01\0\0\0\x01", 10));

  r.AddText("zebra");
  EXPECT_EQ(r.RenameMember(p, "much longer", false), 1);
  EXPECT_EQ(Record(r, p).TextOffset, 12 + 10 + 11 + 1);
  EXPECT_EQ(NamesInOrder(r), (std::vector<std::string>{"much longer", "zebra"}));
  rtx = Bytes(RegFile("text.rtx"));
  EXPECT_TRUE(std::all_of(rtx.begin(), rtx.begin() + 22, [](std::uint8_t b) { return b == 2; }));

  SetAccessLevel(alLearnOnly);
  EXPECT_EQ(r.RenameMember(p, "no", false), 0);
}

TEST_F(RegistryTest, RenamingToAnExistingNameOffersTheMergeChoices) {
  struct Case {
    std::vector<int> choices;  // conflict box, then merge box
    std::string expected;      // what the renamed member's elements show
    int survivors;             // members in the name index afterwards
  };
  const std::vector<Case> cases = {
      {{1, 1}, "target", 1},   // merge, use previous: p forwards to q
      {{1, 0}, "target", 1},   // merge, use new: q forwards to p, p takes the name
      {{1, 2}, "", 2},         // cancel merger: a unique variant of the name
      {{2}, "", 2},            // a unique name automatically
      {{3}, "source", 2},      // quit
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.choices[0] * 10 + (c.choices.size() > 1 ? c.choices[1] : 0));
    std::filesystem::remove_all(link.basePath + "/registry");
    TTextRegistry r;
    const std::int32_t p = r.AddWideItem("source", 1);
    const std::int32_t q = r.AddWideItem("target", 2);
    (void)q;
    sink.AnswerInput("target");
    for (int choice : c.choices) sink.AnswerChoice(choice);
    r.AskRenameMember(p, true);
    std::string shown = Text(r, p);
    if (c.expected.empty()) {
      EXPECT_EQ(shown.rfind("target", 0), 0u);
      EXPECT_GT(shown.size(), 6u);
      EXPECT_EQ(shown.find_first_of("\\/:*?\"<>|"), std::string::npos);
    } else {
      EXPECT_EQ(shown, c.expected);
    }
    EXPECT_EQ(r.SubsetCount(0), c.survivors);
    if (c.survivors == 1) {
      std::int32_t s = p;
      std::string resolved;
      r.GetMemberText(s, resolved);
      EXPECT_EQ(r.GetUserCount(s), 2);
    }
  }
}

TEST_F(RegistryTest, UniqueNamesGainOnlyCharactersAllowedInFileNames) {
  TTextRegistry r;
  r.AddText("name");
  for (int i = 0; i < 200; ++i) {
    std::string n = "name";
    r.MakeNameUnique(n);
    ASSERT_EQ(n.size(), 5u);
    EXPECT_EQ(std::string("\\/:*?\"<>|").find(n[4]), std::string::npos) << n;
    EXPECT_GE(n[4], '!');
    EXPECT_LE(n[4], '~');
  }
}

TEST_F(RegistryTest, RenamingAForwardedMemberRenamesTheSurvivorOnce) {
  TTextRegistry r;
  const std::int32_t f = r.AddWideItem("old", 1);
  const std::int32_t t = r.AddWideItem("survivor", 2);
  ASSERT_EQ(r.Redirect(f, t), t);
  r.RenameMember(f, "renamed", false);
  EXPECT_EQ(NamesInOrder(r), (std::vector<std::string>{"renamed"}));
  EXPECT_EQ(Text(r, t), "renamed");
  EXPECT_EQ(Record(r, f).Redirected, 1);
}

TEST_F(RegistryTest, ATextReadWithItsRecordGivesTheRecordWhereAForwardingLeads) {
  TTextRegistry r;
  const std::int32_t f = r.AddWideItem("old", 1);
  const std::int32_t t = r.AddWideItem("survivor", 2);
  const std::int32_t own = r.AddWideItem("own", 3);
  ASSERT_EQ(r.Redirect(f, t), t);
  struct Case {
    const char* name;
    std::int32_t from, to;
    const char* text;
  };
  for (const Case& c : {Case{"a member of its own", own, own, "own"}, Case{"a forwarded member", f, t, "survivor"}}) {
    SCOPED_TRACE(c.name);
    std::int32_t p = c.from;
    std::string text = "left from before";
    TRegistryMember record;
    ASSERT_TRUE(r.ReadTextAndRecord(p, true, text, record));
    EXPECT_EQ(p, c.to);
    EXPECT_EQ(text, c.text);
    const TRegistryMember stored = Record(r, c.to);
    EXPECT_EQ(record.Redirected, 0);
    EXPECT_EQ(record.TextOffset, stored.TextOffset);
    EXPECT_EQ(record.TextLength, stored.TextLength);
  }
  std::int32_t beyond = r.HighestPosition + 5;
  std::string text = "left from before";
  TRegistryMember record;
  EXPECT_FALSE(r.ReadTextAndRecord(beyond, true, text, record));
  EXPECT_TRUE(text.empty());
}

TEST_F(RegistryTest, DeletingAsksAboutUsersAndKeepsTheirRecord) {
  TTextRegistry r;
  std::int32_t p = r.AddWideItem("used", 1);
  r.AddUser(p, 2);
  r.AddUser(p, 3);
  sink.Answer(mrNo);
  r.DeleteMember(p, true);
  ASSERT_FALSE(sink.shown.empty());
  EXPECT_EQ(sink.Last(), "Deleted member has 3 user(s)\r\nMember=used\r\nDelete anyway?");
  EXPECT_FALSE(r.IsDeletedMember(p));

  EXPECT_EQ(sink.shown.back().kind, TMsgDlgKind::YesNo) << "a plain Yes/No question";
  const TRegistryMember before = Record(r, p);
  sink.Answer(mrYes);
  r.DeleteMember(p, true);
  const TRegistryMember after = Record(r, p);
  EXPECT_TRUE(r.IsDeletedMember(p));
  EXPECT_EQ(after.TextOffset, 0);
  EXPECT_EQ(after.UserCount, 3);
  EXPECT_EQ(after.UserListHead, before.UserListHead);
  EXPECT_EQ(r.SubsetCount(0), 0);
  EXPECT_EQ(r.GetUserCount(p), 0) << "a deleted member reads as unused";
  const auto rtx = Bytes(RegFile("text.rtx"));
  EXPECT_TRUE(std::all_of(rtx.begin(), rtx.end(), [](std::uint8_t b) { return b == 2; }));
  // Renaming brings it back with the new text.
  EXPECT_EQ(r.RenameMember(p, "again", false), 1);
  EXPECT_EQ(Text(r, p), "again");
}

// A title takes the member that just took the same text without a search; a member deleted or renamed
// since is not taken.
TEST_F(RegistryTest, ATitleTakesTheMemberJustAddedOnlyWhileItHoldsTheText) {
  TTextRegistry r;
  const std::int32_t p = r.AddWideItem("Question 1", 8);
  r.AddWideItem("Answer 1", 8);
  EXPECT_EQ(r.StoreTitle(0, "Question 1", 8), p);
  EXPECT_EQ(r.GetUserCount(p), 2);
  EXPECT_EQ(r.HighestPosition, 2) << "no second member of the same text";

  const std::int32_t gone = r.AddWideItem("Question 2", 9);
  r.DeleteMember(gone, false);
  ASSERT_TRUE(r.IsDeletedMember(gone));
  const std::int32_t fresh = r.StoreTitle(0, "Question 2", 9);
  EXPECT_GT(fresh, 0);
  EXPECT_FALSE(r.IsDeletedMember(fresh));
  EXPECT_EQ(Text(r, fresh), "Question 2");
  EXPECT_EQ(r.GetUserCount(fresh), 1);

  const std::int32_t renamed = r.AddWideItem("Question 3", 10);
  r.RenameMember(renamed, "Question three", false);
  ASSERT_EQ(Text(r, renamed), "Question three");
  const std::int32_t third = r.StoreTitle(0, "Question 3", 10);
  EXPECT_NE(third, renamed);
  EXPECT_EQ(Text(r, third), "Question 3");
}

// An import taken back drops the members it added: its title must not reach for one of them.
TEST_F(RegistryTest, ATitleAfterTheAddedMembersWereTakenBackAddsItsTextAgain) {
  TTextRegistry r;
  r.AddWideItem("Kept", 7);
  // As an import does: its point with the name index on disk, then a member added and taken back.
  r.BeginBulkAdd();
  r.SaveAllSubsets();
  r.KeepPoint();
  ASSERT_EQ(r.AddWideItem("Imported question", 8), 2);
  r.RestorePoint();
  r.EndBulkAdd();
  ASSERT_EQ(r.HighestPosition, 1);
  sink.Clear();
  const std::int32_t p = r.StoreTitle(0, "Imported question", 8);
  EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
  ASSERT_GT(p, 0);
  EXPECT_EQ(Text(r, p), "Imported question");
  EXPECT_EQ(r.GetUserCount(p), 1);
}

TEST_F(RegistryTest, TitlesReuseMembersAndMoveTheirUse) {
  TTextRegistry r;
  const std::int32_t a = r.StoreTitle(0, "First", 7);
  const std::int32_t b = r.AddWideItem("Second", 8);
  EXPECT_EQ(r.StoreTitle(a, "Second", 7), b);
  EXPECT_EQ(r.GetUserCount(b), 2);
  EXPECT_TRUE(r.IsDeletedMember(a)) << "its last user left";
}

// A bulk add looks its texts up in memory and puts the new members into the name index together, in
// one merge, when the index is next used or saved: each text is one member, taken again by its repeats
// and by titles, and the index comes out in name order with every live member once.
TEST_F(RegistryTest, ABulkAddMergesItsNewNamesIntoTheIndexInOrder) {
  TTextRegistry r;
  for (const char* text : {"m", "Zeta", "alpha", "b"}) r.AddWideItem(text, 1);
  const std::vector<std::string> texts = {"b",  "B",   "q 10", "q 9", "alpha", "Alpha", "Ärger", "arg",
                                          "m2", "zz",  "Zeta", "q 1", "A",     "a",     "q 10",  "ärger",
                                          // Long names differing in case only, past their first 24 bytes,
                                          // or by a letter beyond ASCII.
                                          "Question number 10 of the set?", "question number 10 of the set?",
                                          "Question number 1?", "QUESTION NUMBER 1?", "Question number 9?",
                                          "Question number 10 of the set!", "Question number 1ä", "Question"};
  r.BeginBulkAdd();
  std::map<std::string, std::int32_t> taken;
  std::int32_t element = 10;
  for (const std::string& text : texts) {
    const std::int32_t p = r.AddWideItem(text, ++element);
    ASSERT_GT(p, 0) << text;
    const auto [it, added] = taken.emplace(text, p);
    EXPECT_EQ(it->second, p) << text << " is one member";
    EXPECT_EQ(r.StoreTitle(0, text, ++element), p) << "a title takes the member of its text";
  }
  EXPECT_EQ(r.SubsetIndex[0]->Count(), 4) << "the new members wait for one merge";
  r.SaveAllSubsets();
  r.EndBulkAdd();
  ASSERT_EQ(r.SubsetIndex[0]->Count(), r.HighestPosition);
  std::set<std::int32_t> listed;
  for (std::int32_t i = 1; i <= r.SubsetIndex[0]->Count(); ++i) {
    listed.insert(r.SubsetIndex[0]->Get(i));
    if (i > 1) {
      EXPECT_LT(CompareMemberNames(Text(r, r.SubsetIndex[0]->Get(i - 1)), Text(r, r.SubsetIndex[0]->Get(i))), 0)
          << "at " << i;
    }
  }
  EXPECT_EQ(listed.size(), std::size_t(r.HighestPosition));
  EXPECT_EQ(r.GetUserCount(taken["q 10"]), 4);
  EXPECT_EQ(r.GetUserCount(taken["b"]), 3) << "one user before the run, two in it";
  for (const auto& [text, p] : taken) {
    std::int32_t found = 0;
    EXPECT_TRUE(r.FindMemberPosition(text, found)) << text;
    EXPECT_EQ(found, p) << text;
  }
}

// Within a bulk add a member renamed, deleted or taken back is no longer found by its old text.
TEST_F(RegistryTest, ABulkAddLooksNoTextUpInAMemberChangedSince) {
  TTextRegistry r;
  r.AddWideItem("kept", 1);
  r.BeginBulkAdd();
  // Enough lookups that the whole registry is held in memory, then more.
  for (int i = 0; i < 40; ++i) r.AddWideItem("text " + std::to_string(i), 2);
  const std::int32_t renamed = r.AddWideItem("old name", 3);
  r.RenameMember(renamed, "new name", false);
  const std::int32_t again = r.AddWideItem("old name", 4);
  EXPECT_NE(again, renamed);
  EXPECT_EQ(Text(r, again), "old name");
  EXPECT_EQ(r.AddWideItem("new name", 5), renamed);
  r.DeleteMember(again, false);
  const std::int32_t third = r.AddWideItem("old name", 6);
  EXPECT_FALSE(r.IsDeletedMember(third));
  EXPECT_EQ(Text(r, third), "old name");
  // Taken back: the index read again as the point saved it, without the members added after it.
  r.SaveAllSubsets();
  r.KeepPoint();
  const std::int32_t late = r.AddWideItem("late text", 7);
  r.AddWideItem("text 3", 8);
  r.RestorePoint();
  ASSERT_LT(r.HighestPosition, late);
  const std::int32_t back = r.AddWideItem("late text", 9);
  EXPECT_EQ(Text(r, back), "late text");
  EXPECT_EQ(r.GetUserCount(back), 1);
  r.SaveAllSubsets();
  r.EndBulkAdd();
  std::int32_t found = 0;
  EXPECT_TRUE(r.FindMemberPosition("late text", found));
  EXPECT_EQ(found, back);
  EXPECT_TRUE(r.FindMemberPosition("text 39", found));
  EXPECT_EQ(r.SubsetIndex[0]->Count(), 44);
}

// The names a bulk add keeps back for one merge are in the index for every reader of it: each reader
// below meets "b" and "d", added in the run and not yet merged, where a search of the index would.
TEST_F(RegistryTest, ABulkAddsWaitingNamesAreInTheIndexForEachOfItsReaders) {
  const struct {
    const char* reader;
    std::function<void(TTextRegistry&, std::int32_t b, std::int32_t d)> read;
  } cases[] = {
      {"a search by name",
       [](TTextRegistry& r, std::int32_t, std::int32_t d) {
         std::int32_t found = 0;
         EXPECT_TRUE(r.FindMemberPosition("d", found));
         EXPECT_EQ(found, d);
       }},
      {"the place of a member", [](TTextRegistry& r, std::int32_t b, std::int32_t d) {
         EXPECT_EQ(r.GetMemberIndex(b), 2);
         EXPECT_EQ(r.GetMemberIndex(d), 4);
       }},
      {"the member at a place", [](TTextRegistry& r, std::int32_t, std::int32_t d) {
         EXPECT_EQ(r.GetSubsetPosition(4), d);
         EXPECT_EQ(r.SubsetCount(0), 5);
       }},
      {"a merge of two members", [this](TTextRegistry& r, std::int32_t, std::int32_t d) {
         EXPECT_GT(r.Redirect(d, 1), 0);
         EXPECT_EQ(NamesInOrder(r), (std::vector<std::string>{"a", "b", "c", "e"}));
       }},
      {"the check of the index", [](TTextRegistry& r, std::int32_t, std::int32_t) {
         EXPECT_FALSE(r.MendNameIndex()) << "it holds every live member";
       }},
      {"the run's end", [](TTextRegistry& r, std::int32_t, std::int32_t) {
         r.EndBulkAdd();
         EXPECT_EQ(r.SubsetIndex[0]->Count(), 5) << "read as the sort by title reads it";
         r.BeginBulkAdd();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reader);
    std::filesystem::remove_all(link.basePath + "/registry");
    {
      TTextRegistry r;
      for (const char* text : {"a", "c", "e"}) r.AddWideItem(text, 1);
      // The files held open across the run, as an outer scope holds them: its end closes none.
      bool opened = false;
      r.OpenFiles(opened);
      r.BeginBulkAdd();
      const std::int32_t b = r.AddWideItem("b", 2), d = r.AddWideItem("d", 3);
      ASSERT_EQ(r.SubsetIndex[0]->Count(), 3) << "the new names wait";
      sink.Clear();
      c.read(r, b, d);
      EXPECT_EQ(sink.Texts(), std::vector<std::string>{});
      r.EndBulkAdd();
      r.CloseFiles(opened);
    }
  }
}
