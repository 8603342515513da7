// qorusers: a generated directory the core reads back record by record, the
// same bytes for the same arguments, an added user in the list, and the exit
// codes of the program itself.
#include "tools/qorusers/users_tool.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "core/normalise.h"
#include "core/gateway_state.h"
#include "core/testing/temp_dir.h"
#include "core/user_directory.h"
#include "platform/fs/fs.h"
#include "platform/kernel/kernel.h"

namespace qor::tools::qorusers {
namespace {

namespace fs = platform::fs;
using core::testing::ReadText;
using core::testing::ScratchDir;

// Splits a list into lines and tab-separated cells. Empty cells are kept, so a user without an
// address does not shift the columns behind it.
std::vector<std::vector<std::string>> Rows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::size_t start = 0, tab;
    while ((tab = line.find('\t', start)) != std::string::npos) {
      cells.push_back(line.substr(start, tab - start));
      start = tab + 1;
    }
    // The rest after the last tab is a cell too, even when it is empty.
    cells.push_back(line.substr(start));
    rows.push_back(cells);
  }
  return rows;
}

TEST(QorusersNames, LocalPartsSpellEveryLetterInAscii) {
  // The table mixes letters that become two, such as ö to oe and ß to ss, with letters that just
  // lose their accent, such as é and ñ. Plain "Becker" checks that ASCII passes unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"Fran\u00E7ois", "francois"}, {"\u00C7elik", "celik"},   {"Jos\u00E9", "jose"},
      {"S\u00F8ren", "soeren"},      {"\u00D8ystein", "oeystein"}, {"\u00C5sa", "aasa"},
      {"M\u00E4rta", "maerta"},      {"Bj\u00F6rn", "bjoern"},  {"J\u00FCrgen", "juergen"},
      {"Wei\u00DF", "weiss"},        {"N\u00FA\u00F1ez", "nunez"}, {"Zo\u00EB", "zoe"},
      {"Lef\u00E8vre", "lefevre"},   {"Becker", "becker"}};
  for (const auto& [name, local] : cases) EXPECT_EQ(AsciiLower(name), local) << name;
}

TEST(QorusersNames, GeneratedAddressesKeepEveryLetter) {
  ScratchDir t;
  const std::string dir = t.File("gw");
  // With 30 first and 40 last names, about 17 of 300 users can be expected to carry one of the two
  // names looked for.
  ASSERT_EQ(Generate(dir, 300, 2).code, 0);
  int checked = 0;
  for (const std::vector<std::string>& row : Rows(List(dir).output)) {
    ASSERT_GE(row.size(), 5u);
    if (row[1] == "Fran\u00E7ois" || row[2] == "\u00C7elik") {
      // Compares the start alone, because a repeated name has its user number before the "@".
      EXPECT_EQ(row[4].rfind(AsciiLower(row[1]) + "." + AsciiLower(row[2]), 0), 0u) << row[4];
      // Tests against fixed spellings as well, since the line above would also pass if AsciiLower
      // lost a letter both here and in Generate.
      EXPECT_TRUE(row[4].find("francois") != std::string::npos || row[4].find("celik") != std::string::npos)
          << row[4];
      ++checked;
    }
  }
  // Without this the test would pass even if no row had matched.
  EXPECT_GT(checked, 0);
}

