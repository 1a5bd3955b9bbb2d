// Imports and bulk adds killed at chosen writes: after the recovery at the next opening every element
// is whole or absent and the name index finds every text; a full disk stops an import at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "collection/bulk_add.h"
#include "collection/history.h"
#include "collection/repair.h"
#include "components/component_data.h"
#include "components/registry_link.h"
#include "exchange/element_text_export.h"
#include "exchange/element_text_import.h"
#include "exchange/exchange_fixture.h"
#include "exchange/folder_import.h"
#include "exchange/mail_fixture.h"
#include "exchange/mail_import.h"
#include "exchange/mail_store.h"
#include "exchange/qa_import.h"
#include "exchange/registry_text_import.h"
#include "exchange/xml_exchange.h"
#include "foundation/block_output.h"
#include "registries/registry.h"
#include "support/element_window_imports.h"
#include "support/write_trap.h"
#include "platform/file_calls.h"

namespace fs = std::filesystem;

namespace {

// About count kill points spread from the first write to the last of a run of total writes.
std::set<long> KillsFromFirstToLast(long total, long count) {
  std::set<long> kills = {1, total};
  for (long k = 1; k < total; k += std::max(1L, total / count)) kills.insert(k);
  return kills;
}

constexpr int kBaseItems = 8;
constexpr int kImported = 120;

std::string Question(int i) { return "Imported question " + std::to_string(i) + "?"; }
std::string Answer(int i) { return "Imported answer " + std::to_string(i); }

// The uses the elements make of the registries' members, as their records and their own components name
// them: the title, the template, the reference with its fields' texts, and each member a component or the
// element's parameters show.
class TRecordedUses : public IRegistryLink {
public:
  explicit TRecordedUses(TDatabase& d) : d_(d), previous_(&RegistryLink()) {
    SetRegistryLink(this);
    for (std::int32_t e = 1; e <= d.ElementCount(); ++e) {
      TElementInfo r;
      d.ReadElementInfo(e, r);
      if (r.Status == ElementStatus::Deleted) continue;
      Note(d.TextRegistry.get(), r.TitlePtr, e);
      Note(d.TemplateRegistry.get(), r.TempPtr, e);
      Note(d.ReferenceRegistry.get(), r.RefPtr, e);
      if (auto* references = dynamic_cast<TReferenceRegistry*>(d.ReferenceRegistry.get()); references && r.RefPtr > 0)
        for (std::int32_t f : references->FieldMembers(r.RefPtr)) Note(d.TextRegistry.get(), f, e);
      TComponentData set(&d);
      if (r.MaxCompSize == 0 || !set.Load(e)) continue;
      set.ElementNo = e;
      set.AddUsers();
    }
    SetRegistryLink(previous_);
  }
  ~TRecordedUses() override { SetRegistryLink(previous_); }
  std::multiset<std::int32_t> Of(TRegistry* r, std::int32_t member) const {
    const auto it = uses_.find({r, member});
    return it == uses_.end() ? std::multiset<std::int32_t>{} : it->second;
  }
  void AddUser(std::uint8_t kind, std::int32_t member, std::int32_t element) override {
    Note(d_.RegistryOfKind(kind), member, element);
  }
  void RemoveUser(std::uint8_t, std::int32_t, std::int32_t) override {}
  bool GetTemplateBlock(std::int32_t member, std::int32_t& position, std::int64_t& allotted) override {
    return previous_->GetTemplateBlock(member, position, allotted);
  }
  void SetTemplateBlock(std::int32_t, std::int32_t, std::int64_t) override {}

private:
  void Note(TRegistry* r, std::int32_t member, std::int32_t element) {
    if (r && member > 0) uses_[{r, member}].insert(element);
  }
  TDatabase& d_;
  IRegistryLink* previous_;
  std::map<std::pair<TRegistry*, std::int32_t>, std::multiset<std::int32_t>> uses_;
};

// Every live member of every registry whose users are elements counts and lists exactly the uses the
// elements make of it.
void ExpectUsersAsTheElementsShow(TDatabase& d) {
  const TRecordedUses uses(d);
  for (TRegistry* r : {d.TextRegistry.get(), d.FontRegistry.get(), d.ReferenceRegistry.get(), d.OLERegistry.get(),
                       d.ImageRegistry.get(), d.SoundRegistry.get(), d.VideoRegistry.get(), d.StyleRegistry.get(),
                       d.ScriptRegistry.get(), d.BinaryRegistry.get(), d.TemplateRegistry.get(),
                       d.CategoryRegistry.get(), d.TasklistRegistry.get()}) {
    if (!r) continue;
    for (std::int32_t p = 1; p <= r->HighestPosition; ++p) {
      if (r->IsDeletedMember(p)) continue;
      const std::multiset<std::int32_t> expected = uses.Of(r, p);
      TQueue listed;
      const std::int32_t count = r->GetUserList(p, listed, true, false);
      std::multiset<std::int32_t> found;
      for (std::int32_t i = 1; i <= listed.Count(); ++i) found.insert(listed.Get(i));
      EXPECT_EQ(count, std::int32_t(expected.size())) << r->Name << " member " << p;
      EXPECT_EQ(found, expected) << r->Name << " member " << p;
    }
  }
}

class InterruptedWrites : public ExchangeTest {
protected:
  void SetUp() override {
    ExchangeTest::SetUp();
    path = db.BasePath + ".Kno";
    for (int i = 1; i <= kBaseItems; ++i) {
      const std::int32_t n = QAItem("Base question " + std::to_string(i), "Base answer " + std::to_string(i));
      base[n] = {"Base question " + std::to_string(i), "Base answer " + std::to_string(i)};
    }
    for (int i = 1; i <= kImported; ++i) expected[Question(i)] = Answer(i);
  }
  // The file to import comes from another collection holding the items: write runs there, and this
  // collection is open again afterwards.
  template <typename Write>
  void WriteFromAnotherCollection(Write write) {
    const std::string own = db.BasePath + ".Kno";
    db.CloseCollection();
    std::string other = dir.File("Source");
    sink.Answer(mrYes);
    db.OpenCollection(other, false);
    ASSERT_TRUE(db.IsOpen);
    write();
    db.CloseCollection();
    std::string back = own;
    db.OpenCollection(back, false);
  }
  void TearDown() override {
    WriteTrap().Disarm();
    DisarmWriteFault();
    ExchangeTest::TearDown();
  }

