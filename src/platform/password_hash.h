#pragma once
// Passwords are kept only as salted slow hashes (libsodium's crypto_pwhash_str, Argon2id), never
// in the clear nor merely scrambled.
#include <string>

// A self-describing hash text ("$argon2id$..."), salted afresh on every call. An empty password
// gives an empty text: "no password set". Throws std::runtime_error when the hash cannot be made
// (out of memory).
std::string HashPassword(const std::string& password);
// True when the password matches the hash; false for an empty or malformed hash.
bool VerifyPassword(const std::string& hash, const std::string& password);
// True when the text looks like a hash that HashPassword makes (so old stored forms can be told apart).
bool IsPasswordHash(const std::string& text);
