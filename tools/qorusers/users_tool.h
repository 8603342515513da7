// The work of qorusers: a generated user directory for people and tests, one
// user appended, and every user listed. Everything is written through the
// core's file layer, so the bytes follow the core's own record layout.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qor::tools::qorusers {

// The result of a command: 0 done, 1 failed (error says why).
struct Outcome {
  int code = 0;
  std::string output;   // UTF-8, for standard output
  std::string error;    // for standard error
};

// A new user directory in dir (created when missing, never over an existing
// PRIV.DB): groups 1..groups and users 1..users, the same bytes for the same
// arguments.
Outcome Generate(const std::string& dir, std::int32_t users, std::int32_t groups);

struct NewUser {
  std::string first, last;              // UTF-8
  std::vector<std::string> addresses;   // UTF-8; " @ " ones are gateway addresses
  std::int32_t group = 0;
  std::string webPassword;
};
// Appends an active, visible user; output is its number and a line end.
// A damaged directory is refused (code 1, the damage on error).
Outcome Add(const std::string& dir, const NewUser& user);

// One live user a line: number, first name, last name, primary gateway
// address, primary Internet address, group number, tab-separated, UTF-8.
Outcome List(const std::string& dir);

// The consistency check of the user directory: one fault a line on output,
// code 1 when there is any.
Outcome Check(const std::string& dir);

// "Jürgen" -> "juergen", "François" -> "francois": a name as the ASCII
// letters of an Internet address's local part (ü -> ue, ß -> ss, ø -> oe).
std::string AsciiLower(std::string_view utf8);

// A gateway address is written with blanks around its "@" ("Berg Anna @ HQ").
bool IsGatewayAddress(const std::string& address);

// The command line (without the program name); the exit code: 0, 1, or 2 for
// a usage error.
int Run(const std::vector<std::string>& args, std::string& out, std::string& err);

}  // namespace qor::tools::qorusers
