/*
 * Keeps a store as files: databases of messages and entries, a settings text and a journal of
 * calls. A database is loaded and saved as a whole, as length-counted fields with records nested
 * as the values of outer fields. StoreCall wraps one call: Begin takes the lock, reads the
 * settings and may answer with a prepared failure, and Done journals the call with its result.
 * Load and Save do not lock by themselves, so the lock must be held from one to the other or
 * another holder's changes can be overwritten.
 */
#include "platform/vim/store.h"

#include <atomic>
#include <random>

#include <cstdlib>

#include "platform/clock/clock.h"
#include "platform/profile/profile.h"
#include "platform/text/text.h"

namespace qor::platform::vim {

namespace {

constexpr std::string_view kMagic = "QORSTORE 1\n";
// How long a call waits for another holder of the store's lock.
constexpr std::int64_t kLockWaitMs = 10000;
constexpr std::int64_t kLockPollMs = 10;

using text::EqualsNoCase;
using text::UpperAscii;

// Fields: a tag, a blank, the value's length, LF, the value's bytes, LF.
// Values are bytes, so texts of the store may hold any character.
void Put(std::string& out, std::string_view tag, std::string_view value) {
  // The tag must hold no blank and no LF, since Next ends it at the first blank. The value needs
  // no escaping because its length is counted: tag ref with value 17 gives ref 2, LF, 17, LF.
  out.append(tag);
  out.push_back(' ');
  out.append(std::to_string(value.size()));
  out.push_back('\n');
  out.append(value);
  out.push_back('\n');
}

struct Field {
  std::string_view tag;
  std::string_view value;
};

// Takes one field off the front of in; on false, in and field are as they were. For ref 2, LF, 17,
// LF, blank is 3 and lf is 5, the value starts at 6 and 9 bytes are removed.
bool Next(std::string_view& in, Field* field) {
  std::size_t blank = in.find(' ');
  std::size_t lf = in.find('\n');
  if (blank == std::string_view::npos || lf == std::string_view::npos || blank > lf) return false;
  std::string_view digits = in.substr(blank + 1, lf - blank - 1);
  // At most 12 digits keep len below 10^12, so the sum cannot overflow a 64-bit size.
  if (digits.empty() || digits.size() > 12) return false;
  std::size_t len = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    len = len * 10 + static_cast<std::size_t>(c - '0');
  }
  // The length comes from the input, so it is checked against the bytes left, counting the closing
  // LF, before that LF is looked at.
  if (in.size() - lf - 1 < len + 1 || in[lf + 1 + len] != '\n') return false;
  field->tag = in.substr(0, blank);
  field->value = in.substr(lf + 1, len);
  in.remove_prefix(lf + 2 + len);
  return true;
}

// Journal values stay on their line.
std::string Printable(std::string_view value) {
  std::string out;
  for (char c : value) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c == '\0') out += "\\0";
    else out.push_back(c);
  }
  return out;
}

// A name the store may use as one file or folder name.
bool SafeName(std::string_view name) {
  // Refusing a leading dot also refuses . and .., which would name a folder instead of a file in
  // the store.
  if (name.empty() || name.front() == '.' || name.size() > 255) return false;
  for (char c : name)
    if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 32) return false;
  for (std::string_view reserved : {kStoreIni, kJournal, kLockFile})
    if (EqualsNoCase(name, reserved)) return false;
  return true;
}

// Reads the leading digits and stops at the first other character: 12x gives 12, and an empty text
// gives 0. There is no error result.
std::uint64_t Number(std::string_view v) {
  std::uint64_t n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') break;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return n;
}

std::string EncodeMessage(const StoredMessage& m) {
  std::string out;
  Put(out, "ref", std::to_string(m.ref));
  Put(out, "type", m.type);
  Put(out, "from", m.from);
  Put(out, "subject", m.subject);
  Put(out, "receipt", std::to_string(m.receipt));
  Put(out, "date", m.date);
  // Left out when empty, as filed is when false; the reader then keeps the initial value of the
  // member.
  if (!m.id.empty()) Put(out, "id", m.id);
  Put(out, "read", m.read ? "1" : "0");
  if (m.filed) Put(out, "filed", "1");
  for (const StoredRecipient& r : m.recipients) {
    std::string nested;
    Put(nested, "class", std::to_string(r.recipientClass));
    Put(nested, "address", r.address);
    Put(nested, "fullname", r.fullName);
    Put(nested, "headeronly", r.headerOnly ? "1" : "0");
    Put(out, "rcpt", nested);
  }
  for (const StoredItem& i : m.items) {
    std::string nested;
    Put(nested, "ref", std::to_string(i.ref));
    Put(nested, "class", std::to_string(i.itemClass));
    Put(nested, "type", i.type);
    Put(nested, "name", i.name);
    Put(nested, "flags", std::to_string(i.flags));
    Put(nested, "data", i.data);
    Put(nested, "rtf", i.rtf);
    Put(out, "item", nested);
  }
  for (const std::string& c : m.categories) Put(out, "category", c);
  return out;
}

