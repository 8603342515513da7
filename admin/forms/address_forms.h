// What the forward-address and post-office dialogs read, build and write:
// the gateway-form address of an outside recipient (Internet or MCI Mail)
// and one post-office line of a LAN connection module ("NAME {dom dom}"),
// with the user group of the post office's name created on request.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace qor::core {
class GatewayState;
}

namespace qor::admin {

// The character conversions offered for an Internet recipient, in order.
const std::array<std::string_view, 12>& ConversionNames();
// The code of a conversion text: the text before its first blank.
std::string ConversionCode(std::string_view text);

// OK is usable while exactly one of the two is filled.
bool ForwardOkEnabled(std::string_view internetAddress, std::string_view fullName);
// conversion "@" gate " {" address "}"; empty code -> "-", empty gate -> "INTERNET".
std::string BuildInternetForward(std::string_view conversionText, std::string_view gate,
                                 std::string_view address);
// "-@" gate " {NAME: ... | EMS: ... | MBX: ...}"; empty gate -> "MCIMAIL".
std::string BuildMciForward(std::string_view gate, std::string_view fullName,
                            std::string_view accountId, std::string_view mbx);
// The gate of the Internet channel: [SMTP] GateName while the SMTP channel is
// active, else [UUCP] GateName; a brace group behind the name is cut off.
std::string InternetGate(const core::GatewayState& gateway);
std::string MciGate(const core::GatewayState& gateway);
// The caption and help context by kind (0 forward address, else subscriber).
std::string_view ForwardCaption(int kind);
int ForwardHelpContext(int kind);

// The post-office dialog's fields for one line.
struct PostOfficeFields {
  bool twoEdits = false;          // MS Mail: network and post office
  std::string edit1, edit2;       // edit1 only with twoEdits
  std::vector<std::string> memo;  // one domain per line, as split
};
inline constexpr int kPostOfficeMsMail = 5;
PostOfficeFields ParsePostOfficeLine(std::string_view line, int kind);
bool PostOfficeOkEnabled(const PostOfficeFields& fields);
// The post-office name of the fields (MS Mail: network "-" post office).
std::string PostOfficeName(const PostOfficeFields& fields);
// The line of a name and the memo's lines; any memo line at all gives a
// brace group, an empty one " {}".
std::string BuildPostOfficeLine(std::string_view name, const std::vector<std::string>& memo);
// The two labels by kind (the second empty except for MS Mail).
std::string_view PostOfficeLabel1(int kind);
std::string_view PostOfficeLabel2(int kind);

// Appends a group named like the post office to GROUP.DB when no group has
// that name (compared normalised). True when a group was added.
bool EnsurePostOfficeGroup(core::GatewayState& gateway, std::string_view name);

}  // namespace qor::admin
