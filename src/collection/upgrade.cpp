// Upgrading a collection written in an older layout: the question and the backup copy, the header-driven
// conversions run while the header is read and the file-driven ones run by the opening. Every converted
// file is written whole under a temporary name and renamed into place only when complete; the old file
// goes only after that, so an interrupted upgrade leaves the old file intact.
#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "collection/collection_neighbours.h"
#include "collection/database.h"
#include "collection/element_file_scope.h"
#include "collection/open_close.h"
#include "collection/settings.h"
#include "components/naming.h"
#include "foundation/access_level.h"
#include "foundation/file_copy.h"
#include "foundation/messages.h"
#include "foundation/open_external.h"
#include "foundation/progress_box.h"
#include "foundation/queue.h"
#include "foundation/record_file.h"
#include "foundation/shell_services.h"
#include "foundation/small_dialogs.h"
#include "foundation/text_blocks.h"
#include "registries/category_tasklist.h"
#include "registries/registry.h"
#include "platform/paths.h"
#include "platform/file_streams.h"

namespace fs = std::filesystem;

namespace {

// The page about the program's versions, where a newer one is found.
constexpr const char* kVersionsPage = "https://korvantis.org/versions.htm";

bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(ResolveCaseInsensitive(path), ec);
}

// The old files that stated far more records than their data holds, converted up to their real records:
// said once when the upgrade step that converted them ends.
class TBoundedConversions {
 public:
  TBoundedConversions() : outer_(active_) { active_ = this; }
  ~TBoundedConversions() {
    active_ = outer_;
    if (!lines_.empty())
      ShowInformation("Files longer than their records were converted up to them:" + lines_);
  }
  TBoundedConversions(const TBoundedConversions&) = delete;
  TBoundedConversions& operator=(const TBoundedConversions&) = delete;
  static void Add(const std::string& line) {
    if (active_) active_->lines_ += line;
    else ShowInformation("Files longer than their records were converted up to them:" + line);
  }

 private:
  static inline TBoundedConversions* active_ = nullptr;
  TBoundedConversions* outer_;
  std::string lines_;
};

// Converts old records of oldSize into new records of newSize, record by record; the new file appears
// only when it is complete, then the old one is deleted. other: an optional second old file read in step
// (its record, or zeros once it has ended).
void ConvertRecordFile(const std::string& oldPath, std::size_t oldSize, const std::string& newPath,
                       std::size_t newSize, const std::string& title, int every,
                       const std::function<void(const std::uint8_t* old, const std::uint8_t* other, std::uint8_t* out)>& convert,
                       const std::string& otherPath = {}, std::size_t otherSize = 0, bool firstRecordRequired = false) {
  const std::string source = ResolveCaseInsensitive(oldPath);
  TInputFile in(source, std::ios::binary);
  if (!in) throw std::runtime_error("Cannot open " + source);
  TInputFile other;
  if (!otherPath.empty() && Exists(otherPath)) other.open(ResolveCaseInsensitive(otherPath), std::ios::binary);
  std::error_code ec;
  const auto bytes = fs::file_size(source, ec);
  // A file that only states a large size (a sparse one) is converted up to what it holds, as the opening
  // keeps the other record files: its holes would be written out as real zeros.
  const std::int64_t count = ec ? 0 : RecordsByContent(source, oldSize);
  if (!ec && std::int64_t(bytes) - count * std::int64_t(oldSize) > TRecordFile::kDenseSlack)
    TBoundedConversions::Add("\r\n" + source + ": " + std::to_string(bytes) + " bytes, " + std::to_string(count) +
                             " records converted");
  if (firstRecordRequired && count == 0) throw std::runtime_error("Read beyond end of file: " + source);
  const std::string temp = newPath + ".upgrading";
  std::unique_ptr<TProgressBox> box = std::make_unique<TProgressBox>();
  box->Start(title, count);
  try {
    {
      TOutputFile out(temp, std::ios::binary | std::ios::trunc);
      if (!out) throw std::runtime_error("Cannot create " + temp);
      std::vector<std::uint8_t> old(oldSize), second(otherSize ? otherSize : 1), fresh(newSize);
      for (std::int64_t i = 1; i <= count; ++i) {
        in.read(reinterpret_cast<char*>(old.data()), std::streamsize(oldSize));
        if (!in) throw std::runtime_error("Cannot read " + source);
        std::fill(second.begin(), second.end(), 0);
        if (other.is_open() && other.good()) {
          other.read(reinterpret_cast<char*>(second.data()), std::streamsize(otherSize));
          if (!other) std::fill(second.begin(), second.end(), 0);
        }
        std::fill(fresh.begin(), fresh.end(), 0);
        convert(old.data(), second.data(), fresh.data());
        out.write(reinterpret_cast<const char*>(fresh.data()), std::streamsize(newSize));
        if (i % every == 0) box->ShowDone(i);
      }
      out.flush();
      if (!out) throw std::runtime_error("Cannot write " + temp);
    }
    RenamePath(temp, newPath);
  } catch (...) {
    fs::remove(temp, ec);
    box->Finish();
    throw;
  }
  in.close();
  other.close();
  RemovePath(source, ec);
  if (!otherPath.empty() && Exists(otherPath)) RemovePath(ResolveCaseInsensitive(otherPath), ec);
  box->Finish();
}

