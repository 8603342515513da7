/*
 * Turns address books into labelled text and applies a text of additions and deletions to a single
 * book, with line order, log wording and error handling chosen by Lnvim32(). Export walks the
 * named books and appends one block of lines per entry to the caller's string. Import opens its
 * book first and then feeds the data line by line into a pending entry, which reaches the book
 * when a later line or the end of the data closes it. What an import learns about the book's at
 * signs is kept in the directory's mode_, so a later import starts from it. PublishDirectoryExport
 * puts a text on disk through a temporary file.
 */
#include "connectors/lan/common/notes_directory.h"

#include "connectors/lan/common/message_file.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

namespace qor::connectors::lan {

namespace fs = platform::fs;
namespace vim = platform::vim;

namespace {

std::string Num(std::uint64_t s) { return std::to_string(s); }

// The search resumes behind the inserted text, so a replacement that contains the searched text
// cannot loop.
void Replace(std::string& s, std::string_view from, std::string_view to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

// Pads the first at sign only: "ann@hq" becomes "ann @ hq", and a name without one comes back
// unchanged. Blanks already there are not looked at, so callers squeeze them out first.
std::string PaddedAt(std::string s) {
  std::size_t at = s.find('@');
  if (at != std::string::npos) s.replace(at, 1, " @ ");
  return s;
}


// One line of an export entry: its label, the attribute read, and where each
// connector writes it.
struct ExportLine {
  const char* label;
  const char* attribute;
  // Positions count from 1, and each of the two columns must hold every number from 1 to
  // kExportLineCount once: Export uses them as array slots and dereferences every slot.
  int lnvimlnkOrder;
  int lnvim32Order;
};
constexpr ExportLine kExportLines[] = {
    {"MailDomain: ", "MailDomain", 1, 1},       {"FullName: ", "FullName", 2, 2},
    {"DirSync: ", "AvailableForDirSync", 3, 3}, {"FirstName: ", "FirstName", 4, 4},
    {"MiddleInitial: ", "MiddleInitial", 5, 5}, {"LastName: ", "LastName", 6, 6},
    {"ShortName: ", "ShortName", 7, 7},         {"Department: ", "Department", 8, 9},
    {"Int: ", "InternetName", 9, 8},
};
constexpr int kExportLineCount = sizeof kExportLines / sizeof kExportLines[0];

}  // namespace

// Takes a comma-separated list and appends to out without clearing it. An unopenable book makes
// the result false in both connectors, but lnvimlnk stops there while lnvim32 goes on with the
// next name. Entries of books already read stay in out either way.
bool NotesDirectory::Export(vim::Handle session, std::string_view names, std::string* out) {
  const std::size_t room = Lnvim32() ? 1024 : 256;
  // The lines in this connector's order.
  const ExportLine* ordered[kExportLineCount] = {};
  // Department, for example, goes to slot 7 for lnvimlnk (order 8) and to slot 8 for lnvim32
  // (order 9).
  for (const ExportLine& line : kExportLines)
    ordered[(Lnvim32() ? line.lnvim32Order : line.lnvimlnkOrder) - 1] = &line;

  bool whole = true;
  std::string list(names);
  while (!list.empty()) {
    std::size_t comma = list.find(',');
    // Without a comma the count is npos, so substr takes the whole rest. "A,,B" gives A, an empty
    // name that is skipped, and B.
    std::string name = list.substr(0, comma);
    list = comma == std::string::npos ? std::string() : list.substr(comma + 1);
    if (name.empty()) continue;
    if (Lnvim32()) Log("Opening " + name);
    vim::Handle book = 0;
    vim::Status st = vim_.VIMOPENADDRESSBOOK(session, name, &book);
    if (st != vim::kOk) {
      whole = false;
      if (!Lnvim32()) {
        Log("Error opening address book: " + name + " " + Num(st));
        return false;
      }
      Log("Error opening address book " + name + ": " + Num(st));
      continue;
    }
    Log(Lnvim32() ? std::string("Database opened") : name + " opened");
    std::uint64_t count = 0;
    vim::Position pos = 0;
    bool found = false, more = false;
    do {
      vim::Reference entry = 0;
      if (vim_.VIMENUMERATEADDRESSBOOKENTRIES(book, &pos, &entry, &found, &more) != vim::kOk || !found) break;
      ++count;
      for (const ExportLine* line : ordered) {
        std::string text;
        bool read = vim_.VIMGETABENTRYNAMEDATTRIBUTES(book, entry, line->attribute, &text, room) == vim::kOk;
        if (!read) {
          // The continue moves on to the next attribute, not the next entry. Any other unreadable
          // attribute still gets its label with an empty value, so the entry keeps its shape.
          if (Lnvim32() && line->lnvim32Order == 3) continue;   // DirSync only when it could be read
          text.clear();
        }
        *out += line->label + OneLine(text) + "\r\n";
      }
      *out += "\r\n";
    } while (more);
    vim_.VIMCLOSEADDRESSBOOK(book);
    if (Lnvim32()) Log("Extracted " + Num(count) + " entries");
  }
  return whole;
}

namespace {

// The lines of IMPORT.DAT applied to one open book. The first add or removal
// finds out whether the book pads the at sign of a name, and the mode found
// lasts the directory's life.
class BookImport {
 public:
  // The book name and the mode are held by reference: both must outlive this object, and a mode
  // found here is written straight to the caller's variable.
  BookImport(vim::Vim& vim, vim::Handle session, const std::string& bookName, bool lnvim32, BookMode& mode,
             std::function<void(const std::string&)> log)
      : vim_(vim), session_(session), bookName_(bookName), l32_(lnvim32), mode_(mode), log_(std::move(log)) {}

