// The directory exchange: the address books of NAMES out into EXPORT.OUT on
// the trigger EXPORT.TXT, the changes of IMPORT.DAT into SYNCNAMES on the
// trigger IMPORT.TXT. A trigger goes only once its job ran.
#include "connectors/lan/common/inbound_files.h"
#include "connectors/lan/lnvimlnk/ln_link.h"
#include "platform/fs/fs.h"

namespace qor::connectors::lan {

namespace fs = platform::fs;
namespace vim = platform::vim;

namespace {

std::string Num(std::uint64_t s) { return std::to_string(s); }

bool StartsBlind(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char a = text[i], b = prefix[i];
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
    if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 'a' + 'A');
    if (a != b) return false;
  }
  return true;
}

void Replace(std::string& s, std::string_view from, std::string_view to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

std::string PaddedAt(std::string s) {
  std::size_t at = s.find('@');
  if (at != std::string::npos) s.replace(at, 1, " @ ");
  return s;
}

}  // namespace

void LnVimLink::ExportDirectory() {
  const std::string trigger = fs::Join(Dir("OUT"), "EXPORT.TXT");
  if (!fs::Exists(trigger)) return;
  WriteLogLine("Starting directory sync");
  std::string out;
  std::string list = settings_.names;
  while (!list.empty()) {
    std::size_t comma = list.find(',');
    std::string name = list.substr(0, comma);
    list = comma == std::string::npos ? std::string() : list.substr(comma + 1);
    if (name.empty()) continue;
    vim::Handle book = 0;
    vim::Status st = vim_.VIMOPENADDRESSBOOK(session_, name, &book);
    if (st != vim::kOk) {
      // Nothing is published; the trigger stays for the next session.
      WriteLogLine("Error opening address book: " + name + " " + Num(st));
      return;
    }
    WriteLogLine(name + " opened");
    vim::Position pos = 0;
    bool found = false, more = false;
    do {
      vim::Reference entry = 0;
      if (vim_.VIMENUMERATEADDRESSBOOKENTRIES(book, &pos, &entry, &found, &more) != vim::kOk || !found) break;
      static const std::pair<const char*, const char*> kLines[] = {
          {"MailDomain: ", "MailDomain"}, {"FullName: ", "FullName"},       {"DirSync: ", "AvailableForDirSync"},
          {"FirstName: ", "FirstName"},   {"MiddleInitial: ", "MiddleInitial"}, {"LastName: ", "LastName"},
          {"ShortName: ", "ShortName"},   {"Department: ", "Department"},   {"Int: ", "InternetName"}};
      for (const auto& [label, attribute] : kLines) {
        std::string text;
        if (vim_.VIMGETABENTRYNAMEDATTRIBUTES(book, entry, attribute, &text, 256) != vim::kOk) text.clear();
        out += label + OneLine(text) + "\r\n";
      }
      out += "\r\n";
    } while (more);
    vim_.VIMCLOSEADDRESSBOOK(book);
  }
  // The administrator reads EXPORT.OUT whole or not at all.
  const std::string target = Dir("EXPORT.OUT");
  const std::string temp = target + ".$$$";
  if (fs::WriteFileAtomic(temp, out) != fs::kOk || fs::RenameReplace(temp, target) != fs::kOk) {
    fs::Remove(temp);
    WriteLogLine("Cannot write " + target);
    return;
  }
  if (fs::Remove(trigger) != fs::kOk) WriteLogLine("Cannot delete " + trigger);
}

