// Members of the opening that the lock and the header reading call, and the registries of the open
// collection.
#include <filesystem>
#include <string>
#include <system_error>

#include "collection/database.h"
#include "collection/algorithm_optimization_record.h"
#include "collection/open_close.h"
#include "foundation/access_level.h"
#include "foundation/file_copy.h"
#include "foundation/messages.h"
#include "platform/paths.h"
#include "registries/registry.h"

namespace fs = std::filesystem;

bool TDatabase::VerifyCollectionFiles(const std::string& path) {
  try {
    const std::string folder = ResolveCaseInsensitive(ChangeFileExt(path, ""));
    auto nonEmpty = [&](const char* rel) {
      std::error_code ec;
      const auto size = fs::file_size(ResolveCaseInsensitive(JoinPath(folder, rel)), ec);
      return !ec && size > 0;
    };
    auto exists = [&](const char* rel) {
      std::error_code ec;
      return fs::is_regular_file(ResolveCaseInsensitive(JoinPath(folder, rel)), ec);
    };
    std::error_code ec;
    // A collection without any text yet has an empty text registry: its pointer file exists but holds
    // nothing, and the collection must still open.
    return fs::is_directory(folder, ec) && nonEmpty("\\info\\compon.dat") && exists("\\registry\\text.ptr");
  } catch (const std::exception&) {
    ShowError("Error verifying presence of collection files");
    return false;
  }
}

void TDatabase::ReadOptimizationRecord() {
  const bool readOnly = CurrentAccessLevel() == alReadOnly;
  ReadOptimizationRecordFile(BasePath, readOnly, Header.Version, *OptimizationRecord);
  // Impossible cells would fail every grade: mended once, written back, said once.
  const int mended = MendOptimizationRecord(*OptimizationRecord);
  if (mended == 0) return;
  if (!readOnly && !RecordFilesReadOnly) WriteOptimizationRecord(BasePath, false);
  ShowInformation("The learning model held impossible values; they were set to their defaults\r\nValues mended: " +
                  std::to_string(mended) + "\r\n" + OptimizationRecordPath(BasePath));
}

bool TDatabase::WriteOptimizationRecord(const std::string& basePath, bool create) {
  return WriteOptimizationRecordFile(basePath, create, CurrentAccessLevel() == alReadOnly, *OptimizationRecord);
}

// ---- registries ----

void TDatabase::CreateRegistries() {
  try {
    const TAccessLevel level = CurrentAccessLevel();
    LexiconRegistry = std::make_shared<TLexiconRegistry>();
    TextRegistry = std::make_shared<TTextRegistry>(rkText, LexiconRegistry.get(), "text");
    CommentRegistry = std::make_shared<TCommentRegistry>();
    FontRegistry = std::make_shared<TFontRegistry>();
    ReferenceRegistry = std::make_shared<TReferenceRegistry>();
    OLERegistry = std::make_shared<TOLERegistry>();
    ImageRegistry = std::make_shared<TImageRegistry>();
    SoundRegistry = std::make_shared<TSoundRegistry>();
    VideoRegistry = std::make_shared<TVideoRegistry>();
    StyleRegistry = std::make_shared<TStyleRegistry>();
    ScriptRegistry = std::make_shared<TScriptRegistry>();
    BinaryRegistry = std::make_shared<TBinaryRegistry>();
    CreateTranslationRegistry();
    CreatePhoneticRegistries();
    TasklistRegistry = std::make_shared<TTasklistRegistry>();
    CategoryRegistry = std::make_shared<TCategoryRegistry>();
    TemplateRegistry = std::make_shared<TTemplateRegistry>();
    if (Header.Version <= 10) TemplateRegistry->AddPredefinedTemplates();
    TemplateRegistry->MendNamedTemplates();
    if (std::filesystem::exists(CollectionFile("\\info\\appnodes.dat"))) UpgradeAppnodes();
    Tasklist.reset();
    SetAccessLevel(level);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error creating registries", &e);
  }
}

void TDatabase::CreateTranslationRegistry() {
  TranslationRegistry.reset();
  try {
    if (UpperCaseAscii(TranslationName) == "NONE") return;
    const std::string path = CollectionFile("\\translat\\" + TranslationName + ".rtx");
    std::error_code ec;
    if (!fs::exists(path, ec) && CurrentAccessLevel() != alFullAccess) {
      ShowInformation("Cannot find translation registry\r\n" + path);
      TranslationName = "NONE";
      return;
    }
    TranslationRegistry = std::make_shared<TTranslationRegistry>(TranslationName);
  } catch (const std::exception&) {
    ShowError("Cannot create translation registry\r\n" + TranslationName);
  }
}

void TDatabase::CreatePhoneticRegistries() {
  PhoneticRegistries.reset();
  try {
    if (UpperCaseAscii(PhoneticName) == "NONE") return;
    // The twins' own naming: a plain file name in the program's folder, cut to 7 characters.
    std::string cut = TwinRegistryStem(PhoneticName);
    if (cut.empty()) return;
    auto exists = [](const std::string& p) {
      std::error_code ec;
      return fs::exists(ResolveCaseInsensitive(p), ec);
    };
    auto pairAt = [&](const std::string& name) {
      const std::string stem = JoinPath(ProgramFolder(), "\\phonetic\\" + name);
      if (exists(stem + "1.reg") && exists(stem + "2.reg")) {
        MoveFileOrCopy(ResolveCaseInsensitive(stem + "1.reg"), stem + "1.rtx");
        MoveFileOrCopy(ResolveCaseInsensitive(stem + "2.reg"), stem + "2.rtx");
      }
      return exists(stem + "1.rtx") && exists(stem + "2.rtx");
    };
    // Earlier versions cut the name to 7 bytes: a pair they found under that name (a non-Latin name,
    // possibly cut inside a character) is still found there. The folder is the program's, shared by
    // collections, so its files are not renamed.
    const std::string bytes = PlainRegistryFileName(PhoneticName).substr(0, 7);
    bool found = pairAt(cut);
    if (!found && bytes != cut && pairAt(bytes)) {
      cut = bytes;
      found = true;
    }
    if (found) {
      PhoneticRegistries = std::make_shared<TTwinRegistries>(cut);
      InstallCollectionFonts(IncludeTrailingSeparator(JoinPath(ProgramFolder(), "\\phonetic")));
    }
  } catch (const std::exception&) {
    ShowError("Cannot create phonetic registry\r\n" + PhoneticName);
  }
}

// Frees the registries in the order of the closing and clears every reference to them.
void FreeCollectionRegistries(TDatabase& db) {
  for (std::shared_ptr<TRegistry>* r :
       {&db.TextRegistry, &db.CommentRegistry, &db.FontRegistry, &db.ReferenceRegistry, &db.LexiconRegistry,
        &db.OLERegistry, &db.ImageRegistry, &db.SoundRegistry, &db.VideoRegistry, &db.StyleRegistry,
        &db.ScriptRegistry, &db.BinaryRegistry, &db.TemplateRegistry, &db.CategoryRegistry, &db.TasklistRegistry,
        &db.TranslationRegistry})
    r->reset();
  db.PhoneticRegistries.reset();
}