void DeleteRegistryFiles(const std::string& basePath, const char* extension) {
  std::error_code ec;
  const std::string folder = ResolveCaseInsensitive(JoinPath(basePath, "\\registry"));
  if (!fs::is_directory(folder, ec)) return;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    std::string ext = entry.path().extension().string();
    for (char& c : ext) c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (ext == extension) RemovePath(entry.path(), ec);
  }
}

bool RegistryHas(const std::string& basePath, const char* extension) {
  std::error_code ec;
  const std::string folder = ResolveCaseInsensitive(JoinPath(basePath, "\\registry"));
  if (!fs::is_directory(folder, ec)) return false;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    std::string ext = entry.path().extension().string();
    for (char& c : ext) c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (ext == extension) return true;
  }
  return false;
}

void Halt() { ShellServices().HaltProgram(); }

}  // namespace

void RemoveSupersededFiles(const std::string& basePath, int version) {
  std::error_code ec;
  auto both = [&](const char* a, const char* b) {
    return Exists(JoinPath(basePath, a)) && Exists(JoinPath(basePath, b));
  };
  auto remove = [&](const char* rel) { RemovePath(ResolveCaseInsensitive(JoinPath(basePath, rel)), ec); };
  if (both("\\info\\contents.dat", "\\info\\hierarch.dat")) remove(version > 8 ? "\\info\\hierarch.dat" : "\\info\\contents.dat");
  if (both("\\info\\elinfo.dat", "\\info\\iteminfo.dat")) remove(version > 8 ? "\\info\\iteminfo.dat" : "\\info\\elinfo.dat");
  if (RegistryHas(basePath, ".inf") && RegistryHas(basePath, ".iti")) DeleteRegistryFiles(basePath, version > 8 ? ".iti" : ".inf");
  if (RegistryHas(basePath, ".inf") && RegistryHas(basePath, ".mem")) DeleteRegistryFiles(basePath, version > 9 ? ".inf" : ".mem");
}

bool TDatabase::UpgradeOldFormat() {
  UpgradedAtOpening = false;
  const int version = Header.Version;
  // A newer layout ends the run before anything else: no access level lets this program read or write it.
  // The shell takes the collection off the pick list as it halts, so the next start does not end the same way.
  if (version > kCurrentHeaderVersion) {
    ShowError("To open this collection you need a newer version of Korvantis!\r\nCollection: " + BasePath + "\r\n" +
              "Current version: " + ShellServices().ProgramVersionTitle() + "\r\n" +
              "Newer versions are published on the Korvantis web site" + "\r\n" + "Abort?");
    OpenURL(kVersionsPage);
    Halt();
    return false;
  }
  if (version == kCurrentHeaderVersion) return true;
  if (CurrentAccessLevel() == alReadOnly || RecordFilesReadOnly) {
    ShowInformation("Old system structure detected\r\nUpgrade is impossible due to ReadOnly status");
    return false;
  }
  // A conversion that fails reaches the header reading, which refuses the opening.
  const std::string question = "Old collection format detected!\r\nCollection: " + BasePath + "\r\n" +
                               "Current Korvantis: Build=" + ShellServices().ProgramBuild() + " released " +
                               ShellServices().ProgramReleaseDate() + "\r\n" + "Upgrading from " +
                               CollectionVersionName(std::uint8_t(version)) + " to " +
                               CollectionVersionName(kCurrentHeaderVersion) + "\r\n" +
                               "The upgrade operation is irreversible!" + "\r\n" + "Do you want to continue?";
  if (AskYesNo(question) != mrYes) {
    Halt();
    return false;
  }
  SetAccessLevel(alFullAccess);
  UpgradedAtOpening = true;
  if (BackupBeforeUpgrade()) {
    Halt();
    return false;
  }
  RemoveSupersededFiles(BasePath, version);
  if (version < 6) {
    ShowUpgradeNotice("Converting " + CollectionName + ".kno to new structure");
    WriteOptimizationRecord(BasePath, true);
  }
  if (version < 13 && Header.ItemBurden == 0 && Header.Memorized > 0) Header.ItemBurden = 0.1;
  const TBoundedConversions bounded;
  if (version < 11) UpgradeRepsFile();
  if (version < 15) UpgradeRepHistFile();
  if (version < 13) UpgradeBurdenFile();
  return true;
}

