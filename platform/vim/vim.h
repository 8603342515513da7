// A message store of our own with the calls the LAN connectors make: sessions,
// mail containers, messages with recipients and items, address books. It
// keeps everything as files under one root:
//   STORE.INI    flavour, padded mode, users, injected failures
//   <name>       one self-contained database file per container or book
//   <USER>.MBX   a user's own mailbox;  sent  every message sent
//   JOURNAL.LOG  one line per call: its arguments, " -> " and the status
// Every call takes the store's lock; every change is written under a
// temporary name and renamed, so a reader never sees half a file.
//
// Two flavours: kCcMail keeps the address text of a record at 1292 (type at
// 1288) and takes the session path as the root; kNotes keeps it at 264 (type
// at 4) and finds its root in $QOR_VIM_STORE.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qor::platform::vim {

enum class Flavour { kCcMail, kNotes };

using Status = std::uint32_t;
using Handle = std::uint32_t;       // 0 is no handle
using Reference = std::uint64_t;    // a message or an entry, stable in its file
using Position = std::uint64_t;     // enumeration position, 0 = first

// Statuses.
inline constexpr Status kOk = 0;
inline constexpr Status kFailure = 1;          // general failure
inline constexpr Status kBadHandle = 2;        // unknown handle or bad argument
inline constexpr Status kIncompatible = 3;     // the store is of the other flavour
inline constexpr Status kStoreError = 4;       // the store cannot be read, written or locked
inline constexpr Status kBadValues = 5;        // entry creation: values not acceptable
inline constexpr Status kWrongPassword = 11;
inline constexpr Status kEntryExists = 14;
inline constexpr Status kPasswordMissing = 23;
inline constexpr Status kNotFound = (1028u << 16) | 19u;   // 19 in the low word, 1028 in the high
inline bool IsNotFound(Status s) { return (s & 0xFFFFu) == 19u; }
// The text of a status.
std::string StatusText(Status status);

// Recipient classes.
inline constexpr std::uint32_t kClassTo = 97;
inline constexpr std::uint32_t kClassCc = 10;
inline constexpr std::uint32_t kClassBcc = 9;
inline constexpr std::uint32_t kClassHeaderTo = 263;
inline constexpr std::uint32_t kClassHeaderCc = 264;
inline constexpr std::uint32_t kClassRouting = 267;
// Item classes and flags.
inline constexpr std::uint32_t kItemHeader = 4;   // named header items ("FromDomain")
inline constexpr std::uint32_t kItemText = 62;
inline constexpr std::uint32_t kItemFile = 6;
inline constexpr std::uint32_t kItemAny = 0;      // enumeration filter: text and file items
inline constexpr std::uint32_t kFlagsFile = 55;
// Selectors.
inline constexpr std::uint32_t kAttrDate = 19;
inline constexpr std::uint32_t kAttrSender = 34;
inline constexpr std::uint32_t kAttrRecipient = 75;
inline constexpr std::uint32_t kAttrReceipt = 79;
inline constexpr std::uint32_t kAttrSubject = 91;
inline constexpr std::uint32_t kAttrType = 98;
inline constexpr std::uint32_t kAttrCategory = 256;
inline constexpr std::uint32_t kAttrFullName = 261;
inline constexpr std::uint32_t kAttrHeaderOnly = 262;
// Address-book attributes.
inline constexpr std::uint32_t kAbAddress = 1;
inline constexpr std::uint32_t kAbComment = 14;
inline constexpr std::uint32_t kAbFirstName = 32;
inline constexpr std::uint32_t kAbLastName = 43;
inline constexpr std::uint32_t kAbName = 53;
inline constexpr std::uint32_t kAbEntryType = 257;
inline constexpr std::uint32_t kAbFullName = 261;
// Record kinds and the address type the connectors use.
inline constexpr std::uint32_t kKindSender = 26;
inline constexpr std::uint32_t kKindRecipient = 101;
inline constexpr std::uint32_t kAddressType = 55;

// The 2316-byte address record: kind at 0, types at 4 and 1288, texts at 8
// (256 bytes), 264 (1024) and 1292 (1024), little-endian.
class AddressRecord {
 public:
  static constexpr std::size_t kSize = 2316;
  AddressRecord() { bytes_.fill(0); }
  static AddressRecord FromBytes(std::string_view bytes);
  std::string Bytes() const { return std::string(reinterpret_cast<const char*>(bytes_.data()), kSize); }

  std::uint32_t U32(std::size_t offset) const;
  void SetU32(std::size_t offset, std::uint32_t value);
  // A NUL-ended text field of capacity bytes (the text is cut to capacity - 1).
  std::string Text(std::size_t offset, std::size_t capacity) const;
  void SetText(std::size_t offset, std::size_t capacity, std::string_view text);

 private:
  std::array<std::uint8_t, kSize> bytes_;
};
// A record of the flavour: kind, type 55 and the text in the flavour's field.
AddressRecord MakeAddress(Flavour flavour, std::uint32_t kind, std::string_view text);
// The text of the flavour's field.
std::string AddressText(Flavour flavour, const AddressRecord& record);

// One attribute: a selector and its value. Readers set size to the room they
// give (a text is cut to size - 1 bytes, other values to size).
struct Attribute {
  std::uint32_t selector = 0;
  std::string value;
  std::size_t size = 0;
};
std::string U16Value(std::uint16_t v);
std::string U32Value(std::uint32_t v);
std::uint32_t ValueU32(std::string_view v);   // little-endian, short values padded with 0

