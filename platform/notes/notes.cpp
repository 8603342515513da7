/*
 * Keeps a process-wide table of open database handles and carries out open, close, create, delete
 * and copy on the container files of a vim::Store. These five calls hold the runtime's mutex to
 * their end, refuse to run while the Init count is zero, then do their work between StoreCall's
 * Begin and Done and narrow the result to 16 bits. Open records the root and file a path resolved
 * to, and Close and Copy find them again by handle. The table holds no notes, so Copy loads both
 * files anew and saves the destination whole. The time functions are plain arithmetic and need no
 * Init.
 */
#include "platform/notes/notes.h"

#include <map>
#include <set>
#include <mutex>
#include <string>

#include "platform/fs/fs.h"
#include "platform/kernel/kernel.h"
#include "platform/vim/store.h"

namespace qor::platform::notes {

namespace {

namespace vim = ::qor::platform::vim;

struct OpenDatabase {
  std::string root;
  std::string file;
};

// The process's Notes runtime: what a real one keeps for its callers.
struct Runtime {
  // Guards the other three fields. It is not recursive, so a function holding it must not call
  // another that takes it.
  std::mutex lock;
  int initCount = 0;
  // Where the search for a free handle starts; the value itself may be 0 or in use, which Open
  // checks.
  DbHandle next = 1;
  std::map<DbHandle, OpenDatabase> open;
};

Runtime& TheRuntime() {
  static Runtime runtime;
  return runtime;
}

// An unset variable and an empty one both give an empty root, which callers answer with
// kStoreError.
std::string StoreRoot() { return kernel::GetEnv("QOR_VIM_STORE").value_or(std::string()); }

// A store status in the 16-bit range of these calls.
Status Narrow(vim::Status s) {
  if (s == vim::kOk) return kOk;
  if (vim::IsNotFound(s)) return kNotFound;
  // A failure whose low 16 bits are all zero, such as 0x10000, would read as kOk once cut, so it
  // becomes kStoreError; 259 passes unchanged.
  return static_cast<Status>(s & 0xFFFFu) != 0 ? static_cast<Status>(s & 0xFFFFu) : kStoreError;
}

bool UsesClasses(std::uint16_t mask) { return (mask & kNoteClassData) != 0; }

}  // namespace

std::int64_t Seconds(TimeValue t) {
  // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined. high
  // 1 and low 0 give 4294967296.
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(t.high) << 32 | t.low);
}

TimeValue FromSeconds(std::int64_t seconds) {
  auto u = static_cast<std::uint64_t>(seconds);
  return {static_cast<std::uint32_t>(u & 0xFFFFFFFFu), static_cast<std::uint32_t>(u >> 32)};
}

Status Init() {
  Runtime& r = TheRuntime();
  std::lock_guard<std::mutex> hold(r.lock);
  ++r.initCount;
  return kOk;
}

void Term() {
  Runtime& r = TheRuntime();
  std::lock_guard<std::mutex> hold(r.lock);
  // Without this an extra Term would take the count to -1, and the next Init would only bring it
  // back to 0.
  if (r.initCount == 0) return;
  // The last Term closes what its callers left open.
  if (--r.initCount == 0) r.open.clear();
}

int InitCount() {
  Runtime& r = TheRuntime();
  std::lock_guard<std::mutex> hold(r.lock);
  return r.initCount;
}

Status Open(std::string_view path, DbHandle* handle) {
  *handle = 0;
  Runtime& r = TheRuntime();
  std::lock_guard<std::mutex> hold(r.lock);
  if (r.initCount == 0) return kNotInitialised;
  // The root is read afresh here and kept with the handle, so a later change of the variable does
  // not move databases already open.
  std::string root = StoreRoot();
  if (root.empty()) return kStoreError;
  vim::Store store(root);
  vim::StoreCall call(&store, "NAPIOPEN");
  // Arguments are added before Begin so that the journal line of a call that fails there still
  // shows them.
  call.Arg("path", path);
  if (vim::Status st = call.Begin()) return Narrow(call.Done(st));
  std::string file = vim::Store::DatabaseFile(path);
  if (file.empty()) return Narrow(call.Done(kBadPath));
  vim::Database db;
  bool exists = false;
  if (!store.Load(file, &db, &exists)) return Narrow(call.Done(kStoreError));
  if (!exists) return Narrow(call.Done(kNotFound));
  // At most 0xFFFE handles are open at once, out of 0xFFFF nonzero values, so the search below
  // always finds a free one and ends.
  if (r.open.size() >= 0xFFFE) return Narrow(call.Done(kTooManyOpen));
  DbHandle h = r.next;
  while (h == 0 || r.open.count(h)) ++h;
  // After handle 65535 this wraps to 0, which the search skips next time.
  r.next = static_cast<DbHandle>(h + 1);
  r.open[h] = {root, file};
  *handle = h;
  call.Arg("handle", h);
  return Narrow(call.Done(kOk));
}

