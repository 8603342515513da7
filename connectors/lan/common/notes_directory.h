// The Notes connectors' side of directory synchronisation: the entries of
// the address books of NAMES as EXPORT.OUT holds them, and the changes of
// IMPORT.DAT applied to the book of SYNCNAMES. One routine for both Notes
// connectors; they differ in the order of the export's lines, in which lines
// of IMPORT.DAT count and in their log texts.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/vim/vim.h"

namespace qor::connectors::lan {

enum class NotesConnector { kLnVimLnk, kLnVim32 };

// The address book's mode, decided by the first lookup of an import and
// kept for the program's life.
enum class BookMode { kUndecided, kPlain, kPadded };

class NotesDirectory {
 public:
  using LogFn = std::function<void(const std::string& line)>;
  NotesDirectory(platform::vim::Vim& vim, NotesConnector connector, LogFn log)
      : vim_(vim), connector_(connector), log_(std::move(log)) {}

  // The entries of every book of names (a comma list), one after the other.
  // False when a book could not be opened: the export is not whole and must
  // not be published.
  bool Export(platform::vim::Handle session, std::string_view names, std::string* out);
  // Applies the lines of IMPORT.DAT to book. False when the book could not
  // be opened, so nothing was done and the trigger is to stay.
  bool Import(platform::vim::Handle session, const std::string& book, std::string_view data);

  BookMode Mode() const { return mode_; }

 private:
  bool Lnvim32() const { return connector_ == NotesConnector::kLnVim32; }
  void Log(const std::string& line) const {
    if (log_) log_(line);
  }

  platform::vim::Vim& vim_;
  NotesConnector connector_;
  LogFn log_;
  BookMode mode_ = BookMode::kUndecided;
};

// Writes EXPORT.OUT whole: under a temporary name beside it, then renamed
// over it. False (and nothing changed) when that fails.
bool PublishDirectoryExport(const std::string& path, std::string_view text);

}  // namespace qor::connectors::lan
