// Gateway file names on POSIX: name mapping, share-mode opens with DOS result
// codes, attributes, wildcards and file times. The rest of the system never
// calls the OS for files; it comes here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qor::platform::fs {

// DOS result codes the system reports. 0 is success.
enum DosCode : int {
  kOk = 0,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kFileExists = 80,   // a move or exclusive create met an existing name
  kDiskError = 100,   // any other I/O failure (disk full included)
};

// errno -> DOS code.
int DosCodeFromErrno(int err);
// The errno of the last failing call of this layer on this thread, for texts.
int LastErrno();
// The system's message text for an errno ("No such file or directory").
std::string ErrnoText(int err);
// A short English text for a DOS code ("File not found", "Access denied").
std::string DosCodeText(int code);

// ---- names -----------------------------------------------------------------

// Root that a drive letter maps to. Default: $QOR_DRIVE_<L> if set, else "/".
void SetDriveRoot(char drive, std::string root);
// Gateway name ("GATES\\PRIV.DB", "C:\\QOR\\SMTP\\IN") -> POSIX path. Backslashes
// become slashes, a drive letter maps to its root, and each existing component
// is resolved case-blind when the exact spelling does not exist. Components
// that do not exist keep their spelling.
// A missing component costs a listing of its directory only when the
// directory changed since it was last listed.
std::string NativePath(std::string_view gatewayName);
// The name of a file this program makes itself in dir: dir is resolved as
// NativePath does, name is used exactly as given, so using the result never
// searches the directory for another spelling of it. Every call of this layer
// takes it; it is meant for names, not for display.
std::string OwnName(std::string_view dir, std::string_view name);
inline constexpr char kOwnNameMark = '?';
// Joins a directory and a name the gateway way ("DIR" + "\\" + "NAME").
std::string Join(std::string_view dir, std::string_view name);
// A name that stands on its own: a drive ("C:...") or a leading separator.
bool IsAbsoluteName(std::string_view name);
// A name of the system against a base directory (a program's gateway
// directory): the name itself when absolute or the base is empty, else
// base\name. Relative names resolve this way, never through a change of the
// process's working directory.
std::string Resolve(std::string_view base, std::string_view name);
// Last component (after the last '\\', '/' or ':').
std::string BaseName(std::string_view name);
// Everything before the last component, without the separator ("" if none).
std::string DirName(std::string_view name);
// Case-blind DOS wildcard match of one name ('*' any run, '?' one character,
// "*.*" matches every name, also one without a dot).
bool WildcardMatch(std::string_view pattern, std::string_view name);

// ---- opens with share modes -------------------------------------------------

enum class Access { kRead, kWrite, kReadWrite };
enum class Share { kDenyNone, kDenyRead, kDenyWrite, kDenyAll };
enum class Disposition {
  kOpenExisting,   // fail with 2 when missing
  kCreateAlways,   // create or truncate
  kOpenAlways,     // create when missing, keep contents
  kCreateNew,      // exclusive create; kFileExists when present
};

// An open file. Share modes are enforced against every other open of this
// layer, in this process or another: a conflicting open gets kAccessDenied.
class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  // Each returns a DOS code; counts go to *done.
  int Read(void* buf, std::size_t len, std::size_t* done);
  int Write(const void* buf, std::size_t len);           // writes all or fails
  int Write(std::string_view data) { return Write(data.data(), data.size()); }
  int Seek(std::int64_t offset);                         // from the start
  int SeekEnd();
  int Tell(std::int64_t* pos) const;
  int Size(std::int64_t* size) const;
  int Truncate(std::int64_t size);
  int Sync();                                            // data to disk
  // The contents (and the size) to disk, without times that need not be.
  int SyncData();
  // Starts writing the contents out without waiting, so that a later sync
  // finds the work done and several files share one journal commit.
  int StartSync();
  // Every later write goes to the end of the file, whoever else wrote it:
  // one write is one append.
  int SetAppend();
  // Whether name still names this open file (not removed, renamed or
  // replaced since it was opened).
  bool IsStillAt(std::string_view name) const;
  int Close();                                           // 0 when never open
  // Reads the whole rest of the file.
  int ReadAll(std::string* out);

  int NativeHandle() const { return fd_; }

 private:
  friend int Open(std::string_view, Access, Share, Disposition, File*);
  int fd_ = -1;
  Access access_ = Access::kRead;
};

// Opens a gateway name. Returns a DOS code; *file is open only on 0.
int Open(std::string_view name, Access access, Share share, Disposition disp, File* file);

// ---- whole-file helpers -------------------------------------------------------