// Transfer descriptor: content moves through fileName when it is set, else
// through buffer (at most size bytes going out). moved is what was moved.
struct Transfer {
  std::string fileName;
  std::string buffer;
  std::size_t size = 0;
  std::size_t moved = 0;
};

struct ItemInfo {
  std::uint32_t itemClass = 0;
  std::string type;
  std::string name;
  std::uint64_t size = 0;
  Reference ref = 0;
};

struct StoreState;

class Vim {
 public:
  explicit Vim(Flavour flavour);
  ~Vim();
  Vim(const Vim&) = delete;
  Vim& operator=(const Vim&) = delete;
  Flavour GetFlavour() const { return flavour_; }

  Status VIMINITIALIZE();
  Status VIMTERMINATE();
  Status VIMOPENSESSION(std::string_view path, std::string_view name, std::string_view password,
                        std::uint32_t version, std::uint32_t charSet, Handle* session);
  Status VIMOPENGATEWAYSESSION(std::string_view path, std::string_view name, std::string_view password,
                               std::uint32_t version, std::uint32_t charSet, Handle* session);
  Status VIMCLOSESESSION(Handle session);

  Status VIMCREATEMESSAGE(Handle session, std::string_view type, Handle* message);
  Status VIMSETMESSAGEHEADER(Handle message, const std::vector<Attribute>& attributes);
  Status VIMSETMESSAGERECIPIENT(Handle message, std::uint32_t recipientClass, const AddressRecord& record);
  Status VIMSETMESSAGEITEM(Handle message, std::uint32_t itemClass, std::string_view type, std::uint32_t flags,
                           std::string_view name, Transfer& content);
  // Sends and releases the message (it lands in the container "sent").
  Status VIMSENDMESSAGE(Handle message);

  // An empty name opens the session user's own mailbox.
  Status VIMOPENMESSAGECONTAINER(Handle session, std::string_view name, Handle* container);
  Status VIMCLOSEMESSAGECONTAINER(Handle container);
  Status VIMQUERYUNREADMAILCOUNT(Handle container, std::uint32_t* count);
  // One message from *position on (typeFilter empty = any type).
  Status VIMENUMERATEMESSAGES(Handle container, Position* position, std::string_view typeFilter, Reference* ref,
                              bool* found, bool* more);
  // Readies a message for opening; the store needs nothing.
  Status VIMPREPAREMESSAGE(Handle container, Reference ref);
  Status VIMOPENMESSAGE(Handle container, Reference ref, Handle* message);
  Status VIMCLOSEMESSAGE(Handle message);
  Status VIMGETMESSAGEHEADER(Handle message, std::vector<Attribute>& attributes);
  // 75 the record, 262 the 16-bit header-only mark, 261 the full name.
  Status VIMENUMERATEMESSAGERECIPIENTS(Handle message, std::uint32_t recipientClass, Position* position,
                                       std::vector<Attribute>& attributes, bool* found, bool* more);
  Status VIMENUMERATEMESSAGEITEMS(Handle message, std::uint32_t classFilter, Position* position, ItemInfo* item,
                                  bool* found, bool* more);
  Status VIMGETMESSAGEITEM(Handle message, Reference item, std::string_view type, std::uint32_t flags,
                           Transfer& content);
  Status VIMREMOVEMESSAGE(Handle container, Reference ref);
  Status VIMENUMERATEMESSAGEHEADERATTRS(Handle message, std::uint32_t selector, Position* position,
                                        Attribute& value, bool* found, bool* more);
  Status VIMREMOVEMESSAGECATEGORY(Handle container, Reference ref, std::string_view category);

  // An empty name opens the default book.
  Status VIMOPENADDRESSBOOK(Handle session, std::string_view name, Handle* book);
  Status VIMCLOSEADDRESSBOOK(Handle book);
  Status VIMENUMERATEADDRESSBOOKENTRIES(Handle book, Position* position, Reference* entry, bool* found, bool* more);
  Status VIMGETABENTRYATTRIBUTES(Handle book, Reference entry, std::vector<Attribute>& attributes);
  Status VIMGETABENTRYNAMEDATTRIBUTES(Handle book, Reference entry, std::string_view attributeName, std::string* text,
                                      std::size_t size);
  Status VIMMATCHADDRESSBOOK(Handle book, std::uint32_t selector, std::string_view value, std::uint32_t matchKind,
                             Reference* entry);
  Status VIMCREATEADDRESSBOOKENTRY(Handle book, std::uint32_t entryType, const std::vector<Attribute>& attributes);
  Status VIMREMOVEADDRESSBOOKENTRY(Handle book, Reference entry);

 private:
  struct Session;
  struct Object;
  Status OpenSession(std::string_view call, std::string_view path, std::string_view name,
                     std::string_view password, std::uint32_t version, std::uint32_t charSet, Handle* session);
  Object* Find(Handle handle, int kind);
  Handle Add(std::unique_ptr<Object> object);

  Flavour flavour_;
  bool initialised_ = false;
  Handle next_ = 1;
  std::map<Handle, std::unique_ptr<Session>> sessions_;
  std::map<Handle, std::unique_ptr<Object>> objects_;
};

}  // namespace qor::platform::vim
