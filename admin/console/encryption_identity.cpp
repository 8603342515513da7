/*
 * Converts the gateway's encryption identity between its two parts and the single text kept in
 * user record 0, and saves it there. The save joins the parts, writes them through a directory
 * save and updates the in-memory state only once the file has been committed. Two separate helpers
 * turn profile size values into box text and back.
 */
#include "admin/console/encryption_identity.h"

#include <cstdint>

#include "core/check_file.h"
#include "core/directory_save.h"
#include "core/io_error.h"
#include "core/normalise.h"
#include "core/user_directory.h"
#include "core/user_record.h"

namespace qor::admin {

EncryptRec SplitIdentity(std::string_view stored) {
  EncryptRec out;
  // Only the first bars split: "a||b||c" gives pass phrase "a" and corporate ID "b||c".
  std::size_t bars = stored.find("||");
  if (bars == std::string_view::npos) return out;
  out.passPhrase = std::string(stored.substr(0, bars));
  out.corporateId = std::string(stored.substr(bars + 2));
  return out;
}

std::string JoinIdentity(std::string_view passPhrase, std::string_view corporateId) {
  std::string out(passPhrase);
  out += "||";
  out += corporateId;
  // The cut falls at the end: a pass phrase of 200 and an ID of 100 make 302 characters, and the
  // ID keeps its first 53.
  if (out.size() > kIdentityLength) out.resize(kIdentityLength);
  return out;
}

IdentitySave SaveEncryptionIdentity(AdminState& state, std::string_view corporateId,
                                    std::string_view passPhrase) {
  if (passPhrase.find("||") != std::string_view::npos) return IdentitySave::kBarsInPassPhrase;
  std::string name = core::DirectoryFileName(state.gateway, core::DirectoryFileKind::kUser);
  if (core::CheckFile(state.gateway, name, true, false) != 0) return IdentitySave::kOpenFailed;
  try {
    // Record 0 as the file holds it now (the gateway counts its mail there),
    // changed in this one field under the directory's lock.
    core::DirectorySave save(state.gateway);
    core::UserRecord r = save.User(0);
    r.SetEncryptionIdentity(JoinIdentity(passPhrase, corporateId));
    save.PutUserDefaults(r);
    save.Commit();
    core::FollowSave(state.gateway.Users, save);
  } catch (const core::IoError&) {
    return IdentitySave::kWriteFailed;
  }
  // Reached only when nothing in the save threw, so a failed write leaves the old identity in
  // memory.
  state.encryptIdentity.corporateId = std::string(corporateId);
  state.encryptIdentity.passPhrase = std::string(passPhrase);
  return IdentitySave::kSaved;
}

std::string SizeShown(std::int32_t value) { return value >= 0 ? std::to_string(value) : std::string(); }

std::int32_t SizeStored(std::string_view text, std::string_view markerText) {
  std::string key(text);
  core::NormaliseKey(key);
  if (key.empty() || key.starts_with(markerText)) return -1;
  std::size_t i = 0;
  bool negative = false;
  // "-5" stores -5, but "-5a" is not taken as negative and stores 0, as the digit loop stops at
  // the "-". "12ab" stores 12.
  if (key[0] == '-' && key.size() > 1 &&
      key.find_first_not_of("0123456789", 1) == std::string::npos) {
    negative = true;
    i = 1;
  }
  // 64 bits leave room for one more digit after the value has been held at INT32_MAX.
  std::int64_t n = 0;
  for (; i < key.size() && key[i] >= '0' && key[i] <= '9'; ++i) {
    n = n * 10 + (key[i] - '0');
    if (n > INT32_MAX) n = INT32_MAX;   // a run of digits is held at the field's largest value
  }
  return static_cast<std::int32_t>(negative ? -n : n);
}

}  // namespace qor::admin
