// Merging, forwarding chains and user lists.
#include <functional>
#include <utility>

#include "foundation/queue.h"
#include "registry_fixture.h"

namespace {
// Flattens the member's user list into a vector, so a test can compare order and repeats in one
// expectation. TQueue counts from 1, hence the loop from 1 through Count(). With duplicates false,
// a user holding several records appears once.
std::vector<std::int32_t> Users(TRegistry& r, std::int32_t p, bool duplicates = true) {
  TQueue q;
  r.GetUserList(p, q, duplicates, false);
  std::vector<std::int32_t> v;
  for (std::int32_t i = 1; i <= q.Count(); ++i) v.push_back(q.Get(i));
  return v;
}
}  // namespace

// Users 1 and 2 of the merged member join 3, 4 and 5 of the survivor, so the count becomes 5.
// Redirect returns the position where the forwarding ends, here t itself.
TEST_F(RegistryTest, MergingAddsTheUsersAfterTheSurvivorsOwn) {
  TTextRegistry r;
  std::int32_t f = r.AddWideItem("merged", 1);
  r.AddUser(f, 2);
  std::int32_t t = r.AddWideItem("survivor", 3);
  r.AddUser(t, 4);
  r.AddUser(t, 5);
  const auto rtxBefore = Bytes(RegFile("text.rtx"));
  EXPECT_EQ(r.Redirect(f, t), t);
  EXPECT_EQ(r.GetUserCount(t), 5);
  // Oldest first: the merged member's users, then the survivor's.
  EXPECT_EQ(Users(r, t), (std::vector<std::int32_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(NamesInOrder(r), (std::vector<std::string>{"survivor"}));
  EXPECT_EQ(Bytes(RegFile("text.rtx")), rtxBefore) << "the merged text stays in place";
  const TRegistryMember m = Record(r, f);
  // The whole record is compared: apart from the forwarding flag 1 and the target t, every field
  // must be zero. The text and the users no longer hang on this record, so they cannot be counted
  // twice.
  EXPECT_EQ(m, (TRegistryMember{0, 0, 1, t, 0, 0, 0, 0, 0}));
  std::int32_t p = f;
  EXPECT_EQ(Text(r, p), "survivor");
}

TEST_F(RegistryTest, MergingIntoAForwardedMemberReachesTheEndOfItsChain) {
  TTextRegistry r;
  const std::int32_t f = r.AddWideItem("f", 1);
  const std::int32_t t = r.AddWideItem("t", 2);
  const std::int32_t u = r.AddWideItem("u", 3);
  // t is forwarded before f is merged into it, so the next Redirect has to follow t to u and
  // return u, not t. The users of all three then add up to 3 at u.
  r.Redirect(t, u);
  link.debugging = true;
  sink.Clear();
  EXPECT_EQ(r.Redirect(f, t), u);
  // GetMemberText moves the position it is given to the survivor, so it gets a copy and f stays
  // usable for the check below.
  std::int32_t p = f;
  std::string text;
  r.GetMemberText(p, text);
  EXPECT_EQ(p, u);
  EXPECT_EQ(text, "u");
  EXPECT_EQ(r.GetUserCount(u), 3);
  bool opened = false;
  r.OpenFiles(opened);
  std::int32_t q = f;
  sink.Clear();
  // Called directly, the check needs the files opened around it. The 42 is the element reading the
  // member and appears in the report as the place of the reference.
  EXPECT_TRUE(r.CheckRedirection(q, 42));
  r.CloseFiles(opened);
  EXPECT_EQ(sink.Last(), "Redirected registry reference:\r\nFrom Member #" + std::to_string(f) +
                             "\r\nTo Member #" + std::to_string(u) + "\r\nAt: Element #42");
}

// A text read while a box is up (a window repainted behind it) stacks no report on that box.
TEST_F(RegistryTest, ARedirectionMetWhileABoxIsUpIsNotReported) {
  TTextRegistry r;
  const std::int32_t f = r.AddWideItem("f", 1);
  const std::int32_t t = r.AddWideItem("t", 2);
  ASSERT_EQ(r.Redirect(f, t), t);
  link.debugging = true;
  // Runs a read from inside Show, while the box still counts as being on screen. The base class
  // records the request first, so a wrongly stacked report would appear as a second text after "A
  // box".
  struct TReadingSink : ScriptedSink {
    std::function<void()> during;
    int Show(const TMessageRequest& request) override {
      const int answer = ScriptedSink::Show(request);
      // The callback is emptied before it is called, so a box shown by the read itself would not
      // start the read again.
      if (auto read = std::exchange(during, nullptr)) read();
      return answer;
    }
  } box;
  std::string text;
  box.during = [&] {
    std::int32_t p = f;
    r.GetMemberText(p, text);
  };
  ShowInformation("A box");
  EXPECT_EQ(text, "t");
  EXPECT_EQ(box.Texts(), std::vector<std::string>{"A box"});
  EXPECT_FALSE(MessageBoxOnScreen());
  // With no box up the same read is reported.
  std::int32_t p = f;
  r.GetMemberText(p, text);
  EXPECT_EQ(box.Texts().size(), 2u);
  EXPECT_EQ(box.Last().rfind("Redirected registry reference:", 0), 0u) << box.Last();
}

// Redirect answers 0 when the target resolves to the member being merged. After a is forwarded to
// b, merging b into a follows a back to b, which is b into itself; b must stay an ordinary, listed
// member.
TEST_F(RegistryTest, MergingIntoItselfOrBackIsRefused) {
  TTextRegistry r;
  const std::int32_t a = r.AddWideItem("a", 1);
  const std::int32_t b = r.AddWideItem("b", 2);
  sink.Clear();
  EXPECT_EQ(r.Redirect(a, a), 0);
  EXPECT_EQ(r.Redirect(a, b), b);
  EXPECT_EQ(r.Redirect(b, a), 0) << "a leads back to b";
  EXPECT_EQ(Record(r, b).Redirected, 0);
  EXPECT_EQ(NamesInOrder(r), (std::vector<std::string>{"b"}));
}

TEST_F(RegistryTest, CircularChainsAreReportedAndResolveToNothing) {
  TTextRegistry r;
  const std::int32_t a = r.AddText("a");
  const std::int32_t b = r.AddText("b");
  // SetRedirection writes the forwarding without the loop check that makes Redirect refuse, which
  // is the way to build a to b to a here.
  r.SetRedirection(a, b, 1);
  r.SetRedirection(b, a, 1);
  sink.Clear();
  std::int32_t p = a;
  bool opened = false;
  r.OpenFiles(opened);
  EXPECT_FALSE(r.CheckRedirection(p, 0));
  r.CloseFiles(opened);
  // On a loop the position is left as it was passed in, so the caller must go by the false result
  // and not by p.
  EXPECT_EQ(p, a);
  EXPECT_EQ(sink.Last(), "Circular registry redirection\r\nPosition: " + std::to_string(a) + "\r\nRedirection: " +
                             std::to_string(a));
}

// One user comes from AddWideItem and 519 from the loop, giving a count of 520, but just the
// oldest 499 have list records. Count and list length may therefore differ, and code must not
// derive one from the other.
TEST_F(RegistryTest, UsersBeyondTheListingLimitAreOnlyCounted) {
  TTextRegistry r;
  std::int32_t p = r.AddWideItem("popular", 1);
  for (std::int32_t e = 2; e <= 520; ++e) r.AddUser(p, e);
  EXPECT_EQ(r.GetUserCount(p), 520);
  const auto listed = Users(r, p);
  ASSERT_EQ(listed.size(), 499u);
  EXPECT_EQ(listed.front(), 1);
  EXPECT_EQ(listed.back(), 499);
  r.RemoveUser(p, 510);  // not listed: only the count drops
  EXPECT_EQ(r.GetUserCount(p), 519);
  EXPECT_EQ(Users(r, p).size(), 499u);
  // AddUser counts element 0 as a use, unlike AddWideItem, which takes 0 to mean that there is no
  // user.
  r.AddUser(p, 0);
  EXPECT_EQ(r.GetUserCount(p), 520);
}

// Oldest record first; listed once, a user stands where its oldest record does (not its newest).
TEST_F(RegistryTest, AUserListedOnceStandsWhereItsOldestRecordStands) {
  TTextRegistry r;
  std::int32_t p = r.AddWideItem("x", 1);
  for (const std::int32_t e : {2, 1, 3, 2}) r.AddUser(p, e);
  EXPECT_EQ(Users(r, p), (std::vector<std::int32_t>{1, 2, 1, 3, 2}));
  EXPECT_EQ(Users(r, p, false), (std::vector<std::int32_t>{1, 2, 3}));
}

// The records stand as 7, 8, 7, 9 from oldest to newest. The first removal of 7 takes the later
// one and leaves 7, 8, 9; the second leaves 8, 9.
TEST_F(RegistryTest, RemovingUsersUnlinksTheNewestRecordFirst) {
  TTextRegistry r;
  std::int32_t p = r.AddWideItem("x", 7);
  r.AddUser(p, 8);
  r.AddUser(p, 7);
  r.AddUser(p, 9);
  r.RemoveUser(p, 7);
  EXPECT_EQ(Users(r, p), (std::vector<std::int32_t>{7, 8, 9}));
  r.RemoveUser(p, 7);
  EXPECT_EQ(Users(r, p), (std::vector<std::int32_t>{8, 9}));
  EXPECT_EQ(r.GetUserCount(p), 2);
  bool single = false;
  // GetFirstUser starts from the newest record, the opposite end from the listing, so it gives 9
  // and not 8. The flag is false because two users remain.
  EXPECT_EQ(r.GetFirstUser(p, single), 9);
  EXPECT_FALSE(single);
  // Element 9 is marked deleted on the link only; its record stays in the user list, and
  // GetFirstUser passes over it to 8.
  link.deletedElements.insert(9);
  EXPECT_EQ(r.GetFirstUser(p, single), 8);
}

TEST_F(RegistryTest, CountOperationsOnDeletedMembersWarnAndChangeNothing) {
  TTextRegistry r;
  std::int32_t p = r.AddText("gone");
  r.AddText("stay");
  r.DeleteMember(p, false);
  sink.Clear();
  // AddUser sets the position to 0 when the member is deleted, so a copy is passed and p is kept
  // for the expected message and the record check.
  std::int32_t q = p;
  r.AddUser(q, 5);
  EXPECT_EQ(q, 0);
  EXPECT_EQ(sink.Last(), "Warning! Element count operation on a deleted registry member\r\n   Registry: text\r\n   "
                         "Posit: " + std::to_string(p) + "\r\n   Used by: Element #5");
  EXPECT_EQ(Record(r, p).UserCount, 0);
}

// An image member asks before it goes with its last user, and answering No keeps it with no users,
// ready to take one again. A template member stays even when unused, and a further removal leaves
// its count at 0 instead of going below.
TEST_F(RegistryTest, LastUserLeavingDeletesByKind) {
  TImageRegistry images;
  std::int32_t img = images.AddWideItem("picture", 3);
  sink.Answer(mrNo);
  images.RemoveUser(img, 3);
  EXPECT_EQ(sink.Last(), "Remove unused member from image registry?\r\nMember=picture");
  EXPECT_FALSE(images.IsDeletedMember(img));
  images.AddUser(img, 3);
  // With this set, the last user's leaving deletes the image member although no Yes has been
  // scripted.
  SilentRegistryChanges = true;
  images.RemoveUser(img, 3);
  EXPECT_TRUE(images.IsDeletedMember(img));

  TTemplateRegistry templates;
  std::int32_t t = templates.AddWideItem("Item", 1);
  templates.RemoveUser(t, 1);
  EXPECT_FALSE(templates.IsDeletedMember(t));
  EXPECT_EQ(templates.GetUserCount(t), 0);
  templates.RemoveUser(t, 1);
  EXPECT_EQ(templates.GetUserCount(t), 0);
}

TEST_F(RegistryTest, BatchRemovalKeepsTheRestListed) {
  TTextRegistry r;
  std::int32_t p = r.AddText("shared");
  TQueue all;
  for (std::int32_t e = 1; e <= 10; ++e) all.Add(e, true);
  // The third argument is the number of uses to count, passed separately from the queue of users
  // to list. Here they agree: 10 added, then 3 removed, leaves 7.
  r.AddUsers(p, all, 10);
  EXPECT_EQ(r.GetUserCount(p), 10);
  TQueue some;
  for (std::int32_t e : {2, 5, 9}) some.Add(e, true);
  r.RemoveUsers(p, some, 3);
  EXPECT_EQ(r.GetUserCount(p), 7);
  EXPECT_EQ(Users(r, p, false), (std::vector<std::int32_t>{1, 3, 4, 6, 7, 8, 10}));
  // Uses that the queue does not list are counted too.
  TQueue one;
  one.Add(11, true);
  // One listed user with 4 uses raises the count from 7 to 11.
  r.AddUsers(p, one, 4);
  EXPECT_EQ(r.GetUserCount(p), 11);
}

// A batch whose registry cannot be opened is reported with the user it was adding.
TEST_F(RegistryTest, ABatchThatCannotOpenItsFilesNamesItsUser) {
  TTextRegistry r;
  std::int32_t p = r.AddText("shared");
  std::filesystem::remove(RegFile("text.mem"));
  // A directory under the file's own name makes opening it fail. It is put there after AddText, so
  // p is already a valid position.
  std::filesystem::create_directory(RegFile("text.mem"));
  sink.Clear();
  TQueue users;
  users.Add(7, true);
  users.Add(8, true);
  r.AddUsers(p, users, 2);
  const std::string expected = "Cannot add member user 7 at position " + std::to_string(p) + "\r\n";
  // Only the start of the message is compared, since more text may follow it. User 7 is named
  // because it is the first in the queue.
  EXPECT_EQ(sink.Last().rfind(expected, 0), 0u) << ::testing::PrintToString(sink.Texts());
}
