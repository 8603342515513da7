// The post-office working list of a setup dialog: the dialog's ordered copy
// of the section's GateName lines ("NAME {domain domain}"), the selected
// entry, and the Add, Edit, Delete, Up and Down commands. OK writes it back
// as the section's GateName lines in list order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qor::core {
class GatewayState;
}

namespace qor::admin::setup {

class SetupPrompts;

// What the commands show for one module.
struct PostOfficeTexts {
  std::string addTitle;        // "Add cc:Mail Post office"
  std::string editTitle;       // "Edit cc:Mail Post office"
  std::string deleteQuestion;  // "Delete cc:Mail Post office?"
  int kind = 1;                // passed to AskPostOffice
};

// The name part of a line: the text before "{" (the whole line without one).
std::string PostOfficeNamePart(std::string_view line);
// The domains of a line: the text between "{" and "}" split at each blank
// (two blanks in a row give an empty entry); none without "{".
std::vector<std::string> PostOfficeDomains(std::string_view line);

class PostOfficeList {
 public:
  // A new list from the section's GateName values in file order; a value
  // that is only blanks is left out. The first entry is selected.
  void Load(const core::GatewayState& state, std::string_view section);
  void Assign(std::vector<std::string> lines);

  const std::vector<std::string>& Lines() const { return lines_; }
  std::vector<std::string> Names() const;
  int Selected() const { return selected_; }
  void Select(int index);
  // The domains of the selected line (none when nothing is selected).
  std::vector<std::string> SelectedDomains() const;
  bool DeleteEnabled() const { return selected_ >= 0; }
  bool EditEnabled() const { return !lines_.empty(); }

  // The commands; true when the list changed.
  bool Add(SetupPrompts& prompts, const PostOfficeTexts& texts, std::string proposedLine = {});
  bool Edit(SetupPrompts& prompts, const PostOfficeTexts& texts);
  bool Delete(const PostOfficeTexts& texts);   // asks first
  bool MoveUp();
  bool MoveDown();

  // Deletes every GateName line of the section and appends the list in
  // order. 0, or the code of the first write that failed.
  int Write(const core::GatewayState& state, std::string_view section) const;

 private:
  std::vector<std::string> lines_;
  int selected_ = -1;
};

}  // namespace qor::admin::setup
