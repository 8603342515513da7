// The files of a message store: its settings (STORE.INI), its database
// files, its lock and its journal. Used by the calls (vim.cpp) and by the
// vimstore tool.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/fs/fs.h"
#include "platform/vim/vim.h"

namespace qor::platform::vim {

namespace fs = ::qor::platform::fs;

inline constexpr const char* kStoreIni = "STORE.INI";
inline constexpr const char* kJournal = "JOURNAL.LOG";
inline constexpr const char* kLockFile = "STORE.LCK";
inline constexpr const char* kSentContainer = "sent";

struct StoreUser {
  std::string name;
  std::string password;   // a password hash (StoredPassword), or a plain value written by hand
};
// The form a password is kept in; whether a given one matches it.
std::string StoredPassword(std::string_view password);
bool PasswordAccepted(std::string_view given, std::string_view stored);
struct InjectedFailure {
  std::string call;     // upper case
  Status status = 0;
  int count = 0;
};
struct StoreIni {
  Flavour flavour = Flavour::kCcMail;
  bool padded = false;
  std::string outbox;   // the container a session's sent mail lands in; empty = "sent"
  std::vector<StoreUser> users;
  std::vector<InjectedFailure> failures;
};
std::string FormatStoreIni(const StoreIni& ini);
// False when the text is no store settings file.
bool ParseStoreIni(std::string_view text, StoreIni* ini);

struct StoredRecipient {
  std::uint32_t recipientClass = kClassTo;
  std::string address;
  std::string fullName;
  bool headerOnly = false;
};
struct StoredItem {
  std::uint32_t itemClass = kItemText;
  std::string type;
  std::string name;
  std::uint32_t flags = 0;
  std::string data;
  std::string rtf;      // the rich-text form of a text item, when it has one
  Reference ref = 0;
};
struct StoredMessage {
  Reference ref = 0;
  std::string type = "VIM_MAIL";
  std::string from;
  std::string subject;
  std::uint16_t receipt = 0;
  std::string date;     // the 12-byte date value, when set
  std::string id;       // the note's identity, kept by copies ("" = none)
  bool read = false;
  bool filed = false;   // its last category was taken: kept, no longer listed
  std::vector<StoredRecipient> recipients;
  std::vector<StoredItem> items;
  std::vector<std::string> categories;
};
struct StoredEntry {
  Reference ref = 0;
  // Attribute names as stored ("Name", "Address", "FirstName", ...).
  std::vector<std::pair<std::string, std::string>> attributes;
  const std::string* Get(std::string_view name) const;
  void Set(std::string_view name, std::string value);
};
struct Database {
  Reference nextRef = 1;
  std::vector<std::uint16_t> options;   // what the database was created with, kept
  std::vector<StoredMessage> messages;
  std::vector<StoredEntry> entries;
};
std::string EncodeDatabase(const Database& db);
bool DecodeDatabase(std::string_view bytes, Database* db);

// A fresh note identity, unique across stores and processes.
std::string NewNoteId();

// The stored name of a numbered address-book attribute ("" when unknown).
std::string AttributeName(std::uint32_t selector);

// A store on disk. Every operation holds the lock while it runs.
class Store {
 public:
  explicit Store(std::string root) : root_(std::move(root)) {}
  const std::string& Root() const { return root_; }
  std::string PathOf(std::string_view file) const { return fs::Join(root_, file); }

  // The database file of a container or book name; "" when the name may not
  // name a file of the store (a path, a reserved name).
  static std::string DatabaseFile(std::string_view name);
  static std::string MailboxFile(std::string_view user);
  static std::string DefaultBookFile(Flavour flavour);

  // The lock, waited for up to a bound; false when it could not be had.
  bool Lock();
  void Unlock();
  bool ReadIni(StoreIni* ini) const;
  bool WriteIni(const StoreIni& ini) const;
  // A missing file is an empty database; false when unreadable or corrupt.
  bool Load(std::string_view file, Database* db, bool* exists = nullptr) const;
  bool Save(std::string_view file, const Database& db) const;
  void AppendJournal(std::string_view line) const;

 private:
  std::string root_;
  fs::File lock_;
};

// One call on a store: takes the lock, serves an injected failure, and
// journals its arguments and status when it ends. Used by every layer that
// works on a store (the message calls, the database calls).
class StoreCall {
 public:
  StoreCall(Store* store, std::string name) : store_(store), line_(std::move(name)) {}
  ~StoreCall() {
    if (store_) store_->Unlock();
  }
  StoreCall(const StoreCall&) = delete;
  StoreCall& operator=(const StoreCall&) = delete;
  StoreCall& Arg(std::string_view name, std::string_view value);
  StoreCall& Arg(std::string_view name, std::uint64_t value) { return Arg(name, std::to_string(value)); }
  // 0 when the call may go on; else the status to end it with.
  Status Begin();
  Status Done(Status status);
  const StoreIni& Ini() const { return ini_; }

 private:
  Store* store_;
  std::string line_;
  StoreIni ini_;
  bool locked_ = false;
};

}  // namespace qor::platform::vim
