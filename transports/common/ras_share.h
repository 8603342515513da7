// Sharing one dial-up connection between uucp, smtprecv and smtpsend: one
// dial at a time across processes, a line brought up by another program is
// reused, and the line is hung up only after every program has been idle.
// The programs meet through "QOR_INTERNET_RAS_DIAL_MUTEX",
// "QOR_INTERNET_RAS_MUTEX" and the 1024-byte mapping "QOR_INTERNET_RAS_MAP",
// whose first word is the shared hang-up deadline (seconds since 1970).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qor::transports {

// Result codes.
constexpr int kRasCreated = 0;
constexpr int kRasJoined = 1;
constexpr int kRasNoLibrary = 101;
constexpr int kRasNoEntryPoint = 102;
constexpr int kRasMutexError = 103;
constexpr int kRasMappingError = 104;
constexpr int kRasUp = 110;
constexpr int kRasNotInitialised = 111;
constexpr int kRasNoDialMutex = 112;
constexpr int kRasDialFailed = 113;

namespace detail {
struct RasShareState;
}

// One program's part in the share: the program's state holds one (a test
// makes one per test), and every operation may be called from any thread.
class RasShare {
 public:
  RasShare();
  ~RasShare();   // Shutdown
  RasShare(const RasShare&) = delete;
  RasShare& operator=(const RasShare&) = delete;

  int Init(std::string_view entry, std::string_view user, std::string_view password, int idleMinutes,
           std::string_view redialTitle);
  int Shutdown();
  int IsConnected();
  int DialShared();
  int TouchIdle();
  int SetIdleDeadline(int seconds);
  int HangUpIfIdle();
  int HangUpShared();
  // Text of the last dial failure (after 113).
  std::string ErrorText();
  // True after a successful Init and before Shutdown.
  bool Active();
  // The shared hang-up deadline as it stands (seconds since 1970); 0 when not
  // initialised.
  std::int32_t SharedDeadline();

 private:
  std::unique_ptr<detail::RasShareState> state_;
};

}  // namespace qor::transports
