/*
 * Copies, moves, replaces, deletes and dates files, and creates or probes directories. Functions
 * given a GatewayState turn names into paths with state.Path first; the others pass the name to
 * the file layer as it is. Copying and replacing share one pattern: TakeWriteAccess opens the
 * existing target and holds it, the new data go to another file, and the target changes only at
 * the end. A read-only flag cleared on the way must be put back on each failure path after that
 * point.
 */
#include "core/file_utils.h"

#include <atomic>
#include <cstdio>
#include <vector>

#include "core/check_file.h"
#include "core/file_mode.h"
#include "core/gateway_state.h"
#include "core/io_error.h"
#include "core/text_helpers.h"
#include "platform/display/display_path.h"
#include "platform/fs/fs.h"
#include "platform/kernel/kernel.h"
#include "platform/ui/ui.h"

namespace qor::core {

namespace fs = platform::fs;
namespace ui = platform::ui;

namespace {

// An absolute, lexically normal POSIX path, so that two names of one file
// compare equal ("GATES\\X.DB", "./gates/x.db" after case-blind resolution).
std::string CanonicalName(std::string_view name) {
  // Works on the text of the path: empty and "." parts are dropped and ".." removes the part
  // before it, or nothing at the root. With "/qor" as working directory, the native name
  // "./gates/../x.db" becomes "/qor/x.db".
  std::string native = fs::NativePath(name);
  if (native.empty() || native[0] != '/') {
    std::string cwd;
    fs::CurrentDirectory(&cwd);
    native = cwd + "/" + native;
  }
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i < native.size()) {
    while (i < native.size() && native[i] == '/') ++i;
    std::size_t j = i;
    while (j < native.size() && native[j] != '/') ++j;
    std::string comp = native.substr(i, j - i);
    i = j;
    if (comp.empty() || comp == ".") continue;
    if (comp == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(comp);
  }
  std::string out;
  for (const auto& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

// Takes write access to an existing target, as a direct write would: a
// program that denies writing makes this fail with 5. A read-only target is
// made writable first (*wasReadOnly tells the caller to put it back on
// failure).
int TakeWriteAccess(std::string_view target, fs::File* probe, bool* wasReadOnly) {
  *wasReadOnly = false;
  // With no target there is nothing to lock, so the probe stays unopened and the result is
  // success.
  if (!fs::Exists(target)) return 0;
  bool ro = false;
  if (fs::IsReadOnly(target, &ro) == 0 && ro) {
    int code = fs::SetReadOnly(target, false);
    if (code != 0) return code;
    *wasReadOnly = true;
  }
  // On success the probe stays open and the caller closes it once the target has been replaced. If
  // the open fails, the flag is restored here and *wasReadOnly cleared, so the caller has nothing
  // to undo.
  int code = OpenWithMode(target, kModeWrite, fs::Disposition::kOpenExisting, probe);
  if (code != 0 && *wasReadOnly) {
    fs::SetReadOnly(target, true);
    *wasReadOnly = false;
  }
  return code;
}

}  // namespace

// The file has to lie in the target's directory because a rename cannot cross file systems.
// Process id and counter make the name: process 0x1A2B with counter 5 gives "QOR1A2B_5.$$$". A
// name already taken, for example by a leftover file, leads to the next number, up to 100 tries;
// any other result, success included, is returned at once.
int CreateTempFileBeside(std::string_view target, fs::File* file, std::string* tempName) {
  static std::atomic<unsigned> counter{0};
  const std::string dir = fs::DirName(target);
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[64];
    std::snprintf(name, sizeof name, "QOR%X_%X.$$$",
                  static_cast<unsigned>(platform::kernel::ProcessId()), counter.fetch_add(1));
    *tempName = fs::Join(dir, name);
    int code = fs::Open(*tempName, fs::Access::kWrite, fs::Share::kDenyAll,
                        fs::Disposition::kCreateNew, file);
    if (code != fs::kFileExists) return code;
  }
  return fs::kFileExists;
}

namespace {
// The probe is held while the data are written and closed afterwards. The read-only flag is put
// back only on failure.
int ReplaceWith(std::string_view target, std::string_view data, bool ownerOnly) {
  fs::File probe;
  bool wasReadOnly = false;
  int code = TakeWriteAccess(target, &probe, &wasReadOnly);
  if (code != 0) return code;
  code = ownerOnly ? fs::WriteFileAtomicOwnerOnly(target, data) : fs::WriteFileAtomic(target, data);
  probe.Close();
  if (code != 0 && wasReadOnly) fs::SetReadOnly(target, true);
  return code;
}
}  // namespace

int ReplaceFileChecked(std::string_view target, std::string_view data) {
  return ReplaceWith(target, data, false);
}

int ReplaceFileOwnerOnly(std::string_view target, std::string_view data) {
  return ReplaceWith(target, data, true);
}

bool CopyFileBlocks(std::string_view source, std::string_view target) {
  if (CanonicalName(source) == CanonicalName(target)) return false;  // would empty the source

  // Read before anything is opened. When it cannot be had, the copy still goes ahead and keeps the
  // time of its own writing.
  std::int64_t mtime = 0;
  bool haveTime = fs::GetFileTime(source, &mtime) == 0;

  // The source is opened before the target is touched, so a missing source leaves the target's
  // read-only flag alone.
  fs::File in;
  if (OpenWithMode(source, kModeRead, fs::Disposition::kOpenExisting, &in) != 0) return false;

  fs::File probe;
  bool wasReadOnly = false;
  if (TakeWriteAccess(target, &probe, &wasReadOnly) != 0) return false;

  fs::File out;
  std::string tempName;
  if (CreateTempFileBeside(target, &out, &tempName) != 0) {
    if (wasReadOnly) fs::SetReadOnly(target, true);
    return false;
  }
  // Undoes the steps so far, in reverse: temporary file, probe, read-only flag. Each exit between
  // here and the finished rename has to call it, since nothing else removes the temporary file.
  auto fail = [&]() {
    out.Close();
    fs::Remove(tempName);
    probe.Close();
    if (wasReadOnly) fs::SetReadOnly(target, true);
  };
  // The copy may be read by whom the source may be read (a file of passwords
  // stays its owner's), never by more than a replaced target allowed; it
  // stays writable for its owner. Set before any byte goes in.
  unsigned mode = 0;
  if (fs::GetPermissions(source, &mode) != 0) {
    fail();
    return false;
  }
  // A source of 0444 becomes 0644 through the owner bits. Over an old target of 0600 the next line
  // cuts 0644 down to 0600; without an old target the mode stays as it is. The mask 0777 drops
  // special bits such as set-user-id.
  mode = (mode & 0777) | 0600;
  if (unsigned old = 0; fs::GetPermissions(target, &old) == 0) mode &= old | 0600;
  if (fs::SetPermissions(tempName, mode) != 0) {
    fail();
    return false;
  }

  // Only the bytes got are written, so the short last block comes out right: 6161 bytes are three
  // blocks of 2048 and a tail of 17. A read of 0 bytes is the end of the file, and an empty source
  // ends the loop at once.
  char buf[kCopyBlockSize];
  for (;;) {
    std::size_t got = 0;
    int code = in.Read(buf, sizeof buf, &got);
    if (code != 0) {
      // The cleanup must come before the throw, which leaves the function without passing it
      // again.
      fail();
      ThrowIfIoError(code, "Read " + std::string(source));
    }
    if (got == 0) break;
    // A write that cannot take the whole block (disk full) fails the copy;
    // the target keeps its old contents.
    if (out.Write(buf, got) != 0) {
      fail();
      return false;
    }
  }
  in.Close();
  // The order matters: the data are flushed and the file closed before the rename makes it the
  // target, and the first step that fails stops the rest. Until the rename the old target is
  // whole.
  if (out.Sync() != 0 || out.Close() != 0 || fs::RenameReplace(tempName, target) != 0) {
    fail();
    return false;
  }
  // Held until here so that the target stays open across the rename. The time is set by name
  // afterwards and therefore reaches the new file.
  probe.Close();
  if (haveTime) fs::SetFileTime(target, mtime);
  return true;
}

// The source is deleted only after the copy has reported success. DeleteMatchingFiles clears a
// read-only flag first, so a read-only source can be moved as well.
bool MoveFileByCopy(const GatewayState& state, std::string_view sourceName, std::string_view targetName) {
  const std::string source = state.Path(sourceName), target = state.Path(targetName);
  if (CheckFile(state, source, false, false) != 0) return false;
  if (!CopyFileBlocks(source, target)) return false;
  DeleteMatchingFiles(state, source);
  return true;
}

// The result of MakeDirectories is not used; the directory test after it decides, so one that
// appeared in the meantime counts as success. An empty path gives false.
bool ForceDirectory(std::string_view path, bool showError) {
  std::string p(path);
  StripTrailingChar(p, '\\');
  if (!p.empty() && !fs::IsDirectory(p)) fs::MakeDirectories(p);
  if (!p.empty() && fs::IsDirectory(p)) return true;
  if (showError) ui::MessageBox(platform::display::DisplayPath(p) + " could not be created.", "I/O error #3", ui::Icon::kStop);
  return false;
}

void MakeQueueDirectories(const GatewayState& state, std::string_view dir) {
  if (dir.empty()) return;
  for (const char* queue : {"\\IN", "\\OUT"}) ForceDirectory(state.Path(std::string(dir) + queue), true);
}

// Write, read and delete are tried in that order, and the first that fails sets the message and
// the code. An error from Write or Close counts as missing write access, because a write may be
// refused only when the file is closed.
int CheckDirectoryAccess(const GatewayState& state, std::string_view directory, std::string& message) {
  message.clear();
  if (!state.CheckAccessOn) return 0;
  std::string dir(directory);
  StripTrailingChar(dir, '\\');
  const std::string probeName = state.Path(dir + "\\KVX.TMP");
  // The messages name the directory as it is on disk.
  const std::string shown = platform::display::DisplayPath(state.Path(dir));

  fs::File f;
  int code = fs::Open(probeName, fs::Access::kWrite, fs::Share::kDenyNone,
                      fs::Disposition::kCreateAlways, &f);
  if (code == 0) code = f.Write("KVXTEXT\r\n");
  if (code == 0) code = f.Close();
  if (code != 0) {
    f.Close();
    message = "No write access in " + shown;
    return code;
  }
  std::string text;
  code = fs::ReadFile(probeName, &text);
  if (code != 0) {
    message = "No read access in " + shown;
    return code;
  }
  code = fs::Remove(probeName);
  if (code != 0) {
    message = "No delete access in " + shown;
    return code;
  }
  return 0;
}

void WriteDirectoryMarker(std::string_view directory) {
  fs::File f;
  if (fs::Open(fs::Join(directory, "TOM.QOR"), fs::Access::kWrite, fs::Share::kDenyNone,
               fs::Disposition::kCreateAlways, &f) == 0) {
    f.Write("@");
    f.Close();
  }
}

int DeleteMatchingFiles(const GatewayState& state, std::string_view patternName) {
  const std::string pattern = state.Path(patternName);
  const std::string dir = fs::DirName(pattern);
  const std::string mask = fs::BaseName(pattern);
  // The marker matches the mask too, so the loop below deletes it with the rest.
  if (pattern.find("*.*") != std::string_view::npos) WriteDirectoryMarker(dir);
  int result = 0;
  for (const fs::DirEntry& e : fs::FindFiles(dir.empty() ? "." : dir, mask)) {
    if (e.is_directory) continue;
    std::string name = fs::Join(dir, e.name);
    if (CheckFile(state, name, false, true) == 0) fs::SetReadOnly(name, false);
    result = fs::Remove(name);
  }
  return result;
}

// The base is assigned only once the directory is known to exist, so a failed change leaves the
// old one in force.
int ChangeToDirectory(GatewayState& state, std::string_view directory) {
  std::string dir(directory);
  if (dir.size() == 2 && dir[1] == ':') dir += '\\';
  dir = state.Path(dir);
  if (!fs::IsDirectory(dir)) return fs::kPathNotFound;
  // The program's base for relative names moves; the process's working
  // directory, which every thread and file dialog shares, stays.
  state.GatewayDir = dir;
  return 0;
}

// The result is 64 bits wide so that -1 stays apart from real dates: 0xFF9FBF7D, late 2107, is
// 4288659325 here and not a negative number.
std::int64_t FileDateOf(std::string_view fileName) {
  fs::File f;
  if (OpenWithMode(fileName, kModeRead, fs::Disposition::kOpenExisting, &f) != 0) return -1;
  f.Close();
  std::int64_t mtime = 0;
  if (fs::GetFileTime(fileName, &mtime) != 0) return -1;
  return DosDateTimeFromUnix(mtime);
}

// The open for writing serves as a check: where it is refused, its code is returned and the date
// stays.
int SetFileDateOf(std::string_view fileName, DosDateTime dateTime) {
  fs::File f;
  int code = OpenWithMode(fileName, kModeWrite, fs::Disposition::kOpenExisting, &f);
  if (code != 0) return code;
  f.Close();
  return fs::SetFileTime(fileName, UnixFromDosDateTime(dateTime));
}

// Does not open the file, unlike FileDateOf. The 0 cannot be mistaken for a date, since the
// earliest one, 1980-01-01, packs as 0x210000.
DosDateTime FindFileTime(std::string_view fileName) {
  if (!fs::Exists(fileName) || fs::IsDirectory(fileName)) return 0;
  std::int64_t mtime = 0;
  if (fs::GetFileTime(fileName, &mtime) != 0) return 0;
  return DosDateTimeFromUnix(mtime);
}

}  // namespace qor::core
