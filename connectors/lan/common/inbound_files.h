// Files a connector puts into the gateway's IN directory. Each is written
// whole under a claimed temporary name and then given its final name, so the
// engine never reads half a file. With them the store reads and values the
// connectors share.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vim/vim.h"

namespace qor::connectors::lan {

// How often a name is drawn before an inbound file is given up for now.
inline constexpr int kNameDraws = 200;

// A message name with its first three letters replaced by prefix
// ("ATT" gives "ATTxxxxx"); an empty prefix keeps "QORxxxxx".
std::string DrawName(std::string_view prefix);
// Claims a free temporary name in dir by creating it; "" when none.
std::string ClaimTemp(const std::string& dir);
// A name "<prefix-name>.<ext>" not yet taken in dir ("" when none is found).
std::string FreeName(const std::string& dir, std::string_view ext, std::string_view prefix = {});
// Gives a whole file its final name in dir: preferred when it is still free,
// else the first free "<prefix-name>.<ext>"; "" when every draw was refused.
std::string Publish(const std::string& temp, const std::string& dir, std::string_view ext,
                    const std::string& preferred = {}, std::string_view prefix = {});

// The first message of the container from position zero that is not yet in
// seen (and adds it); 0 when there is none. Each pass starts at the top, as
// the store's removals move the rest, and no message comes twice.
// typeFilter: the enumeration's type filter ("" = every message).
platform::vim::Reference NextUnseenMessage(platform::vim::Vim& vim, platform::vim::Handle container,
                                           std::set<platform::vim::Reference>& seen,
                                           std::string_view typeFilter = {});

// The address texts of a message's recipients of one class, in order.
std::vector<std::string> RecipientAddresses(platform::vim::Vim& vim, platform::vim::Handle message,
                                            std::uint32_t recipientClass);
// A message's items of one class filter, in the store's order.
std::vector<platform::vim::ItemInfo> MessageItems(platform::vim::Vim& vim, platform::vim::Handle message,
                                                  std::uint32_t classFilter);

// The date header value (selector 19) of a message made now: 32-bit 45,
// day, month, 16-bit year, 0, second, minute, hour.
std::string NotesDateValue();

}  // namespace qor::connectors::lan