  // The collection's files as they are now, to start every run from.
  void KeepPristine() {
    db.CloseCollection();
    SetCollectionObject(nullptr);
    pristine = dir.File("pristine");
    fs::create_directories(pristine);
    fs::copy(db.BasePath + ".Kno", fs::path(pristine) / "Org.Kno");
    fs::copy(db.BasePath, fs::path(pristine) / "Org", fs::copy_options::recursive);
  }
  void RestorePristine() {
    const std::string basePath = ChangeFileExt(path, "");
    fs::remove_all(basePath);
    fs::remove(path);
    fs::copy(fs::path(pristine) / "Org.Kno", path);
    fs::copy(fs::path(pristine) / "Org", basePath, fs::copy_options::recursive);
  }

  // The Q&A file of the imported items.
  std::string WriteQAFile() {
    const std::string file = dir.File("items.qa");
    std::string text;
    for (int i = 1; i <= kImported; ++i) text += "Q: " + Question(i) + "\r\nA: " + Answer(i) + "\r\n\r\n";
    Write(file, text);
    return file;
  }
  // The collection as KeepPristine kept it, opened.
  void OpenPristine() {
    RestorePristine();
    SetCollectionObject(&db);
    std::string p = path;
    db.OpenCollection(p, false);
  }

  // Runs work on the collection in a child process killed before its killAt-th write to the test's
  // folder (0: never). Returns the writes counted when it was not killed, -1 when it was. Numbers the
  // child sends down the pipe (its points) end up in points.
  long RunChild(long killAt, const std::function<void(TDatabase&, int)>& work, std::vector<int>* points = nullptr) {
    return InChild(
        [&](int fd) {
          TDatabase d;
          SetCollectionObject(&d);
          std::string p = path;
          d.OpenCollection(p, false);
          if (!d.IsOpen) ::_exit(2);
          WriteTrap().Arm(killAt, 0, dir.str());
          work(d, fd);
          if (d.IsOpen) d.CloseCollection();
          ReportWrites(fd);
        },
        points);
  }

  // Runs body in a child process that writes numbers down the pipe it is given: its points, and the
  // writes it counted as a negative number (ReportWrites). Returns those writes, -1 when the child was killed.
  static long InChild(const std::function<void(int fd)>& body, std::vector<int>* points = nullptr) {
    int fds[2];
    if (::pipe(fds) != 0) return -2;
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(fds[0]);
      body(fds[1]);
      ::_exit(0);
    }
    ::close(fds[1]);
    int n = 0;
    long total = -1;
    while (::read(fds[0], &n, sizeof n) == sizeof n) {
      if (n < 0) total = -long(n);
      else if (points) points->push_back(n);
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) return -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return total;
  }
  static void ReportWrites(int fd) {
    const int total = -int(WriteTrap().count);
    WriteTrap().Disarm();
    if (::write(fd, &total, sizeof total) != sizeof total) ::_exit(3);
  }

  // Opens the collection as the program does (with the checks after an unclean end) and checks that
  // every element is whole or absent; returns the imported items found.
  int ReopenAndCheck(const std::string& what) {
    SCOPED_TRACE(what);
    SetCollectionObject(&db);
    std::string p = path;
    sink.Clear();
    db.OpenCollection(p, false);
    EXPECT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
    if (!db.IsOpen) return 0;
    EXPECT_EQ(sink.Texts(TMsgDlgKind::Error), std::vector<std::string>{});
    for (const auto& [n, qa] : base) EXPECT_EQ(QA(n), qa) << "base element " << n;
    int found = 0;
    for (std::int32_t n = 2; n <= db.ElementCount(); ++n) {
      if (db.IsDeleted(n) || base.count(n)) continue;
      // The exported root comes back as a topic, and a full branch grows folders.
      if (db.GetElementType(n) == ElementType::Topic) continue;
      const auto qa = QA(n);
      const auto it = expected.find(qa.first);
      EXPECT_TRUE(it != expected.end() && it->second == qa.second) << "element " << n << " is torn: \""
                                                                     << qa.first << "\"";
      std::int32_t position = 0;
      EXPECT_TRUE(db.TextRegistry->FindMemberPosition(qa.first, position)) << "name index lacks " << qa.first;
      ++found;
    }
    ExpectTreeConsistent();
    db.CloseCollection();
    SetCollectionObject(nullptr);
    return found;
  }

