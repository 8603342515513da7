/*
 * Drives one message through a fixed run of steps, with ExportRules deciding each choice along the
 * way. Header, recipients and items gather in in_, while item files are fetched under temporary
 * names that files_ and fetched_ remember. Those files then get their final names, which go back
 * into in_ before it is formatted as the message file. files_ doubles as the undo list: a step
 * that fails removes what it names. Only when all files are in place is the message, or its
 * categories, taken out of the store.
 */
#include "connectors/lan/common/message_export.h"

#include <algorithm>

#include "connectors/lan/common/inbound_files.h"
#include "core/normalise.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

namespace qor::connectors::lan {

namespace fs = platform::fs;
namespace vim = platform::vim;

namespace {

std::string Num(std::uint64_t s) { return std::to_string(s); }

// "Plans", a NUL and "left over" come back as "Plans"; text without a NUL comes back unchanged.
std::string UpToNul(std::string s) {
  std::size_t nul = s.find('\0');
  if (nul != std::string::npos) s.resize(nul);
  return s;
}

// An unset map must be tested first, as calling an empty std::function throws.
std::string Through(const std::function<std::string(std::string_view)>& map, std::string_view text) {
  return map ? map(text) : std::string(text);
}

// One message on its way in: the files it has so far, and the steps.
class MessageExport {
 public:
  // rules is kept by reference and texts_ points into it, so the caller's rules must outlive this
  // object.
  MessageExport(vim::Vim& vim, vim::Handle box, vim::Reference ref, const ExportRules& rules)
      : vim_(vim), box_(box), ref_(ref), rules_(rules), texts_(rules.texts) {}

  // True only once the store has let go. Up to a successful OpenMessage there is no message to
  // close, so the first two steps clean up after themselves; from then on every failure leaves
  // through GiveUp or Withdraw.
  bool Run() {
    if (rules_.claimMessageFirst && !ClaimMessageFile()) return false;
    if (!OpenMessage()) return false;
    const std::string type = ReadHeader();
    // Only the type is normalised here, so refusedType must already be in the form NormalisedKey
    // gives.
    if (!rules_.refusedType.empty() && core::NormalisedKey(type) == rules_.refusedType) {
      Log(texts_.refused, type);
      return GiveUp();
    }
    Trace(texts_.typeFound, type);
    const std::string fromDomain = ReadFromDomain();
    // With FromDomain "ACME" the sender "Doe Jane/HQ" becomes "Doe Jane/HQ @ ACME"; when the item
    // is missing the " @ " is still added.
    if (rules_.fromDomain != FromDomainItem::kNone) in_.from += " @ " + fromDomain;
    // Logged before headerIn is applied, so the log shows the unconverted text and the message
    // file the converted one.
    Log(texts_.from + OneLine(in_.from));
    Log(texts_.subject + OneLine(in_.subject));
    in_.from = Through(rules_.headerIn, in_.from);
    in_.subject = Through(rules_.headerIn, in_.subject);
    if (rules_.judge) JudgeRecipients();
    else MatchRouting();
    if (!texts_.messageType.empty()) Log(texts_.messageType + core::NormalisedKey(type));
    // The order matters: PublishItemFiles fills in the file names that PublishMessageFile then
    // formats, and nothing is let go of before all three have succeeded.
    if (!TakeItems(type) || !PublishItemFiles() || !PublishMessageFile()) return GiveUp();
    return rules_.categories ? LetGoOfCategoriesOrMessage() : LetGoOfMessage();
  }

 private:
  // log is called without a test, so it must be set as soon as one text is not empty; trace may
  // stay unset.
  void Log(const std::string& line) const {
    if (!line.empty()) rules_.log(line);
  }
  // For the text functions: an unset one is skipped, and one that returns "" logs nothing, as its
  // result passes through the overload above. A lone std::string picks that overload directly,
  // since a non-template wins an equal match.
  template <typename Text, typename... Args>
  void Log(const Text& text, const Args&... args) const {
    if (text) Log(text(args...));
  }
  void Trace(const std::string& line) const {
    if (rules_.trace && !line.empty()) rules_.trace(line);
  }
  template <typename Text, typename... Args>
  void Trace(const Text& text, const Args&... args) const {
    if (text) Trace(text(args...));
  }

