#include "platform/crypt/crypt.h"

#include <crypt.h>

#include <cstring>
#include <memory>

namespace qor::platform::crypt {

namespace {

// The hash text must not hold a NUL: crypt_r reads C strings, and a password
// cut at an embedded NUL would match a shorter one.
bool HasNul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

// Compares without stopping at the first difference, so the time taken does
// not tell how much of a guess was right.
bool SameBytes(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

bool IsPasswordHash(std::string_view stored) {
  if (!stored.starts_with("$6$") || HasNul(stored)) return false;
  std::string_view rest = stored.substr(3);
  if (rest.starts_with("rounds=")) {
    size_t end = rest.find('$');
    if (end == std::string_view::npos) return false;
    rest = rest.substr(end + 1);
  }
  size_t dollar = rest.find('$');
  if (dollar == std::string_view::npos || dollar == 0 || dollar > 16) return false;
  std::string_view hash = rest.substr(dollar + 1);
  if (hash.size() != 86) return false;
  for (char c : hash) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '/';
    if (!ok) return false;
  }
  return true;
}

std::string HashPassword(std::string_view password) {
  if (HasNul(password)) return {};
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  if (crypt_gensalt_rn("$6$", 0, nullptr, 0, salt, sizeof salt) == nullptr) return {};
  auto data = std::make_unique<crypt_data>();
  std::memset(data.get(), 0, sizeof(crypt_data));
  std::string pw(password);
  const char* out = crypt_r(pw.c_str(), salt, data.get());
  std::string result = (out != nullptr && out[0] == '$') ? std::string(out) : std::string();
  std::memset(pw.data(), 0, pw.size());
  std::memset(data.get(), 0, sizeof(crypt_data));
  return IsPasswordHash(result) ? result : std::string();
}

bool PasswordMatches(std::string_view password, std::string_view stored) {
  if (!IsPasswordHash(stored) || HasNul(password)) return false;
  auto data = std::make_unique<crypt_data>();
  std::memset(data.get(), 0, sizeof(crypt_data));
  std::string pw(password);
  std::string setting(stored);
  const char* out = crypt_r(pw.c_str(), setting.c_str(), data.get());
  bool match = out != nullptr && SameBytes(out, stored);
  std::memset(pw.data(), 0, pw.size());
  std::memset(data.get(), 0, sizeof(crypt_data));
  return match;
}

}  // namespace qor::platform::crypt
