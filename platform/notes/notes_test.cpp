/*
 * Runs the notes calls against a store in a scratch directory and checks statuses, stored files
 * and the journal. Databases are prepared and read back through a separate vim::Store on the same
 * directory, so the checks see what reached the disk, not what the runtime remembers. The time
 * tests stand apart and need neither store nor Init.
 */
#include "platform/notes/notes.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/fs/fs.h"
#include "platform/testing/scratch_dir.h"
#include "platform/vim/store.h"

namespace notes = qor::platform::notes;
namespace vim = qor::platform::vim;
namespace fs = qor::platform::fs;

namespace {

// Each test starts with one unmatched Init and QOR_VIM_STORE naming its own directory. TearDown's
// Term brings the count to zero, which also drops handles a failed test left open.
class NotesDatabases : public ::testing::Test {
 protected:
  void SetUp() override {
    vim::StoreIni ini;
    ini.flavour = vim::Flavour::kNotes;
    ASSERT_TRUE(store_.WriteIni(ini));
    setenv("QOR_VIM_STORE", dir_.Path().c_str(), 1);
    ASSERT_EQ(notes::Init(), notes::kOk);
  }
  void TearDown() override {
    notes::Term();
    unsetenv("QOR_VIM_STORE");
  }
  // Messages get references but no identity, so Copy never takes them for notes already held.
  void Put(const std::string& file, int messages) {
    vim::Database db;
    for (int i = 0; i < messages; ++i) {
      vim::StoredMessage m;
      m.ref = db.nextRef++;
      m.subject = "m" + std::to_string(i);
      db.messages.push_back(m);
    }
    ASSERT_TRUE(store_.Save(file, db));
  }
  std::size_t Count(const std::string& file) {
    vim::Database db;
    EXPECT_TRUE(store_.Load(file, &db));
    return db.messages.size();
  }
  // Must stay above store_, whose initialiser uses its path; members are built in order of
  // declaration.
  fs::testing::ScratchDir dir_;
  vim::Store store_{dir_.Path()};
};

}  // namespace

TEST_F(NotesDatabases, InitAndTermAreCounted) {
  EXPECT_EQ(notes::InitCount(), 1);
  notes::Init();
  notes::Term();
  notes::DbHandle h = 0;
  Put("A.NSF", 0);
  EXPECT_EQ(notes::Open("A.NSF", &h), notes::kOk) << "one Init is still unmatched";
  notes::Term();
  EXPECT_EQ(notes::Open("A.NSF", &h), notes::kNotInitialised);
  // The failed Open set h to 0, yet the answer is not kBadHandle, because Close checks the Init
  // count before the handle.
  EXPECT_EQ(notes::Close(h), notes::kNotInitialised);
  notes::Term();   // one Term too many changes nothing
  EXPECT_EQ(notes::InitCount(), 0);
  // Gives TearDown's Term an Init to match.
  notes::Init();
}

TEST_F(NotesDatabases, OpenFindsTheServersFolderAndRefusesOtherNames) {
  Put("SRV/MAIL.BOX", 1);
  notes::DbHandle h = 0;
  EXPECT_EQ(notes::Open("SRV!!MAIL.BOX", &h), notes::kOk);
  EXPECT_NE(h, 0);
  EXPECT_EQ(notes::Close(h), notes::kOk);
  // A name that is well formed but absent gives kNotFound. SRV/MAIL.BOX exists as a file, but a
  // path must write the server with "!!", so it is refused.
  struct Case {
    const char* path;
    notes::Status status;
  } cases[] = {{"MISSING.NSF", notes::kNotFound}, {"OTHER!!MAIL.BOX", notes::kNotFound},
               {"../MAIL.BOX", notes::kBadPath},  {"SRV/MAIL.BOX", notes::kBadPath},
               {"..!!MAIL.BOX", notes::kBadPath}, {"STORE.INI", notes::kBadPath}, {"", notes::kBadPath}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(notes::Open(c.path, &h), c.status);
    // h still holds the closed handle when the first case runs, so this shows that a failing Open
    // clears it.
    EXPECT_EQ(h, 0);
  }
}

TEST_F(NotesDatabases, CreateKeepsItsOptionsAndDeleteRemoves) {
  ASSERT_EQ(notes::Create("SRV!!NEW.NSF", 3, 1), notes::kOk);
  vim::Database db;
  ASSERT_TRUE(store_.Load("SRV/NEW.NSF", &db));
  EXPECT_EQ(db.options, (std::vector<std::uint16_t>{3, 1}));
  // The second Create must leave the first one's file alone, whatever options it brings.
  EXPECT_EQ(notes::Create("SRV!!NEW.NSF", 0, 0), notes::kExists);
  notes::DbHandle h = 0;
  ASSERT_EQ(notes::Open("SRV!!NEW.NSF", &h), notes::kOk);
  // The handle, not the file, stands in the way: once it is closed the same Delete succeeds.
  EXPECT_NE(notes::Delete("SRV!!NEW.NSF"), notes::kOk) << "an open database stays";
  notes::Close(h);
  EXPECT_EQ(notes::Delete("SRV!!NEW.NSF"), notes::kOk);
  EXPECT_FALSE(fs::Exists(dir_.File("SRV/NEW.NSF")));
  EXPECT_EQ(notes::Delete("SRV!!NEW.NSF"), notes::kNotFound);
}

