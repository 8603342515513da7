// The web server's own access to the user directory (GATES\PRIV.DB,
// GROUP.DB, PRIV.INT, PRIV.QOR): every operation opens its file afresh,
// retries while another program holds it, and closes it before returning.
// Record texts stay in the OEM code page inside the records; the texts
// taken and given here are ANSI.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/user_record.h"
#include "platform/fs/fs.h"

namespace qor::sitedesk {

// A failure that ends the request with its page.
class DirectoryFault : public std::runtime_error {
 public:
  enum Kind { kReadError, kNoSuchUser, kWriteError };
  DirectoryFault(Kind kind, std::string file)
      : std::runtime_error("user directory: " + file), kind_(kind), file_(std::move(file)) {}
  Kind GetKind() const { return kind_; }
  // "PRIV.DB", "GROUP.DB", "PRIV.INT" or "PRIV.QOR".
  const std::string& File() const { return file_; }

 private:
  Kind kind_;
  std::string file_;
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

class WebUserDirectory {
 public:
  explicit WebUserDirectory(std::string gatewayDir);

  // PRIV.DB held exclusively for as long as this object lives: a new
  // user's number and record, or a change of one record, without another
  // writer in between.
  class UserFileHold {
   public:
    std::int32_t Count();                      // whole records
    core::UserRecord Read(std::int32_t n);     // kNoSuchUser beyond the end
    // At n x 1281; n equal to the count appends.
    void Write(std::int32_t n, const core::UserRecord& record);

   private:
    friend class WebUserDirectory;
    platform::fs::File file_;
  };
  UserFileHold HoldUserFile();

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
  std::int32_t WebAppendGatewayPlaceholder(std::int32_t n);
  std::int32_t WebAppendInternetPlaceholder(std::int32_t n);
  std::int32_t WebAppendInternetAddress(std::int32_t n, std::string_view text);
  // Clears user n's PRIV.INT records whose text equals text.
  void WebRemoveInternetAddress(std::int32_t n, std::string_view text);
  std::int32_t WebUpdateGatewayAddresses(std::int32_t n, std::int32_t primary, std::string_view a1,
                                         std::string_view a2, std::string_view a3, std::string_view forward);
  std::int32_t WebUpdateInternetAddresses(std::int32_t n, std::int32_t primary, std::string_view i1,
                                          std::string_view selected);

  std::int32_t WebGroupNumberByName(std::string_view name);
  core::UserRecord WebReadGroupRecord(std::int32_t n);
  std::vector<GroupEntry> WebLoadGroups();
  std::vector<core::AddressRecord> WebLoadInternetAddresses();

  // The gate name a forwarding record names: SMTP's when that channel is
  // active, else UUCP's when it is, else empty.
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
  std::int32_t AppendAddress(std::string_view file, std::int32_t owner, std::string_view text);

  std::string gatewayDir_;
};

}  // namespace qor::sitedesk
