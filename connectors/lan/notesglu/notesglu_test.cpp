// The library as its caller meets it: loaded by path, every export found by
// its name, a routing copy between two containers of a store.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "connectors/lan/notesglu/notesglu.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/shared_library.h"
#include "platform/vim/store.h"

namespace vim = qor::platform::vim;
using qor::platform::notes::SharedLibrary;

namespace {

// The cast is unchecked: F has to repeat the prototype in notesglu.h exactly, or the call goes
// wrong at run time without a compiler message.
template <typename F>
F Export(const SharedLibrary& lib, const char* name) {
  return reinterpret_cast<F>(lib.Find(name));
}

}  // namespace

TEST(NotesGlu, EveryExportIsFoundByName) {
  SharedLibrary lib;
  ASSERT_TRUE(lib.Load(QOR_NOTESGLU_PATH)) << lib.Error();
  for (const char* name : {"NAPIOPEN", "NAPICLOSE", "NAPICREATE", "NAPIDELETE", "NAPIINIT", "NAPITERM", "NAPICOPY",
                           "NAPICOPYALLDATA", "NAPITIMECONSTRUCT", "NAPITIMECONSTANT"})
    EXPECT_NE(lib.Find(name), nullptr) << name;
  // This is the mangled C++ name of qor::platform::notes::Init(), which NAPIINIT calls; callers
  // must not be able to reach it directly.
  EXPECT_EQ(lib.Find("_ZN3qor8platform5notes4InitEv"), nullptr) << "only the ten exports leave the library";
}

TEST(NotesGlu, CopyAllDataRoutesEveryMessageAndKeepsTheSource) {
  qor::platform::fs::testing::ScratchDir dir;
  vim::Store store(dir.Path());
  vim::StoreIni ini;
  ini.flavour = vim::Flavour::kNotes;
  ASSERT_TRUE(store.WriteIni(ini));
  vim::Database local;
  for (const char* subject : {"one", "two", "three"}) {
    vim::StoredMessage m;
    // Each message takes the next reference number, so the three stay distinct.
    m.ref = local.nextRef++;
    m.subject = subject;
    local.messages.push_back(m);
  }
  ASSERT_TRUE(store.Save("MAIL.BOX", local));
  // The empty server container, opened further down as SRV!!MAIL.BOX: the part before !! is the
  // folder in the store.
  ASSERT_TRUE(store.Save("SRV/MAIL.BOX", vim::Database()));
  // Set before the library is loaded and initialised, so that it works on this scratch store.
  qor::platform::testing::ScopedEnv storeEnv("QOR_VIM_STORE", dir.Path());

  SharedLibrary lib;
  ASSERT_TRUE(lib.Load(QOR_NOTESGLU_PATH)) << lib.Error();
  auto init = Export<uint16_t (*)()>(lib, "NAPIINIT");
  auto term = Export<void (*)()>(lib, "NAPITERM");
  auto open = Export<uint16_t (*)(const char*, uint16_t*)>(lib, "NAPIOPEN");
  auto close = Export<uint16_t (*)(uint16_t)>(lib, "NAPICLOSE");
  auto copyAll = Export<uint16_t (*)(uint16_t, uint16_t)>(lib, "NAPICOPYALLDATA");
  auto copy = Export<uint16_t (*)(uint16_t, uint16_t, NAPITIME, uint16_t)>(lib, "NAPICOPY");
  auto constant = Export<void (*)(uint16_t, NAPITIME*)>(lib, "NAPITIMECONSTANT");
  ASSERT_TRUE(init && term && open && close && copyAll && copy && constant);

  uint16_t src = 0, dst = 0;
  // The same call succeeds after init(), so the failure here comes from the missing initialisation
  // and not from the path.
  EXPECT_NE(open("MAIL.BOX", &src), 0) << "before NAPIINIT";
  ASSERT_EQ(init(), 0);
  ASSERT_EQ(open("MAIL.BOX", &src), 0);
  ASSERT_EQ(open("SRV!!MAIL.BOX", &dst), 0);
  EXPECT_NE(src, dst);
  ASSERT_EQ(copyAll(src, dst), 0);
  NAPITIME latest{};
  constant(1, &latest);
  // This second copy succeeds but moves nothing; otherwise the server would hold more than the
  // three messages counted below.
  EXPECT_EQ(copy(src, dst, latest, 1), 0) << "nothing changed since the latest time";
  EXPECT_EQ(close(src), 0);
  EXPECT_EQ(close(dst), 0);
  EXPECT_NE(close(dst), 0) << "a closed handle";
  term();

  // Loaded afresh after both handles are closed and the library has ended, so the counts show what
  // reached the disk.
  vim::Database server, kept;
  ASSERT_TRUE(store.Load("SRV/MAIL.BOX", &server));
  ASSERT_TRUE(store.Load("MAIL.BOX", &kept));
  ASSERT_EQ(server.messages.size(), 3u);
  EXPECT_EQ(server.messages[2].subject, "three");
  EXPECT_EQ(kept.messages.size(), 3u);
  // NAPICOPYALLDATA is journalled as a NAPICOPY with since=0 and classes=1, which shows the time
  // and class it fills in for its caller.
  EXPECT_NE(dir.Read("JOURNAL.LOG").find("NAPICOPY source=MAIL.BOX destination=SRV/MAIL.BOX since=0 classes=1"),
            std::string::npos);
}