// Reads a whole file (shared read, deny none).
int ReadFile(std::string_view name, std::string* out);
// Writes a file that another program reads: a unique temporary name in the same
// directory, flushed, then renamed over the target. The target is untouched on
// any failure.
int WriteFileAtomic(std::string_view name, std::string_view data);
// The same for a file of secrets: the new file is readable and writable by
// its owner only (mode 0600), whatever the old one allowed.
int WriteFileAtomicOwnerOnly(std::string_view name, std::string_view data);
// The same without waiting for the disk, for a program that writes many
// files and then makes them all durable at once with SyncFileSystem. Until
// then a crash may leave the name missing or its file empty.
int WriteFileAtomicUnsynced(std::string_view name, std::string_view data);
// Everything written on the file system that holds name, to the disk.
int SyncFileSystem(std::string_view name);
// The permission bits of a file (0644, 0600, ...).
int GetPermissions(std::string_view name, unsigned* mode);
// Sets them (the low twelve bits of mode).
int SetPermissions(std::string_view name, unsigned mode);
// fsync of a directory, so that renames in it survive a crash.
int SyncDirectory(std::string_view dir);

// ---- directory entries --------------------------------------------------------

bool Exists(std::string_view name);
bool IsDirectory(std::string_view name);
int Remove(std::string_view name);
// Moves a file; never replaces an existing one (kFileExists). Same file system.
int RenameNoReplace(std::string_view from, std::string_view to);
// The same with the last component of to taken as spelled: for a caller that
// has just listed the folder and knows no other spelling of the name is
// there. Spares the case-blind search a new name needs (a folder listing).
int RenameNoReplaceExact(std::string_view from, std::string_view to);
// Moves a file, replacing the target.
int RenameReplace(std::string_view from, std::string_view to);
int MakeDirectory(std::string_view name);     // kOk when it already is one
int MakeDirectories(std::string_view name);   // with parents
int RemoveDirectory(std::string_view name);
// Whether two existing names lie on one file system (a move between them is
// a rename, not a copy).
bool SameFileSystem(std::string_view a, std::string_view b);
// Asks the file system to place the folders made in dir from now on apart
// from each other, so that files made in them take their inodes from
// separate groups instead of all searching one (ext2/3/4; a hint only).
// kOk, or a DOS code where the file system has no such hint.
int SpreadSubdirectories(std::string_view dir);
int CurrentDirectory(std::string* out);
int ChangeDirectory(std::string_view name);
std::string TempDirectory();                  // $TMP, $TMPDIR, else /tmp

struct DirEntry {
  std::string name;        // as stored on disk
  bool is_directory = false;
  std::int64_t size = 0;
  std::int64_t mtime = 0;  // seconds since 1970
};
// Entries of a directory whose names match a wildcard, sorted by name; "." and
// ".." left out. A missing directory gives an empty list and *err = 3.
std::vector<DirEntry> FindFiles(std::string_view dir, std::string_view pattern,
                                int* err = nullptr);
// The same with name and is_directory only (size and mtime 0): no stat per
// entry, for a caller that lists a long folder only for its names.
std::vector<DirEntry> FindNames(std::string_view dir, std::string_view pattern,
                                int* err = nullptr);

// ---- attributes and times -----------------------------------------------------

int GetFileSize(std::string_view name, std::int64_t* size);
int GetFileTime(std::string_view name, std::int64_t* mtime);   // seconds since 1970
// The same in nanoseconds, for change stamps finer than a second.
int GetFileTimeNanos(std::string_view name, std::int64_t* mtimeNanos);
int SetFileTime(std::string_view name, std::int64_t mtime);
// Read-only is the absence of write bits.
int IsReadOnly(std::string_view name, bool* readOnly);
int SetReadOnly(std::string_view name, bool readOnly);
// Takes every right of group and others away (files that hold passwords).
int SetOwnerOnly(std::string_view name);
// The archive attribute: set when the file changed since its writer last
// cleared it (emulated by a stamp of time and size kept beside the file).
int IsArchive(std::string_view name, bool* archive);
int ClearArchive(std::string_view name);
int SetArchive(std::string_view name);
// The stamp is kept in an extended attribute where the file system takes one,
// else in a stamp file of the hidden folder ".qor-attr" beside the file. Tests
// switch the extended attribute off to exercise the second store.
void UseArchiveStampFiles(bool on);
int DiskFreeBytes(std::string_view name, std::uint64_t* freeBytes, std::uint64_t* totalBytes);

// ---- fault injection (tests) --------------------------------------------------

// From the nth File::Write of this process on (1 = the next one), every
// write fails with kDiskError and writes nothing, as if the process had died
// just before it: a crash at each write of a routine in turn. 0 switches it
// off. WritesCounted: the writes seen since the last FailWritesFrom.
void FailWritesFrom(long n);
long WritesCounted();

}  // namespace qor::platform::fs
