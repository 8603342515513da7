// Password hashes in crypt(3)'s SHA-512 form ("$6$salt$hash"), the form the
// administrator, the setup dialogs and the web server share for passwords
// they only need to check, never to show.
#pragma once

#include <string>
#include <string_view>

namespace qor::platform::crypt {

// A new "$6$..." hash of the password with a fresh random salt; empty when
// the system cannot make one (no random source, no hashing support).
std::string HashPassword(std::string_view password);

// True when the password hashes to the stored "$6$..." value. Anything that
// is not a well-formed SHA-512 crypt value never matches: callers decide
// what other stored forms mean.
bool PasswordMatches(std::string_view password, std::string_view stored);

// True for a value of the "$6$salt$hash" form.
bool IsPasswordHash(std::string_view stored);

}  // namespace qor::platform::crypt