void LnVimLink::ImportDirectory() {
  const std::string trigger = fs::Join(Dir("OUT"), "IMPORT.TXT");
  if (!fs::Exists(trigger)) return;
  WriteLogLine("Starting handling of QDS Mail");
  std::string data;
  if (fs::ReadFile(Dir("IMPORT.DAT"), &data) != fs::kOk) {
    WriteLogLine("Cannot read " + Dir("IMPORT.DAT"));
    return;
  }
  vim::Handle book = 0;
  vim::Status st = vim_.VIMOPENADDRESSBOOK(session_, settings_.syncNames, &book);
  if (st != vim::kOk) {
    // The trigger stays: the import is tried again at the next session.
    WriteLogLine("Error opening address book: " + Num(st));
    return;
  }
  WriteLogLine(settings_.syncNames + " opened");

  auto find = [&](const std::string& name, vim::Reference* entry) {
    return vim_.VIMMATCHADDRESSBOOK(book, vim::kAbName, name, 0, entry);
  };
  auto create = [&](const std::string& name, const std::string& first, const std::string& last) {
    return vim_.VIMCREATEADDRESSBOOKENTRY(book, vim::kKindSender,
                                          {{vim::kAbName, name}, {vim::kAbFirstName, first}, {vim::kAbLastName, last}});
  };
  auto refused = [&](vim::Status s, const std::string& name, const std::string& first, const std::string& last) {
    if (s == vim::kBadValues) WriteLogLine("Illegal values " + first + "|" + last + "|" + name);
    else if (s == vim::kEntryExists) {
      WriteLogLine("Already added: " + name);
      if (mode_ == BookMode::kUndecided) mode_ = BookMode::kPlain;
    } else WriteLogLine(Num(s) + " while adding " + name);
  };
  bool bookOpen = true;
  auto add = [&](std::string name, std::string first, std::string last) {
    if (first.empty()) first = " ";
    if (last.empty()) last = " ";
    vim::Status s = create(name, first, last);
    if (s != vim::kOk) return refused(s, name, first, last);
    if (mode_ != BookMode::kUndecided) return WriteLogLine("Added " + name + " successfully");
    vim::Reference entry = 0;
    if (find(name, &entry) == vim::kOk) {
      mode_ = BookMode::kPlain;
      WriteLogLine("Notes45");
      return WriteLogLine("Added " + name + " successfully");
    }
    mode_ = BookMode::kPadded;
    WriteLogLine("Not Notes45");
    std::string padded = PaddedAt(name);
    if ((s = find(padded, &entry)) != vim::kOk || (s = vim_.VIMREMOVEADDRESSBOOKENTRY(book, entry)) != vim::kOk)
      WriteLogLine("Error: " + Num(s));
    vim_.VIMCLOSEADDRESSBOOK(book);
    if ((s = vim_.VIMOPENADDRESSBOOK(session_, settings_.syncNames, &book)) != vim::kOk) {
      WriteLogLine("Error reopening address book: " + Num(s));
      bookOpen = false;
      return;
    }
    s = create(padded, first, last);
    if (s == vim::kOk) WriteLogLine("Added " + padded + " successfully");
    else refused(s, padded, first, last);
  };
  auto remove = [&](const std::string& name) {
    vim::Reference entry = 0;
    vim::Status s = find(name, &entry);
    if (s == vim::kOk) {
      if (mode_ == BookMode::kUndecided) {
        mode_ = BookMode::kPlain;
        WriteLogLine("Notes45");
      }
    } else if (mode_ != BookMode::kUndecided) {
      if (s == vim::kNotFound) WriteLogLine("User not found");
      else WriteLogLine("Error: " + Num(s));
      return;
    } else {
      if (find(PaddedAt(name), &entry) != vim::kOk) return;
      mode_ = BookMode::kPadded;
      WriteLogLine("Not Notes45");
    }
    s = vim_.VIMREMOVEADDRESSBOOKENTRY(book, entry);
    if (s == vim::kOk) WriteLogLine(name + " removed");
    else WriteLogLine("Error removing: " + name + " (" + Num(s) + ")");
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
    if (end == std::string::npos) end = data.size();
    std::string line = data.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.starts_with("900")) continue;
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
    } else if (pending && StartsBlind(body, "FirstName: ")) {
      first = body.substr(11);
    } else if (pending && StartsBlind(body, "LastName: ")) {
      last = body.substr(10);
    } else if (body.starts_with("DELETE: ")) {
      commit();
      remove(body.substr(8));
    }
  }
  commit();
  if (bookOpen) vim_.VIMCLOSEADDRESSBOOK(book);
  if (fs::Remove(trigger) != fs::kOk) WriteLogLine("Cannot delete " + trigger);
}

}  // namespace qor::connectors::lan