TEST(QorUsers, GenerateWritesRecordsTheCoreReadsBack) {
  ScratchDir t;
  const std::string dir = t.File("gw");
  Outcome o = Generate(dir, 1000, 20);
  ASSERT_EQ(o.code, 0) << o.error;

  auto rows = Rows(List(dir).output);
  ASSERT_EQ(rows.size(), 1000u);
  EXPECT_EQ(rows[0][0], "1");
  EXPECT_EQ(rows[999][0], "1000");

  // Through the core's own file layer: every user points at addresses it owns,
  // its group exists, and the switches take the generated range of values.
  core::GatewayState state;
  state.GatewayDir = dir;
  core::UserDirectory& d = state.Users;
  d.GroupFile.Reset();
  // Twenty groups and the default group in record 0.
  EXPECT_EQ(d.GroupFile.Size(), 21);
  d.GroupFile.Close();
  d.UserFile.Reset();
  d.GatewayAddressFile.Reset();
  d.InternetAddressFile.Reset();
  // A thousand users and record 0.
  EXPECT_EQ(d.UserFile.Size(), 1001);
  bool sawInactive = false, sawInherited = false, sawHidden = false, sawNational = false;
  bool sawSignature = false;
  for (std::int32_t n = 1; n <= 1000; ++n) {
    core::UserRecord u;
    d.UserFile.Seek(n);
    ASSERT_EQ(d.UserFile.Read(u), 0);
    EXPECT_EQ(u.Id(), n);
    EXPECT_GE(u.GroupNo(), 0);
    EXPECT_LE(u.GroupNo(), 20);
    core::AddressRecord g, i;
    d.GatewayAddressFile.Seek(u.PrimaryGatewayAddress());
    ASSERT_EQ(d.GatewayAddressFile.Read(g), 0);
    d.InternetAddressFile.Seek(u.PrimaryInternetAddress());
    ASSERT_EQ(d.InternetAddressFile.Read(i), 0);
    // Reading the owner back shows that the link holds in both directions: the user names the
    // address, and the address names the user.
    EXPECT_EQ(g.Owner(), n);
    EXPECT_EQ(i.Owner(), n);
    EXPECT_TRUE(IsGatewayAddress(g.Address())) << g.Address();
    EXPECT_NE(i.Address().find("@example.test"), std::string::npos);
    sawInactive |= u.GatewayActive() == 0;
    // The two inherited values have to occur together in one record, as InitUserRecord leaves
    // them.
    sawInherited |= u.GatewayActive() == 255 && u.WebVisible() == -1;
    sawHidden |= u.WebVisible() == 0;
    // A byte of 128 or more is an accented letter that came through the conversion from UTF-8.
    for (char c : u.FirstName() + u.LastName()) sawNational |= static_cast<unsigned char>(c) >= 128;
    std::string sig = u.SignatureFile();
    // Every 25th user has a signature, so 40 of the 1000 go through this branch.
    if (sig != "None") {
      sawSignature = true;
      EXPECT_TRUE(fs::Exists(fs::NativePath(fs::Join(dir, sig)))) << sig;
    }
  }
  d.UserFile.Close();
  d.GatewayAddressFile.Close();
  d.InternetAddressFile.Close();
  // The seed is fixed, so these flags come out the same on each run, and a rare kind of user
  // cannot be missing by chance.
  EXPECT_TRUE(sawInactive && sawInherited && sawHidden && sawNational && sawSignature);
}

TEST(QorUsers, SameArgumentsSameBytesAndNeverOverAnExistingDirectory) {
  ScratchDir t;
  ASSERT_EQ(Generate(t.File("a"), 120, 4).code, 0);
  ASSERT_EQ(Generate(t.File("b"), 120, 4).code, 0);
  // EXPECT_TRUE on the comparison keeps the binary contents out of the failure message.
  for (const char* f : {"GATES/PRIV.DB", "GATES/GROUP.DB", "GATES/PRIV.INT", "GATES/PRIV.QOR"})
    EXPECT_TRUE(ReadText(t.File("a/") + f) == ReadText(t.File("b/") + f)) << f;
  std::string before = ReadText(t.File("a/GATES/PRIV.DB"));
  // Other numbers than before, so that a directory written over would differ from the bytes saved
  // above.
  Outcome again = Generate(t.File("a"), 5, 1);
  EXPECT_EQ(again.code, 1);
  EXPECT_NE(again.error.find("PRIV.DB"), std::string::npos);
  EXPECT_TRUE(ReadText(t.File("a/GATES/PRIV.DB")) == before);
}

TEST(QorUsers, AddedUserShowsInTheListWithItsPrimaryAddresses) {
  ScratchDir t;
  const std::string dir = t.File("gw");
  ASSERT_EQ(Generate(dir, 10, 2).code, 0);
  NewUser u;
  u.first = "Anna";
  u.last = "Bérg";
  // The kinds alternate and an Internet address comes first, so the test shows that the primary is
  // chosen for each kind by itself and not by its place in the whole list.
  u.addresses = {"anna@example.test", "Berg Anna @ HQ", "a.berg@example.test", "Anna B @ SALES"};
  u.group = 2;
  u.webPassword = "secret";
  Outcome o = Add(dir, u);
  ASSERT_EQ(o.code, 0) << o.error;
  EXPECT_EQ(o.output, "11\n");
  auto rows = Rows(List(dir).output);
  ASSERT_EQ(rows.size(), 11u);
  // The gateway address stands before the Internet address in a row, whichever was given first.
  // The second address of each kind does not appear.
  EXPECT_EQ(rows.back(), (std::vector<std::string>{"11", "Anna", "Bérg", "Berg Anna @ HQ",
                                                    "anna@example.test", "2"}));

  u.group = 7;   // no such group
  Outcome bad = Add(dir, u);
  EXPECT_EQ(bad.code, 1);
  // Still 11 users: the refused call left no record behind.
  EXPECT_EQ(Rows(List(dir).output).size(), 11u);
}

