/*
 * Builds a small gateway directory on disk for tests and fills it with settings, user, group and
 * address files made from in-memory records. The file calls take names with either slash, relative
 * to that directory. Settings() also loads the text it writes into the shared state, while the
 * record calls only write their files.
 */
#include "core/testing/core_gateway.h"

#include <gtest/gtest.h>

#include "core/gateway_settings.h"
#include "platform/fs/fs.h"

namespace qor::core::testing {

namespace fs = platform::fs;

namespace {

std::string Slashed(std::string_view name) {
  std::string s(name);
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

// Writes the records one after another without a separator, so a record's place in the file is its
// index times kSize.
template <typename Record>
std::string Bytes(const std::vector<Record>& records) {
  std::string out;
  for (const Record& r : records) out.append(reinterpret_cast<const char*>(r.Data()), Record::kSize);
  return out;
}

std::string AddressBytes(const std::vector<std::pair<std::int32_t, std::string>>& records) {
  // Starts with one default record, so the first given address lands at index 1.
  std::vector<AddressRecord> all(1);
  for (const auto& [owner, text] : records) {
    AddressRecord r;
    r.SetOwner(owner);
    r.SetAddress(text);
    all.push_back(r);
  }
  return Bytes(all);
}

}  // namespace

CoreGateway::CoreGateway() {
  EXPECT_EQ(fs::MakeDirectories(dir_.Path() + "/GATES/FILES"), 0);
  std::string identity;
  // Each byte maps to itself, so these two 256-byte tables change no character.
  for (int i = 0; i < 256; ++i) identity += static_cast<char>(i);
  Write("UNIX.ICV", identity);
  Write("UNIX.OCV", identity);
  state_.GatewayDir = dir_.Path();
}

// Runs before the members are destroyed, so the log is closed while the directory object still
// exists.
CoreGateway::~CoreGateway() { state_.SessionLog.Close(); }

std::string CoreGateway::File(std::string_view name) const { return dir_.Path() + "/" + Slashed(name); }

void CoreGateway::Write(std::string_view name, std::string_view data) const {
  const std::string path = File(name);
  fs::MakeDirectories(fs::DirName(path));
  WriteText(path, data);
}

std::string CoreGateway::Read(std::string_view name) const { return ReadText(File(name)); }

bool CoreGateway::Exists(std::string_view name) const { return fs::Exists(File(name)); }

void CoreGateway::Settings(std::string_view text) {
  // Must precede the read, which takes its values from this file.
  Write("QOR3.INI", text);
  ReadGatewaySettings(state_);
}

void CoreGateway::Users(const std::vector<UserRecord>& records) const { Write("GATES/PRIV.DB", Bytes(records)); }
void CoreGateway::Groups(const std::vector<UserRecord>& records) const { Write("GATES/GROUP.DB", Bytes(records)); }
void CoreGateway::InternetAddresses(const std::vector<std::pair<std::int32_t, std::string>>& records) const {
  Write("GATES/PRIV.INT", AddressBytes(records));
}
void CoreGateway::GatewayAddresses(const std::vector<std::pair<std::int32_t, std::string>>& records) const {
  Write("GATES/PRIV.QOR", AddressBytes(records));
}

UserRecord MakeUser(std::int32_t id, std::int32_t primaryInternet, std::int32_t primaryGateway) {
  UserRecord r;
  r.SetId(id);
  r.SetFirstName("User" + std::to_string(id));
  r.SetSignatureFile("None");
  r.SetAutoReplyFile("None");
  r.SetMciChargeCode("C" + std::to_string(id));
  r.SetPrimaryInternetAddress(primaryInternet);
  r.SetPrimaryGatewayAddress(primaryGateway);
  r.SetGatewayActive(1);
  r.SetTranslatorActive(0);
  return r;
}

// Numbers are derived from the id to keep fields distinguishable: group 7 gets sizes 107 and 207
// and account 307.
UserRecord MakeGroup(std::int32_t id, std::uint8_t gatewayActive, std::int16_t translator) {
  UserRecord r;
  r.SetId(id);
  r.SetFirstName("Group" + std::to_string(id));
  r.SetSignatureFile("SIGN\\G" + std::to_string(id) + ".SIG");
  r.SetAutoReplyFile("None");
  r.SetMciChargeCode("G" + std::to_string(id));
  r.SetInternetSize(100 + id);
  r.SetLocalSize(200 + id);
  r.SetMciAccount(300 + id);
  r.SetGatewayActive(gatewayActive);
  r.SetUserExport(1);
  r.SetEnvelopeInfo(2);
  r.SetTranslatorActive(translator);
  r.SetRealNameInAddress(1);
  return r;
}

std::vector<std::uint16_t> Words(const std::string& bytes) {
  std::vector<std::uint16_t> words;
  // Low byte first: 0x34, 0x12 gives 0x1234. An odd last byte is dropped, and the unsigned casts
  // keep bytes above 0x7F from turning negative.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    words.push_back(static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                               (static_cast<std::uint8_t>(bytes[i + 1]) << 8)));
  return words;
}

}  // namespace qor::core::testing