// A run that copied and was ended before it cleared the source copies again:
// the destination keeps one of each note.
TEST_F(NotesDatabases, ANoteCopiedTwiceIsHeldOnce) {
  vim::Database local;
  // The empty string stands for a note without identity.
  for (const char* id : {"n1", "n2", ""}) {
    vim::StoredMessage m;
    m.ref = local.nextRef++;
    m.id = id;
    local.messages.push_back(m);
  }
  ASSERT_TRUE(store_.Save("MAIL.BOX", local));
  Put("SRV/MAIL.BOX", 0);
  notes::DbHandle a = 0, b = 0;
  ASSERT_EQ(notes::Open("MAIL.BOX", &a), notes::kOk);
  ASSERT_EQ(notes::Open("SRV!!MAIL.BOX", &b), notes::kOk);
  ASSERT_EQ(notes::Copy(a, b, notes::Constant(notes::kTimeEarliest), notes::kNoteClassData), notes::kOk);
  ASSERT_EQ(notes::Copy(a, b, notes::Constant(notes::kTimeEarliest), notes::kNoteClassData), notes::kOk);
  vim::Database server;
  ASSERT_TRUE(store_.Load("SRV/MAIL.BOX", &server));
  std::vector<std::string> ids;
  for (const vim::StoredMessage& m : server.messages) ids.push_back(m.id);
  // The first copy brings n1, n2 and the note without identity; the second finds n1 and n2 held
  // and adds only the last one again.
  EXPECT_EQ(ids, (std::vector<std::string>{"n1", "n2", "", ""})) << "a note without identity is copied as it comes";
  notes::Close(a);
  notes::Close(b);
  EXPECT_NE(vim::NewNoteId(), vim::NewNoteId());
  EXPECT_EQ(vim::NewNoteId().size(), 32u);
}

TEST_F(NotesDatabases, CopyTakesTheClassesAndTheTime) {
  Put("MAIL.BOX", 2);
  Put("SRV/MAIL.BOX", 1);
  notes::DbHandle a = 0, b = 0;
  ASSERT_EQ(notes::Open("MAIL.BOX", &a), notes::kOk);
  ASSERT_EQ(notes::Open("SRV!!MAIL.BOX", &b), notes::kOk);
  // Mask 2 lacks the data bit, so Copy answers kOk without adding anything.
  EXPECT_EQ(notes::Copy(a, b, notes::Constant(notes::kTimeEarliest), 0x0002), notes::kOk);
  EXPECT_EQ(Count("SRV/MAIL.BOX"), 1u) << "no data notes asked for";
  EXPECT_EQ(notes::Copy(a, b, notes::Constant(notes::kTimeLatest), notes::kNoteClassData), notes::kOk);
  EXPECT_EQ(Count("SRV/MAIL.BOX"), 1u) << "nothing changed since";
  // The source file was written just now, long after 1999, and the full mask includes the data
  // bit: 1 note held and 2 copied make 3.
  EXPECT_EQ(notes::Copy(a, b, notes::Construct(19990101, 120000, 0), notes::kNoteClassAll), notes::kOk);
  EXPECT_EQ(Count("SRV/MAIL.BOX"), 3u);
  EXPECT_EQ(Count("MAIL.BOX"), 2u) << "the source stays";
  vim::Database server;
  ASSERT_TRUE(store_.Load("SRV/MAIL.BOX", &server));
  // Put numbers both files from the same start, so a copy that kept its source reference would
  // clash with the note already there.
  EXPECT_NE(server.messages[1].ref, server.messages[0].ref) << "copies get references of the destination";
  EXPECT_EQ(notes::Copy(a, 999, notes::TimeValue{}, 1), notes::kBadHandle);
  notes::Close(a);
  notes::Close(b);
}

TEST_F(NotesDatabases, InjectedFailureAndJournal) {
  Put("MAIL.BOX", 0);
  vim::StoreIni ini;
  // The settings are read first and written back with the failure added, so those made in SetUp
  // stay.
  ASSERT_TRUE(store_.ReadIni(&ini));
  ini.failures.push_back({"NAPIOPEN", 259, 1});
  ASSERT_TRUE(store_.WriteIni(ini));
  notes::DbHandle h = 0;
  // 259 fits in 16 bits and comes back unchanged. The failure is used up by this call, so the next
  // Open succeeds.
  EXPECT_EQ(notes::Open("MAIL.BOX", &h), 259);
  EXPECT_EQ(notes::Open("MAIL.BOX", &h), notes::kOk);
  notes::Close(h);
  std::string journal = dir_.Read("JOURNAL.LOG");
  EXPECT_NE(journal.find("NAPIOPEN path=MAIL.BOX -> 259"), std::string::npos) << journal;
  EXPECT_NE(journal.find("NAPICLOSE handle="), std::string::npos) << journal;
}

TEST(NotesTime, ConstructAndConstants) {
  EXPECT_EQ(notes::Seconds(notes::Construct(19700101, 0, 0)), 0);
  // 10203 is 01:02:03, as a leading zero is lost in a number: 3600 + 120 + 3 = 3723 seconds.
  EXPECT_EQ(notes::Seconds(notes::Construct(20000301, 10203, 0)), 951868800 + 3723);
  EXPECT_EQ(notes::Seconds(notes::Construct(20000301, 0, 1)), 951868800 - 3600);
  EXPECT_EQ(notes::Seconds(notes::Construct(20001301, 0, 0)), 0) << "a bad month is the earliest";
  EXPECT_EQ(notes::Seconds(notes::Constant(notes::kTimeEarliest)), 0);
  // Compared as signed seconds, so the latest constant must not come out negative.
  EXPECT_GT(notes::Seconds(notes::Constant(notes::kTimeLatest)), notes::Seconds(notes::Construct(29991231, 0, 0)));
}