bool TDatabase::BackupBeforeUpgrade() {
  std::string chosen;
  ChooseOption("For safety of your data you should make a backup copy:", {"B", "C", "Q"}, chosen,
               {"Create a &backup copy and continue", "&Continue", "&Quit the upgrade"});
  if (chosen == "C") return false;
  if (chosen != "B") return true;  // quit: the caller ends the program
  // The copy locks the header itself, so this object lets it go first and takes it again afterwards.
  std::string header = KnoFileName();
  CloseKnoFile();
  const bool copied = CollectionNeighbours().CopyCollection(BasePath, BasePath + "-OldFormat", false);
  if (!LockCollection(header, false)) return true;
  return !copied;
}

void BurdenToWorkloadRecord(const std::uint8_t* old, std::uint8_t* record) {
  record[0] = old[0];
  record[1] = old[1];
  record[2] = record[3] = 0;  // no topics were counted
  std::copy(old + 2, old + 6, record + 4);
}

void RepsToRepHistRecord(const std::uint8_t* old, std::uint8_t* record) {
  std::copy(old, old + 17, record);
  std::fill(record + 17, record + 20, std::uint8_t(0));
}

void RepHistToHistoryRecord(const std::uint8_t* old, std::uint8_t* record) {
  std::copy(old, old + 20, record);
  std::fill(record + 20, record + 25, std::uint8_t(0xFF));  // no priority (-1), no hour (255)
}

void TDatabase::UpgradeBurdenFile() {
  const std::string old = CollectionFile("\\info\\burden.dat");
  if (!Exists(old)) return;
  ConvertRecordFile(old, 6, JoinPath(BasePath, "\\info\\workload.dat"), 8, "Upgrading workload data", 300,
                    [](const std::uint8_t* o, const std::uint8_t*, std::uint8_t* n) { BurdenToWorkloadRecord(o, n); });
}

void TDatabase::UpgradeRepsFile() {
  const std::string old = CollectionFile("\\info\\reps.dat");
  if (!Exists(old)) return;
  ConvertRecordFile(old, 17, JoinPath(BasePath, "\\info\\RepHist.dat"), 20, "Upgrading repetition history", 500,
                    [](const std::uint8_t* o, const std::uint8_t*, std::uint8_t* n) { RepsToRepHistRecord(o, n); });
}

void TDatabase::UpgradeRepHistFile() {
  const std::string old = CollectionFile("\\info\\RepHist.dat");
  if (!Exists(old)) return;
  const std::string source = ResolveCaseInsensitive(old);
  const std::string kept = JoinPath(TempFolder(), "\\OldRepHist.dat");
  // The copy aside keeps the records the old file holds; a file that only states a far larger size (a
  // sparse one) would have its holes written out as real zeros. The conversion below says so once.
  std::error_code ec;
  const auto bytes = std::int64_t(fs::file_size(source, ec));
  const std::int64_t real = ec ? 0 : RecordsByContent(source, 20) * 20;
  if (!ec && bytes - real > TRecordFile::kDenseSlack)
    CopyFileHead(source, kept, real);
  else
    CopyFileTo(source, kept);
  ConvertRecordFile(old, 20, JoinPath(BasePath, "\\info\\RepetitionHist.dat"), 25, "Upgrading repetition history", 500,
                    [](const std::uint8_t* o, const std::uint8_t*, std::uint8_t* n) { RepHistToHistoryRecord(o, n); });
}

void UpgradeHierarchFile(const std::string& basePath) {
  try {
    ConvertRecordFile(JoinPath(basePath, "\\info\\hierarch.dat"), 33, JoinPath(basePath, "\\info\\contents.dat"), 37,
                      "Creating file \\info\\contents.dat", 100,
                      [](const std::uint8_t* o, const std::uint8_t*, std::uint8_t* n) { std::copy(o, o + 29, n); },
                      {}, 0, true);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot create contents.dat", &e);
  }
}

