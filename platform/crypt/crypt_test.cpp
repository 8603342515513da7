#include "platform/crypt/crypt.h"

#include <gtest/gtest.h>

#include <string>

namespace qor::platform::crypt {
namespace {

// Made by `openssl passwd -6 -salt abcdefgh secret`: the form the setup
// dialog and an administrator's own tools write.
constexpr const char* kOpensslHash =
    "$6$abcdefgh$ltjgWl6579NluT/Vi1nwEvcil.G5Nbc4NiXZaNGStk8PSwGfQv72N2CKPPrVACtLtip/cZ/1GM/O6IND4WQhG.";

TEST(CryptTest, HashOfItsOwnMatchesOnlyThatPassword) {
  std::string h = HashPassword("s3cret pass");
  ASSERT_TRUE(IsPasswordHash(h)) << h;
  EXPECT_TRUE(PasswordMatches("s3cret pass", h));
  EXPECT_FALSE(PasswordMatches("s3cret pas", h));
  EXPECT_FALSE(PasswordMatches("S3cret pass", h));
  EXPECT_FALSE(PasswordMatches("", h));
  // A fresh salt each time: two hashes of one password differ.
  EXPECT_NE(h, HashPassword("s3cret pass"));
}

TEST(CryptTest, HashWrittenByOpensslIsChecked) {
  EXPECT_TRUE(PasswordMatches("secret", kOpensslHash));
  EXPECT_FALSE(PasswordMatches("Secret", kOpensslHash));
}

TEST(CryptTest, ValuesThatAreNotSha512HashesNeverMatch) {
  std::string cut = std::string(kOpensslHash).substr(0, 60);
  std::string withNul = std::string("secret") + '\0' + "more";
  struct Case {
    std::string password, stored;
  } cases[] = {
      {"secret", "secret"},                         // plain text is the caller's business
      {"", ""},                                     // nothing stored
      {"secret", cut},                              // truncated hash
      {"secret", "$1$abcdefgh$Qp0Y1lzXL9A0oE0c0L0Vf/"},  // MD5 form
      {"secret", "$6$$" + std::string(86, 'a')},   // empty salt
      {withNul, kOpensslHash},                      // a password with NUL never matches
  };
  for (const auto& c : cases) EXPECT_FALSE(PasswordMatches(c.password, c.stored)) << c.stored;
  EXPECT_TRUE(HashPassword(withNul).empty());
}

TEST(CryptTest, FormCheck) {
  EXPECT_TRUE(IsPasswordHash(kOpensslHash));
  EXPECT_TRUE(IsPasswordHash(HashPassword("x")));
  EXPECT_FALSE(IsPasswordHash("$6$abc"));
  EXPECT_FALSE(IsPasswordHash("plain"));
}

}  // namespace
}  // namespace qor::platform::crypt