// A user, group or address file cut inside a record (or emptied) is
// refused with its name, and every file of the directory stays as it was.
TEST(QorUsers, AddRefusesADamagedDirectoryAndWritesNothing) {
  struct Case {
    const char* file;
    std::size_t cut;   // bytes off the end; 0 empties the file
  } cases[] = {{"PRIV.DB", 2}, {"GROUP.DB", 5}, {"PRIV.QOR", 52}, {"PRIV.INT", 1}, {"PRIV.DB", 0}};
  const char* files[] = {"GATES/PRIV.DB", "GATES/GROUP.DB", "GATES/PRIV.INT", "GATES/PRIV.QOR"};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " less " + std::to_string(c.cut));
    // Each case gets a new directory, so that the damage of one does not carry over into the next.
    ScratchDir t;
    const std::string dir = t.File("gw");
    ASSERT_EQ(Generate(dir, 5, 2).code, 0);
    const std::string path = dir + "/GATES/" + c.file;
    const std::string whole = ReadText(path);
    core::testing::WriteText(path, c.cut == 0 ? std::string() : whole.substr(0, whole.size() - c.cut));
    std::vector<std::string> before;
    // Taken after the cut, because the damaged file has to stay as it is too. All four files are
    // compared, since an add could have written an address before it met the damage.
    for (const char* f : files) before.push_back(ReadText(dir + "/" + f));

    NewUser u;
    u.first = "New";
    u.last = "User";
    u.addresses = {"New User @ HQ", "new@example.test"};
    // The group is left at 0, so a missing group is not what causes the refusal.
    Outcome o = Add(dir, u);
    EXPECT_EQ(o.code, 1);
    EXPECT_NE(o.error.find(std::string(c.file) + " is damaged"), std::string::npos) << o.error;
    for (std::size_t i = 0; i < std::size(files); ++i) EXPECT_TRUE(ReadText(dir + "/" + files[i]) == before[i]) << files[i];
    // Check must name the file in the same words as Add.
    Outcome check = Check(dir);
    EXPECT_EQ(check.code, 1);
    EXPECT_NE(check.output.find(std::string(c.file) + " is damaged"), std::string::npos);
  }
}

TEST(QorUsers, CheckIsCleanOnASoundDirectoryAndNamesEachFault) {
  ScratchDir t;
  const std::string dir = t.File("gw");
  ASSERT_EQ(Generate(dir, 20, 3).code, 0);
  NewUser u;
  u.first = "Anna";
  u.last = "Berg";
  u.addresses = {"Berg Anna @ HQ", "anna@example.test"};
  ASSERT_EQ(Add(dir, u).code, 0);
  Outcome clean = Check(dir);
  EXPECT_EQ(clean.code, 0);
  EXPECT_EQ(clean.output, "");

  // An address owned by the next free number: the next new user would get it.
  std::string qor = ReadText(dir + "/GATES/PRIV.QOR");
  core::AddressRecord a;
  // Users 1 to 20 were generated and Anna is 21, which makes 22 the next number.
  a.SetOwner(22);
  a.SetAddress("victim@x.test");
  // The record is appended as raw bytes, past the core's save. The file holds record 0 and 21
  // addresses, so this one becomes record 22, the number in the expected message.
  qor.append(reinterpret_cast<const char*>(a.Data()), a.Size());
  core::testing::WriteText(dir + "/GATES/PRIV.QOR", qor);
  Outcome fault = Check(dir);
  EXPECT_EQ(fault.code, 1);
  // Comparing the whole output also shows that no second fault is reported.
  EXPECT_EQ(fault.output, "PRIV.QOR record 22: owner 22 does not exist\n");
}