void UpgradeItemInfoFile(const std::string& basePath) {
  try {
    ConvertRecordFile(JoinPath(basePath, "\\info\\iteminfo.dat"), 39, JoinPath(basePath, "\\info\\elinfo.dat"), 47,
                      "Creating file \\info\\elinfo.dat", 100,
                      [](const std::uint8_t* o, const std::uint8_t* optional, std::uint8_t* n) {
                        std::copy(o, o + 37, n);
                        n[38] = o[38];
                        std::copy(optional, optional + 4, n + 39);
                      },
                      JoinPath(basePath, "\\info\\optional.dat"), 24, true);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot create elinfo.dat", &e);
  }
}

void TDatabase::CreateRepetitionSchedule() {
  if (Header.Memorized <= 0 || Exists(JoinPath(BasePath, "\\info\\repetitions.dat"))) return;
  const std::int32_t count = ElementCount();
  TProgressBox box;
  box.Start("Creating repetitions schedule", count);
  TQueue schedule;
  schedule.SetCount(count);
  TElementInfo r;
  for (std::int32_t n = 1; n <= count; ++n) {
    if (n % 100 == 0) {
      if (box.Break()) {
        box.Finish();
        return;
      }
      box.ShowDone(n);
    }
    ReadElementInfo(n, r);
    if (r.Status != ElementStatus::Memorized) continue;
    const std::int32_t day = std::int32_t(r.LastRepetition) + r.Interval;
    if (day >= 0 && day <= 65535) schedule.Put(n, day);
  }
  schedule.SaveToFile(JoinPath(BasePath, "\\info\\repetitions.dat"));
  box.Finish();
}

void TDatabase::RunFileUpgrades() {
  const TBoundedConversions bounded;
  if (!Exists(JoinPath(BasePath, "\\info\\contents.dat")) && Exists(JoinPath(BasePath, "\\info\\hierarch.dat")))
    UpgradeHierarchFile(BasePath);
  if (!Exists(JoinPath(BasePath, "\\info\\elinfo.dat")) && Exists(JoinPath(BasePath, "\\info\\iteminfo.dat")))
    UpgradeItemInfoFile(BasePath);
  UpgradeRegistryFiles();
  CreateRepetitionSchedule();
  if (UpgradedAtOpening) {
    // Nothing is postponed or sorted on the day of the upgrade.
    CollectionSettings.AutoSort = false;
    CollectionSettings.AutoPostpone = false;
  }
}

// ---- registries of older layouts ----

namespace {

// The length of the text at position (1-based byte) of an old ".reg" file as the registry keeps it: its
// bytes up to the first zero, which adds the 6 bytes that close every text. The text is read back as that
// length less 6, so the count is not cut at any size: a cut would lose the text's last characters. A text
// that cannot be read (no ".reg" file, a position before its start, a read error) gives the count reached
// and is reported, once per file.
std::int32_t OldTextLength(TInputFile& reg, std::int32_t position, bool& reported) {
  if (position == 0) return 0;
  std::int32_t count = 0;
  bool failed = !reg.is_open() || position < 0;
  if (!failed) {
    reg.clear();
    reg.seekg(position - 1);
    char c = 0;
    while (count < std::numeric_limits<std::int32_t>::max() - 6 && reg.get(c)) {
      if (c == 0) {
        count += 6;
        break;
      }
      ++count;
    }
    failed = reg.bad();
  }
  if (failed && !reported) {
    reported = true;
    ShowError("Cannot get text length");
  }
  return count;
}

void CopyBytes(const std::uint8_t* from, int first, int last, std::uint8_t* to, int at) {
  std::copy(from + first, from + last + 1, to + at);
}

std::int32_t ReadInt32(const std::uint8_t* b) {
  return std::int32_t(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                      std::uint32_t(b[3]) << 24);
}

void WriteInt32(std::int32_t v, std::uint8_t* b) {
  for (int i = 0; i < 4; ++i) b[i] = std::uint8_t(std::uint32_t(v) >> (8 * i));
}

// The stems (folder + name, no extension) of the registry files with the extension (lower case).
std::vector<std::string> RegistryStems(const std::string& basePath, const char* extension) {
  std::vector<std::string> stems;
  std::error_code ec;
  const std::string folder = ResolveCaseInsensitive(JoinPath(basePath, "\\registry"));
  if (!fs::is_directory(folder, ec)) return stems;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    std::string ext = entry.path().extension().string();
    for (char& c : ext) c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (ext == extension) stems.push_back((entry.path().parent_path() / entry.path().stem()).string());
  }
  std::sort(stems.begin(), stems.end());
  return stems;
}

}  // namespace

