// The dial-up page several setup dialogs share, and the "DialUp" line it
// writes: the gateway directory, "\DIALUP.EXE ", the connection and, with PAP,
// a blank, the login, a blank and the password. The transports split the
// line at blanks and the page reads it back from its end, so none of the
// three may hold a blank.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qor::admin::setup {

struct DialUpFields {
  std::string connection;
  std::string login;
  std::string password;
};

class DialUpLine {
 public:
  // The value of "DialUp".
  static std::string Compose(std::string_view gatewayDir, std::string_view connection, bool pap,
                             std::string_view login, std::string_view password);
  // The connection text of a stored value: the text after the first blank
  // when the value names DIALUP (any case), else the whole value.
  static std::string ConnectionText(std::string_view dialUp);
  // With PAP the connection text holds the login and password at its end:
  // the last word is the password, the one before the login.
  static DialUpFields SplitFromEnd(std::string_view connectionText);
};

struct DialerPage {
  bool use = false;
  std::string connection;
  std::string title;
  bool pap = false;
  std::string login;
  std::string password;
};

// The stored keys of the page.
struct DialerValues {
  std::string dialUp;
  std::string reDialTitle;
  bool pap = false;
};

DialerPage LoadDialerPage(const DialerValues& stored);
// The name of the first field that holds a blank ("Connection:", "Login:",
// "Password:"), "" when the page can be written.
std::string DialerFieldWithBlank(const DialerPage& page);
// What the Internet transports refuse of a switched-on page, so that the
// page refuses it first: an empty connection, a blank in any field (the line
// is split at blanks), a login without a password or a password without a
// login (the line then has three words), and fields longer than the
// transports take. The field's name ("Connection:", "Login:", "Password:")
// and *why, the rest of the box text ("must not be empty."); "" when the
// page can be written.
std::string DialerFieldRefused(const DialerPage& page, std::string* why);
// The longest connection name and the longest login or password the
// transports take.
inline constexpr std::size_t kMaxDialConnection = 259;
inline constexpr std::size_t kMaxDialLogin = 63;
// What to store: unchecked gives empty DialUp and title and PAP off.
DialerValues SaveDialerPage(const DialerPage& page, std::string_view gatewayDir);

// A channel's OK step for the page: checked, DialUp, PAP and ReDialTitle are
// written; unchecked, DialUp and ReDialTitle go, PAP is OFF and the page's
// fields are emptied. The record (DialUp, ReDialTitle, PAP) follows; false
// when a write failed (its box was shown).
template <typename Record, typename WriteKey, typename DeleteKey>
bool StoreDialerPage(DialerPage& page, std::string_view gatewayDir, Record& r, WriteKey write, DeleteKey remove) {
  const DialerValues v = SaveDialerPage(page, gatewayDir);
  r.PAP = v.pap;
  if (page.use) {
    r.DialUp = v.dialUp;
    r.ReDialTitle = v.reDialTitle;
    return write("DialUp", v.dialUp) && write("PAP", v.pap ? "ON" : "OFF") && write("ReDialTitle", v.reDialTitle);
  }
  r.DialUp.clear();
  r.ReDialTitle.clear();
  page.connection.clear();
  page.title.clear();
  return remove("DialUp") && remove("ReDialTitle") && write("PAP", "OFF");
}

// The texts an empty field shows when the dialer is switched on.
inline constexpr std::string_view kConnectionHint = "<name of your connection>";
inline constexpr std::string_view kRedialTitleHint = "Reestablish Connection";

// The tracking page: "ExtendedLog" is the tracking directory and "\L".
struct TrackingPage {
  bool on = false;
  std::string dir;
};
TrackingPage LoadTrackingPage(std::string_view extendedLog);
// The directory a newly enabled empty field gets.
std::string DefaultTrackingDir(std::string_view channelDir);

}  // namespace qor::admin::setup
