// The file-mode convention: every open of a record or block file states its
// access and what it lets others do through one process-wide value, set just
// before the open and put back to read-write (2) afterwards.
#pragma once

#include <string_view>

#include "platform/fs/fs.h"

namespace qor::core {

enum FileModeValue : int {
  kModeRead = 0,         // read; others read and write
  kModeWrite = 1,        // write; others read and write
  kModeReadWrite = 2,    // read and write; others read and write (resting value)
  kModeExclusive = 18,   // read and write; others nothing
  kModeDenyWrite = 32,   // read; others read only
};

// The process-wide file mode (resting value kModeReadWrite).
int& FileMode();

// Sets the file mode for the lifetime of the object, then puts back 2.
class FileModeScope {
 public:
  explicit FileModeScope(int mode) { FileMode() = mode; }
  ~FileModeScope() { FileMode() = kModeReadWrite; }
  FileModeScope(const FileModeScope&) = delete;
  FileModeScope& operator=(const FileModeScope&) = delete;
};

// Access and share of a mode. An unknown mode is treated as 2.
platform::fs::Access AccessOfMode(int mode);
platform::fs::Share ShareOfMode(int mode);

// Opens a gateway name with the access and share of mode. Returns a DOS code.
int OpenWithMode(std::string_view name, int mode, platform::fs::Disposition disp,
                 platform::fs::File* file);
// The same with the current FileMode().
int OpenWithFileMode(std::string_view name, platform::fs::Disposition disp,
                     platform::fs::File* file);

}  // namespace qor::core
