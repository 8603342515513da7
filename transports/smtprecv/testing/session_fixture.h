// The scripted loopback client and the fixture of the conversation tests: a
// server running in this process on a scratch channel directory.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/fs/fs.h"
#include "platform/kernel/kernel.h"
#include "platform/testing/scratch_dir.h"
#include "transports/common/service.h"
#include "transports/smtprecv/server.h"

namespace qor::transports::smtprecv::testing {

namespace fs = platform::fs;
namespace net = platform::net;

class Client {
 public:
  explicit Client(std::uint16_t port) {
    net::Address a;
    a.ip = 0x7f000001;
    a.port = port;
    int err = 0;
    socket_ = net::Connect(a, 5000, &err);
    EXPECT_TRUE(socket_.IsOpen()) << err;
  }
  void Send(std::string_view text) { EXPECT_EQ(socket_.SendAll(text), 0); }
  // 0 when sent within timeoutMs, else a socket error.
  int TrySend(std::string_view text, std::int64_t timeoutMs = 5000) {
    return socket_.SendAll(text, timeoutMs);
  }
  // One reply line without its CR LF; "<closed>" when the server closed.
  std::string Line() {
    for (;;) {
      // Bytes behind the first CR LF stay in buf_, so replies that arrive together come out one
      // per call.
      std::size_t crlf = buf_.find("\r\n");
      if (crlf != std::string::npos) {
        std::string line = buf_.substr(0, crlf);
        buf_.erase(0, crlf + 2);
        return line;
      }
      // Longer than the server's 10 s from SetUp, so a server that times the client out is seen
      // doing so before this gives up.
      if (socket_.WaitReadable(20000) != 1) return "<timeout>";
      char tmp[4096];
      long n = socket_.Receive(tmp, sizeof tmp);
      // A socket error is reported as "<closed>" too.
      if (n <= 0) return "<closed>";
      buf_.append(tmp, static_cast<std::size_t>(n));
    }
  }
  std::string Say(std::string_view command) {
    Send(std::string(command) + "\r\n");
    // Takes one line only. The further lines of a multi-line reply must be fetched with Line(), or
    // the next Say() returns one of them.
    return Line();
  }
  void Close() { socket_.Close(); }

 private:
  net::Socket socket_;
  std::string buf_;
};

class RecvConversation : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(fs::MakeDirectory(dir_.File("IN")), fs::kOk);
    ServiceLog::Config c;
    c.program = ServiceProgram::kSmtpRecv;
    c.toConsole = false;
    c.debugLevel = 8;
    c.logFile = dir_.File("SMTPRECV.LOG");
    log_.Configure(c);
    s_.dir = dir_.Path();
    s_.srvDir = dir_.File("IN");
    s_.localHost = "testhost";
    s_.localIp = "127.0.0.1";
    // With port 0 the system picks a free port, so tests do not collide; Port() tells which one.
    s_.port = 0;
    s_.reverseLookup = false;
    s_.timeoutSeconds = 10;
  }
  // The server goes first, while the log and the restart event it was given still exist.
  void TearDown() override { server_.reset(); }
  void Start() {
    server_ = std::make_unique<SmtpServer>(log_, s_, restart_);
    // A failed ASSERT leaves only Start(); the test that called it runs on.
    ASSERT_EQ(server_->StartNetwork(), NetworkStart::kOk);
    ASSERT_TRUE(server_->StartListener());
  }
  std::uint16_t Port() { return server_->LocalAddress().port; }
  static std::string Read(const std::string& path) {
    std::string text;
    EXPECT_EQ(fs::ReadFile(path, &text), fs::kOk) << path;
    return text;
  }
  struct Pair {
    std::string envelope, data;
  };
  std::vector<Pair> Pairs() {
    std::vector<Pair> pairs;
    for (const fs::DirEntry& e : fs::FindFiles(dir_.File("IN"), "*")) {
      if (!e.name.ends_with(".rcp")) continue;
      // Cuts the 4 characters of ".rcp", so "a.rcp" leads to "a.dat". An envelope without its data
      // file fails the test in Read().
      std::string base = dir_.File("IN/" + e.name.substr(0, e.name.size() - 4));
      pairs.push_back({Read(base + ".rcp"), Read(base + ".dat")});
    }
    return pairs;
  }
  std::vector<std::string> InFiles() {
    std::vector<std::string> names;
    for (const fs::DirEntry& e : fs::FindFiles(dir_.File("IN"), "*")) names.push_back(e.name);
    return names;
  }
  // The data file without its "Received:" line.
  static std::string Body(const std::string& data) {
    std::size_t end = data.find("\r\n");
    return end == std::string::npos ? data : data.substr(end + 2);
  }
  // Runs a script of commands and the replies that must begin them.
  void Script(Client& c, const std::vector<std::pair<std::string, std::string>>& steps) {
    for (const auto& [command, reply] : steps) {
      // The reply line is compared in full, and a mismatch does not stop the script.
      EXPECT_EQ(c.Say(command), reply) << "after " << command;
    }
  }

  fs::testing::ScratchDir dir_;
  ServiceLog log_;   // this test's own
  SmtpSettings s_;
  platform::kernel::Event restart_{true, false};
  std::unique_ptr<SmtpServer> server_;
};

}  // namespace qor::transports::smtprecv::testing
