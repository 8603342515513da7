// Helpers shared by the fs sources; not part of the interface.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace qor::platform::fs::detail {

// Records err as this thread's last errno and returns its DOS code. For
// ENOENT the code is 3 when the directory of nativePath is missing, else 2.
int Fail(int err, const std::string& nativePath = {});
void SetLastErrno(int err);

// Read-only is the absence of every write bit.
inline bool ModeIsReadOnly(mode_t mode) { return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

// Native directory and last component of a native path ("." when none).
std::string NativeDir(const std::string& path);
std::string NativeBase(const std::string& path);

// Names beginning with this belong to the layer itself (the attribute store,
// temporary files of atomic writes); directory listings never show them.
inline constexpr const char* kPrivatePrefix = ".qor-";
inline constexpr const char* kAttrDirName = ".qor-attr";
bool IsPrivateName(const std::string& name);

// The stamp-file store of the archive attribute, kept in step with moves and
// deletes of the file it describes. Best effort: failures are ignored.
void DropArchiveStamp(const std::string& nativePath);
void MoveArchiveStamp(const std::string& fromNative, const std::string& toNative);
// Removes the attribute store of a directory (before the directory itself).
void DropAttrDir(const std::string& nativeDir);

// Directories read by the case-blind search so far (for tests).
std::uint64_t DirectoryListings();

// fsync of a native directory path.
int SyncNativeDirectory(const std::string& path);

// Process umask without changing it.
mode_t CurrentUmask();

}  // namespace qor::platform::fs::detail
