// The requests to the three systems served by modules outside this system:
// the GroupWise API gateway (request and answer files of its API folders),
// the MS Exchange connection module (a request file, a CSV answer) and the
// MS Mail connection module (the trigger, and the relay lists).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qor::admin::dirsync {

class DirectorySync;

void RequestGroupWiseDirectory(DirectorySync& run);
void RequestExchangeDirectory(DirectorySync& run);
void RequestMsMailDirectory(DirectorySync& run);

// Converts one GroupWise answer (its lines) into list lines; sets listed
// when the answer is the directory list.
std::vector<std::string> ConvertGroupWiseAnswer(DirectorySync& run, const std::vector<std::string>& answer,
                                                const std::vector<std::string>& ngwIni, bool& listed);

// One line of Exchange's comma-separated export: a field in double quotes
// may hold commas, and a doubled quote inside it stands for one quote.
std::vector<std::string> SplitCsvLine(std::string_view line);

struct SplitName {
  std::string firstName;
  std::string lastName;
};
// A display name split into first and last name by the two rules.
SplitName SplitDisplayName(DirectorySync* run, std::string_view displayName, std::string_view firstRule,
                           std::string_view lastRule);

// The relay text of an MS Mail run from the new and the previous relay list.
std::string RelayDifference(std::string_view newList, std::string_view oldList);

}  // namespace qor::admin::dirsync
