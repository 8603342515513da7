/*
 * Keeps an ordered, editable copy of a section's GateName lines and takes display names and
 * domains from them on request. Load or Assign fills the copy, the commands change it in memory,
 * and only Write touches the settings. The commands act on one shared selection, which is either
 * -1 or a valid index; each change to the list has to keep it so, because the lines are indexed
 * with it unchecked.
 */
#include "admin/setup/common/post_office_list.h"

#include "admin/setup/common/settings_values.h"
#include "admin/setup/common/setup_prompts.h"
#include "core/normalise.h"
#include "core/settings_text.h"
#include "platform/ui/ui.h"

namespace qor::admin::setup {

namespace ui = platform::ui;

// The blank before the brace stays, so "HQ {a.example}" gives "HQ ". Without a brace, find returns
// npos and substr takes the whole line.
std::string PostOfficeNamePart(std::string_view line) { return std::string(line.substr(0, line.find('{'))); }

std::vector<std::string> PostOfficeDomains(std::string_view line) {
  std::size_t open = line.find('{');
  if (open == std::string_view::npos) return {};
  std::string_view inner = line.substr(open + 1);
  // A missing "}" is accepted: the domains then run to the end of the line.
  inner = inner.substr(0, inner.find('}'));
  std::vector<std::string> out;
  std::size_t start = 0;
  // Adds an entry before testing for the end, so "{}" gives one empty domain rather than none.
  for (;;) {
    std::size_t blank = inner.find(' ', start);
    out.emplace_back(inner.substr(start, blank == std::string_view::npos ? std::string_view::npos : blank - start));
    if (blank == std::string_view::npos) break;
    start = blank + 1;
  }
  return out;
}

void PostOfficeList::Load(const core::GatewayState& state, std::string_view section) {
  std::vector<std::string> lines;
  for (std::string& value : ReadKeyValues(state, section, "GateName"))
    if (!core::NormalisedKey(value).empty()) lines.push_back(std::move(value));
  Assign(std::move(lines));
}

void PostOfficeList::Assign(std::vector<std::string> lines) {
  lines_ = std::move(lines);
  // Resets the selection along with the lines, since an old index could lie beyond the new list.
  selected_ = lines_.empty() ? -1 : 0;
}

std::vector<std::string> PostOfficeList::Names() const {
  std::vector<std::string> names;
  for (const std::string& line : lines_) names.push_back(PostOfficeNamePart(line));
  return names;
}

void PostOfficeList::Select(int index) {
  // An index out of range clears the selection instead of keeping the previous one.
  selected_ = index >= 0 && index < static_cast<int>(lines_.size()) ? index : -1;
}

std::vector<std::string> PostOfficeList::SelectedDomains() const {
  if (selected_ < 0) return {};
  return PostOfficeDomains(lines_[static_cast<std::size_t>(selected_)]);
}

bool PostOfficeList::Add(SetupPrompts& prompts, const PostOfficeTexts& texts, std::string proposedLine) {
  std::string line = std::move(proposedLine);
  // The prompt edits line in place and 1 means accepted; on other answers the local text is
  // dropped and the list stays as it was.
  if (prompts.AskPostOffice(texts.addTitle, line, texts.kind) != 1) return false;
  // The settings library refuses a line break; OK would stop its GateName
  // lines there, after deleting them all.
  lines_.push_back(SingleLine(line));
  selected_ = static_cast<int>(lines_.size()) - 1;
  return true;
}

bool PostOfficeList::Edit(SetupPrompts& prompts, const PostOfficeTexts& texts) {
  if (selected_ < 0) return false;
  // Edits a copy, so cancelling leaves the stored line alone.
  std::string line = lines_[static_cast<std::size_t>(selected_)];
  if (prompts.AskPostOffice(texts.editTitle, line, texts.kind) != 1) return false;
  lines_[static_cast<std::size_t>(selected_)] = SingleLine(line);
  return true;
}

bool PostOfficeList::Delete(const PostOfficeTexts& texts) {
  if (selected_ < 0) return false;
  if (ui::MessageBox(texts.deleteQuestion, "Delete", ui::Icon::kQuestion, ui::Buttons::kYesNo) != ui::kIdYes)
    return false;
  lines_.erase(lines_.begin() + selected_);
  // No neighbour is selected after a deletion, so a second Delete returns false without asking
  // until Select or Add sets a new entry.
  selected_ = -1;
  return true;
}

bool PostOfficeList::MoveUp() {
  // Covers both no selection (-1) and the first entry (0).
  if (selected_ <= 0) return false;
  std::swap(lines_[static_cast<std::size_t>(selected_)], lines_[static_cast<std::size_t>(selected_ - 1)]);
  // The selection follows the moved line, so repeated calls carry the same entry further up.
  --selected_;
  return true;
}

bool PostOfficeList::MoveDown() {
  if (selected_ < 0 || selected_ + 1 >= static_cast<int>(lines_.size())) return false;
  std::swap(lines_[static_cast<std::size_t>(selected_)], lines_[static_cast<std::size_t>(selected_ + 1)]);
  ++selected_;
  return true;
}

int PostOfficeList::Write(const core::GatewayState& state, std::string_view section) const {
  // The old lines must go before the appends, or they would remain beside the new ones. An empty
  // list therefore leaves the section without GateName lines.
  if (int rc = core::IniDeleteKey(state, section, "GateName", core::kDefaultIniFile); rc != 0) return rc;
  for (const std::string& line : lines_)
    if (int rc = core::IniAppendValue(state, section, "GateName", line, core::kDefaultIniFile); rc != 0) return rc;
  return 0;
}

}  // namespace qor::admin::setup
