/*
 * Turns lines of POP3 account text into editable fields and back, and looks up a user's name and
 * address in the user directory. Pop3Accounts keeps two parallel lists, the lines and their
 * display texts, and holds the one account being edited in `fields`. Edits reach their line only
 * through StoreShown, so the methods that move to another account or produce the file text call it
 * first. The current index is either -1 or valid in both lists.
 */
#include "admin/setup/channels/pop3_accounts.h"

#include "core/check_file.h"
#include "core/gateway_state.h"
#include "core/io_error.h"
#include "core/normalise.h"
#include "core/user_directory.h"

namespace qor::admin::setup::channels {

bool ReadAccountUser(core::GatewayState& state, std::int32_t userNumber, std::string& displayText,
                     std::string& internetAddress) {
  if (!state.UserCacheOn) {
    if (core::CheckFile(state, core::DirectoryFileName(state, core::DirectoryFileKind::kUser), true, false) != 0 ||
        core::CheckFile(state, core::DirectoryFileName(state, core::DirectoryFileKind::kInternetAddress), true, false) != 0)
      return false;
  }
  try {
    core::UserRecord user;
    core::UserRecordFile& users = state.Users.UserFile;
    users.Assign();
    users.Reset();
    users.Seek(userNumber);
    const int rc = users.Read(user);
    users.Close();
    if (rc != 0) return false;
    std::string first = user.FirstName(), last = user.LastName();
    core::OemToAnsiText(first);
    core::OemToAnsiText(last);
    displayText = first + " " + last;
    internetAddress.clear();
    // A user without a primary address, or an address record whose Read returns an error code,
    // still gives true with an empty address. An IoError here gives false although displayText is
    // already set, so the outputs count only on true.
    if (user.PrimaryInternetAddress() > 0) {
      core::AddressRecord address;
      core::AddressRecordFile& addresses = state.Users.InternetAddressFile;
      addresses.Assign();
      addresses.Reset();
      addresses.Seek(user.PrimaryInternetAddress());
      if (addresses.Read(address) == 0) internetAddress = address.Address();
      addresses.Close();
      core::OemToAnsiText(internetAddress);
    }
  } catch (const core::IoError&) {
    return false;
  }
  return true;
}

// For example "a b_c " loses its last blank and becomes "a_b__c". No blank is left in the result,
// which lets it stand as one field of a blank-separated line.
std::string EncodeStoredPassword(std::string_view password) {
  std::string_view p = password;
  while (!p.empty() && p.back() == ' ') p.remove_suffix(1);
  std::string out;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const char c = p[i];
    if (i + 1 == p.size()) out += c;
    else if (c == ' ') out += '_';
    else if (c == '_') out += "__";
    else out += c;
  }
  return out;
}

std::string DecodeStoredPassword(std::string_view s) {
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    // Tested before the "_" case so that s[i + 1] below always exists. It also keeps a final "_"
    // as it is: "ab_" reads back as "ab_".
    if (i + 1 == s.size()) {
      out += s[i];
      break;
    }
    if (s[i] == '_') {
      if (s[i + 1] == '_') {
        out += '_';
        i += 2;
      } else {
        out += ' ';
        ++i;
      }
    } else {
      out += s[i++];
    }
  }
  return out;
}

namespace {
// The text up to the next blank; rest moves past it (empty at the end).
std::string NextWord(std::string_view& rest) {
  // Takes exactly one blank, so two in a row yield an empty word. That is how empty fields keep
  // their places: " *   Domain Account" gives "", "*", "", "" and then the display text.
  const std::size_t blank = rest.find(' ');
  std::string word(rest.substr(0, blank));
  rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
  return word;
}

bool BlankLine(std::string_view line) { return core::NormalisedKey(line).empty(); }
}  // namespace

AccountFields ParseAccountLine(std::string_view line, std::string* displayText) {
  AccountFields f;
  std::string_view rest = line;
  if (!rest.empty() && rest.front() == ';') {
    f.active = false;
    rest.remove_prefix(1);
  }
  f.ip = NextWord(rest);
  f.internetAddress = NextWord(rest);
  f.login = NextWord(rest);
  f.password = DecodeStoredPassword(NextWord(rest));
  if (displayText != nullptr) {
    // The list shows what follows the line's fourth blank, mark included.
    std::string_view all = line;
    // With fewer than four blanks the text ends up empty. The ";" adds no blank, so active and
    // inactive lines count alike.
    for (int n = 0; n < 4; ++n) {
      const std::size_t blank = all.find(' ');
      all = blank == std::string_view::npos ? std::string_view() : all.substr(blank + 1);
    }
    *displayText = std::string(all);
  }
  return f;
}

