// The two record formats of the user directory: UserRecord (users in
// PRIV.DB, groups in GROUP.DB, 1281 bytes) and AddressRecord (PRIV.INT and
// PRIV.QOR, 256 bytes). Both are byte arrays read and written whole; every
// field has an explicit little-endian accessor at its fixed offset. Strings
// are a length byte followed by the characters; the bytes behind the length
// are carried along untouched, and a length byte larger than its field (a
// record written by another program) is read as the field's width.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qor::core {

// Raw field access on a byte block. Integers are little-endian.
namespace record_bytes {
std::int32_t GetInt32(const std::uint8_t* base, std::size_t offset);
void SetInt32(std::uint8_t* base, std::size_t offset, std::int32_t value);
std::int16_t GetInt16(const std::uint8_t* base, std::size_t offset);
void SetInt16(std::uint8_t* base, std::size_t offset, std::int16_t value);
// A string[width] at offset (width + 1 bytes). Reading clamps the length
// byte to width; writing cuts the text to width and changes only the length
// byte and the characters it covers.
std::string GetString(const std::uint8_t* base, std::size_t offset, std::size_t width);
void SetString(std::uint8_t* base, std::size_t offset, std::size_t width, std::string_view text);
}  // namespace record_bytes

// Offsets and widths of UserRecord's fields, in file order.
namespace user_field {
inline constexpr std::size_t kId = 0;
inline constexpr std::size_t kFirstName = 4;          // string[35]
inline constexpr std::size_t kLastName = 40;          // string[35]
inline constexpr std::size_t kOrganization = 76;      // string[35]
inline constexpr std::size_t kSignatureFile = 112;    // string[128]
inline constexpr std::size_t kAutoReplyFile = 241;    // string[128]
inline constexpr std::size_t kInternetSize = 370;
inline constexpr std::size_t kMciAccount = 374;
inline constexpr std::size_t kMciMailSize = 378;
inline constexpr std::size_t kMciFaxSize = 382;
inline constexpr std::size_t kMciTelexSize = 386;
inline constexpr std::size_t kMciPostalSize = 390;
inline constexpr std::size_t kMciCourierSize = 394;
inline constexpr std::size_t kMciChargeCode = 398;    // string[20]
inline constexpr std::size_t kLocalSize = 419;
inline constexpr std::size_t kInternetUsage = 423;
inline constexpr std::size_t kMciMailUsage = 427;
inline constexpr std::size_t kMciFaxUsage = 431;
inline constexpr std::size_t kMciTelexUsage = 435;
inline constexpr std::size_t kMciPostalUsage = 439;
inline constexpr std::size_t kMciCourierUsage = 443;
inline constexpr std::size_t kLocalUsage = 447;
inline constexpr std::size_t kStatisticsStart = 451;
inline constexpr std::size_t kPrimaryInternetAddress = 455;
inline constexpr std::size_t kPrimaryGatewayAddress = 459;
inline constexpr std::size_t kGroupNo = 463;
inline constexpr std::size_t kEnvelopeInfo = 467;     // uint8
inline constexpr std::size_t kGatewayActive = 468;    // uint8
inline constexpr std::size_t kReservedByte = 469;     // uint8
inline constexpr std::size_t kUserExport = 470;       // uint8
inline constexpr std::size_t kMessagesSent = 471;
inline constexpr std::size_t kReservedLimits = 475;   // 5 x int32
inline constexpr std::size_t kWebVisible = 495;       // int16 ...
inline constexpr std::size_t kRealNameInAddress = 497;
inline constexpr std::size_t kTranslatorActive = 499;
inline constexpr std::size_t kPagehandActive = 501;
inline constexpr std::size_t kEncryptionActive = 503;
inline constexpr std::size_t kReservedStatus = 505;
inline constexpr std::size_t kReservedFlags = 507;    // 6 x uint8
inline constexpr std::size_t kWebPassword = 513;      // string[255]
inline constexpr std::size_t kReservedText = 769;     // string[255]
inline constexpr std::size_t kEncryptionIdentity = 1025;  // string[255]
inline constexpr std::size_t kShortText = 35;
inline constexpr std::size_t kPathText = 128;
inline constexpr std::size_t kChargeCodeText = 20;
inline constexpr std::size_t kLongText = 255;
inline constexpr int kReservedLimitCount = 5;
inline constexpr int kReservedFlagCount = 6;
}  // namespace user_field

// Group-value markers: a user field holding one of these takes its group's
// value.
inline constexpr std::int32_t kGroupValue32 = -1;
inline constexpr std::int16_t kGroupValue16 = -1;
inline constexpr std::uint8_t kGroupValue8 = 255;

class UserRecord {
 public:
  static constexpr std::size_t kSize = 1281;

