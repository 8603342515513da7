/*
 * Tests the editing of the access lists in memory and their way through real files in a test
 * gateway's directory. The editing tests fill the public lists directly or through the Add
 * methods. The file test loads once and saves the same object three times with changed switches,
 * so each step starts from the files the previous one left.
 */
#include "admin/setup/channels/access_lists.h"

#include <gtest/gtest.h>

#include "core/testing/core_gateway.h"
#include "core/testing/test_ui.h"

namespace qor::admin::setup::channels {
namespace {

using core::testing::CoreGateway;
using core::testing::TestUi;

TEST(SetupFiltering, DeletingAnAddressKeepsTheOneWithTheSameDigits) {
  AccessLists l;
  l.domainIpLines = {"DOM 10.0.0.12 10.0.0.1"};
  l.SelectDomainIp(0);
  l.DeleteDomainIpAddress(1);
  EXPECT_EQ(l.domainIpLines[0], "DOM 10.0.0.12");
  EXPECT_EQ(l.AddressesOfSelected(), std::vector<std::string>{"10.0.0.12"});
}

TEST(SetupFiltering, EntriesAreNormalised) {
  TestUi ui;
  AccessLists l;
  EXPECT_TRUE(l.AddIp("192.168.1. *"));
  // Blanks alone normalise to nothing, so the entry is refused without a message box.
  EXPECT_FALSE(l.AddIp("   "));
  EXPECT_TRUE(l.AddDomain("Example.COM"));
  EXPECT_TRUE(l.AddDomain("m\x81nchen.de"));   // 850 u-umlaut folds to its capital
  EXPECT_EQ(l.ips, std::vector<std::string>{"192.168.1.*"});
  EXPECT_EQ(l.domains, (std::vector<std::string>{"Example.COM", "m\x9anchen.de"}));
  EXPECT_TRUE(l.AddDomainIpDomain("Branch.Example"));
  // The blank inside the address has to go, or the line would later split it into two addresses.
  EXPECT_TRUE(l.AddDomainIpAddress("10.0.0. 1"));
  EXPECT_EQ(l.domainIpLines, std::vector<std::string>{"Branch.Example 10.0.0.1"});
}

TEST(SetupFiltering, LinesTheServerCannotReadWholeAreRefused) {
  TestUi ui;
  AccessLists l;
  // The expected box is announced before the call that shows it; the text is a part of its
  // message.
  ui->Expect("IP address", platform::ui::kIdOk);
  EXPECT_FALSE(l.AddIp(std::string(80, '1')));
  EXPECT_TRUE(l.AddIp(std::string(79, '1')));
  EXPECT_TRUE(l.AddDomainIpDomain(std::string(70, 'd')));
  ui->Expect("domain line", platform::ui::kIdOk);
  EXPECT_FALSE(l.AddDomainIpAddress("10.0.0.10"));   // the line would be 80 long
  EXPECT_TRUE(l.AddDomainIpAddress("10.0.0.1"));   // 79 fit
  EXPECT_EQ(l.domainIpLines[0], std::string(70, 'd') + " 10.0.0.1");
}

TEST(SetupFiltering, OneFileOfEachPairAndUncheckedRemovesTheFilter) {
  TestUi ui;
  CoreGateway gw;
  gw.Write("CH/IP.YES", "127.0.0.1\r\n");
  // Both files of the pair exist here, which Save does not leave behind; Load has to prefer IP.YES
  // and Save has to remove this one.
  gw.Write("CH/IP.NO", "10.*\r\n");
  gw.Write("CH/DOMAIN.NO", "spam.example\r\n\r\n  \r\n");
  gw.Write("CH/DOMAIN.IP", "a.example 1.2.3.4   \r\n\r\nb.example\r\n");
  AccessLists l;
  l.Load(gw.State(), gw.File("CH"));
  EXPECT_TRUE(l.ipOn);
  EXPECT_TRUE(l.ipAccept);
  EXPECT_EQ(l.ips, std::vector<std::string>{"127.0.0.1"});
  EXPECT_TRUE(l.domainOn);
  EXPECT_FALSE(l.domainAccept);
  EXPECT_EQ(l.domains, std::vector<std::string>{"spam.example"});
  EXPECT_EQ(l.DomainIpDomains(), (std::vector<std::string>{"a.example", "b.example"}));
  EXPECT_EQ(l.selectedDomainIp, 0);

  // The entry stays in the list, so the switch alone must be what removes DOMAIN.NO.
  l.domainOn = false;
  ASSERT_EQ(l.Save(gw.File("CH")), 0);
  EXPECT_EQ(gw.Read("CH/IP.YES"), "127.0.0.1\r\n");
  EXPECT_FALSE(gw.Exists("CH/IP.NO"));
  EXPECT_FALSE(gw.Exists("CH/DOMAIN.NO"));
  // A domain without addresses is written back: the server refuses it.
  EXPECT_EQ(gw.Read("CH/DOMAIN.IP"), "a.example 1.2.3.4\r\nb.example\r\n");

  // Turning the choice round moves the same list to the other file name.
  l.ipAccept = false;
  ASSERT_EQ(l.Save(gw.File("CH")), 0);
  EXPECT_FALSE(gw.Exists("CH/IP.YES"));
  EXPECT_EQ(gw.Read("CH/IP.NO"), "127.0.0.1\r\n");

  l.ips.clear();   // checked with an empty list: no IP filter
  l.domainIpLines.clear();
  ASSERT_EQ(l.Save(gw.File("CH")), 0);
  EXPECT_FALSE(gw.Exists("CH/IP.NO"));
  EXPECT_FALSE(gw.Exists("CH/DOMAIN.IP"));
}

}  // namespace
}  // namespace qor::admin::setup::channels
