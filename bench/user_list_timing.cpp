// steer32_user_list <gateway dir> <group>: the administrator's start-up on a
// gateway and the first page of one group's users, timed, for
// bench/user_list.sh. Prints "startup_ms list_ms users".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "admin/console/startup.h"
#include "admin/console/user_list.h"

namespace admin = qor::admin;

namespace {

// Answers a password question with "none given" at once, so the timed start-up never waits for a
// person.
class NoPassword : public admin::StartupHost {
 public:
  bool AskPassword(std::string*) override { return false; }
};

// The steady clock is not moved by changes of the system time, so a difference can't come out
// negative.
double MillisSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// Exit code 2 stands for wrong arguments, 1 for a start-up or list that failed.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: steer32_user_list GATEWAYDIR GROUP\n");
    return 2;
  }
  admin::AdminState state;
  state.commandLine.gatewayDir = argv[1];
  NoPassword host;
  auto start = std::chrono::steady_clock::now();
  if (admin::RunStartup(host, state) != admin::StartupOutcome::kRun) return 1;
  double startup = MillisSince(start);

  start = std::chrono::steady_clock::now();
  // Sort mode and columns come from the state that the start-up filled, so the list can only be
  // timed after it.
  admin::UserListQuery q;
  q.currentGroup = std::atoi(argv[2]);
  q.sortMode = state.sortMode;
  q.columns = state.columnTable;
  admin::UserListData data;
  if (!admin::LoadUserList(state.gateway, q, data)) return 1;
  admin::Pager pager(static_cast<int>(data.rows.size()));
  // Only the first 50 rows are paged in, while the printed count covers the whole group.
  pager.More(50);
  double list = MillisSince(start);
  std::printf("%.1f %.1f %zu\n", startup, list, data.rows.size());
  return 0;
}