  bool Open() {
    vim::Status st = vim_.VIMOPENADDRESSBOOK(session_, bookName_, &book_);
    if (l32_) {
      log_("Opening " + bookName_ + ": " + Num(st));
    } else if (st != vim::kOk) {
      log_("Error opening address book: " + Num(st));
    } else {
      log_(bookName_ + " opened");
    }
    bookOpen_ = st == vim::kOk;
    return bookOpen_;
  }

  // Needs a successful Open. The loop also ends when a reopen fails during an addition, since
  // nothing more can be applied then.
  void Run(std::string_view data) {
    std::size_t start = 0;
    while (start < data.size() && bookOpen_) {
      std::size_t end = data.find('\n', start);
      if (end == std::string_view::npos) end = data.size();
      std::string line(data.substr(start, end - start));
      start = end + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      TakeLine(std::move(line));
    }
    // The last entry may have no empty line after it, so the end of the data closes it too.
    Commit();
    if (bookOpen_) vim_.VIMCLOSEADDRESSBOOK(book_);
  }

 private:
  void TakeLine(std::string line) {
    // lnvimlnk acts on the lines of its mail ("900 ..."); lnvim32 takes
    // every line's text after its first four characters.
    if (!l32_ && !line.starts_with("900")) return;
    // Names are brought to the unpadded form before the mode is applied, so "900 QOR: ann @ hq"
    // gives the name "ann@hq", or "ann @ hq" again once the book is known to pad.
    Replace(line, " @", "@");
    Replace(line, "@ ", "@");
    if (mode_ == BookMode::kPadded) line = PaddedAt(line);
    // A line of four characters or fewer has an empty body, which closes the pending entry.
    std::string body = line.size() > 4 ? line.substr(4) : std::string();
    if (body.empty()) {
      Commit();
    } else if (body.starts_with("QOR: ")) {
      Commit();
      pending_ = true;
      name_ = body.substr(5);
      first_.clear();
      last_.clear();
    } else if (pending_ && platform::text::StartsWithNoCase(body, "FirstName: ")) {
      first_ = body.substr(11);
    } else if (pending_ && platform::text::StartsWithNoCase(body, "LastName: ")) {
      last_ = body.substr(10);
    } else if (body.starts_with("DELETE: ")) {
      // The pending entry is added before the removal, so the book sees the changes in file order.
      Commit();
      Remove(body.substr(8));
    }
  }

  // The entry read so far goes into the book.
  void Commit() {
    // Clearing pending_ makes a second call harmless, which lets TakeLine and Run call this
    // without checking for an entry.
    if (pending_ && bookOpen_) Add(name_, first_, last_);
    pending_ = false;
  }

  vim::Status Find(const std::string& name, vim::Reference* entry) {
    return vim_.VIMMATCHADDRESSBOOK(book_, vim::kAbName, name, 0, entry);
  }
  vim::Status Create(const std::string& name, const std::string& first, const std::string& last) {
    return vim_.VIMCREATEADDRESSBOOKENTRY(book_, vim::kKindSender,
                                          {{vim::kAbName, name}, {vim::kAbFirstName, first}, {vim::kAbLastName, last}});
  }
  void Added(const std::string& name) { log_(l32_ ? name + " successfully added" : "Added " + name + " successfully"); }
  void PlainFound(bool onRemoval) {
    mode_ = BookMode::kPlain;
    log_(!l32_ ? "Notes45" : onRemoval ? "Notes version 4.5 or higher detected" : "Notes 4.5 or higher detected");
  }
  void PaddedFound(bool onRemoval) {
    mode_ = BookMode::kPadded;
    log_(!l32_ ? "Not Notes45" : onRemoval ? "Notes version 4.1 or lower detected" : "Notes 4.1 or lower detected");
  }

  // An entry that exists under the unpadded name settles an undecided mode as plain. After
  // AddAgainPadded the mode is already padded, so that step does not apply.
  void Refused(vim::Status s, const std::string& name, const std::string& first, const std::string& last) {
    if (s == vim::kEntryExists) {
      if (l32_) {
        log_(name + " is already added");
        if (mode_ == BookMode::kUndecided) PlainFound(false);
      } else {
        log_("Already added: " + name);
        if (mode_ == BookMode::kUndecided) mode_ = BookMode::kPlain;
      }
    } else if (l32_) {
      // Any other refusal says nothing about the book's mode.
      log_("Error " + Num(s) + " adding " + name);
    } else if (s == vim::kBadValues) {
      log_("Illegal values " + first + "|" + last + "|" + name);
    } else {
      log_(Num(s) + " while adding " + name);
    }
  }

