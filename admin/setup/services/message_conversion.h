// The table of GATES\DOMAINS.CNV that says which conversion messages to an
// Internet domain get. The file also holds the address aliases the core
// resolves; they are kept as they stand, in their order, before the table.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor::core {
class GatewayState;
}

namespace qor::admin::setup {

// The twelve conversions the drop-down offers, in list order.
const std::vector<std::string>& ConversionChoices();
// The code stored for a drop-down entry: normalised, cut before its "(".
std::string ConversionCode(std::string_view entry);

struct ConversionLine {
  std::string domain;
  std::string code;
};
// A line of the file that names a domain's conversion ("cnv@" in lower case
// once the blanks are gone), with its domain and its code in upper case.
std::optional<ConversionLine> ParseConversionLine(std::string_view line);

// A typed domain as it is kept: without blanks, ASCII letters in lower case.
std::string DomainAsKept(std::string_view typed);
// "=" would end the key early and name another domain.
bool DomainAcceptable(std::string_view domain);

class MessageConversion {
 public:
  explicit MessageConversion(const core::GatewayState& state);

  // Reads the file; a missing one is created empty. False (and the file's
  // DOS code) when it exists but cannot be read.
  bool Open(int* code = nullptr);

  const std::vector<std::string>& Domains() const { return domains_; }
  const std::vector<std::string>& Codes() const { return codes_; }
  // The drop-down's entries: the twelve, then stored codes not among them.
  const std::vector<std::string>& Entries() const { return entries_; }
  // The domain whose conversion the drop-down shows, -1 none.
  int Shown() const { return shown_; }
  // The drop-down's chosen entry, -1 none.
  int Chosen() const { return chosen_; }

  // The administrator picks an entry of the drop-down.
  void Choose(int entry) { chosen_ = entry; }
  // A click on a domain (-1: none): the choice so far is stored, and the
  // drop-down shows the domain's code, added as an entry when not offered.
  void Select(int domain);
  // A new domain, shown with MIME. False (nothing changed) for a domain the
  // file cannot hold.
  bool Add(std::string_view typed);
  // The shown domain renamed; its code stays. False as for Add.
  bool Edit(std::string_view typed);
  // The shown domain and its code removed.
  void DeleteShown();

  // The file rewritten whole: every other line as it stood, then one line a
  // domain. 0 or the DOS code of the failure (the file is then untouched).
  int Save();
  std::string FilePath() const;

 private:
  void StoreChoice();

  const core::GatewayState& state_;
  std::vector<std::string> others_;   // lines that are not the table's
  std::vector<std::string> domains_;
  std::vector<std::string> codes_;
  std::vector<std::string> entries_;
  int shown_ = -1;
  int chosen_ = -1;
};

}  // namespace qor::admin::setup
