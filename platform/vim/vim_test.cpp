// The message store: sessions and their statuses, a message from creation
// through "sent", the mailbox a connector empties, address books with the
// padded mode, injected failures, the journal and the lock.
#include "platform/vim/vim.h"

#include <gtest/gtest.h>

#include "platform/clock/clock.h"
#include "platform/fs/fs.h"
#include "platform/testing/scratch_dir.h"
#include "platform/vim/store.h"

namespace qor::platform::vim {
namespace {

namespace fs = platform::fs;

// Drives the store through the public calls of Vim and checks the outcome from outside, by reading
// the files left in a scratch directory. The usual order is Init for STORE.INI, then a Database
// saved under a container's name where mail or entries are needed, then a session whose handle the
// later calls take. The helpers build a new Store from the directory path on each use, so what
// they read back comes from disk and not from the Vim under test.
class VimStore : public ::testing::Test {
 protected:
  // Replaces STORE.INI with one that has the single user QOR. An ASSERT that fails in here leaves
  // the helper but not the calling test, which runs on with the failure recorded.
  void Init(Flavour flavour, bool padded = false) {
    StoreIni ini;
    ini.flavour = flavour;
    ini.padded = padded;
    ini.users.push_back({"QOR", "secret"});
    ASSERT_TRUE(Store(dir_.Path()).WriteIni(ini));
  }
  StoreIni Ini() {
    StoreIni ini;
    EXPECT_TRUE(Store(dir_.Path()).ReadIni(&ini));
    return ini;
  }
  // Reads the settings, adds one failure and writes them back, so flavour, padded mode and users
  // survive. The count is how many calls get the status: with 1, the first matching call is
  // refused and the entry is then gone.
  void AddFailure(std::string call, Status status, int count) {
    StoreIni ini = Ini();
    ini.failures.push_back({std::move(call), status, count});
    ASSERT_TRUE(Store(dir_.Path()).WriteIni(ini));
  }
  // Logs in with "SECRET" although Init stored "secret", so the tests that use it also rely on
  // passwords matching without regard to case. The checks are EXPECT because ASSERT cannot be used
  // in a function that returns a value; s starts at 0, which is no handle.
  Handle Open(Vim& vim) {
    Handle s = 0;
    EXPECT_EQ(vim.VIMINITIALIZE(), kOk);
    EXPECT_EQ(vim.VIMOPENGATEWAYSESSION(dir_.Path(), "QOR", "SECRET", 100, 16, &s), kOk);
    return s;
  }
  // The tests also load "sent" when no send has succeeded, and expect success and an empty
  // database then, not an error.
  Database Load(const std::string& file) {
    Database db;
    EXPECT_TRUE(Store(dir_.Path()).Load(file, &db));
    return db;
  }
  std::string Journal() { return dir_.Read("JOURNAL.LOG"); }

