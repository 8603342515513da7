// The access-list entries against any client and sender: an address entry
// against four address bytes, a domain entry against a sender's address
// (letter case must not matter), and the address part of a sender text.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/fuzz_util.h"
#include "platform/text/text.h"
#include "transports/smtprecv/access_lists.h"

namespace recv = qor::transports::smtprecv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  std::uint32_t client = 0;
  std::memcpy(&client, data, 4);
  std::string_view rest(reinterpret_cast<const char*>(data) + 4, size - 4);
  // entry NUL sender
  std::size_t nul = rest.find('\0');
  std::string_view entry = rest.substr(0, nul);
  std::string_view sender = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);

  bool ip = recv::IpEntryMatches(entry, client);
  if (entry.empty() || !(entry[0] >= '0' && entry[0] <= '9'))
    QOR_FUZZ_CHECK(!ip, "an address entry begins with a digit");

  std::string address = recv::SenderAddress(sender);
  QOR_FUZZ_CHECK(address.size() <= sender.size(), "the address is part of the sender");
  QOR_FUZZ_CHECK(sender.find(address) != std::string_view::npos, "the address is taken from the sender");

  bool domain = recv::DomainEntryMatches(entry, address);
  QOR_FUZZ_CHECK(domain == recv::DomainEntryMatches(qor::platform::text::UpperAscii(entry), qor::platform::text::LowerAscii(address)),
                 "domain entries match case-blind");
  return 0;
}
