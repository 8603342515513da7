#include "core/file_mode.h"

namespace qor::core {

namespace fs = platform::fs;

int& FileMode() {
  // Per thread: the value is set just before an open on the same thread, so
  // a service thread never sees another thread's mode.
  thread_local int mode = kModeReadWrite;
  return mode;
}

fs::Access AccessOfMode(int mode) {
  switch (mode) {
    case kModeRead:
    case kModeDenyWrite: return fs::Access::kRead;
    case kModeWrite: return fs::Access::kWrite;
    default: return fs::Access::kReadWrite;
  }
}

fs::Share ShareOfMode(int mode) {
  switch (mode) {
    case kModeExclusive: return fs::Share::kDenyAll;
    case kModeDenyWrite: return fs::Share::kDenyWrite;
    default: return fs::Share::kDenyNone;
  }
}

int OpenWithMode(std::string_view name, int mode, fs::Disposition disp, fs::File* file) {
  return fs::Open(name, AccessOfMode(mode), ShareOfMode(mode), disp, file);
}

int OpenWithFileMode(std::string_view name, fs::Disposition disp, fs::File* file) {
  return OpenWithMode(name, FileMode(), disp, file);
}

}  // namespace qor::core
