// The maintenance commands of the main window's menus: empty the queues,
// find duplicate Internet addresses, compress the user database. The work is
// in maintenance.h; these show it in the window.
#pragma once

namespace qor::admin {

class AdminMainWindow;

// Tools > "Delete Files in &Queue...".
void DeleteAllFilesin1Click(AdminMainWindow& window);
// Tools > "&Find Duplicate Internet Address"; also run again after a user or
// group was edited while the duplicate list is shown. Sets or clears
// AdminState::duplicateListShown.
void FindDuplicateInternetAddress1Click(AdminMainWindow& window);
// Tools > "&Com&press User Database".
void CompressUserDatabase1Click(AdminMainWindow& window);

}  // namespace qor::admin