  // The full check and repair, run on the reopened collection, finds nothing to mend; with registries,
  // the registries' users are listed again from the elements and compared too.
  void ExpectTheRepairFindsNothing(const std::string& what, bool registries = false) {
    SCOPED_TRACE(what);
    const std::string text = RepairReport(registries);
    EXPECT_NE(text.find("NO ERRORS"), std::string::npos) << text;
  }
  // The report of one full check and repair of the collection ("" when it did not open).
  std::string RepairReport(bool registries) {
    const TRepairOptions kept = RepairOptions;
    RepairOptions.Registries = registries;
    struct THost : IRepairHost {
      THost(TDatabase& db, std::string path) : db(db), path(std::move(path)) {}
      std::string OpenCollectionPath() override { return path; }
      void CloseCollection() override { db.CloseCollection(); }
      void OpenCollection(const std::string& p) override {
        std::string q = p;
        db.OpenCollection(q, false);
      }
      void HaltProgram() override { ADD_FAILURE() << "halted"; }
      TDatabase& db;
      std::string path;
    };
    SetCollectionObject(&db);
    std::string p = path;
    db.OpenCollection(p, false);
    EXPECT_TRUE(db.IsOpen);
    if (!db.IsOpen) {
      RepairOptions = kept;
      return {};
    }
    const std::string report = JoinPath(db.BasePath, "\\reports\\Recover.txt");
    std::filesystem::remove(report);
    THost host(db, path);
    RepairCollection(host);
    RepairOptions = kept;
    std::ifstream in(report, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    db.CloseCollection();
    SetCollectionObject(nullptr);
    return text;
  }

  // Kills at seeded write counts spread over one whole run's writes.
  void KillAtRandomWrites(unsigned seed, const std::function<void(TDatabase&, int)>& work, int kills,
                          const std::function<void(const std::vector<int>&, int)>& more = nullptr) {
    KeepPristine();
    RestorePristine();
    const long total = RunChild(0, work);
    ASSERT_GT(total, 3);
    EXPECT_EQ(ReopenAndCheck("not killed"), whole);
    std::mt19937 random(seed);
    std::uniform_int_distribution<long> at(1, total);
    for (int k = 0; k < kills; ++k) {
      const long killAt = k == 0 ? total : at(random);
      RestorePristine();
      std::vector<int> points;
      EXPECT_EQ(RunChild(killAt, work, &points), -1) << "not killed at write " << killAt;
      const int found = ReopenAndCheck("killed at write " + std::to_string(killAt) + " of " + std::to_string(total));
      if (more) more(points, found);
      if (HasFailure()) return;
    }
  }

  std::string path, pristine;
  int whole = kImported;  // items a whole run brings in
  std::map<std::int32_t, std::pair<std::string, std::string>> base;
  std::map<std::string, std::string> expected;
};

TEST_F(InterruptedWrites, AnElementTextImportKilledAnywhereLeavesEveryElementWholeOrAbsent) {
  // The file comes from another collection holding the items.
  const std::string file = dir.File("items.txt");
  WriteFromAnotherCollection([&] {
    TQueue list;
    for (int i = 1; i <= kImported; ++i) list.Add(QAItem(Question(i), Answer(i)), true);
    ElementExportOptions() = TElementExportOptions{1, true, true, true};
    ASSERT_TRUE(ExportElementsAsText(list, file));
  });
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(db.IsOpen);
  KillAtRandomWrites(53, [&](TDatabase&, int) { ImportCollectionText(imElementText, file); }, 10);
}

// A killed XML import leaves whole items; run again, the file's every node is added again beside them.
TEST_F(InterruptedWrites, AnXMLImportKilledAnywhereLeavesWholeItemsAndARunAgainAddsEveryNode) {
  const std::string file = dir.File("items.xml");
  WriteFromAnotherCollection([&] {
    TQueue list;
    const std::int32_t topic = Topic(1, "Imported topic");
    for (int i = 1; i <= kImported; ++i) list.Add(QAItem(Question(i), Answer(i), topic), true);
    list.Add(QAItem(Question(1), Answer(1), topic), true);
    ASSERT_TRUE(WriteXMLExport(list, file));
  });
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(db.IsOpen);
  whole = kImported + 1;
  const auto import = [&](TDatabase&, int) { ReadXMLLearningMaterial(file, false); };
  KillAtRandomWrites(5301, import, 10, [&](const std::vector<int>&, int found) {
    // Nothing of the file is matched against the elements already in the collection.
    SetCollectionObject(&db);
    std::string p = path;
    db.OpenCollection(p, false);
    ASSERT_TRUE(db.IsOpen);
    ReadXMLLearningMaterial(file, false);
    db.CloseCollection();
    EXPECT_EQ(ReopenAndCheck("run again"), found + whole);
  });
}

// An element text export and an XML export killed at any write: under the chosen name stands the file
// that was there before or the whole export, never a part; at most a hidden scratch file is left beside it.
TEST_F(InterruptedWrites, AnExportKilledAtAnyWriteLeavesTheOldFileOrTheWholeExport) {
  // Texts enough for more than one block of the file.
  for (int i = 1; i <= 450; ++i) QAItem(Question(i), std::string(2400, char('a' + i % 26)));
  KeepPristine();
  struct TExport {
    const char* name;
    std::function<bool(TDatabase&, const std::string&)> run;
  };
  const std::vector<TExport> exports = {
      {"element text", [](TDatabase&, const std::string& file) {
         ElementExportOptions() = TElementExportOptions{1, true, true, true};
         return ExportBranchAsText(1, file);
       }},
      {"XML", [](TDatabase& d, const std::string& file) {
         TQueue list;
         for (std::int32_t n = 2; n <= d.ElementCount(); ++n) list.Add(n, true);
         return WriteXMLExport(list, file);
       }},
  };
  const std::string folder = dir.File("exports");
  const std::string file = folder + "/export.txt";
  const std::string old = "the export of last week";
  const auto others = [&] {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(folder)) {
      const std::string name = e.path().filename().string();
      if (name != "export.txt" && !(name.rfind(".~", 0) == 0 && name.size() > 4 &&
                                    name.compare(name.size() - 4, 4, ".tmp") == 0))
        found.push_back(name);
    }
    return found;
  };
  for (const TExport& x : exports) {
    SCOPED_TRACE(x.name);
    const auto work = [&](TDatabase& d, int) {
      if (!x.run(d, file)) ::_exit(4);
    };
    fs::remove_all(folder);
    fs::create_directories(folder);
    RestorePristine();
    const long total = RunChild(0, work);
    ASSERT_GT(total, 1);
    const std::string full = Read(file);
    ASSERT_GT(full.size(), TBlockBuffer::kBlock);
    for (long k = 1; k <= total; ++k) {
      SCOPED_TRACE("killed before write " + std::to_string(k) + " of " + std::to_string(total));
      fs::remove_all(folder);
      fs::create_directories(folder);
      Write(file, old);
      RestorePristine();
      ASSERT_EQ(RunChild(k, work), -1);
      const std::string now = Read(file);
      EXPECT_TRUE(now == old || now.size() == full.size()) << now.size() << " bytes";
      EXPECT_EQ(others(), std::vector<std::string>{});
      if (HasFailure()) return;
    }
  }
}

TEST_F(InterruptedWrites, AQAImportKilledAnywhereLeavesEveryItemWholeOrAbsent) {
  const std::string file = WriteQAFile();
  KillAtRandomWrites(530, [&](TDatabase&, int) { ImportQAText(file, false); }, 10);
}

TEST_F(InterruptedWrites, ABulkAddKilledAnywhereKeepsEveryPointAndTheNameIndexWhole) {
  const auto work = [](TDatabase& d, int fd) {
    TCategoryRecord hook;
    hook.Root = hook.Hook = 1;
    TBulkAddScope bulk(d);
    for (int i = 1; i <= kImported; ++i) {
      TItemTexts t;
      t.Count = 1;
      t.Question = Question(i);
      t.Answers[0] = Answer(i);
      if (d.AddQAItem(hook, t) == 0) ::_exit(4);
      if (i % 20 == 0) {
        bulk.Checkpoint();
        if (::write(fd, &i, sizeof i) != sizeof i) ::_exit(5);
      }
    }
  };
  KillAtRandomWrites(5300, work, 10, [](const std::vector<int>& points, int found) {
    if (!points.empty()) { EXPECT_GE(found, points.back()) << "items lost before the last point"; }
  });
}