// Eight programs adding at once: every user and every address once.
TEST(QorUsers, EightParallelAddsCrossNothing) {
  ScratchDir t;
  const std::string dir = t.File("gw");
  ASSERT_EQ(Generate(dir, 10, 2).code, 0);
  // Separate processes are started from the built program, so the lock is tested between programs
  // and not just between calls in one.
  std::string bin = platform::kernel::GetEnv("QOR_BIN_DIR").value_or("build/bin") + "/qorusers";
  constexpr int kWriters = 8;
  std::vector<int> pids;
  for (int i = 0; i < kWriters; ++i) {
    const std::string n = std::to_string(i);
    // setsid: each writer in a process group of its own.
    pids.push_back(platform::kernel::StartProcess(
        {"setsid", bin, "add", dir, "--first", "P" + n, "--last", "Writer", "--address", "Writer P" + n + " @ HQ",
         "--address", "p" + n + "@example.test", "--address", "p" + n + ".second@example.test"}));
    // The writers are started without waiting in between, so that their saves can overlap.
    ASSERT_GT(pids.back(), 0);
  }
  for (int pid : pids) {
    int code = -1;
    // A writer stuck on the lock is ended after a minute, so the test fails instead of hanging.
    if (!platform::kernel::WaitProcess(pid, 60000, &code)) {
      platform::kernel::KillProcess(pid);
      ADD_FAILURE() << "a writer did not end";
    }
    EXPECT_EQ(code, 0);
  }
  auto rows = Rows(List(dir).output);
  ASSERT_EQ(rows.size(), 10u + kWriters);
  std::set<std::string> numbers, gateway, internet;
  for (const auto& r : rows) {
    numbers.insert(r[0]);
    gateway.insert(r[3]);
    internet.insert(r[4]);
    if (r[2] == "Writer") {
      // The name and both addresses carry the writer's digit, so a primary number pointing at
      // another writer's address shows up here.
      EXPECT_EQ(r[3], "Writer " + r[1] + " @ HQ");
      // Turns "P3" into "p3", the spelling used in the addresses.
      EXPECT_EQ(r[4], std::string(1, 'p') + r[1].substr(1) + "@example.test");
    }
  }
  EXPECT_EQ(numbers.size(), rows.size());
  EXPECT_EQ(gateway.size(), rows.size());
  EXPECT_EQ(internet.size(), rows.size());
  // Counts the second addresses, which the list does not show: record 0, ten generated ones and
  // two for each of the eight writers make 27 records.
  EXPECT_EQ(ReadText(dir + "/GATES/PRIV.INT").size(), (1 + 10 + 2 * kWriters) * core::AddressRecord::kSize);
  EXPECT_EQ(Check(dir).output, "");
}

TEST(QorUsers, ProgramExitCodes) {
  ScratchDir t;
  std::string bin = platform::kernel::GetEnv("QOR_BIN_DIR").value_or("build/bin") + "/qorusers";
  // The cases share one directory and depend on their order. The usage errors must leave "x"
  // uncreated so that the first full gen succeeds; the gen after it must then fail, and add, list
  // and check use what the first one made.
  struct Case {
    std::vector<std::string> args;
    int code;
  } cases[] = {
      {{}, 2},
      {{"gen", t.File("x")}, 2},                       // no --users
      {{"gen", t.File("x"), "--users", "ten"}, 2},
      {{"frob", t.File("x")}, 2},
      {{"add", t.File("x"), "--first", "A"}, 2},        // no last name, no address
      {{"list", t.File("missing")}, 1},
      {{"gen", t.File("x"), "--users", "3", "--groups", "1"}, 0},
      {{"gen", t.File("x"), "--users", "3"}, 1},        // already there
      {{"add", t.File("x"), "--first", "A", "--last", "B", "--address", "a@b.test"}, 0},
      {{"list", t.File("x")}, 0},
      {{"check", t.File("x")}, 0},
      {{"check", t.File("missing")}, 1},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv{bin};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto r = platform::kernel::RunProcess(argv, 30000);
    // Separates a program that could not be started from one that ended with the wrong code.
    ASSERT_TRUE(r.started);
    std::string joined;
    // The arguments are joined to show which case failed.
    for (const auto& a : c.args) joined += a + " ";
    EXPECT_EQ(r.exitCode, c.code) << joined;
  }
}

}  // namespace
}  // namespace qor::tools::qorusers
