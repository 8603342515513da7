// The kinds of the main window's items: what Properties opens and Delete
// removes. The numbers are kept in the setup scan's rows and in the main
// window's state as plain ints (-1 = none), so the names keep them as they
// are and convert to int without a cast.
#pragma once

namespace qor::admin {

enum ItemKind : int {
  kNoItem = -1,
  kNewChannelItem = 2,         // a new Internet/Intranet channel
  kDomainConversionItem = 3,
  kUucpItem = 6,
  kSmtpItem = 9,               // with or without POP3
  kIntranetItem = 10,          // an Intranet/VPN channel
  kMciMailItem = 11,
  kCcMailItem = 21,
  kMhsItem = 22,
  kNotesItem = 23,
  kGroupWiseItem = 24,
  kExchangeItem = 25,
  kMsMailItem = 26,
  kGroupItem = 41,
  kUserItem = 42,
  kPreferencesItem = 51,
  kMailbackItem = 61,          // row 0: a new service
  kPagingItem = 71,
  kListServerItem = 81,        // row 0: a new list
  kSitedeskItem = 91,          // the web administration server
  kPagehandItem = 101,         // the add-on's preferences and its jobs
  kPagehandJobItem = 102,      // one job (Delete only)
  kNewPagehandJobItem = 103,
  kVirusScanItem = 111,
  kCorporateKeyItem = 121,
};

}  // namespace qor::admin
