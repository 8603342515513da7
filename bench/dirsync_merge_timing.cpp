// The time of one merge of a list of new users into a gateway of as many
// users, for bench/dirsync_merge.sh: never part of the test run.
//   QOR_MERGE_USERS=20000 dirsync_merge_timing   prints "<users> <ms>"
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "admin/dirsync/dirsync.h"
#include "admin/dirsync/testing/answers.h"
#include "admin/dirsync/testing/sync_gateway.h"

namespace qor::admin::dirsync {
namespace {

int Users() {
  const char* n = std::getenv("QOR_MERGE_USERS");
  return n != nullptr ? std::atoi(n) : 20000;
}

std::vector<testing::Person> People(int from, int count) {
  std::vector<testing::Person> out;
  for (int i = from; i < from + count; ++i) out.push_back({"P" + std::to_string(i), "Person", ""});
  return out;
}

TEST(MergeTiming, NewUsersIntoAGatewayOfAsMany) {
  const int n = Users();
  testing::SyncGateway gw;
  // A gateway that already holds n users, then a list that adds n more.
  gw.Write("MHS/DIR_SYNC.NEW", testing::ListFor(kMhs, People(0, n)));
  gw.Run(kMhs);
  std::vector<testing::Person> both = People(0, 2 * n);
  gw.Write("MHS/DIR_SYNC.NEW", testing::ListFor(kMhs, both));
  const auto start = std::chrono::steady_clock::now();
  gw.Run(kMhs);
  const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(gw.Read("GATES/PRIV.DB").size(), std::size_t(1 + 2 * n) * 1281);
  std::printf("%d %.0f\n", n, ms);
}

}  // namespace
}  // namespace qor::admin::dirsync
