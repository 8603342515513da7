// Delivery of one DomainEnvelopeFile: the hosts of its ConnectLine in order,
// passes over the list with waits between them, and the bounce.
#pragma once

#include <string>
#include <string_view>

#include "platform/clock/clock.h"
#include "transports/smtpsend/context.h"

namespace qor::transports::smtpsend {

// 1 *address is ready for the host at *hostIndex (which may have moved past
// hosts that cannot be resolved); 2 the list is exhausted (slot.passes was
// raised) or the end flag is set; 3 the passes are used up or the line names
// no host.
int NextMailHost(SenderContext& ctx, SenderSlot& slot, std::string_view connectLine,
                 int* hostIndex, platform::net::Address* address, int index);

// Delivers the slot's open DomainEnvelopeFile and data file; deletes the
// envelope when delivered or bounced, leaves it queued when stopped or ended
// by error. Frees the slot at its end. Never throws.
void DeliveryThread(SenderContext& ctx, SenderSlot& slot);

// The sender address of an outbound sender line is "<>": the message is a
// bounce itself and must never be bounced again.
bool IsNullSender(std::string_view senderLine);

// "Date: %s, %d %s %d %02d:%02d:%02d" without a line end.
std::string BounceDateLine(const platform::clock::LocalTime& t);

// Writes the BounceMessage for the slot's delivery into SRVDIR (through
// temporary names in SNDDIR). File failures throw the slot's error exit.
void WriteBounce(SenderContext& ctx, SenderSlot& slot, const std::string& failure, int index);

}  // namespace qor::transports::smtpsend
