// The queue's own files: which file a file item may name, the error report
// of a kept message, and the sweep of a killed run's temporaries.
#include "connectors/lan/common/queue_files.h"

#include <gtest/gtest.h>

#include "platform/fs/fs.h"
#include "platform/testing/scratch_dir.h"

namespace qor::connectors::lan {
namespace {

namespace fs = platform::fs;
using platform::fs::testing::ScratchDir;

// Runs one table through both forms of file line. Each refused case names the text of the check
// that must answer first, so moving a check in AttachmentPath can change the expected problem.
TEST(QueueFiles, AFileItemNamesOnlyAnAttachmentOfOut) {
  ScratchDir root;
  root.Write("CC/OUT/QORMSG01.TMP", "Message:\r\n");
  root.Write("CC/OUT/QORV0001.TMP", "Message:\r\n");
  root.Write("CC/OUT/ATT00001.BIN", "data");
  // The same settings name lies in OUT and in the folder above, so that one is refused for its
  // name and the other for its place.
  root.Write("CC/OUT/QORCC.INI", "PW=secret");
  root.Write("CC/OUT/X.$$$", "half");
  root.Write("CC/OUT/.qor-WRITING", "half");
  root.Write("CC/QORCC.INI", "PW=secret");
  root.Write("outside.txt", "x");
  // SUB has to exist: it makes the path through "SUB/.." a real one that is still refused, and
  // shows that a folder is answered with "is missing".
  fs::MakeDirectories(root.File("CC/OUT/SUB"));
  const std::string out = root.File("CC/OUT");
  struct Case {
    bool fullPath;
    std::string line;
    std::string problem;   // "" = taken
  } cases[] = {
      {true, out + "/ATT00001.BIN", ""},
      {true, out + "/att00001.bin", ""},   // names are matched case-blind
      {true, root.File("outside.txt"), "lies outside " + out},
      {true, root.File("CC/QORCC.INI"), "lies outside " + out},
      {true, out + "/../QORCC.INI", "lies outside " + out},
      {true, out + "/SUB/../ATT00001.BIN", "lies outside " + out},
      {true, "ATT00001.BIN", "lies outside " + out},
      {true, out + "/QORV0001.TMP", "is a message file"},
      {true, out + "/QORMSG01.TMP", "is a message file"},
      {true, out + "/QORCC.INI", "is no attachment"},
      {true, out + "/X.$$$", "is no attachment"},
      {true, out + "/.qor-WRITING", "is no attachment"},
      {true, out + "/NONE.BIN", "is missing"},
      {true, out + "/SUB", "is missing"},
      {true, "", "lies outside " + out},
      {false, "ATT00001.BIN", ""},
      {false, "../QORCC.INI", "is no file of " + out},
      {false, "SUB\\ATT00001.BIN", "is no file of " + out},
      {false, "C:ATT00001.BIN", "is no file of " + out},
      {false, "/etc/passwd", "is no file of " + out},
      {false, "..", "is no file of " + out},
      {false, "", "is no file of " + out},
      {false, "qormsg01.tmp", "is a message file"},
      {false, "QORV0001.TMP", "is a message file"},
  };
  FileItemRules rules;
  rules.outDir = out;
  rules.messageFile = "QORMSG01.TMP";
  // The callback covers QORV0001.TMP, while QORMSG01.TMP does not match the pattern and is caught
  // only through messageFile.
  rules.isMessageFile = [](std::string_view name) { return fs::WildcardMatch("QORV*.TMP", name); };
  for (const Case& c : cases) {
    rules.fullPath = c.fullPath;
    // Fresh for each case, because AttachmentPath leaves it untouched when it accepts the file.
    std::string problem;
    std::string path = AttachmentPath(c.line, rules, &problem);
    EXPECT_EQ(problem, c.problem) << c.line;
    EXPECT_EQ(path.empty(), !c.problem.empty()) << c.line;
    if (!path.empty()) {
      // Holds for the lower-case "att00001.bin" too: the native path must come out in the spelling
      // on disk.
      EXPECT_EQ(fs::NativePath(path), out + "/ATT00001.BIN") << c.line;
    }
  }
}

// Compares the whole text of the report, which fixes the order: the file, the header fields as
// they stand in the message, then the problems.
TEST(QueueFiles, AnErrorReportNamesTheFileItsHeaderAndEachProblem) {
  ScratchDir root;
  OutboundMessage m;
  m.header = {{HeaderKind::kFrom, "a@b", 0, {}},
              {HeaderKind::kSubject, "Pay\rroll", 0, {}},
              {HeaderKind::kReceipt, {}, 0, {}},
              {HeaderKind::kRecipient, "Smith John at HQ", kRcptTo, "To"}};
  ASSERT_TRUE(WriteErrorReport(root.Path(), root.File("OUT/QORABCDE.TMP"), m, {"one", "two\nthree"}));
  // The report was written from a full path and is looked up by a bare name; both must give the
  // same file.
  EXPECT_EQ(ErrorReportPath(root.Path(), "QORABCDE.TMP"), fs::Join(fs::Join(root.Path(), "ERROR"), "QORABCDE.ERR"));
  EXPECT_EQ(root.Read("ERROR/QORABCDE.ERR"), "Outbound file: " + root.File("OUT/QORABCDE.TMP") +
                                                "\r\nFrom: a@b\r\nSubject: Pay roll\r\nTo: Smith John at HQ\r\n"
                                                "Error: one\r\nError: two three\r\n");
  RemoveErrorReport(root.Path(), "QORABCDE.TMP");
  EXPECT_FALSE(fs::Exists(root.File("ERROR/QORABCDE.ERR")));
  RemoveErrorReport(root.Path(), "QORABCDE.TMP");   // none: nothing happens
}

// Each file that stays has a different reason: NEW.$$$ is too young, QORB.ATT is claimed by keep,
// and QORC.TMP and KEEP.TXT match neither pattern.
TEST(QueueFiles, TheSweepTakesOldUnclaimedFilesOfItsPatterns) {
  ScratchDir root;
  // A fixed time, with the file times set against it, keeps the result independent of the clock.
  // At a limit of 60 seconds an age of 61 is taken and one of 30 is not.
  const std::int64_t now = 1'800'000'000;
  for (const char* name : {"OLD.$$$", "NEW.$$$", "QORA.ATT", "QORB.ATT", "QORC.TMP", "KEEP.TXT"}) root.Write(name, "x");
  for (const char* name : {"OLD.$$$", "QORA.ATT", "QORB.ATT", "QORC.TMP", "KEEP.TXT"}) fs::SetFileTime(root.File(name), now - 61);
  fs::SetFileTime(root.File("NEW.$$$"), now - 30);
  std::vector<std::string> removed =
      SweepFiles(root.Path(), {"*.$$$", "*.ATT"}, now, 60, [](std::string_view n) { return n == "QORB.ATT"; });
  // The order follows the patterns: "*.$$$" is swept before "*.ATT".
  EXPECT_EQ(removed, (std::vector<std::string>{"OLD.$$$", "QORA.ATT"}));
  EXPECT_TRUE(fs::Exists(root.File("NEW.$$$"))) << "younger than a minute: perhaps still being written";
  EXPECT_TRUE(fs::Exists(root.File("QORB.ATT")));
  EXPECT_TRUE(fs::Exists(root.File("QORC.TMP")));
}

TEST(QueueFiles, NamedAttachmentsAreTheFileLinesOfTheMessages) {
  ScratchDir root;
  // The quoted ">File item:" is message text, so NOT.ATT after it must not be collected. The real
  // item gives a full path, of which only the bare name is expected.
  root.Write("QOR1.TMP", "Message:\r\nContents:\r\n\r\nText item: T\r\n26\r\n>File item: no\r\nNOT.ATT\r\n"
                       "File item: a.doc\r\nC:\\QOR\\CC\\IN\\QORAAAAA.ATT\r\n");
  // Ends without a line feed, so the name must be read up to the end of the file.
  root.Write("QOR2.TMP", "Message:\r\nContents:\r\n\r\n\r\nFile item: b.doc\r\nATT2.TMP");
  // Holds a well-formed file item, but its own name does not match the pattern, so C.ATT must not
  // appear.
  root.Write("OTHER.TXT", "File item: c\r\nC.ATT\r\n");
  EXPECT_EQ(NamedAttachments(root.Path(), "QOR*.TMP"), (std::vector<std::string>{"QORAAAAA.ATT", "ATT2.TMP"}));
}

}  // namespace
}  // namespace qor::connectors::lan
