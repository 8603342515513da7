// The finger and ETRN run: tells the provider's hosts that the gateway is
// reachable so that they release the mail they hold for it.
#pragma once

#include <string>
#include <string_view>

#include "transports/smtpsend/context.h"

namespace qor::transports::smtpsend {

// True with *address for a dotted address or a name that resolves; logs why
// not otherwise.
bool ResolveFingerHost(SenderContext& ctx, const std::string& host, std::uint16_t port,
                       platform::net::Address* address, int index);

// An ETRN command, in any case: it needs an EHLO first.
bool IsEtrnCommand(std::string_view command);

// Runs every finger job once on the finger slot. Ends at once when another
// run is busy. Sets the last-run time at its end.
void FingerThread(SenderContext& ctx, SenderSlot& slot);

}  // namespace qor::transports::smtpsend
