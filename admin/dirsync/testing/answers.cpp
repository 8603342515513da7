/*
 * Builds, as plain text, what each mail system would hand over for a list of people, so that a
 * test can state the people once and get both the raw answer and the resulting list. AnswerFor
 * picks the form by kind and falls back on ListFor where the two forms are the same. Both take
 * addresses from AddressOf, which in turn uses GateOf, so answers, lists and test settings agree
 * on the gate names.
 */
#include "admin/dirsync/testing/answers.h"

#include "admin/dirsync/dirsync.h"
#include "admin/dirsync/testing/sync_gateway.h"

namespace qor::admin::dirsync::testing {

std::string AddressOf(int kind, const Person& p) {
  const std::string name = p.first + " " + p.last;
  // GroupWise addresses have blanks around the @: Ann Lee becomes "Ann Lee @ GWPO", but "Ann
  // Lee@MSPO" on MS Mail.
  return kind == kGroupWise ? name + " @ " + GateOf(kind) : name + "@" + GateOf(kind);
}

std::string ListFor(int kind, const std::vector<Person>& people) {
  std::string s;
  for (const Person& p : people)
    s += "QOR: " + AddressOf(kind, p) + "\r\nFirstName: " + p.first + "\r\nLastName: " + p.last + "\r\n\r\n";
  return s;
}

std::string AnswerFor(int kind, const std::vector<Person>& people) {
  std::string s;
  switch (kind) {
    case kNotes:
      s = "Names: NAMES.NSF\r\n\r\n";
      for (const Person& p : people)
        s += "MailDomain: NOTESPO\r\nFullName: CN=" + p.first + " " + p.last + "/O=Acme\r\nDirSync: 1\r\nFirstName: " +
             p.first + "\r\nMiddleInitial: \r\nLastName: " + p.last + "\r\nShortName: \r\nDepartment: \r\nInt: \r\n\r\n";
      return s;
    case kGroupWise:
      s = "WPC-API= 1.1;\r\nMSG-TYPE= Admin;\r\n-DIRECTORY-\r\n";
      for (const Person& p : people)
        s += "DS-User=\r\n Operation= List;\r\n Domain= ACME;\r\n Post-Office= GWPO;\r\n Object= " + p.first + " " +
             p.last + ";\r\n Last-Name= " + p.last + ";\r\n First-Name= " + p.first + ";\r\n Visibility= System;\r\n";
      return s + "-END-\r\n";
    case kExchange:
      s = "Obj-Container,E-mail addresses,First name,Last name,Display name\r\n";
      for (const Person& p : people) {
        std::string mail = "QOR:" + AddressOf(kind, p);
        if (!p.internet.empty()) mail = "SMTP:" + p.internet + "%" + mail;
        s += "Sales,\"" + mail + "\"," + p.first + "," + p.last + "," + p.first + " " + p.last + "\r\n";
      }
      return s;
    default:
      return ListFor(kind, people);
  }
}

}  // namespace qor::admin::dirsync::testing
