// The files the LAN modules answer with (the user list DIR_SYNC.NEW, the
// Notes export EXPORT.OUT, the post-office map PO.MAP) as the run reads
// them. A writer that crashed or filled the disk leaves a file that opens
// like a whole one; only its end tells: a list or an export is taken only
// when its last entry is closed by its empty line. A byte-order mark some
// editor put in front is no part of the first line, and a line holding a
// NUL or a CR that ends no line is marked, so that its entry is passed over
// rather than stored as it stands.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qor::admin::dirsync {

struct AnswerText {
  std::vector<std::string> lines;   // split at LF, a CR before it dropped
  // Numbers (from 1) of the lines that hold a NUL or a bare CR.
  std::vector<std::size_t> badLines;
  // Empty, or the last line ended and the last entry closed by an empty line.
  bool complete = false;
  bool Bad(std::size_t index) const;   // index from 0
};

// entriesEnd: the format ends each entry with an empty line (the list, the
// Notes export); otherwise a last line without its line end still counts
// (PO.MAP, kept by hand).
AnswerText ReadAnswerText(std::string_view bytes, bool entriesEnd);

// An entry of a user list: its first "QOR:" line and the lines up to its
// empty line (further "QOR:" lines among them name the same user).
struct DirSyncEntry {
  std::size_t line = 0;                // of its first line, from 1
  std::string address;                 // from column 6
  std::vector<std::string> addresses;  // every gateway address, first first
  std::vector<std::string> lines;      // the lines after the first
  std::string fault;                   // why it is passed over; empty: taken
};

// The entries of a user list; newCount: its lines that begin with "QOR:".
// An entry with a NUL or a stray CR, or whose first line names no gateway
// address, carries its fault; a further "QOR:" line that is no gateway
// address is not among its addresses.
std::vector<DirSyncEntry> ParseDirSyncList(const AnswerText& text, int& newCount);

// "local part @ post office", both not blank.
bool IsGatewayAddress(const std::string& address);

// Why an answer file is not taken, for the log ("ends inside an entry").
std::string IncompleteReason(std::string_view bytes);

// An entry line's value from a 1-based column on ("" when the line is
// shorter), and the value after its first ":" and one blank.
std::string EntryValueFrom(const std::string& text, std::size_t column);
std::string EntryValueAfterColon(const std::string& line);

}  // namespace qor::admin::dirsync
