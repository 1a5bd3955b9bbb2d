// The collection password: a salted hash in the header's password field. The header is the one file
// that a collection cannot open without, so deleting a settings file never lifts the protection.
#include <algorithm>
#include <filesystem>
#include <string>

#include "collection/database.h"
#include "collection/open_close.h"
#include "foundation/access_level.h"
#include "foundation/small_dialogs.h"
#include "platform/ini.h"
#include "platform/password_hash.h"

namespace {

// The field is a short string: a length byte and the text.
std::string FieldText(const DataRecord& h) {
  const std::size_t length = std::min<std::size_t>(h.Password[0], h.Password.size() - 1);
  return std::string(reinterpret_cast<const char*>(h.Password.data() + 1), length);
}

void SetFieldText(DataRecord& h, const std::string& text) {
  h.Password.fill(0);
  const std::size_t length = std::min(text.size(), h.Password.size() - 1);
  h.Password[0] = std::uint8_t(std::min<std::size_t>(length, 255));
  std::copy_n(text.begin(), length, h.Password.begin() + 1);
}

// An older program kept the password here scrambled, at most 10 characters.
constexpr std::size_t kOldPasswordLength = 10;

const char* const kSettingsSection = "Access";
const char* const kSettingsKey = "Password hash";

}  // namespace

std::string OpeningPasswordHash(const TDatabase& db) {
  std::string hash = db.PasswordHash();
  if (!hash.empty()) return hash;
  std::string field = FieldText(db.Header);
  if (!field.empty() && field.size() <= kOldPasswordLength) {
    ScrambleString(field);
    return HashPassword(field);
  }
  // Read where it lies: the settings are not loaded yet, and reading writes nothing.
  const std::string path = db.CollectionFile("\\collection.ini");
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return {};
  const TIniFile settings(path, true);
  hash = settings.ReadString(kSettingsSection, kSettingsKey, "");
  return IsPasswordHash(hash) ? hash : std::string();
}

std::string TDatabase::PasswordHash() const {
  const std::string text = FieldText(Header);
  return IsPasswordHash(text) ? text : std::string();
}

void TDatabase::SetPassword(const std::string& password) {
  SetFieldText(Header, HashPassword(password));
  WriteDataRecord(false);
}

void TDatabase::TakeOverOldPassword() {
  std::string hash = PasswordHash();
  const std::string field = FieldText(Header);
  bool changed = false;
  if (hash.empty() && !field.empty() && field.size() <= kOldPasswordLength) {
    std::string password = field;
    ScrambleString(password);
    hash = HashPassword(password);
    changed = true;
  }
  if (Settings && Settings->ValueExists(kSettingsSection, kSettingsKey)) {
    const std::string kept = Settings->ReadString(kSettingsSection, kSettingsKey, "");
    if (hash.empty() && IsPasswordHash(kept)) {
      hash = kept;
      changed = true;
    }
  }
  if (!changed) {
    if (!hash.empty() && Settings) Settings->DeleteKey(kSettingsSection, kSettingsKey);
    return;
  }
  SetFieldText(Header, hash);
  // A collection that cannot be written still asks for the password it carries; the move waits.
  if (CurrentAccessLevel() == alReadOnly || RecordFilesReadOnly) return;
  WriteDataRecord(false);
  // The settings keep their copy until the header holds it.
  if (Settings) Settings->DeleteKey(kSettingsSection, kSettingsKey);
}
