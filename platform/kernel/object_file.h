// Helpers shared by the kernel objects: files in the runtime directory and
// open-file-description locks on single bytes of them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qor::platform::kernel::detail {

// Lock bytes far past any data, so a mapping's contents never overlap them.
constexpr std::int64_t kLockByte = std::int64_t{1} << 40;   // the mutex itself
constexpr std::int64_t kPresenceByte = kLockByte + 1;       // shared by every opener
constexpr std::int64_t kOpenGuardByte = kLockByte + 2;      // serialises opens

// The runtime directory, created if need be; false when it cannot be made or
// is not a private directory of ours.
bool PrivateRuntimeDirectory(std::string* dir);
// Opens (creating, mode 0600) the object file "<prefix>.<name>".
int OpenObjectFile(std::string_view prefix, std::string_view name);

// type is F_RDLCK or F_WRLCK. wait: block until granted. True when granted.
bool LockByte(int fd, short type, std::int64_t offset, bool wait);
void UnlockByte(int fd, std::int64_t offset);
// True when another open file description holds a lock on the byte that
// conflicts with a write lock.
bool ByteLockedByOthers(int fd, std::int64_t offset);

}  // namespace qor::platform::kernel::detail
