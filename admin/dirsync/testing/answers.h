// The answers of the six systems for a list of people, in each system's own
// form, and the same people as a DirSyncList.
#pragma once

#include <string>
#include <vector>

namespace qor::admin::dirsync::testing {

struct Person {
  std::string first;
  std::string last;
  std::string internet;  // Exchange's SMTP address; empty: none
};

// The gateway address a system's list gives a person.
std::string AddressOf(int kind, const Person& p);
// What the other side answers with: DIR_SYNC.NEW (cc:Mail, MS Mail, MHS),
// EXPORT.OUT (Notes, Exchange) or the API answer (GroupWise).
std::string AnswerFor(int kind, const std::vector<Person>& people);
// The DirSyncList of these people as the run would have left it.
std::string ListFor(int kind, const std::vector<Person>& people);

}  // namespace qor::admin::dirsync::testing