Status Close(DbHandle handle) {
  Runtime& r = TheRuntime();
  std::lock_guard<std::mutex> hold(r.lock);
  if (r.initCount == 0) return kNotInitialised;
  auto it = r.open.find(handle);
  if (it == r.open.end()) return kBadHandle;
  vim::Store store(it->second.root);
  vim::StoreCall call(&store, "NAPICLOSE");
  call.Arg("handle", handle);
  // A failure here leaves the handle in the table, so the caller can close it again.
  if (vim::Status st = call.Begin()) return Narrow(call.Done(st));
  r.open.erase(it);
  return Narrow(call.Done(kOk));
}

Status Create(std::string_view path, std::uint16_t option1, std::uint16_t option2) {
  Runtime& r = TheRuntime();
  std::lock_guard<std::mutex> hold(r.lock);
  if (r.initCount == 0) return kNotInitialised;
  std::string root = StoreRoot();
  if (root.empty()) return kStoreError;
  vim::Store store(root);
  vim::StoreCall call(&store, "NAPICREATE");
  call.Arg("path", path).Arg("option1", option1).Arg("option2", option2);
  if (vim::Status st = call.Begin()) return Narrow(call.Done(st));
  std::string file = vim::Store::DatabaseFile(path);
  if (file.empty()) return Narrow(call.Done(kBadPath));
  vim::Database db;
  bool exists = false;
  if (!store.Load(file, &db, &exists)) return Narrow(call.Done(kStoreError));
  if (exists) return Narrow(call.Done(kExists));
  db = vim::Database();
  db.options = {option1, option2};
  if (!store.Save(file, db)) return Narrow(call.Done(kStoreError));
  return Narrow(call.Done(kOk));
}

Status Delete(std::string_view path) {
  Runtime& r = TheRuntime();
  std::lock_guard<std::mutex> hold(r.lock);
  if (r.initCount == 0) return kNotInitialised;
  std::string root = StoreRoot();
  if (root.empty()) return kStoreError;
  vim::Store store(root);
  vim::StoreCall call(&store, "NAPIDELETE");
  call.Arg("path", path);
  if (vim::Status st = call.Begin()) return Narrow(call.Done(st));
  std::string file = vim::Store::DatabaseFile(path);
  if (file.empty()) return Narrow(call.Done(kBadPath));
  // Compares the resolved file, not the path as the caller spelled it.
  for (const auto& [h, db] : r.open)
    if (db.root == root && db.file == file) return Narrow(call.Done(kStoreError));   // still open
  int code = fs::Remove(store.PathOf(file));
  if (code == fs::kFileNotFound || code == fs::kPathNotFound) return Narrow(call.Done(kNotFound));
  return Narrow(call.Done(code == fs::kOk ? kOk : kStoreError));
}

