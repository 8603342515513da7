// Access lists of the SMTP channel, plain text files in the channel's DIR,
// read at every check so that an administrator's edit counts at once:
//   IP.YES / IP.NO          client address entries ("10", "10.1.*", "192.168.0.7")
//   DOMAIN.YES / DOMAIN.NO  sender domain entries ("example.com", "*.example.com")
//   DOMAIN.IP               a domain entry, a blank, then the addresses that
//                           may send for that domain
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qor::transports::smtprecv {

// One address entry against a client (host byte order). The entry begins with
// a digit; one to four dotted numbers are compared from the left, a "*" ends
// the entry at the dot before it, text after the numbers is ignored and a
// number above 255 counts by its low eight bits.
bool IpEntryMatches(std::string_view entry, std::uint32_t client);

// The address part of a sender text: what lies between the first opening
// bracket ("<", "[", "{", "(") and the next closing one; the whole text when
// there is none.
std::string SenderAddress(std::string_view sender);

// One domain entry against an address: a plain entry must equal the text
// after an at sign at the end of the address; an entry "*.D" matches D itself
// and every domain ending in ".D". Case-blind. Trailing blanks, CR and LF of
// the entry are ignored; an empty entry matches nothing.
bool DomainEntryMatches(std::string_view entry, std::string_view address);

// IP.YES grants exactly its entries; else IP.NO refuses its entries; with
// neither every client is granted. A list that exists but cannot be read
// grants nobody (IP.YES) or is taken as present and empty (IP.NO).
bool ClientIpAllowed(std::string_view dir, std::uint32_t client);

// DOMAIN.IP first (its first matching line decides), then DOMAIN.YES, then
// DOMAIN.NO; with none of them every sender is allowed.
bool SenderDomainAllowed(std::string_view dir, std::string_view sender, std::uint32_t client);

}  // namespace qor::transports::smtprecv
