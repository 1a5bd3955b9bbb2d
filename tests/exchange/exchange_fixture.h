#pragma once
// A new collection on disk with question-and-answer items added as the program adds them, the save
// and open dialogs scripted, and helpers to read back files and element texts.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "collection/organise_fixture.h"
#include "components/element_text.h"
#include "components/naming.h"
#include "exchange/file_choosers.h"
#include "exchange/xml_exchange.h"
#include "foundation/pictures.h"
#include "registries/media_members.h"
#include "foundation/desktop_files.h"
#include "foundation/system_info.h"
#include "registries/category_tasklist.h"
#include "support/recording_system_ui.h"

// The program's file choosers over the browser hook a test sets, taken away again at the end, also when an
// assertion ends the test early.
struct TFileChoosersInstalled {
  TFileChoosersInstalled() { InstallFileChooserHooks(); }
  ~TFileChoosersInstalled() {
    FileBrowserHook = nullptr;
    ChooseAnyFile = nullptr;
    ChooseSaveFileHook = nullptr;
    ChoosePictureFile = nullptr;
    ChooseRegistryFile = nullptr;
  }
};

class ExchangeTest : public OrganiseTest {
protected:
  void SetUp() override {
    OrganiseTest::SetUp();
    SetSystemUi(&systemUi);
    ChooseSaveFileHook = [this](const std::string& proposed, const std::string&) {
      proposedSave.push_back(proposed);
      if (saveAnswers.empty()) return std::string();
      std::string a = saveAnswers.front();
      saveAnswers.erase(saveAnswers.begin());
      return a;
    };
    ChooseAnyFile = [this](const std::string& start) {
      proposedOpen.push_back(start);
      if (openAnswers.empty()) return std::string();
      std::string a = openAnswers.front();
      openAnswers.erase(openAnswers.begin());
      return a;
    };
    ElementExportOptions() = TElementExportOptions();
  }
  void TearDown() override {
    ChooseSaveFileHook = nullptr;
    ChooseAnyFile = nullptr;
    SetSystemUi(nullptr);
    ElementExportOptions() = TElementExportOptions();
    OrganiseTest::TearDown();
  }
  std::int32_t QAItem(const std::string& question, const std::string& answer, std::int32_t hook = 1) {
    TCategoryRecord category;
    category.Hook = hook;
    TItemTexts texts;
    texts.Count = 1;
    texts.Question = question;
    texts.Answers[0] = answer;
    return db.AddQAItem(category, texts);
  }
  std::int32_t Topic(std::int32_t parent, const std::string& title) {
    const std::int32_t n = Add(parent, ElementType::Topic);
    db.SetElementTitle(n, title);
    return n;
  }
  // A new collection "Beta", made today, in place of the open one.
  void OpenNewCollection() {
    db.CloseCollection();
    sink.Answer(mrYes);
    std::string path = dir.File("Beta");
    db.OpenCollection(path, false);
    ASSERT_TRUE(db.IsOpen);
    sink.Clear();
  }
  TElementInfo Record(std::int32_t n) {
    TElementInfo r;
    db.ReadElementInfo(n, r);
    return r;
  }
  // A memorized element with learning data written as the collection stores them.
  void Memorize(std::int32_t n, std::uint16_t interval, std::uint8_t repetitions, std::uint16_t aFactor,
                std::int32_t daysAgo, std::uint8_t lapses = 0, std::uint16_t uFactor = 2000) {
    TElementInfo r = Record(n);
    r.Status = ElementStatus::Memorized;
    r.Interval = interval;
    r.Repetitions = repetitions;
    r.Lapses = lapses;
    r.AFactor = aFactor;
    r.UFactor = uFactor;
    r.LastRepetition = std::int16_t(db.Today() - daysAgo);
    db.IntegrateElementInfo(n, r);
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
  std::pair<std::string, std::string> QA(std::int32_t n) {
    std::string q, a;
    db.GetQuestionAnswerTexts(n, q, a);
    return {q, a};
  }
  // Every file of the collection's folder and its header, byte for byte.
  std::map<std::string, std::string> Snapshot() {
    std::map<std::string, std::string> files;
    const std::filesystem::path base = db.BasePath;
    for (const auto& p : {base.parent_path() / (base.filename().string() + ".Kno")})
      if (std::filesystem::exists(p)) files[p.string()] = Read(p.string());
    for (const auto& e : std::filesystem::recursive_directory_iterator(base)) {
      if (!e.is_regular_file()) continue;
      const std::string rel = e.path().string();
      if (rel.find("/reports/") != std::string::npos || rel.find("/temp/") != std::string::npos) continue;
      files[rel] = Read(rel);
    }
    return files;
  }

  TRecordingSystemUi systemUi;
  std::vector<std::string> saveAnswers, openAnswers, proposedSave, proposedOpen;
};

// The XML exchange with its options as a fresh set-up has them and the random numbers fixed.
class XMLExchangeTest : public ExchangeTest {
protected:
  void SetUp() override {
    ExchangeTest::SetUp();
    XMLExportOptions() = TXMLExportOptions();
    random.values = {7, 123456789, 42, 2024};
    SetRandomSource(&random);
  }
  void TearDown() override {
    XMLExportOptions() = TXMLExportOptions();
    ExchangeTest::TearDown();
  }
  TFixedRandom random;
};
