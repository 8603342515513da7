/*
 * Reads and writes the fields of fixed-layout user and group records as little-endian integers and
 * length-prefixed strings, and fills such records with defaults. The setters change the record's
 * byte array directly, so it is ready to be stored whole at any moment. The fill functions share
 * one set of common defaults and then differ in limits, start time and switches, except the
 * default group, which starts from zeros. The code page converters run each listed text through
 * the same read, convert and write-back loop.
 */
#include "core/user_record.h"

#include <algorithm>
#include <cstring>

#include "core/dos_time.h"
#include "core/normalise.h"
#include "platform/clock/clock.h"

namespace qor::core {

namespace record_bytes {

std::int32_t GetInt32(const std::uint8_t* base, std::size_t offset) {
  const std::uint8_t* p = base + offset;
  // Each byte is widened to unsigned before its shift, since a promoted int shifted by 24 could
  // reach the sign bit. FF FF FF FF gives 0xFFFFFFFF, which the cast turns into -1.
  std::uint32_t v = std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) |
                    (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
  return static_cast<std::int32_t>(v);
}

void SetInt32(std::uint8_t* base, std::size_t offset, std::int32_t value) {
  auto v = static_cast<std::uint32_t>(value);
  std::uint8_t* p = base + offset;
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
  p[2] = std::uint8_t(v >> 16);
  p[3] = std::uint8_t(v >> 24);
}

std::int16_t GetInt16(const std::uint8_t* base, std::size_t offset) {
  const std::uint8_t* p = base + offset;
  return static_cast<std::int16_t>(std::uint16_t(p[0] | (p[1] << 8)));
}

void SetInt16(std::uint8_t* base, std::size_t offset, std::int16_t value) {
  auto v = static_cast<std::uint16_t>(value);
  base[offset] = std::uint8_t(v);
  base[offset + 1] = std::uint8_t(v >> 8);
}

std::string GetString(const std::uint8_t* base, std::size_t offset, std::size_t width) {
  // Another program may have written a length past the field; never read
  // into the next field.
  std::size_t len = std::min<std::size_t>(base[offset], width);
  // The length is passed explicitly, so zero bytes inside the text survive.
  return std::string(reinterpret_cast<const char*>(base + offset + 1), len);
}

void SetString(std::uint8_t* base, std::size_t offset, std::size_t width, std::string_view text) {
  std::size_t len = std::min(text.size(), width);
  // The cast loses nothing because no field is wider than 255. A text of 40 characters in a
  // string[35] stores length 35.
  base[offset] = static_cast<std::uint8_t>(len);
  // An empty view may carry a null pointer, which memcpy must not get even for zero bytes;
  // EmptyTexts passes such views.
  if (len > 0) std::memcpy(base + offset + 1, text.data(), len);
}

}  // namespace record_bytes

std::int32_t UserRecord::ReservedLimit(int i) const {
  // An index out of range reads as 0, which a caller cannot tell from a stored 0.
  if (i < 0 || i >= user_field::kReservedLimitCount) return 0;
  return record_bytes::GetInt32(Data(), user_field::kReservedLimits + 4 * std::size_t(i));
}

void UserRecord::SetReservedLimit(int i, std::int32_t v) {
  if (i < 0 || i >= user_field::kReservedLimitCount) return;
  record_bytes::SetInt32(Data(), user_field::kReservedLimits + 4 * std::size_t(i), v);
}

std::uint8_t UserRecord::ReservedFlag(int i) const {
  if (i < 0 || i >= user_field::kReservedFlagCount) return 0;
  return bytes_[user_field::kReservedFlags + std::size_t(i)];
}

void UserRecord::SetReservedFlag(int i, std::uint8_t v) {
  if (i < 0 || i >= user_field::kReservedFlagCount) return;
  bytes_[user_field::kReservedFlags + std::size_t(i)] = v;
}

std::int32_t DosNow() {
  return static_cast<std::int32_t>(DosDateTimeFromUnix(platform::clock::Now()));
}

namespace {

void SetAllSizes(UserRecord& r, std::int32_t v) {
  r.SetInternetSize(v);
  r.SetLocalSize(v);
  r.SetMciMailSize(v);
  r.SetMciFaxSize(v);
  r.SetMciTelexSize(v);
  r.SetMciPostalSize(v);
  r.SetMciCourierSize(v);
}

void SetAllUsage(UserRecord& r, std::int32_t v) {
  r.SetInternetUsage(v);
  r.SetMciMailUsage(v);
  r.SetMciFaxUsage(v);
  r.SetMciTelexUsage(v);
  r.SetMciPostalUsage(v);
  r.SetMciCourierUsage(v);
  r.SetLocalUsage(v);
}

// Only the length bytes become 0. Without a prior Zero(), the old characters stay behind them and
// still count in operator==.
void EmptyTexts(UserRecord& r) {
  r.SetFirstName({});
  r.SetLastName({});
  r.SetOrganization({});
  r.SetSignatureFile({});
  r.SetAutoReplyFile({});
  r.SetMciChargeCode({});
  r.SetWebPassword({});
  r.SetReservedText({});
  r.SetEncryptionIdentity({});
}

// The fields every new or cleared record gets alike.
void SetCommonDefaults(UserRecord& r) {
  r.SetId(0);
  r.SetGroupNo(0);
  r.SetPrimaryInternetAddress(0);
  r.SetPrimaryGatewayAddress(0);
  r.SetMessagesSent(0);
  EmptyTexts(r);
  // In a user record -1 equals kGroupValue32, so the size comes from the group; in a group record
  // it means no limit.
  SetAllSizes(r, -1);
  r.SetMciAccount(-1);
  SetAllUsage(r, 0);
  r.SetReservedByte(0);
  r.SetReservedStatus(-1);
  for (int i = 0; i < user_field::kReservedFlagCount; ++i) r.SetReservedFlag(i, 1);
}

// Every switch a user may take from its group, set to "as the group".
void SetGroupMarkers(UserRecord& r) {
  // The byte fields are unsigned and mark the group value with 255, the 16-bit ones with -1.
  r.SetEnvelopeInfo(kGroupValue8);
  r.SetGatewayActive(kGroupValue8);
  r.SetUserExport(kGroupValue8);
  r.SetWebVisible(kGroupValue16);
  r.SetRealNameInAddress(kGroupValue16);
  r.SetTranslatorActive(kGroupValue16);
  r.SetPagehandActive(kGroupValue16);
  r.SetEncryptionActive(kGroupValue16);
}

// Works on a copy of each text, so convert may change its length. MciChargeCode is not in the
// table and keeps its bytes.
template <typename Convert>
void ConvertTexts(UserRecord& r, Convert convert) {
  using namespace user_field;
  static constexpr std::pair<std::size_t, std::size_t> kTexts[] = {
      {kFirstName, kShortText},   {kLastName, kShortText},   {kOrganization, kShortText},
      {kSignatureFile, kPathText}, {kAutoReplyFile, kPathText}, {kWebPassword, kLongText},
      {kReservedText, kLongText}, {kEncryptionIdentity, kLongText},
  };
  for (const auto& [offset, width] : kTexts) {
    std::string text = record_bytes::GetString(r.Data(), offset, width);
    convert(text);
    // Writing back also repairs an oversized length byte: 200 in a string[35] is read as 35
    // characters and, if convert keeps the length, stored as 35.
    record_bytes::SetString(r.Data(), offset, width, text);
  }
}

}  // namespace

void InitUserRecord(UserRecord& record, bool asGroup) {
  record.Zero();
  SetCommonDefaults(record);
  record.SetStatisticsStart(DosNow());
  for (int i = 0; i < user_field::kReservedLimitCount; ++i) record.SetReservedLimit(i, -1);
  if (asGroup) {
    // A group has no group above it to inherit from, so its switches get real values instead of
    // markers.
    record.SetEnvelopeInfo(0);
    record.SetGatewayActive(1);
    record.SetUserExport(1);
    record.SetWebVisible(1);
    record.SetRealNameInAddress(0);
    record.SetTranslatorActive(0);
    record.SetPagehandActive(0);
    record.SetEncryptionActive(0);
  } else {
    SetGroupMarkers(record);
  }
}

// Unlike a new user, a cleared one gets start time 0 and reserved limits of 0 rather than -1.
void ClearUserRecord(UserRecord& record) {
  SetCommonDefaults(record);
  record.SetStatisticsStart(0);
  for (int i = 0; i < user_field::kReservedLimitCount; ++i) record.SetReservedLimit(i, 0);
  SetGroupMarkers(record);
}

// Skips SetCommonDefaults, so MciAccount, ReservedStatus and the reserved flags stay 0 here, where
// InitUserRecord sets -1, -1 and 1.
void InitDefaultGroupRecord(UserRecord& record) {
  record.Zero();
  record.SetFirstName(kDefaultGroupName);
  SetAllSizes(record, -1);
  record.SetStatisticsStart(DosNow());
}

// Nothing here marks which code page a record holds, so the caller must keep track; a second call
// would convert already converted text.
void RecordToOem(UserRecord& record) {
  ConvertTexts(record, [](std::string& t) { AnsiToOemText(t); });
}

void RecordFromOem(UserRecord& record) {
  ConvertTexts(record, [](std::string& t) { OemToAnsiText(t); });
}

}  // namespace qor::core