// Accepts the fields in whatever order they come and passes over unknown tags. A repeated single
// field keeps its last value, while lists grow. False means a damaged field, with m holding what
// was read before it.
bool DecodeMessage(std::string_view in, StoredMessage* m) {
  Field f;
  while (!in.empty()) {
    if (!Next(in, &f)) return false;
    if (f.tag == "ref") m->ref = Number(f.value);
    else if (f.tag == "type") m->type = f.value;
    else if (f.tag == "from") m->from = f.value;
    else if (f.tag == "subject") m->subject = f.value;
    else if (f.tag == "receipt") m->receipt = static_cast<std::uint16_t>(Number(f.value));
    else if (f.tag == "date") m->date = f.value;
    else if (f.tag == "id") m->id = f.value;
    else if (f.tag == "read") m->read = f.value == "1";
    else if (f.tag == "filed") m->filed = f.value == "1";
    else if (f.tag == "category") m->categories.emplace_back(f.value);
    else if (f.tag == "rcpt") {
      StoredRecipient r;
      std::string_view nested = f.value;
      Field g;
      while (!nested.empty()) {
        if (!Next(nested, &g)) return false;
        if (g.tag == "class") r.recipientClass = static_cast<std::uint32_t>(Number(g.value));
        else if (g.tag == "address") r.address = g.value;
        else if (g.tag == "fullname") r.fullName = g.value;
        else if (g.tag == "headeronly") r.headerOnly = g.value == "1";
      }
      m->recipients.push_back(std::move(r));
    } else if (f.tag == "item") {
      StoredItem i;
      std::string_view nested = f.value;
      Field g;
      while (!nested.empty()) {
        if (!Next(nested, &g)) return false;
        if (g.tag == "ref") i.ref = Number(g.value);
        else if (g.tag == "class") i.itemClass = static_cast<std::uint32_t>(Number(g.value));
        else if (g.tag == "type") i.type = g.value;
        else if (g.tag == "name") i.name = g.value;
        else if (g.tag == "flags") i.flags = static_cast<std::uint32_t>(Number(g.value));
        else if (g.tag == "data") i.data = g.value;
        else if (g.tag == "rtf") i.rtf = g.value;
      }
      m->items.push_back(std::move(i));
    }
  }
  return true;
}

}  // namespace

const std::string* StoredEntry::Get(std::string_view name) const {
  // The first match in list order wins. The pointer leads into attributes, so adding an attribute
  // can make it dangle.
  for (const auto& [key, value] : attributes)
    if (EqualsNoCase(key, name)) return &value;
  return nullptr;
}

void StoredEntry::Set(std::string_view name, std::string value) {
  for (auto& [key, old] : attributes)
    if (EqualsNoCase(key, name)) {
      old = std::move(value);
      return;
    }
  attributes.emplace_back(std::string(name), std::move(value));
}

std::string NewNoteId() {
  static std::atomic<std::uint64_t> counter{0};
  static const std::uint64_t seed = [] {
    std::random_device rd;
    return (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
  }();
  std::random_device rd;
  const std::uint64_t a = seed ^ (static_cast<std::uint64_t>(rd()) << 32 | rd());
  const std::uint64_t b = counter.fetch_add(1) ^ static_cast<std::uint64_t>(rd());
  char text[33];
  static const char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 16; ++i) {
    // The highest four bits come first: i = 0 shifts by 60, i = 15 by 0. Characters 0 to 15 come
    // from a, 16 to 31 from b.
    text[i] = kHex[(a >> (60 - 4 * i)) & 15];
    text[16 + i] = kHex[(b >> (60 - 4 * i)) & 15];
  }
  // No NUL is written, so the length has to be given.
  return std::string(text, 32);
}

std::string AttributeName(std::uint32_t selector) {
  switch (selector) {
    case kAbAddress: return "Address";
    case kAbComment: return "Comment";
    case kAbFirstName: return "FirstName";
    case kAbLastName: return "LastName";
    case kAbName: return "Name";
    case kAbEntryType: return "EntryType";
    case kAbFullName: return "FullName";
    default: return {};
  }
}

