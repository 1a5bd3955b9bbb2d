// The registry rebuild of the repair on real collections: every intact member keeps its position, text
// and users, damaged registries and component files come back usable, and a repair that cannot finish
// leaves the registries and the component file as they were.
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <span>

#include "support/read_calls.h"
#include "support/rtf_member.h"
#include "support/write_trap.h"
#include "collection/repair_fixture.h"
#include "collection/element_file_scope.h"
#include "components/component_data.h"
#include "components/naming.h"
#include "registries/category_tasklist.h"
#include "registries/references.h"

namespace {

class RepairRegistriesTest : public RepairTest {
public:
  // The root, one folder (with a comment, so that it is not dismissed as empty) and six items with
  // question and answer texts; the first three memorized.
  void BuildItems() {
    Open();
    folder = db.AddElement(0, 1, ElementType::Topic, 2);
    db.PendingQueue->Add(folder, false);
    db.AddComment(folder, "Folder of the items");
    for (int i = 0; i < 6; ++i) {
      const std::int32_t e = db.AddElement(0, folder, ElementType::Item, 2);
      items.push_back(e);
      db.PendingQueue->Add(e, false);
      TItemTexts texts;
      texts.Question = "Question " + std::to_string(i);
      texts.Answers[0] = "Answer " + std::to_string(i);
      db.LoadImportedComponentData(e, texts);
      db.SetElementTitle(e, "Title " + std::to_string(i));
      if (i < 3) {
        ASSERT_TRUE(db.CommitElement(e, 4, true));
        memorized.push_back(e);
      }
    }
    db.CloseCollection();
    sink.Clear();
  }

  std::string RepairRegistries(bool lexicon = false) {
    PresetRepairOptions(0);
    RepairOptions.Registries = true;
    RepairOptions.Lexicon = lexicon;
    return Repair();
  }

  std::pair<std::string, std::string> Texts(std::int32_t e) {
    std::string q, a;
    db.GetQuestionAnswerTexts(e, q, a);
    return {q, a};
  }
  std::int32_t TextMember(const std::string& text) {
    std::int32_t p = 0;
    return db.TextRegistry->FindMemberPosition(text, p) ? p : 0;
  }
  std::vector<std::int32_t> Users(TRegistry& r, std::int32_t member) {
    TQueue q;
    r.GetUsers(member, q, false);
    std::vector<std::int32_t> v;
    for (std::int32_t i = 1; i <= q.Count(); ++i) v.push_back(q.Get(i));
    std::sort(v.begin(), v.end());
    return v;
  }
  std::string Registry(const std::string& name) { return File("\\registry\\" + name); }
  // A pending topic in the folder whose two components show the two text members; 0 when it was not saved.
  std::int32_t TopicShowing(std::uint8_t firstType, std::int32_t first, std::uint8_t secondType, std::int32_t second) {
    const std::int32_t topic = db.AddElement(0, folder, ElementType::Topic, 2);
    db.PendingQueue->Add(topic, false);
    TComponentData set(&db);
    set.ElementNo = topic;
    if (!set.AddComponent(1, firstType) || !set.AddComponent(2, secondType)) return 0;
    set.SetTextItem(1, first, false);
    set.SetTextItem(2, second, false);
    return set.Save(topic) ? topic : 0;
  }

  // Every item shows its texts and is a user of its question, answer and title members.
  void ExpectItemsIntact(const std::set<int>& lost = {}) {
    for (int i = 0; i < int(items.size()); ++i) {
      if (lost.count(i)) continue;
      const std::string q = "Question " + std::to_string(i), a = "Answer " + std::to_string(i);
      EXPECT_EQ(Texts(items[std::size_t(i)]), std::make_pair(q, a)) << "item " << i;
      for (const std::string& text : {q, a, "Title " + std::to_string(i)}) {
        const std::int32_t m = TextMember(text);
        ASSERT_NE(m, 0) << text;
        EXPECT_EQ(Users(*db.TextRegistry, m), std::vector<std::int32_t>{items[std::size_t(i)]}) << text;
      }
    }
  }

  // The repair with RepairOptions snapshotted before each of its writes and renames in the registry
  // folder, and after the last; then, for each snapshot, the collection as a kill there left it is opened
  // and checked. Returns the repair's report.
  std::string RepairKilledAtEveryWrite(const std::function<void()>& check) {
    const std::string snaps = dir.File("snaps");
    const auto save = [&](const std::string& to) {
      fs::create_directories(to);
      fs::copy_file(path, to + "/C.Kno", fs::copy_options::overwrite_existing);
      fs::copy(base, to + "/C", fs::copy_options::recursive);
    };
    Open();
    WriteTrap().Arm(0, 0, fs::canonical(Registry("")).string());
    WriteTrap().beforeWrite = [&](long n) { save(snaps + "/" + std::to_string(n)); };
    const std::string report = Repair();
    const long total = WriteTrap().count;
    WriteTrap().Disarm();
    EXPECT_GT(total, 3);
    db.CloseCollection();
    save(snaps + "/" + std::to_string(total + 1));
    std::size_t changed = 0;
    for (const auto& entry : fs::directory_iterator(Registry("")))
      changed += FileBytes(snaps + "/1/C/registry/" + entry.path().filename().string()) != FileBytes(entry.path());
    EXPECT_GT(changed, 0u) << "the repair changed nothing";
    for (long k = 1; k <= total + 1 && !HasFailure(); ++k) {
      SCOPED_TRACE("killed before write " + std::to_string(k) + " of " + std::to_string(total));
      fs::remove_all(base);
      const std::string from = snaps + "/" + std::to_string(k);
      fs::copy_file(from + "/C.Kno", path, fs::copy_options::overwrite_existing);
      fs::copy(from + "/C", base, fs::copy_options::recursive);
      sink.Clear();
      Open();
      EXPECT_TRUE(sink.Texts(TMsgDlgKind::Error).empty()) << ::testing::PrintToString(sink.Texts());
      check();
      db.CloseCollection();
    }
    return report;
  }
  // Each live member of the registry is listed once in its name index.
  void ExpectNameIndexWhole(TRegistry& r) {
    std::int32_t live = 0;
    for (std::int32_t p = 1; p <= r.HighestPosition; ++p)
      if (!r.IsDeletedMember(p)) ++live;
    EXPECT_EQ(r.SubsetCount(0), live) << r.Name;
  }

