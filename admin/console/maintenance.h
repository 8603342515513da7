// The maintenance commands of the user directory and the queues, without a
// window: emptying every queue of the gateway, the search for Internet
// addresses that more than one live record holds, and the compress that
// drops deleted users and free address slots and numbers the users anew.
// Boxes go through platform/ui; the gauge and status line through an
// UpgradeProgress.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "admin/console/admin_state.h"
#include "admin/console/lifecycle.h"
#include "admin/console/tree_model.h"
#include "admin/console/user_list.h"

namespace qor::admin {

// "Delete Files in &Queue...": asks, then deletes GATES\FILES\*.*, and the
// *.IDX files and the IN and OUT folders' files of every module directory
// (DIR=) and the four API folders of every APIDIR= of the settings file. A
// directory that does not exist is skipped. False when cancelled or the
// settings file could not be read (its box was shown).
bool EmptyQueues(AdminState& state);

// The header of the duplicate list.
std::vector<HeaderSection> DuplicateHeader();

// Every live PRIV.INT record whose address (in lower case) another live
// record holds as well, one row each: "address==LastName==FirstName==" in
// ANSI, sorted by that text, with the user's number and primary addresses.
// Records of deleted users are left out. False when a file could not be
// opened (its box was shown; out is empty).
bool FindDuplicateAddresses(core::GatewayState& g, UpgradeProgress& progress, UserListData& out);

// The status line of a duplicate list of n rows.
std::string DuplicateStatus(const UserListData& list);

enum class CompressOutcome {
  kDone,        // the new files are in place, the report shown
  kCancelled,   // No to the question: the backup copies stay
  kRefused,     // an open test failed: nothing written
  kFailed,      // an I/O error (shown): the user files are as they were
};

// "Com&press User Database": a numbered backup, the question, then the three
// new files built under GATES\PRIVDB.$$$, PRIVQOR.$$$ and PRIVINT.$$$ and,
// only when all are whole, renamed over PRIV.DB, PRIV.QOR and PRIV.INT. The
// live files are only read while the new ones are built, so a failure at any
// step leaves them as they were. *report: the text of the closing box.
CompressOutcome CompressUserDatabase(AdminState& state, UpgradeProgress& progress, std::string* report = nullptr);

}  // namespace qor::admin
