/*
 * Gives files in a queue directory names that nobody else holds, and reads messages, recipients
 * and items out of a VIM mailbox. A writer claims a temporary, fills it, and publishes it by a
 * rename that never replaces a file, so a reader looking for the final extension sees complete
 * files only. Name clashes are met by drawing again, up to kNameDraws times. The mailbox functions
 * share one loop: call, stop on an error or when nothing is found, go on while more is reported.
 */
#include "connectors/lan/common/inbound_files.h"

#include "core/message_queue.h"
#include "platform/clock/clock.h"
#include "platform/fs/fs.h"

namespace qor::connectors::lan {

namespace fs = platform::fs;

std::string DrawName(std::string_view prefix) {
  std::string name = core::MakeMessageName();
  // The prefix replaces the first three characters: QORAAAAA with the prefix ABC becomes ABCAAAAA.
  // A prefix of another length changes the length of the name.
  if (!prefix.empty() && name.size() >= 3) name = std::string(prefix) + name.substr(3);
  return name;
}

// Creating the file is what claims the name, since kCreateNew fails when it exists. The caller
// gets an existing empty file to fill and publish or remove; an empty string means none was made.
std::string ClaimTemp(const std::string& dir) {
  for (int i = 0; i < kNameDraws; ++i) {
    std::string path = fs::Join(dir, DrawName({}) + ".$$$");
    fs::File f;
    int code = fs::Open(path, fs::Access::kWrite, fs::Share::kDenyNone, fs::Disposition::kCreateNew, &f);
    if (code == fs::kOk) return path;
    // A denied access is treated like a taken name and drawn again. Other errors, such as a
    // missing directory, would not go away with a new name.
    if (code != fs::kFileExists && code != fs::kAccessDenied) return {};
    platform::clock::Sleep(10);
  }
  return {};
}

// Only looks whether the name is free and creates nothing, so it reserves nothing either. An empty
// result means that every draw was taken.
std::string FreeName(const std::string& dir, std::string_view ext, std::string_view prefix) {
  for (int i = 0; i < kNameDraws; ++i) {
    std::string name = DrawName(prefix) + "." + std::string(ext);
    if (!fs::Exists(fs::Join(dir, name))) return name;
    platform::clock::Sleep(10);
  }
  return {};
}

std::string Publish(const std::string& temp, const std::string& dir, std::string_view ext,
                    const std::string& preferred, std::string_view prefix) {
  // Whatever stops the preferred name, the drawn names are tried next, so callers must use the
  // returned name and not assume their own. If those fail too, the result is empty and the
  // temporary stays where it was.
  if (!preferred.empty() && fs::RenameNoReplace(temp, fs::Join(dir, preferred)) == fs::kOk) return preferred;
  for (int i = 0; i < kNameDraws; ++i) {
    std::string name = DrawName(prefix) + "." + std::string(ext);
    int code = fs::RenameNoReplace(temp, fs::Join(dir, name));
    if (code == fs::kOk) return name;
    if (code != fs::kFileExists && code != fs::kAccessDenied) return {};
    platform::clock::Sleep(10);
  }
  return {};
}

// Starts at the top of the container on each call and relies on the caller's set to skip what was
// handed out before. A message is marked when it is returned, so one that then fails is not
// offered again with the same set. 0 means no new message or an error.
platform::vim::Reference NextUnseenMessage(platform::vim::Vim& vim, platform::vim::Handle container,
                                           std::set<platform::vim::Reference>& seen,
                                           std::string_view typeFilter) {
  platform::vim::Position pos = 0;
  platform::vim::Reference ref = 0;
  bool found = false, more = false;
  do {
    if (vim.VIMENUMERATEMESSAGES(container, &pos, typeFilter, &ref, &found, &more) != platform::vim::kOk || !found) return 0;
    if (seen.insert(ref).second) return ref;
  } while (more);
  return 0;
}

std::vector<std::string> RecipientAddresses(platform::vim::Vim& vim, platform::vim::Handle message,
                                            std::uint32_t recipientClass) {
  namespace vim_ = platform::vim;
  std::vector<std::string> addresses;
  vim_::Position pos = 0;
  bool found = false, more = false;
  do {
    // Built anew for each recipient, because the call puts its answer into this list. An error
    // part-way ends the loop and keeps the addresses read so far.
    std::vector<vim_::Attribute> a{{vim_::kAttrRecipient, "", 0}};
    if (vim.VIMENUMERATEMESSAGERECIPIENTS(message, recipientClass, &pos, a, &found, &more) != vim_::kOk || !found) break;
    addresses.push_back(vim_::AddressText(vim.GetFlavour(), vim_::AddressRecord::FromBytes(a[0].value)));
  } while (more);
  return addresses;
}

std::vector<platform::vim::ItemInfo> MessageItems(platform::vim::Vim& vim, platform::vim::Handle message,
                                                  std::uint32_t classFilter) {
  namespace vim_ = platform::vim;
  std::vector<vim_::ItemInfo> items;
  vim_::Position pos = 0;
  bool found = false, more = false;
  do {
    vim_::ItemInfo item;
    if (vim.VIMENUMERATEMESSAGEITEMS(message, classFilter, &pos, &item, &found, &more) != vim_::kOk || !found) break;
    items.push_back(std::move(item));
  } while (more);
  return items;
}

std::string NotesDateValue() {
  const platform::clock::LocalTime now = platform::clock::LocalNow();
  // Bytes not set below stay zero. The year is split with its low byte first: 2024 is 0x07E8, so
  // v[6] gets 0xE8 and v[7] gets 0x07.
  std::string v(12, '\0');
  v[0] = 45;
  v[4] = static_cast<char>(now.day);
  v[5] = static_cast<char>(now.month);
  v[6] = static_cast<char>(now.year & 0xFF);
  v[7] = static_cast<char>(now.year >> 8);
  v[9] = static_cast<char>(now.second);
  v[10] = static_cast<char>(now.minute);
  v[11] = static_cast<char>(now.hour);
  return v;
}

}  // namespace qor::connectors::lan
