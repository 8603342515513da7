// Files the modem modules leave for the engine: written under a temporary
// name ("*.$$$" in the same folder) and renamed when whole, and the sweep of
// such temporaries that a killed module left behind.
#pragma once

#include <string>
#include <string_view>

#include "connectors/modem/common/modem_log.h"

namespace qor::connectors::modem {

inline constexpr const char* kTemporaryExtension = ".$$$";
// A temporary this old belongs to no call that still runs.
inline constexpr std::int64_t kStaleTemporarySeconds = 60;

// Writes path + ".$$$", then renames it over path. The I/O code, 0 when the
// file is in place; on failure path is untouched and the temporary gone.
int WriteThroughTemporary(const std::string& path, std::string_view data);

// Removes every file of dir matching pattern (the module's temporaries)
// older than a minute, logging "Removed leftover file: " + its path for
// each. The number removed.
int SweepTemporaries(const std::string& dir, ModemLog& log, const std::string& pattern = "*.$$$");
// Whether SweepTemporaries would find anything to remove.
bool HasStaleTemporaries(const std::string& dir, const std::string& pattern = "*.$$$");
// The temporaries WriteThroughTemporary makes of names with an extension:
// in a folder the engine writes too, only these are the module's own.
inline constexpr const char* kOwnTemporaries = "*.*.$$$";

}  // namespace qor::connectors::modem
