// Administrator mail on a copy of the fixture: addresses into gateway
// notation, the message and its files in GATES\FILES, and nothing queued
// when an address is bad, no module takes it or an attachment fails.
#include "admin/console/admin_mail.h"

#include <gtest/gtest.h>

#include "admin/console/testing/admin_gateway.h"
#include "core/io_error.h"
#include "core/testing/core_gateway.h"
#include "platform/fs/fs.h"

namespace qor::admin {
namespace {

using testing::AdminGateway;
namespace fs = platform::fs;
namespace ui = platform::ui;

// The fixture's settings with an MCI Mail gate and a post office that no
// module serves.
constexpr char kExtra[] = "\r\n[MCIMail]\r\nDir=MCI\r\nGateName=MCI\r\n\r\n[NoDir]\r\nGateName=NODIR\r\n";

struct Mailer : testing::StartedAdmin {
  Mailer() { gw.Write("QOR3.INI", gw.Read("QOR3.INI") + kExtra); }
  std::vector<std::string> Files(const std::string& dir) {
    std::vector<std::string> names;
    for (const fs::DirEntry& e : fs::FindFiles(gw.File(dir), "*"))
      if (!e.is_directory) names.push_back(e.name);
    return names;
  }
  std::string Attachment(const std::string& name, const std::string& text) {
    gw.Write(name, text);
    return gw.File(name);
  }
};

TEST(AdminMailAddress, IntoGatewayNotation) {
  Mailer m;
  struct Case {
    const char* typed;
    const char* result;
  };
  const Case cases[] = {
      {"jsmith", "-@MCI {Name:jsmith | EMS:MCI Mail | MBX:jsmith}"},
      {"EMS:COMPUSERVE(John Smith)(12345,678)", "-@MCI {Name:John Smith | EMS:EMS:COMPUSERVE | MBX:12345,678}"},
      {"ems: att (Ann Lee)(a1)(b2)", "-@MCI {Name:Ann Lee | EMS:ems: att  | MBX:a1|MBX:b2}"},
      {"FAX:x@y(Ann)", "-@MCI {Name:Ann | EMS:FAX:x@y}"},
      {"Paul Hansen @ HQ", "Paul Hansen @ HQ"},          // a post office of the gateway
      {"anna@sales", "anna@sales"},
      {"ann@example.org", "-@INTERNET {ann@example.org}"},
      {"SMTP:ann@example.org", "SMTP@INTERNET {ann@example.org}"},
      {"x@nodir", "x@nodir"},
  };
  for (const Case& c : cases) {
    std::string a = c.typed;
    EXPECT_TRUE(AddressToGatewayNotation(m.s.gateway, m.s.Records(), a)) << c.typed;
    EXPECT_EQ(a, c.result) << c.typed;
  }

  // UUCP stands in for an inactive SMTP channel; with neither, Internet
  // addresses fail.
  m.s.Records().ChannelSettings[0].Active = false;
  std::string a = "ann@example.org";
  ASSERT_TRUE(m.s.Records().UucpSettings.Active);
  EXPECT_TRUE(AddressToGatewayNotation(m.s.gateway, m.s.Records(), a));
  EXPECT_EQ(a, "-@UUCP {ann@example.org}");
  m.s.Records().UucpSettings.Active = false;
  a = "ann@example.org";
  m.boxes->Expect("Internet is not properly setup!", ui::kIdOk, "Error");
  EXPECT_FALSE(AddressToGatewayNotation(m.s.gateway, m.s.Records(), a));
  EXPECT_EQ(a, "ann@example.org");

  m.gw.Write("QOR3.INI", m.gw.Read("QOR3.INI").substr(0, m.gw.Read("QOR3.INI").find("[MCIMail]")));
  a = "jsmith";
  m.boxes->Expect("MCI Mail is not properly setup!", ui::kIdOk, "Error");
  EXPECT_FALSE(AddressToGatewayNotation(m.s.gateway, m.s.Records(), a));
}

TEST(AdminMailAddress, RecipientPartsAndSendState) {
  EXPECT_EQ(RecipientParts("a@x,, b@y , "), (std::vector<std::string>{"a@x", "b@y"}));
  EXPECT_TRUE(RecipientParts(" , ,").empty());
  EXPECT_TRUE(RecipientParts("").empty());
  EXPECT_FALSE(SendEnabled(""));
  EXPECT_FALSE(SendEnabled(" ,,"));
  EXPECT_TRUE(SendEnabled("a"));
}

TEST(AdminMailSend, MessageAttachmentsStatusAndIndexes) {
  Mailer m;
  AdminMail mail(m.s);
  m.gw.Write("MAIL/QOROLD.ATT", "left over");
  ASSERT_TRUE(mail.Begin());
  EXPECT_TRUE(m.Files("MAIL").empty());
  std::string error;
  ASSERT_TRUE(mail.Attach(m.Attachment("price list.txt", "prices\r\n"), &error)) << error;
  ASSERT_TRUE(mail.Attach(m.Attachment("logo.bin", std::string("\0\x01\xff", 3)), &error)) << error;
  ASSERT_EQ(mail.Attachments().size(), 2u);
  EXPECT_EQ(m.Files("MAIL").size(), 2u);

  ASSERT_EQ(mail.Send("ann@example.org,,Paul Hansen @ HQ", "Prices", {"Hello", "", "Bye"}), SendResult::kSent);
  const std::string name = mail.LastMessage();
  ASSERT_EQ(name.size(), 9u);
  const std::string a1 = mail.Attachments()[0].staged, a2 = mail.Attachments()[1].staged;
  EXPECT_EQ(m.gw.Read("GATES/FILES/" + name + "MSG"),
            "101 Administrator Gate @ HQ\r\n"
            "201 -@INTERNET {ann@example.org}\r\n"
            "201 Paul Hansen @ HQ\r\n"
            "301 Prices\r\n"
            "801 price list.txt\r\n802 " + a1 + "\r\n"
            "801 logo.bin\r\n802 " + a2 + "\r\n"
            "900 Hello\r\n900 \r\n900 Bye\r\n");
  EXPECT_EQ(core::testing::Words(m.gw.Read("GATES/FILES/" + name + "STA")), (std::vector<std::uint16_t>{0, 2}));
  EXPECT_EQ(m.gw.Read("GATES/FILES/" + a1), "prices\r\n");
  EXPECT_EQ(m.gw.Read("GATES/FILES/" + a2), std::string("\0\x01\xff", 3));
  EXPECT_EQ(core::testing::Words(m.gw.Read("SMTP/" + name + "IDX")), (std::vector<std::uint16_t>{2}));
  EXPECT_EQ(core::testing::Words(m.gw.Read("CCMAIL/" + name + "IDX")), (std::vector<std::uint16_t>{3}));

  // Sent again: a new message, its attachments under names of their own.
  mail.RemoveAttachment(1);
  ASSERT_EQ(mail.Send("ann@example.org", "", {}), SendResult::kSent);
  const std::string again = m.gw.Read("GATES/FILES/" + mail.LastMessage() + "MSG");
  EXPECT_NE(mail.LastMessage(), name);
  EXPECT_NE(again.find("\r\n802 QOR"), std::string::npos);
  EXPECT_EQ(again.find("802 " + a1), std::string::npos);
  EXPECT_EQ(again.substr(again.size() - 5), "900\r\n");   // an empty body
  EXPECT_EQ(m.gw.Read("GATES/FILES/" + a1), "prices\r\n");

  mail.NewMail();
  EXPECT_TRUE(mail.Attachments().empty());
  EXPECT_TRUE(m.Files("MAIL").empty());
}

TEST(AdminMailSend, NothingIsQueuedWhenAnyStepFails) {
  Mailer m;
  AdminMail mail(m.s);
  ASSERT_TRUE(mail.Begin());
  const auto before = m.Files("GATES/FILES");

  // The first of two addresses cannot be rewritten.
  m.s.Records().ChannelSettings[0].Active = false;
  m.s.Records().UucpSettings.Active = false;
  m.boxes->Expect("Internet is not properly setup!", ui::kIdOk, "Error");
  m.boxes->Expect("ann@example.org is not a proper address", ui::kIdOk, "Error");
  EXPECT_EQ(mail.Send("ann@example.org, Paul Hansen @ HQ", "s", {"b"}), SendResult::kBadAddress);
  EXPECT_EQ(m.Files("GATES/FILES"), before);
  m.s.Records().ChannelSettings[0].Active = true;

  EXPECT_EQ(mail.Send(" , ", "s", {}), SendResult::kNothingToSend);
  // No module serves NODIR: nothing is written, not even the attachment.
  std::string error;
  ASSERT_TRUE(mail.Attach(m.Attachment("a.txt", "a"), &error)) << error;
  EXPECT_EQ(mail.Send("x@nodir", "s", {}), SendResult::kNotRouted);
  EXPECT_EQ(m.Files("GATES/FILES"), before);

  // An attachment that cannot be copied: no message, no status file, and the
  // attachment already copied is gone again.
  ASSERT_TRUE(mail.Attach(m.Attachment("b.txt", "b"), &error)) << error;
  ASSERT_EQ(fs::Remove(m.gw.File("MAIL/" + mail.Attachments()[1].staged)), 0);
  EXPECT_THROW(mail.Send("ann@example.org", "s", {}), core::IoError);
  EXPECT_EQ(m.Files("GATES/FILES"), before);
  EXPECT_TRUE(m.Files("SMTP").empty());

  // A recipient no module takes is not counted as pending.
  mail.RemoveAttachment(1);
  ASSERT_EQ(mail.Send("x@nodir, ann@example.org", "s", {}), SendResult::kSent);
  EXPECT_EQ(core::testing::Words(m.gw.Read("GATES/FILES/" + mail.LastMessage() + "STA")),
            (std::vector<std::uint16_t>{0, 1}));
  EXPECT_EQ(core::testing::Words(m.gw.Read("SMTP/" + mail.LastMessage() + "IDX")), (std::vector<std::uint16_t>{3}));
}

}  // namespace
}  // namespace qor::admin
