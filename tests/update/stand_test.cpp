#include <gtest/gtest.h>

#include "app/app.h"
#include "core/konfig.h"
#include "tests/support/dienst.h"
#include "update/stand.h"

namespace vantiro {
namespace {

using test::legeAb;
using test::signiertMitTestschluessel;

TEST(Update, CheckOffersOnlyANewerSignedRelease) {
  // These cases need the program's own version to be at least 0.1.0 and below 0.2.0; raising it to
  // 0.2.0 breaks the first.
  const std::pair<std::string, bool> faelle[] = {{"0.2.0", true}, {"0.1.0", false}, {"0.0.9", false}};
  for (const auto& [version, neuer] : faelle) {
    legeAb("/uploads/tarnel/stand.json", signiertMitTestschluessel("{\"version\":\"" + version + "\",\"sha256\":\"" + std::string(64, 'a') + "\"}"));
    // An older release still loads, since its signature holds; the version is weighed only in
    // pruefeUpdate.
    auto s = LadeStand();
    ASSERT_TRUE(s) << version;
    EXPECT_EQ(s->version, version);
    // A fresh app each round, so the update set for 0.2.0 cannot carry over to 0.1.0.
    auto app = NeueApp();
    pruefeUpdate(*app);
    EXPECT_EQ(app->update != nullptr, neuer) << version;
  }
  // 9.0.0 would count as newer, so only the signature can keep it from being offered.
  legeAb("/uploads/tarnel/stand.json",
         signiertMitTestschluessel("{\"version\":\"9.0.0\",\"sha256\":\"" + std::string(64, 'a') + "\"}", 0x33));
  EXPECT_FALSE(LadeStand()) << "signed by another key";
  auto app = NeueApp();
  pruefeUpdate(*app);
  EXPECT_EQ(app->update, nullptr);
}

}  // namespace
}  // namespace vantiro