  // Both are needed: the message file is in messageTemp_ until it is published and only then in
  // files_.
  void DropFiles() {
    if (!messageTemp_.empty()) fs::Remove(messageTemp_);
    for (const std::string& f : files_) fs::Remove(f);
  }
  // Only for use while msg_ is open and before the message file is published.
  bool GiveUp() {
    vim_.VIMCLOSEMESSAGE(msg_);
    DropFiles();
    return false;
  }
  // After the files are in place: the message stays in the store, so its
  // files go again and it comes once, in a later pass.
  bool Withdraw() {
    // messageTemp_ is already empty by now, and the callers have already tried to close the
    // message, so only the published files are left to undo.
    for (const std::string& f : files_) fs::Remove(f);
    return false;
  }

  bool ClaimMessageFile() {
    messageTemp_ = ClaimTemp(rules_.inDir);
    if (messageTemp_.empty()) {
      Log(texts_.claimFailed, ExportFile::kMessage);
      return false;
    }
    if (!texts_.opened.empty()) Log(texts_.opened + messageTemp_);
    return true;
  }

  bool OpenMessage() {
    if (rules_.prepare) vim_.VIMPREPAREMESSAGE(box_, ref_);
    Log(texts_.banner);
    vim::Status st = vim_.VIMOPENMESSAGE(box_, ref_, &msg_);
    if (st != vim::kOk) {
      Log(texts_.openFailed + Num(st));
      // Removes the message file if it was claimed before the open.
      DropFiles();
      return false;
    }
    return true;
  }

  // The type; sender, subject and receipt go into the message.
  std::string ReadHeader() {
    // The values are read back below by position, so the order of this list must match the indexes
    // 0 to 3.
    std::vector<vim::Attribute> header{
        {vim::kAttrType, "", 33}, {vim::kAttrSender, "", 0}, {vim::kAttrSubject, "", 256}, {vim::kAttrReceipt, "", 2}};
    vim_.VIMGETMESSAGEHEADER(msg_, header);
    in_.from = vim::AddressText(vim_.GetFlavour(), vim::AddressRecord::FromBytes(header[1].value));
    in_.subject = UpToNul(header[2].value);
    in_.receipt = vim::ValueU32(header[3].value) == 1;
    return UpToNul(header[0].value);
  }

  // The header item named FromDomain, fetched into 256 bytes.
  std::string ReadFromDomain() {
    if (rules_.fromDomain == FromDomainItem::kNone) return {};
    std::string domain;
    // Stays kNotFound when no item has the name, so a missing item and a failed fetch both reach
    // noFromDomain with a status.
    vim::Status got = vim::kNotFound;
    for (const vim::ItemInfo& item : MessageItems(vim_, msg_, vim::kItemHeader)) {
      const bool named = rules_.fromDomain == FromDomainItem::kAnyCase
                             ? platform::text::EqualsNoCase(item.name, "FROMDOMAIN")
                             : item.name == "FromDomain";
      if (!named) continue;
      vim::Transfer t;
      t.size = 256;
      got = vim_.VIMGETMESSAGEITEM(msg_, item.ref, "", 0, t);
      // A buffer of 256 bytes without a NUL is cut to 255.
      if (got == vim::kOk) domain = UpToNul(t.buffer).substr(0, 255);
      break;
    }
    if (got == vim::kOk) Log(texts_.fromDomain, domain);
    else Log(texts_.noFromDomain, got);
    return domain;
  }

  // kClasses, kLines and texts_.labels share the index c, so all three must keep the order To, cc,
  // bc.
  static constexpr std::uint32_t kClasses[] = {vim::kClassTo, vim::kClassCc, vim::kClassBcc};
  static constexpr RecipientLine kLines[] = {RecipientLine::kTo, RecipientLine::kCc, RecipientLine::kBc};

  // The star goes before the label: a header-only cc recipient is logged as "*cc: Smith John/HQ".
  // The log gets the address through OneLine, while the recipient keeps it as passed in.
  void AddRecipient(std::size_t c, bool headerOnly, std::string address) {
    const bool star = headerOnly && texts_.logStar;
    Log((star ? "*" : "") + texts_.labels[c] + OneLine(address));
    in_.recipients.push_back({kLines[c], headerOnly, std::move(address)});
  }

  // Each recipient read with its full name and judged by the connector.
  void JudgeRecipients() {
    for (std::size_t c = 0; c < 3; ++c) {
      // The position starts again for each class and is handed to every further call within it.
      vim::Position pos = 0;
      bool found = false, more = false;
      do {
        std::vector<vim::Attribute> a{
            {vim::kAttrRecipient, "", 0}, {vim::kAttrHeaderOnly, "", 2}, {vim::kAttrFullName, "", 256}};
        if (vim_.VIMENUMERATEMESSAGERECIPIENTS(msg_, kClasses[c], &pos, a, &found, &more) != vim::kOk || !found) break;
        std::string address = vim::AddressText(vim_.GetFlavour(), vim::AddressRecord::FromBytes(a[0].value));
        JudgedRecipient r = rules_.judge(address, a[2].value);
        // The line the connector returned comes in, not the address it was asked about.
        AddRecipient(c, r.headerOnly, std::move(r.line));
      } while (more);
    }
  }