std::string EncodeDatabase(const Database& db) {
  std::string out(kMagic);
  Put(out, "next", std::to_string(db.nextRef));
  for (std::uint16_t o : db.options) Put(out, "option", std::to_string(o));
  for (const StoredMessage& m : db.messages) Put(out, "msg", EncodeMessage(m));
  for (const StoredEntry& e : db.entries) {
    std::string nested;
    Put(nested, "ref", std::to_string(e.ref));
    // The a: prefix keeps attribute names apart from the entry's own ref field; DecodeDatabase
    // cuts it off again.
    for (const auto& [name, value] : e.attributes) Put(nested, "a:" + name, value);
    Put(out, "entry", nested);
  }
  return out;
}

bool DecodeDatabase(std::string_view in, Database* db) {
  *db = Database();
  // Input of no bytes counts as an empty database; any other must start with the magic line.
  if (in.empty()) return true;
  if (!in.starts_with(kMagic)) return false;
  in.remove_prefix(kMagic.size());
  Field f;
  while (!in.empty()) {
    if (!Next(in, &f)) return false;
    if (f.tag == "next") {
      db->nextRef = Number(f.value);
    } else if (f.tag == "option") {
      db->options.push_back(static_cast<std::uint16_t>(Number(f.value)));
    } else if (f.tag == "msg") {
      StoredMessage m;
      // One damaged message fails the whole load. By then db holds the records before it, so it
      // must not be saved back.
      if (!DecodeMessage(f.value, &m)) return false;
      db->messages.push_back(std::move(m));
    } else if (f.tag == "entry") {
      StoredEntry e;
      std::string_view nested = f.value;
      Field g;
      while (!nested.empty()) {
        if (!Next(nested, &g)) return false;
        if (g.tag == "ref") e.ref = Number(g.value);
        else if (g.tag.starts_with("a:")) e.attributes.emplace_back(std::string(g.tag.substr(2)), std::string(g.value));
      }
      db->entries.push_back(std::move(e));
    }
  }
  return true;
}

std::string FormatStoreIni(const StoreIni& ini) {
  std::string out = "[Store]\n";
  out += std::string("flavour=") + (ini.flavour == Flavour::kNotes ? "notes" : "ccmail") + "\n";
  out += std::string("padded=") + (ini.padded ? "1" : "0") + "\n";
  if (!ini.outbox.empty()) out += "outbox=" + ini.outbox + "\n";
  for (const StoreUser& u : ini.users) out += "user=" + u.name + ":" + u.password + "\n";
  // Used-up failures are not written, so one disappears from the settings once its count reaches
  // 0.
  for (const InjectedFailure& f : ini.failures)
    if (f.count > 0) out += "fail=" + f.call + " " + std::to_string(f.status) + " " + std::to_string(f.count) + "\n";
  return out;
}

bool ParseStoreIni(std::string_view text, StoreIni* ini) {
  *ini = StoreIni();
  profile::Profile sections;
  sections.LoadText(text);
  const bool seen = sections.HasSection("Store");
  while (!text.empty()) {
    std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    // A last line without LF takes the rest; adding 1 to npos would give 0 and the loop would
    // never end.
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "flavour") {
      if (value == "notes") ini->flavour = Flavour::kNotes;
      else if (value == "ccmail") ini->flavour = Flavour::kCcMail;
      else return false;
    } else if (key == "padded") {
      ini->padded = value == "1";
    } else if (key == "outbox") {
      ini->outbox = value;
    } else if (key == "user") {
      std::size_t colon = value.find(':');
      // Cut at the first colon: ann:a:b is user ann with a:b after it, and ann alone has an empty
      // password.
      ini->users.push_back({std::string(value.substr(0, colon)),
                            colon == std::string_view::npos ? std::string() : std::string(value.substr(colon + 1))});
    } else if (key == "fail") {
      InjectedFailure f;
      std::size_t b1 = value.find(' ');
      std::size_t b2 = b1 == std::string_view::npos ? b1 : value.find(' ', b1 + 1);
      // A line with fewer than two blanks is skipped. For open 5 2, b1 is 4 and b2 is 6, giving
      // call OPEN, status 5 and count 2.
      if (b2 == std::string_view::npos) continue;
      f.call = UpperAscii(value.substr(0, b1));
      f.status = static_cast<Status>(Number(value.substr(b1 + 1, b2 - b1 - 1)));
      f.count = static_cast<int>(Number(value.substr(b2 + 1)));
      ini->failures.push_back(std::move(f));
    }
  }
  return seen;
}

// "SERVER!!FILE" is the file in the server's folder of the store; "!!FILE"
// and "FILE" are the file at the root.
std::string Store::DatabaseFile(std::string_view name) {
  std::size_t bangs = name.find("!!");
  std::string_view server;
  if (bangs != std::string_view::npos) {
    server = name.substr(0, bangs);
    name.remove_prefix(bangs + 2);
  }
  // An empty result means the name was refused. Server and file are checked apart, so the one
  // slash in the result is the one added here: HUB!!NAMES.NSF gives HUB/NAMES.NSF.
  if (!SafeName(name)) return {};
  if (server.empty()) return std::string(name);
  if (!SafeName(server)) return {};
  return std::string(server) + "/" + std::string(name);
}

