// The PGP key view and the job view as plain data: the key listing made by
// running the PGP program of <gateway>\PGP into KEYS.TXT and read back, and
// the web-page add-on's *.JOB files of its Dir.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "admin/console/admin_state.h"
#include "admin/console/tree_model.h"

namespace qor::admin {

// How long a new listing may take before the view is shown without it.
inline constexpr std::int64_t kPgpListingWaitMs = 30000;

// The key rows. With newListing, or when PGP\KEYS.TXT is missing, the
// listing is made first: PGP\PGP.EXE -kv with its output in KEYS.TXT, TZ
// empty in its environment only, waited for at most waitMs (then stopped;
// the view has no keys). The boxes "Could not find PGP.EXE!", "Could not
// start PGP.EXE" and "KEYS.TXT could not be read!" go through platform/ui.
std::vector<ViewRow> PgpKeyView(const AdminState& state, bool newListing, std::int64_t waitMs = kPgpListingWaitMs);

struct JobView {
  std::vector<ViewRow> rows;            // sorted by their text
  std::vector<std::string> listRows;    // row text, TAB, TAB, the job file's name; line i is row i
  std::string status;                   // "n Jobs"
};

// The jobs of the web-page add-on's Dir ("Setup is not completed!!!" when
// it has none).
JobView JobListView(const AdminState& state);

}  // namespace qor::admin