  // gtest builds a new fixture for each TEST_F, so files do not carry over from one test to the
  // next. Rounds of a loop inside one test do share the directory.
  fs::testing::ScratchDir dir_;
};

TEST_F(VimStore, SessionStatuses) {
  Init(Flavour::kCcMail);
  Vim vim(Flavour::kCcMail);
  Handle s = 0;
  // The path, name and password are the right ones, so the refusal can come only from the missing
  // VIMINITIALIZE.
  EXPECT_EQ(vim.VIMOPENSESSION(dir_.Path(), "QOR", "secret", 100, 16, &s), kFailure) << "before VIMINITIALIZE";
  ASSERT_EQ(vim.VIMINITIALIZE(), kOk);
  // Name and password match in any case. An unknown user gets the same status as a wrong password,
  // an empty password has a status of its own, and an empty name is accepted when the password is
  // right.
  struct Case {
    const char* name;
    const char* password;
    Status status;
  } cases[] = {
      {"QOR", "secret", kOk}, {"qor", "SECRET", kOk}, {"QOR", "wrong", kWrongPassword},
      {"QOR", "", kPasswordMissing}, {"NOBODY", "secret", kWrongPassword}, {"", "secret", kOk},
  };
  for (const Case& c : cases)
    EXPECT_EQ(vim.VIMOPENSESSION(dir_.Path(), c.name, c.password, 100, 16, &s), c.status) << c.name << "/" << c.password;
  EXPECT_EQ(vim.VIMOPENSESSION(dir_.File("missing"), "QOR", "secret", 100, 16, &s), kStoreError);

  Vim notes(Flavour::kNotes);
  notes.VIMINITIALIZE();
  // STORE.INI says kCcMail, so a kNotes Vim is turned away even with a valid login.
  EXPECT_EQ(notes.VIMOPENSESSION(dir_.Path(), "QOR", "secret", 100, 18, &s), kIncompatible);

  // Passwords never reach the journal.
  std::string journal = Journal();
  EXPECT_EQ(journal.find("secret"), std::string::npos) << journal;
  // This is the line of the QOR/wrong case: the password shows as *** and 11 is kWrongPassword.
  // The empty password, checked next, is logged as empty, so a reader of the journal can tell a
  // missing password from a wrong one.
  EXPECT_NE(journal.find("VIMOPENSESSION path=" + dir_.Path() + " name=QOR password=*** version=100 charset=16 -> 11"),
            std::string::npos)
      << journal;
  EXPECT_NE(journal.find("password= version=100 charset=16 -> 23"), std::string::npos);

  // The store keeps a hash; the upper-cased settings value still opens it.
  StoreIni ini = Ini();
  // The hash is made from "Secret" and the login below sends "SECRET", so the case must be evened
  // out before hashing. "Secre" then shows that a leading part of the password is not enough.
  ini.users = {{"QOR", StoredPassword("Secret")}};
  ASSERT_TRUE(Store(dir_.Path()).WriteIni(ini));
  EXPECT_EQ(dir_.Read("STORE.INI").find("Secret"), std::string::npos);
  EXPECT_EQ(vim.VIMOPENSESSION(dir_.Path(), "QOR", "SECRET", 100, 16, &s), kOk);
  EXPECT_EQ(vim.VIMOPENSESSION(dir_.Path(), "QOR", "Secre", 100, 16, &s), kWrongPassword);
}

TEST_F(VimStore, SentMessageKeepsWhatWasSet) {
  Init(Flavour::kCcMail);
  // The length 5 is given because the text holds a NUL; without it the string would end after "A".
  // The file therefore covers binary content and line ends that must arrive unchanged.
  dir_.Write("att.bin", std::string("A\0B\r\n", 5));
  Vim vim(Flavour::kCcMail);
  Handle s = Open(vim), m = 0;
  ASSERT_EQ(vim.VIMCREATEMESSAGE(s, "VIM_MAIL", &m), kOk);
  // The sender goes in as a whole 2316-byte record, while the stored message keeps just the
  // address text taken from the flavour's field.
  ASSERT_EQ(vim.VIMSETMESSAGEHEADER(m, {{kAttrReceipt, U16Value(1)},
                                        {kAttrSender, MakeAddress(Flavour::kCcMail, kKindSender, "jdoe@example.com").Bytes()},
                                        {kAttrSubject, "Hello"}}),
            kOk);
  ASSERT_EQ(vim.VIMSETMESSAGERECIPIENT(m, kClassHeaderTo, MakeAddress(Flavour::kCcMail, kKindRecipient, "Smith John at HQ")), kOk);
  ASSERT_EQ(vim.VIMSETMESSAGERECIPIENT(m, kClassBcc, MakeAddress(Flavour::kCcMail, kKindRecipient, "Doe Jane at HQ")), kOk);
  // An unknown class is refused without harm to the message: the sent copy still has exactly the
  // two recipients set before.
  EXPECT_EQ(vim.VIMSETMESSAGERECIPIENT(m, 1234, MakeAddress(Flavour::kCcMail, kKindRecipient, "x")), kBadHandle);
  Transfer text;
  text.buffer = "Body\r\n";
  ASSERT_EQ(vim.VIMSETMESSAGEITEM(m, kItemText, "VIM_TEXT", 0, " Text", text), kOk);
  Transfer file;
  file.fileName = dir_.File("att.bin");
  ASSERT_EQ(vim.VIMSETMESSAGEITEM(m, kItemFile, "", kFlagsFile, "ATT.BIN", file), kOk);
  Transfer missing;
  missing.fileName = dir_.File("nothing");
  // The missing file is noticed when the item is set, not at the send. No item is added, so the
  // message goes out with two.
  EXPECT_EQ(vim.VIMSETMESSAGEITEM(m, kItemFile, "", kFlagsFile, "X", missing), kFailure);
  ASSERT_EQ(vim.VIMSENDMESSAGE(m), kOk);
  EXPECT_EQ(vim.VIMSENDMESSAGE(m), kBadHandle) << "a sent message is released";

  Database sent = Load("sent");
  ASSERT_EQ(sent.messages.size(), 1u);
  const StoredMessage& got = sent.messages[0];
  EXPECT_EQ(got.from, "jdoe@example.com");
  EXPECT_EQ(got.subject, "Hello");
  EXPECT_EQ(got.receipt, 1);
  ASSERT_EQ(got.recipients.size(), 2u);
  EXPECT_EQ(got.recipients[0].recipientClass, kClassHeaderTo);
  EXPECT_EQ(got.recipients[0].address, "Smith John at HQ");
  ASSERT_EQ(got.items.size(), 2u);
  EXPECT_EQ(got.items[0].name, " Text");
  EXPECT_EQ(got.items[0].data, "Body\r\n");
  EXPECT_EQ(got.items[1].data, std::string("A\0B\r\n", 5));
  // The journal gives the class as its number, 263 for kClassHeaderTo, and the record as its
  // address text.
  EXPECT_NE(Journal().find("VIMSETMESSAGERECIPIENT class=263 address=Smith John at HQ -> 0"), std::string::npos);
}

// The "VIM_MAIL" filter lists receipts and non-delivery reports among the
// mail; another filter only its own type.
TEST_F(VimStore, MailFilterListsReceiptsAndReports) {
  Init(Flavour::kCcMail);
  Database box;
  const char* types[] = {"VIM_MAIL", "VIM_RTRC", "VIM_NDLR", "OTHER"};
  for (const char* type : types) {
    StoredMessage m;
    // References are handed out from the database's own counter, so the four types get 1, 2, 3 and
    // 4 in the order of the array. The expected lists below depend on this.
    m.ref = box.nextRef++;
    m.type = type;
    box.messages.push_back(m);
  }
  ASSERT_TRUE(Store(dir_.Path()).Save(Store::MailboxFile("QOR"), box));
  Vim vim(Flavour::kCcMail);
  Handle s = Open(vim), c = 0;
  ASSERT_EQ(vim.VIMOPENMESSAGECONTAINER(s, "", &c), kOk);
  // Collects the references for one filter. pos must live outside the loop, since each call moves
  // it on to where the next one starts. A failing call ends the loop as well and shows up as a
  // list that is too short.
  auto listed = [&](std::string_view filter) {
    std::vector<Reference> refs;
    Position pos = 0;
    bool found = false, more = false;
    do {
      Reference ref = 0;
      if (vim.VIMENUMERATEMESSAGES(c, &pos, filter, &ref, &found, &more) != kOk || !found) break;
      refs.push_back(ref);
    } while (more);
    return refs;
  };
  EXPECT_EQ(listed("VIM_MAIL"), (std::vector<Reference>{1, 2, 3}));
  EXPECT_EQ(listed("VIM_RTRC"), (std::vector<Reference>{2}));
  EXPECT_EQ(listed(""), (std::vector<Reference>{1, 2, 3, 4}));
}

// A mailbox as a connector empties it: enumerate from the start, read, fetch,
// remove.
TEST_F(VimStore, MailboxIsReadAndEmptied) {
  Init(Flavour::kCcMail);
  Database box;
  StoredMessage m;
  // The message has 7 and its items 8 and 9, with nextRef above them all, so a reference mistaken
  // for a position or an index would not pass.
  m.ref = 7;
  m.from = "Smith_John at HQ";
  // The 17 bytes are "Line", CR LF and "Forged: yes" (4 + 2 + 11). The subject must come back with
  // its line break, since the store does not clean up text.
  m.subject = std::string("Line\r\nForged: yes", 17);
  m.recipients.push_back({kClassTo, "Doe_Jane at HQ", "Jane Doe", false});
  m.recipients.push_back({kClassHeaderTo, "Other at BR", "", true});
  m.recipients.push_back({kClassCc, "Cc Person at HQ", "", false});
  m.items.push_back({kItemText, "VIM_TEXT", "Text", 0, "Hi\r\n", "{\\rtf1 Hi}", 8});
  m.items.push_back({kItemFile, "", "report.doc", kFlagsFile, "DOC", "", 9});
  box.messages.push_back(m);
  box.nextRef = 10;
  ASSERT_TRUE(Store(dir_.Path()).Save(Store::MailboxFile("QOR"), box));

  Vim vim(Flavour::kCcMail);
  Handle s = Open(vim), c = 0, msg = 0;
  ASSERT_EQ(vim.VIMOPENMESSAGECONTAINER(s, "", &c), kOk);
  std::uint32_t unread = 0;
  ASSERT_EQ(vim.VIMQUERYUNREADMAILCOUNT(c, &unread), kOk);
  EXPECT_EQ(unread, 1u);
  Position pos = 0;
  Reference ref = 0;
  // more starts as true so that the EXPECT_FALSE below proves the call has set it.
  bool found = false, more = true;
  ASSERT_EQ(vim.VIMENUMERATEMESSAGES(c, &pos, "", &ref, &found, &more), kOk);
  ASSERT_TRUE(found);
  EXPECT_FALSE(more);
  EXPECT_EQ(ref, 7u);
  ASSERT_EQ(vim.VIMOPENMESSAGE(c, ref, &msg), kOk);

  // The sizes follow the reader's rule: 256 leaves room for 255 bytes of text, and 2 holds a
  // 16-bit value. The sender asks with size 0 and still gets its full record, so the size does not
  // limit records.
  std::vector<Attribute> header{{kAttrType, "", 33}, {kAttrSender, "", 0}, {kAttrSubject, "", 256}, {kAttrReceipt, "", 2}};
  ASSERT_EQ(vim.VIMGETMESSAGEHEADER(msg, header), kOk);
  EXPECT_EQ(header[0].value, "VIM_MAIL");
  EXPECT_EQ(AddressText(Flavour::kCcMail, AddressRecord::FromBytes(header[1].value)), "Smith_John at HQ");
  EXPECT_EQ(header[2].value, m.subject);

  // The header-only To is listed with the To recipients, marked.
  std::vector<std::string> to;
  pos = 0;
  do {
    // The list is built anew in each round because the call writes its answers into it. Asking for
    // kClassTo also yields the kClassHeaderTo recipient with mark 1, but not the Cc one.
    std::vector<Attribute> a{{kAttrRecipient, "", 0}, {kAttrHeaderOnly, "", 2}, {kAttrFullName, "", 256}};
    ASSERT_EQ(vim.VIMENUMERATEMESSAGERECIPIENTS(msg, kClassTo, &pos, a, &found, &more), kOk);
    if (!found) break;
    to.push_back(AddressText(Flavour::kCcMail, AddressRecord::FromBytes(a[0].value)) + "|" +
                 std::to_string(ValueU32(a[1].value)) + "|" + a[2].value);
  } while (more);
  EXPECT_EQ(to, (std::vector<std::string>{"Doe_Jane at HQ|0|Jane Doe", "Other at BR|1|"}));

  // A position belongs to one enumeration, so it goes back to 0 before the items are listed.
  pos = 0;
  ItemInfo item;
  ASSERT_EQ(vim.VIMENUMERATEMESSAGEITEMS(msg, kItemAny, &pos, &item, &found, &more), kOk);
  EXPECT_EQ(item.type, "VIM_TEXT");
  // The size is that of the plain text, "Hi" with CR LF, and not of the 10-byte RTF form kept in
  // the same item.
  EXPECT_EQ(item.size, 4u);
  EXPECT_TRUE(more);
  Transfer rtf;
  rtf.fileName = dir_.File("x.rtf");
  // The type picks the form: the item was listed as VIM_TEXT, and the same reference with
  // "VIM_RTF" gives its rich text. It goes to a file because fileName is set.
  ASSERT_EQ(vim.VIMGETMESSAGEITEM(msg, item.ref, "VIM_RTF", 0, rtf), kOk);
  EXPECT_EQ(dir_.Read("x.rtf"), "{\\rtf1 Hi}");
  ASSERT_EQ(vim.VIMENUMERATEMESSAGEITEMS(msg, kItemAny, &pos, &item, &found, &more), kOk);
  EXPECT_EQ(item.name, "report.doc");
  EXPECT_FALSE(more);
  Transfer att;
  att.fileName = dir_.File("x.att");
  ASSERT_EQ(vim.VIMGETMESSAGEITEM(msg, item.ref, "", kFlagsFile, att), kOk);
  EXPECT_EQ(dir_.Read("x.att"), "DOC");

  ASSERT_EQ(vim.VIMCLOSEMESSAGE(msg), kOk);
  ASSERT_EQ(vim.VIMREMOVEMESSAGE(c, ref), kOk);
  // A second removal reports kNotFound, which is 1028 * 65536 + 19 = 67371027. The two halves are
  // checked apart because IsNotFound looks at the low word alone.
  Status st = vim.VIMREMOVEMESSAGE(c, ref);
  EXPECT_EQ(st, kNotFound);
  EXPECT_EQ(st & 0xFFFF, 19u);
  EXPECT_EQ(st >> 16, 1028u);
  EXPECT_EQ(vim.VIMOPENMESSAGE(c, 99, &msg), kNotFound);
  pos = 0;
  // Running out of messages is not an error: the call returns kOk and found tells that there is
  // nothing.
  ASSERT_EQ(vim.VIMENUMERATEMESSAGES(c, &pos, "", &ref, &found, &more), kOk);
  EXPECT_FALSE(found);
  EXPECT_TRUE(Load(Store::MailboxFile("QOR")).messages.empty());
  EXPECT_EQ(vim.VIMOPENMESSAGECONTAINER(s, "NOSUCH.NSF", &c), kNotFound);
  // STORE.INI does exist, yet neither a path to it nor its plain name opens it as a container;
  // both look like a name that is not there.
  EXPECT_EQ(vim.VIMOPENMESSAGECONTAINER(s, "../STORE.INI", &c), kNotFound);
  EXPECT_EQ(vim.VIMOPENMESSAGECONTAINER(s, "STORE.INI", &c), kNotFound);
}

// A database file is self-contained: a copy is a second container.
TEST_F(VimStore, CopiedDatabaseIsAContainerOfItsOwn) {
  Init(Flavour::kNotes);
  Database db;
  StoredMessage m;
  m.ref = 1;
  m.categories = {"Sales", "Urgent"};
  m.items.push_back({kItemHeader, "", "FromDomain", 0, "ACME", "", 2});
  db.messages.push_back(m);
  db.nextRef = 3;
  ASSERT_TRUE(Store(dir_.Path()).Save("QOR.NSF", db));
  std::string bytes = dir_.Read("QOR.NSF");
  dir_.Write("COPY.NSF", bytes);

  // A kNotes session is opened with an empty path here, so the root has to be in the environment
  // before the login. The variable belongs to the whole process, hence the unsetenv at the end,
  // which keeps it from later tests.
  setenv("QOR_VIM_STORE", dir_.Path().c_str(), 1);
  Vim vim(Flavour::kNotes);
  vim.VIMINITIALIZE();
  Handle s = 0, c = 0, msg = 0;
  ASSERT_EQ(vim.VIMOPENGATEWAYSESSION("", "", "secret", 100, 18, &s), kOk);
  ASSERT_EQ(vim.VIMOPENMESSAGECONTAINER(s, "COPY.NSF", &c), kOk);
  ASSERT_EQ(vim.VIMOPENMESSAGE(c, 1, &msg), kOk);
  Position pos = 0;
  ItemInfo item;
  bool found = false, more = false;
  ASSERT_EQ(vim.VIMENUMERATEMESSAGEITEMS(msg, kItemHeader, &pos, &item, &found, &more), kOk);
  EXPECT_EQ(item.name, "FromDomain");
  pos = 0;
  ASSERT_EQ(vim.VIMENUMERATEMESSAGEITEMS(msg, kItemAny, &pos, &item, &found, &more), kOk);
  EXPECT_FALSE(found) << "header items are not content";
  Attribute cat{kAttrCategory, "", 256};
  pos = 0;
  ASSERT_EQ(vim.VIMENUMERATEMESSAGEHEADERATTRS(msg, kAttrCategory, &pos, cat, &found, &more), kOk);
  EXPECT_EQ(cat.value, "Sales");
  EXPECT_TRUE(more);
  // The category is removed through the container while the message is still open, and the change
  // reaches the file at once. Removing it again finds nothing, and QOR.NSF keeps both categories.
  ASSERT_EQ(vim.VIMREMOVEMESSAGECATEGORY(c, 1, "Sales"), kOk);
  EXPECT_EQ(vim.VIMREMOVEMESSAGECATEGORY(c, 1, "Sales"), kNotFound);
  EXPECT_EQ(Load("COPY.NSF").messages[0].categories, std::vector<std::string>{"Urgent"});
  EXPECT_EQ(Load("QOR.NSF").messages[0].categories.size(), 2u);
  unsetenv("QOR_VIM_STORE");
}

TEST_F(VimStore, AddressBookEntriesAndPaddedMode) {
  for (bool padded : {false, true}) {
    SCOPED_TRACE(padded ? "padded" : "plain");
    Init(Flavour::kNotes, padded);
    // Both rounds use one directory, so the default book of the first is deleted before the second
    // starts.
    fs::Remove(dir_.File("NAMES.NSF"));
    setenv("QOR_VIM_STORE", dir_.Path().c_str(), 1);
    Vim vim(Flavour::kNotes);
    vim.VIMINITIALIZE();
    Handle s = 0, b = 0;
    ASSERT_EQ(vim.VIMOPENGATEWAYSESSION("", "", "secret", 100, 18, &s), kOk);
    ASSERT_EQ(vim.VIMOPENADDRESSBOOK(s, "", &b), kOk);
    std::vector<Attribute> attrs{{kAbName, "jdoe@HQ"}, {kAbFirstName, "Jane"}, {kAbLastName, "Doe"}};
    ASSERT_EQ(vim.VIMCREATEADDRESSBOOKENTRY(b, kKindSender, attrs), kOk);
    // The same raw name is refused in padded mode too, where the book holds it as "jdoe @ HQ": the
    // comparison has to be made on the padded form.
    EXPECT_EQ(vim.VIMCREATEADDRESSBOOKENTRY(b, kKindSender, attrs), kEntryExists);
    EXPECT_EQ(vim.VIMCREATEADDRESSBOOKENTRY(b, kKindSender, {{kAbName, ""}}), kBadValues);
    Reference asGiven = 0, asPadded = 0;
    // In plain mode just "jdoe@HQ" matches, in padded mode just "jdoe @ HQ". The reference that
    // was found serves the rest of the round, and the check for 0 stops the test if neither
    // matched.
    EXPECT_EQ(vim.VIMMATCHADDRESSBOOK(b, kAbName, "jdoe@HQ", 36, &asGiven), padded ? kNotFound : kOk);
    EXPECT_EQ(vim.VIMMATCHADDRESSBOOK(b, kAbName, "jdoe @ HQ", 36, &asPadded), padded ? kOk : kNotFound);
    Reference e = padded ? asPadded : asGiven;
    ASSERT_NE(e, 0u);
    std::string text;
    // The value was set by selector, kAbFirstName, and is read by name in lower case, so both lead
    // to the same attribute and case does not count.
    ASSERT_EQ(vim.VIMGETABENTRYNAMEDATTRIBUTES(b, e, "firstname", &text, 256), kOk);
    EXPECT_EQ(text, "Jane");
    EXPECT_EQ(vim.VIMGETABENTRYNAMEDATTRIBUTES(b, e, "MailDomain", &text, 256), kNotFound);
    ASSERT_EQ(vim.VIMREMOVEADDRESSBOOKENTRY(b, e), kOk);
    EXPECT_EQ(vim.VIMREMOVEADDRESSBOOKENTRY(b, e), kNotFound);
    // A named book that does not exist is refused, whereas the default book opened above although
    // its file had been removed.
    EXPECT_EQ(vim.VIMOPENADDRESSBOOK(s, "SALES.NSF", &b), kNotFound);
    unsetenv("QOR_VIM_STORE");
  }
}

TEST_F(VimStore, CcMailBookGivesTypeCommentAndAddress) {
  Init(Flavour::kCcMail);
  Database book;
  StoredEntry e;
  e.ref = 4;
  e.Set("Name", "Smith, John");
  e.Set("Address", "Smith John F at HQ");
  e.Set("Comment", "Sales /INT:jdoe/x");
  // The type is kept as the text "26" and comes back as a 4-byte number, little-endian, which
  // ValueU32 turns into 26.
  e.Set("EntryType", "26");
  book.entries.push_back(e);
  ASSERT_TRUE(Store(dir_.Path()).Save(Store::DefaultBookFile(Flavour::kCcMail), book));
  Vim vim(Flavour::kCcMail);
  Handle s = Open(vim), b = 0;
  ASSERT_EQ(vim.VIMOPENADDRESSBOOK(s, "", &b), kOk);
  Position pos = 0;
  Reference ref = 0;
  bool found = false, more = false;
  ASSERT_EQ(vim.VIMENUMERATEADDRESSBOOKENTRIES(b, &pos, &ref, &found, &more), kOk);
  ASSERT_TRUE(found);
  std::vector<Attribute> a{{kAbEntryType, "", 4}, {kAbComment, "", 256}, {kAbAddress, "", 0}, {kAbFullName, "", 256}};
  ASSERT_EQ(vim.VIMGETABENTRYATTRIBUTES(b, ref, a), kOk);
  EXPECT_EQ(ValueU32(a[0].value), 26u);
  EXPECT_EQ(a[1].value, "Sales /INT:jdoe/x");
  AddressRecord rec = AddressRecord::FromBytes(a[2].value);
  // The fixed offsets 1292 and 1288 are used instead of AddressText, so the test holds the record
  // to the layout of the kCcMail flavour.
  EXPECT_EQ(rec.Text(1292, 1024), "Smith John F at HQ");
  EXPECT_EQ(rec.U32(1288), kAddressType);
  EXPECT_EQ(a[3].value, "Smith, John") << "the name stands in for a missing full name";
}

TEST_F(VimStore, InjectedFailureIsServedCountedAndJournaled) {
  Init(Flavour::kCcMail);
  AddFailure("VIMSENDMESSAGE", 7, 1);
  Vim vim(Flavour::kCcMail);
  Handle s = Open(vim), m = 0;
  ASSERT_EQ(vim.VIMCREATEMESSAGE(s, "VIM_MAIL", &m), kOk);
  // The injected status is returned before the message is looked at. The next send meets the real
  // check and gives kBadValues, not kBadHandle, which shows that the handle is still valid.
  EXPECT_EQ(vim.VIMSENDMESSAGE(m), 7u);
  EXPECT_TRUE(Ini().failures.empty()) << "the count is used up";
  EXPECT_TRUE(Load("sent").messages.empty());
  EXPECT_EQ(vim.VIMSENDMESSAGE(m), kBadValues) << "no recipients";
  ASSERT_EQ(vim.VIMSETMESSAGERECIPIENT(m, kClassTo, MakeAddress(Flavour::kCcMail, kKindRecipient, "Smith John at HQ")), kOk);
  EXPECT_EQ(vim.VIMSENDMESSAGE(m), kOk) << "the message survives a refused send";
  EXPECT_NE(Journal().find("VIMSENDMESSAGE recipients=0 items=0 -> 7"), std::string::npos);
}

TEST_F(VimStore, LockedStoreRefusesAfterTheBound) {
  Init(Flavour::kCcMail);
  Vim vim(Flavour::kCcMail);
  Handle s = Open(vim), m = 0;
  clock::ManualClock manual;
  // The store's wait is measured on this clock, so the bound of 10000 ms can be checked without
  // relying on real time. It is installed after Open, which needs the lock itself and must be done
  // before the test takes it.
  clock::Install(&manual);
  {
    // The file holds the lock for as long as it is open. The block ends its life, so the next
    // create can succeed.
    fs::File other;
    ASSERT_EQ(fs::Open(dir_.File("STORE.LCK"), fs::Access::kReadWrite, fs::Share::kDenyAll, fs::Disposition::kOpenAlways, &other),
              fs::kOk);
    std::int64_t start = manual.MonotonicMillis();
    EXPECT_EQ(vim.VIMCREATEMESSAGE(s, "VIM_MAIL", &m), kStoreError);
    EXPECT_GE(manual.MonotonicMillis() - start, 10000);
  }
  EXPECT_EQ(vim.VIMCREATEMESSAGE(s, "VIM_MAIL", &m), kOk);
  // The clock is a local object, so its pointer has to be taken out before the test returns.
  clock::Install(nullptr);
}

TEST_F(VimStore, DatabaseBytesRoundTripAndCorruptionIsRefused) {
  Database db;
  StoredMessage m;
  m.ref = 3;
  // Nine bytes with a NUL, line breaks and a number after a blank: a format that ended its fields
  // at such characters would lose part of it.
  m.subject = std::string("a\0b\nc 12\n", 9);
  // 70000 bytes is more than a 16-bit length can hold (65535).
  m.items.push_back({kItemFile, "", "n\r\n", kFlagsFile, std::string(70000, '\0'), "", 4});
  db.messages.push_back(m);
  StoredEntry e;
  e.Set("Name", "x\ny");
  db.entries.push_back(e);
  Database back;
  ASSERT_TRUE(DecodeDatabase(EncodeDatabase(db), &back));
  EXPECT_EQ(back.messages[0].subject, m.subject);
  EXPECT_EQ(back.messages[0].items[0].data.size(), 70000u);
  EXPECT_EQ(*back.entries[0].Get("NAME"), "x\ny");
  std::string bytes = EncodeDatabase(db);
  EXPECT_FALSE(DecodeDatabase(bytes.substr(0, bytes.size() / 2), &back));
  EXPECT_FALSE(DecodeDatabase("not a store", &back));

  Init(Flavour::kCcMail);
  dir_.Write("QOR.MBX", "garbage");
  Vim vim(Flavour::kCcMail);
  Handle s = Open(vim), c = 0;
  // The login succeeds with a damaged mailbox; the damage is reported when the container is
  // opened.
  EXPECT_EQ(vim.VIMOPENMESSAGECONTAINER(s, "", &c), kStoreError);
  EXPECT_EQ(dir_.Read("QOR.MBX"), "garbage") << "a corrupt file is left as it is";
}

}  // namespace
// "!!" parts a server from a file, and the server becomes a folder: "SRV!!MAIL.BOX" gives
// "SRV/MAIL.BOX", and an empty server means the root. An empty result is a refusal, given for
// "..", a slash in either part, a missing file name, and STORE.INI on either side.
TEST(VimStoreNames, ServerNamesAreFoldersOfTheStore) {
  struct Case {
    const char* name;
    const char* file;
  } cases[] = {{"QOR.NSF", "QOR.NSF"},         {"SRV!!MAIL.BOX", "SRV/MAIL.BOX"}, {"!!MAIL.BOX", "MAIL.BOX"},
               {"..!!MAIL.BOX", ""},           {"A/B!!MAIL.BOX", ""},             {"SRV!!", ""},
               {"SRV!!STORE.INI", ""},         {"STORE.INI!!X.NSF", ""},          {"SRV!!a/b", ""}};
  for (const Case& c : cases) EXPECT_EQ(Store::DatabaseFile(c.name), c.file) << c.name;
}

TEST_F(VimStore, AWorkstationsSentMailLandsInItsOutbox) {
  Init(Flavour::kNotes);
  StoreIni ini = Ini();
  ini.outbox = "MAIL.BOX";
  ASSERT_TRUE(Store(dir_.Path()).WriteIni(ini));
  EXPECT_EQ(Ini().outbox, "MAIL.BOX");
  Vim vim(Flavour::kNotes);
  Handle s = Open(vim), m = 0;
  // Two sends show that the second is added to the outbox and does not replace the first. A new
  // message is made in each round because a send releases its handle.
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(vim.VIMCREATEMESSAGE(s, "VIM_MAIL", &m), kOk);
    ASSERT_EQ(vim.VIMSETMESSAGEHEADER(m, {{kAttrSubject, "Hello"}}), kOk);
    ASSERT_EQ(vim.VIMSETMESSAGERECIPIENT(m, kClassTo, MakeAddress(Flavour::kNotes, kKindRecipient, "Smith John/HQ")), kOk);
    ASSERT_EQ(vim.VIMSENDMESSAGE(m), kOk);
  }
  EXPECT_EQ(Load("MAIL.BOX").messages.size(), 2u);
  EXPECT_TRUE(Load("sent").messages.empty());
}

TEST_F(VimStore, ASendWithNoRecipientIsRefused) {
  Init(Flavour::kNotes);
  Vim vim(Flavour::kNotes);
  Handle s = Open(vim), m = 0;
  ASSERT_EQ(vim.VIMCREATEMESSAGE(s, "VIM_MAIL", &m), kOk);
  Transfer text;
  text.buffer = "Body\r\n";
  ASSERT_EQ(vim.VIMSETMESSAGEITEM(m, kItemText, "VIM_TEXT", 0, "Body", text), kOk);
  // An item alone is not enough to send. The refusal is kBadValues, the 5 in the journal line
  // below, and nothing is written to "sent".
  EXPECT_EQ(vim.VIMSENDMESSAGE(m), kBadValues);
  EXPECT_TRUE(Load("sent").messages.empty());
  EXPECT_NE(Journal().find("VIMSENDMESSAGE recipients=0 items=1 -> 5"), std::string::npos) << Journal();
}

}  // namespace qor::platform::vim
