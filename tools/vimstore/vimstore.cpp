// vimstore: a person's or a test's way into a message store.
//   vimstore init DIR --flavour ccmail|notes [--padded] [--outbox NAME] [--user NAME:PW]...
//   vimstore deliver DIR --to NAME --from TEXT --subject TEXT [--text FILE]
//            [--text-name NAME] [--rtf FILE] [--attach FILE]... [--type TYPE]
//            [--receipt] [--rcpt CLASS ADDRESS [--full-name TEXT] [--header-only]]...
//            [--routing ADDRESS]... [--category TEXT]... [--from-domain TEXT]
//   vimstore list DIR CONTAINER      vimstore count DIR CONTAINER
//   vimstore ab-add DIR BOOK ATTR=VALUE...
//   vimstore fail DIR CALL STATUS COUNT
// A CONTAINER or --to NAME with a dot is a database file of the store
// ("QOR.NSF", "sent" is the sent mail), else a user's mailbox. An empty BOOK
// is the default book. Bad arguments: a message and exit code 2.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/cmdline/usage.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/vim/store.h"
#include "platform/vim/vim.h"

namespace fs = qor::platform::fs;
namespace vim = qor::platform::vim;

namespace {

// Bad arguments give 2. A store or file that could not be used gives 1. The command functions
// return these values and main passes them on as the exit code.
constexpr int kUsage = 2;
constexpr int kFailed = 1;

int Usage(const std::string& why) {
  std::fprintf(stderr, "vimstore: %s\n", why.c_str());
  std::fprintf(stderr,
               "usage: vimstore init DIR --flavour ccmail|notes [--padded] [--outbox NAME] [--user NAME:PW]...\n"
               "       vimstore deliver DIR --to NAME --from TEXT --subject TEXT [--text FILE] [--attach FILE]...\n"
               "       vimstore list DIR CONTAINER | count DIR CONTAINER\n"
               "       vimstore ab-add DIR BOOK ATTR=VALUE...\n"
               "       vimstore fail DIR CALL STATUS COUNT\n");
  return kUsage;
}

// The answer to an option vimstore does not know: one line, nothing touched.
constexpr char kUsageLine[] = "usage: vimstore init|deliver|list|count|ab-add|fail DIR ...";
int UnknownOption() {
  std::fprintf(stderr, "%s\n", kUsageLine);
  return kUsage;
}

int Fail(const std::string& why) {
  std::fprintf(stderr, "vimstore: %s\n", why.c_str());
  return kFailed;
}

// Takes one to ten decimal digits and nothing else, so "-1", "+5", " 7" and "0x10" are refused. On
// refusal *value keeps what it held.
bool Number(const std::string& text, unsigned long* value) {
  if (text.empty() || text.size() > 10) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  *value = std::strtoul(text.c_str(), nullptr, 10);
  return true;
}

// The database file of a container argument; "" when it names none.
std::string ContainerFile(const std::string& name) {
  // Tested first, because the rules below would otherwise turn this name into some other file
  // name.
  if (name == vim::kSentContainer) return name;
  // The dot alone decides: "QOR.NSF" goes to DatabaseFile, "QOR" to MailboxFile. Callers take an
  // empty result as a bad name.
  if (name.find('.') != std::string::npos) return vim::Store::DatabaseFile(name);
  return vim::Store::MailboxFile(name);
}

// Holds the store's lock and its settings for one command.
struct Locked {
  explicit Locked(const std::string& dir) : store(dir) {}
  // Runs after the return expression of a command has been worked out, so in "return
  // s.store.Save(...)" the write still happens under the lock.
  ~Locked() { store.Unlock(); }
  vim::Store store;
  vim::StoreIni ini;
};

// Returns 0 or the exit code to leave with, the message already printed. The lock is taken before
// the settings are read, so a command that reads, changes and writes back does it all under one
// lock.
int OpenStore(Locked& s) {
  if (!fs::IsDirectory(s.store.Root())) return Fail("no store at " + s.store.Root());
  if (!s.store.Lock()) return Fail("the store is locked: " + s.store.Root());
  if (!s.store.ReadIni(&s.ini)) return Fail("no store settings in " + s.store.Root());
  return 0;
}

// Checks all options before it touches the disk, so a wrong one leaves no half-made store. The
// settings are built from the command line alone; those of a store already in the directory are
// not read.
int Init(const std::vector<std::string>& a) {
  if (a.size() < 2) return Usage("init needs a directory");
  vim::StoreIni ini;
  bool flavour = false;
  for (std::size_t i = 2; i < a.size(); ++i) {
    // An option that lacks its value fails this size test, falls through the chain and ends at
    // UnknownOption.
    if (a[i] == "--flavour" && i + 1 < a.size()) {
      ++i;
      if (a[i] == "ccmail") ini.flavour = vim::Flavour::kCcMail;
      else if (a[i] == "notes") ini.flavour = vim::Flavour::kNotes;
      else return Usage("unknown flavour " + a[i]);
      flavour = true;
    } else if (a[i] == "--padded") {
      ini.padded = true;
    } else if (a[i] == "--outbox" && i + 1 < a.size()) {
      ini.outbox = a[++i];
      // DatabaseFile serves as the name check here and gives the file name again further down, so
      // the two cannot disagree.
      if (vim::Store::DatabaseFile(ini.outbox).empty()) return Usage("--outbox takes a database name");
    } else if (a[i] == "--user" && i + 1 < a.size()) {
      std::string v = a[++i];
      std::size_t colon = v.find(':');
      // The first colon splits the value: "ann:a:b" is user "ann" with password "a:b". ":pw" and
      // "ann" are refused, while "ann:" passes on an empty password.
      if (colon == 0 || colon == std::string::npos || v.find('\n') != std::string::npos)
        return Usage("--user takes NAME:PASSWORD");
      // The settings keep what StoredPassword returns, not the text typed. An empty result counts
      // as a failure.
      std::string hash = vim::StoredPassword(v.substr(colon + 1));
      if (hash.empty()) return Fail("cannot hash a password");
      ini.users.push_back({v.substr(0, colon), hash});
    } else {
      return UnknownOption();
    }
  }
  if (!flavour) return Usage("init needs --flavour ccmail|notes");
  if (fs::MakeDirectories(a[1]) != fs::kOk) return Fail("cannot create " + a[1]);
  // Locked and OpenStore do not fit here: OpenStore fails without settings, and a new store has
  // none yet. So the lock is handled by hand, with no return between Lock and Unlock.
  vim::Store store(a[1]);
  if (!store.Lock()) return Fail("the store is locked: " + a[1]);
  bool ok = store.WriteIni(ini);
  vim::Database sent;
  bool exists = false;
  // An empty database is written only where none exists, so running init again on a directory
  // keeps the mail already there.
  if (ok && store.Load(vim::kSentContainer, &sent, &exists) && !exists) ok = store.Save(vim::kSentContainer, sent);
  if (ok && !ini.outbox.empty()) {
    std::string file = vim::Store::DatabaseFile(ini.outbox);
    vim::Database box;
    if (store.Load(file, &box, &exists) && !exists) ok = store.Save(file, box);
  }
  store.Unlock();
  return ok ? 0 : Fail("cannot write the store in " + a[1]);
}

// Reads the whole command line and the named files first, then takes the lock, loads the
// container, appends the message and saves. A bad option or an unreadable file therefore leaves
// the store as it was.
int Deliver(const std::vector<std::string>& a) {
  if (a.size() < 2) return Usage("deliver needs a directory");
  std::string to;
  vim::StoredMessage m;
  // The one body item. It joins the message only when --text or --rtf was given; --text-name by
  // itself adds nothing.
  vim::StoredItem text;
  text.itemClass = vim::kItemText;
  text.type = "VIM_TEXT";
  text.name = "Message";
  // Flags rather than tests for empty text, so that --from "" and --subject "" count as given.
  // --to has no flag because an empty name is refused.
  bool hasText = false, hasFrom = false, hasSubject = false;
  std::vector<vim::StoredItem> attachments;
  std::string fromDomain;
  bool hasDomain = false;
  // Steps i onto the option's value and returns a pointer into a, or null when the option is the
  // last argument.
  auto value = [&](std::size_t& i) -> const std::string* { return i + 1 < a.size() ? &a[++i] : nullptr; };
  for (std::size_t i = 2; i < a.size(); ++i) {
    const std::string& opt = a[i];
    const std::string* v = nullptr;
    // Comes before the value is fetched, so an unknown option in last place gets the usage line
    // and not "needs a value". An option added to the chain below must be added to this list too.
    if (qor::platform::cmdline::IsUnknownOption(
            opt, {"--receipt", "--header-only", "--rcpt", "--to", "--from", "--subject", "--type", "--text-name",
                  "--category", "--from-domain", "--routing", "--full-name", "--text", "--rtf", "--attach"}))
      return UnknownOption();
    if (opt == "--receipt") {
      m.receipt = 1;
      continue;
    }
    if (opt == "--header-only") {
      // Acts on the recipient added last, so the order on the command line matters. The same goes
      // for --full-name.
      if (m.recipients.empty()) return Usage("--header-only follows a --rcpt");
      m.recipients.back().headerOnly = true;
      continue;
    }
    if (opt == "--rcpt") {
      unsigned long cls = 0;
      // Two operands must follow: with ten arguments, --rcpt can stand at index 7 at the latest.
      // The two header classes start out as header-only without the extra option.
      if (i + 2 >= a.size() || !Number(a[i + 1], &cls)) return Usage("--rcpt takes CLASS ADDRESS");
      m.recipients.push_back({static_cast<std::uint32_t>(cls), a[i + 2], "",
                              cls == vim::kClassHeaderTo || cls == vim::kClassHeaderCc});
      // Skips CLASS and ADDRESS; the loop's own step then reaches the next option.
      i += 2;
      continue;
    }
    if (!(v = value(i))) return Usage(opt + " needs a value");
    if (opt == "--to") to = *v;
    else if (opt == "--from") m.from = *v, hasFrom = true;
    else if (opt == "--subject") m.subject = *v, hasSubject = true;
    else if (opt == "--type") m.type = *v;
    else if (opt == "--text-name") text.name = *v;
    else if (opt == "--category") m.categories.push_back(*v);
    else if (opt == "--from-domain") fromDomain = *v, hasDomain = true;
    else if (opt == "--routing") m.recipients.push_back({vim::kClassRouting, *v, "", false});
    else if (opt == "--full-name") {
      if (m.recipients.empty()) return Usage("--full-name follows a --rcpt");
      m.recipients.back().fullName = *v;
    } else if (opt == "--text" || opt == "--rtf" || opt == "--attach") {
      std::string data;
      if (fs::ReadFile(*v, &data) != fs::kOk) return Fail("cannot read " + *v);
      // --text and --rtf fill two fields of the same item, so giving both still yields one body.
      // Given twice, the later file replaces the earlier. Each --attach makes an item of its own,
      // named without its directory.
      if (opt == "--text") text.data = data, hasText = true;
      else if (opt == "--rtf") text.rtf = data, hasText = true;
      else attachments.push_back({vim::kItemFile, "", fs::BaseName(*v), vim::kFlagsFile, data, "", 0});
    } else {
      return UnknownOption();
    }
  }
  if (to.empty() || !hasFrom || !hasSubject) return Usage("deliver needs --to, --from and --subject");
  std::string file = ContainerFile(to);
  if (file.empty()) return Usage("not a container name: " + to);
  // Fixes the item order: domain header, body, then attachments as they were given. The refs below
  // follow this order.
  if (hasDomain) m.items.push_back({vim::kItemHeader, "", "FromDomain", 0, fromDomain, "", 0});
  if (hasText) m.items.push_back(text);
  for (vim::StoredItem& item : attachments) m.items.push_back(std::move(item));

  Locked s(a[1]);
  if (int rc = OpenStore(s)) return rc;
  vim::Database db;
  if (!s.store.Load(file, &db)) return Fail("cannot read " + file);
  // Refs come from the database's running counter, message first. With nextRef at 7 and two items,
  // the message gets 7, the items 8 and 9, and 10 is saved for the next delivery.
  m.ref = db.nextRef++;
  m.id = vim::NewNoteId();
  for (vim::StoredItem& item : m.items) item.ref = db.nextRef++;
  db.messages.push_back(std::move(m));
  return s.store.Save(file, db) ? 0 : Fail("cannot write " + file);
}

// One line per field; texts are shown as they are stored.
int List(const std::vector<std::string>& a, bool countOnly) {
  if (a.size() != 3) return Usage(a[0] + " needs DIR and CONTAINER");
  std::string file = ContainerFile(a[2]);
  if (file.empty()) return Usage("not a container name: " + a[2]);
  Locked s(a[1]);
  if (int rc = OpenStore(s)) return rc;
  vim::Database db;
  bool exists = false;
  if (!s.store.Load(file, &db, &exists)) return Fail("cannot read " + file);
  // A missing file is an error unless it is the user's mailbox file, which then lists as empty and
  // counts as 0.
  if (!exists && file != vim::Store::MailboxFile(a[2])) return Fail("no container " + a[2]);
  if (countOnly) {
    // Messages and address entries are added up, so the same command serves mail containers and
    // books.
    std::printf("%zu\n", db.messages.size() + db.entries.size());
    return 0;
  }
  std::string out;
  for (const vim::StoredMessage& m : db.messages) {
    out += "Type " + m.type + "\nFrom " + m.from + "\nSubject " + m.subject + "\nReceipt " +
           std::to_string(m.receipt) + "\n";
    for (const vim::StoredRecipient& r : m.recipients)
      out += "Rcpt " + std::to_string(r.recipientClass) + " " + r.address + "\n";
    // "-" holds the place of an empty type so that the columns stay put. The name comes last
    // because it may contain spaces. The size is that of data; an RTF text is not counted in it.
    for (const vim::StoredItem& i : m.items)
      out += "Item " + std::to_string(i.itemClass) + " " + (i.type.empty() ? "-" : i.type) + " " +
             std::to_string(i.data.size()) + " " + i.name + "\n";
    for (const std::string& c : m.categories) out += "Category " + c + "\n";
    out += "\n";
  }
  for (const vim::StoredEntry& e : db.entries) {
    for (const auto& [name, value] : e.attributes) out += name + " " + value + "\n";
    out += "\n";
  }
  // Written by length, so percent signs and zero bytes in stored texts come out unchanged.
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

int AbAdd(const std::vector<std::string>& a) {
  if (a.size() < 4) return Usage("ab-add needs DIR, BOOK and ATTR=VALUE");
  vim::StoredEntry e;
  for (std::size_t i = 3; i < a.size(); ++i) {
    // The first "=" splits, so "A=b=c" sets A to "b=c" and "A=" sets an empty value. "=b" is
    // refused.
    std::size_t eq = a[i].find('=');
    if (eq == 0 || eq == std::string::npos) return Usage("not ATTR=VALUE: " + a[i]);
    std::string name = a[i].substr(0, eq);
    unsigned long number = 0;
    // A name made of digits is an attribute number and is swapped for its name. Other names are
    // taken as typed, without a check.
    if (Number(name, &number)) {
      name = vim::AttributeName(static_cast<std::uint32_t>(number));
      if (name.empty()) return Usage("unknown attribute " + a[i].substr(0, eq));
    }
    e.Set(name, a[i].substr(eq + 1));
  }
  Locked s(a[1]);
  if (int rc = OpenStore(s)) return rc;
  // The default book depends on the store's flavour, which is known only once OpenStore has read
  // the settings. That is why a bad BOOK is reported this late.
  std::string file = a[2].empty() ? vim::Store::DefaultBookFile(s.ini.flavour) : vim::Store::DatabaseFile(a[2]);
  if (file.empty()) return Usage("not a book name: " + a[2]);
  vim::Database db;
  if (!s.store.Load(file, &db)) return Fail("cannot read " + file);
  e.ref = db.nextRef++;
  db.entries.push_back(std::move(e));
  return s.store.Save(file, db) ? 0 : Fail("cannot write " + file);
}

// Appends one failure to the settings just read and writes them back, so those added earlier stay.
int AddFailure(const std::vector<std::string>& a) {
  unsigned long status = 0, count = 0;
  if (a.size() != 5 || a[2].empty() || !Number(a[3], &status) || !Number(a[4], &count))
    return Usage("fail needs DIR CALL STATUS COUNT");
  for (char c : a[2])
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return Usage("not a call name: " + a[2]);
  Locked s(a[1]);
  if (int rc = OpenStore(s)) return rc;
  vim::InjectedFailure f;
  // Stored in capitals, so "Send" and "SEND" name the same call.
  f.call = qor::platform::text::UpperAscii(a[2]);
  f.status = static_cast<vim::Status>(status);
  f.count = static_cast<int>(count);
  s.ini.failures.push_back(std::move(f));
  return s.store.WriteIni(s.ini) ? 0 : Fail("cannot write the store settings");
}

}  // namespace

int main(int argc, char** argv) {
  // Drops the program name: a[0] is the command, a[1] the directory, and options start at index 2.
  std::vector<std::string> a(argv + 1, argv + argc);
  if (a.empty()) return Usage("no command");
  // The command and the store directory are never options.
  if (qor::platform::cmdline::RejectUnknownOption(a, kUsageLine, {}, 0, 2)) return kUsage;
  if (a[0] == "init") return Init(a);
  if (a[0] == "deliver") return Deliver(a);
  if (a[0] == "list") return List(a, false);
  if (a[0] == "count") return List(a, true);
  if (a[0] == "ab-add") return AbAdd(a);
  if (a[0] == "fail") return AddFailure(a);
  return Usage("unknown command " + a[0]);
}
