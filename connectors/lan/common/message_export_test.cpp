// The shared export of one message on a Notes store: a message the store
// will not let go of leaves nothing in IN and comes once, in a later pass,
// under both ways of letting go; texts the store gives as C strings end at
// their NUL.
#include "connectors/lan/common/message_export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>

#include "connectors/lan/common/inbound_files.h"
#include "platform/fs/fs.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/scratch_dir.h"
#include "platform/vim/store.h"

namespace qor::connectors::lan {
namespace {

namespace fs = platform::fs;
namespace vim = platform::vim;
using platform::fs::testing::ScratchDir;

// Runs the export against a Notes store kept in a scratch directory, so the results can be read
// back from disk. Deliver writes messages straight into the store's database and Fail makes a
// named call fail, both beside the VIM session. Pass then exports what it finds, after which
// InFiles shows what reached IN and Db what the store still holds. SetUp must have created the
// store and opened the session before any of this works.
class MessageExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    inDir_ = root_.File("IN");
    store_ = root_.File("store");
    fs::MakeDirectories(inDir_);
    fs::MakeDirectories(store_);
    // Held in an optional so that it can be set once the path is known and given back at the end
    // of TearDown, after the session is closed.
    storeEnv_.emplace("QOR_VIM_STORE", store_);
    vim::StoreIni ini;
    ini.flavour = vim::Flavour::kNotes;
    ini.users.push_back({"QOR", vim::StoredPassword("secret")});
    ASSERT_TRUE(vim::Store(store_).WriteIni(ini));
    ASSERT_TRUE(vim::Store(store_).Save("QOR.NSF", vim::Database()));
    ASSERT_EQ(vim_.VIMINITIALIZE(), vim::kOk);
    ASSERT_EQ(vim_.VIMOPENGATEWAYSESSION("", "", "secret", 100, 18, &session_), vim::kOk);
  }
  void TearDown() override {
    vim_.VIMCLOSESESSION(session_);
    vim_.VIMTERMINATE();
    storeEnv_.reset();
  }

  // Categories and stopWhenCloseFails stay off here; a test that needs them turns them on in its
  // own copy. The callbacks hold this, so the rules must not outlive the fixture.
  ExportRules Rules() {
    ExportRules r;
    r.inDir = inDir_;
    r.scratchFile = root_.File("VIM_EXP.TMP");
    r.rtfFile = "MSG.RTF";
    r.log = [this](const std::string& line) { log_.push_back(line); };
    r.notesTypes = true;
    r.routing.matches = [](std::string_view a, std::string_view b) { return a == b; };
    r.isText = [](const vim::ItemInfo& item) { return item.itemClass == vim::kItemText; };
    r.publish = [this](const std::string& temp, ExportFile f, const std::string&) {
      // The empty prefix names the message file "QORxxxxx.TMP"; its item files become
      // "ATTxxxxx.TMP".
      return Publish(temp, inDir_, "TMP", {}, f == ExportFile::kMessage ? "" : "ATT");
    };
    r.texts.removed = "exported";
    return r;
  }
  // Loaded afresh on each call, so the checks see what was saved and not an earlier copy.
  vim::Database Db() {
    vim::Database db;
    EXPECT_TRUE(vim::Store(store_).Load("QOR.NSF", &db));
    return db;
  }
  // Message and items draw from one counter: from nextRef n, a mail with two items takes n, n+1
  // and n+2. The counter is saved with the database, so the next delivery does not repeat them.
  void Deliver(vim::StoredMessage m) {
    vim::Database db = Db();
    m.ref = db.nextRef++;
    for (vim::StoredItem& i : m.items) i.ref = db.nextRef++;
    db.messages.push_back(std::move(m));
    ASSERT_TRUE(vim::Store(store_).Save("QOR.NSF", db));
  }
  void Fail(const std::string& call) {
    vim::StoreIni ini;
    ASSERT_TRUE(vim::Store(store_).ReadIni(&ini));
    // Added to the failures already in the ini. The tests count on the failure being over by the
    // second pass.
    ini.failures.push_back({call, 4, 1});
    ASSERT_TRUE(vim::Store(store_).WriteIni(ini));
  }
  // One pass over the container, as the connectors run it.
  int Pass(const ExportRules& rules) {
    vim::Handle box = 0;
    EXPECT_EQ(vim_.VIMOPENMESSAGECONTAINER(session_, "QOR.NSF", &box), vim::kOk);
    // New for each pass: a message the store kept is not offered twice in one pass, but the next
    // pass finds it again.
    std::set<vim::Reference> seen;
    int taken = 0;
    while (vim::Reference ref = NextUnseenMessage(vim_, box, seen)) taken += ExportOne(vim_, box, ref, rules);
    vim_.VIMCLOSEMESSAGECONTAINER(box);
    return taken;
  }
  std::vector<std::string> InFiles() {
    std::vector<std::string> names;
    for (const fs::DirEntry& e : fs::FindFiles(inDir_, "*")) names.push_back(e.name);
    return names;
  }
  // One text with rich text and one attachment, enough for three files in IN: the text itself goes
  // inside the message file.
  static vim::StoredMessage Mail() {
    vim::StoredMessage m;
    m.from = "Doe Jane/HQ";
    m.subject = "Plans";
    m.recipients.push_back({vim::kClassTo, "Smith John/HQ", "", false});
    m.items.push_back({vim::kItemText, "VIM_TEXT", "Body", 0, "Hello\r\n", "{\\rtf1 Hello}", 0});
    m.items.push_back({vim::kItemFile, "", "report.doc", vim::kFlagsFile, "DOC", "", 0});
    return m;
  }

