/*
 * Hashes and checks passwords with libsodium's crypto_pwhash strings, which carry their own salt
 * and cost settings, so verifying needs only the stored text. An empty password gives an empty
 * hash, which VerifyPassword rejects.
 */
#include "platform/password_hash.h"

#include <sodium.h>

#include <stdexcept>

namespace {
void InitSodium() {
  // Runs once; a failure is remembered and every later call throws.
  static const bool ok = sodium_init() >= 0;
  if (!ok) throw std::runtime_error("Cannot initialize the password hashing library");
}
}  // namespace

std::string HashPassword(const std::string& password) {
  if (password.empty()) return {};
  InitSodium();
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    throw std::runtime_error("Cannot hash the password (out of memory)");
  return out;
}

bool VerifyPassword(const std::string& hash, const std::string& password) {
  if (!IsPasswordHash(hash)) return false;
  InitSodium();
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

bool IsPasswordHash(const std::string& text) {
  // Strictly less, as STRBYTES counts the terminating null.
  return text.size() < crypto_pwhash_STRBYTES && text.rfind("$argon2", 0) == 0;
}