  struct RoutingEntry {
    std::string address;
    bool matched = false;
  };

  // Reads the routing recipients, all unmatched at first. onEntries gets them before any
  // comparison, and also when the list is empty.
  std::vector<RoutingEntry> ReadRoutingEntries() {
    const RoutingRules& rr = rules_.routing;
    std::vector<RoutingEntry> routing;
    std::vector<std::string> entries;
    for (std::string& a : RecipientAddresses(vim_, msg_, vim::kClassRouting)) {
      entries.push_back(rr.oneLineAddresses ? OneLine(a) : std::move(a));
      routing.push_back({entries.back(), false});
    }
    if (rr.onEntries) rr.onEntries(entries);
    return routing;
  }

  // Gives the first entry that matches, or null. With entryMatchesOnce, two equal recipients need
  // two equal entries: against a single one the second recipient finds nothing. The pointer goes
  // into routing, so the vector must not grow while it is in use.
  RoutingEntry* FindRoutingEntry(std::vector<RoutingEntry>& routing, const std::string& address) {
    const RoutingRules& rr = rules_.routing;
    Trace(texts_.searching);
    RoutingEntry* match = nullptr;
    for (RoutingEntry& e : routing) {
      if (rr.entryMatchesOnce && e.matched) continue;
      if (!texts_.testing.empty()) Trace(texts_.testing + e.address);
      if (rr.matches(address, e.address)) {
        match = &e;
        break;
      }
    }
    Trace(texts_.searched);
    return match;
  }

  // To, cc and bc against the routing recipients; those none matched come
  // in after them.
  void MatchRouting() {
    const RoutingRules& rr = rules_.routing;
    std::vector<RoutingEntry> routing = ReadRoutingEntries();
    for (std::size_t c = 0; c < 3; ++c) {
      for (std::string address : RecipientAddresses(vim_, msg_, kClasses[c])) {
        if (rr.oneLineAddresses) address = OneLine(address);
        RoutingEntry* match = FindRoutingEntry(routing, address);
        if (match != nullptr) {
          match->matched = true;
          // If matches pairs "Smith John/HQ" (13 characters) with "Smith John/HQ @ ACME" (20), the
          // entry is taken; at equal length the entry wins too.
          if (rr.longerAddressWins && match->address.size() >= address.size()) address = match->address;
        }
        // An unmatched recipient is header-only whenever there is at least one routing entry. With
        // none at all, starWithoutRouting decides, so without it a message lacking routing
        // recipients keeps its To, cc and bc as full recipients.
        const bool headerOnly = match == nullptr && (rr.starWithoutRouting || !routing.empty());
        AddRecipient(c, headerOnly, address);
        if (!texts_.rcptTo.empty()) Trace(texts_.rcptTo + address);
      }
    }
    for (const RoutingEntry& e : routing) {
      if (e.matched) continue;
      std::string address = rr.unmatchedAddress ? rr.unmatchedAddress(e.address) : e.address;
      Log(texts_.unmatchedRouting + OneLine(address));
      in_.recipients.push_back({rr.unmatchedLine, false, std::move(address)});
    }
  }

  // Text goes into the message file itself, so it passes through the scratch file and never gets a
  // file in IN. That one path serves each text in turn, so the body must be read before the next
  // fetch.
  bool TakeText(const vim::ItemInfo& item) {
    if (!texts_.textItem.empty()) Log(texts_.textItem + OneLine(item.name));
    vim::Transfer t;
    t.fileName = rules_.scratchFile;
    vim::Status s = vim_.VIMGETMESSAGEITEM(msg_, item.ref, "VIM_TEXT", 0, t);
    std::string body;
    const bool read = s == vim::kOk && fs::ReadFile(t.fileName, &body) == fs::kOk;
    // Removed whether or not the read worked, so no text stays behind for the next item.
    fs::Remove(t.fileName);
    if (!read) {
      Log(texts_.textFailed, item, s);
      return false;
    }
    Log(texts_.textFetched);
    in_.items.push_back({ItemKind::kText, item.name, item.size, Through(rules_.bodyIn, body), ""});
    return true;
  }

