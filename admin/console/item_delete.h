// The Delete command's actions without a window: the UUCP and SMTP setups,
// a NETWORK channel, a group, users, a mailback service, a list of the list
// server and a job file. The window asks the question and refreshes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "admin/console/admin_state.h"

namespace qor::admin {

// [UUCP] or [SMTP] back to one line, Active=OFF, and the record cleared.
void DeleteUucpSetup(AdminState& state);
void DeleteSmtpSetup(AdminState& state);

// The NETWORK channel an "Intranet/VPN:" row names (the text after the
// first ":"), when a record 1..ChannelRecordCount has exactly that name.
std::optional<std::string> NetworkChannelOfRow(const AdminState& state, const std::string& rowText);
// Deletes its section and frees its slot. False when no record has the name.
bool DeleteNetworkChannel(AdminState& state, const std::string& name);

// Moves the group's users to the default group and zeroes its record. False
// (nothing written) for group 0 or when a file fails its open test (shown).
bool DeleteGroup(core::GatewayState& g, std::int32_t group);

// The open tests of a user deletion: PRIV.DB, PRIV.QOR and PRIV.INT exist.
bool UserFilesExist(core::GatewayState& g);
// Zeroes each user's PRIV.DB record and empties every PRIV.INT and PRIV.QOR
// record (from 1) the user owns; step runs once per user deleted. Throws
// IoError; what was written before stays.
void DeleteUsers(core::GatewayState& g, const std::vector<std::int32_t>& users, const std::function<void()>& step);

// Empties the service user of a gateway address: the first PRIV.QOR record
// with an owner that equals address in compare form, the owner's primary
// Internet address and the owner's record. False when a file failed its
// test (shown); true also when no record matched.
bool RemoveServiceUser(core::GatewayState& g, const std::string& address);

// The mailback service of slot (1..9): its queue files, its user, its
// Display line; the slot is emptied. False when the user directory was
// refused (the files are gone by then).
bool DeleteMailbackService(AdminState& state, int slot);
// The list of DisplayList entry (1..20): its member file, its user, its
// Display line; the entries are read again from the settings file.
bool DeleteListServerList(AdminState& state, int entry);
// The Display entries of [LISTSERV] as the settings file holds them now.
void ReloadListDisplays(AdminState& state);

// Deletes a job file of the web-page add-on's Dir; the DOS code.
int DeleteJobFile(AdminState& state, const std::string& jobFile);

}  // namespace qor::admin
