// The GroupWise, MS Exchange and MS Mail requests and their answers.
#include "admin/dirsync/requests.h"

#include <gtest/gtest.h>

#include "admin/dirsync/dirsync.h"
#include "admin/dirsync/testing/answers.h"
#include "admin/dirsync/testing/sync_gateway.h"
#include "platform/fs/fs.h"

namespace qor::admin::dirsync {
namespace {

namespace fs = platform::fs;
using testing::SyncGateway;
using tests::dirsync::Answer;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(GroupWise, TheRequestAsksForTheDirectoryInTheDefaultVersion) {
  SyncGateway gw;
  gw.StandIn(kGroupWise).SetAnswer(Answer::kSilent);
  gw.Run(kGroupWise, true, true, 2);
  auto requests = fs::FindFiles(gw.File("GWAPI/API_IN"), "QOR?????.API");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(gw.Read("GWAPI/API_IN/" + requests[0].name),
            "WPC-API= 1.1;\r\nMSG-TYPE= Admin;\r\n-GET-DIRECTORY-\r\n-END-\r\n");
}

TEST(GroupWise, AnswersOfAnotherTypeStayInTheFolder) {
  SyncGateway gw;
  gw.Write("GWAPI/API_OUT/STATUS.001", "WPC-API= 1.1;\r\nMSG-TYPE= Status;\r\n-END-\r\n");
  gw.StandIn(kGroupWise).SetText(testing::AnswerFor(kGroupWise, {{"Eva", "Berg", ""}}));
  gw.Run(kGroupWise);
  EXPECT_EQ(gw.Users().size(), 1u) << gw.Log();
  EXPECT_TRUE(gw.Exists("GWAPI/API_OUT/STATUS.001"));
  EXPECT_FALSE(gw.Exists("GWAPI/API_OUT/ANSWER.001"));
  // The settings block used for the conversion is left beside the list.
  EXPECT_TRUE(gw.Exists("GROUPWISE/QORNGW.INI"));
}

struct GwCase {
  const char* name;
  const char* ngw;      // QORNGW.INI
  bool extra;           // EXTRAQORADDRESS=
  // The whole list as text, so the order of the lines and the empty line after each entry are
  // checked too.
  const char* expected;
};

class GroupWiseAnswer : public ::testing::TestWithParam<GwCase> {};

// Three users of post office GWPO, each for one branch: Eva is visible to the system, Jon only to
// his post office, and Ann belongs to another domain, has no Visibility line and carries a QOR
// alias.
constexpr const char* kGwAnswer =
    "MSG-TYPE= Admin;\r\n"
    "DS-User=\r\n Operation= List;\r\n Domain= ACME;\r\n Post-Office= GWPO;\r\n Object= eva;\r\n"
    " Last-Name= Berg;\r\n First-Name= Eva;\r\n Visibility= System;\r\n"
    "DS-User=\r\n Domain= ACME;\r\n Post-Office= GWPO;\r\n Object= jon;\r\n Last-Name= Moe;\r\n First-Name= Jon;\r\n"
    " Visibility= PostOffice;\r\n"
    "DS-User=\r\n Domain= OTHER;\r\n Post-Office= GWPO;\r\n Object= ann;\r\n Last-Name= Lee;\r\n First-Name= Ann;\r\n"
    " GW-Alias= X=QOR;\r\n Alias= Ann Lee@GWPO;\r\n";

TEST_P(GroupWiseAnswer, WritesTheVisibleUsersOfTheGatesPostOffices) {
  const GwCase& c = GetParam();
  SyncGateway gw;
  // Set on the run directly, because the conversion is called without a request and reads the flag
  // from there.
  gw.Sync().module.extraQorAddress = c.extra;
  bool listed = false;
  auto lines = ConvertGroupWiseAnswer(gw.Sync(), SplitListLines(kGwAnswer), SplitListLines(c.ngw), listed);
  EXPECT_TRUE(listed);
  EXPECT_EQ(JoinListLines(lines), c.expected);
}

// Jon appears only where the filter names PostOffice. The dotted gate ACME.GWPO drops Ann, whose
// domain is OTHER. The extra address gives Eva two QOR lines but leaves Ann with her alias alone.
// In OwnDomainOnly the DOMAIN= line by itself filters nothing, so Ann is still listed: domains are
// compared for a plain gate only when domainInAddress is set.
INSTANTIATE_TEST_SUITE_P(
    Cases, GroupWiseAnswer,
    ::testing::Values(
        GwCase{"PostOffice", "GATENAME=GWPO {acme.com}\r\n", false,
               "QOR: eva @ GWPO\r\nFirstName: Eva\r\nLastName: Berg\r\n\r\n"
               "QOR: Ann Lee@GWPO\r\nGroupWiseName: ann @ GWPO\r\nFirstName: Ann\r\nLastName: Lee\r\n\r\n"},
        GwCase{"AllVisible", "GATENAME=GWPO\r\nVisibility=PostOffice System\r\n", false,
               "QOR: eva @ GWPO\r\nFirstName: Eva\r\nLastName: Berg\r\n\r\n"
               "QOR: jon @ GWPO\r\nFirstName: Jon\r\nLastName: Moe\r\n\r\n"
               "QOR: Ann Lee@GWPO\r\nGroupWiseName: ann @ GWPO\r\nFirstName: Ann\r\nLastName: Lee\r\n\r\n"},
        GwCase{"DomainAndPostOffice", "GATENAME=ACME.GWPO\r\n", false,
               "QOR: eva @ ACME.GWPO\r\nFirstName: Eva\r\nLastName: Berg\r\n\r\n"},
        GwCase{"ExtraAddress", "GATENAME=GWPO\r\n", true,
               "QOR: eva @ GWPO\r\nQOR: eva @ ACME.GWPO\r\nFirstName: Eva\r\nLastName: Berg\r\n\r\n"
               "QOR: Ann Lee@GWPO\r\nGroupWiseName: ann @ GWPO\r\nFirstName: Ann\r\nLastName: Lee\r\n\r\n"},
        GwCase{"OwnDomainOnly", "DOMAIN=acme\r\nGATENAME=GWPO\r\n", false,
               "QOR: eva @ GWPO\r\nFirstName: Eva\r\nLastName: Berg\r\n\r\n"
               "QOR: Ann Lee@GWPO\r\nGroupWiseName: ann @ GWPO\r\nFirstName: Ann\r\nLastName: Lee\r\n\r\n"}),
    [](const auto& p) { return std::string(p.param.name); });

struct CsvCase {
  const char* line;
  std::vector<std::string> fields;
};

class Csv : public ::testing::TestWithParam<CsvCase> {};

TEST_P(Csv, SplitsFields) { EXPECT_EQ(SplitCsvLine(GetParam().line), GetParam().fields); }

// The cases cover an empty field between commas, a comma inside quotes, doubled quotes inside a
// field, and fields that consist of one quote or of nothing.
INSTANTIATE_TEST_SUITE_P(Lines, Csv,
                         ::testing::Values(CsvCase{"a,b,,c", {"a", "b", "", "c"}},
                                           CsvCase{"\"Berg, Eva\",x", {"Berg, Eva", "x"}},
                                           CsvCase{"\"Eva \"\"Evi\"\" Berg\",x", {"Eva \"Evi\" Berg", "x"}},
                                           CsvCase{"\"\"\"\",\"\"", {"\"", ""}}));

// Only the first row is taken: the second has an office that is no gate, and the third has no QOR
// address at all.
TEST(Exchange, GatewayAndSmtpAddressesOfTheGatesPostOffices) {
  SyncGateway gw;
  // Eva's name columns are empty, so her names have to come from the display name, and her two
  // SMTP addresses stand on either side of the QOR one.
  gw.StandIn(kExchange).SetText(
      "Obj-Container,E-mail addresses,First name,Last name,Display name,Directory name\r\n"
      "Sales,\"SMTP:eva@acme.com%QOR:Eva Berg@EXPO%SMTP:berg@acme.com\",,,\"Berg, Eva\",eva\r\n"
      "Sales,\"SMTP:jon@acme.com%QOR:Jon Moe@ELSEWHERE\",Jon,Moe,Jon Moe,jon\r\n"
      "Sales,\"SMTP:ann@acme.com\",Ann,Lee,Ann Lee,ann\r\n");
  // Last name is word 1 and first name word 2, which with the comma in "Berg, Eva" yields Berg and
  // Eva.
  gw.Settings(testing::SettingsText("SYNCADMIN=\r\n", "LASTNAME=1\r\nFIRSTNAME=2\r\n"));
  gw.Run(kExchange);
  // After the run the list is read under DIR_SYNC.TXT, no longer as DIR_SYNC.NEW.
  EXPECT_EQ(gw.Read("EXCHANGE/DIR_SYNC.TXT"),
            "QOR: Eva Berg@EXPO\r\nINT: eva@acme.com\r\nINT: berg@acme.com\r\nFirstName: Eva\r\nLastName: Berg\r\n"
            "Organization: Sales\r\n\r\n");
  // Without REMOTEUSERS=ON the request is EXPORTM.TXT; that it is gone shows that it was taken.
  EXPECT_TRUE(gw.Exists("EXCHANGE/OUT") && !gw.Exists("EXCHANGE/OUT/EXPORTM.TXT"));
  EXPECT_FALSE(gw.Exists("EXCHANGE/EXPORT.OUT"));
  EXPECT_EQ(gw.Users(), (std::vector<std::string>{"Eva Berg <Eva Berg@EXPO> eva@acme.com berg@acme.com"}));
}

TEST(Exchange, AnotherPrimaryRuleTakesNoSmtpAddress) {
  SyncGateway gw;
  // This export has neither a container nor a display name column, so it also covers absent
  // columns.
  gw.StandIn(kExchange).SetText("E-mail addresses,First name,Last name\r\n\"SMTP:eva@acme.com%QOR:Eva Berg@EXPO\",Eva,Berg\r\n");
  std::string settings = testing::SettingsText();
  const std::string section = "[EXCHANGE]\r\n";
  // Inserted directly under the section's heading, because the settings are read only up to the
  // first empty line.
  settings.insert(settings.find(section) + section.size(), "REMOTEUSERS=ON\r\nPRIMARYINTERNETNAME=F.LASTNAME\r\n");
  gw.Settings(settings);
  gw.Run(kExchange);
  EXPECT_FALSE(Has(gw.Read("EXCHANGE/DIR_SYNC.TXT"), "INT:"));
  // The Internet address is formed by the rule from the name, e.berg for F.LASTNAME, and not taken
  // from the export's SMTP address.
  EXPECT_EQ(gw.Users(), (std::vector<std::string>{"Eva Berg <Eva Berg@EXPO> e.berg@acme.com"})) << gw.Log();
}

struct SplitCase {
  const char* display;
  const char* firstRule;
  const char* lastRule;
  const char* first;
  const char* last;
};

class DisplayName : public ::testing::TestWithParam<SplitCase> {};

TEST_P(DisplayName, SplitsByTheRules) {
  const SplitCase& c = GetParam();
  // The null run is allowed: it only turns off the logging.
  SplitName n = SplitDisplayName(nullptr, c.display, c.firstRule, c.lastRule);
  EXPECT_EQ(n.firstName, c.first) << c.display;
  EXPECT_EQ(n.lastName, c.last) << c.display;
}

// "Eva K. Berg" with rules 1 and 2 shows that the initial is taken out before the last name is
// counted: word 2 is then Berg. "Berg Eva" with rule 5 takes the first name from the end. An empty
// rule gives an empty name, and the rule "X" gives the name X.
INSTANTIATE_TEST_SUITE_P(Rules, DisplayName,
                         ::testing::Values(SplitCase{"Berg, Eva", "2", "1", "Eva", "Berg"},
                                           SplitCase{"Eva K. Berg", "1", "2", "Eva K", "Berg"},
                                           SplitCase{"Eva K Berg Lund Moe", "1", "2", "Eva K", "Berg Lund Moe"},
                                           SplitCase{"Eva Berg", "1", "2", "Eva", "Berg"},
                                           SplitCase{"Berg Eva", "5", "1", "Eva", "Berg"},
                                           SplitCase{"Eva (Sales) Berg", "1", "3", "Eva", "Berg"},
                                           SplitCase{"Eva Berg", "", "X", "", "X"},
                                           SplitCase{"A B C D E F G", "1", "4", "A B", "E F G"}));

// Entry a is the same in both lists and drops out, b has changed and is both deleted and added, c
// is gone and d is new.
TEST(MsMail, RelayTextHoldsNewAndChangedEntriesAndDeletions) {
  const std::string fresh = "QOR: a@PO\r\nFirstName: A\r\n\r\nQOR: b@PO\r\nFirstName: B2\r\n\r\nQOR: d@PO\r\n\r\n";
  const std::string old = "QOR: a@PO\r\nFirstName: A\r\n\r\nQOR: b@PO\r\nFirstName: B\r\n\r\nQOR: c@PO\r\n\r\n";
  // The deletion of c stands before that of b although b comes first in the old list, because each
  // deletion is put in front of the ones before it.
  EXPECT_EQ(RelayDifference(fresh, old),
            "Delete: c@PO\r\n\r\nDelete: b@PO\r\nFirstName: B\r\n\r\n"
            "QOR: b@PO\r\nFirstName: B2\r\n\r\nQOR: d@PO\r\n\r\n");
}

TEST(MsMail, RelayedChangesGoIntoTheUpdateMailAndTheNewRelayListIsKept) {
  SyncGateway gw;
  std::string settings = testing::SettingsText("SYNCADMIN=\r\n");
  // Relaying has to be switched on here; otherwise the run returns before it looks at the relay
  // lists.
  settings.insert(settings.find("[SMTP]"), "[Relay]\r\nDIRRELAY=ON\r\n\r\n");
  gw.Settings(settings);
  gw.Write("MSMAIL/SMTP.TXT", "QOR: c@PO\r\n\r\n");
  // Text already waiting to be relayed, with its 900 prefix in place.
  gw.Write("SMTP/DIRRELAY.TXT", "900 QOR: relayed@PO\r\n");
  auto& standIn = gw.StandIn(kMsMail);
  standIn.SetText(testing::ListFor(kMsMail, {{"Eva", "Berg", ""}}));
  standIn.SetRelayList("QOR: d@PO\r\n\r\n");
  gw.Run(kMsMail);
  std::string all;
  for (const auto& msg : gw.Messages())
    for (const auto& line : msg) all += line + "\n";
  // The order matters: deletions, then new entries, then the waiting text, each line with the
  // prefix 900.
  EXPECT_TRUE(Has(all, "301 Directory update from MSMAIL\n900 Delete: c@PO\n900 \n900 QOR: d@PO\n900 \n"
                       "900 QOR: relayed@PO\n"))
      << all << gw.Log();
  // The new list has taken the old one's place, so the next run compares against it.
  EXPECT_EQ(gw.Read("MSMAIL/SMTP.TXT"), "QOR: d@PO\r\n\r\n");
  EXPECT_FALSE(gw.Exists("MSMAIL/SMTP.NEW"));
  EXPECT_FALSE(gw.Exists("SMTP/DIRRELAY.TXT"));
}

}  // namespace
}  // namespace qor::admin::dirsync