  // A rich text or attachment into a claimed file of IN.
  bool TakeFile(const vim::ItemInfo& item, ExportFile kind) {
    std::string planned = rules_.plan ? rules_.plan(kind) : std::string();
    Log(texts_.fetching, item, kind, planned);
    std::string temp = ClaimTemp(rules_.inDir);
    if (temp.empty()) {
      Log(texts_.claimFailed, kind);
      return false;
    }
    // Noted before the fetch, so that a failed fetch still has its claimed file removed by GiveUp.
    files_.push_back(temp);
    // in_.items.size() is the index of the item added at the end of this method; nothing may be
    // added to in_.items in between, or the published name lands on the wrong item.
    fetched_.push_back({temp, in_.items.size(), kind, std::move(planned)});
    vim::Transfer t;
    t.fileName = temp;
    const bool rtf = kind == ExportFile::kRtf;
    // Rich text is asked for by format from the text item's own reference; an attachment is
    // fetched with the file flag instead.
    vim::Status s = vim_.VIMGETMESSAGEITEM(msg_, item.ref, rtf ? "VIM_RTF" : "", rtf ? 0 : vim::kFlagsFile, t);
    if (s != vim::kOk) {
      Log(texts_.fetchFailed, item, s);
      return false;
    }
    Log(texts_.fetched);
    if (rtf) in_.items.push_back({ItemKind::kRtf, rules_.rtfFile, 0, "", ""});
    else in_.items.push_back({ItemKind::kFile, Through(rules_.headerIn, item.name), 0, "", ""});
    return true;
  }

  // A receipt gets one item made from the subject, and VIM_NDLR gets none; both still bring in a
  // message file. For texts T1 and T2 followed by attachment A, rtfBesideEachText gives T1, its
  // rich text, T2, its rich text, A; otherwise T1, T2, both rich texts, A.
  bool TakeItems(const std::string& type) {
    if (rules_.notesTypes && core::NormalisedKey(type) == "VIM_RTRC") {
      in_.items.push_back(ReadReceiptItem(in_.subject, rules_.dialect));
      return true;
    }
    if (rules_.notesTypes && core::NormalisedKey(type) == "VIM_NDLR") return true;
    std::vector<vim::ItemInfo> items = MessageItems(vim_, msg_, vim::kItemAny);
    const bool rtf = !rules_.rtfFile.empty();
    if (rules_.rtfBesideEachText) {
      for (const vim::ItemInfo& item : items) {
        if (!rules_.isText(item)) {
          if (!TakeFile(item, ExportFile::kAttachment)) return false;
        } else if (!TakeText(item) || (rtf && !TakeFile(item, ExportFile::kRtf))) {
          return false;
        }
      }
      return true;
    }
    std::vector<vim::ItemInfo> texts, attachments;
    // Each group keeps the store's order. The items are moved out, so the list is not to be used
    // after this loop.
    for (vim::ItemInfo& item : items) (rules_.isText(item) ? texts : attachments).push_back(std::move(item));
    for (const vim::ItemInfo& item : texts)
      if (!TakeText(item)) return false;
    if (rtf)
      for (const vim::ItemInfo& item : texts)
        if (!TakeFile(item, ExportFile::kRtf)) return false;
    for (const vim::ItemInfo& item : attachments)
      if (!TakeFile(item, ExportFile::kAttachment)) return false;
    return true;
  }

  // The item files take their names first, then the message file: the
  // engine never sees a message whose parts are not all in place.
  bool PublishItemFiles() {
    for (const Fetched& f : fetched_) {
      const std::string name = rules_.publish(f.temp, f.kind, f.planned);
      if (name.empty()) {
        Log(texts_.publishFailed, f.kind);
        return false;
      }
      const std::string published = fs::Join(rules_.inDir, name);
      // The undo list must follow the rename: if a later file gets no name, GiveUp has to remove
      // this one under its published name.
      std::replace(files_.begin(), files_.end(), f.temp, published);
      in_.items[f.item].file = rules_.itemFileIsPath ? published : name;
    }
    return true;
  }

  bool PublishMessageFile() {
    // Already set when claimMessageFirst claimed it before the open.
    if (messageTemp_.empty()) messageTemp_ = ClaimTemp(rules_.inDir);
    if (messageTemp_.empty()) {
      Log(texts_.publishFailed, ExportFile::kMessage);
      return false;
    }
    const std::string bytes = FormatInboundFile(in_, rules_.dialect);
    const bool written = rules_.writeMessageFile ? rules_.writeMessageFile(messageTemp_, bytes)
                                                 : fs::WriteFileAtomic(messageTemp_, bytes) == fs::kOk;
    if (!written) {
      Log(texts_.writeFailed, messageTemp_);
      return false;
    }
    const std::string name = rules_.publish(messageTemp_, ExportFile::kMessage, {});
    if (name.empty()) {
      Log(texts_.publishFailed, ExportFile::kMessage);
      return false;
    }
    // The file passes from messageTemp_ to files_, so that Withdraw finds it under its final name.
    messageTemp_.clear();
    files_.push_back(fs::Join(rules_.inDir, name));
    return true;
  }

