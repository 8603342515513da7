// The POP3 accounts of the SMTP channel, READER.PWD: one account a line,
// an optional ";" (inactive), then IP address, Internet address, login and
// the stored password separated by single blanks, then the display text.
// The POP3 service reads the password in its stored form, so the file is
// written whole and readable by its owner only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qor::core {
class GatewayState;
}

namespace qor::admin::setup::channels {

// Blanks become "_" and "_" becomes "__" over every character but the last,
// which is written unchanged; trailing blanks go first.
std::string EncodeStoredPassword(std::string_view password);
// The reverse over the same range, never reading past the field's end.
std::string DecodeStoredPassword(std::string_view stored);

struct AccountFields {
  bool active = true;
  std::string ip;
  std::string internetAddress;
  std::string login;
  std::string password;   // as typed
};

// Splits a line of READER.PWD; displayText gets the text after the fourth
// blank.
AccountFields ParseAccountLine(std::string_view line, std::string* displayText);
std::string BuildAccountLine(const AccountFields& fields, std::string_view displayText);

inline constexpr std::string_view kDomainAccountText = "Domain Account";

// A user's account texts from the user directory: "first last" (ANSI) and
// his primary Internet address. False when the files do not open (the open
// test has shown why) or the record cannot be read.
bool ReadAccountUser(core::GatewayState& state, std::int32_t userNumber, std::string& displayText,
                     std::string& internetAddress);

// The page's lists and the account shown. The form copies its fields into
// `fields` before each call and shows them again after.
class Pop3Accounts {
 public:
  // The file's text; lines empty once blanks are removed are skipped.
  void Load(std::string_view fileText);

  const std::vector<std::string>& Lines() const { return lines_; }
  std::vector<std::string> DisplayTexts() const;
  int Current() const { return current_; }

  // Stores the account shown, then shows the account at index.
  void Select(int index);
  // A user's account: display text "first last", his primary Internet
  // address; IP address, login and password empty.
  void AddUserAccount(std::string_view displayText, std::string_view internetAddress);
  // The small button: another user for the account shown.
  void ReplaceUser(std::string_view displayText, std::string_view internetAddress);
  void AddDomainAccount();
  void DeleteCurrent();
  // Writes the shown fields back into their line.
  void StoreShown();

  // The field of the shown account that holds a blank ("IP Address:",
  // "Internet Address:", "Login:"), "" when none does.
  std::string FieldWithBlank() const;

  // Every line ended by CR LF, the shown account stored first.
  std::string FileText();

  AccountFields fields;

 private:
  std::vector<std::string> lines_;
  std::vector<std::string> texts_;
  int current_ = -1;
};

}  // namespace qor::admin::setup::channels
