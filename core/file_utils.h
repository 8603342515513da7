// Small file utilities built on the checked file access: block copy, move by
// copy, directory creation, the directory access probe, deletion by pattern,
// change of directory and file dates.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/dos_time.h"
#include "platform/fs/fs.h"

namespace qor::core {

class GatewayState;

inline constexpr std::size_t kCopyBlockSize = 2048;

// Copies Source over Target (2048-byte blocks) and gives Target Source's date
// and time. Target is written under a temporary name in its own directory and
// renamed, so it is never left half-written. False when either file cannot be
// opened, another program denies writing Target, the write fails or falls
// short (disk full), or both names are the same file. A read error after
// Source opened throws IoError.
bool CopyFileBlocks(std::string_view source, std::string_view target);
// CopyFileBlocks, then Source is deleted; on any failure Source stays.
bool MoveFileByCopy(const GatewayState& state, std::string_view source, std::string_view target);
// Creates every missing directory of Path; true when it exists afterwards.
bool ForceDirectory(std::string_view path, bool showError);
// Makes a module's queues Dir\IN and Dir\OUT, Dir taken from the gateway
// directory when relative (errors shown). An empty Dir makes nothing: its
// "\IN" would be the root of the file system, not the module's.
void MakeQueueDirectories(const GatewayState& state, std::string_view dir);
// Writes, reads back and deletes Directory\KVX.TMP. 0 and an empty message on
// success (and at once when CheckAccessOn is clear).
int CheckDirectoryAccess(const GatewayState& state, std::string_view directory, std::string& message);
// Deletes every file matching Pattern (wildcards in the last part). Returns
// the code of the last deletion (0 when nothing matched).
int DeleteMatchingFiles(const GatewayState& state, std::string_view pattern);
// Creates Directory\TOM.QOR holding "@"; errors are ignored.
void WriteDirectoryMarker(std::string_view directory);
// Makes Directory current ("C:" means the root of C:).
int ChangeToDirectory(GatewayState& state, std::string_view directory);
// The DOS date-time of an openable file, -1 when it cannot be opened.
std::int64_t FileDateOf(std::string_view fileName);
// Sets a file's date and time; returns the DOS code.
int SetFileDateOf(std::string_view fileName, DosDateTime dateTime);
// The DOS date-time of a directory entry; 0 when not found.
DosDateTime FindFileTime(std::string_view fileName);

// Creates a file of a name no other process or thread uses in Target's
// directory, open for writing with others denied, for data that is renamed
// onto Target once whole. Returns the DOS code.
int CreateTempFileBeside(std::string_view target, platform::fs::File* file, std::string* tempName);

// Replaces Target with Data the safe way: the caller's write access to Target
// is taken first (refused when another program denies writing), then the data
// go to a unique temporary file in Target's directory, are flushed and renamed
// over Target. Target is untouched on any failure. Returns the DOS code.
int ReplaceFileChecked(std::string_view target, std::string_view data);
// The same for a file of secrets: written with mode 0600.
int ReplaceFileOwnerOnly(std::string_view target, std::string_view data);

}  // namespace qor::core