  std::int32_t folder = 0;
};

TEST_F(RepairRegistriesTest, AConsistentCollectionKeepsEveryMemberAndASecondRepairFindsNothing) {
  BuildItems();
  Open();
  const std::int32_t texts = db.TextRegistry->HighestPosition;
  db.CloseCollection();
  const auto components = FileBytes(File("\\info\\compon.dat"));
  std::string report = RepairRegistries();
  EXPECT_NE(report.find("Rebuilding text registry"), std::string::npos) << report;
  EXPECT_NE(report.find("Registering components"), std::string::npos) << report;
  EXPECT_NE(report.find("Verifying text registry"), std::string::npos) << report;
  EXPECT_EQ(report.find("ERROR #"), std::string::npos) << report;
  EXPECT_EQ(db.TextRegistry->HighestPosition, texts);
  ExpectItemsIntact();
  ExpectConsistent();
  // The component file is written afresh, compacted; no replacement file is left behind.
  EXPECT_LE(FileBytes(File("\\info\\compon.dat")).size(), components.size());
  EXPECT_FALSE(fs::exists(File("\\info\\newcomp.dat")));
  for (const auto& entry : fs::directory_iterator(File("\\registry")))
    EXPECT_NE(entry.path().filename().string()[0], 'R') << entry.path();
  report = RepairRegistries();
  EXPECT_NE(report.find(kNoErrors), std::string::npos) << report;
  ExpectItemsIntact();
  // The items learn on.
  EXPECT_TRUE(db.CommitElement(items[4], 4, true));
}

// Over a consistent collection the rebuild writes every registry file, the component file and the
// element records byte for byte as they were: names that sort by case and beyond ASCII included.
TEST_F(RepairRegistriesTest, ARepairOfAConsistentCollectionRewritesItsFilesByteForByte) {
  BuildItems();
  Open();
  for (const char* text : {"zebra", "Zebra", "\xC3\xA9t\xC3\xA9", "Etage", "\xC3\x89t\xC3\xA9", "\xF0\x9F\x99\x82 smile"}) {
    const std::int32_t e = db.AddElement(0, folder, ElementType::Item, 2);
    db.PendingQueue->Add(e, false);
    TItemTexts texts;
    texts.Question = text;
    texts.Answers[0] = std::string(text) + " answer";
    db.LoadImportedComponentData(e, texts);
  }
  db.CloseCollection();
  RepairRegistries();
  db.CloseCollection();
  std::map<std::string, std::vector<std::uint8_t>> files;
  for (const auto& entry : fs::directory_iterator(File("\\registry")))
    files[entry.path().string()] = FileBytes(entry.path().string());
  for (const char* name : {"compon.dat", "elinfo.dat", "contents.dat"})
    files[File(std::string("\\info\\") + name)] = {};
  for (auto& [name, bytes] : files) bytes = FileBytes(name);
  const std::string report = RepairRegistries();
  EXPECT_NE(report.find(kNoErrors), std::string::npos) << report;
  db.CloseCollection();
  for (const auto& [name, bytes] : files) EXPECT_EQ(FileBytes(name), bytes) << name;
}

// Each case damages the closed collection's registries or component file; every intact member keeps
// its text and users afterwards, and a second repair finds nothing.
struct TRegistryDamage {
  const char* name;
  std::function<void(RepairRegistriesTest&)> damage;
  const char* reported;  // a line the first report holds ("" none)
  std::set<int> lost;    // items whose texts the damage took
};

std::vector<TRegistryDamage> RegistryDamages() {
  return {
      {"user list file missing", [](RepairRegistriesTest& t) { fs::remove(t.Registry("text.lst")); },
       "Wrong length of registry reference list for Text #", {}},
      // The same number of users, one of them another element.
      {"user list naming another element",
       [](RepairRegistriesTest& t) {
         auto bytes = FileBytes(t.Registry("text.lst"));
         ASSERT_GE(bytes.size(), kRegistryUserSize);
         for (std::size_t k = 0; k < 4; ++k) bytes[k] = std::uint8_t(std::uint32_t(t.folder) >> (8 * k));
         WriteBytes(t.Registry("text.lst"), bytes);
       },
       "Missing reference to ", {}},
      {"name index cut short", [](RepairRegistriesTest& t) { fs::resize_file(t.Registry("text.ptr"), 5); },
       "The name index of the text registry was rebuilt", {}},
      // The rebuild takes a sound index's order as it stands: an index out of order or listing a member
      // twice is not sound.
      {"name index out of order",
       [](RepairRegistriesTest& t) {
         auto bytes = FileBytes(t.Registry("text.ptr"));
         ASSERT_GE(bytes.size(), 8u);
         std::swap_ranges(bytes.begin(), bytes.begin() + 4, bytes.begin() + 4);
         WriteBytes(t.Registry("text.ptr"), bytes);
       },
       "", {}},
      {"name index listing a member twice",
       [](RepairRegistriesTest& t) {
         auto bytes = FileBytes(t.Registry("text.ptr"));
         ASSERT_GE(bytes.size(), 8u);
         std::copy(bytes.begin(), bytes.begin() + 4, bytes.begin() + 4);
         WriteBytes(t.Registry("text.ptr"), bytes);
       },
       "", {}},
      {"text file cut in the last text",
       [](RepairRegistriesTest& t) {
         const auto size = fs::file_size(t.Registry("text.rtx"));
         fs::resize_file(t.Registry("text.rtx"), size - 9);
       },
       "", {5}},
      {"member file cut at an odd size",
       [](RepairRegistriesTest& t) {
         const auto size = fs::file_size(t.Registry("text.mem"));
         fs::resize_file(t.Registry("text.mem"), size - 17);
       },
       "", {5}},
      {"user counts wrong",
       [](RepairRegistriesTest& t) {
         auto bytes = FileBytes(t.Registry("text.mem"));
         for (std::size_t at = 0; at + kRegistryMemberSize <= bytes.size(); at += kRegistryMemberSize) bytes[at] += 7;
         WriteBytes(t.Registry("text.mem"), bytes);
       },
       "Wrong reference count for ", {}},
      {"component pointing at a member that does not exist",
       [](RepairRegistriesTest& t) {
         t.Open();
         TComponentData set(&t.db);
         ASSERT_TRUE(set.Load(t.items[5]));
         set.SetTextItem(1, 9999, false);
         set.SetModified(true);
         ASSERT_TRUE(set.Save(t.items[5]));
         t.db.CloseCollection();
       },
       "", {5}},
      {"component file cut in a block",
       [](RepairRegistriesTest& t) {
         const auto size = fs::file_size(t.File("\\info\\compon.dat"));
         fs::resize_file(t.File("\\info\\compon.dat"), size - 3);
       },
       "", {5}},
  };
}

class RepairRegistryDamageTest : public RepairRegistriesTest, public ::testing::WithParamInterface<int> {};

TEST_P(RepairRegistryDamageTest, IntactMembersSurviveAndASecondRepairFindsNothing) {
  const TRegistryDamage damage = RegistryDamages()[std::size_t(GetParam())];
  SCOPED_TRACE(damage.name);
  BuildItems();
  damage.damage(*this);
  sink.Clear();
  const std::string first = RepairRegistries();
  if (*damage.reported) { EXPECT_NE(first.find(damage.reported), std::string::npos) << first; }
  ExpectItemsIntact(damage.lost);
  ExpectConsistent();
  const std::string second = RepairRegistries();
  EXPECT_EQ(second.find("ERROR #"), std::string::npos) << second;
  ExpectItemsIntact(damage.lost);
  EXPECT_TRUE(db.CommitElement(items[4], 4, true));
}

INSTANTIATE_TEST_SUITE_P(Cases, RepairRegistryDamageTest, ::testing::Range(0, int(RegistryDamages().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                           std::string n = RegistryDamages()[std::size_t(info.param)].name;
                           for (char& c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

// A collection grown as a user's: the items were titled first and later took the same texts as their
// questions, so each title's user list runs from the end of the user file back to its start. The
// comparison follows such lists wherever their records lie: those that agree report nothing, and the one
// whose records were made to name the folder is reported.
TEST_F(RepairRegistriesTest, UserListsWhoseRecordsLieFarApartAreComparedWhole) {
  constexpr int kItems = 40, kDamaged = 7;
  Open();
  folder = db.AddElement(0, 1, ElementType::Topic, 2);
  db.PendingQueue->Add(folder, false);
  db.AddComment(folder, "Folder of the items");
  const auto text = [](int i) { return "Shared text " + std::to_string(i); };
  for (int i = 0; i < kItems; ++i) {
    const std::int32_t e = db.AddElement(0, folder, ElementType::Item, 2);
    items.push_back(e);
    db.PendingQueue->Add(e, false);
    db.SetElementTitle(e, text(i));
  }
  for (int i = 0; i < kItems; ++i) {
    TItemTexts texts;
    texts.Question = text(i);
    texts.Answers[0] = "Answer " + std::to_string(i);
    db.LoadImportedComponentData(items[std::size_t(i)], texts);
  }
  std::vector<std::int32_t> members;
  for (int i = 0; i < kItems; ++i) members.push_back(TextMember(text(i)));
  db.CloseCollection();
  auto users = FileBytes(Registry("text.lst"));
  const auto mems = FileBytes(Registry("text.mem"));
  const auto record = [&](std::int32_t link) {
    return DecodeRegistryUser(std::span<const std::uint8_t, kRegistryUserSize>(
        users.data() + std::size_t(link - 1) * kRegistryUserSize, kRegistryUserSize));
  };
  std::vector<std::int32_t> damagedLinks;
  for (int i = 0; i < kItems; ++i) {
    const TRegistryMember m = DecodeRegistryMember(std::span<const std::uint8_t, kRegistryMemberSize>(
        mems.data() + std::size_t(members[std::size_t(i)] - 1) * kRegistryMemberSize, kRegistryMemberSize));
    ASSERT_EQ(m.UserCount, 2) << i;
    const TRegistryUser newest = record(m.UserListHead), oldest = record(newest.Previous);
    // The question's record lies behind every title's, the title's among them.
    EXPECT_GT(m.UserListHead, kItems) << i;
    EXPECT_LE(newest.Previous, kItems + 1) << i;
    EXPECT_EQ(newest.Element, items[std::size_t(i)]);
    EXPECT_EQ(oldest.Element, items[std::size_t(i)]);
    if (i == kDamaged) damagedLinks = {m.UserListHead, newest.Previous};
  }
  for (const std::int32_t link : damagedLinks)
    for (std::size_t k = 0; k < 4; ++k)
      users[std::size_t(link - 1) * kRegistryUserSize + k] = std::uint8_t(std::uint32_t(folder) >> (8 * k));
  WriteBytes(Registry("text.lst"), users);

  const std::string report = RepairRegistries();
  EXPECT_NE(report.find("Missing reference to "), std::string::npos) << report;
  EXPECT_NE(report.find("on registry list for Text #" + std::to_string(members[kDamaged]) + ": \"" + text(kDamaged) + "\""),
            std::string::npos)
      << report;
  for (int i = 0; i < kItems; ++i) {
    if (i != kDamaged) EXPECT_EQ(report.find("\"" + text(i) + "\""), std::string::npos) << i << report;
    EXPECT_EQ(Users(*db.TextRegistry, members[std::size_t(i)]), std::vector<std::int32_t>{items[std::size_t(i)]}) << i;
  }
  const std::string second = RepairRegistries();
  EXPECT_NE(second.find(kNoErrors), std::string::npos) << second;
}

TEST_F(RepairRegistriesTest, DuplicateTextsBothKeepTheirPositionsTheLaterMarked) {
  BuildItems();
  Open();
  // A second member with the text of question 1, used by item 2's question component.
  const std::int32_t first = TextMember("Question 1");
  std::int32_t second = 0;
  {
    TRegistry& texts = *db.TextRegistry;
    std::int32_t index = 0;
    texts.FindMember("Question 1", index);
    second = texts.AddItem(index, "Question 1", 0);
    ASSERT_GT(second, first);
    TComponentData set(&db);
    ASSERT_TRUE(set.Load(items[2]));
    set.SetTextItem(1, second, false);
    set.SetModified(true);
    ASSERT_TRUE(set.Save(items[2]));
  }
  db.CloseCollection();
  const std::string report = RepairRegistries();
  EXPECT_NE(report.find("Duplicate member name: \"Question 1\"\r\n   Members #" + std::to_string(second) + " and #" +
                        std::to_string(first)),
            std::string::npos)
      << report;
  std::string text;
  std::int32_t p = first;
  db.TextRegistry->GetMemberText(p, text);
  EXPECT_EQ(text, "Question 1");
  p = second;
  db.TextRegistry->GetMemberText(p, text);
  EXPECT_EQ(text, "!Question 1");
  EXPECT_EQ(Texts(items[2]).first, "!Question 1");
  EXPECT_EQ(Users(*db.TextRegistry, second), std::vector<std::int32_t>{items[2]});
}

TEST_F(RepairRegistriesTest, AMergedMemberForwardsStraightToItsTargetAfterTheRebuild) {
  BuildItems();
  Open();
  const std::int32_t from = TextMember("Answer 3"), to = TextMember("Answer 4");
  ASSERT_EQ(db.TextRegistry->Redirect(from, to), to);
  db.CloseCollection();
  RepairRegistries();
  TRegistryMember record;
  {
    TRegistryFilesScope files(db.TextRegistry.get());
    db.TextRegistry->ReadMember(from, record);
  }
  EXPECT_EQ(record.TextOffset, 0);
  EXPECT_NE(record.Redirected, 0);
  EXPECT_EQ(record.RedirectTo, to);
  EXPECT_EQ(Texts(items[3]).second, "Answer 4");
  EXPECT_EQ(Users(*db.TextRegistry, to), (std::vector<std::int32_t>{items[3], items[4]}));
  // A second rebuild keeps the forwarding.
  RepairRegistries();
  EXPECT_EQ(Texts(items[3]).second, "Answer 4");
}

// A redirection that leads to no member (the member itself, a circle, a position outside the members) is
// told once by the opening with the repair offered, and declined, nothing is written and reads say nothing
// more; either repair takes the redirection away and keeps the member's own intact text, after which
// openings and reads are silent.
TEST_F(RepairRegistriesTest, ARedirectionLeadingToNoMemberIsToldOnceAndRepairedKeepingTheOwnText) {
  struct TMisdirection {
    const char* name;
    // (0: the member of "Question 0", 1: that of "Question 1"; the target, kFirst and kSecond for those two)
    std::vector<std::pair<int, std::int32_t>> redirect;
  };
  constexpr std::int32_t kFirst = std::numeric_limits<std::int32_t>::min(), kSecond = kFirst + 1;
  const std::vector<TMisdirection> cases = {
      {"to itself", {{0, kFirst}}},
      {"in a circle", {{0, kSecond}, {1, kFirst}}},
      {"past the members", {{0, 70000}}},
      {"negative", {{0, -3}}},
  };
  for (const bool fullRepair : {false, true})
    for (const TMisdirection& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (fullRepair ? ", full repair" : ", repair of the opening"));
      if (db.IsOpen) db.CloseCollection();
      if (!base.empty()) fs::remove_all(base);
      fs::remove(path);
      items.clear();
      memorized.clear();
      BuildItems();
      Open();
      const std::int32_t own[2] = {TextMember("Question 0"), TextMember("Question 1")};
      db.CloseCollection();
      auto bytes = FileBytes(Registry("text.mem"));
      for (const auto& [which, to] : c.redirect) {
        const std::size_t at = std::size_t(own[which] - 1) * kRegistryMemberSize;
        TRegistryMember m = DecodeRegistryMember(std::span<const std::uint8_t, kRegistryMemberSize>(bytes.data() + at, kRegistryMemberSize));
        m.Redirected = 1;
        m.RedirectTo = to == kFirst ? own[0] : to == kSecond ? own[1] : to;
        std::array<std::uint8_t, kRegistryMemberSize> record{};
        EncodeRegistryMember(m, record);
        std::copy(record.begin(), record.end(), bytes.begin() + std::ptrdiff_t(at));
      }
      WriteBytes(Registry("text.mem"), bytes);
      std::map<std::string, std::vector<std::uint8_t>> before;
      for (const auto& entry : fs::directory_iterator(Registry(""))) before[entry.path().string()] = FileBytes(entry.path());

      sink.Clear();
      sink.Answer(mrNo);
      Open();
      EXPECT_EQ(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
      EXPECT_NE(sink.Last().find("lead to no member"), std::string::npos) << sink.Last();
      sink.Clear();
      for (int round = 0; round < 2; ++round)
        for (const std::int32_t e : items) Texts(e);
      EXPECT_LE(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
      EXPECT_EQ(Texts(items[0]).first, "Question 0");
      db.CloseCollection();
      for (const auto& [file, was] : before) EXPECT_EQ(FileBytes(file), was) << file;

      sink.Clear();
      if (fullRepair) {
        RepairRegistries();
        db.CloseCollection();
      } else {
        sink.Answer(mrYes);
        Open();
        db.CloseCollection();
      }
      sink.Clear();
      Open();
      for (int i = 0; i < int(items.size()); ++i)
        EXPECT_EQ(Texts(items[std::size_t(i)]).first, "Question " + std::to_string(i));
      EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
      db.CloseCollection();
    }
}

TEST_F(RepairRegistriesTest, AnEmptyElementIsDismissedUnlessItHasAComment) {
  BuildItems();
  Open();
  const std::int32_t empty = db.AddElement(0, folder, ElementType::Topic, 2);
  db.PendingQueue->Add(empty, false);
  // A topic without components or a comment that holds a child is empty too; the child stays under it.
  const std::int32_t holder = db.AddElement(0, 1, ElementType::Topic, 2);
  db.PendingQueue->Add(holder, false);
  const std::int32_t child = db.AddElement(0, holder, ElementType::Item, 2);
  db.PendingQueue->Add(child, false);
  TItemTexts texts;
  texts.Question = "Held question";
  texts.Answers[0] = "Held answer";
  db.LoadImportedComponentData(child, texts);
  db.CloseCollection();
  const std::string report = RepairRegistries();
  TElementInfo r;
  db.ReadElementInfo(empty, r);
  EXPECT_EQ(r.Status, ElementStatus::Dismissed);
  db.ReadElementInfo(holder, r);
  EXPECT_EQ(r.Status, ElementStatus::Dismissed) << report;
  EXPECT_FALSE(db.PendingQueue->Contains(holder));
  EXPECT_EQ(db.Parent(child), holder);
  db.ReadElementInfo(child, r);
  EXPECT_EQ(r.Status, ElementStatus::Pending);
  EXPECT_NE(report.find("Warning! Dismissing empty element:"), std::string::npos) << report;
  EXPECT_NE(report.find("empty elements found"), std::string::npos) << report;
  TElementInfo f;
  db.ReadElementInfo(folder, f);
  EXPECT_NE(f.Status, ElementStatus::Dismissed);
}

TEST_F(RepairRegistriesTest, AFailedRegistrationLeavesRegistriesComponentsAndRecordsAsTheyWere) {
  BuildItems();
  // The new component file cannot be written.
  fs::create_directories(File("\\info\\newcomp.dat\\x"));
  const auto components = FileBytes(File("\\info\\compon.dat"));
  const auto records = FileBytes(File("\\info\\elinfo.dat"));
  const auto members = FileBytes(Registry("text.mem"));
  const auto users = FileBytes(Registry("text.lst"));
  const std::string report = RepairRegistries();
  EXPECT_EQ(FileBytes(File("\\info\\compon.dat")), components);
  EXPECT_EQ(FileBytes(Registry("text.mem")), members);
  EXPECT_EQ(FileBytes(Registry("text.lst")), users);
  // The basic check may rewrite records, but every component pointer is the old one.
  const auto now = FileBytes(File("\\info\\elinfo.dat"));
  ASSERT_EQ(now.size(), records.size());
  for (std::int32_t e : items) {
    TElementInfo before = DecodeElementInfo(
        std::span<const std::uint8_t, kElementInfoSize>(records.data() + std::size_t(e - 1) * kElementInfoSize,
                                                        kElementInfoSize));
    EXPECT_EQ(Record(e).ComponentPtr, before.ComponentPtr) << e;
  }
  ExpectItemsIntact();
  fs::remove_all(File("\\info\\newcomp.dat"));
}

TEST_F(RepairRegistriesTest, TheLexiconIsBuiltAgainFromAllTexts) {
  BuildItems();
  fs::remove(Registry("lexicon.mem"));
  PresetRepairOptions(0);
  RepairOptions.Lexicon = true;
  const std::string report = Repair();
  EXPECT_NE(report.find("Building new lexicon: "), std::string::npos) << report;
  std::int32_t word = 0;
  ASSERT_TRUE(db.LexiconRegistry->FindMemberPosition("ANSWER", word) ||
              db.LexiconRegistry->FindMemberPosition("Answer", word) ||
              db.LexiconRegistry->FindMemberPosition("answer", word));
  std::vector<std::int32_t> expected;
  for (int i = 0; i < 6; ++i) expected.push_back(TextMember("Answer " + std::to_string(i)));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Users(*db.LexiconRegistry, word), expected);
}

// A lexicon rebuild killed before any of its writes and renames, or after the last: the next opening
// finds the old lexicon or the new one, each whole, and no scratch file of it.
TEST_F(RepairRegistriesTest, ALexiconRebuildKilledAtAnyWriteLeavesAWholeLexiconAtTheNextOpening) {
  BuildItems();
  PresetRepairOptions(0);
  RepairOptions.Lexicon = true;
  Repair();
  // A text the old lexicon does not know: without "Compile Lexicon" no word of it is added.
  const std::int32_t zebra = db.AddElement(0, folder, ElementType::Item, 2);
  db.PendingQueue->Add(zebra, false);
  TItemTexts texts;
  texts.Question = "Zebra crossing";
  texts.Answers[0] = "Answer 0";
  db.LoadImportedComponentData(zebra, texts);
  db.CloseCollection();
  const auto wordAt = [&](const std::string& word) {
    std::int32_t p = 0;
    for (const std::string& w : {UpperCaseAscii(word), word, LowerCaseAscii(word)})
      if (db.LexiconRegistry->FindMemberPosition(w, p) && p != 0) return p;
    return 0;
  };
  PresetRepairOptions(0);
  RepairOptions.Basic = false;
  RepairOptions.Lexicon = true;
  bool newSeen = false;
  const std::string report = RepairKilledAtEveryWrite([&] {
    TRegistry& lexicon = *db.LexiconRegistry;
    ExpectNameIndexWhole(lexicon);
    const std::int32_t answer = wordAt("Answer");
    ASSERT_NE(answer, 0);
    std::vector<std::int32_t> answers;
    for (int i = 0; i < 6; ++i) answers.push_back(TextMember("Answer " + std::to_string(i)));
    std::sort(answers.begin(), answers.end());
    EXPECT_EQ(Users(lexicon, answer), answers);
    if (const std::int32_t word = wordAt("Zebra")) {
      newSeen = true;
      EXPECT_EQ(Users(lexicon, word), std::vector<std::int32_t>{TextMember("Zebra crossing")});
    } else {
      EXPECT_FALSE(newSeen) << "the new lexicon was lost again";
    }
    for (const auto& entry : fs::directory_iterator(File("\\registry")))
      EXPECT_NE(LowerCaseAscii(entry.path().filename().string()).rfind("rlexicon", 0), 0u) << entry.path();
  });
  EXPECT_EQ(report.find("ERROR #"), std::string::npos) << report;
  EXPECT_TRUE(newSeen);
}

// A damaged marker of a new lexicon (larger than any the rebuild writes, or cut short) is read no further
// than its bound: the old lexicon stays whole, the marker goes and the opening says so once.
TEST_F(RepairRegistriesTest, ADamagedLexiconMarkerKeepsTheOldLexiconAndIsToldOnce) {
  BuildItems();
  PresetRepairOptions(0);
  RepairOptions.Lexicon = true;
  Repair();
  db.CloseCollection();
  const std::string marker = Registry("RLexicon.done");
  struct Case {
    const char* what;
    std::string text;
    std::uintmax_t stated;  // the file's stated size, 0 for its text's
  };
  const Case cases[] = {
      // An "end" line first: read whole, it would name no new file and the old lexicon would go.
      {"over its bound", "end\n" + std::string(2000, '\n'), 0},
      {"sparse, stating 3 GB", "end\n", std::uintmax_t(3) << 30},
      {"cut short", ".ptr\n", 0},
  };
  // The old reading fails on the first case; the sparse one would then cost it a minute.
  for (const Case& c : cases) {
    if (HasFailure()) break;
    SCOPED_TRACE(c.what);
    std::ofstream(marker, std::ios::binary) << c.text;
    if (c.stated) fs::resize_file(marker, c.stated);
    sink.Clear();
    Open();
    std::int32_t word = 0;
    EXPECT_TRUE(db.LexiconRegistry->FindMemberPosition("ANSWER", word) ||
                db.LexiconRegistry->FindMemberPosition("Answer", word) ||
                db.LexiconRegistry->FindMemberPosition("answer", word));
    EXPECT_FALSE(fs::exists(marker));
    const auto told = sink.Texts(TMsgDlgKind::Information);
    EXPECT_EQ(told.size(), 1u) << ::testing::PrintToString(sink.Texts());
    EXPECT_TRUE(sink.Texts(TMsgDlgKind::Error).empty()) << ::testing::PrintToString(sink.Texts());
    db.CloseCollection();
    sink.Clear();
    Open();
    EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
    db.CloseCollection();
  }
}

// A registry repair killed before any of its writes and renames, or after the last: the next opening finds
// every item with its texts, and the registries agree with themselves.
TEST_F(RepairRegistriesTest, ARegistryRebuildKilledAtAnyWriteLeavesEveryItemWithItsTexts) {
  BuildItems();
  Open();
  // Members no element uses: the rebuild leaves them out, so its files differ from the old ones.
  for (const char* text : {"Orphan one", "Orphan two with a longer text"}) ASSERT_GT(db.TextRegistry->AddText(text), 0);
  db.CloseCollection();
  PresetRepairOptions(0);
  RepairOptions.Basic = false;
  RepairOptions.Registries = true;
  RepairKilledAtEveryWrite([&] {
    ExpectItemsIntact();
    ExpectNameIndexWhole(*db.TextRegistry);
  });
}

TEST_F(RepairRegistriesTest, FormattedTextsTemplatesAndTranslationsComeThroughTheRebuild) {
  BuildItems();
  Open();
  // An RTF text and an HTML page shown by a topic of two components.
  const std::string rtf = "{\\rtf1\\ansi {\\b Bold} river\\par}";
  const std::int32_t rtfMember = AddRtfMember(*db.TextRegistry, rtf);
  const std::int32_t htmlMember = db.TextRegistry->AddHTMLText("<p>Nile <b>delta</b></p>");
  ASSERT_GT(rtfMember, 0);
  ASSERT_GT(htmlMember, 0);
  const std::int32_t topic = TopicShowing(ctRTF, rtfMember, ctHTML, htmlMember);
  ASSERT_GT(topic, 0);
  const std::string page = db.TextRegistry->ReadHTMLPage(htmlMember);
  ASSERT_FALSE(page.empty());
  // An item shown through a template.
  const std::int32_t classic = db.TemplateRegistry->FindTemplate("Classic");
  ASSERT_GT(classic, 0);
  db.SetElementTemplate(items[1], classic);
  const auto withTemplate = Texts(items[1]);
  // A translation of one text; the others have none.
  db.TranslationName = "Polish";
  db.CreateTranslationRegistry();
  ASSERT_NE(db.TranslationRegistry, nullptr);
  db.TextRegistry->ReplaceTranslation(TextMember("Question 0"), "Question 0", "Pytanie 0");
  std::vector<std::int32_t> slots;
  for (std::int32_t t = 1; t <= db.TemplateRegistry->HighestPosition; ++t)
    slots.push_back(db.TemplateRegistry->GetFilespaceSlot(t));
  db.CloseCollection();

  PresetRepairOptions(0);
  RepairOptions.Registries = true;
  RepairOptions.Translation = true;
  const std::string report = Repair();
  EXPECT_EQ(report.find("ERROR #"), std::string::npos) << report;
  EXPECT_NE(report.find("Rebuilding Polish registry"), std::string::npos) << report;
  EXPECT_NE(report.find("Warning! Missing translation for Text #1: \"Answer 0\""), std::string::npos) << report;

  EXPECT_EQ(db.TextRegistry->ReadRTFDocument(rtfMember), rtf);
  EXPECT_EQ(db.TextRegistry->ReadHTMLPage(htmlMember), page);
  EXPECT_EQ(Users(*db.TextRegistry, rtfMember), std::vector<std::int32_t>{topic});
  EXPECT_EQ(Users(*db.TextRegistry, htmlMember), std::vector<std::int32_t>{topic});
  EXPECT_EQ(db.GetElementTemplate(items[1]), classic);
  EXPECT_EQ(Texts(items[1]), withTemplate);
  EXPECT_EQ(Users(*db.TemplateRegistry, classic), std::vector<std::int32_t>{items[1]});
  // Every template's layout is a readable block of the new component file.
  EXPECT_GT(slots[std::size_t(classic - 1)], 0);
  for (std::int32_t t = 1; t <= db.TemplateRegistry->HighestPosition; ++t) {
    std::int32_t position = db.TemplateRegistry->GetFilespaceSlot(t);
    if (slots[std::size_t(t - 1)] <= 0) continue;
    ASSERT_GT(position, 0) << t;
    TComponentData layout(&db);
    layout.LoadComponentData(0, "", position);
    EXPECT_GE(position, 0) << t;
    EXPECT_GT(layout.ComponentNo, 0) << t;
  }
  ASSERT_NE(db.TranslationRegistry, nullptr);
  std::string translation;
  std::int32_t p = TextMember("Question 0");
  db.TranslationRegistry->GetOwnMemberText(p, translation);
  EXPECT_EQ(translation, "Pytanie 0");
  for (const auto& entry : fs::directory_iterator(File("\\translat")))
    EXPECT_NE(entry.path().filename().string()[0], 'R') << entry.path();
  ExpectItemsIntact();
}

TEST_F(RepairRegistriesTest, TaskReferencesAreCheckedAgainstTheirTaskLists) {
  BuildItems();
  Open();
  // Item 0: a task without a task list; item 1: a task whose list has no such task; item 2: an item
  // naming a task.
  auto give = [&](std::int32_t e, ElementType type, std::int32_t list, std::int32_t task) {
    TComponentData set(&db);
    ASSERT_TRUE(set.Load(e));
    set.Parameters.TasklistMember = list;
    set.Parameters.TaskEntry = task;
    set.SetModified(true);
    ASSERT_TRUE(set.Save(e));
    TElementInfo r;
    db.ReadElementInfo(e, r);
    r.Type = type;
    db.WriteElementInfo(e, r);
  };
  give(items[3], ElementType::Task, 0, 5);
  give(items[4], ElementType::Task, 1, 77);
  give(items[5], ElementType::Item, 1, 77);
  db.CloseCollection();
  PresetRepairOptions(0);
  RepairOptions.Registries = true;
  RepairOptions.Tasklists = true;
  std::string report = Repair();
  EXPECT_NE(report.find("No tasklist reference it task element #" + std::to_string(items[3])), std::string::npos)
      << report;
  EXPECT_NE(report.find("Dismissing taskless element"), std::string::npos) << report;
  EXPECT_NE(report.find("Non-task element includes task references"), std::string::npos) << report;
  TElementInfo r;
  db.ReadElementInfo(items[3], r);
  EXPECT_EQ(r.Type, ElementType::Topic);
  db.ReadElementInfo(items[4], r);
  EXPECT_EQ(r.Type, ElementType::Topic);
  EXPECT_EQ(r.Status, ElementStatus::Dismissed);
  for (std::int32_t e : {items[3], items[4], items[5]}) {
    TComponentData set(&db);
    ASSERT_TRUE(set.Load(e));
    EXPECT_EQ(set.Parameters.TaskEntry, 0) << e;
  }
  ExpectConsistent();
  report = RepairRegistries();
  EXPECT_EQ(report.find("ERROR #"), std::string::npos) << report;
}

TEST_F(RepairRegistriesTest, AnElementOutsideItsCategoryLosesTheCategoryOthersKeepIt) {
  BuildItems();
  Open();
  TCategoryRecord other;
  other.Root = items[5];
  other.Hook = items[5];
  const std::int32_t elsewhere =
      dynamic_cast<TCategoryRegistry&>(*db.CategoryRegistry).AddCategory(other, "Elsewhere", false);
  ASSERT_GT(elsewhere, 1);
  auto give = [&](std::int32_t e, std::int32_t category) {
    TComponentData set(&db);
    ASSERT_TRUE(set.Load(e));
    set.Parameters.CategoryMember = category;
    set.SetModified(true);
    ASSERT_TRUE(set.Save(e));
  };
  give(items[0], 1);
  give(items[1], elsewhere);
  db.CloseCollection();
  const std::string report = RepairRegistries();
  EXPECT_NE(report.find("Element does not belong to the indicated category"), std::string::npos) << report;
  auto category = [&](std::int32_t e) {
    TComponentData set(&db);
    EXPECT_TRUE(set.Load(e));
    return set.Parameters.CategoryMember;
  };
  EXPECT_EQ(category(items[0]), 1);
  EXPECT_EQ(category(items[1]), 0);
  EXPECT_EQ(Users(*db.CategoryRegistry, 1), std::vector<std::int32_t>{items[0]});
  // The category's own record (its root) is kept.
  TCategoryRecord record;
  std::int32_t p = elsewhere;
  GetCategory(*db.CategoryRegistry, p, record);
  EXPECT_EQ(record.Root, items[5]);
}

TEST_F(RepairRegistriesTest, ReferencesKeepTheirRecordsAndUsers) {
  BuildItems();
  Open();
  TReference ref;
  ref.Title = "Rivers of Africa";
  ref.Author = "Ann Author";
  auto& references = dynamic_cast<TReferenceRegistry&>(*db.ReferenceRegistry);
  ASSERT_TRUE(references.UpdateReferences(items[2], ref));
  ASSERT_TRUE(references.UpdateReferences(items[3], ref));
  const std::int32_t reference = db.GetElementReference(items[2]);
  ASSERT_GT(reference, 0);
  db.CloseCollection();
  // The user list of the reference registry is lost.
  fs::remove(Registry("reference.lst"));
  const std::string report = RepairRegistries();
  EXPECT_NE(report.find("Wrong length of registry reference list for"), std::string::npos) << report;
  EXPECT_EQ(db.GetElementReference(items[2]), reference);
  EXPECT_EQ(Users(*db.ReferenceRegistry, reference), (std::vector<std::int32_t>{items[2], items[3]}));
  TReference now;
  std::int32_t p = reference;
  dynamic_cast<TReferenceRegistry&>(*db.ReferenceRegistry).GetReference(p, now);
  EXPECT_EQ(now.Title, "Rivers of Africa");
  EXPECT_EQ(now.Author, "Ann Author");
  ExpectItemsIntact();
}

// Cut off between a member's user list and the element's components: the check at the next opening lists
// the users the elements show again where a list differs (a stranger listed, a user missing), keeps every
// right list (the texts of a reference's fields are used by the reference's users), and tells each mend.
TEST_F(RepairRegistriesTest, TheCheckAfterAnUncleanEndListsTheUsersTheElementsShow) {
  BuildItems();
  Open();
  TReference ref;
  ref.Title = "Rivers of Africa";
  ref.Author = "Ann Author";
  auto& references = dynamic_cast<TReferenceRegistry&>(*db.ReferenceRegistry);
  ASSERT_TRUE(references.UpdateReferences(items[2], ref));
  ASSERT_TRUE(references.UpdateReferences(items[3], ref));
  const auto fields = references.FieldMembers(db.GetElementReference(items[2]));
  const std::int32_t title = fields[0], author = fields[4];
  ASSERT_GT(title, 0);
  ASSERT_GT(author, 0);
  TElementInfo r;
  db.ReadElementInfo(items[0], r);
  std::int32_t heading = r.TitlePtr;
  db.TextRegistry->AddUser(heading, items[4]);
  std::int32_t field = title;
  db.TextRegistry->RemoveUser(field, items[3]);
  ASSERT_EQ(Users(*db.TextRegistry, title), std::vector<std::int32_t>{items[2]});
  db.CloseCollection();
  MarkSessionOpen(base);
  sink.Clear();
  Open();
  EXPECT_TRUE(sink.Texts(TMsgDlgKind::Error).empty()) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(Users(*db.TextRegistry, r.TitlePtr), std::vector<std::int32_t>{items[0]});
  EXPECT_EQ(db.TextRegistry->GetUserCount(r.TitlePtr), 1);
  EXPECT_EQ(Users(*db.TextRegistry, title), (std::vector<std::int32_t>{items[2], items[3]}));
  EXPECT_EQ(db.TextRegistry->GetUserCount(title), 2);
  EXPECT_EQ(Users(*db.TextRegistry, author), (std::vector<std::int32_t>{items[2], items[3]}));
  const std::string report = Report();
  std::size_t mended = 0;
  for (std::size_t at = report.find("User list mended for "); at != std::string::npos;
       at = report.find("User list mended for ", at + 1))
    ++mended;
  EXPECT_EQ(mended, 2u) << report;
  ExpectItemsIntact();
  db.CloseCollection();
  // Cut off again: every list agrees with the elements, nothing is mended.
  MarkSessionOpen(base);
  fs::remove(File("\\reports\\Recover.txt"));
  Open();
  EXPECT_EQ(Report().find("User list mended"), std::string::npos) << Report();
  EXPECT_NE(Report().find("NO ERRORS"), std::string::npos) << Report();
}

TEST_F(RepairRegistriesTest, AnInterruptedRebuildLeavesEveryRegistryAsItWas) {
  BuildItems();
  const auto members = FileBytes(Registry("text.mem"));
  const auto users = FileBytes(Registry("text.lst"));
  const auto components = FileBytes(File("\\info\\compon.dat"));
  {
    TRDatabase repair;
    TProgressBox box;
    repair.Options.Basic = false;
    repair.Options.Registries = true;
    repair.Box = &box;
    SetCollectionObject(&repair);
    RepairInProgress = true;
    std::string p = path;
    repair.OpenCollection(p, false);
    ASSERT_TRUE(repair.IsOpen);
    box.StartWithReport("Collection integrity check and repairs", "Recover", true, false, 1);
    box.RequestCancel();
    repair.RunChecks();
    EXPECT_TRUE(repair.Aborted);
    repair.CloseCollection();
    box.Finish();
    RepairInProgress = false;
    SetCollectionObject(nullptr);
  }
  EXPECT_EQ(FileBytes(Registry("text.mem")), members);
  EXPECT_EQ(FileBytes(Registry("text.lst")), users);
  EXPECT_EQ(FileBytes(File("\\info\\compon.dat")), components);
  for (const auto& entry : fs::directory_iterator(File("\\registry")))
    EXPECT_NE(entry.path().filename().string()[0], 'R') << entry.path();
  EXPECT_FALSE(fs::exists(File("\\info\\newcomp.dat")));
  Open();
  ExpectItemsIntact();
}

}  // namespace

// The rebuild and the registration hold their record writes and let them out in file order: a few
// hundred items with texts cost a few dozen writes, not several per member and element.
// The rebuilt component file takes the old one's place by a rename, not a copy of its bytes; a move
// that cannot be made leaves the destination as it was.
TEST_F(RepairRegistriesTest, AFinishedScratchFileIsMovedIntoPlaceWhole) {
  BuildItems();
  const std::string fresh = File("\\info\\newcomp.dat"), target = File("\\info\\compon.dat");
  const auto old = FileBytes(target);
  const std::vector<std::uint8_t> bytes{1, 2, 3, 4, 5};
  {
    std::ofstream(fresh, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 5);
  }
  // Missing source first: nothing changes.
  EXPECT_THROW(MoveFileOver(fresh + ".none", target), std::runtime_error);
  EXPECT_EQ(FileBytes(target), old);
  struct stat before {};
  ASSERT_EQ(::stat(fresh.c_str(), &before), 0);
  MoveFileOver(fresh, target);
  struct stat after {};
  ASSERT_EQ(::stat(target.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the file was copied, not moved";
  EXPECT_EQ(FileBytes(target), bytes);
  EXPECT_FALSE(fs::exists(fresh));
}

TEST_F(RepairRegistriesTest, ARebuildOfManyMembersWritesInFewLargeWrites) {
  Open();
  const std::int32_t parent = db.AddElement(0, 1, ElementType::Topic, 2);
  db.PendingQueue->Add(parent, false);
  db.AddComment(parent, "Folder");
  constexpr int kItems = 300;
  for (int i = 0; i < kItems; ++i) {
    const std::int32_t e = db.AddElement(0, parent, ElementType::Item, 2);
    db.PendingQueue->Add(e, false);
    TItemTexts texts;
    texts.Question = "Question " + std::to_string(i);
    texts.Answers[0] = "Answer " + std::to_string(i);
    db.LoadImportedComponentData(e, texts);
  }
  db.CloseCollection();
  sink.Clear();
  const long before = WriteCalls();
  const std::string report = RepairRegistries();
  const long writes = WriteCalls() - before;
  EXPECT_EQ(report.find("ERROR #"), std::string::npos) << report;
  EXPECT_LT(writes, kItems) << "writes for " << kItems << " items with two texts each";
  std::pair<std::string, std::string> last = Texts(parent + kItems);
  EXPECT_EQ(last, std::make_pair(std::string("Question 299"), std::string("Answer 299")));
}

TEST_F(RepairRegistriesTest, FormattingShownNowhereIsRemovedOnlyWhenTheUserKeepsItsRemovalOn) {
  // An HTML page shown by an HTML component keeps its page; one shown only as plain text becomes that
  // text, when the registries are rebuilt with the filespace and the setting "Remove formatting" is on.
  BuildItems();
  struct TCase {
    bool registries, removal, plain;
  } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "registries " << c.registries << " removal " << c.removal);
    Open();
    const std::int32_t shown = db.TextRegistry->AddHTMLText("<p>Nile <b>delta</b></p>");
    const std::int32_t hidden = db.TextRegistry->AddHTMLText("<p>Amazon <i>basin</i></p>");
    ASSERT_GT(shown, 0);
    ASSERT_GT(hidden, 0);
    const std::int32_t topic = TopicShowing(ctHTML, shown, ctText, hidden);
    ASSERT_GT(topic, 0);
    const std::string page = db.TextRegistry->ReadHTMLPage(shown);
    ASSERT_FALSE(page.empty());
    db.CloseCollection();

    PresetRepairOptions(0);
    RepairOptions.Registries = c.registries;
    RepairOptions.Filespace = true;
    RepairOptions.RemoveFormatting = c.removal;
    const std::string report = Repair();
    EXPECT_EQ(report.find("ERROR #"), std::string::npos) << report;
    EXPECT_EQ(db.TextRegistry->GetMemberFormat(shown), tfHTML);
    EXPECT_EQ(db.TextRegistry->ReadHTMLPage(shown), page);
    EXPECT_EQ(db.TextRegistry->GetMemberFormat(hidden), c.plain ? tfUTF8Text : tfHTML);
    EXPECT_EQ(report.find("Warning! Removing formatting from member #" + std::to_string(hidden) + ":") !=
                  std::string::npos,
              c.plain)
        << report;
    EXPECT_EQ(report.find("Formatting removed from 1 texts\r\n   Including 0 RTF text(s) and 1 HTML text(s)") !=
                  std::string::npos,
              c.plain)
        << report;
    ExpectItemsIntact();
    db.CloseCollection();
  }
}

TEST_F(RepairRegistriesTest, APageShownThroughTheTemplatesHTMLComponentKeepsItsFormatting) {
  // The topic's own set shows both pages as plain text; its template lays an HTML component over the
  // first, so the topic shows that one as a page: only the other loses its formatting.
  BuildItems();
  Open();
  const std::int32_t shown = db.TextRegistry->AddHTMLText("<p>Nile <b>delta</b></p>");
  const std::int32_t hidden = db.TextRegistry->AddHTMLText("<p>Amazon <i>basin</i></p>");
  ASSERT_GT(shown, 0);
  ASSERT_GT(hidden, 0);
  TComponentData layout(&db);
  layout.ResetParameters(true);
  ASSERT_TRUE(layout.AddComponent(1, ctHTML));
  const std::int32_t pageTemplate = db.TemplateRegistry->AddTemplate("Page", 0, false, layout);
  ASSERT_GT(pageTemplate, 0);
  const std::int32_t topic = TopicShowing(ctText, shown, ctText, hidden);
  ASSERT_GT(topic, 0);
  db.SetElementTemplate(topic, pageTemplate);
  const std::string page = db.TextRegistry->ReadHTMLPage(shown);
  ASSERT_FALSE(page.empty());
  db.CloseCollection();

  PresetRepairOptions(0);
  RepairOptions.Registries = true;
  RepairOptions.Filespace = true;
  RepairOptions.RemoveFormatting = true;
  const std::string report = Repair();
  EXPECT_EQ(report.find("ERROR #"), std::string::npos) << report;
  EXPECT_EQ(db.TextRegistry->GetMemberFormat(shown), tfHTML) << report;
  EXPECT_EQ(db.TextRegistry->ReadHTMLPage(shown), page);
  EXPECT_EQ(db.TextRegistry->GetMemberFormat(hidden), tfUTF8Text) << report;
  EXPECT_EQ(db.GetElementTemplate(topic), pageTemplate);
  ExpectItemsIntact();
}
