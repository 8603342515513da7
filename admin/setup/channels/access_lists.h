// The Filtering page: the access lists of a channel's SMTP server in its
// directory. At most one of IP.YES / IP.NO and of DOMAIN.YES / DOMAIN.NO is
// kept; DOMAIN.IP holds a domain and the addresses it may connect from. The
// server reads no more than 79 characters of a line, so a longer entry is
// refused.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qor::core {
class GatewayState;
}

namespace qor::admin::setup::channels {

inline constexpr std::size_t kMaxAccessLine = 79;

class AccessLists {
 public:
  // Reads the lists of directory (missing files give empty lists).
  void Load(const core::GatewayState& state, std::string_view directory);
  // Writes them back: each file whole, or deleted. 0, or the DOS code of the
  // first failure (already shown in a box).
  int Save(std::string_view directory) const;

  // Each Add takes the text through the entry's normalisation; an empty
  // result adds nothing; one over 79 characters is refused with a box.
  // True when something was added.
  bool AddIp(std::string_view text);
  bool AddDomain(std::string_view text);
  bool AddDomainIpDomain(std::string_view text);   // a new DOMAIN.IP line, selected
  bool AddDomainIpAddress(std::string_view text);  // to the selected line
  void DeleteDomainIpAddress(int index);           // of the selected line
  void DeleteDomainIpDomain(int index);
  void SelectDomainIp(int index);

  std::vector<std::string> DomainIpDomains() const;
  std::vector<std::string> AddressesOfSelected() const;

  bool ipOn = false;
  bool ipAccept = true;
  std::vector<std::string> ips;
  bool domainOn = false;
  bool domainAccept = true;
  std::vector<std::string> domains;
  std::vector<std::string> domainIpLines;
  int selectedDomainIp = -1;
};

}  // namespace qor::admin::setup::channels