void UpgradeFontsFile(const std::string& basePath) {
  try {
    ConvertRecordFile(JoinPath(basePath, "\\info\\fonts.dat"), 58, JoinPath(basePath, "\\registry\\font.dat"), 59,
                      "Creating file \\registry\\font.dat", 100,
                      [](const std::uint8_t* o, const std::uint8_t*, std::uint8_t* n) {
                        CopyBytes(o, 0, 57, n, 0);
                        n[58] = 1;
                      });
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot create \\registry\\font.dat", &e);
  }
}

void UpgradeItiFile(const std::string& stem) {
  try {
    TInputFile reg(ResolveCaseInsensitive(stem + ".reg"), std::ios::binary);
    std::string name = fs::path(stem).filename().string() + ".ITI";
    for (char& c : name) c = char(c >= 'a' && c <= 'z' ? c - 32 : c);
    const bool lexicon = name == "LEXICON.ITI";
    bool lengthReported = false;
    ConvertRecordFile(stem + ".ITI", 18, stem + ".inf", 26, "Creating file " + stem + ".inf", 100,
                      [&](const std::uint8_t* o, const std::uint8_t*, std::uint8_t* n) {
                        CopyBytes(o, 0, 4, n, 0);
                        CopyBytes(o, 6, 9, n, 6);
                        WriteInt32(OldTextLength(reg, ReadInt32(o + 6), lengthReported), n + 10);
                        if (!lexicon) CopyBytes(o, 10, 13, n, 14);
                        CopyBytes(o, 14, 17, n, 18);
                      });
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot create " + stem + ".inf", &e);
  }
}

void UpgradeInfFile(const std::string& stem) {
  try {
    ConvertRecordFile(stem + ".inf", 26, stem + ".mem", 30, "Creating file " + stem + ".mem", 200,
                      [](const std::uint8_t* o, const std::uint8_t*, std::uint8_t* n) {
                        CopyBytes(o, 0, 4, n, 0);
                        CopyBytes(o, 6, 25, n, 10);
                      });
  } catch (const std::exception& e) {
    FatalError("Cannot create " + stem + ".mem", &e);
  }
}

void TDatabase::UpgradeRegistryFiles() {
  if (!Exists(JoinPath(BasePath, "\\registry\\font.dat")) && Exists(JoinPath(BasePath, "\\info\\fonts.dat")))
    UpgradeFontsFile(BasePath);
  for (const std::string& stem : RegistryStems(BasePath, ".iti"))
    if (!Exists(stem + ".inf") && !Exists(stem + ".mem")) UpgradeItiFile(stem);
  for (const std::string& stem : RegistryStems(BasePath, ".inf"))
    if (!Exists(stem + ".mem")) UpgradeInfFile(stem);
  if (Exists(JoinPath(BasePath, "\\registry\\title.reg")) || Exists(JoinPath(BasePath, "\\registry\\title.rtx")))
    TransferTitleRegistry();
}

void TDatabase::UpgradeElementInfoReferences() {
  ShowWaitHint("Upgrading element info file to include reference fields");
  TElementFileScope scope(*this);
  const std::int32_t count = ElementCount();
  TElementInfo r;
  for (std::int32_t n = 1; n <= count; ++n) {
    ReadElementInfo(n, r);
    if (r.Status == ElementStatus::Deleted || r.RefPtr == 0) continue;
    r.RefPtr = 0;
    WriteElementInfo(n, r);
  }
  ShowWaitHint("");
}

