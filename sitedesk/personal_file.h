// A user's signature or auto-reply file made from a template: a free name
// from the user's name, the template with the user's name and addresses in
// its tags, the absolute path in the user's record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/user_record.h"

namespace qor::sitedesk {

struct RequestContext;
class WebUserDirectory;

enum PersonalFileKind { kSignatureKind = 0, kAutoReplyKind = 1 };
inline constexpr std::string_view kSignatureTemplate = "sign\\_default.sig";
inline constexpr std::string_view kAutoReplyTemplate = "auto\\_default.sig";

// Letters only (OEM bytes looked at as ANSI); Ä Å become A, Ö O, ä å a, ö o.
std::string KeepNameLetters(std::string_view oem);
// The counter's digits over the end of the name; a name shorter than the
// digits becomes the counter alone.
std::string PutCounterAtEnd(std::string name, int counter);
// The letters of a record's names a file name starts from.
std::string PersonalFileLetters(const core::UserRecord& record);

struct TagValues {
  std::string lastName, firstName, internet, mbx, mciAccount, x400;
};
// Only the first occurrence of each tag, in the tags' order, with case.
std::string FillTemplateTags(std::string text, const TagValues& values);

struct MciX400 {
  std::string account, gatewayAddress, x400;
};
MciX400 BuildMciX400Address(WebUserDirectory& directory, const core::UserRecord& record);

// Creates the file under a name claimed exclusively and stores its path
// in record Id's field of the kind; the path as stored (ANSI).
std::string WebCreatePersonalFile(RequestContext& context, int kind, std::string_view templ,
                                  const core::UserRecord& record);

}  // namespace qor::sitedesk
