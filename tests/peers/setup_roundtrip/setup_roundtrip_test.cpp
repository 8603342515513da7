// What the channel and LAN setup forms write, read by the real programs:
// the UUCP channel with a two-login script against Taylor UUCP behind a
// front door that asks for the first login, the SMTP channel's ETRN against
// a private Postfix that wants a greeting first, and the cc:Mail and Notes
// forms' settings under ccvimlnk and lnvim32 moving one message each way.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "admin/console/admin_state.h"
#include "admin/setup/channels/smtp_setup.h"
#include "admin/setup/channels/uucp_setup.h"
#include "admin/setup/common/setup_prompts.h"
#include "admin/setup/lan/ccmail_setup.h"
#include "admin/setup/lan/notes_setup.h"
#include "core/module_ini.h"
#include "core/settings_records.h"
#include "core/settings_text.h"
#include "core/testing/test_ui.h"
#include "platform/fs/fs.h"
#include "platform/kernel/kernel.h"
#include "platform/net/net.h"
#include "platform/testing/scratch_dir.h"

namespace qor::admin::setup {
namespace {

namespace fs = platform::fs;
namespace kernel = platform::kernel;
namespace net = platform::net;
using platform::fs::testing::ScratchDir;

// Without QOR_BIN_DIR the programs are looked for in the current directory.
std::string Bin(const std::string& program) { return kernel::GetEnv("QOR_BIN_DIR").value_or(".") + "/" + program; }
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
// The status of ReadFile is dropped, so a failed read is not reported here. Callers poll logs that
// may not exist yet and judge by the text they get.
std::string Read(const std::string& path) {
  std::string text;
  fs::ReadFile(path, &text);
  return text;
}

// Real time: the programs run beside the test.
bool WaitFor(const std::function<bool()>& done, int seconds) {
  // The condition is tested before the clock, so it runs at least once even with 0 seconds. The
  // steady clock keeps a change of the system time from stretching or cutting the wait. The time
  // done() itself takes is not bounded here.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

std::uint16_t FreePort() {
  int err = 0;
  net::Socket s = net::Listen(net::Address{0x7f000001, 0}, 1, &err);
  return s.Local().port;
}

// A program in a process group of its own, ended with all it started.
class Group {
 public:
  // Works on a copy of the caller's setup and forces a process group of its own. Wait and End
  // address the whole group by the leader's pid, so without this flag they would not reach the
  // children.
  Group(const std::vector<std::string>& argv, const kernel::ChildSetup& setup) {
    kernel::ChildSetup own = setup;
    own.ownProcessGroup = true;
    pid_ = kernel::StartProcess(argv, own);
  }
  // A failed ASSERT returns from the test at once; the destructor then ends programs that are
  // still running.
  ~Group() { End(); }
  bool Started() const { return pid_ > 0; }
  // True with *code once the leader ended within seconds.
  bool Wait(int seconds, int* code) {
    // On a timeout pid_ is kept, so a later End or the destructor still ends the group. Nothing is
    // waited for when the start failed.
    if (pid_ <= 0 || !kernel::WaitProcess(pid_, seconds * 1000, code)) return false;
    kernel::EndProcessGroup(pid_, 0);   // whatever it left behind
    pid_ = -1;
    return true;
  }
  void End() {
    // Setting pid_ to -1 afterwards makes a second call harmless: tests call End themselves and
    // the destructor calls it again, by which time the system may have given the number to another
    // process.
    if (pid_ > 0) kernel::EndProcessGroup(pid_, 10000);
    pid_ = -1;
  }

 private:
  int pid_ = -1;
};

// A gateway directory for the administrator's forms; the main settings file
// first, then the records read from it.
struct Gateway {
  // Declared first, so it is destroyed last, after the members that work on the directory. Tests
  // declare their Gateway before any Group, so the programs are ended before the directory's owner
  // goes.
  ScratchDir root;
  core::testing::TestUi boxes;
  AdminState s;
  // A message passed to this callback counts as a test failure but does not stop the test.
  ScriptedSetupPrompts prompts{[](const std::string& m) { ADD_FAILURE() << m; }};
  explicit Gateway(const std::string& ini) {
    // The directory must be set before the rest: the settings file is written below it, and
    // LoadSettingRecords is given the same gateway. The checks are EXPECT because gtest's ASSERT
    // macros return from the function and cannot be used in a constructor.
    s.gateway.GatewayDir = root.File("gw");
    fs::MakeDirectories(s.gateway.GatewayDir);
    EXPECT_EQ(fs::WriteFileAtomic(s.gateway.GatewayDir + "/QOR3.INI", ini), 0);
    EXPECT_EQ(core::LoadSettingRecords(s.gateway, core::kDefaultIniFile), 0);
  }
  std::string Dir() const { return s.gateway.GatewayDir; }
  void Put(const std::string& name, const std::string& text) const {
    // Makes the parent folders first, so a name may hold a path. It may also climb out: the
    // gateway is "gw" in the scratch directory, so "../host/config" lands in "host/config" beside
    // it.
    fs::MakeDirectories(fs::DirName(Dir() + "/" + name));
    EXPECT_EQ(fs::WriteFileAtomic(Dir() + "/" + name, text), 0) << name;
  }
};

std::string RunVimStore(const std::vector<std::string>& args, const std::string& scratch) {
  // Arguments are wrapped in single quotes for the shell, so none of them may contain a single
  // quote.
  std::string command = "exec '" + Bin("vimstore") + "'";
  for (const std::string& a : args) command += " '" + a + "'";
  const std::string out = scratch + "/vimstore.out";
  // Standard error goes into the same file as the output, so the returned text holds both and an
  // exact comparison also fails on a stray warning. The next call overwrites the file.
  kernel::ProcessResult r = kernel::RunProcess({"sh", "-c", command + " >'" + out + "' 2>&1 </dev/null"}, 60000);
  EXPECT_EQ(r.exitCode, 0) << command << "\n" << Read(out);
  return Read(out);
}

// ---- UUCP ----------------------------------------------------------------

// The provider's front door asks for the first login and password, then
// hands the line to uucico, which asks for the second.
constexpr const char* kFrontDoor = R"(#!/bin/sh
printf 'login: '
IFS= read -r a; a=$(printf %s "$a" | tr -d '\r')
printf 'Password: '
IFS= read -r b; b=$(printf %s "$b" | tr -d '\r')
echo "front: $a $b" >> "$HOST/front.log"
[ "$a" = first ] && [ "$b" = firstpw ] || exit 1
exec /usr/sbin/uucico -I "$HOST/config" -l
)";

// Goes from the form to a delivered mail: the form writes the login script, the host side is built
// in the scratch directory, the uucp program calls it through socat and the front door, and a
// small rmail script records what arrives.
TEST(SetupRoundTrip, UucpFormsTwoLoginsReachTaylorUucp) {
  if (!fs::Exists("/usr/sbin/uucico") || !fs::Exists("/usr/bin/socat")) GTEST_SKIP() << "Taylor UUCP or socat missing";
  const std::uint16_t port = FreePort();
  // The port is settled before the records are loaded, since it has to be in the settings the form
  // opens with. socat listens on the same number later.
  Gateway g("[UUCP]\r\nIPPort=" + std::to_string(port) + "\r\n");
  ASSERT_TRUE(g.s.Records().UucpIpMode);

  channels::UucpSetup u(g.s.gateway, false, false, false, 24);
  u.Open();
  ASSERT_TRUE(u.IpForm());
  u.general.domain = "gate.example";
  u.general.nodeName = "gatenode";
  u.general.user1 = "first";
  u.general.password1 = "firstpw";
  u.general.user2 = "second";
  u.general.password2 = "secondpw";
  u.general.tel = "127.0.0.1";
  u.general.machine = "hostnode";
  u.LoadPage(channels::kUucpLoginScript);
  // The script alternates expected text and answer. The first pair expects nothing and sends an
  // empty line; then "ogin:" gets first, "word:" gets firstpw, the second "ogin:" gets second and
  // the second "word:" gets secondpw. Leaving off the first letter matches both "login:" and
  // "Login:".
  u.login.script = "\"\" \"\" ogin: $u1 word: $p1 ogin: $u2 word: $p2";
  ASSERT_TRUE(u.Ok());
  const std::string ini = Read(g.Dir() + "/QOR3.INI");
  ASSERT_TRUE(Has(ini, "Systems=\"\" \"\" ogin: $u1 word: $p1 ogin: $u2 word: $p2\r\n")) << ini;
  const std::string dir = g.Dir() + "/GATES/UUCP";
  g.Put("GATES/UUCP/OUT/QORA0001.RCP", "Connect: mail.example.com\r\nFROM: <ann@gate.example>\r\nTO: <bob@host.example>\r\n");
  g.Put("GATES/UUCP/OUT/QORA0001.DAT", "Subject: two logins\r\n\r\nHello Bob.\r\n");

  // The host: Taylor UUCP's uucico behind the front door, on the port.
  const std::string host = g.root.File("host");
  for (const char* d : {"spool", "pub", "lock", "bin"}) fs::MakeDirectories(host + "/" + d);
  // Spool, locks, logs and password file all lie under the scratch host folder, and uucico and
  // uuxqt are pointed here with -I, so an installed UUCP's own configuration and queue stay out of
  // the test.
  g.Put("../host/config", "nodename hostnode\nspool " + host + "/spool\npubdir " + host + "/pub\nlockdir " + host +
                              "/lock\nlogfile " + host + "/Log\nstatfile " + host + "/Stats\ndebugfile " + host +
                              "/Debug\nsysfile " + host + "/sys\nportfile " + host + "/port\npasswdfile " + host +
                              "/passwd\n");
  // socat's EXEC joins the connection to the script's standard input and output, and uucico
  // inherits them, hence a port of type stdin.
  g.Put("../host/port", "port stdin\ntype stdin\n");
  // called-login ties gatenode to the second login, so a call under another name would not be
  // taken as this system. The command path leads to the test's own rmail, not the system's.
  g.Put("../host/sys", "protocol t\nsystem gatenode\ncalled-login second\ncommands rmail\ncommand-path " + host +
                           "/bin\n");
  g.Put("../host/passwd", "second secondpw\n");
  // The mail is written to a .tmp name and renamed to .done when complete, so the wait for
  // rmail.*.done cannot pick up half a message. The shell's process number in the name keeps runs
  // apart.
  g.Put("../host/bin/rmail", "#!/bin/sh\nout=" + host + "/rmail.$$\n{ echo \"ARGS: $*\"; /bin/cat; } > $out.tmp && "
                             "/bin/mv $out.tmp $out.done\n");
  g.Put("../host/front.sh", kFrontDoor);
  // uucico runs as the uucp user.
  ASSERT_EQ(fs::SetPermissions(g.root.Path(), 0755), 0);
  // Capital X adds the execute bit to folders but not to plain files, so the two scripts get
  // theirs in the next step.
  ASSERT_EQ(kernel::RunProcess({"chmod", "-R", "a+rwX", host}, 10000).exitCode, 0);
  ASSERT_EQ(kernel::RunProcess({"chmod", "a+x", host + "/bin/rmail", host + "/front.sh"}, 10000).exitCode, 0);
  kernel::ChildSetup hostSetup;
  // The front door script finds its log and the uucico configuration through HOST, which it
  // inherits by way of socat.
  hostSetup.environment = {{"HOST", host}};
  hostSetup.outputFile = host + "/socat.txt";
  // With fork, socat goes on listening after a connection. The probe below uses up one connection
  // before the real call comes.
  Group door({"socat", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork",
              "EXEC:" + host + "/front.sh"},
             hostSetup);
  ASSERT_TRUE(door.Started());
  ASSERT_TRUE(WaitFor([&] {
    int err = 0;
    return net::Connect(net::Address{0x7f000001, port}, 500, &err).IsOpen();
  }, 20));
  // The probe also starts the front door, which reads end of file and logs a line with an empty
  // login. The pause lets that line be written before the log is removed; otherwise it could turn
  // up after the removal.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  fs::Remove(host + "/front.log");   // the probe's connection

  // The program on the gateway directory: its queue timer calls within 30 s.
  fs::MakeDirectories(g.root.File("run"));
  kernel::ChildSetup uucpSetup;
  // The offscreen platform lets a Qt program run without a display.
  uucpSetup.environment = {{"QT_QPA_PLATFORM", "offscreen"}, {"QOR_RUNTIME_DIR", g.root.File("run")}};
  uucpSetup.outputFile = g.root.File("uucp.txt");
  Group uucp({Bin("uucp"), g.Dir()}, uucpSetup);
  ASSERT_TRUE(uucp.Started());
  // This is the host's log, so the call is known to be complete from the far side. The two minutes
  // leave room for the queue timer and the call itself.
  EXPECT_TRUE(WaitFor([&] { return Has(Read(host + "/Log"), "Call complete"); }, 120))
      << Read(dir + "/QOR3NIMB.LOG") << Read(host + "/Log");
  uucp.End();
  door.End();
  // The front door's end takes uucico's own uuxqt with it: the host runs
  // the queued rmail now.
  ASSERT_EQ(kernel::RunProcess({"/usr/sbin/uuxqt", "-I", host + "/config"}, 60000).exitCode, 0);
  std::string delivered;
  EXPECT_TRUE(WaitFor([&] {
    for (const fs::DirEntry& e : fs::FindFiles(host, "rmail.*.done")) delivered = Read(host + "/" + e.name);
    return !delivered.empty();
  }, 30)) << Read(host + "/Log");
  EXPECT_TRUE(Has(delivered, "ARGS: bob@host.example\n")) << delivered;
  EXPECT_TRUE(Has(delivered, "Hello Bob.")) << delivered;
  // The front door's log proves the first login and uucico's log the second, so both halves of the
  // form's script were used.
  EXPECT_TRUE(Has(Read(host + "/front.log"), "front: first firstpw\n")) << Read(host + "/front.log");
  EXPECT_TRUE(Has(Read(host + "/Log"), "Incoming call (login second")) << Read(host + "/Log");
  const std::string log = Read(dir + "/QOR3NIMB.LOG");
  EXPECT_FALSE(Has(log, "firstpw") || Has(log, "secondpw")) << "a password reached the log";
}

// ---- SMTP with ETRN ------------------------------------------------------

// The namespaces the sender's peer cases use: root makes them plainly.
bool CanUnshare() {
  // Tries out what the test needs: rights to make network and mount namespaces, and a working ip
  // command. The loopback brought up belongs to the new namespace, not to the machine.
  kernel::ProcessResult r = kernel::RunProcess({"unshare", "-nm", "ip", "link", "set", "lo", "up"}, 20000);
  return r.started && !r.timedOut && r.exitCode == 0 && fs::Exists("/usr/sbin/postfix");
}

TEST(SetupRoundTrip, SmtpFormsEtrnIsAcceptedByAPostfixThatWantsAGreeting) {
  if (!CanUnshare()) GTEST_SKIP() << "no private network namespace or no Postfix here";
  Gateway g("[SMTP]\r\nGateName=INTERNET\r\n");
  channels::SmtpSetup s(g.s.gateway, -1, 24);
  ASSERT_TRUE(s.Open());
  s.general.domain = "gate.example";
  s.general.localHost = "gate";
  // The mail server, the ETRN host and the private Postfix below must share this address.
  s.general.mailServer = "127.0.0.2";
  s.LoadPage(channels::kFingerPage);
  s.SwitchEtrn(true);
  s.finger.host = "127.0.0.2";
  s.finger.command = "example.net";
  ASSERT_TRUE(s.Ok());
  // QORSMTP.INI is read right after this, so the module files have to be generated once Ok has
  // saved the form.
  core::GenerateModuleInis(g.s.gateway);
  const std::string dir = g.Dir() + "/GATES/SMTP";
  const std::string module = Read(dir + "/QORSMTP.INI");
  // The form was given just "example.net"; the "etrn " in front comes from the ETRN switch. The
  // port is SMTP's 25, not finger's usual 79.
  ASSERT_TRUE(Has(module, "FingerCmd=etrn example.net\r\n")) << module;
  ASSERT_TRUE(Has(module, "FingerPort=25\r\n")) << module;

  // Postfix's daemons run as postfix: the way down to its folders is open.
  for (const std::string& d : {g.root.Path(), g.Dir(), g.Dir() + "/GATES", dir})
    ASSERT_EQ(fs::SetPermissions(d, 0755), 0) << d;
  const std::string peers = QOR_PEERS_DIR;
  // The trap stops Postfix however the script ends. The result of the wait is saved in rc before
  // stop_sender runs, since that would replace $?, and becomes the exit code checked below.
  g.Put("GATES/SMTP/body.sh",
        "cd \"$CASE\"\n"
        "source '" + peers + "/setup_roundtrip/private_postfix.sh'\n"
        "trap '/usr/sbin/postfix -c \"$CASE/pfx/etc\" stop >/dev/null 2>&1; cleanup' EXIT\n"
        "private_postfix \"$CASE/pfx\" 127.0.0.2\n"
        "start_sender keys\n"
        "until_true 60 \"grep -q ' etrn=1 ' '$CASE/pfx/maillog'\"; rc=$?\n"
        "stop_sender\n"
        "exit $rc\n");
  kernel::ChildSetup setup;
  setup.outputFile = dir + "/case.txt";
  Group run({"unshare", "-nm", "bash", peers + "/smtpsend/netns_case.sh", dir, QOR_SMTPSEND_DIR, peers + "/smtpsend",
             dir + "/body.sh"},
            setup);
  ASSERT_TRUE(run.Started());
  int code = -1;
  EXPECT_TRUE(run.Wait(180, &code));
  const std::string maillog = Read(dir + "/pfx/maillog");
  EXPECT_EQ(code, 0) << Read(dir + "/case.txt") << maillog << Read(dir + "/SMTPSEND.LOG");
  // The greeting came first: no 503, and the command as the form wrote it.
  EXPECT_TRUE(Has(maillog, "etrn example.net")) << maillog;
  EXPECT_TRUE(Has(maillog, "250 Queuing started")) << maillog;
  // Postfix's summary of the session when the client leaves: one EHLO, one ETRN and one QUIT.
  EXPECT_TRUE(Has(maillog, " ehlo=1 etrn=1 quit=1 ")) << maillog;
  EXPECT_FALSE(Has(maillog, "503")) << maillog;
}

// ---- cc:Mail and Notes ---------------------------------------------------

std::string OutboundFile(const std::string& to, const std::string& subject) {
  // The number before the body is its length in bytes with the line end: "Hello there" is 11, and
  // CR LF makes 13. Change the text and the number must change with it.
  return "Message:\r\nFrom: jdoe@example.com\r\nSubject: " + subject + "\r\nTo: " + to +
         "\r\nContents:\r\n\r\nText item: Body\r\n13\r\nHello there\r\n";
}

std::vector<std::string> Inbound(const std::string& dir) {
  std::vector<std::string> texts;
  for (const fs::DirEntry& e : fs::FindFiles(dir + "/IN", "QOR*.TMP")) texts.push_back(Read(dir + "/IN/" + e.name));
  return texts;
}

TEST(SetupRoundTrip, CcMailFormsSettingsMoveMailBothWaysThroughCcvimlnk) {
  Gateway g("");
  // The setting holds the scratch path, which is known only once the Gateway exists. So the file
  // is written again here and the records are loaded a second time.
  g.Put("QOR3.INI", "[ccMail]\r\nDir=" + g.Dir() + "\\GATES\\CCMAIL\r\n");
  ASSERT_EQ(core::LoadSettingRecords(g.s.gateway, core::kDefaultIniFile), 0);
  const std::string store = g.root.File("store");
  // The user and password must be the ones entered in the form below, QOR and secret.
  RunVimStore({"init", store, "--flavour", "ccmail", "--user", "QOR:secret"}, g.root.Path());
  std::string identity(256, '\0');
  // Byte i of the table holds i, for example 65 at position 65, so both files describe a
  // conversion that changes nothing.
  for (int i = 0; i < 256; ++i) identity[static_cast<std::size_t>(i)] = static_cast<char>(i);
  g.Put("UNIX.ICV", identity);
  g.Put("UNIX.OCV", identity);

  CcMailSetup cc(g.s, g.prompts);
  cc.Show();
  cc.dataDir = store;
  cc.programDir = store;
  cc.postOffice = "QOR";
  cc.password = "secret";
  // The answer has to be in place before AddPostOffice asks for it.
  g.prompts.PostOffice("HQ {cc.example}");
  ASSERT_TRUE(cc.AddPostOffice());
  ASSERT_EQ(cc.OkClick(), 1);   // the store is there: nothing to ask
  core::GenerateModuleInis(g.s.gateway);
  const std::string dir = g.Dir() + "/GATES/CCMAIL";
  ASSERT_TRUE(fs::Exists(dir + "/QORCC.INI"));

  g.Put("body.txt", "From the store\r\n");
  // One message is put into the store and another into OUT before the connector starts, so a
  // single run has work in both directions.
  RunVimStore({"deliver", store, "--to", "QOR", "--from", "Smith_John at HQ", "--subject", "Inbound", "--text",
               g.Dir() + "/body.txt", "--rcpt", "97", "Doe_Jane at INTERNET"},
              g.root.Path());
  g.Put("GATES/CCMAIL/OUT/QORAAAAA.TMP", OutboundFile("Smith John at HQ", "Outbound"));
  fs::MakeDirectories(g.root.File("run"));
  kernel::ChildSetup setup;
  setup.environment = {{"QT_QPA_PLATFORM", "offscreen"}, {"QOR_RUNTIME_DIR", g.root.File("run")}};
  setup.outputFile = g.root.File("ccvimlnk.txt");
  // Started on the gateway directory, as the launcher starts it: the main
  // settings file and the tables stand there.
  Group connector({Bin("ccvimlnk"), g.Dir()}, setup);
  ASSERT_TRUE(connector.Started());
  // Both directions must be through: the outbound file is gone from OUT and exactly one message is
  // in IN.
  EXPECT_TRUE(WaitFor([&] { return !fs::Exists(dir + "/OUT/QORAAAAA.TMP") && Inbound(dir).size() == 1; }, 60))
      << Read(dir + "/QORCC.INI") << Read(dir + "/CCVIMLNK.LOG") << Read(g.root.File("ccvimlnk.txt"));
  connector.End();
  EXPECT_TRUE(Has(RunVimStore({"list", store, "sent"}, g.root.Path()), "Subject Outbound\n"));
  const std::vector<std::string> in = Inbound(dir);
  // Fatal, because in[0] is read next and an empty list has no such element.
  ASSERT_EQ(in.size(), 1u);
  EXPECT_TRUE(Has(in[0], "Subject: Inbound\r\n")) << in[0];
  EXPECT_TRUE(Has(in[0], "From the store")) << in[0];
}

TEST(SetupRoundTrip, NotesFormsSettingsMoveMailBothWaysThroughLnvim32) {
  Gateway g("");
  g.Put("QOR3.INI", "[Notes]\r\nDir=" + g.Dir() + "\\GATES\\NOTES\r\n");
  ASSERT_EQ(core::LoadSettingRecords(g.s.gateway, core::kDefaultIniFile), 0);
  const std::string store = g.root.File("store");
  RunVimStore({"init", store, "--flavour", "notes", "--user", "QOR:secret"}, g.root.Path());
  // The form below names this file as its router database, in the store that serves as its program
  // directory.
  EXPECT_EQ(fs::WriteFileAtomic(store + "/QOR.NSF", ""), 0);

  NotesSetup notes(g.s, g.prompts);
  notes.Show();
  notes.workStation = false;
  notes.programDir = store;
  notes.routerDatabase = "QOR.NSF";
  notes.password = "secret";
  ASSERT_EQ(notes.OkClick(), 1);
  core::GenerateModuleInis(g.s.gateway);
  const std::string dir = g.Dir() + "/GATES/NOTES";
  ASSERT_TRUE(fs::Exists(dir + "/QORLN.INI"));

  g.Put("body.txt", "From Notes\r\n");
  RunVimStore({"deliver", store, "--to", "QOR.NSF", "--from", "Doe Jane/HQ", "--subject", "Inbound", "--text",
               g.Dir() + "/body.txt", "--rcpt", "97", "Smith John/HQ"},
              g.root.Path());
  g.Put("GATES/NOTES/OUT/MSG1.TXT", OutboundFile("Smith John/HQ", "Outbound"));
  fs::MakeDirectories(g.root.File("run"));
  kernel::ChildSetup setup;
  // Unlike ccvimlnk above, this connector is started on its module directory and is also told the
  // store through QOR_VIM_STORE.
  setup.environment = {{"QOR_VIM_STORE", store}, {"QOR_RUNTIME_DIR", g.root.File("run")}};
  setup.outputFile = g.root.File("lnvim32.txt");
  // exec replaces the shell, so the pid the Group holds is the connector's own. Its standard input
  // is empty from the start.
  Group connector({"sh", "-c", "exec '" + Bin("lnvim32") + "' '" + dir + "' </dev/null"}, setup);
  ASSERT_TRUE(connector.Started());
  EXPECT_TRUE(WaitFor([&] { return !fs::Exists(dir + "/OUT/MSG1.TXT") && Inbound(dir).size() == 1; }, 60))
      << Read(dir + "/LNVIM32.LOG") << Read(g.root.File("lnvim32.txt"));
  connector.End();
  // Exactly one message was sent: a duplicate would give 2, and any extra output would fail the
  // comparison too.
  EXPECT_EQ(RunVimStore({"count", store, "sent"}, g.root.Path()), "1\n");
  const std::vector<std::string> in = Inbound(dir);
  ASSERT_EQ(in.size(), 1u);
  EXPECT_TRUE(Has(in[0], "Subject: Inbound\r\n")) << in[0];
}

}  // namespace
}  // namespace qor::admin::setup