void TDatabase::TransferTitleRegistry() {
  std::unique_ptr<TProgressBox> box;
  try {
    auto titles = std::make_unique<TTextRegistry>(rkText, nullptr, "title");
    // The collection's own text registry when it is there already, so that its memory stays current.
    std::unique_ptr<TTextRegistry> ownTexts;
    if (!TextRegistry) ownTexts = std::make_unique<TTextRegistry>(rkText, nullptr, "text");
    TRegistry* texts = TextRegistry ? TextRegistry.get() : ownTexts.get();
    TElementFileScope scope(*this);
    {
      TRegistryFilesScope openTitles(titles.get()), openTexts(texts);
      const std::int32_t members = titles->HighestPosition;
      const std::int32_t count = ElementCount();
      std::vector<std::int32_t> moved(std::size_t(members) + 1, 0);
      box = std::make_unique<TProgressBox>();
      box->Start("Transferring " + CollectionName + " title registry to text registry", count + members);
      std::int64_t step = 0;
      for (std::int32_t m = 1; m <= members; ++m, ++step) {
        if (step % 30 == 0) box->ShowDone(step);
        if (titles->IsDeletedMember(m)) continue;
        std::string text;
        std::int32_t p = m;
        titles->GetMemberText(p, text);
        ToSingleLine(text);
        moved[std::size_t(m)] = texts->AddText(text);
      }
      TElementInfo r;
      for (std::int32_t n = 1; n <= count; ++n, ++step) {
        if (step % 30 == 0) box->ShowDone(step);
        ReadElementInfo(n, r);
        if (r.Status == ElementStatus::Deleted || r.TitlePtr <= 0) continue;
        if (r.TitlePtr <= members) {
          r.TitlePtr = moved[std::size_t(r.TitlePtr)];
          if (r.TitlePtr != 0) texts->AddUser(r.TitlePtr, n);
        } else if (r.TitlePtr > texts->HighestPosition) {
          r.TitlePtr = 0;
        }
        WriteElementInfo(n, r);
      }
    }
    titles.reset();
    ownTexts.reset();
    std::error_code ec;
    const std::string folder = ResolveCaseInsensitive(JoinPath(BasePath, "\\registry"));
    std::vector<fs::path> gone;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
      std::string stem = entry.path().stem().string();
      for (char& c : stem) c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
      if (stem == "title") gone.push_back(entry.path());
    }
    for (const fs::path& p : gone) RemovePath(p, ec);
    box->Finish();
  } catch (const std::exception&) {
    if (box) box->Finish();
    ShowError("Error removing title registry");
  }
}

void CopyAppnodeFields(const std::uint8_t* old, TCategoryRecord& record) {
  record.Root = ReadInt32(old + 85);
  record.Hook = ReadInt32(old + 89);
  record.ItemTemplate = ReadInt32(old + 81);
}

void TDatabase::SetBranchCategory(std::int32_t category, std::int32_t node) {
  auto* categories = dynamic_cast<TCategoryRegistry*>(CategoryRegistry.get());
  if (!categories) return;
  TQueue branch;
  CollectDescendants(node, branch);
  TProgressBox box;
  box.Start("Category of " + CollectionNeighbours().ElementCaption(node), branch.Count());
  for (std::int32_t i = 1; i <= branch.Count(); ++i) {
    std::int32_t p = category;
    categories->AddUser(p, branch.Get(i));
    if (i % 250 == 0) box.ShowDone(i);
  }
  box.Finish();
}

void TDatabase::UpgradeAppnodes() {
  const std::string path = ResolveCaseInsensitive(JoinPath(BasePath, "\\info\\appnodes.dat"));
  try {
    auto* categories = dynamic_cast<TCategoryRegistry*>(CategoryRegistry.get());
    if (!categories) return;
    TInputFile in(path, std::ios::binary);
    std::array<std::uint8_t, 93> old{};
    // A file that only states a large size (a sparse one) is taken over up to the records it holds: each
    // record read is a category added, so its holes would cost hours of empty ones.
    std::error_code sizeEc;
    const auto bytes = std::int64_t(fs::file_size(path, sizeEc));
    const std::int64_t count = sizeEc ? 0 : RecordsByContent(path, old.size());
    if (!sizeEc && bytes - count * std::int64_t(old.size()) > TRecordFile::kDenseSlack)
      TBoundedConversions::Add("\r\n" + path + ": " + std::to_string(bytes) + " bytes, " + std::to_string(count) +
                               " records converted");
    for (std::int64_t i = 0; i < count && in.read(reinterpret_cast<char*>(old.data()), old.size()); ++i) {
      TCategoryRecord record;
      SetDefaultCategory(record);
      CopyAppnodeFields(old.data(), record);
      const std::string name(reinterpret_cast<const char*>(&old[1]), std::min<std::size_t>(old[0], 80));
      const std::int32_t category = categories->AddCategory(record, name, false);
      if (category == 0) continue;
      SetBranchCategory(category, ReadInt32(&old[85]));
    }
    in.close();
    std::error_code ec;
    RemovePath(path, ec);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error upgrading categories", &e);
  }
}
