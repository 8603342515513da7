// Finding the user behind an address and the addresses behind a user,
// straight from the user directory files of CoreGatewayDir (independently of
// the administrator's file layer and memory copy): alias substitution, the
// lookups by Internet and by gateway address with their optional in-memory
// indexes, single address records, a user record with its group's values
// merged in, and deleting a user.
//
// Each operation opens its files itself, read-only with writers denied (the
// deletion exclusively). A locked file is tried again, letting one interface
// message run per attempt, for at most kDirectoryWaitMs; then, as for a
// missing file, the operation throws IoError (5 after the wait).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/user_record.h"

namespace qor::core {

class GatewayState;

inline constexpr long long kDirectoryWaitMs = 10000;

// Lookup results.
inline constexpr std::int16_t kLookupFound = 0;
inline constexpr std::int16_t kLookupNoOtherAddress = -1;
inline constexpr std::int16_t kLookupUserDeleted = -2;
inline constexpr std::int16_t kLookupNotFound = -3;
inline constexpr std::int16_t kLookupUserInactive = -4;

// Replaces an address by its alias from GATES\DOMAINS.CNV (else
// GATES\NICKNAMS.TXT), if any; cut to maxLength.
void ResolveAlias(GatewayState& state, std::string& address, std::size_t maxLength);

// Looks address up in PRIV.INT from record position + 1 on. On 0: user holds
// the owner's merged record, position the matched record, address the
// user's primary Internet address (when another one matched) and
// gatewayAddress the primary gateway address.
std::int16_t FindUserByInternetAddress(GatewayState& state, std::string& address, std::size_t maxLength,
                                       UserRecord& user, std::string_view domainAlias,
                                       std::int32_t& position, std::string& gatewayAddress,
                                       std::size_t gatewayMaxLength);

// Looks address up in PRIV.QOR; only the part before its first character
// that may not stand in an address counts (a foreign part in braces does
// not). On 0 the address becomes the user's primary gateway address and
// internetAddress holds the primary Internet address.
std::int16_t FindUserByGatewayAddress(GatewayState& state, std::string& address, std::size_t maxLength,
                                      UserRecord& user, std::string& internetAddress,
                                      std::size_t internetMaxLength);

// The key FindUserByGatewayAddress compares: the normalised address up to
// its first character that may not stand in an address.
std::string GatewayAddressKey(std::string_view address);

// The Address of one record, cut to maxLength: 0, or -1 with an empty text.
std::int32_t ReadInternetAddressRecord(GatewayState& state, std::int32_t record, std::string& text, std::size_t maxLength);
std::int32_t ReadGatewayAddressRecord(GatewayState& state, std::int32_t record, std::string& text, std::size_t maxLength);

// Reads the PRIV.DB record numbered by user.Id() and fills its group-value
// fields from its group (the default group, with GroupNo 0, when the group
// record cannot be read): 0 active, -1 deleted, -2 inactive.
std::int16_t ReadUserRecord(GatewayState& state, UserRecord& user);

// Frees every address the user owns (their text stays) and marks the user
// deleted. Refuses record numbers below 1 (record 0 is the gateway's own):
// false then, nothing changed. IoError on I/O failures.
bool DeleteUser(GatewayState& state, const UserRecord& user);

// The low 32 bits of a file's last-write time (100-nanosecond units).
int FileWriteStamp(std::string_view fileName, std::int32_t& stamp);

// The core's start: CoreGatewayDir from the current directory and the
// index stamps cleared. Its end releases both address indexes.
void StartGatewayCore(GatewayState& state);
void EndGatewayCore(GatewayState& state);
void ReleaseAddressIndexes(GatewayState& state);

}  // namespace qor::core
