// Dial-up connections. The simulated backend reads a phone book of entries
// with their outcomes and delays; its connection state is shared between
// processes (a file in the runtime directory under a named mutex), so several
// programs can be seen sharing one line.
//
// Phone book: $QOR_RAS_PHONEBOOK, lines "<entry>=<outcome>[,<delay ms>[,<error>]]"
//   connect   the dial connects after the delay
//   fail      the dial fails after the delay with the error (default 678)
//   silent    the dial never answers (the caller's time-out ends it)
// Blank lines and lines starting with ';' or '#' are ignored; entry names are
// compared case-blind.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qor::platform::ras {

using Handle = std::uint32_t;   // 0 = none

constexpr unsigned kStateConnected = 8192;
constexpr unsigned kStateDisconnected = 8193;
constexpr unsigned kErrorInvalidHandle = 6;
constexpr unsigned kErrorCannotFindEntry = 623;
constexpr unsigned kErrorNoAnswer = 678;

struct DialParams {
  std::string entry;
  std::string phoneNumber;     // empty: the entry's own number
  std::string callbackNumber;  // "*"
  std::string user;
  std::string password;
  std::string domain;          // "*"
};

struct Connection {
  Handle handle = 0;
  std::string entry;
};

// Called from the dial's own thread: (state, error). error != 0 means failed.
// It may still run while, or just after, the caller gives the dial up (its
// wait timed out, HangUp returned): what it reaches must be owned by the
// notifier itself, not by the caller's frame.
using DialNotify = std::function<void(unsigned state, unsigned error)>;

// The loaded dial-up library. Load fails when no phone book is configured.
class Library {
 public:
  // 0 loaded; 101 the library cannot be loaded (no phone book).
  static int Load(std::unique_ptr<Library>* out);
  virtual ~Library() = default;

  // Starts a dial; returns 0 when started (then *handle is set and notify will
  // be called), else an error code.
  virtual unsigned Dial(const DialParams& params, DialNotify notify, Handle* handle) = 0;
  virtual unsigned HangUp(Handle handle) = 0;
  virtual unsigned GetConnectStatus(Handle handle, unsigned* state, unsigned* error) = 0;
  virtual unsigned EnumConnections(std::vector<Connection>* out, std::size_t max) = 0;
  virtual std::string ErrorString(unsigned code) = 0;
};

// Test and demo helpers of the simulated backend: how many dials each entry
// has seen, and whether it is up now (all processes).
int DialCount(std::string_view entry);
bool EntryConnected(std::string_view entry);
void ResetSimulation();   // forget every connection and count

}  // namespace qor::platform::ras
