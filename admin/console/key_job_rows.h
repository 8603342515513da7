// The rows of the PGP key view and the job view, from the key listing's
// lines and from the job files' lines. Fields are separated by "==".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "admin/console/tree_model.h"
#include "admin/forms/job_number.h"

namespace qor::admin {

// Lines 1 to 3 of the listing are its heading; "view error" in any of them
// means the key ring could not be read. A listing of 4 lines or fewer
// gives no rows.
std::vector<ViewRow> PgpKeyRows(const std::vector<std::string>& lines);

// One job row: the number, the owner (the first "owner=" line, converted
// from OEM; its column comes first wherever the line stands) and every "start=" value. opened false: the add-on holds the file.
std::string JobRowText(std::string_view fileName, bool opened, const std::vector<std::string>& lines);

}  // namespace qor::admin
