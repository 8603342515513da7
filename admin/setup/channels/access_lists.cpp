/*
 * Holds a channel's access lists in memory between Load and Save and edits them for the page. For
 * the IP and domain filters the file's extension carries the accept or deny choice, and having
 * neither file means no filter. Each DOMAIN.IP line stays one string, a domain followed by its
 * addresses with spaces between, and is split only when addresses are listed or deleted. The
 * address edits act on the line selectedDomainIp points to, so a line must be selected first.
 * Nothing reaches the disk before Save.
 */
#include "admin/setup/channels/access_lists.h"

#include "admin/forms/io_error.h"
#include "core/check_file.h"
#include "core/file_utils.h"
#include "core/normalise.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"

namespace qor::admin::setup::channels {

namespace fs = platform::fs;
namespace ui = platform::ui;

namespace {

std::string FileIn(std::string_view dir, std::string_view name) {
  return std::string(dir) + "\\" + std::string(name);
}

// The quiet open test with its wait while another program holds the file.
bool ReadIfOpens(const core::GatewayState& state, const std::string& name, std::string* text) {
  // A file that fails the open test counts as missing: the caller goes on to the other file of the
  // pair or leaves the list empty.
  if (core::CheckFile(state, name, false, false) != 0) return false;
  return fs::ReadFile(name, text) == 0;
}

bool TooLong(std::string_view entry, std::string_view field) {
  // Exactly 79 characters still pass. For DOMAIN.IP the whole line is measured, not the single
  // address.
  if (entry.size() <= kMaxAccessLine) return false;
  ui::MessageBox(std::string(field) + " is longer than 79 characters; the SMTP server would read only part of it.",
                 "Filtering", ui::Icon::kStop);
  return true;
}

int WriteList(std::string_view dir, std::string_view name, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  const std::string path = FileIn(dir, name);
  const int code = core::ReplaceFileChecked(path, text);
  if (code != 0)
    ShowFileError(path, code);
  return code;
}

int RemoveList(std::string_view dir, std::string_view name) {
  const std::string path = FileIn(dir, name);
  // A file that is already gone counts as removed, so Save can call this for both names of a pair
  // without checking first.
  if (!fs::Exists(path)) return 0;
  const int code = fs::Remove(path);
  if (code != 0)
    ShowFileError(path, code);
  return code;
}

}  // namespace

void AccessLists::Load(const core::GatewayState& state, std::string_view dir) {
  *this = AccessLists{};
  std::string text;
  // The YES file wins when both exist; the NO file is then not read, and the next successful Save
  // removes it.
  if (ReadIfOpens(state, FileIn(dir, "IP.YES"), &text)) {
    ipOn = true;
    ipAccept = true;
  } else if (ReadIfOpens(state, FileIn(dir, "IP.NO"), &text)) {
    ipOn = true;
    ipAccept = false;
  }
  if (ipOn)
    for (const std::string& l : platform::text::SplitLines(text)) ips.push_back(l);
  // The buffer is shared by the three reads, so it is emptied before the next pair.
  text.clear();
  if (ReadIfOpens(state, FileIn(dir, "DOMAIN.YES"), &text)) {
    domainOn = true;
    domainAccept = true;
  } else if (ReadIfOpens(state, FileIn(dir, "DOMAIN.NO"), &text)) {
    domainOn = true;
    domainAccept = false;
  }
  if (domainOn)
    for (const std::string& l : platform::text::SplitLines(text))
      if (!core::NormalisedKey(l).empty()) domains.push_back(l);
  text.clear();
  if (ReadIfOpens(state, FileIn(dir, "DOMAIN.IP"), &text)) {
    for (const std::string& l : platform::text::SplitLines(text)) {
      // Trailing blanks go at once, because later code takes a space as the start of another
      // address.
      std::string kept(platform::text::TrimTrailingSpacesAndTabs(l));
      if (!kept.empty()) domainIpLines.push_back(kept);
    }
    if (!domainIpLines.empty()) selectedDomainIp = 0;
  }
}

// Works through the pairs in turn and stops at the first failure, so files handled before it keep
// their new state.
int AccessLists::Save(std::string_view dir) const {
  struct Pair {
    bool on;
    bool accept;
    const std::vector<std::string>* list;
    std::string_view yes, no;
  };
  const Pair pairs[] = {{ipOn, ipAccept, &ips, "IP.YES", "IP.NO"},
                        {domainOn, domainAccept, &domains, "DOMAIN.YES", "DOMAIN.NO"}};
  for (const Pair& p : pairs) {
    // A filter that is switched on but has no entries is treated as off, and both of its files are
    // removed.
    if (p.on && !p.list->empty()) {
      if (int code = WriteList(dir, p.accept ? p.yes : p.no, *p.list); code != 0) return code;
      // The opposite file goes only after the new one was written. If the write fails, the old
      // list is still on disk.
      if (int code = RemoveList(dir, p.accept ? p.no : p.yes); code != 0) return code;
    } else {
      if (int code = RemoveList(dir, p.yes); code != 0) return code;
      if (int code = RemoveList(dir, p.no); code != 0) return code;
    }
  }
  std::vector<std::string> kept;
  for (const std::string& l : domainIpLines)
    if (std::string t(platform::text::TrimTrailingSpacesAndTabs(l)); !t.empty()) kept.push_back(t);
  // Lines that are blank after trimming do not count, so a list holding only those deletes the
  // file.
  if (kept.empty()) return RemoveList(dir, "DOMAIN.IP");
  return WriteList(dir, "DOMAIN.IP", kept);
}

bool AccessLists::AddIp(std::string_view text) {
  std::string entry = core::NormalisedKey(text);
  if (entry.empty() || TooLong(entry, "The IP address")) return false;
  ips.push_back(entry);
  return true;
}

bool AccessLists::AddDomain(std::string_view text) {
  std::string entry(text);
  // Keeps the letter case as typed, unlike the key normalisation used for IP addresses:
  // "Example.COM" is stored as it is.
  core::NormaliseKeepCase(entry);
  if (entry.empty() || TooLong(entry, "The domain address")) return false;
  domains.push_back(entry);
  return true;
}

bool AccessLists::AddDomainIpDomain(std::string_view text) {
  std::string entry(text);
  core::NormaliseKeepCase(entry);
  if (entry.empty() || TooLong(entry, "The domain line")) return false;
  domainIpLines.push_back(entry);
  // Selects the new line, so that an address added next goes to this domain.
  selectedDomainIp = static_cast<int>(domainIpLines.size()) - 1;
  return true;
}

bool AccessLists::AddDomainIpAddress(std::string_view text) {
  if (selectedDomainIp < 0 || selectedDomainIp >= static_cast<int>(domainIpLines.size())) return false;
  std::string entry = core::NormalisedKey(text);
  if (entry.empty()) return false;
  std::string& line = domainIpLines[static_cast<std::size_t>(selectedDomainIp)];
  // The stored line is trimmed first so that exactly one space separates the new address. The
  // result is built in a copy, and a refused address leaves the line as it was.
  std::string grown = std::string(platform::text::TrimTrailingSpacesAndTabs(line)) + " " + entry;
  if (TooLong(grown, "The domain line")) return false;
  line = grown;
  return true;
}

std::vector<std::string> AccessLists::AddressesOfSelected() const {
  std::vector<std::string> words;
  if (selectedDomainIp < 0 || selectedDomainIp >= static_cast<int>(domainIpLines.size())) return words;
  std::string line(platform::text::TrimTrailingSpacesAndTabs(domainIpLines[static_cast<std::size_t>(selectedDomainIp)]));
  std::size_t pos = line.find(' ');
  while (pos != std::string::npos) {
    const std::size_t start = pos + 1;
    pos = line.find(' ', start);
    std::string w = line.substr(start, pos == std::string::npos ? std::string::npos : pos - start);
    if (!w.empty()) words.push_back(w);
  }
  return words;
}

void AccessLists::DeleteDomainIpAddress(int index) {
  std::vector<std::string> words = AddressesOfSelected();
  // An invalid selection gives an empty word list, so this test also keeps the access to the
  // selected line below in range.
  if (index < 0 || index >= static_cast<int>(words.size())) return;
  // Rebuilt word by word, so an address that merely begins with the deleted
  // one's digits stays.
  std::string& line = domainIpLines[static_cast<std::size_t>(selectedDomainIp)];
  // Starts again from the domain alone; when the line has no space, find returns npos and substr
  // takes all of it.
  std::string rebuilt = line.substr(0, line.find(' '));
  for (int i = 0; i < static_cast<int>(words.size()); ++i)
    if (i != index) rebuilt += " " + words[static_cast<std::size_t>(i)];
  line = rebuilt;
}

void AccessLists::DeleteDomainIpDomain(int index) {
  if (index < 0 || index >= static_cast<int>(domainIpLines.size())) return;
  domainIpLines.erase(domainIpLines.begin() + index);
  // Whichever domain was deleted, the selection goes back to the first line, or to -1 when none is
  // left.
  selectedDomainIp = domainIpLines.empty() ? -1 : 0;
}

void AccessLists::SelectDomainIp(int index) {
  // An index out of range, such as the -1 of an empty selection, is stored as -1; the address
  // methods then do nothing.
  selectedDomainIp = index >= 0 && index < static_cast<int>(domainIpLines.size()) ? index : -1;
}

std::vector<std::string> AccessLists::DomainIpDomains() const {
  std::vector<std::string> out;
  // One name for each line in the same order, so an index into this list is also an index into
  // domainIpLines.
  for (const std::string& l : domainIpLines) out.push_back(l.substr(0, l.find(' ')));
  return out;
}

}  // namespace qor::admin::setup::channels