  // Declared first and so destroyed last, after the members that work in this directory.
  ScratchDir root_;
  std::string inDir_, store_;
  std::optional<platform::testing::ScopedEnv> storeEnv_;
  vim::Vim vim_{vim::Flavour::kNotes};
  vim::Handle session_ = 0;
  std::vector<std::string> log_;
};

// Once its files are in IN, a message the store keeps would come in again in
// the next pass: its files go, and it comes in once, when the store lets go.
TEST_F(MessageExportTest, AMessageTheStoreKeepsLeavesNoFileAndComesOnceLater) {
  // Each row leaves the letting-go step by a different failure, or reaches the same one by another
  // path: the second goes through the category lookup, finds none and then fails on the removal.
  struct Case {
    const char* what;
    const char* failingCall;
    bool categories;           // the rules let a filed message lose its categories
    bool stopWhenCloseFails;
    bool filed;                // the message carries categories
  } cases[] = {
      {"not removed", "VIMREMOVEMESSAGE", false, false, false},
      {"not removed, categories looked for", "VIMREMOVEMESSAGE", true, false, false},
      {"not closed", "VIMCLOSEMESSAGE", false, true, false},
      {"its categories not known", "VIMENUMERATEMESSAGEHEADERATTRS", true, false, true},
      {"its category not removed", "VIMREMOVEMESSAGECATEGORY", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share one fixture, so each starts from an empty store and an empty IN. The fourth
    // case ends with its filed message still in the store, which would spoil the count of the
    // fifth.
    ASSERT_TRUE(vim::Store(store_).Save("QOR.NSF", vim::Database()));
    for (const std::string& f : InFiles()) fs::Remove(fs::Join(inDir_, f));
    vim::StoredMessage m = Mail();
    if (c.filed) m.categories = {"Projects"};
    Deliver(m);
    ExportRules rules = Rules();
    rules.categories = c.categories;
    rules.stopWhenCloseFails = c.stopWhenCloseFails;
    Fail(c.failingCall);

    EXPECT_EQ(Pass(rules), 0);
    EXPECT_EQ(InFiles(), std::vector<std::string>{});
    ASSERT_EQ(Db().messages.size(), 1u);
    // A failed pass must leave the categories as they were, or the next pass would treat the
    // message as not filed.
    EXPECT_EQ(Db().messages[0].categories.size(), c.filed ? 1u : 0u);

    EXPECT_EQ(Pass(rules), 1);
    EXPECT_EQ(InFiles().size(), 3u) << "the message file, its rich text and its attachment";
    // A filed message stays in the store and only loses its categories; the others are gone.
    ASSERT_EQ(Db().messages.size(), c.filed ? 1u : 0u);
    if (c.filed) {
      EXPECT_TRUE(Db().messages[0].categories.empty());
    }
  }
}

TEST_F(MessageExportTest, StoreTextsEndAtTheirNul) {
  vim::StoredMessage m = Mail();
  // The length is given because a plain literal would end at the NUL: 5 for "Plans", 1 for the NUL
  // and 9 for "left over" make 15.
  m.subject = std::string("Plans\0left over", 15);
  // Without the attachment, and with no rich-text name set below, the message file is the only
  // file in IN and can be read as InFiles()[0].
  m.items.pop_back();
  Deliver(m);
  ExportRules rules = Rules();
  rules.rtfFile.clear();
  EXPECT_EQ(Pass(rules), 1);
  ASSERT_EQ(InFiles().size(), 1u);
  std::string file;
  ASSERT_EQ(fs::ReadFile(fs::Join(inDir_, InFiles()[0]), &file), fs::kOk);
  EXPECT_NE(file.find("Subject: Plans\r\n"), std::string::npos) << file;
  EXPECT_EQ(file.find("left over"), std::string::npos) << file;
  // The log line is checked as well, as the subject reaches it by a separate path from the message
  // file.
  EXPECT_NE(std::find(log_.begin(), log_.end(), "Subject: Plans"), log_.end());
}

}  // namespace
}  // namespace qor::connectors::lan