TEST_F(InterruptedWrites, ARebuildOfTheRepetitionHistoryKilledAnywhereLeavesEveryChainItsOwn) {
  // Three repetitions of every base item, written in turn: each chain runs through the others', and the
  // rebuild gives every element new links. A kill between the new file and the new links once left
  // elements pointing into other elements' histories.
  {
    std::map<std::int32_t, std::uint32_t> newest;
    THistoryFileScope scope(db);
    std::int64_t link = HistoryRecordCount();
    for (int rep = 1; rep <= 3; ++rep)
      for (const auto& [n, qa] : base) {
        THistoryRecord r;
        r.Element = std::uint32_t(n);
        r.Repetitions = std::uint8_t(rep);
        r.Interval = std::uint16_t(rep == 1 ? 0 : 10);
        r.Day = std::int16_t(db.Today() - 30 + 10 * rep);
        r.Grade = 4;
        r.AFactor = 3000;
        r.UFactor = 2000;
        r.Next = newest[n];
        WriteHistoryRecordAt(++link, r);
        newest[n] = std::uint32_t(link);
      }
    for (const auto& [n, link] : newest) {
      Memorize(n, 10, 3, 3000, 0);
      TElementInfo e = Record(n);
      e.RepHist = std::int32_t(link);
      db.WriteElementInfo(n, e);
    }
  }
  using THistories = std::map<std::int32_t, std::vector<std::tuple<int, int, int, std::uint32_t>>>;
  const auto histories = [&](TDatabase& d) {
    THistories all;
    for (const auto& [n, qa] : base) {
      TElementHistory h;
      ReadElementHistory(d, n, h);
      for (const THistoryRecord& r : h) all[n].emplace_back(r.Repetitions, r.Day, r.Grade, r.Element);
    }
    return all;
  };
  const THistories before = histories(db);
  for (const auto& [n, h] : before) ASSERT_EQ(h.size(), 3u) << n;
  whole = 0;
  const auto rebuild = [](TDatabase& d, int) {
    bool cancelled = false;
    RecoverRepetitionHistory(d, cancelled);
  };
  // Each element's history as it was, or as the rebuild left it: its own records, none of another's.
  const auto check = [&](const std::vector<int>&, int) {
    SetCollectionObject(&db);
    std::string p = path;
    db.OpenCollection(p, false);
    ASSERT_TRUE(db.IsOpen);
    for (const auto& [n, h] : histories(db)) {
      EXPECT_EQ(h, before.at(n)) << "element " << n;
      for (const auto& record : h) EXPECT_EQ(std::get<3>(record), std::uint32_t(n)) << "element " << n;
    }
    db.CloseCollection();
    SetCollectionObject(nullptr);
  };
  KillAtRandomWrites(5310, rebuild, 30, check);
}

// A registry text import renaming every base question, killed before any of its writes: each question
// reads its old text or its new one, never a blanked one. Renames shorten some texts and lengthen others.
TEST_F(InterruptedWrites, ARegistryTextImportKilledAtAnyWriteLeavesEveryTextOldOrNew) {
  std::map<std::int32_t, std::pair<std::string, std::string>> texts;  // member -> old, new
  std::string entries;
  for (const auto& [n, qa] : base) {
    std::int32_t member = 0;
    ASSERT_TRUE(db.TextRegistry->FindMemberPosition(qa.first, member)) << qa.first;
    const std::string renamed = n % 2 ? "Q" + std::to_string(n) : "A much longer question " + qa.first + "?";
    texts[member] = {qa.first, renamed};
    entries += "***** #" + std::to_string(member) + " Text (Pos=" + std::to_string(member) + ")\r\n" + renamed +
               "\r\n**********\r\n";
  }
  KeepPristine();
  const auto work = [&](TDatabase& d, int) {
    std::istringstream in(entries);
    ImportRegistryTexts(*d.TextRegistry, in);
  };
  RestorePristine();
  const long total = RunChild(0, work);
  ASSERT_GT(total, long(texts.size()));
  for (long k = 1; k <= total + 1; ++k) {
    SCOPED_TRACE("killed before write " + std::to_string(k) + " of " + std::to_string(total));
    RestorePristine();
    EXPECT_EQ(RunChild(k, work), k <= total ? -1 : total);
    SetCollectionObject(&db);
    std::string p = path;
    sink.Clear();
    db.OpenCollection(p, false);
    ASSERT_TRUE(db.IsOpen);
    EXPECT_EQ(sink.Texts(TMsgDlgKind::Error), std::vector<std::string>{});
    int renamed = 0;
    for (const auto& [member, text] : texts) {
      std::int32_t position = member;
      std::string now;
      db.TextRegistry->GetMemberText(position, now);
      EXPECT_TRUE(now == text.first || now == text.second) << "member " << member << ": \"" << now << "\"";
      renamed += now == text.second;
    }
    if (k > total) EXPECT_EQ(renamed, int(texts.size()));
    db.CloseCollection();
    SetCollectionObject(nullptr);
    if (HasFailure()) return;
  }
}

