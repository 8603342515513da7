// The directory exchange: cc:Mail's users into DIR_SYNC.NEW, and the
// gateway's directory updates into cc:Mail's address book.
#include "connectors/lan/ccvimlnk/cc_link.h"
#include "core/normalise.h"
#include "platform/display/display_path.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

namespace qor::connectors::lan {

namespace fs = platform::fs;
namespace vim = platform::vim;

namespace {

// substr throws when the position lies past the end; this gives an empty view instead, so lines
// shorter than their prefix need no length check. The view points into text and must not outlive
// it.
std::string_view From(std::string_view text, std::size_t pos) {
  return pos >= text.size() ? std::string_view() : text.substr(pos);
}

bool Capital(char c) { return c >= 'A' && c <= 'Z'; }

// The name lines of one exported user from its gateway address.
std::string NameLines(const std::string& gatewayAddress) {
  std::string name = gatewayAddress.substr(0, gatewayAddress.find('@'));
  platform::text::TrimTrailingSpacesInPlace(name);
  // The added blank ends the last word too: "Admin" gives the first name "Admin" and an empty last
  // name, and "John F" still has its "F " recognised as an initial.
  name += ' ';
  std::size_t open = name.find('('), close = name.find(')');
  // Needs the opening bracket first, or the length would wrap around. "Jane (Sales) Doe" is left
  // with two blanks in a row, which the loop below folds into one.
  if (open != std::string::npos && close != std::string::npos && open < close) name.erase(open, close - open + 1);
  std::size_t pos;
  while ((pos = name.find("  ")) != std::string::npos) name.erase(pos, 1);
  std::size_t blank = name.find(' ');
  std::string first = name.substr(0, blank);
  std::string rest = blank == std::string::npos ? std::string() : name.substr(blank + 1);
  std::string out = "FirstName: " + first;
  // rest begins with an initial: "F ", "F. " or a second capital "JF ".
  bool initial = rest.size() >= 2 && (rest[1] == ' ' || ((rest[1] == '.' || Capital(rest[1])) && rest.size() >= 3 && rest[2] == ' '));
  // "John F. Smith" arrives as first "John" and rest "F. Smith ", and gives "FirstName: John F"
  // and "LastName: Smith". "John JF Smith" keeps both capitals: "FirstName: John JF".
  if (initial) {
    out += ' ';
    out += rest[0];
    if (Capital(rest[1]) && rest.size() >= 3 && rest[2] == ' ') out += rest[1];
    std::size_t b = rest.find(' ');
    rest = b == std::string::npos ? std::string() : rest.substr(b + 1);
  }
  platform::text::TrimTrailingSpacesInPlace(rest);
  return out + "\r\nLastName: " + rest + "\r\n";
}

}  // namespace

// True only once the new list stands under its final name. The session is opened before the book,
// so each early return closes just what is open by then.
bool CcVimLink::ExportDirectory() {
  vim::Handle session = 0, book = 0;
  vim::Status st;
  if (!OpenGatewaySession(&session, &st)) {
    WriteLogLine("Error opening session when trying to export cc:Mail users " + std::to_string(st));
    return false;
  }
  st = vim_.VIMOPENADDRESSBOOK(session, "", &book);
  WriteLogLine("Status opening address book: " + std::to_string(st));
  if (st != vim::kOk) {
    WriteLogLine("Error opening address book: " + std::to_string(st));
    vim_.VIMCLOSESESSION(session);
    return false;
  }
  WriteLogLine("Address book open");

  // Post-office map and the further gate names; a missing file has none.
  std::vector<std::pair<std::string, std::string>> poMap;
  std::string text;
  if (fs::ReadFile(Dir("PO.MAP"), &text) == fs::kOk) {
    for (const std::string& raw : TextLines(text)) {
      std::string line = In(raw);
      std::size_t eq = line.find('=');
      // Split at the first '=', so the right side may hold further ones. Only the left side is
      // normalised, as it is the one compared below.
      if (eq != std::string::npos) poMap.emplace_back(core::NormalisedKey(line.substr(0, eq)), line.substr(eq + 1));
    }
  }
  std::vector<std::string> gates;
  if (fs::ReadFile(Dir("QORCC.INI"), &text) == fs::kOk) gates = CcSectionGateNames(text, state_.InputTable);

  std::string list;
  vim::Position pos = 0;
  bool found = false, more = false;
  // A continue in this loop goes to the test of more, so a skipped entry still ends the loop if it
  // was the last one. pos carries the place in the book from call to call.
  do {
    vim::Reference entry = 0;
    if (vim_.VIMENUMERATEADDRESSBOOKENTRIES(book, &pos, &entry, &found, &more) != vim::kOk || !found) break;
    std::vector<vim::Attribute> a{{vim::kAbEntryType, "", 4}, {vim::kAbComment, "", 256}, {vim::kAbAddress, "", 0}};
    if (vim_.VIMGETABENTRYATTRIBUTES(book, entry, a) != vim::kOk) continue;
    std::uint32_t type = vim::ValueU32(a[0].value);
    std::string raw = OneLine(vim::AddressText(vim::Flavour::kCcMail, vim::AddressRecord::FromBytes(a[2].value)));
    WriteLogLine(raw + ":" + std::to_string(type));
    std::size_t at = raw.find(" at ");
    if (type > 260 || at == std::string::npos) continue;
    std::string address = In(raw);
    at = address.find(" at ");
    std::string office = address.substr(at + 4);
    // The first matching line wins: with "POST=LONDON" the entry "John Smith at POST" gets the
    // office LONDON. An office without a match keeps its name, and one that is empty after the
    // mapping becomes the gateway's own.
    for (const auto& [left, right] : poMap)
      if (left == core::NormalisedKey(office)) {
        office = right;
        break;
      }
    if (core::NormalisedKey(office).empty()) office = settings_.gateName;
    std::string gateway = address.substr(0, at + 1) + " @ " + office;
    std::string key = core::NormalisedKey(office);
    bool ours = key == settings_.gateName;
    // An entry is listed only if its office is the gateway's own name or one of the gate names
    // from QORCC.INI.
    for (const std::string& g : gates) ours = ours || key == g;
    if (!ours) continue;
    WriteLogLine(gateway);
    list += "QOR: " + gateway + "\r\n";
    list += NameLines(gateway);
    std::string comment = OneLine(In(a[1].value));
    std::size_t mark;
    // Each pass cuts the comment behind the mark it found, so the loop comes to an end:
    // "/INT:a/INT:b/" gives "INT: a" and then "INT: b".
    while ((mark = comment.find("/INT:")) != std::string::npos) {
      comment = comment.substr(mark + 5);
      list += "INT: " + comment.substr(0, comment.find('/')) + "\r\n";
    }
    list += "Organization: " + comment + "\r\n\r\n";
  } while (more);

  // The engine reads the list only under its final name, whole.
  bool ok = false;
  const std::string temp = Dir("DIR_SYNC.$$$");
  fs::File out;
  // The chain stops at the first failure, so the rename is reached only after the data was
  // written, synced and closed. Until then a list already there keeps its name and content.
  if (fs::Open(temp, fs::Access::kWrite, fs::Share::kDenyAll, fs::Disposition::kCreateAlways, &out) == fs::kOk &&
      out.Write(list) == fs::kOk && out.Sync() == fs::kOk && out.Close() == fs::kOk)
    ok = fs::RenameReplace(temp, Dir("DIR_SYNC.NEW")) == fs::kOk;
  if (!ok) {
    // After a failed Write or Sync the file is still open with sharing denied, so it is closed
    // before it is removed.
    out.Close();
    fs::Remove(temp);
    WriteLogLine("Cannot write " + Dir("DIR_SYNC.NEW"));
  }
  vim_.VIMCLOSEADDRESSBOOK(book);
  vim_.VIMCLOSESESSION(session);
  return ok;
}

// False only when the session or the address book can't be opened; an unreadable file or a refused
// entry is logged and the result stays true.
bool CcVimLink::ImportDirectory(const std::string& file) {
  vim::Handle session = 0, book = 0;
  if (vim_.VIMOPENSESSION(settings_.ccDir, settings_.gateName, settings_.pw, 100, 16, &session) != vim::kOk) return false;
  WriteLogLine("Starting handling of QDS Mail");
  vim::Status st = vim_.VIMOPENADDRESSBOOK(session, "", &book);
  if (st != vim::kOk) {
    WriteLogLine("Error opening address book: " + std::to_string(st));
    vim_.VIMCLOSESESSION(session);
    return false;
  }
  WriteLogLine("Mail directory opened");
  std::string text;
  if (fs::ReadFile(file, &text) != fs::kOk) WriteLogLine("Cannot read " + platform::display::DisplayPath(file));
  std::vector<std::string> lines = TextLines(text);
  for (std::string& l : lines) l = Out(l);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (!line.starts_with("900")) continue;
    const std::string key = core::NormalisedKey(From(line, 4));
    if (key.starts_with("QOR:")) {
      // 9 skips "900 QOR: ". The offsets 15, 14 and 12 below skip "900 FirstName: ", "900
      // LastName: " and "900 DELETE: " in the same way.
      std::string local(From(line, 9));
      local = local.substr(0, local.find('@'));
      std::size_t at = line.find('@');
      std::string office = at == std::string::npos ? std::string() : line.substr(at + 1);
      std::size_t brace = office.find('{');
      // A part in braces goes with the user, not with the office: "John Smith @ POST {x}" becomes
      // local "John Smith {x}" and office "POST".
      if (brace != std::string::npos) {
        local += office.substr(brace);
        office.resize(brace);
      }
      local = std::string(platform::text::TrimSpaces(local));
      office = std::string(platform::text::TrimSpaces(office));
      std::string first, last;
      // Looks one line ahead and stops before a line with nothing behind its first four
      // characters, so i rests on the last line used and the outer loop goes on from there. The
      // fields may come in either order; a repeated one overwrites the earlier.
      for (; i + 1 < lines.size(); ++i) {
        const std::string& next = lines[i + 1];
        std::string k = core::NormalisedKey(From(next, 4));
        if (k.empty()) break;
        if (k.starts_with("FIRSTNAME:")) first = From(next, 15);
        else if (k.starts_with("LASTNAME:")) last = From(next, 14);
      }
      std::string name = settings_.firstNameFirst ? first + " " + last : last + ", " + first;
      // The address text is the office, a blank and the user, as in "POST John Smith"; only the
      // office is escaped.
      vim::AddressRecord address = vim::MakeAddress(vim::Flavour::kCcMail, vim::kKindRecipient, EscapeCcMailName(office) + " " + local);
      address.SetU32(1288, 11);
      st = vim_.VIMCREATEADDRESSBOOKENTRY(book, vim::kKindSender,
                                          {{vim::kAbName, name}, {vim::kAbEntryType, vim::U32Value(260)}, {vim::kAbAddress, address.Bytes()}});
      if (st == vim::kOk) WriteLogLine("Added " + In(name) + " successfully");
      else WriteLogLine(std::to_string(st) + " while adding " + name);
    } else if (key.starts_with("DELETE:")) {
      std::string local(From(line, 12));
      local = local.substr(0, local.find('@'));
      std::size_t at = line.find('@');
      std::string domain = at == std::string::npos ? std::string() : line.substr(at + 1);
      std::size_t brace = domain.find('{');
      if (brace != std::string::npos) {
        local += domain.substr(brace);
        domain.resize(brace);
      }
      local = std::string(platform::text::TrimSpaces(local));
      domain = std::string(platform::text::TrimSpaces(domain));
      const std::string target = local + " at " + domain;
      const std::string wanted = core::NormalisedKey(target);
      bool removed = false;
      // A fresh position makes each DELETE line search the book from its beginning. The search
      // ends at the first match, so one line removes at most one entry.
      vim::Position pos = 0;
      bool found = false, more = false;
      do {
        vim::Reference entry = 0;
        if (vim_.VIMENUMERATEADDRESSBOOKENTRIES(book, &pos, &entry, &found, &more) != vim::kOk || !found) break;
        std::vector<vim::Attribute> a{{vim::kAbEntryType, "", 4}, {vim::kAbFullName, "", 256}, {vim::kAbAddress, "", 0}};
        if (vim_.VIMGETABENTRYATTRIBUTES(book, entry, a) != vim::kOk) continue;
        std::string addr = vim::AddressText(vim::Flavour::kCcMail, vim::AddressRecord::FromBytes(a[2].value));
        std::size_t atPos = addr.find(" at ");
        // The full name takes the place of whatever stands before " at " in the address: "John
        // Smith" with "JSmith at POST" is compared as "John Smith at POST".
        std::string candidate = In(a[1].value + (atPos == std::string::npos ? std::string() : addr.substr(atPos)));
        if (core::NormalisedKey(candidate) != wanted) continue;
        if (vim_.VIMREMOVEADDRESSBOOKENTRY(book, entry) == vim::kOk) WriteLogLine(target + " removed");
        else WriteLogLine("Error removing: " + target);
        // Means that the entry was found, even if removing it failed; otherwise "not found" would
        // follow the error line in the log.
        removed = true;
        break;
      } while (more);
      if (!removed) WriteLogLine(target + " not found");
    }
  }
  // Closed in the reverse order of opening, since the book was opened within the session.
  vim_.VIMCLOSEADDRESSBOOK(book);
  vim_.VIMCLOSESESSION(session);
  return true;
}

}  // namespace qor::connectors::lan