std::string BuildAccountLine(const AccountFields& f, std::string_view displayText) {
  std::string line = f.active ? "" : ";";
  line += f.ip + " " + f.internetAddress + " " + f.login + " " + EncodeStoredPassword(f.password) + " ";
  line += displayText;
  return line;
}

void Pop3Accounts::Load(std::string_view text) {
  lines_.clear();
  texts_.clear();
  current_ = -1;
  fields = AccountFields{};
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    // Without a further line feed pos jumps to the end, so an unterminated last line is still
    // taken and the loop stops.
    pos = end == std::string_view::npos ? text.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (BlankLine(line)) continue;
    std::string display;
    ParseAccountLine(line, &display);
    lines_.emplace_back(line);
    texts_.push_back(display);
  }
  if (!lines_.empty()) {
    current_ = 0;
    fields = ParseAccountLine(lines_[0], nullptr);
  }
}

std::vector<std::string> Pop3Accounts::DisplayTexts() const { return texts_; }

void Pop3Accounts::StoreShown() {
  if (current_ < 0 || current_ >= static_cast<int>(lines_.size())) return;
  const auto i = static_cast<std::size_t>(current_);
  lines_[i] = BuildAccountLine(fields, texts_[i]);
}

void Pop3Accounts::Select(int index) {
  StoreShown();
  // An index outside the list, such as -1, leaves no account shown, but the edits to the previous
  // one have already been stored.
  if (index < 0 || index >= static_cast<int>(lines_.size())) {
    current_ = -1;
    fields = AccountFields{};
    return;
  }
  current_ = index;
  fields = ParseAccountLine(lines_[static_cast<std::size_t>(index)], nullptr);
}

void Pop3Accounts::AddUserAccount(std::string_view displayText, std::string_view internetAddress) {
  // Must come before fields is cleared, or the edits to the account shown until now would be lost.
  StoreShown();
  fields = AccountFields{};
  fields.internetAddress = std::string(internetAddress);
  texts_.emplace_back(displayText);
  lines_.push_back(BuildAccountLine(fields, displayText));
  current_ = static_cast<int>(lines_.size()) - 1;
}

void Pop3Accounts::ReplaceUser(std::string_view displayText, std::string_view internetAddress) {
  if (current_ < 0) return;
  // Set before StoreShown, which builds the line from texts_. IP address, login and password carry
  // over to the new user, and an inactive account becomes active.
  texts_[static_cast<std::size_t>(current_)] = std::string(displayText);
  fields.active = true;
  fields.internetAddress = std::string(internetAddress);
  StoreShown();
}

void Pop3Accounts::AddDomainAccount() {
  StoreShown();
  fields = AccountFields{};
  fields.internetAddress = "*";
  texts_.emplace_back(kDomainAccountText);
  lines_.push_back(BuildAccountLine(fields, kDomainAccountText));
  current_ = static_cast<int>(lines_.size()) - 1;
}

void Pop3Accounts::DeleteCurrent() {
  if (current_ < 0 || current_ >= static_cast<int>(lines_.size())) return;
  lines_.erase(lines_.begin() + current_);
  texts_.erase(texts_.begin() + current_);
  // Without this the next StoreShown would write the deleted account's fields over the line that
  // moved into its place.
  current_ = -1;
  fields = AccountFields{};
}

// The password is not tested, since encoding leaves no blank in it. A blank in one of the other
// three would shift the fields after it when the line is parsed again: login "b c" would come back
// as login "b" and password "c".
std::string Pop3Accounts::FieldWithBlank() const {
  if (current_ < 0) return {};
  if (fields.ip.find(' ') != std::string::npos) return "IP Address:";
  if (fields.internetAddress.find(' ') != std::string::npos) return "Internet Address:";
  if (fields.login.find(' ') != std::string::npos) return "Login:";
  return {};
}

std::string Pop3Accounts::FileText() {
  StoreShown();
  std::string text;
  for (const std::string& line : lines_) text += line + "\r\n";
  return text;
}

}  // namespace qor::admin::setup::channels