TEST_F(InterruptedWrites, AQAImportOnAFullDiskStopsAtTheFirstFailedWriteWithOneMessage) {
  const std::string file = WriteQAFile();
  KeepPristine();
  // The disk fills up at each write the import makes in turn; it is freed before the collection closes.
  long writes = 0;
  for (long failAt = 1; writes == 0 || failAt <= writes; ++failAt) {
    SCOPED_TRACE("disk full from write " + std::to_string(failAt));
    OpenPristine();
    ASSERT_TRUE(db.IsOpen);
    sink.Clear();
    WriteTrap().Arm(0, writes == 0 ? 0 : failAt, dir.str());
    const int added = ImportQAText(file, false);
    if (writes == 0) {
      // The first run measures the writes of a whole import.
      writes = WriteTrap().count;
      failAt = 0;
    }
    WriteTrap().Disarm();
    if (failAt > 0) {
      ASSERT_EQ(sink.shown.size(), 1u) << ::testing::PrintToString(sink.Texts());
      const std::string& message = sink.shown[0].text;
      EXPECT_EQ(sink.shown[0].kind, TMsgDlgKind::Error);
      EXPECT_EQ(message.rfind("Error importing Q&A texts\r\n", 0), 0u) << message;
      // A record write names the system's reason; the header's short write says how much it wrote instead.
      EXPECT_TRUE(message.find("No space left on device") != std::string::npos ||
                  message.find("Cannot write all data to KNO file") != std::string::npos)
          << message;
      EXPECT_NE(message.find("Items added: " + std::to_string(added)), std::string::npos) << message;
    }
    db.CloseCollection();
    // What the message counted is what the collection holds, every item whole.
    EXPECT_EQ(ReopenAndCheck("after the disk was freed"), added);
    if (HasFailure()) return;
  }
  EXPECT_GT(writes, 1);
}

// A disk that fills up during a Q&A import and stays full through the close: the space runs out at
// points spread over the import, part-way through a write as on a real disk.
TEST_F(InterruptedWrites, AQAImportOnADiskThatStaysFullTellsWhatIsOnDiskAndLeavesNoFaultToOpen) {
  const std::string file = WriteQAFile();
  KeepPristine();
  for (const long long space : {0LL, 1000LL, 5000LL, 20000LL, 60000LL, 150000LL, 400000LL}) {
    SCOPED_TRACE("free space " + std::to_string(space));
    OpenPristine();
    ASSERT_TRUE(db.IsOpen);
    sink.Clear();
    ArmWriteFault({ENOSPC, fcEveryCall, dir.str(), 1, space});
    const int added = ImportQAText(file, false);
    // A stop is told in one message; an import the space sufficed for ends without one.
    const std::vector<std::string> told = sink.Texts();
    ASSERT_LE(told.size(), 1u) << ::testing::PrintToString(told);
    const bool stopped = !told.empty();
    if (stopped) {
      EXPECT_EQ(sink.shown[0].kind, TMsgDlgKind::Error);
      EXPECT_NE(told[0].find("Items added: " + std::to_string(added)), std::string::npos) << told[0];
    } else {
      EXPECT_EQ(added, kImported);
    }
    // Closed while the disk is still full: at most one message, and no fatal one.
    sink.Clear();
    db.CloseCollection();
    EXPECT_LE(sink.shown.size(), 1u) << ::testing::PrintToString(sink.Texts());
    for (const auto& shown : sink.shown) EXPECT_NE(shown.kind, TMsgDlgKind::Fatal) << shown.text;
    DisarmWriteFault();
    // Space freed: what the message counted is what the collection holds, and nothing is left to mend.
    EXPECT_EQ(ReopenAndCheck("after the disk was freed"), added);
    for (const auto& shown : sink.shown) EXPECT_NE(shown.kind, TMsgDlgKind::Fatal) << shown.text;
    ExpectTheRepairFindsNothing("after the disk was freed");
    if (HasFailure()) return;
    if (!stopped) break;  // the space sufficed: larger spaces change nothing
  }
}

// A full disk stops a Q&A import whose items share answers with the items already there: the registry
// members it added after its last point are taken back, and the members it used are as they were, their
// user lists too.
TEST_F(InterruptedWrites, AQAImportOnAFullDiskTakesBackTheRegistryMembersAddedAfterItsLastPoint) {
  const std::string file = dir.File("items.qa");
  std::string text;
  for (int i = 1; i <= kImported; ++i) {
    // Every third answer is one of the base items' answers: its member gains a user in place.
    if (i % 3 == 0) expected[Question(i)] = "Base answer " + std::to_string(i % kBaseItems + 1);
    text += "Q: " + Question(i) + "\r\nA: " + expected[Question(i)] + "\r\n\r\n";
  }
  Write(file, text);
  KeepPristine();
  // Per registry: members, live members, users listed by the live ones, and live members without users.
  using TCounts = std::map<std::string, std::array<std::int32_t, 4>>;
  const auto counts = [&] {
    TCounts all;
    for (const auto* r : {&db.TextRegistry, &db.CommentRegistry, &db.FontRegistry, &db.ReferenceRegistry,
                          &db.TemplateRegistry, &db.CategoryRegistry})
      if (*r) {
        auto& [highest, live, users, unused] = all[(*r)->Name];
        highest = (*r)->HighestPosition;
        for (std::int32_t p = 1; p <= highest; ++p)
          if (!(*r)->IsDeletedMember(p)) {
            ++live;
            TQueue list;
            const std::int32_t listed = (*r)->GetUserList(p, list, true, false);
            users += listed;
            if (listed == 0) ++unused;
          }
      }
    return all;
  };
  // The registries before the import and after a whole one.
  const auto countsAfter = [&](const std::function<void()>& work) {
    OpenPristine();
    EXPECT_TRUE(db.IsOpen);
    work();
    const TCounts found = counts();
    db.CloseCollection();
    return found;
  };
  const TCounts before = countsAfter([] {});
  const TCounts whole = countsAfter([&] { EXPECT_EQ(ImportQAText(file, false), kImported); });
  ASSERT_FALSE(HasFailure());
  bool stoppedOnce = false;
  for (const long long space : {0LL, 1000LL, 5000LL, 20000LL, 40000LL, 60000LL, 150000LL}) {
    SCOPED_TRACE("free space " + std::to_string(space));
    OpenPristine();
    ASSERT_TRUE(db.IsOpen);
    sink.Clear();
    ArmWriteFault({ENOSPC, fcEveryCall, dir.str(), 1, space});
    const int added = ImportQAText(file, false);
    stoppedOnce = stoppedOnce || !sink.Texts(TMsgDlgKind::Error).empty();
    db.CloseCollection();
    DisarmWriteFault();
    EXPECT_EQ(ReopenAndCheck("after the disk was freed"), added);
    // The registries hold the texts of the items on disk and nothing of the others: no member without
    // users, and the members of a run taken back whole are those before it.
    SetCollectionObject(&db);
    std::string p = path;
    db.OpenCollection(p, false);
    ASSERT_TRUE(db.IsOpen);
    const TCounts after = counts();
    for (const auto& [name, found] : after) EXPECT_EQ(found[3], before.at(name)[3]) << name << " members without users";
    if (added == 0) {
      EXPECT_EQ(after, before);
    }
    if (added == kImported) {
      EXPECT_EQ(after, whole);
    }
    db.CloseCollection();
    SetCollectionObject(nullptr);
    ExpectTheRepairFindsNothing("after the disk was freed", true);
    if (HasFailure()) return;
  }
  EXPECT_TRUE(stoppedOnce);
}

