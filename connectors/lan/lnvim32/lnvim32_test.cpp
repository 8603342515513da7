// The 32-bit Notes connector's logic on a connector directory with a Notes
// store beside it: settings, routing matches, mail both ways with the
// failures that must lose nothing, the directory exchange of both Notes
// connectors, and the key watch's wait.
#include "connectors/lan/lnvim32/lnvim32.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>

#include "connectors/lan/common/inbound_files.h"
#include "platform/clock/clock.h"
#include "platform/fs/fs.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/scratch_dir.h"
#include "platform/vim/store.h"
#include "transports/common/service.h"

namespace qor::connectors::lan {
namespace {

namespace fs = platform::fs;
namespace vim = platform::vim;
using platform::fs::testing::ScratchDir;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The first half loads a section without keys, so what comes back is the built-in defaults. The
// second half sets values that differ from them, with key names in mixed case.
TEST(Ln32Settings, DefaultsAndValues) {
  transports::ModuleSettings none;
  none.LoadText("[NOTES]\r\n", "NOTES");
  Ln32Settings d = ReadLn32Settings(none);
  EXPECT_EQ(d.dir, "\\QOR\\GATES\\NOTES\\IN\\");
  EXPECT_EQ(d.qor, "QOR.NSF");
  EXPECT_TRUE(d.receive);
  EXPECT_EQ(d.names, "NAMES.NSF");
  EXPECT_EQ(d.syncNames, "NAMES.NSF");
  EXPECT_EQ(d.rtfFile, "MSG.RTF");
  EXPECT_EQ(d.interval, 1);
  EXPECT_EQ(d.debugLevel, 1);

  transports::ModuleSettings some;
  // Dir appears twice to show which line wins, and PW has 40 characters to run past the limit of
  // 31. SYNCNAMES is left out on purpose, so that its fallback to the NAMES just read can be seen.
  some.LoadText("[NOTES]\r\nDir=/x\r\nDir=/second\r\nReceive=off\r\nNames=A.NSF,B.NSF\r\nRTFFile=\r\n"
                "PW=" + std::string(40, 'p') + "\r\nINT=0\r\nDebugLevel=3\r\n",
                "NOTES");
  Ln32Settings s = ReadLn32Settings(some);
  EXPECT_EQ(s.dir, "/x") << "the first line of a repeated key counts";
  EXPECT_FALSE(s.receive);
  EXPECT_EQ(s.syncNames, "A.NSF,B.NSF") << "SYNCNAMES defaults to NAMES";
  // A key that is present but empty gives an empty string, not the default. Later tests rely on an
  // empty rtfFile to switch the rich text file off.
  EXPECT_EQ(s.rtfFile, "");
  EXPECT_EQ(s.pw.size(), 31u);
  EXPECT_EQ(s.debugLevel, 3);
  // Zero and negative values both become 10 minutes; positive ones pass through unchanged.
  struct Case {
    int interval, minutes;
  } cases[] = {{0, 10}, {-5, 10}, {1, 1}, {30, 30}};
  for (const Case& c : cases) EXPECT_EQ(WaitMinutes(c.interval), c.minutes) << c.interval;
}

// Blanks go first, then either side may be the prefix. "Smith John/HQ" becomes "SmithJohn/HQ", a
// prefix of "SmithJohn/HQ@ACME"; the second case is the same with the sides swapped. An entry of
// two blanks shrinks to nothing and must not match "Smith", although an empty string is a prefix
// of it.
TEST(Ln32Routing, PrefixWithoutBlanksCaseMatters) {
  struct Case {
    const char* recipient;
    const char* entry;
    bool match;
  } cases[] = {
      {"Smith John/HQ", "SmithJohn/HQ@ACME", true},
      {"Smith John/HQ@ACME", "Smith John/HQ", true},
      {"smith john/HQ", "Smith John/HQ", false},
      {"Jones/HQ", "Smith John/HQ", false},
      {"", "Smith John/HQ", false},
      {"Smith", "  ", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Ln32RoutingMatches(c.recipient, c.entry), c.match) << c.recipient << "|" << c.entry;
}

TEST(NotesDate, TheTwelveByteFormOfNow) {
  // A fixed clock makes both readings of the time agree. The expected bytes come from LocalNow
  // under the same clock, so the test holds in whatever time zone it runs. The clock is taken out
  // again before the comparison, as it is a local object that other tests must not find installed.
  platform::clock::ManualClock clock(1798381509);
  platform::clock::Install(&clock);
  const std::string v = NotesDateValue();
  const platform::clock::LocalTime t = platform::clock::LocalNow();
  platform::clock::Install(nullptr);
  // After the value 45 and three zero bytes come day and month, then the year with its low byte
  // first, so a year of 0x07EA is written EA 07. A zero byte follows, then second, minute and hour
  // in that order.
  const std::string expected{45, 0, 0, 0, static_cast<char>(t.day), static_cast<char>(t.month),
                             static_cast<char>(t.year & 0xFF), static_cast<char>(t.year >> 8), 0,
                             static_cast<char>(t.second), static_cast<char>(t.minute), static_cast<char>(t.hour)};
  EXPECT_EQ(v, expected);
}

// A connector directory (IN, OUT) and a Notes store with QOR.NSF, the log
// in the connector's form, and the connector on an open session.
class Ln32 : public ::testing::Test {
 protected:
  // The store, its user and QOR.NSF are written before VIM is initialised, and the environment
  // variable names the store's folder. The session has to be opened with the password stored here.
  // Each test gets a fresh scratch directory, so no test sees another's mail.
  void SetUp() override {
    dir_ = root_.File("LN");
    store_ = root_.File("store");
    fs::MakeDirectories(dir_ + "/IN");
    fs::MakeDirectories(dir_ + "/OUT");
    fs::MakeDirectories(store_);
    storeEnv_.emplace("QOR_VIM_STORE", store_);
    vim::StoreIni ini;
    ini.flavour = vim::Flavour::kNotes;
    ini.users.push_back({"QOR", vim::StoredPassword("secret")});
    ASSERT_TRUE(vim::Store(store_).WriteIni(ini));
    ASSERT_TRUE(vim::Store(store_).Save("QOR.NSF", vim::Database()));
    transports::ServiceLog::Config log;
    log.logFile = dir_ + "/LNVIM32.LOG";
    log.lineForm = transports::LineForm::kTimeOfDay;
    log.fileFailures = transports::FileFailures::kReport;
    // Level 3 lets the trace lines into the log; some tests look for them there.
    log.debugLevel = 3;
    log.toConsole = false;
    log_.Configure(log);
    ASSERT_EQ(vim_.VIMINITIALIZE(), vim::kOk);
    ASSERT_EQ(vim_.VIMOPENGATEWAYSESSION("", "", "secret", 100, 18, &session_), vim::kOk);
    settings_.dir = dir_;
    link_ = std::make_unique<LnVim32>(settings_, log_, vim_, session_);
  }
  // The link goes first, since it holds references to the log and to VIM and uses the session. The
  // environment variable is restored last, so that closing the session and ending VIM still run
  // with the store's folder set.
  void TearDown() override {
    link_.reset();
    vim_.VIMCLOSESESSION(session_);
    vim_.VIMTERMINATE();
    log_.Configure(transports::ServiceLog::Config());
    storeEnv_.reset();
  }
  // The link has its own copy of the settings, so changing settings_ alone would not reach it; a
  // new link is made on the same session. Changes add up within a test, because they are made to
  // the fixture's settings and not to fresh defaults.
  void Relink(const std::function<void(Ln32Settings&)>& change) {
    change(settings_);
    link_ = std::make_unique<LnVim32>(settings_, log_, vim_, session_);
  }
  // Reads the store from disk at each call and returns a separate copy: a change to it counts only
  // after Save, and a copy taken before a cycle does not show what the cycle did.
  vim::Database Db(const std::string& file) {
    vim::Database db;
    EXPECT_TRUE(vim::Store(store_).Load(file, &db));
    return db;
  }
  // The message and its items draw their references from one counter, so they are distinct within
  // the database: starting at 5, a message with two items takes 5, 6 and 7. The raised counter is
  // saved along with them.
  void Deliver(vim::StoredMessage m) {
    vim::Database db = Db("QOR.NSF");
    m.ref = db.nextRef++;
    for (vim::StoredItem& i : m.items) i.ref = db.nextRef++;
    db.messages.push_back(std::move(m));
    ASSERT_TRUE(vim::Store(store_).Save("QOR.NSF", db));
  }
  // Makes the named VIM call fail with the status for count calls. The settings are read back
  // first and extended, since writing a new StoreIni would drop the user and password from SetUp.
  // With a count of 1 the next cycle succeeds, which is how the retry tests work.
  void Fail(const std::string& call, vim::Status status, int count) {
    vim::StoreIni ini;
    ASSERT_TRUE(vim::Store(store_).ReadIni(&ini));
    ini.failures.push_back({call, status, count});
    ASSERT_TRUE(vim::Store(store_).WriteIni(ini));
  }
  // The first entry for a book also creates its file in the store, so a test need not save an
  // empty book beforehand.
  void AddEntry(const std::string& book, std::vector<std::pair<std::string, std::string>> attributes) {
    vim::Database db = Db(book);
    vim::StoredEntry e;
    e.ref = db.nextRef++;
    e.attributes = std::move(attributes);
    db.entries.push_back(std::move(e));
    ASSERT_TRUE(vim::Store(store_).Save(book, db));
  }
  // Tests compare the full list of names, so a stray or half-written file fails them just as a
  // missing one does.
  std::vector<std::string> Files(const std::string& sub) {
    std::vector<std::string> names;
    for (const fs::DirEntry& e : fs::FindFiles(dir_ + "/" + sub, "*")) names.push_back(e.name);
    return names;
  }
  std::string Get(const std::string& name) { return root_.Read("LN/" + name); }
  void Put(const std::string& name, const std::string& text) { root_.Write("LN/" + name, text); }
  std::string LogText() { return fs::Exists(dir_ + "/LNVIM32.LOG") ? Get("LNVIM32.LOG") : ""; }

  // The plain message the tests build on: one To recipient and one text item of 7 bytes, with no
  // rich text, attachment or routing entry. A test adds only what it is about.
  static vim::StoredMessage Mail(const std::string& subject) {
    vim::StoredMessage m;
    m.from = "Doe Jane/HQ";
    m.subject = subject;
    m.recipients.push_back({vim::kClassTo, "Smith John/HQ", "", false});
    m.items.push_back({vim::kItemText, "VIM_TEXT", "Body", 0, "Hello\r\n", "", 0});
    return m;
  }

  // Members are destroyed in reverse order, so the scratch directory outlives what uses it, and
  // link_, declared last, goes before the log and VIM it refers to.
  ScratchDir root_;
  std::string dir_, store_;
  std::optional<platform::testing::ScopedEnv> storeEnv_;
  vim::Vim vim_{vim::Flavour::kNotes};
  vim::Handle session_ = 0;
  Ln32Settings settings_;
  transports::ServiceLog log_;   // this test's own
  std::unique_ptr<LnVim32> link_;
};

TEST_F(Ln32, MessageComesInWholeWithRoutingItemsAndFromDomain) {
  // The line break in the subject must come out as two blanks. Left as it is, the text after it
  // would become a header line of its own in the gateway's file.
  vim::StoredMessage m = Mail("Plans\r\nForged: yes");
  m.receipt = 1;
  m.recipients.push_back({vim::kClassCc, "Nobody/HQ", "", false});
  // This entry matches the To recipient once blanks are removed, so the file shows the routing
  // form with its domain. Nobody/HQ has no matching entry and is marked "*cc". Other Person/HQ is
  // an entry without a recipient and is added as "+cc".
  m.recipients.push_back({vim::kClassRouting, "SmithJohn/HQ@ACME", "", false});
  m.recipients.push_back({vim::kClassRouting, "Other Person/HQ", "", false});
  m.items.front().rtf = "{\\rtf1 Hello}";
  m.items.push_back({vim::kItemHeader, "", "FromDomain", 0, "ACME", "", 0});
  m.items.push_back({vim::kItemFile, "", "report.doc", vim::kFlagsFile, "DOC", "", 0});
  Deliver(m);
  link_->ExportMessages();

  EXPECT_EQ(Files("IN"), (std::vector<std::string>{"ATT1.TMP", "QOR1.TMP", "RTF1.TMP"}));
  // The FromDomain item ends up behind the sender as "@ ACME" and not as an item of its own. The 7
  // is the size of "Hello" with its line end. Each file item gives the name shown to the reader
  // first, then the file that holds the data in IN.
  EXPECT_EQ(Get("IN/QOR1.TMP"),
            "Message:\r\nFrom: Doe Jane/HQ @ ACME\r\nSubject: Plans  Forged: yes\r\nReceipt Requested\r\n"
            "To: SmithJohn/HQ@ACME\r\n*cc: Nobody/HQ\r\n+cc: Other Person/HQ\r\nContents:\r\n\r\n"
            "Text item: Body\r\n7\r\nHello\r\n"
            "\r\nFile item: MSG.RTF\r\nRTF1.TMP"
            "\r\nFile item: report.doc\r\nATT1.TMP");
  EXPECT_EQ(Get("IN/RTF1.TMP"), "{\\rtf1 Hello}");
  EXPECT_EQ(Get("IN/ATT1.TMP"), "DOC");
  // The message leaves Notes only once its files are in IN.
  EXPECT_TRUE(Db("QOR.NSF").messages.empty());
  // Its scratch files lie in DIR, not in the current directory.
  EXPECT_EQ(Get("ENUM.$$$"), "SmithJohn/HQ@ACME\r\nOther Person/HQ\r\n");
  EXPECT_FALSE(fs::Exists("ENUM.$$$"));
  EXPECT_FALSE(fs::Exists("VIM_EXP.TMP"));
  const std::string log = LogText();
  EXPECT_TRUE(Has(log, "FromDomain: ACME\r\n")) << log;
  EXPECT_TRUE(Has(log, "To: SmithJohn/HQ@ACME\r\n")) << log;
  EXPECT_TRUE(Has(log, "*Cc: Nobody/HQ\r\n")) << log;
  EXPECT_TRUE(Has(log, "Testing: Other Person/HQ\r\n")) << "tracing at DEBUGLEVEL 3";
  EXPECT_TRUE(Has(log, "Message exported and deleted\r\n")) << log;
}

// Messages that cannot be taken whole stay in Notes, leave no file in IN,
// and do not hold up the others of the cycle.
TEST_F(Ln32, MessagesNotTakenStayAndLeaveNothing) {
  // With RTFFILE empty no RTF file is written, so a message without attachments leaves a single
  // QOR file in IN.
  Relink([](Ln32Settings& s) { s.rtfFile.clear(); });
  vim::StoredMessage report = Mail("Undeliverable");
  report.type = "VIM_NDLR";
  Deliver(report);
  vim::StoredMessage receipt = Mail("Plans");
  receipt.type = "VIM_RTRC";
  Deliver(receipt);
  Deliver(Mail("Third"));
  // The receipt is written to IN before its removal fails, so the connector has to take its file
  // back. That is why the third message can still get the name QOR1.TMP.
  Fail("VIMREMOVEMESSAGE", 4, 1);   // the receipt cannot leave Notes this time
  link_->ExportMessages();
  ASSERT_EQ(Files("IN"), (std::vector<std::string>{"QOR1.TMP"})) << LogText();
  EXPECT_TRUE(Has(Get("IN/QOR1.TMP"), "Subject: Third\r\n"));
  // The unsupported report and the receipt remain; the third message has left.
  ASSERT_EQ(Db("QOR.NSF").messages.size(), 2u);
  EXPECT_TRUE(Has(LogText(), "VIM_NDLR not supported\r\n"));
  EXPECT_TRUE(Has(LogText(), "Error deleting message: 4\r\n"));

  // The next cycle takes the receipt, once, with its fixed text.
  fs::Remove(dir_ + "/IN/QOR1.TMP");
  link_->ExportMessages();
  ASSERT_EQ(Files("IN"), (std::vector<std::string>{"QOR1.TMP"}));
  EXPECT_TRUE(Has(Get("IN/QOR1.TMP"), "Text item: MESSAGE.TXT\r\n121\r\nI have received and read Your message regarding:\r\n"
                                      "Plans\r\n\r\nThis receipt was automatically generated upon Your request\r\n"));
  EXPECT_EQ(Db("QOR.NSF").messages.size(), 1u) << "the report stays";
}

// A fetch that fails partway must leave neither a file in IN nor a gap in Notes. A remaining file
// would be a second copy once the next cycle exports the message in full. The RTF file appears
// although the message has no rich text, because RTFFILE keeps its default here.
TEST_F(Ln32, FailedFetchKeepsTheMessageAndLeavesNoFile) {
  vim::StoredMessage m = Mail("Plans");
  m.items.push_back({vim::kItemFile, "", "report.doc", vim::kFlagsFile, "DOC", "", 0});
  Deliver(m);
  Fail("VIMGETMESSAGEITEM", 4, 1);
  link_->ExportMessages();
  EXPECT_TRUE(Files("IN").empty());
  EXPECT_EQ(Db("QOR.NSF").messages.size(), 1u);
  link_->ExportMessages();
  EXPECT_EQ(Files("IN"), (std::vector<std::string>{"ATT1.TMP", "QOR1.TMP", "RTF1.TMP"}));
  EXPECT_TRUE(Db("QOR.NSF").messages.empty());
}

// A message filed under categories is not deleted by the export; it loses its categories and
// stays. The second cycle therefore meets it again and must not write it once more, or IN would
// hold two files.
TEST_F(Ln32, CategoriesGoAndTheMessageStaysExportedOnce) {
  Relink([](Ln32Settings& s) { s.rtfFile.clear(); });
  vim::StoredMessage m = Mail("Filed");
  m.categories = {"Projects", "Plans"};
  Deliver(m);
  link_->ExportMessages();
  link_->ExportMessages();
  EXPECT_EQ(Files("IN"), (std::vector<std::string>{"QOR1.TMP"}));
  vim::Database db = Db("QOR.NSF");
  ASSERT_EQ(db.messages.size(), 1u);
  EXPECT_TRUE(db.messages[0].categories.empty());
  EXPECT_TRUE(Has(LogText(), "Category Projects removed 0\r\n"));
  EXPECT_TRUE(Has(LogText(), "Category Plans removed 0\r\n"));
}

TEST_F(Ln32, ReceiveOffAndAContainerThatCannotBeOpened) {
  Relink([](Ln32Settings& s) { s.receive = false; });
  Deliver(Mail("Plans"));
  link_->ExportMessages();
  EXPECT_TRUE(Has(LogText(), "Export disabled\r\n"));
  Relink([](Ln32Settings& s) {
    s.receive = true;
    s.qor = "NONE.NSF";
  });
  // The status packs two numbers: 7 in the upper 16 bits and 4 in the lower, 458756 together. The
  // log line must show the 7 alone.
  Fail("VIMOPENMESSAGECONTAINER", (7u << 16) | 4u, 1);
  link_->ExportMessages();
  EXPECT_TRUE(Has(LogText(), "Error 7 opening NONE.NSF\r\n")) << LogText();
  EXPECT_TRUE(Files("IN").empty());
}

const char kOutbound[] =
    "Message:\r\nFrom: Jane Doe <jane@example.com>\r\nSubject: Hello\r\nReceipt Requested\r\n*To: Smith John/HQ\r\n"
    "cc: Jones/HQ\r\nContents:\r\n\r\nText item: Body\r\n7\r\nThanks\r\n"
    "File item: report.doc\r\nR.DOC\r\n";

TEST_F(Ln32, OutboundMessageGoesWithItsClassesAndFiles) {
  Put("OUT/MSG1.TXT", kOutbound);
  Put("OUT/R.DOC", "DOC");
  link_->ImportMessages();
  // The message file and the attachment it names both go once the message is sent.
  EXPECT_EQ(Files("OUT"), std::vector<std::string>{});
  vim::Database sent = Db("sent");
  ASSERT_EQ(sent.messages.size(), 1u);
  const vim::StoredMessage& m = sent.messages[0];
  // The expected strings keep the blanks the reader leaves: one after the subject and one before
  // an address. Other tests compare addresses in the same form.
  EXPECT_EQ(m.subject, "Hello ");
  EXPECT_EQ(m.receipt, 1);
  ASSERT_EQ(m.recipients.size(), 2u);
  // The star marks a recipient for the header only, so "*To" becomes the header class, while the
  // plain "cc" becomes an ordinary cc.
  EXPECT_EQ(m.recipients[0].recipientClass, vim::kClassHeaderTo);
  EXPECT_EQ(m.recipients[0].address, " Smith John/HQ");
  EXPECT_EQ(m.recipients[1].recipientClass, vim::kClassCc);
  // The attachment comes first in the sent message, although the text stands first in the file.
  ASSERT_EQ(m.items.size(), 2u);
  EXPECT_EQ(m.items[0].data, "DOC");
  EXPECT_EQ(m.items[1].data, "Thanks\r\n");
  // The date has the twelve-byte form that NotesDateValue builds.
  EXPECT_EQ(m.date.size(), 12u);
  EXPECT_EQ(m.date[0], 45);
  EXPECT_FALSE(fs::Exists(dir_ + "/QOR1.TMP")) << "the text's scratch file goes";
  EXPECT_TRUE(Has(LogText(), "Importing attachment report.doc Successfully\r\n"));
  EXPECT_TRUE(Has(LogText(), "Message imported OK\r\n"));
}

// A message Notes would not create or send keeps its file and attachment;
// the next cycle sends it.
TEST_F(Ln32, FailedCreateOrSendKeepsTheFile) {
  // Each round fails once and then succeeds, so each adds one message to the sent store: two in
  // the end, not four. Create and send fail at different points, but the files in OUT and the
  // report must look the same after both.
  for (const char* call : {"VIMCREATEMESSAGE", "VIMSENDMESSAGE"}) {
    Put("OUT/MSG1.TXT", kOutbound);
    Put("OUT/R.DOC", "DOC");
    Fail(call, 4, 1);
    link_->ImportMessages();
    EXPECT_EQ(Files("OUT"), (std::vector<std::string>{"MSG1.TXT", "R.DOC"})) << call;
    EXPECT_EQ(Get("OUT/MSG1.TXT"), kOutbound);
    // The report takes the name of the message file and ends its line with the VIM status, here 4.
    EXPECT_TRUE(Has(Get("ERROR/MSG1.ERR"), ": 4\r\n")) << call;
    link_->ImportMessages();
    EXPECT_EQ(Files("OUT"), std::vector<std::string>{}) << call;
    EXPECT_FALSE(fs::Exists(dir_ + "/ERROR/MSG1.ERR")) << "delivered: no report";
  }
  EXPECT_EQ(Db("sent").messages.size(), 2u);
}

// Above 64000 pieces of 256 bytes the text goes as an attachment under the
// text item's own name.
TEST_F(Ln32, LongTextGoesAsAnAttachment) {
  // Each line is "x" with its line end, 3 bytes, and counts as a piece of its own however short it
  // is. So 64000 lines, 192000 bytes, still go as text, and one more line turns the item into an
  // attachment. The number of pieces decides, not the size.
  struct Case {
    int lines;
    std::uint32_t itemClass;
  } cases[] = {{64000, vim::kItemText}, {64001, vim::kItemFile}};
  for (const Case& c : cases) {
    std::string file = "Message:\r\nTo: Smith John/HQ\r\nContents:\r\n\r\nText item: Body\r\n" + std::to_string(3 * c.lines) + "\r\n";
    for (int i = 0; i < c.lines; ++i) file += "x\r\n";
    Put("OUT/LONG.TXT", file);
    link_->ImportMessages();
    // The sent store keeps growing over the rounds, so the message just sent is the last one.
    vim::Database sent = Db("sent");
    ASSERT_FALSE(sent.messages.empty());
    ASSERT_EQ(sent.messages.back().items.size(), 1u) << c.lines;
    EXPECT_EQ(sent.messages.back().items[0].itemClass, c.itemClass) << c.lines;
    EXPECT_EQ(sent.messages.back().items[0].name, "Body");
    EXPECT_EQ(sent.messages.back().items[0].data.size(), 3u * c.lines);
  }
  EXPECT_TRUE(Has(LogText(), "Importing text item Successfully as an attachment\r\n"));
}

// A file item names an attachment of OUT by its bare name; a message with
// a part that cannot go stays, with an error report, and no other file is
// touched.
TEST_F(Ln32, AMessageWithAPartThatCannotGoIsKeptWithAReport) {
  Put("secret.txt", "keep me");
  Put("OUT/OTHER.TXT", "Message:\r\nTo: Jones/HQ\r\nContents:\r\n\r\nText item: Body\r\n6\r\nMine\r\n");
  Put("OUT/A.DOC", "A");
  // The items name, in turn, a file above OUT, an absolute path, another message, the message
  // itself, the settings file and a missing file. The last case has one good attachment before the
  // missing one: A.DOC must not be used up by a message that stays.
  struct Case {
    std::string item;
    std::string report;
  } cases[] = {
      {"File item: a\r\n../secret.txt\r\n", "../secret.txt is no file of"},
      {"File item: b\r\n/etc/passwd\r\n", "/etc/passwd is no file of"},
      {"File item: c\r\nOTHER.TXT\r\n", "OTHER.TXT is a message file"},
      {"File item: d\r\nMSG1.TXT\r\n", "MSG1.TXT is a message file"},
      {"File item: e\r\nQORLN.INI\r\n", "QORLN.INI is no attachment"},
      {"File item: f\r\nNONE.DOC\r\n", "NONE.DOC is missing"},
      {"File item: a.doc\r\nA.DOC\r\nFile item: g\r\nNONE.DOC\r\n", "NONE.DOC is missing"},
  };
  for (const Case& c : cases) {
    const std::string file = "Message:\r\nTo: Smith John/HQ\r\nContents:\r\n\r\n" + c.item;
    Put("OUT/MSG1.TXT", file);
    link_->ImportMessages();
    EXPECT_EQ(Get("OUT/MSG1.TXT"), file) << "kept as it was";
    EXPECT_TRUE(Has(Get("ERROR/MSG1.ERR"), c.report)) << Get("ERROR/MSG1.ERR");
    // The second blank after "To:" is the one the address keeps from the message file.
    EXPECT_TRUE(Has(Get("ERROR/MSG1.ERR"), "To:  Smith John/HQ\r\n")) << Get("ERROR/MSG1.ERR");
    EXPECT_EQ(Get("OUT/A.DOC"), "A") << c.item;
    // The other message is sent in each round and its file goes, so it is put back for the next
    // case.
    Put("OUT/OTHER.TXT", "Message:\r\nTo: Jones/HQ\r\nContents:\r\n\r\nText item: Body\r\n6\r\nMine\r\n");
  }
  EXPECT_EQ(Get("secret.txt"), "keep me");
  // Seven cases give seven sent messages, all to Jones: the kept message went in none of them, and
  // it held up none of the others.
  EXPECT_EQ(Db("sent").messages.size(), std::size(cases)) << "only the other message went, each time";
  for (const vim::StoredMessage& m : Db("sent").messages) EXPECT_EQ(m.recipients[0].address, " Jones/HQ");

  // Once the part is there the message goes and its report with it.
  Put("OUT/NONE.DOC", "N");
  // MSG1.TXT still holds the last case, which names A.DOC and NONE.DOC. With both present it goes,
  // and so does OTHER.TXT, so OUT ends up empty.
  link_->ImportMessages();
  EXPECT_FALSE(fs::Exists(dir_ + "/OUT/MSG1.TXT"));
  EXPECT_FALSE(fs::Exists(dir_ + "/ERROR/MSG1.ERR"));
  EXPECT_EQ(Files("OUT"), std::vector<std::string>{});
}

// A .TXT attachment waiting in OUT is no message; a body line is no item.
TEST_F(Ln32, OnlyMessageFilesAreMessagesAndBodyLinesStayText) {
  // The body is 29 bytes long (4, 16 and 9 for its three lines), and the count before it covers
  // them all. The reader must go by that count: the "File item" line inside is text, while the one
  // after byte 29 is an item.
  const std::string body = "Hi\r\nFile item: pay\r\nPAY.DOC\r\n";
  Put("OUT/MSG1.TXT", "Message:\r\nTo: Smith John/HQ\r\nContents:\r\n\r\nText item: Body\r\n" +
                          std::to_string(body.size()) + "\r\n" + body + "File item: notes.txt\r\nAAAA.TXT\r\n");
  // This name sorts before MSG1.TXT and ends in .TXT, yet the file has to wait for the message
  // that names it.
  Put("OUT/AAAA.TXT", "just notes\r\n");
  Put("OUT/PAY.DOC", "PAY");
  link_->ImportMessages();
  vim::Database sent = Db("sent");
  ASSERT_EQ(sent.messages.size(), 1u) << LogText();
  ASSERT_EQ(sent.messages[0].items.size(), 2u);
  EXPECT_EQ(sent.messages[0].items[0].name, "notes.txt");
  EXPECT_EQ(sent.messages[0].items[0].data, "just notes\r\n");
  EXPECT_EQ(sent.messages[0].items[1].data, body);
  // PAY.DOC stays, because only the body text mentions it.
  EXPECT_EQ(Files("OUT"), std::vector<std::string>{"PAY.DOC"});

  // Alone, such a file is left for its message.
  Put("OUT/BBBB.TXT", "more notes\r\n");
  link_->ImportMessages();
  EXPECT_EQ(Db("sent").messages.size(), 1u);
  EXPECT_EQ(Get("OUT/BBBB.TXT"), "more notes\r\n");
}

TEST_F(Ln32, RichTextReplacesThePlainText) {
  // The item name MSG.RTF equals the RTFFILE setting, which marks the file as the rich form of the
  // text. It is sent in place of the plain item, so one item goes and not two.
  Put("OUT/MSG1.TXT",
      "Message:\r\nTo: Smith John/HQ\r\nContents:\r\n\r\nText item: Body\r\n2\r\nHi\r\nFile item: MSG.RTF\r\nB.RTF\r\n");
  Put("OUT/B.RTF", "{\\rtf1 Hi}");
  link_->ImportMessages();
  vim::Database sent = Db("sent");
  ASSERT_EQ(sent.messages.size(), 1u);
  ASSERT_EQ(sent.messages[0].items.size(), 1u);
  EXPECT_EQ(sent.messages[0].items[0].type, "VIM_RTF");
  EXPECT_FALSE(fs::Exists(dir_ + "/OUT/B.RTF"));
  EXPECT_TRUE(Has(LogText(), "Importing RTF Successfully\r\n"));
}

// ---- the directory exchange -----------------------------------------------

TEST_F(Ln32, ExportOfTwoBooksInTheConnectorsOrder) {
  // Only this entry has AvailableForDirSync, and only its record below has a DirSync line; the
  // second entry shows that this connector leaves the line out when the attribute is absent. Other
  // absent attributes still get an empty line.
  AddEntry("NAMES.NSF", {{"FullName", "Jane Doe"}, {"InternetName", "jane@x"}, {"Department", "Sales"},
                         {"AvailableForDirSync", "1"}});
  AddEntry("SALES.NSF", {{"FullName", "John Smith"}});
  Relink([](Ln32Settings& s) { s.names = "NAMES.NSF,SALES.NSF"; });
  // An empty file is enough: the name alone starts the export.
  Put("OUT/EXPORT.TXT", "");
  link_->ImportMessages();
  EXPECT_FALSE(fs::Exists(dir_ + "/OUT/EXPORT.TXT"));
  EXPECT_EQ(Get("EXPORT.OUT"),
            "MailDomain: \r\nFullName: Jane Doe\r\nDirSync: 1\r\nFirstName: \r\nMiddleInitial: \r\nLastName: \r\n"
            "ShortName: \r\nInt: jane@x\r\nDepartment: Sales\r\n\r\n"
            "MailDomain: \r\nFullName: John Smith\r\nFirstName: \r\nMiddleInitial: \r\nLastName: \r\n"
            "ShortName: \r\nInt: \r\nDepartment: \r\n\r\n");
  EXPECT_TRUE(Has(LogText(), "Extracted 1 entries\r\n"));

  // The other connector's order, from the same routine.
  NotesDirectory lnvimlnk(vim_, NotesConnector::kLnVimLnk, {});
  std::string out;
  ASSERT_TRUE(lnvimlnk.Export(session_, "SALES.NSF", &out));
  EXPECT_EQ(out, "MailDomain: \r\nFullName: John Smith\r\nDirSync: \r\nFirstName: \r\nMiddleInitial: \r\n"
                 "LastName: \r\nShortName: \r\nDepartment: \r\nInt: \r\n\r\n");
}

TEST_F(Ln32, TriggersStayWhenTheirBookCannotBeOpened) {
  AddEntry("NAMES.NSF", {{"FullName", "Jane Doe"}});
  Relink([](Ln32Settings& s) {
    // The first book opens and the second does not, so the export fails after some entries have
    // already been read. EXPORT.OUT must still hold the previous export, and the trigger stays for
    // another attempt.
    s.names = "NAMES.NSF,GONE.NSF";
    // The import has a list of its own, so it needs a missing book too for its trigger to stay.
    s.syncNames = "GONE.NSF";
  });
  Put("EXPORT.OUT", "the last export\r\n");
  Put("OUT/EXPORT.TXT", "");
  Put("OUT/IMPORT.TXT", "");
  Put("IMPORT.DAT", "900 QOR: a@b\r\n\r\n");
  link_->ImportMessages();
  EXPECT_TRUE(fs::Exists(dir_ + "/OUT/EXPORT.TXT"));
  EXPECT_TRUE(fs::Exists(dir_ + "/OUT/IMPORT.TXT"));
  EXPECT_EQ(Get("EXPORT.OUT"), "the last export\r\n") << "nothing half published";
}

TEST_F(Ln32, ImportReadsEveryLineAndLogsOtherRefusals) {
  // The word before the key may be XYZ as well as 900, key names match in either case, and a blank
  // line ends an entry. Blanks inside an address are dropped, so "c @ d" is added as c@d.
  Put("IMPORT.DAT",
      "XYZ QOR: a@b\r\n900 FirstName: Jane\r\n900 lastname: Doe\r\n\r\n"
      "900 QOR: c @ d\r\n\r\n");
  Put("OUT/IMPORT.TXT", "");
  ASSERT_TRUE(vim::Store(store_).Save("NAMES.NSF", vim::Database()));
  // The first entry is refused once with status 5. The import logs that, goes on to the second
  // entry and still counts as done, so its trigger goes.
  Fail("VIMCREATEADDRESSBOOKENTRY", 5, 1);
  link_->ImportMessages();
  EXPECT_FALSE(fs::Exists(dir_ + "/OUT/IMPORT.TXT"));
  const std::string log = LogText();
  EXPECT_TRUE(Has(log, "Error 5 adding a@b\r\n")) << log;
  EXPECT_TRUE(Has(log, "Notes 4.5 or higher detected\r\n")) << "decided by c@d, not by the refusal";
  EXPECT_TRUE(Has(log, "c@d successfully added\r\n")) << log;
  vim::Database book = Db("NAMES.NSF");
  ASSERT_EQ(book.entries.size(), 1u);
  EXPECT_EQ(*book.entries[0].Get("Name"), "c@d");
}

// ---- the key watch ----------------------------------------------------------------

TEST(KeyWatchTest, KeptFilesDoNotEndTheWaitNewOnesAndKeysDo) {
  ScratchDir out;
  out.Write("KEPT.TXT", "x");
  std::atomic<int> key{-1};
  std::atomic<bool> stop{false};
  // The exchange hands over a key once and leaves -1 behind, so one Enter cannot end two waits.
  // The watch is declared after the flags its callbacks use, so its thread is joined before they
  // are destroyed.
  KeyWatch watch(out.Path(), [&] { return key.exchange(-1); }, [&] { return stop.load(); });
  watch.SetKept(OutboundStamps(out.Path()));
  watch.Start();
  // The watch looks at the folder about once a second, so two seconds give it time to see the kept
  // file and pass it over.
  EXPECT_FALSE(watch.WaitForWork(2)) << "a file the cycle left does not end the wait";
  out.Write("NEW.TXT", "x");
  EXPECT_TRUE(watch.WaitForWork(30)) << "a new file ends it";
  // NEW.TXT joins the kept files here; otherwise it would end the next wait, and the test would
  // pass without Enter.
  watch.SetKept(OutboundStamps(out.Path()));
  key = 13;
  EXPECT_TRUE(watch.WaitForWork(30)) << "Enter ends it";
  // Enter only starts the next cycle; the program goes on.
  EXPECT_FALSE(watch.Ending());
  key = 27;
  EXPECT_TRUE(watch.WaitForWork(30)) << "Esc ends it";
  EXPECT_TRUE(watch.Ending());
}

TEST(KeyWatchTest, AStopRequestActsAsEsc) {
  ScratchDir out;
  std::atomic<bool> stop{false};
  // This key source has no key to give and the folder is empty, so only the stop request can end
  // the wait.
  KeyWatch watch(out.Path(), [] { return -1; }, [&] { return stop.load(); });
  watch.Start();
  stop = true;
  // The watch may be in its five-second nap when the flag changes; the start of the wait wakes it,
  // and it then finds the request.
  EXPECT_TRUE(watch.WaitForWork(30));
  EXPECT_TRUE(watch.Ending());
}

}  // namespace
}  // namespace qor::connectors::lan
