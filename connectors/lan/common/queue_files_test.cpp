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

TEST(QueueFiles, AFileItemNamesOnlyAnAttachmentOfOut) {
  ScratchDir root;
  root.Put("CC/OUT/QORMSG01.TMP", "Message:\r\n");
  root.Put("CC/OUT/QORV0001.TMP", "Message:\r\n");
  root.Put("CC/OUT/ATT00001.BIN", "data");
  root.Put("CC/OUT/QORCC.INI", "PW=secret");
  root.Put("CC/OUT/X.$$$", "half");
  root.Put("CC/OUT/.qor-WRITING", "half");
  root.Put("CC/QORCC.INI", "PW=secret");
  root.Put("outside.txt", "x");
  fs::MakeDirectories(root / "CC/OUT/SUB");
  const std::string out = root / "CC/OUT";
  struct Case {
    bool fullPath;
    std::string line;
    std::string problem;   // "" = taken
  } cases[] = {
      {true, out + "/ATT00001.BIN", ""},
      {true, out + "/att00001.bin", ""},   // names are matched case-blind
      {true, root / "outside.txt", "lies outside " + out},
      {true, root / "CC/QORCC.INI", "lies outside " + out},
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
  rules.isMessageFile = [](std::string_view name) { return fs::WildcardMatch("QORV*.TMP", name); };
  for (const Case& c : cases) {
    rules.fullPath = c.fullPath;
    std::string problem;
    std::string path = AttachmentPath(c.line, rules, &problem);
    EXPECT_EQ(problem, c.problem) << c.line;
    EXPECT_EQ(path.empty(), !c.problem.empty()) << c.line;
    if (!path.empty()) {
      EXPECT_EQ(fs::NativePath(path), out + "/ATT00001.BIN") << c.line;
    }
  }
}

TEST(QueueFiles, AnErrorReportNamesTheFileItsHeaderAndEachProblem) {
  ScratchDir root;
  OutboundMessage m;
  m.header = {{HeaderKind::kFrom, "a@b", 0, {}},
              {HeaderKind::kSubject, "Pay\rroll", 0, {}},
              {HeaderKind::kReceipt, {}, 0, {}},
              {HeaderKind::kRecipient, "Smith John at HQ", kRcptTo, "To"}};
  ASSERT_TRUE(WriteErrorReport(root.path(), root / "OUT/QORABCDE.TMP", m, {"one", "two\nthree"}));
  EXPECT_EQ(ErrorReportPath(root.path(), "QORABCDE.TMP"), fs::Join(fs::Join(root.path(), "ERROR"), "QORABCDE.ERR"));
  EXPECT_EQ(root.Get("ERROR/QORABCDE.ERR"), "Outbound file: " + root / "OUT/QORABCDE.TMP" +
                                                "\r\nFrom: a@b\r\nSubject: Pay roll\r\nTo: Smith John at HQ\r\n"
                                                "Error: one\r\nError: two three\r\n");
  RemoveErrorReport(root.path(), "QORABCDE.TMP");
  EXPECT_FALSE(fs::Exists(root / "ERROR/QORABCDE.ERR"));
  RemoveErrorReport(root.path(), "QORABCDE.TMP");   // none: nothing happens
}

TEST(QueueFiles, TheSweepTakesOldUnclaimedFilesOfItsPatterns) {
  ScratchDir root;
  const std::int64_t now = 1'800'000'000;
  for (const char* name : {"OLD.$$$", "NEW.$$$", "QORA.ATT", "QORB.ATT", "QORC.TMP", "KEEP.TXT"}) root.Put(name, "x");
  for (const char* name : {"OLD.$$$", "QORA.ATT", "QORB.ATT", "QORC.TMP", "KEEP.TXT"}) fs::SetFileTime(root / name, now - 61);
  fs::SetFileTime(root / "NEW.$$$", now - 30);
  std::vector<std::string> removed =
      SweepFiles(root.path(), {"*.$$$", "*.ATT"}, now, 60, [](std::string_view n) { return n == "QORB.ATT"; });
  EXPECT_EQ(removed, (std::vector<std::string>{"OLD.$$$", "QORA.ATT"}));
  EXPECT_TRUE(fs::Exists(root / "NEW.$$$")) << "younger than a minute: perhaps still being written";
  EXPECT_TRUE(fs::Exists(root / "QORB.ATT"));
  EXPECT_TRUE(fs::Exists(root / "QORC.TMP"));
}

TEST(QueueFiles, NamedAttachmentsAreTheFileLinesOfTheMessages) {
  ScratchDir root;
  root.Put("QOR1.TMP", "Message:\r\nContents:\r\n\r\nText item: T\r\n26\r\n>File item: no\r\nNOT.ATT\r\n"
                       "File item: a.doc\r\nC:\\QOR\\CC\\IN\\QORAAAAA.ATT\r\n");
  root.Put("QOR2.TMP", "Message:\r\nContents:\r\n\r\n\r\nFile item: b.doc\r\nATT2.TMP");
  root.Put("OTHER.TXT", "File item: c\r\nC.ATT\r\n");
  EXPECT_EQ(NamedAttachments(root.path(), "QOR*.TMP"), (std::vector<std::string>{"QORAAAAA.ATT", "ATT2.TMP"}));
}

}  // namespace
}  // namespace qor::connectors::lan
