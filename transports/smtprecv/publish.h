// Giving a received message its final names in the inbound directory.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace qor::transports::smtprecv {

// Draws the random part of a final name; called under the naming lock.
using NameDraw = std::function<unsigned()>;

struct PublishOutcome {
  bool ok = false;
  std::string envelope;   // final names when ok
  std::string data;
};

// Moves the closed, synced temporary files to SRVDIR\QOR_xxxx.dat and then
// SRVDIR\QOR_xxxx.rcp (the envelope last: a pair is complete once its
// envelope has its name), drawing again while either name is taken, and then
// syncs the directory so that both names survive a crash. Never replaces an
// existing file. Fails (and moves the data file back to its temporary name)
// only on an error other than a taken name.
PublishOutcome PublishInboundPair(int slot, std::string_view srvDir, std::string_view tempEnvelope,
                                  std::string_view tempData, std::mutex& namingLock,
                                  const NameDraw& draw);

}  // namespace qor::transports::smtprecv