std::string Store::MailboxFile(std::string_view user) {
  std::string file;
  for (char c : user) {
    char u = UpperAscii(c);
    // Everything but ASCII letters, digits and the hyphen becomes an underscore, so no separator
    // or dot of the user name reaches the file name: Ann Lee gives ANN_LEE.MBX.
    file.push_back((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' ? u : '_');
  }
  if (file.empty()) file = "MAILBOX";
  return file + ".MBX";
}

std::string Store::DefaultBookFile(Flavour flavour) {
  return flavour == Flavour::kNotes ? "NAMES.NSF" : "DIRECTORY.BK";
}

bool Store::Lock() {
  // A store that already holds the lock gets true at once. Nothing counts the nesting, so a single
  // Unlock releases it.
  if (lock_.IsOpen()) return true;
  const std::int64_t deadline = clock::MonotonicMillis() + kLockWaitMs;
  for (;;) {
    int code = fs::Open(PathOf(kLockFile), fs::Access::kReadWrite, fs::Share::kDenyAll,
                        fs::Disposition::kOpenAlways, &lock_);
    if (code == fs::kOk) return true;
    // Only access denied is taken as another holder and tried again every 10 ms, for about 10
    // seconds; other errors end the wait at once.
    if (code != fs::kAccessDenied || clock::MonotonicMillis() >= deadline) return false;
    clock::Sleep(kLockPollMs);
  }
}

void Store::Unlock() { lock_.Close(); }

bool Store::ReadIni(StoreIni* ini) const {
  std::string text;
  if (fs::ReadFile(PathOf(kStoreIni), &text) != fs::kOk) return false;
  return ParseStoreIni(text, ini);
}

bool Store::WriteIni(const StoreIni& ini) const {
  return fs::WriteFileAtomic(PathOf(kStoreIni), FormatStoreIni(ini)) == fs::kOk;
}

bool Store::Load(std::string_view file, Database* db, bool* exists) const {
  std::string bytes;
  int code = fs::ReadFile(PathOf(file), &bytes);
  // A missing file loads as an empty database with true, so this flag is what tells it from a file
  // that is there but empty.
  if (exists) *exists = code == fs::kOk;
  if (code == fs::kFileNotFound || code == fs::kPathNotFound) {   // a server folder not made yet
    *db = Database();
    return true;
  }
  if (code != fs::kOk) return false;
  return DecodeDatabase(bytes, db);
}

bool Store::Save(std::string_view file, const Database& db) const {
  if (std::size_t slash = file.rfind('/'); slash != std::string_view::npos &&
                                            fs::MakeDirectories(PathOf(file.substr(0, slash))) != fs::kOk)
    return false;
  return fs::WriteFileAtomic(PathOf(file), EncodeDatabase(db)) == fs::kOk;
}

void Store::AppendJournal(std::string_view line) const {
  fs::File f;
  // A journal that cannot be opened or written is passed over in silence, so it does not change
  // the result of the call. Seeking and writing are two steps and rely on the lock to keep lines
  // apart.
  if (fs::Open(PathOf(kJournal), fs::Access::kWrite, fs::Share::kDenyNone, fs::Disposition::kOpenAlways, &f) != 0)
    return;
  if (f.SeekEnd() == 0) f.Write(std::string(line) + "\n");
}

StoreCall& StoreCall::Arg(std::string_view name, std::string_view value) {
  line_ += " " + std::string(name) + "=" + Printable(value);
  return *this;
}

Status StoreCall::Begin() {
  if (!store_) return kBadHandle;
  if (!store_->Lock()) return kStoreError;
  // Set before the settings are read, so that Done journals a call that fails on them too.
  locked_ = true;
  if (!store_->ReadIni(&ini_)) return kStoreError;
  const std::string call = UpperAscii(std::string_view(line_).substr(0, line_.find(' ')));
  for (InjectedFailure& f : ini_.failures) {
    // Used-up entries are passed over, so two entries for one call take effect one after the
    // other.
    if (f.call != call || f.count <= 0) continue;
    --f.count;
    store_->WriteIni(ini_);
    return f.status;
  }
  return kOk;
}

// Hands the status back so that a caller can return it directly. Without a store or the lock
// nothing is journalled; the lock is not released here.
Status StoreCall::Done(Status status) {
  if (store_ && locked_) store_->AppendJournal(line_ + " -> " + std::to_string(status));
  return status;
}

}  // namespace qor::platform::vim