  std::uint8_t* Data() { return bytes_.data(); }
  const std::uint8_t* Data() const { return bytes_.data(); }
  static constexpr std::size_t Size() { return kSize; }
  void Zero() { bytes_.fill(0); }
  bool operator==(const UserRecord& other) const { return bytes_ == other.bytes_; }

#define QOR_I32_FIELD(Name)                                                            \
  std::int32_t Name() const { return record_bytes::GetInt32(Data(), user_field::k##Name); } \
  void Set##Name(std::int32_t v) { record_bytes::SetInt32(Data(), user_field::k##Name, v); }
#define QOR_I16_FIELD(Name)                                                            \
  std::int16_t Name() const { return record_bytes::GetInt16(Data(), user_field::k##Name); } \
  void Set##Name(std::int16_t v) { record_bytes::SetInt16(Data(), user_field::k##Name, v); }
#define QOR_U8_FIELD(Name)                                              \
  std::uint8_t Name() const { return bytes_[user_field::k##Name]; }     \
  void Set##Name(std::uint8_t v) { bytes_[user_field::k##Name] = v; }
#define QOR_TEXT_FIELD(Name, Width)                                                      \
  std::string Name() const {                                                             \
    return record_bytes::GetString(Data(), user_field::k##Name, user_field::Width);      \
  }                                                                                      \
  void Set##Name(std::string_view v) {                                                   \
    record_bytes::SetString(Data(), user_field::k##Name, user_field::Width, v);          \
  }

  QOR_I32_FIELD(Id)
  QOR_TEXT_FIELD(FirstName, kShortText)
  QOR_TEXT_FIELD(LastName, kShortText)
  QOR_TEXT_FIELD(Organization, kShortText)
  QOR_TEXT_FIELD(SignatureFile, kPathText)
  QOR_TEXT_FIELD(AutoReplyFile, kPathText)
  QOR_I32_FIELD(InternetSize)
  QOR_I32_FIELD(MciAccount)
  QOR_I32_FIELD(MciMailSize)
  QOR_I32_FIELD(MciFaxSize)
  QOR_I32_FIELD(MciTelexSize)
  QOR_I32_FIELD(MciPostalSize)
  QOR_I32_FIELD(MciCourierSize)
  QOR_TEXT_FIELD(MciChargeCode, kChargeCodeText)
  QOR_I32_FIELD(LocalSize)
  QOR_I32_FIELD(InternetUsage)
  QOR_I32_FIELD(MciMailUsage)
  QOR_I32_FIELD(MciFaxUsage)
  QOR_I32_FIELD(MciTelexUsage)
  QOR_I32_FIELD(MciPostalUsage)
  QOR_I32_FIELD(MciCourierUsage)
  QOR_I32_FIELD(LocalUsage)
  QOR_I32_FIELD(StatisticsStart)
  QOR_I32_FIELD(PrimaryInternetAddress)
  QOR_I32_FIELD(PrimaryGatewayAddress)
  QOR_I32_FIELD(GroupNo)
  QOR_U8_FIELD(EnvelopeInfo)
  QOR_U8_FIELD(GatewayActive)
  QOR_U8_FIELD(ReservedByte)
  QOR_U8_FIELD(UserExport)
  QOR_I32_FIELD(MessagesSent)
  QOR_I16_FIELD(WebVisible)
  QOR_I16_FIELD(RealNameInAddress)
  QOR_I16_FIELD(TranslatorActive)
  QOR_I16_FIELD(PagehandActive)
  QOR_I16_FIELD(EncryptionActive)
  QOR_I16_FIELD(ReservedStatus)
  QOR_TEXT_FIELD(WebPassword, kLongText)
  QOR_TEXT_FIELD(ReservedText, kLongText)
  QOR_TEXT_FIELD(EncryptionIdentity, kLongText)

#undef QOR_I32_FIELD
#undef QOR_I16_FIELD
#undef QOR_U8_FIELD
#undef QOR_TEXT_FIELD

  // i = 0..4.
  std::int32_t ReservedLimit(int i) const;
  void SetReservedLimit(int i, std::int32_t v);
  // i = 0..5.
  std::uint8_t ReservedFlag(int i) const;
  void SetReservedFlag(int i, std::uint8_t v);

 private:
  std::array<std::uint8_t, kSize> bytes_{};
};

namespace address_field {
inline constexpr std::size_t kOwner = 0;
inline constexpr std::size_t kAddress = 4;   // string[251]
inline constexpr std::size_t kAddressText = 251;
}  // namespace address_field

class AddressRecord {
 public:
  static constexpr std::size_t kSize = 256;

  std::uint8_t* Data() { return bytes_.data(); }
  const std::uint8_t* Data() const { return bytes_.data(); }
  static constexpr std::size_t Size() { return kSize; }
  void Zero() { bytes_.fill(0); }
  bool operator==(const AddressRecord& other) const { return bytes_ == other.bytes_; }

  std::int32_t Owner() const { return record_bytes::GetInt32(Data(), address_field::kOwner); }
  void SetOwner(std::int32_t v) { record_bytes::SetInt32(Data(), address_field::kOwner, v); }
  std::string Address() const {
    return record_bytes::GetString(Data(), address_field::kAddress, address_field::kAddressText);
  }
  void SetAddress(std::string_view v) {
    record_bytes::SetString(Data(), address_field::kAddress, address_field::kAddressText, v);
  }

 private:
  std::array<std::uint8_t, kSize> bytes_{};
};

// The name of the default group, record 0 of GROUP.DB (leading blank).
inline constexpr std::string_view kDefaultGroupName = " Default Group";

// The current local date and time as a DOS date-time.
std::int32_t DosNow();

// Fills a record with the defaults of a new user (asGroup false) or a new
// group; the whole record is zeroed first.
void InitUserRecord(UserRecord& record, bool asGroup);
// Sets the defaults of a cleared user without zeroing the rest of the record.
void ClearUserRecord(UserRecord& record);
// Record 0 of a new GROUP.DB: all zero, the name " Default Group", every size
// without limit and the creation time; inactive.
void InitDefaultGroupRecord(UserRecord& record);

// Convert the eight text fields between the ANSI and the OEM code page in
// place, each cut to its field's width.
void RecordToOem(UserRecord& record);
void RecordFromOem(UserRecord& record);

}  // namespace qor::core