  void Add(const std::string& name, std::string first, std::string last) {
    // An absent first or last name is sent as one blank, not as an empty value.
    if (first.empty()) first = " ";
    if (last.empty()) last = " ";
    vim::Status s = Create(name, first, last);
    if (s != vim::kOk) return Refused(s, name, first, last);
    if (mode_ != BookMode::kUndecided) return Added(name);
    vim::Reference entry = 0;
    // The probe for the mode: after creating "ann@hq", finding it under that same spelling means
    // the book left the at sign alone. Otherwise the entry is redone as "ann @ hq".
    if (Find(name, &entry) == vim::kOk) {
      PlainFound(false);
      return Added(name);
    }
    PaddedFound(false);
    AddAgainPadded(name, first, last);
  }

  // The book padded the at sign: the entry just made is taken away and made
  // again under the padded name.
  void AddAgainPadded(const std::string& name, const std::string& first, const std::string& last) {
    const std::string padded = PaddedAt(name);
    vim::Reference entry = 0;
    vim::Status s;
    if ((s = Find(padded, &entry)) != vim::kOk) {
      log_(l32_ ? "Error finding " + padded : "Error: " + Num(s));
    } else if ((s = vim_.VIMREMOVEADDRESSBOOKENTRY(book_, entry)) != vim::kOk) {
      log_(l32_ ? std::string("Error removing user!") : "Error: " + Num(s));
    }
    // A failed find or removal above is only logged, and the book is still closed and reopened
    // before the new entry is made. book_ then holds the new handle.
    s = vim_.VIMCLOSEADDRESSBOOK(book_);
    if (l32_ && s != vim::kOk) log_("Error closing address book " + bookName_);
    if ((s = vim_.VIMOPENADDRESSBOOK(session_, bookName_, &book_)) != vim::kOk) {
      log_(l32_ ? "Error opening address book " + bookName_ : "Error reopening address book: " + Num(s));
      // The old handle is already closed here, so this flag keeps Run from closing it again and
      // Commit from adding to it.
      bookOpen_ = false;
      return;
    }
    s = Create(padded, first, last);
    if (s == vim::kOk) Added(padded);
    else Refused(s, padded, first, last);
  }

  // While the mode is undecided, the name is tried as given and then padded, and the spelling that
  // matches decides the mode. If neither matches, the mode stays undecided for the next addition
  // or removal.
  void Remove(const std::string& name) {
    vim::Reference entry = 0;
    vim::Status s = Find(name, &entry);
    bool viaPadding = false;
    if (s == vim::kOk) {
      if (mode_ == BookMode::kUndecided) PlainFound(true);
    } else if (mode_ != BookMode::kUndecided) {
      if (l32_) log_("Error finding " + name);
      else if (vim::IsNotFound(s)) log_("User not found");
      else log_("Error: " + Num(s));
      return;
    } else {
      if (Find(PaddedAt(name), &entry) != vim::kOk) {
        if (l32_) log_("Error finding " + name);
        return;
      }
      PaddedFound(true);
      viaPadding = true;
    }
    s = vim_.VIMREMOVEADDRESSBOOKENTRY(book_, entry);
    if (s == vim::kOk) log_(name + " removed");
    else if (!l32_) log_("Error removing: " + name + " (" + Num(s) + ")");
    else if (viaPadding) log_("Error removing " + name);
    else log_("Error " + Num(s) + " removing " + name);
  }

  vim::Vim& vim_;
  vim::Handle session_;
  const std::string& bookName_;
  const bool l32_;
  BookMode& mode_;
  std::function<void(const std::string&)> log_;
  vim::Handle book_ = 0;
  bool bookOpen_ = false;
  bool pending_ = false;   // an entry is being read
  std::string name_, first_, last_;
};

}  // namespace

// False means the book could not be opened at the start, with nothing applied. Refused additions
// and removals after that show only in the log.
bool NotesDirectory::Import(vim::Handle session, const std::string& bookName, std::string_view data) {
  BookImport run(vim_, session, bookName, Lnvim32(), mode_, [this](const std::string& line) { Log(line); });
  if (!run.Open()) return false;
  run.Run(data);
  return true;
}

bool PublishDirectoryExport(const std::string& path, std::string_view text) {
  const std::string temp = path + ".$$$";
  // The rename is tried only after a successful write, so a failed write leaves the file at path
  // as it was. The temporary file is removed whichever step failed.
  if (fs::WriteFileAtomic(temp, text) != fs::kOk || fs::RenameReplace(temp, path) != fs::kOk) {
    fs::Remove(temp);
    return false;
  }
  return true;
}

}  // namespace qor::connectors::lan