Status Copy(DbHandle source, DbHandle destination, TimeValue since, std::uint16_t classMask) {
  Runtime& r = TheRuntime();
  std::lock_guard<std::mutex> hold(r.lock);
  if (r.initCount == 0) return kNotInitialised;
  auto from = r.open.find(source);
  auto to = r.open.find(destination);
  // One Store serves both files, so handles opened under different roots cannot be copied between.
  if (from == r.open.end() || to == r.open.end() || from->second.root != to->second.root) return kBadHandle;
  vim::Store store(from->second.root);
  vim::StoreCall call(&store, "NAPICOPY");
  call.Arg("source", from->second.file).Arg("destination", to->second.file);
  call.Arg("since", static_cast<std::uint64_t>(Seconds(since))).Arg("classes", classMask);
  if (vim::Status st = call.Begin()) return Narrow(call.Done(st));
  // Two handles may stand for one file; going on would append its notes without identity to
  // themselves.
  if (from->second.file == to->second.file) return Narrow(call.Done(kOk));
  vim::Database src, dst;
  bool exists = false;
  if (!store.Load(from->second.file, &src, &exists)) return Narrow(call.Done(kStoreError));
  if (!exists) return Narrow(call.Done(kNotFound));
  if (!store.Load(to->second.file, &dst, &exists)) return Narrow(call.Done(kStoreError));
  if (!exists) return Narrow(call.Done(kNotFound));
  std::int64_t changed = 0;
  if (fs::GetFileTime(store.PathOf(from->second.file), &changed) != fs::kOk) return Narrow(call.Done(kStoreError));
  // The latest constant is INT64_MAX seconds, so copying since then takes nothing. Both files have
  // been loaded by now, so a missing one is reported even when no class matches.
  if (!UsesClasses(classMask) || changed < Seconds(since)) return Narrow(call.Done(kOk));
  // A note keeps its identity: one the destination holds already (copied
  // before by a run that ended before it could clear the source) is not
  // copied again.
  std::set<std::string> held;
  for (const vim::StoredMessage& m : dst.messages)
    if (!m.id.empty()) held.insert(m.id);
  std::size_t skipped = 0;
  for (vim::StoredMessage m : src.messages) {
    // The insert both tests and records, so an identity repeated within the source is also copied
    // once. Notes with an empty identity skip the test and are copied each time.
    if (!m.id.empty() && !held.insert(m.id).second) {
      ++skipped;
      continue;
    }
    // References belong to the database that holds them, so copies draw new ones: with nextRef at
    // 5, a message with two items takes 5, its items 6 and 7, and nextRef ends at 8.
    m.ref = dst.nextRef++;
    for (vim::StoredItem& i : m.items) i.ref = dst.nextRef++;
    dst.messages.push_back(std::move(m));
  }
  for (vim::StoredEntry e : src.entries) {
    e.ref = dst.nextRef++;
    dst.entries.push_back(std::move(e));
  }
  // The destination is written once, after everything is gathered, so an earlier failure leaves
  // its file as it was.
  if (!store.Save(to->second.file, dst)) return Narrow(call.Done(kStoreError));
  call.Arg("notes", src.messages.size() + src.entries.size() - skipped);
  if (skipped > 0) call.Arg("held", skipped);
  return Narrow(call.Done(kOk));
}

TimeValue Construct(std::uint32_t date, std::uint32_t time, std::int32_t zone) {
  // Splits the decimal digits: 20000301 gives 2000, 3 and 1.
  const std::int64_t y = date / 10000, m = date / 100 % 100, d = date % 100;
  const std::int64_t hh = time / 10000, mm = time / 100 % 100, ss = time % 100;
  if (y < 1970 || m < 1 || m > 12 || d < 1 || d > 31 || hh > 23 || mm > 59 || ss > 59 || zone < -12 || zone > 14)
    return {};
  // Days from 1970-01-01 of a proleptic Gregorian date.
  const std::int64_t yy = m <= 2 ? y - 1 : y;
  // Years are counted from March, which puts the leap day last. For 2000-03-01 era is 5 and yoe,
  // doy and doe are 0, so days is 5 * 146097 - 719468 = 11017.
  const std::int64_t era = yy / 400, yoe = yy - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const std::int64_t days = era * 146097 + doe - 719468;
  // A zone east of UTC is ahead of it, so its hours are taken off: midnight in zone 1 is 23:00 UTC
  // the day before.
  return FromSeconds(days * 86400 + hh * 3600 + mm * 60 + ss - static_cast<std::int64_t>(zone) * 3600);
}

TimeValue Constant(std::uint16_t kind) {
  // Kinds other than kTimeLatest, kTimeEarliest among them, give zero.
  if (kind == kTimeLatest) return FromSeconds(INT64_MAX);
  return {};
}

}  // namespace qor::platform::notes
