// The consistency check of a user directory: what must hold whatever wrote
// it and whenever that writer stopped.
//   - no file is damaged (DamageMessage);
//   - a live user record carries its own number as its Id, and names a group
//     that GROUP.DB holds;
//   - a user's primary gateway and Internet address (when not 0) is a record
//     of its file owned by that user;
//   - an address's owner is a record of PRIV.DB whose Id is the owner's
//     number, or a deleted user (Id 0), whose addresses reach nobody.
// An address owned by a record PRIV.DB does not hold would go to whoever gets
// that number next: that is the fault a crash in the wrong order leaves.
#pragma once

#include <string>
#include <vector>

#include "core/directory_save.h"

namespace qor::core {

// One line per fault ("PRIV.QOR record 5: owner 12 does not exist"); empty
// when the directory is sound. A file that cannot be read is one line.
std::vector<std::string> CheckUserDirectory(const DirectoryPaths& paths);

}  // namespace qor::core
