// Reads of the user directory that the lists and pickers share: the open
// test, sequential and numbered record reads that tell the end from a
// failure, file variables opened for a scope, and the sort order of lists.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/check_file.h"
#include "core/io_error.h"
#include "core/user_directory.h"
#include "platform/text/text.h"

namespace qor::admin {

// The open test of a directory file (its box shown when it fails).
bool OpenTest(core::GatewayState& g, core::DirectoryFileKind kind);

// The next record of a sequential read: false at the end; any other failure
// (the open refused after the test, a broken read) throws.
template <typename File, typename Record>
bool NextRecord(File& f, Record& r) {
  int rc = f.Read(r);
  if (rc == 0) return true;
  // The memory copy's end has the code of a refused file: only there is it the end.
  if (rc == core::kReadPastEnd || (rc == core::kMemoryReadPastEnd && f.InMemory())) return false;
  core::ThrowIfIoError(rc, "Read of " + f.Name());
  return false;
}

// Record n, or false when the file holds no such record.
template <typename File, typename Record>
bool RecordAt(File& f, std::int32_t n, Record& r) {
  if (n < 0) return false;
  f.Seek(n);
  return NextRecord(f, r);
}

// Opens file variables for a scope and closes them at its end.
class OpenFiles {
 public:
  explicit OpenFiles(std::initializer_list<core::RecordFileBase*> files) : files_(files) {
    for (core::RecordFileBase* f : files_) {
      f->Assign();
      f->Reset();
    }
  }
  ~OpenFiles() {
    for (core::RecordFileBase* f : files_) {
      try {
        f->Close();
      } catch (const core::IoError&) {
      }
    }
  }
  OpenFiles(const OpenFiles&) = delete;
  OpenFiles& operator=(const OpenFiles&) = delete;

 private:
  std::vector<core::RecordFileBase*> files_;
};

// An address record's text, up to its first NUL.
std::string AddressText(const core::AddressRecord& a);
// Inactive: the user's own value 0, or the group marker while the group's is 0.
bool UserActive(const core::UserRecord& u, int groupGatewayActive);

// The order of a sorted list box: case-blind by the text in code page 1252
// (platform::text::LessNoCaseCp1252), stable.
template <typename Rows, typename Text>
void SortBy(Rows& rows, Text text) {
  std::stable_sort(rows.begin(), rows.end(),
                   [&](const auto& a, const auto& b) { return platform::text::LessNoCaseCp1252(text(a), text(b)); });
}

}  // namespace qor::admin
