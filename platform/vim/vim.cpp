/*
 * Serves mail calls on sessions, containers, messages and address books from the files of a store
 * directory. A session owns a Store, and whatever is opened through it becomes an Object with a
 * plain pointer back to it; handles for both come from one counter. Most calls find the handle,
 * build a StoreCall, record arguments, take the lock with Begin, work on a freshly loaded database
 * and end through Done. Containers and books remember just a file name, while messages live in
 * memory: a new one until it is sent, an opened one as a snapshot.
 */
#include "platform/vim/vim.h"

#include <algorithm>
#include <cstdlib>

#include "platform/crypt/crypt.h"
#include "platform/kernel/kernel.h"
#include "platform/text/text.h"
#include "platform/vim/store.h"

namespace qor::platform::vim {

namespace {

// Where the two flavours keep the type and the text in the same AddressRecord. The four type bytes
// at 1288 end where the text starts, at 1292; the text area then runs to 2316, which the record
// must be large enough to hold.
constexpr std::size_t kCcTypeOffset = 1288, kCcTextOffset = 1292, kCcTextSize = 1024;
// This text area ends at 264 + 1024 = 1288, just where the fields of the other layout begin.
constexpr std::size_t kNotesTypeOffset = 4, kNotesTextOffset = 264, kNotesTextSize = 1024;

// Numbered from 1, so an Object whose kind was left at 0 matches none of them in Find.
enum Kind { kContainer = 1, kNewMessage, kOpenMessage, kBook };

using text::EqualsNoCase;
using text::UpperAscii;

// A text value as a reader with size bytes of room sees it.
std::string Room(std::string_view text, std::size_t size) {
  // Size 0 means no limit. Otherwise one byte is kept back for the reader's closing NUL: "Smith"
  // with size 4 gives "Smi", and size 1 gives an empty text.
  if (size == 0) return std::string(text);
  return std::string(text.substr(0, std::min(text.size(), size - 1)));
}

// A text as the caller gave it, up to its first NUL.
std::string CText(std::string_view value) { return std::string(value.substr(0, value.find('\0'))); }

// An address stored in padded form: "a@b" becomes "a @ b".
std::string Padded(std::string name) {
  // A name already padded is returned unchanged, so padding twice does no harm. Otherwise only the
  // first @ is widened, and a name without one stays as it is.
  if (name.find(" @ ") != std::string::npos) return name;
  std::size_t at = name.find('@');
  if (at != std::string::npos) name.replace(at, 1, " @ ");
  return name;
}

}  // namespace

// Must fold case exactly as PasswordAccepted does before matching, or a hash made here would not
// match its own password.
std::string StoredPassword(std::string_view password) {
  return crypt::HashPassword(UpperAscii(password));
}

// The connectors' settings arrive upper-cased, so passwords count without
// case: a stored hash is of the upper-cased password.
bool PasswordAccepted(std::string_view given, std::string_view stored) {
  // The stored value decides the comparison: a hash goes through the crypt library, while a plain
  // value written by hand is compared directly, also without case.
  if (crypt::IsPasswordHash(stored)) {
    return crypt::PasswordMatches(UpperAscii(given), stored);
  }
  return EqualsNoCase(given, stored);
}

// The default branch lets IsNotFound name further codes of the not-found kind; a status known to
// neither is shown by its number, so that it can still be traced.
std::string StatusText(Status status) {
  switch (status) {
    case kOk: return "Success";
    case kFailure: return "General failure";
    case kBadHandle: return "Invalid handle or argument";
    case kIncompatible: return "Message store of another kind";
    case kStoreError: return "Message store cannot be read or written";
    case kBadValues: return "Values not acceptable";
    case kWrongPassword: return "Wrong password";
    case kEntryExists: return "Entry already exists";
    case kPasswordMissing: return "Password missing";
    case kNotFound: return "Not found";
    default: return IsNotFound(status) ? "Not found" : "Failure " + std::to_string(status);
  }
}

// Accepts input of any length: bytes beyond kSize are dropped, and a shorter input fills only the
// front of the record.
AddressRecord AddressRecord::FromBytes(std::string_view bytes) {
  AddressRecord r;
  std::copy_n(bytes.begin(), std::min(bytes.size(), kSize), r.bytes_.begin());
  return r;
}

// Reads four bytes, low byte first: 34 12 00 00 gives 0x1234. The offset is not checked, so o + 3
// must lie inside the record.
std::uint32_t AddressRecord::U32(std::size_t o) const {
  // Each byte is widened to 32 unsigned bits before the shift; as a plain int, a high byte of 0x80
  // or more would be shifted into the sign bit.
  return static_cast<std::uint32_t>(bytes_[o]) | static_cast<std::uint32_t>(bytes_[o + 1]) << 8 |
         static_cast<std::uint32_t>(bytes_[o + 2]) << 16 | static_cast<std::uint32_t>(bytes_[o + 3]) << 24;
}

// The counterpart of U32, with the same byte order and the same demand on the offset.
void AddressRecord::SetU32(std::size_t o, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes_[o + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Ends at the first NUL or after capacity - 1 bytes, so a field filled without a terminator still
// gives a bounded text: at most 1023 bytes from a field of 1024. Writing the test as i + 1 <
// capacity keeps a capacity of 0 from wrapping round.
std::string AddressRecord::Text(std::size_t offset, std::size_t capacity) const {
  std::string text;
  for (std::size_t i = 0; i + 1 < capacity && bytes_[offset + i] != 0; ++i)
    text.push_back(static_cast<char>(bytes_[offset + i]));
  return text;
}

// Clears the whole field first, so that nothing of a longer earlier text remains and the last byte
// is a NUL even when the text is cut. The capacity must be at least 1, since capacity - 1 would
// wrap at 0.
void AddressRecord::SetText(std::size_t offset, std::size_t capacity, std::string_view text) {
  std::fill_n(bytes_.begin() + offset, capacity, 0);
  std::size_t n = std::min(text.size(), capacity - 1);
  for (std::size_t i = 0; i < n; ++i) bytes_[offset + i] = static_cast<std::uint8_t>(text[i]);
}

// The kind sits at offset 0 in both layouts; the type and the text go where the flavour expects
// them. A text over 1023 bytes is cut by SetText.
AddressRecord MakeAddress(Flavour flavour, std::uint32_t kind, std::string_view text) {
  AddressRecord r;
  r.SetU32(0, kind);
  if (flavour == Flavour::kCcMail) {
    r.SetU32(kCcTypeOffset, kAddressType);
    r.SetText(kCcTextOffset, kCcTextSize, text);
  } else {
    r.SetU32(kNotesTypeOffset, kAddressType);
    r.SetText(kNotesTextOffset, kNotesTextSize, text);
  }
  return r;
}

// Has to be given the flavour the record was made with, since nothing in the record is looked at
// to tell the layouts apart.
std::string AddressText(Flavour flavour, const AddressRecord& record) {
  return flavour == Flavour::kCcMail ? record.Text(kCcTextOffset, kCcTextSize)
                                     : record.Text(kNotesTextOffset, kNotesTextSize);
}

// Low byte first whatever the machine's own order: 0x0102 becomes the bytes 02 01.
std::string U16Value(std::uint16_t v) {
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

std::string U32Value(std::uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// The inverse of U32Value that also takes shorter values: missing high bytes count as zero, so the
// two bytes 05 00 give 5 and an empty value gives 0. Bytes after the fourth are ignored.
std::uint32_t ValueU32(std::string_view v) {
  std::uint32_t n = 0;
  // Going through unsigned char matters where char is signed: a byte FF would otherwise widen to
  // FFFFFFFF and overwrite the higher bytes of the result.
  for (std::size_t i = 0; i < 4 && i < v.size(); ++i) n |= static_cast<std::uint32_t>(static_cast<unsigned char>(v[i])) << (8 * i);
  return n;
}

// Held by pointer in sessions_, so its address stays put while the map changes; Objects and
// running calls keep plain pointers to it and its store.
struct Vim::Session {
  explicit Session(std::string root) : store(std::move(root)) {}
  Store store;
  // The name new messages are sent from and the one whose mail box opens when no container is
  // named.
  std::string user;
};

// What a container, book or message handle stands for. The kind tells which fields count:
// containers and books use the file, messages use the message.
struct Vim::Object {
  int kind = 0;
  // Not owned. An Object must be erased before its session, as VIMCLOSESESSION and VIMTERMINATE
  // do.
  Session* session = nullptr;
  std::string file;          // container or book
  StoredMessage message;     // being built, or the snapshot of an opened one
};

using Call = StoreCall;

Vim::Vim(Flavour flavour) : flavour_(flavour) {}
// Defined here because the maps' destructors need the complete Session and Object types, which
// this source file defines.
Vim::~Vim() = default;

// Returns null for an unknown handle or one of another kind, so a book handle cannot pass for a
// container. The two message kinds count as one: asking for either finds both, which lets a
// message still being built be read and closed like an opened one. Calls that change a message
// therefore check for kNewMessage themselves.
Vim::Object* Vim::Find(Handle handle, int kind) {
  auto it = objects_.find(handle);
  if (it == objects_.end()) return nullptr;
  if (kind == kNewMessage || kind == kOpenMessage) {
    if (it->second->kind != kNewMessage && it->second->kind != kOpenMessage) return nullptr;
  } else if (it->second->kind != kind) {
    return nullptr;
  }
  return it->second.get();
}

// Uses the same counter as OpenSession, so a session and an object do not share a number.
Handle Vim::Add(std::unique_ptr<Object> object) {
  Handle h = next_++;
  objects_[h] = std::move(object);
  return h;
}

// Sets the flag OpenSession asks for. The other calls do not test it; they fail for want of a
// known handle. Calling it again changes nothing.
Status Vim::VIMINITIALIZE() {
  initialised_ = true;
  return kOk;
}

Status Vim::VIMTERMINATE() {
  // Objects go first because they point into the sessions. The handle counter is not set back, so
  // a handle kept from before is not given out again straight away.
  objects_.clear();
  sessions_.clear();
  initialised_ = false;
  return kOk;
}

// Opens a session under either public name; callName only changes what the call is recorded as.
// The caller's handle is zeroed at the start and set only on success.
Status Vim::OpenSession(std::string_view callName, std::string_view path, std::string_view name,
                        std::string_view password, std::uint32_t version, std::uint32_t charSet, Handle* session) {
  *session = 0;
  if (!initialised_) return kFailure;
  std::string root(path);
  // A path from the caller counts only for a flavour other than kNotes. For kNotes, or when the
  // path is empty, the environment variable comes first and the path is what remains if it is
  // unset.
  if (root.empty() || flavour_ == Flavour::kNotes)
    root = kernel::GetEnv("QOR_VIM_STORE").value_or(std::string(path));
  if (root.empty() || !fs::IsDirectory(root)) return kStoreError;
  // Declared before the call so that on an early return the call is destroyed first and unlocks a
  // Store that still exists. On success only the pointer moves into sessions_, so the address held
  // by the call stays valid.
  auto s = std::make_unique<Session>(root);
  Call call(&s->store, std::string(callName));
  // The password is masked because arguments end up in the journal; the mask still shows whether
  // one was given.
  call.Arg("path", path).Arg("name", name).Arg("password", password.empty() ? "" : "***");
  call.Arg("version", version).Arg("charset", charSet);
  if (Status st = call.Begin()) return call.Done(st);
  const StoreIni& ini = call.Ini();
  // Checked before the users, since a store of the other flavour should be reported as such and
  // not as a failed login.
  if (ini.flavour != flavour_) return call.Done(kIncompatible);
  s->user = std::string(name);
  // With no users in the settings, the given name is taken as it stands. Otherwise the first match
  // without case wins, an empty name picks the first user listed, and the session takes the
  // spelling from the settings: "ANN" becomes "Ann" if that is how it is stored.
  if (!ini.users.empty()) {
    const StoreUser* user = nullptr;
    for (const StoreUser& u : ini.users)
      if (name.empty() || EqualsNoCase(u.name, name)) {
        user = &u;
        break;
      }
    if (!user) return call.Done(kWrongPassword);
    // An empty password has its own status, but only when the user has one stored; a user with an
    // empty stored password goes on to the comparison.
    if (password.empty() && !user->password.empty()) return call.Done(kPasswordMissing);
    if (!PasswordAccepted(password, user->password)) return call.Done(kWrongPassword);
    s->user = user->name;
  }
  Handle h = next_++;
  sessions_[h] = std::move(s);
  *session = h;
  return call.Done(kOk);
}

Status Vim::VIMOPENSESSION(std::string_view path, std::string_view name, std::string_view password,
                           std::uint32_t version, std::uint32_t charSet, Handle* session) {
  return OpenSession("VIMOPENSESSION", path, name, password, version, charSet, session);
}

Status Vim::VIMOPENGATEWAYSESSION(std::string_view path, std::string_view name, std::string_view password,
                                  std::uint32_t version, std::uint32_t charSet, Handle* session) {
  return OpenSession("VIMOPENGATEWAYSESSION", path, name, password, version, charSet, session);
}

// Closes the session with everything opened through it; messages not yet sent are lost. If the
// lock or an injected failure stops the call, the session and its objects stay open.
Status Vim::VIMCLOSESESSION(Handle session) {
  auto it = sessions_.find(session);
  if (it == sessions_.end()) return kBadHandle;
  Session* s = it->second.get();
  {
    // The inner block ends the call before the session is erased: its destructor unlocks the
    // Store, which lives inside that session.
    Call call(&s->store, "VIMCLOSESESSION");
    if (Status st = call.Begin()) return call.Done(st);
    call.Done(kOk);
  }
  // Continues from the iterator erase returns, since the erased one is no longer valid.
  for (auto o = objects_.begin(); o != objects_.end();)
    o = o->second->session == s ? objects_.erase(o) : std::next(o);
  sessions_.erase(it);
  return kOk;
}

// Creates the message in memory only; nothing reaches the store's databases before VIMSENDMESSAGE.
// The sender starts as the session's user and can be replaced through VIMSETMESSAGEHEADER.
Status Vim::VIMCREATEMESSAGE(Handle session, std::string_view type, Handle* message) {
  *message = 0;
  auto it = sessions_.find(session);
  if (it == sessions_.end()) return kBadHandle;
  Call call(&it->second->store, "VIMCREATEMESSAGE");
  call.Arg("type", type);
  if (Status st = call.Begin()) return call.Done(st);
  if (type.empty()) return call.Done(kBadHandle);
  auto o = std::make_unique<Object>();
  o->kind = kNewMessage;
  o->session = it->second.get();
  o->message.type = std::string(type);
  o->message.from = it->second->user;
  *message = Add(std::move(o));
  return call.Done(kOk);
}

Status Vim::VIMSETMESSAGEHEADER(Handle message, const std::vector<Attribute>& attributes) {
  Object* o = Find(message, kNewMessage);
  // An unknown handle or an opened message gives the call no store. The code after Begin uses o
  // without a check, so Begin must return a nonzero status for a null store; the other calls on
  // objects depend on this too.
  Call call(o && o->kind == kNewMessage ? &o->session->store : nullptr, "VIMSETMESSAGEHEADER");
  // Changes are gathered in a copy and put in place only once Begin has succeeded, so a refused
  // call leaves the message as it was. An unknown handle gets an empty copy, which lets the
  // arguments be recorded all the same.
  StoredMessage update = o ? o->message : StoredMessage();
  for (const Attribute& a : attributes) {
    switch (a.selector) {
      case kAttrReceipt:
        // The value may be two or four bytes long; only the low 16 bits are kept.
        update.receipt = static_cast<std::uint16_t>(ValueU32(a.value));
        call.Arg("receipt", update.receipt);
        break;
      case kAttrSender:
        update.from = AddressText(flavour_, AddressRecord::FromBytes(a.value));
        call.Arg("from", update.from);
        break;
      case kAttrSubject:
        update.subject = CText(a.value);
        call.Arg("subject", update.subject);
        break;
      case kAttrDate:
        // Keeps at most 12 bytes, without looking into them; a shorter value is stored as it is.
        update.date = a.value.substr(0, 12);
        call.Arg("date", "set");
        break;
      default:
        // An unknown selector is recorded and otherwise ignored, so the rest of the header still
        // takes effect.
        call.Arg("selector", a.selector);
        break;
    }
  }
  if (Status st = call.Begin()) return call.Done(st);
  o->message = std::move(update);
  return call.Done(kOk);
}

// Adds one recipient per call, in call order and without looking for duplicates. The class is
// checked before the address, so an unknown class with an empty address gives kBadHandle and not
// kBadValues.
Status Vim::VIMSETMESSAGERECIPIENT(Handle message, std::uint32_t recipientClass, const AddressRecord& record) {
  Object* o = Find(message, kNewMessage);
  Call call(o && o->kind == kNewMessage ? &o->session->store : nullptr, "VIMSETMESSAGERECIPIENT");
  std::string address = AddressText(flavour_, record);
  call.Arg("class", recipientClass).Arg("address", address);
  if (Status st = call.Begin()) return call.Done(st);
  switch (recipientClass) {
    case kClassTo: case kClassCc: case kClassBcc: case kClassHeaderTo: case kClassHeaderCc: case kClassRouting:
      break;
    default:
      return call.Done(kBadHandle);
  }
  if (address.empty()) return call.Done(kBadValues);
  StoredRecipient r;
  r.recipientClass = recipientClass;
  r.address = address;
  // The header classes are remembered with this mark, which VIMENUMERATEMESSAGERECIPIENTS hands to
  // the reader.
  r.headerOnly = recipientClass == kClassHeaderTo || recipientClass == kClassHeaderCc;
  o->message.recipients.push_back(std::move(r));
  return call.Done(kOk);
}

Status Vim::VIMSETMESSAGEITEM(Handle message, std::uint32_t itemClass, std::string_view type, std::uint32_t flags,
                              std::string_view name, Transfer& content) {
  Object* o = Find(message, kNewMessage);
  Call call(o && o->kind == kNewMessage ? &o->session->store : nullptr, "VIMSETMESSAGEITEM");
  call.Arg("class", itemClass).Arg("type", type).Arg("flags", flags).Arg("name", name);
  if (!content.fileName.empty()) call.Arg("file", content.fileName);
  std::string data;
  // The outcome of reading the file is kept until after Begin, so that a bad handle, an injected
  // failure or an unknown class is reported ahead of an unreadable file.
  int code = fs::kOk;
  // A file name takes precedence over the buffer and is read whole. For the buffer, size is an
  // upper limit with 0 for none: from 8 bytes, size 5 takes 5, while size 0 or 10 takes all 8.
  if (!content.fileName.empty()) code = fs::ReadFile(content.fileName, &data);
  else data = content.size > 0 && content.size < content.buffer.size() ? content.buffer.substr(0, content.size) : content.buffer;
  call.Arg("size", data.size());
  if (Status st = call.Begin()) return call.Done(st);
  if (itemClass != kItemText && itemClass != kItemFile && itemClass != kItemHeader) return call.Done(kBadHandle);
  if (code != fs::kOk) return call.Done(kFailure);
  StoredItem item;
  item.itemClass = itemClass;
  item.type = std::string(type);
  item.flags = flags;
  item.name = CText(name);
  // Must be read before data is moved into the item on the next line.
  content.moved = data.size();
  item.data = std::move(data);
  o->message.items.push_back(std::move(item));
  return call.Done(kOk);
}

Status Vim::VIMSENDMESSAGE(Handle message) {
  Object* o = Find(message, kNewMessage);
  Call call(o && o->kind == kNewMessage ? &o->session->store : nullptr, "VIMSENDMESSAGE");
  if (o) call.Arg("recipients", o->message.recipients.size()).Arg("items", o->message.items.size());
  if (Status st = call.Begin()) return call.Done(st);
  // A message nobody would receive is refused, as a real store does.
  if (o->message.recipients.empty()) return call.Done(kBadValues);
  // A workstation's store keeps what it sends in its local mail box.
  std::string file = call.Ini().outbox.empty() ? std::string(kSentContainer) : Store::DatabaseFile(call.Ini().outbox);
  // An empty file name means that the outbox named in the settings may not name a file of the
  // store.
  if (file.empty()) return call.Done(kStoreError);
  Database sent;
  if (!o->session->store.Load(file, &sent)) return call.Done(kStoreError);
  // Works on a copy, so if the save fails the message keeps its handle, without an identity or
  // references, and can be sent again.
  StoredMessage m = o->message;
  m.id = NewNoteId();
  // The message and its items draw from one counter: with nextRef at 7 and two items, the message
  // gets 7, the items 8 and 9, and 10 is saved for the next. Later calls find messages and items
  // by these numbers.
  m.ref = sent.nextRef++;
  for (StoredItem& i : m.items) i.ref = sent.nextRef++;
  sent.messages.push_back(std::move(m));
  if (!o->session->store.Save(file, sent)) return call.Done(kStoreError);
  // The handle ends only once the message is on disk. From here o is gone, but the call can still
  // finish because its store belongs to the session.
  objects_.erase(message);
  return call.Done(kOk);
}

Status Vim::VIMOPENMESSAGECONTAINER(Handle session, std::string_view name, Handle* container) {
  *container = 0;
  auto it = sessions_.find(session);
  if (it == sessions_.end()) return kBadHandle;
  Call call(&it->second->store, "VIMOPENMESSAGECONTAINER");
  call.Arg("name", name);
  if (Status st = call.Begin()) return call.Done(st);
  // An empty name stands for the mail box of the session's user.
  std::string file = name.empty() ? Store::MailboxFile(it->second->user) : Store::DatabaseFile(name);
  if (file.empty()) return call.Done(kNotFound);
  Database db;
  bool exists = false;
  if (!it->second->store.Load(file, &db, &exists)) return call.Done(kStoreError);
  // A missing file is accepted for the user's own mail box and for the sent container, which then
  // read as empty until something is saved there. Any other name must already exist.
  if (!exists && !name.empty() && !EqualsNoCase(name, kSentContainer)) return call.Done(kNotFound);
  auto o = std::make_unique<Object>();
  o->kind = kContainer;
  o->session = it->second.get();
  // Only the file name is kept. Each later call loads the database again, so it sees what other
  // sessions have saved meanwhile.
  o->file = file;
  *container = Add(std::move(o));
  return call.Done(kOk);
}

Status Vim::VIMCLOSEMESSAGECONTAINER(Handle container) {
  Object* o = Find(container, kContainer);
  Call call(o ? &o->session->store : nullptr, "VIMCLOSEMESSAGECONTAINER");
  if (Status st = call.Begin()) return call.Done(st);
  // Messages opened from the container stay usable, since they hold their own copy and point to
  // the session, not to this object.
  objects_.erase(container);
  return call.Done(kOk);
}

Status Vim::VIMQUERYUNREADMAILCOUNT(Handle container, std::uint32_t* count) {
  *count = 0;
  Object* o = Find(container, kContainer);
  Call call(o ? &o->session->store : nullptr, "VIMQUERYUNREADMAILCOUNT");
  if (Status st = call.Begin()) return call.Done(st);
  Database db;
  if (!o->session->store.Load(o->file, &db)) return call.Done(kStoreError);
  // The read mark counted here is set by VIMOPENMESSAGE; listing messages does not change it.
  for (const StoredMessage& m : db.messages)
    if (!m.read) ++*count;
  call.Arg("count", *count);
  return call.Done(kOk);
}

// Returns one match per call and tells whether another follows. The position is an index into the
// messages of the file, not a count of matches, so callers start at 0 and pass it back unchanged.
// As the file is loaded anew each time, removing a message between calls shifts the later ones
// down.
Status Vim::VIMENUMERATEMESSAGES(Handle container, Position* position, std::string_view typeFilter, Reference* ref,
                                 bool* found, bool* more) {
  *ref = 0;
  *found = *more = false;
  Object* o = Find(container, kContainer);
  Call call(o ? &o->session->store : nullptr, "VIMENUMERATEMESSAGES");
  call.Arg("position", *position);
  if (!typeFilter.empty()) call.Arg("type", typeFilter);
  if (Status st = call.Begin()) return call.Done(st);
  Database db;
  if (!o->session->store.Load(o->file, &db)) return call.Done(kStoreError);
  // A message filed away (its last category taken) stays but is not listed.
  // Receipts and non-delivery reports are mail too: a "VIM_MAIL" filter
  // lists them with the plain messages, and the reader tells them apart by
  // their type.
  auto typeMatches = [&](std::string_view type) {
    if (typeFilter.empty() || EqualsNoCase(type, typeFilter)) return true;
    return EqualsNoCase(typeFilter, "VIM_MAIL") && (EqualsNoCase(type, "VIM_RTRC") || EqualsNoCase(type, "VIM_NDLR"));
  };
  auto matches = [&](const StoredMessage& m) { return !m.filed && typeMatches(m.type); };
  // The scan runs on past the first match just to set more. With A listed, B filed and C listed,
  // position 0 gives A, position 1 and more; the next call skips B and gives C, position 3 and no
  // more. If nothing matches, the position stays as it was.
  for (std::size_t i = static_cast<std::size_t>(*position); i < db.messages.size(); ++i) {
    if (!matches(db.messages[i])) continue;
    if (!*found) {
      *found = true;
      *ref = db.messages[i].ref;
      *position = i + 1;
    } else {
      *more = true;
      break;
    }
  }
  call.Arg("ref", *ref).Arg("more", *more ? 1 : 0);
  return call.Done(kOk);
}

// Loads nothing, since VIMOPENMESSAGE fetches all it needs by itself; the reference is only
// recorded.
Status Vim::VIMPREPAREMESSAGE(Handle container, Reference ref) {
  Object* o = Find(container, kContainer);
  Call call(o ? &o->session->store : nullptr, "VIMPREPAREMESSAGE");
  call.Arg("ref", ref);
  if (Status st = call.Begin()) return call.Done(st);
  return call.Done(kOk);
}

Status Vim::VIMOPENMESSAGE(Handle container, Reference ref, Handle* message) {
  *message = 0;
  Object* c = Find(container, kContainer);
  Call call(c ? &c->session->store : nullptr, "VIMOPENMESSAGE");
  call.Arg("ref", ref);
  if (Status st = call.Begin()) return call.Done(st);
  Database db;
  if (!c->session->store.Load(c->file, &db)) return call.Done(kStoreError);
  auto m = std::find_if(db.messages.begin(), db.messages.end(), [&](const StoredMessage& x) { return x.ref == ref; });
  if (m == db.messages.end()) return call.Done(kNotFound);
  // Opening is what marks a message read. The database is written only when the mark changes, so
  // opening the message again does not rewrite the file.
  if (!m->read) {
    m->read = true;
    if (!c->session->store.Save(c->file, db)) return call.Done(kStoreError);
  }
  auto o = std::make_unique<Object>();
  o->kind = kOpenMessage;
  o->session = c->session;
  o->file = c->file;
  // A copy: later removal of the message or of its categories in the store does not show in this
  // handle.
  o->message = *m;
  *message = Add(std::move(o));
  return call.Done(kOk);
}

Status Vim::VIMCLOSEMESSAGE(Handle message) {
  Object* o = Find(message, kOpenMessage);
  Call call(o ? &o->session->store : nullptr, "VIMCLOSEMESSAGE");
  if (Status st = call.Begin()) return call.Done(st);
  // For a message still being built this discards it unsent, as Find accepts both message kinds.
  objects_.erase(message);
  return call.Done(kOk);
}

Status Vim::VIMGETMESSAGEHEADER(Handle message, std::vector<Attribute>& attributes) {
  Object* o = Find(message, kOpenMessage);
  Call call(o ? &o->session->store : nullptr, "VIMGETMESSAGEHEADER");
  // The selectors are recorded in a loop of their own, before Begin, so that a refused call shows
  // what was asked for.
  for (const Attribute& a : attributes) call.Arg("selector", a.selector);
  if (Status st = call.Begin()) return call.Done(st);
  const StoredMessage& m = o->message;
  for (Attribute& a : attributes) {
    switch (a.selector) {
      case kAttrType: a.value = Room(m.type, a.size); break;
      // An address comes back as a full record in the layout of the flavour, not cut to the size
      // asked for; text values go through Room.
      case kAttrSender: a.value = MakeAddress(flavour_, kKindSender, m.from).Bytes(); break;
      case kAttrSubject: a.value = Room(m.subject, a.size); break;
      case kAttrReceipt: a.value = U16Value(m.receipt); break;
      case kAttrDate: a.value = m.date; break;
      // An unknown selector gives an empty value rather than a failure, so no old content is left
      // in the caller's attribute.
      default: a.value.clear(); break;
    }
  }
  return call.Done(kOk);
}

Status Vim::VIMENUMERATEMESSAGERECIPIENTS(Handle message, std::uint32_t recipientClass, Position* position,
                                          std::vector<Attribute>& attributes, bool* found, bool* more) {
  *found = *more = false;
  Object* o = Find(message, kOpenMessage);
  Call call(o ? &o->session->store : nullptr, "VIMENUMERATEMESSAGERECIPIENTS");
  call.Arg("class", recipientClass).Arg("position", *position);
  if (Status st = call.Begin()) return call.Done(st);
  // The header-only classes are listed with their own class and marked.
  auto inClass = [&](const StoredRecipient& r) {
    // Asking for To or Cc also brings the header-only recipients of that kind, while asking for a
    // header class brings just that class.
    return r.recipientClass == recipientClass || (recipientClass == kClassTo && r.recipientClass == kClassHeaderTo) ||
           (recipientClass == kClassCc && r.recipientClass == kClassHeaderCc);
  };
  const auto& list = o->message.recipients;
  // The position works as in VIMENUMERATEMESSAGES. The attributes are filled for the first match
  // only; when there is none they keep what they held.
  for (std::size_t i = static_cast<std::size_t>(*position); i < list.size(); ++i) {
    if (!inClass(list[i])) continue;
    if (*found) {
      *more = true;
      break;
    }
    *found = true;
    *position = i + 1;
    for (Attribute& a : attributes) {
      switch (a.selector) {
        case kAttrRecipient: a.value = MakeAddress(flavour_, kKindRecipient, list[i].address).Bytes(); break;
        case kAttrHeaderOnly: a.value = U16Value(list[i].headerOnly ? 1 : 0); break;
        case kAttrFullName: a.value = Room(list[i].fullName, a.size); break;
        default: a.value.clear(); break;
      }
    }
  }
  return call.Done(kOk);
}

Status Vim::VIMENUMERATEMESSAGEITEMS(Handle message, std::uint32_t classFilter, Position* position, ItemInfo* item,
                                     bool* found, bool* more) {
  *found = *more = false;
  *item = ItemInfo();
  Object* o = Find(message, kOpenMessage);
  Call call(o ? &o->session->store : nullptr, "VIMENUMERATEMESSAGEITEMS");
  call.Arg("class", classFilter).Arg("position", *position);
  if (Status st = call.Begin()) return call.Done(st);
  auto inClass = [&](const StoredItem& i) {
    // The wildcard covers text and file items. Header items are listed only when their own class
    // is asked for.
    return classFilter == kItemAny ? i.itemClass == kItemText || i.itemClass == kItemFile : i.itemClass == classFilter;
  };
  const auto& list = o->message.items;
  for (std::size_t i = static_cast<std::size_t>(*position); i < list.size(); ++i) {
    if (!inClass(list[i])) continue;
    if (*found) {
      *more = true;
      break;
    }
    *found = true;
    *position = i + 1;
    item->itemClass = list[i].itemClass;
    item->type = list[i].type;
    item->name = list[i].name;
    // The size of the plain data; a rich-text form fetched through VIMGETMESSAGEITEM may have
    // another length.
    item->size = list[i].data.size();
    item->ref = list[i].ref;
  }
  return call.Done(kOk);
}

Status Vim::VIMGETMESSAGEITEM(Handle message, Reference itemRef, std::string_view type, std::uint32_t flags,
                              Transfer& content) {
  content.moved = 0;
  Object* o = Find(message, kOpenMessage);
  Call call(o ? &o->session->store : nullptr, "VIMGETMESSAGEITEM");
  call.Arg("ref", itemRef).Arg("type", type).Arg("flags", flags);
  if (!content.fileName.empty()) call.Arg("file", content.fileName);
  if (Status st = call.Begin()) return call.Done(st);
  const auto& list = o->message.items;
  auto it = std::find_if(list.begin(), list.end(), [&](const StoredItem& i) { return i.ref == itemRef; });
  if (it == list.end()) return call.Done(kNotFound);
  // The rich-text form is given only when it is asked for and the item has one; otherwise the
  // request falls back to the plain data without an error.
  const std::string& data = EqualsNoCase(type, "VIM_RTF") && !it->rtf.empty() ? it->rtf : it->data;
  if (!content.fileName.empty()) {
    // A file receives the whole item; content.size limits only the buffer.
    if (fs::WriteFileAtomic(content.fileName, data) != fs::kOk) return call.Done(kFailure);
    content.moved = data.size();
  } else {
    // From an item of 250 bytes, size 100 gives the first 100 and moved is 100; size 0 gives all.
    // There is no offset, so a second call starts again at the front.
    content.buffer = content.size > 0 && content.size < data.size() ? data.substr(0, content.size) : data;
    content.moved = content.buffer.size();
  }
  return call.Done(kOk);
}

Status Vim::VIMREMOVEMESSAGE(Handle container, Reference ref) {
  Object* c = Find(container, kContainer);
  Call call(c ? &c->session->store : nullptr, "VIMREMOVEMESSAGE");
  call.Arg("ref", ref);
  if (Status st = call.Begin()) return call.Done(st);
  Database db;
  if (!c->session->store.Load(c->file, &db)) return call.Done(kStoreError);
  auto m = std::find_if(db.messages.begin(), db.messages.end(), [&](const StoredMessage& x) { return x.ref == ref; });
  if (m == db.messages.end()) return call.Done(kNotFound);
  // The reference is not reused, because nextRef is left as it is.
  db.messages.erase(m);
  if (!c->session->store.Save(c->file, db)) return call.Done(kStoreError);
  return call.Done(kOk);
}

Status Vim::VIMENUMERATEMESSAGEHEADERATTRS(Handle message, std::uint32_t selector, Position* position,
                                           Attribute& value, bool* found, bool* more) {
  *found = *more = false;
  Object* o = Find(message, kOpenMessage);
  Call call(o ? &o->session->store : nullptr, "VIMENUMERATEMESSAGEHEADERATTRS");
  call.Arg("selector", selector).Arg("position", *position);
  if (Status st = call.Begin()) return call.Done(st);
  // Categories are the one attribute with a list here; any other selector succeeds with found
  // false.
  if (selector != kAttrCategory) return call.Done(kOk);
  const auto& list = o->message.categories;
  // No entry is skipped, so the position is simply the index of the next category, and one at or
  // past the end gives found false.
  if (*position < list.size()) {
    *found = true;
    value.selector = selector;
    value.value = Room(list[static_cast<std::size_t>(*position)], value.size);
    ++*position;
    *more = *position < list.size();
  }
  return call.Done(kOk);
}

Status Vim::VIMREMOVEMESSAGECATEGORY(Handle container, Reference ref, std::string_view category) {
  Object* c = Find(container, kContainer);
  Call call(c ? &c->session->store : nullptr, "VIMREMOVEMESSAGECATEGORY");
  call.Arg("ref", ref).Arg("category", category);
  if (Status st = call.Begin()) return call.Done(st);
  Database db;
  if (!c->session->store.Load(c->file, &db)) return call.Done(kStoreError);
  auto m = std::find_if(db.messages.begin(), db.messages.end(), [&](const StoredMessage& x) { return x.ref == ref; });
  if (m == db.messages.end()) return call.Done(kNotFound);
  // Compared exactly, with case. If the category is there twice, one occurrence goes and the
  // message stays listed.
  auto cat = std::find(m->categories.begin(), m->categories.end(), category);
  if (cat == m->categories.end()) return call.Done(kNotFound);
  m->categories.erase(cat);
  // This makes VIMENUMERATEMESSAGES pass over the message. One that never had a category does not
  // get here, as the search above ends in kNotFound.
  if (m->categories.empty()) m->filed = true;
  if (!c->session->store.Save(c->file, db)) return call.Done(kStoreError);
  return call.Done(kOk);
}

Status Vim::VIMOPENADDRESSBOOK(Handle session, std::string_view name, Handle* book) {
  *book = 0;
  auto it = sessions_.find(session);
  if (it == sessions_.end()) return kBadHandle;
  Call call(&it->second->store, "VIMOPENADDRESSBOOK");
  call.Arg("name", name);
  if (Status st = call.Begin()) return call.Done(st);
  // An empty name stands for the default book of the flavour.
  std::string file = name.empty() ? Store::DefaultBookFile(flavour_) : Store::DatabaseFile(name);
  if (file.empty()) return call.Done(kNotFound);
  Database db;
  bool exists = false;
  if (!it->second->store.Load(file, &db, &exists)) return call.Done(kStoreError);
  // The default book may be missing and then reads as empty; a book asked for by name must exist.
  if (!exists && !name.empty()) return call.Done(kNotFound);
  auto o = std::make_unique<Object>();
  o->kind = kBook;
  o->session = it->second.get();
  o->file = file;
  *book = Add(std::move(o));
  return call.Done(kOk);
}

Status Vim::VIMCLOSEADDRESSBOOK(Handle book) {
  Object* o = Find(book, kBook);
  Call call(o ? &o->session->store : nullptr, "VIMCLOSEADDRESSBOOK");
  if (Status st = call.Begin()) return call.Done(st);
  objects_.erase(book);
  return call.Done(kOk);
}

Status Vim::VIMENUMERATEADDRESSBOOKENTRIES(Handle book, Position* position, Reference* entry, bool* found,
                                           bool* more) {
  *entry = 0;
  *found = *more = false;
  Object* o = Find(book, kBook);
  Call call(o ? &o->session->store : nullptr, "VIMENUMERATEADDRESSBOOKENTRIES");
  call.Arg("position", *position);
  if (Status st = call.Begin()) return call.Done(st);
  Database db;
  if (!o->session->store.Load(o->file, &db)) return call.Done(kStoreError);
  // Every entry is listed, so the position is a plain index: with 2 entries, position 0 gives the
  // first with more set, position 1 gives the second without, and position 2 finds nothing.
  if (*position < db.entries.size()) {
    *found = true;
    *entry = db.entries[static_cast<std::size_t>(*position)].ref;
    ++*position;
    *more = *position < db.entries.size();
  }
  return call.Done(kOk);
}

Status Vim::VIMGETABENTRYATTRIBUTES(Handle book, Reference entry, std::vector<Attribute>& attributes) {
  Object* o = Find(book, kBook);
  Call call(o ? &o->session->store : nullptr, "VIMGETABENTRYATTRIBUTES");
  call.Arg("entry", entry);
  for (const Attribute& a : attributes) call.Arg("selector", a.selector);
  if (Status st = call.Begin()) return call.Done(st);
  Database db;
  if (!o->session->store.Load(o->file, &db)) return call.Done(kStoreError);
  auto e = std::find_if(db.entries.begin(), db.entries.end(), [&](const StoredEntry& x) { return x.ref == entry; });
  if (e == db.entries.end()) return call.Done(kNotFound);
  for (Attribute& a : attributes) {
    const std::string* v = e->Get(AttributeName(a.selector));
    // An entry's full name is its name unless it has one of its own.
    if (!v && a.selector == kAbFullName) v = e->Get("Name");
    std::string text = v ? *v : std::string();
    // The type is stored as decimal text and handed out as four bytes: "2" becomes 02 00 00 00. A
    // missing type is an empty text, which strtoul reads as 0.
    if (a.selector == kAbEntryType) a.value = U32Value(static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 10)));
    else if (a.selector == kAbAddress) a.value = MakeAddress(flavour_, kKindRecipient, text).Bytes();
    else a.value = Room(text, a.size);
  }
  return call.Done(kOk);
}

// Takes the stored attribute name itself instead of a selector. A missing attribute gives
// kNotFound, whereas VIMGETABENTRYATTRIBUTES returns an empty value for it.
Status Vim::VIMGETABENTRYNAMEDATTRIBUTES(Handle book, Reference entry, std::string_view attributeName,
                                         std::string* text, std::size_t size) {
  text->clear();
  Object* o = Find(book, kBook);
  Call call(o ? &o->session->store : nullptr, "VIMGETABENTRYNAMEDATTRIBUTES");
  call.Arg("entry", entry).Arg("attribute", attributeName);
  if (Status st = call.Begin()) return call.Done(st);
  Database db;
  if (!o->session->store.Load(o->file, &db)) return call.Done(kStoreError);
  auto e = std::find_if(db.entries.begin(), db.entries.end(), [&](const StoredEntry& x) { return x.ref == entry; });
  if (e == db.entries.end()) return call.Done(kNotFound);
  const std::string* v = e->Get(attributeName);
  if (!v) return call.Done(kNotFound);
  *text = Room(*v, size);
  return call.Done(kOk);
}

Status Vim::VIMMATCHADDRESSBOOK(Handle book, std::uint32_t selector, std::string_view value, std::uint32_t matchKind,
                                Reference* entry) {
  *entry = 0;
  Object* o = Find(book, kBook);
  Call call(o ? &o->session->store : nullptr, "VIMMATCHADDRESSBOOK");
  call.Arg("selector", selector).Arg("value", value).Arg("match", matchKind);
  if (Status st = call.Begin()) return call.Done(st);
  Database db;
  if (!o->session->store.Load(o->file, &db)) return call.Done(kStoreError);
  std::string attribute = AttributeName(selector);
  // Compares whole values without case, and the first match in stored order wins.
  for (const StoredEntry& e : db.entries) {
    const std::string* v = e.Get(attribute);
    if (v && EqualsNoCase(*v, value)) {
      *entry = e.ref;
      return call.Done(kOk);
    }
  }
  return call.Done(kNotFound);
}

Status Vim::VIMCREATEADDRESSBOOKENTRY(Handle book, std::uint32_t entryType, const std::vector<Attribute>& attributes) {
  Object* o = Find(book, kBook);
  Call call(o ? &o->session->store : nullptr, "VIMCREATEADDRESSBOOKENTRY");
  call.Arg("type", entryType);
  // The entry is built before Begin so that its decoded values are recorded even when the call is
  // refused. Nothing is stored until the checks below have passed.
  StoredEntry entry;
  bool known = true;
  for (const Attribute& a : attributes) {
    std::string name = AttributeName(a.selector);
    if (name.empty()) {
      // One unknown selector refuses the whole entry later on, but the loop goes on so that the
      // remaining attributes are recorded too.
      known = false;
      call.Arg("selector", a.selector);
      continue;
    }
    std::string value;
    // Turns each value from the caller's form into stored text: an address record into its
    // address, a number into decimal digits, any other text up to its first NUL.
    if (a.selector == kAbAddress) value = AddressText(flavour_, AddressRecord::FromBytes(a.value));
    else if (a.selector == kAbEntryType) value = std::to_string(ValueU32(a.value));
    else value = CText(a.value);
    call.Arg(name, value);
    entry.Set(name, std::move(value));
  }
  if (Status st = call.Begin()) return call.Done(st);
  const std::string* name = entry.Get("Name");
  if (!known || !name || name->empty()) return call.Done(kBadValues);
  // Has to come before the duplicate check, which compares names as stored: "ann@post" becomes
  // "ann @ post" and so collides with an existing "Ann @ Post". Set may replace the text that name
  // points to, which is why the name is fetched again below.
  if (flavour_ == Flavour::kNotes && call.Ini().padded) entry.Set("Name", Padded(*name));
  Database db;
  if (!o->session->store.Load(o->file, &db)) return call.Done(kStoreError);
  for (const StoredEntry& e : db.entries) {
    const std::string* other = e.Get("Name");
    if (other && EqualsNoCase(*other, *entry.Get("Name"))) return call.Done(kEntryExists);
  }
  // Drawn from the same counter as message references, so it is unique within the file.
  entry.ref = db.nextRef++;
  db.entries.push_back(std::move(entry));
  if (!o->session->store.Save(o->file, db)) return call.Done(kStoreError);
  return call.Done(kOk);
}

Status Vim::VIMREMOVEADDRESSBOOKENTRY(Handle book, Reference entry) {
  Object* o = Find(book, kBook);
  Call call(o ? &o->session->store : nullptr, "VIMREMOVEADDRESSBOOKENTRY");
  call.Arg("entry", entry);
  if (Status st = call.Begin()) return call.Done(st);
  Database db;
  if (!o->session->store.Load(o->file, &db)) return call.Done(kStoreError);
  auto e = std::find_if(db.entries.begin(), db.entries.end(), [&](const StoredEntry& x) { return x.ref == entry; });
  if (e == db.entries.end()) return call.Done(kNotFound);
  // Only this book's file changes; messages keep their recipients as text and do not depend on the
  // entry.
  db.entries.erase(e);
  if (!o->session->store.Save(o->file, db)) return call.Done(kStoreError);
  return call.Done(kOk);
}

}  // namespace qor::platform::vim
