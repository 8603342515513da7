// The web server's own access to the user directory (GATES\PRIV.DB,
// GROUP.DB, PRIV.INT, PRIV.QOR): every operation opens its file afresh,
// retries while another program holds it, and closes it before returning.
// Record texts stay in the OEM code page inside the records; the texts
// taken and given here are ANSI.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/directory_save.h"
#include "core/user_record.h"
#include "platform/fs/fs.h"

namespace qor::sitedesk {

// A failure that ends the request with its page.
class DirectoryFault : public std::runtime_error {
 public:
  enum Kind { kReadError, kNoSuchUser, kWriteError, kDamaged };
  DirectoryFault(Kind kind, std::string file, std::string message = {})
      : std::runtime_error("user directory: " + (message.empty() ? file : message)), kind_(kind),
        file_(std::move(file)), message_(std::move(message)) {}
  Kind GetKind() const { return kind_; }
  // "PRIV.DB", "GROUP.DB", "PRIV.INT" or "PRIV.QOR".
  const std::string& File() const { return file_; }
  // kDamaged: why the directory takes no change ("PRIV.DB is damaged: ...").
  const std::string& Message() const { return message_; }

 private:
  Kind kind_;
  std::string file_;
  std::string message_;
};

struct AddressEntry {
  std::int32_t number = 0;   // record number in its file
  std::string text;          // ANSI
};

struct GroupEntry {
  std::int32_t number = 0;   // the group record's Id
  std::string name;          // ANSI
};

// Slots of the address lists of a user's form.
inline constexpr std::size_t kGatewaySlots = 3;
inline constexpr std::size_t kInternetSlots = 50;
inline constexpr std::string_view kGatewayPlaceholder = "NEW @ PO";

std::string OemShortToAnsi(std::string_view oem);

class SettingsStore;

class WebUserDirectory {
 public:
  explicit WebUserDirectory(std::string gatewayDir);
  // The settings the forwarding gate name comes from: the state's store.
  void UseSettings(const SettingsStore* settings) { settings_ = settings; }

  // One save of the user directory (the core's save routine): the
  // directory's write lock for as long as this object lives, nothing
  // written before Commit. A damaged directory is kDamaged, a lock not had
  // kWriteError.
  class UserFileHold {
   public:
    std::int32_t Count();                      // whole records of PRIV.DB
    core::UserRecord Read(std::int32_t n);     // kNoSuchUser beyond the end
    // A new user's number, claimed before any address names it.
    std::int32_t Claim();
    // Record n >= 1 (record 0 holds the defaults of new users and is no
    // user's); n equal to the count appends.
    void Write(std::int32_t n, const core::UserRecord& record);
    // Writes the save in its safe order and syncs it.
    void Commit();
    core::DirectorySave& Save() { return *save_; }

   private:
    friend class WebUserDirectory;
    std::unique_ptr<core::DirectorySave> save_;
  };
  UserFileHold HoldUserFile();
  // DirectoryFault kDamaged when the directory may not be written.
  void RefuseDamaged();

  core::UserRecord WebReadUserRecord(std::int32_t n);
  void HttpWriteUserRecord(std::int32_t n, const core::UserRecord& record);
  // Holds PRIV.DB, reads record n afresh, lets change work on it, writes it
  // back; the record as written.
  core::UserRecord UpdateUserRecord(std::int32_t n, const std::function<void(core::UserRecord&)>& change);
  std::int32_t WebNextUserNumber();
  struct PrimaryNumbers {
    std::int32_t gateway = 0;
    std::int32_t internet = 0;
  };
  PrimaryNumbers WebReadPrimaryNumbers(std::int32_t n);

  std::vector<AddressEntry> WebReadUserGatewayAddresses(std::int32_t id, std::int32_t primary);
  std::vector<AddressEntry> WebReadUserInternetAddresses(std::int32_t id, std::int32_t primary);
  // The same within a save, as the save will leave it.
  std::vector<AddressEntry> WebReadUserInternetAddresses(UserFileHold& hold, std::int32_t id, std::int32_t primary);
  // The address changes of a save; written at its Commit.
  std::int32_t WebAppendGatewayPlaceholder(UserFileHold& hold, std::int32_t n);
  std::int32_t WebAppendInternetPlaceholder(UserFileHold& hold, std::int32_t n);
  std::int32_t WebAppendInternetAddress(UserFileHold& hold, std::int32_t n, std::string_view text);
  // Clears user n's PRIV.INT records whose text equals text.
  void WebRemoveInternetAddress(UserFileHold& hold, std::int32_t n, std::string_view text);
  std::int32_t WebUpdateGatewayAddresses(UserFileHold& hold, std::int32_t n, std::int32_t primary,
                                         std::string_view a1, std::string_view a2, std::string_view a3,
                                         std::string_view forward);
  std::int32_t WebUpdateInternetAddresses(UserFileHold& hold, std::int32_t n, std::int32_t primary,
                                          std::string_view i1, std::string_view selected);

  std::int32_t WebGroupNumberByName(std::string_view name);
  core::UserRecord WebReadGroupRecord(std::int32_t n);
  std::vector<GroupEntry> WebLoadGroups();
  std::vector<core::AddressRecord> WebLoadInternetAddresses();

  // The gate name a forwarding record names, from the settings last read
  // (empty without any).
  std::string ForwardGateName();

  // A file of GATES opened with its retries while another program holds
  // it; kReadError naming the file when it cannot be had.
  platform::fs::File OpenFile(std::string_view file, platform::fs::Access access, platform::fs::Share share,
                              int tries);
  // The whole of a file of GATES, shared with readers.
  std::string ReadWhole(std::string_view file, int tries);

 private:
  std::string Path(std::string_view file) const;
  std::vector<AddressEntry> ReadUserAddresses(std::string_view file, std::int32_t id, std::int32_t primary,
                                              std::size_t slots);
  std::int32_t AppendAddress(UserFileHold& hold, core::DirectoryFileKind kind, std::int32_t owner,
                             std::string_view text);

  std::string gatewayDir_;
  const SettingsStore* settings_ = nullptr;
};

}  // namespace qor::sitedesk
