#include "connectors/lan/common/notes_directory.h"

#include "connectors/lan/common/message_file.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

namespace qor::connectors::lan {

namespace fs = platform::fs;
namespace vim = platform::vim;

namespace {

std::string Num(std::uint64_t s) { return std::to_string(s); }

void Replace(std::string& s, std::string_view from, std::string_view to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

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

bool NotesDirectory::Export(vim::Handle session, std::string_view names, std::string* out) {
  const std::size_t room = Lnvim32() ? 1024 : 256;
  // The lines in this connector's order.
  const ExportLine* ordered[kExportLineCount] = {};
  for (const ExportLine& line : kExportLines)
    ordered[(Lnvim32() ? line.lnvim32Order : line.lnvimlnkOrder) - 1] = &line;

  bool whole = true;
  std::string list(names);
  while (!list.empty()) {
    std::size_t comma = list.find(',');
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

bool NotesDirectory::Import(vim::Handle session, const std::string& bookName, std::string_view data) {
  const bool l32 = Lnvim32();
  vim::Handle book = 0;
  vim::Status st = vim_.VIMOPENADDRESSBOOK(session, bookName, &book);
  if (l32) {
    Log("Opening " + bookName + ": " + Num(st));
  } else if (st != vim::kOk) {
    Log("Error opening address book: " + Num(st));
  } else {
    Log(bookName + " opened");
  }
  if (st != vim::kOk) return false;

  auto find = [&](const std::string& name, vim::Reference* entry) {
    return vim_.VIMMATCHADDRESSBOOK(book, vim::kAbName, name, 0, entry);
  };
  auto create = [&](const std::string& name, const std::string& first, const std::string& last) {
    return vim_.VIMCREATEADDRESSBOOKENTRY(book, vim::kKindSender,
                                          {{vim::kAbName, name}, {vim::kAbFirstName, first}, {vim::kAbLastName, last}});
  };
  auto added = [&](const std::string& name) {
    Log(l32 ? name + " successfully added" : "Added " + name + " successfully");
  };
  auto plainFound = [&](bool onRemoval) {
    mode_ = BookMode::kPlain;
    Log(!l32 ? "Notes45" : onRemoval ? "Notes version 4.5 or higher detected" : "Notes 4.5 or higher detected");
  };
  auto paddedFound = [&](bool onRemoval) {
    mode_ = BookMode::kPadded;
    Log(!l32 ? "Not Notes45" : onRemoval ? "Notes version 4.1 or lower detected" : "Notes 4.1 or lower detected");
  };
  auto refused = [&](vim::Status s, const std::string& name, const std::string& first, const std::string& last) {
    if (s == vim::kEntryExists) {
      if (l32) {
        Log(name + " is already added");
        if (mode_ == BookMode::kUndecided) plainFound(false);
      } else {
        Log("Already added: " + name);
        if (mode_ == BookMode::kUndecided) mode_ = BookMode::kPlain;
      }
    } else if (l32) {
      // Any other refusal says nothing about the book's mode.
      Log("Error " + Num(s) + " adding " + name);
    } else if (s == vim::kBadValues) {
      Log("Illegal values " + first + "|" + last + "|" + name);
    } else {
      Log(Num(s) + " while adding " + name);
    }
  };
  bool bookOpen = true;
  auto add = [&](const std::string& name, std::string first, std::string last) {
    if (first.empty()) first = " ";
    if (last.empty()) last = " ";
    vim::Status s = create(name, first, last);
    if (s != vim::kOk) return refused(s, name, first, last);
    if (mode_ != BookMode::kUndecided) return added(name);
    vim::Reference entry = 0;
    if (find(name, &entry) == vim::kOk) {
      plainFound(false);
      return added(name);
    }
    paddedFound(false);
    // The book padded the at sign: the entry just made is taken away and
    // made again under the padded name.
    const std::string padded = PaddedAt(name);
    if ((s = find(padded, &entry)) != vim::kOk) {
      Log(l32 ? "Error finding " + padded : "Error: " + Num(s));
    } else if ((s = vim_.VIMREMOVEADDRESSBOOKENTRY(book, entry)) != vim::kOk) {
      Log(l32 ? std::string("Error removing user!") : "Error: " + Num(s));
    }
    s = vim_.VIMCLOSEADDRESSBOOK(book);
    if (l32 && s != vim::kOk) Log("Error closing address book " + bookName);
    if ((s = vim_.VIMOPENADDRESSBOOK(session, bookName, &book)) != vim::kOk) {
      Log(l32 ? "Error opening address book " + bookName : "Error reopening address book: " + Num(s));
      bookOpen = false;
      return;
    }
    s = create(padded, first, last);
    if (s == vim::kOk) added(padded);
    else refused(s, padded, first, last);
  };
  auto remove = [&](const std::string& name) {
    vim::Reference entry = 0;
    vim::Status s = find(name, &entry);
    bool viaPadding = false;
    if (s == vim::kOk) {
      if (mode_ == BookMode::kUndecided) plainFound(true);
    } else if (mode_ != BookMode::kUndecided) {
      if (l32) Log("Error finding " + name);
      else if (vim::IsNotFound(s)) Log("User not found");
      else Log("Error: " + Num(s));
      return;
    } else {
      if (find(PaddedAt(name), &entry) != vim::kOk) {
        if (l32) Log("Error finding " + name);
        return;
      }
      paddedFound(true);
      viaPadding = true;
    }
    s = vim_.VIMREMOVEADDRESSBOOKENTRY(book, entry);
    if (s == vim::kOk) Log(name + " removed");
    else if (!l32) Log("Error removing: " + name + " (" + Num(s) + ")");
    else if (viaPadding) Log("Error removing " + name);
    else Log("Error " + Num(s) + " removing " + name);
  };

  bool pending = false;
  std::string name, first, last;
  auto commit = [&] {
    if (pending && bookOpen) add(name, first, last);
    pending = false;
  };
  std::size_t start = 0;
  while (start < data.size() && bookOpen) {
    std::size_t end = data.find('\n', start);
    if (end == std::string_view::npos) end = data.size();
    std::string line(data.substr(start, end - start));
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // lnvimlnk acts on the lines of its mail ("900 ..."); lnvim32 takes
    // every line's text after its first four characters.
    if (!l32 && !line.starts_with("900")) continue;
    Replace(line, " @", "@");
    Replace(line, "@ ", "@");
    if (mode_ == BookMode::kPadded) line = PaddedAt(line);
    std::string body = line.size() > 4 ? line.substr(4) : std::string();
    if (body.empty()) {
      commit();
    } else if (body.starts_with("QOR: ")) {
      commit();
      pending = true;
      name = body.substr(5);
      first.clear();
      last.clear();
    } else if (pending && platform::text::StartsWithNoCase(body, "FirstName: ")) {
      first = body.substr(11);
    } else if (pending && platform::text::StartsWithNoCase(body, "LastName: ")) {
      last = body.substr(10);
    } else if (body.starts_with("DELETE: ")) {
      commit();
      remove(body.substr(8));
    }
  }
  commit();
  if (bookOpen) vim_.VIMCLOSEADDRESSBOOK(book);
  return true;
}

bool PublishDirectoryExport(const std::string& path, std::string_view text) {
  const std::string temp = path + ".$$$";
  if (fs::WriteFileAtomic(temp, text) != fs::kOk || fs::RenameReplace(temp, path) != fs::kOk) {
    fs::Remove(temp);
    return false;
  }
  return true;
}

}  // namespace qor::connectors::lan