// A new collection whose creation was killed at any of its writes: the next start, which creates a missing
// collection without asking, opens it whole, with the files a creation run to its end leaves.
TEST_F(InterruptedWrites, ACreationKilledAtAnyWriteIsCompletedByTheNextOpening) {
  const std::string fresh = dir.File("Fresh.Kno");
  const std::string folder = dir.File("Fresh");
  // The files of a collection made in one go, and their sizes where a new collection fixes them.
  const auto files = [&] {
    std::map<std::string, std::uintmax_t> found;
    if (std::filesystem::exists(fresh)) found["Fresh.Kno"] = std::filesystem::file_size(fresh);
    if (std::filesystem::exists(folder))
      for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().filename().string().rfind(".~", 0) != 0) {
          // (a temporary file of a replacement the kill cut short is no part of the collection)
          const std::string name = std::filesystem::relative(entry.path(), folder).string();
          found[name] = name.rfind("info/", 0) == 0 || name.rfind("registry/", 0) == 0 ? entry.file_size() : 0;
        }
    return found;
  };
  const auto create = [&](long killAt) -> long {
    return InChild([&](int fd) {
      TDatabase d;
      SetCollectionObject(&d);
      d.CreateWithoutAsking = true;
      WriteTrap().Arm(killAt, 0, dir.str());
      // A kill just before a name is removed again leaves it (a probe, a temporary) for the next start.
      WriteTrap().countRemovals = true;
      std::string p = fresh;
      d.OpenCollection(p, false);
      if (!d.IsOpen) ::_exit(2);
      d.CloseCollection();
      ReportWrites(fd);
    });
  };
  const auto open = [&](const std::string& what) {
    SCOPED_TRACE(what);
    db.CloseCollection();
    SetCollectionObject(&db);
    db.CreateWithoutAsking = true;
    std::string p = fresh;
    sink.Clear();
    db.OpenCollection(p, false);
    ASSERT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
    EXPECT_TRUE(sink.Texts(TMsgDlgKind::Error).empty()) << ::testing::PrintToString(sink.Texts());
    EXPECT_TRUE(sink.Texts(TMsgDlgKind::Fatal).empty()) << ::testing::PrintToString(sink.Texts());
    EXPECT_EQ(db.ElementCount(), 1);
    EXPECT_EQ(db.Header.Total, 1);
    ASSERT_EQ(db.PriorityQueue->Count(), 1);
    EXPECT_EQ(db.PriorityQueue->Get(1), 1);
    ExpectTreeConsistent();
    db.CloseCollection();
    SetCollectionObject(nullptr);
  };
  db.CloseCollection();
  const long total = create(0);
  ASSERT_GT(total, 3);
  const auto whole = files();
  for (long killAt = 1; killAt <= total; ++killAt) {
    SCOPED_TRACE("killed at write " + std::to_string(killAt) + " of " + std::to_string(total));
    std::filesystem::remove_all(folder);
    std::filesystem::remove(fresh);
    EXPECT_EQ(create(killAt), -1);
    open("the next start");
    // Every file of a whole creation, as large; the check after an unclean end may add its own.
    const auto found = files();
    for (const auto& [name, size] : whole) {
      const auto it = found.find(name);
      EXPECT_TRUE(it != found.end() && it->second == size) << name << " " << size;
    }
    if (HasFailure()) return;
  }
}

}  // namespace

// The XML and element text imports on a disk that fills up and stays full: one message, which says why
// the import stopped and counts what the files hold; nothing is left to mend once space is freed.
TEST_F(InterruptedWrites, ImportsOnADiskThatStaysFullTellWhatIsOnDiskInOneMessage) {
  const std::string xml = dir.File("items.xml"), text = dir.File("items.txt");
  WriteFromAnotherCollection([&] {
    TQueue list;
    const std::int32_t topic = Topic(1, "Imported topic");
    for (int i = 1; i <= kImported; ++i) list.Add(QAItem(Question(i), Answer(i), topic), true);
    ASSERT_TRUE(WriteXMLExport(list, xml));
    ElementExportOptions() = TElementExportOptions{1, true, true, true};
    ASSERT_TRUE(ExportElementsAsText(list, text));
  });
  ASSERT_FALSE(HasFatalFailure());
  KeepPristine();
  const std::pair<const char*, std::function<void()>> imports[] = {
      {"XML", [&] { ReadXMLLearningMaterial(xml, false); }},
      {"text", [&] { ImportCollectionText(imElementText, text); }},
  };
  for (const auto& [name, import] : imports) {
    bool stoppedOnce = false;
    for (const long long space : {0LL, 1000LL, 5000LL, 20000LL, 60000LL, 150000LL, 400000LL}) {
      SCOPED_TRACE(std::string(name) + " import, free space " + std::to_string(space));
      OpenPristine();
      ASSERT_TRUE(db.IsOpen);
      sink.Clear();
      ArmWriteFault({ENOSPC, fcEveryCall, dir.str(), 1, space});
      import();
      const std::vector<std::string> told = sink.Texts(TMsgDlgKind::Error);
      ASSERT_LE(sink.shown.size(), 1u) << ::testing::PrintToString(sink.Texts());
      sink.Clear();
      if (db.IsOpen) db.CloseCollection();
      EXPECT_LE(sink.shown.size(), 1u) << ::testing::PrintToString(sink.Texts());
      for (const auto& shown : sink.shown) EXPECT_NE(shown.kind, TMsgDlgKind::Fatal) << shown.text;
      DisarmWriteFault();
      const int found = ReopenAndCheck("after the disk was freed");
      if (told.empty()) {
        EXPECT_EQ(found, kImported);
      } else {
        stoppedOnce = true;
        const std::string& message = told[0];
        EXPECT_NE(message.find("No space left on device"), std::string::npos) << message;
        EXPECT_NE(message.find("The import stopped there"), std::string::npos) << message;
        // The elements counted are those on disk: the items among them and the folders they grew.
        const std::size_t at = message.find("added: ");
        ASSERT_NE(at, std::string::npos) << message;
        const int added = std::stoi(message.substr(at + 7));
        EXPECT_GE(added, found) << message;
        EXPECT_EQ(added == 0, found == 0) << message;
      }
      ExpectTheRepairFindsNothing("after the disk was freed");
      if (HasFailure()) return;
    }
    EXPECT_TRUE(stoppedOnce);
  }
}


