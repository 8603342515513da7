// The readers of the web server's form bodies against anything a browser
// may post: the administrator's user form (fed in pieces of every size, as
// the body arrives), a user's own forms and a list owner's forms. Each field
// keeps to its width and no line end or NUL reaches a value that is stored.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_util.h"
#include "sitedesk/list_owner.h"
#include "sitedesk/self_service.h"
#include "sitedesk/user_edit.h"
#include "sitedesk/web_log.h"

namespace {

namespace web = qor::sitedesk;

bool OneLine(const std::string& value) { return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos; }

void CheckUserForm(const web::UserForm& f, const std::string& gatewayDir) {
  for (const std::string* v : {&f.qorAddress1, &f.qorAddress2, &f.qorAddress3, &f.forward, &f.group})
    QOR_FUZZ_CHECK(v->size() <= 99 && OneLine(*v), "a gateway address or group keeps to its field, on one line");
  for (const std::string* v : {&f.inetAddress1, &f.internetAddress, &f.newInetAddress})
    QOR_FUZZ_CHECK(v->size() <= 254 && OneLine(*v), "an Internet address keeps to its field, on one line");
  for (const auto* v : {&f.firstName, &f.lastName, &f.organization, &f.chargeCode})
    QOR_FUZZ_CHECK(!*v || OneLine(**v), "a name field is one line");
  if (f.signatureFile)
    QOR_FUZZ_CHECK(web::AcceptablePersonalFile(gatewayDir, "sign", *f.signatureFile),
                   "a signature file is taken only inside its folder");
  if (f.autoReplyFile)
    QOR_FUZZ_CHECK(web::AcceptablePersonalFile(gatewayDir, "auto", *f.autoReplyFile),
                   "an auto-reply file is taken only inside its folder");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string gatewayDir = qor::fuzz::Scratch::Get().Folder("forms");
  static web::WebLogger log(gatewayDir, false);
  const std::string_view body(reinterpret_cast<const char*>(data), size);

  web::UserFormParser parser(gatewayDir, log, 0);
  qor::fuzz::Chunker chunks(data, size, 64);
  for (std::string_view piece = chunks.Next(); !piece.empty(); piece = chunks.Next()) parser.Feed(piece);
  CheckUserForm(parser.Finish(), gatewayDir);

  const web::SelfServiceForm self = web::WebParseSelfServiceForm(body);
  for (const std::string* v : {&self.oldPassword, &self.newPassword1, &self.newPassword2})
    QOR_FUZZ_CHECK(v->size() <= 99, "a password keeps to its field");
  QOR_FUZZ_CHECK(self.action >= web::kNoAction && self.action <= web::kCreateAction, "one of the actions");

  const web::NameValueTable list = web::ParseFormBody(body, size);
  QOR_FUZZ_CHECK(list.Size() <= web::NameValueTable::kCapacity, "the list form keeps to its table");
  list.LookupNameValue("FormName");
  list.LookupNameValue("iname");
  return 0;
}
