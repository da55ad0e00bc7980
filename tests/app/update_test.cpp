#include <gtest/gtest.h>

#include <future>

#include "app/app.h"
#include "app/update.h"
#include "tests/support/dienst.h"
#include "tests/support/schutz.h"

namespace vantiro {
namespace {

// A pending release whose download never checks out here: the test program
// must never replace itself.
std::shared_ptr<const Stand> stand() { return std::make_shared<const Stand>(Stand{"0.2.0", std::string(64, 'a')}); }

TEST(SelbstUpdateAnfrage, ARecordIsTakenOnceWhateverHappens) {
  test::SprachWert englisch{Sprache::en};
  test::steuere("DELETE", "/steuer/datei?pfad=/uploads/tarnel/vantiro-fuer-OBS.exe");
  auto app = NeueApp();
  auto ohne = selbstUpdate(*app, Anfrage{});
  ASSERT_TRUE(ohne);
  EXPECT_EQ(*ohne, R"({"ok":false})");

  app->update = stand();
  auto r = selbstUpdate(*app, Anfrage{});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Download incomplete");
  EXPECT_EQ(app->update, nullptr) << "not offered again in this run";
  EXPECT_EQ(*selbstUpdate(*app, Anfrage{}), R"({"ok":false})");

  // Two at the same moment: one gets the record, the other nothing.
  for (int runde = 0; runde < 5; ++runde) {
    app->update = stand();
    std::promise<void> los;
    std::shared_future<void> zeichen = los.get_future().share();
    auto eins = std::async(std::launch::async, [&] { zeichen.wait(); return selbstUpdate(*app, Anfrage{}); });
    auto zwei = std::async(std::launch::async, [&] { zeichen.wait(); return selbstUpdate(*app, Anfrage{}); });
    los.set_value();
    auto a = eins.get(), b = zwei.get();
    // The other finds the record taken, or the first still at work.
    auto nichts = [](const auto& x) { return x && x->starts_with(R"({"ok":false)"); };
    int leer = nichts(a) + nichts(b);
    int versucht = (!a && a.error().text == "Download incomplete") + (!b && b.error().text == "Download incomplete");
    EXPECT_EQ(leer, 1) << runde;
    EXPECT_EQ(versucht, 1) << runde;
  }
}

}  // namespace
}  // namespace vantiro
