/*
 * Checks password hashing by the round trip: HashPassword makes a hash, IsPasswordHash knows it by
 * its form, and VerifyPassword accepts only the password it came from.
 */
#include <gtest/gtest.h>

#include "platform/password_hash.h"

TEST(PasswordHash, VerifiesOnlyTheHashedPassword) {
  const std::string hash = HashPassword("s3cret pass");
  EXPECT_TRUE(IsPasswordHash(hash));
  EXPECT_EQ(hash.find("s3cret"), std::string::npos);
  EXPECT_TRUE(VerifyPassword(hash, "s3cret pass"));
  EXPECT_FALSE(VerifyPassword(hash, "s3cret pas"));
  EXPECT_FALSE(VerifyPassword(hash, ""));
  // Salted: the same password hashes differently each time, and both verify.
  const std::string again = HashPassword("s3cret pass");
  EXPECT_NE(again, hash);
  EXPECT_TRUE(VerifyPassword(again, "s3cret pass"));
}

TEST(PasswordHash, EmptyAndMalformedHashes) {
  // An empty password gets an empty hash, and that hash verifies nothing, not even the empty
  // password.
  EXPECT_EQ(HashPassword(""), "");
  EXPECT_FALSE(VerifyPassword("", ""));
  EXPECT_FALSE(VerifyPassword("plain text password", "plain text password"));
  EXPECT_FALSE(VerifyPassword("$argon2id$v=19$broken", "x"));
  EXPECT_FALSE(IsPasswordHash("secret"));
}
