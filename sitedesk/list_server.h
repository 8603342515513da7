// The list server as the web server sees it: the table of lists from the
// ListServ section (display name -> member file), the list-server
// directory, and the changes to member files.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor::sitedesk {

class Reply;
class WebLogger;

// Up to 2048 pairs; names are compared case-blind and the first match wins.
// An entry without a name is free.
class NameValueTable {
 public:
  static constexpr std::size_t kCapacity = 2048;

  // Into the first free entry; a full table takes nothing more.
  void AddNameValue(std::optional<std::string> name, std::optional<std::string> value);
  // The value of the first entry whose name matches: nullopt when none does;
  // a matching entry without a value gives an empty optional inside.
  std::optional<std::optional<std::string>> Lookup(std::string_view name) const;
  // The value text, or nullopt when there is no entry or it has no value.
  std::optional<std::string> LookupNameValue(std::string_view name) const;
  std::size_t Size() const { return entries_.size(); }

  struct Entry {
    std::optional<std::string> name;
    std::optional<std::string> value;
  };
  const std::vector<Entry>& Entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

struct ListServerData {
  NameValueTable table;   // display name -> member file name
  std::string dir;        // "Dir" of the section, as written
};

// Reads the ListServ sections of the settings file. A file that cannot be
// opened is logged and gives no lists.
ListServerData WebLoadListServer(std::string_view settingsFile, WebLogger& log);
// The same from the settings text already read, and the line that says it
// could not be.
ListServerData ListServerFromText(std::string_view settingsText);
void LogListServerUnread(std::string_view settingsFile, WebLogger& log);

// The member file of a display name: the list directory (the gateway
// directory when none is set) and the file name; nullopt when the display
// name is not in the table.
std::optional<std::string> MemberFilePath(const ListServerData& lists, std::string_view gatewayDir,
                                          std::string_view displayName);

// Changes of member files, each file serialised on a lock of its own and
// replaced whole through a temporary file in its directory.
class MemberFiles {
 public:
  // Appends the line and CR LF to the existing member file. False when it
  // cannot be read or replaced; nothing changes then.
  bool AppendListMember(std::string_view path, std::string_view line);
  // Leaves out every line equal to text when white space is ignored
  // (lines kept are written without their trailing white space). True
  // when the file was replaced.
  bool RemoveListMember(std::string_view path, std::string_view text);
  // Both of the above under one hold of the file's lock: 0 done, 1 the
  // removal failed, 2 the append failed.
  int ReplaceListMember(std::string_view path, std::string_view old, std::string_view line);

 private:
  bool AppendLocked(std::string_view path, std::string_view line);
  bool RemoveLocked(std::string_view path, std::string_view text);

  std::shared_ptr<std::mutex> LockOf(std::string_view path);

  std::mutex mu_;
  std::map<std::string, std::shared_ptr<std::mutex>> locks_;
};

// Appends the line to the member file of a display name. When that cannot
// be done (no such list, no such file) the request ends with the read-error
// page naming the file.
void AppendListMember(Reply& reply, MemberFiles& files, const ListServerData& lists, std::string_view gatewayDir,
                      std::string_view displayName, std::string_view line);

}  // namespace qor::sitedesk