// A folder import and a mail import killed at writes spread over a whole run: at the next opening every
// member counts and lists exactly the elements that use it (the texts, pictures and files of the new
// elements, their titles), whatever the kill left between a member's users and the element's components.
TEST_F(InterruptedWrites, ImportsKilledAnywhereLeaveEveryMembersUsersAsTheElementsShowThem) {
  const fs::path tree = dir.path() / "tree";
  auto put = [](const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
  };
  const std::string gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00\x00,"
                        "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;", 43);
  put(tree / "first note.txt", "the first note");
  put(tree / "picture.gif", gif);
  put(tree / "data.bin", std::string("\x00\x01\x02", 3));
  put(tree / "Sub" / "second note.txt", "the second note");
  put(tree / "Sub" / "other picture.gif", gif);
  mail_fixture::MakeMaildir(dir.path() / "Inbox");
  struct TImport {
    const char* name;
    std::function<void(TDatabase&, int)> run;
  };
  const std::vector<TImport> imports = {
      {"folder import", [&](TDatabase& d, int) {
         // The files' elements are built in the element window, as the command builds them.
         TElementWindowImports imports(d);
         TFolderImportRun run;
         if (ImportFolderTree(d, 1, tree.string(), true, run) == 0) ::_exit(4);
         if (run.Imported < 5) ::_exit(6);
       }},
      {"mail import", [&](TDatabase& d, int) {
         std::string error;
         const auto inbox = TMailFolder::Open(dir.File("Inbox"), error);
         if (!inbox) ::_exit(4);
         if (ImportAllMail(d, 1, *inbox, inbox->List(), nullptr).Imported.empty()) ::_exit(5);
       }},
  };
  KeepPristine();
  for (const TImport& x : imports) {
    SCOPED_TRACE(x.name);
    RestorePristine();
    const long total = RunChild(0, x.run);
    ASSERT_GT(total, 10);
    const std::set<long> kills = KillsFromFirstToLast(total, 25);
    bool told = false;
    for (const long k : kills) {
      SCOPED_TRACE("killed before write " + std::to_string(k) + " of " + std::to_string(total));
      RestorePristine();
      // A run may make a write fewer than the counting run (the day's counters are written by the clock):
      // a kill point past its last write lets it end whole, which the checks below hold for as well.
      const long ran = RunChild(k, x.run);
      ASSERT_TRUE(ran == -1 || (ran >= 0 && k > ran && k + 3 > total)) << ran;
      SetCollectionObject(&db);
      std::string p = path;
      sink.Clear();
      db.OpenCollection(p, false);
      ASSERT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
      EXPECT_EQ(sink.Texts(TMsgDlgKind::Error), std::vector<std::string>{});
      ExpectUsersAsTheElementsShow(db);
      // What was mended is in the check's report, which the user is shown.
      told = told || Read(JoinPath(db.BasePath, "\\reports\\Recover.txt")).find("User list mended for ") !=
                         std::string::npos;
      db.CloseCollection();
      SetCollectionObject(nullptr);
      if (HasFailure()) return;
    }
    EXPECT_TRUE(told) << "no kill left a list to mend";
  }
}

// A folder import and a mail import bringing pictures and pages, killed at writes spread over a whole run:
// the next opening leaves every picture and page with the member that names it (its extension too), and
// what the kill left of a file no member names gone from the filespace, so that one repair of the
// registries and the filespace finds nothing.
TEST_F(InterruptedWrites, ImportsKilledAnywhereLeaveEverySlotFileWithItsMemberOrNone) {
  const fs::path tree = dir.path() / "slot tree";
  auto put = [](const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
  };
  const std::string gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00\x00,"
                        "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;", 43);
  put(tree / "a note.txt", "the first note");
  put(tree / "a picture.gif", gif);
  put(tree / "a page.htm", "<html><body><p>a page of its own</p></body></html>");
  put(tree / "Sub" / "other picture.gif", gif);
  const fs::path inbox = dir.path() / "Pictures inbox";
  for (const char* sub : {"cur", "new", "tmp"}) fs::create_directories(inbox / sub);
  for (int i = 0; i < 3; ++i) {
    const std::string n = std::to_string(i);
    put(inbox / "cur" / ("170900000" + n + ".M1P1.host:2,S"),
        "From: A <a@example.org>\r\nTo: b@example.org\r\nSubject: picture " + n +
            "\r\nDate: Mon, 04 Mar 2024 08:00:00 +0000\r\nMIME-Version: 1.0\r\n"
            "Content-Type: multipart/mixed; boundary=\"B\"\r\n\r\n--B\r\nContent-Type: text/html\r\n\r\n<p>Body " + n +
            "</p>\r\n--B\r\nContent-Type: image/gif; name=\"p" + n +
            ".gif\"\r\nContent-Disposition: attachment; filename=\"p" + n +
            ".gif\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
            "R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==\r\n--B--\r\n");
  }
  struct TSlotImport {
    const char* name;
    std::function<void(TDatabase&, int)> run;
  };
  const std::vector<TSlotImport> imports = {
      {"folder import", [&](TDatabase& d, int) {
         TFolderImportRun run;
         if (ImportFolderTree(d, 1, tree.string(), true, run) == 0) ::_exit(4);
       }},
      {"mail import", [&](TDatabase& d, int) {
         std::string error;
         const auto folder = TMailFolder::Open(inbox.string(), error);
         if (!folder) ::_exit(4);
         if (ImportAllMail(d, 1, *folder, folder->List(), nullptr).Imported.empty()) ::_exit(5);
       }},
  };
  // Every member of the filespace registries that names a slot finds its file there.
  const auto expectEveryMemberWithItsFile = [](TDatabase& d) {
    for (TRegistry* r : {d.ImageRegistry.get(), d.TextRegistry.get()}) {
      bool opened = false;
      r->OpenFiles(opened);
      for (std::int32_t i = 1; i <= r->HighestPosition; ++i) {
        TRegistryMember m;
        r->ReadMember(i, m);
        if (m.TextOffset == 0 || m.FilespaceSlot <= 0 || (r->Kind == rkText && m.Format != tfHTML)) continue;
        std::string file;
        int status = 0;
        std::int32_t p = i;
        r->GetMemberFile(p, 0, file, false, status);
        EXPECT_TRUE(status == sfFound && fs::is_regular_file(file))
            << r->GetMemberCaption(i) << " lost its file in slot " << m.FilespaceSlot << ": " << file;
      }
      r->CloseFiles(opened);
    }
  };
  struct TFilespaceRepair {
    const TRepairOptions kept = RepairOptions;
    TFilespaceRepair() { RepairOptions.Filespace = true; }
    ~TFilespaceRepair() { RepairOptions = kept; }
  } filespaceToo;
  KeepPristine();
  for (const TSlotImport& x : imports) {
    SCOPED_TRACE(x.name);
    RestorePristine();
    const long total = RunChild(0, x.run);
    ASSERT_GT(total, 10);
    const std::set<long> kills = KillsFromFirstToLast(total, 35);
    for (const long k : kills) {
      SCOPED_TRACE("killed before write " + std::to_string(k) + " of " + std::to_string(total));
      RestorePristine();
      const long ran = RunChild(k, x.run);
      ASSERT_TRUE(ran == -1 || (ran >= 0 && k > ran && k + 3 > total)) << ran;
      SetCollectionObject(&db);
      std::string p = path;
      sink.Clear();
      db.OpenCollection(p, false);
      ASSERT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
      EXPECT_EQ(sink.Texts(TMsgDlgKind::Error), std::vector<std::string>{});
      expectEveryMemberWithItsFile(db);
      db.CloseCollection();
      SetCollectionObject(nullptr);
      ExpectTheRepairFindsNothing("after the opening's check", true);
      if (HasFailure()) return;
    }
  }
}

