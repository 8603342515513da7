// Sharing one dial-up connection between uucp, smtprecv and smtpsend: one
// dial at a time across processes, a line brought up by another program is
// reused, and the line is hung up only after every program has been idle.
// The programs meet through "QOR_INTERNET_RAS_DIAL_MUTEX",
// "QOR_INTERNET_RAS_MUTEX" and the 1024-byte mapping "QOR_INTERNET_RAS_MAP",
// whose first word is the shared hang-up deadline (seconds since 1970).
#pragma once

#include <cstdint>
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

// Process-wide; every operation may be called from any thread.
int RasInit(std::string_view entry, std::string_view user, std::string_view password,
            int idleMinutes, std::string_view redialTitle);
int RasShutdown();
int RasIsConnected();
int RasDialShared();
int RasTouchIdle();
int RasSetIdleDeadline(int seconds);
int RasHangUpIfIdle();
int RasHangUpShared();
// Text of the last dial failure (after 113).
std::string RasErrorText();
// True after a successful RasInit and before RasShutdown.
bool RasActive();
// The shared hang-up deadline as it stands (seconds since 1970); 0 when not
// initialised.
std::int32_t RasSharedDeadline();

}  // namespace qor::transports