  // The first category of the open message.
  vim::Status FirstCategory(vim::Attribute* category, bool* found, bool* more) {
    // Starts from zero on every call: once a category is removed, the next one is the first.
    vim::Position pos = 0;
    *category = {vim::kAttrCategory, "", 256};
    *found = *more = false;
    return vim_.VIMENUMERATEMESSAGEHEADERATTRS(msg_, vim::kAttrCategory, &pos, *category, found, more);
  }

  bool RemoveCategory(const vim::Attribute& category) {
    vim::Status s = vim_.VIMREMOVEMESSAGECATEGORY(box_, ref_, category.value);
    Log(texts_.categoryRemoved, OneLine(category.value), s);
    return s == vim::kOk;
  }

  // A filed message loses its categories instead of going. Whether it has
  // any must be known: else it neither goes nor is filed in this pass.
  bool LetGoOfCategoriesOrMessage() {
    vim::Attribute category;
    bool found = false, more = false;
    // After this failure the message is closed here, since Withdraw only removes files.
    if (vim::Status st = FirstCategory(&category, &found, &more); st != vim::kOk) {
      Log(texts_.categoriesFailed, st);
      vim_.VIMCLOSEMESSAGE(msg_);
      return Withdraw();
    }
    // msg_ is left open for LetGoOfMessage, which closes it itself.
    if (!found) return LetGoOfMessage();
    vim_.VIMCLOSEMESSAGE(msg_);
    Log(texts_.category, OneLine(category.value));
    if (!RemoveCategory(category)) return Withdraw();
    // Bounded: each round removes one category or stops.
    for (int round = 0; round < 1000 && more; ++round) {
      // The categories are read through msg_, which was closed before the removal. With categories
      // A, B and C, A goes before the loop, B in round 0 and C in round 1, where more turns false.
      if (vim_.VIMOPENMESSAGE(box_, ref_, &msg_) != vim::kOk) break;
      FirstCategory(&category, &found, &more);
      vim_.VIMCLOSEMESSAGE(msg_);
      if (!found || !RemoveCategory(category)) break;
    }
    return true;
  }

  // A failed close stops here only under stopWhenCloseFails; otherwise the removal is still tried,
  // and its status alone decides the result.
  bool LetGoOfMessage() {
    vim::Status st = vim_.VIMCLOSEMESSAGE(msg_);
    if (st != vim::kOk) {
      if (!texts_.closeFailed.empty()) Log(texts_.closeFailed + Num(st));
      if (rules_.stopWhenCloseFails) return Withdraw();
    } else {
      Log(texts_.closed);
    }
    st = vim_.VIMREMOVEMESSAGE(box_, ref_);
    if (st != vim::kOk) {
      if (!texts_.removeFailed.empty()) Log(texts_.removeFailed + Num(st));
      return Withdraw();
    }
    Log(texts_.removed);
    return true;
  }

  // A fetched file waiting for its final name. The item is an index rather than a pointer, as
  // in_.items may reallocate while it grows.
  struct Fetched {
    std::string temp;
    std::size_t item;
    ExportFile kind;
    std::string planned;
  };

  vim::Vim& vim_;
  vim::Handle box_;
  vim::Reference ref_;
  const ExportRules& rules_;
  const ExportTexts& texts_;
  vim::Handle msg_ = 0;
  InboundMessage in_;
  std::string messageTemp_;          // the message file until it has its name
  std::vector<std::string> files_;   // the item files, temporary or published, then the message file
  std::vector<Fetched> fetched_;
};

}  // namespace

// A connector still has to set publish, isText for messages with items, and either judge or
// routing.matches, since these are called without a test.
ExportRules BaseExportRules(Dialect dialect, std::string inDir, std::string scratchFile, std::string rtfFile,
                            std::function<void(const std::string& line)> log) {
  ExportRules r;
  r.dialect = dialect;
  r.inDir = std::move(inDir);
  r.scratchFile = std::move(scratchFile);
  r.rtfFile = std::move(rtfFile);
  r.log = std::move(log);
  return r;
}

// A new object for each message, so no file list or handle carries over to the next one.
bool ExportOne(vim::Vim& vim, vim::Handle box, vim::Reference ref, const ExportRules& rules) {
  return MessageExport(vim, box, ref, rules).Run();
}

}  // namespace qor::connectors::lan