TEST_F(InterruptedWrites, ADeletionKilledAtAnyWriteLeavesTheMemberWholeOrDeleted) {
  std::int32_t used = 0;
  ASSERT_TRUE(db.TextRegistry->FindMemberPosition("Base question 3", used));
  std::int32_t element = 0;
  for (const auto& [n, qa] : base)
    if (qa.first == "Base question 3") element = n;
  ASSERT_NE(element, 0);
  const std::int32_t unused = db.TextRegistry->AddText("A text no element uses");
  const std::string png = dir.File("deleted picture.png");
  Write(png, "PNGDATA");
  SilentRegistryChanges = true;
  const std::int32_t picture = db.ImageRegistry->ImportObject(png, "A picture to delete");
  SilentRegistryChanges = false;
  ASSERT_GT(unused, 0);
  ASSERT_GT(picture, 0);
  struct TDeletion {
    const char* what;
    int kind;
    std::int32_t position;
    std::string name;
  };
  const std::vector<TDeletion> deletions = {{"a text an element uses", rkText, used, "Base question 3"},
                                            {"a text no element uses", rkText, unused, "A text no element uses"},
                                            {"a picture", rkImage, picture, "A picture to delete"}};
  struct TFilespaceRepair {
    const TRepairOptions kept = RepairOptions;
    TFilespaceRepair() { RepairOptions.Filespace = true; }
    ~TFilespaceRepair() { RepairOptions = kept; }
  } filespaceToo;
  // A member still there is the member as it was: its text, found by its name, its file, its element.
  const auto expectWholeOrDeleted = [&](const TDeletion& x, const std::string& when) {
    SCOPED_TRACE(when);
    SetCollectionObject(&db);
    std::string p = path;
    db.OpenCollection(p, false);
    ASSERT_TRUE(db.IsOpen);
    TRegistry& r = *db.RegistryOfKind(x.kind);
    bool opened = false;
    r.OpenFiles(opened);
    if (!r.IsDeletedMember(x.position)) {
      EXPECT_NE(r.GetMemberCaption(x.position).find("\"" + x.name + "\""), std::string::npos)
          << r.GetMemberCaption(x.position);
      std::int32_t found = 0;
      EXPECT_TRUE(r.FindMemberPosition(x.name, found) && found == x.position) << "found at " << found;
      if (x.kind == rkImage) {
        std::string file;
        int status = -1;
        std::int32_t q = x.position;
        r.GetMemberFile(q, 0, file, false, status);
        EXPECT_TRUE(status == sfFound && fs::is_regular_file(file)) << "status " << status << " " << file;
      }
      if (x.position == used) EXPECT_EQ(QA(element).first, x.name);
    }
    r.CloseFiles(opened);
    db.CloseCollection();
    SetCollectionObject(nullptr);
  };
  KeepPristine();
  for (const TDeletion& x : deletions) {
    SCOPED_TRACE(x.what);
    // The child tells how many writes the deletion made before the closing's.
    const auto work = [&](TDatabase& d, int fd) {
      WriteTrap().countRemovals = true;
      d.RegistryOfKind(x.kind)->DeleteMember(x.position, false);
      const int deleting = int(WriteTrap().count);
      if (::write(fd, &deleting, sizeof deleting) != sizeof deleting) ::_exit(3);
    };
    RestorePristine();
    std::vector<int> points;
    const long total = RunChild(0, work, &points);
    ASSERT_EQ(points.size(), 1u);
    ASSERT_GT(points[0], 1);
    std::set<long> kills = KillsFromFirstToLast(total, 8);
    for (long k = 1; k <= points[0] + 1 && k <= total; ++k) kills.insert(k);
    for (const long k : kills) {
      SCOPED_TRACE("killed before write " + std::to_string(k) + " of " + std::to_string(total) + " (" +
                   std::to_string(points[0]) + " deleting)");
      RestorePristine();
      ASSERT_EQ(RunChild(k, work), -1);
      expectWholeOrDeleted(x, "after the opening");
      RepairReport(true);
      expectWholeOrDeleted(x, "after one repair");
      ExpectTheRepairFindsNothing("the second repair", true);
      if (HasFailure()) return;
    }
  }
}
