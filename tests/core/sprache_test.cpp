#include "core/sprache.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "tests/support/schutz.h"

namespace vantiro {
namespace {

std::string gruss() { return zweisprachig("Hallo", "Hello"); }

// A worker thread answers one request after another, beside other workers:
// a request's language holds on its own thread and only for its scope.
TEST(Sprache, AThreadsLanguageHoldsForItsScopeOnItsThreadOnly) {
  test::SprachWert prozess(Sprache::de);
  {
    FadenSprache englisch(Sprache::en);
    EXPECT_EQ(gruss(), "Hello");
    {
      FadenSprache deutsch(Sprache::de);
      EXPECT_EQ(gruss(), "Hallo");
    }
    EXPECT_EQ(gruss(), "Hello") << "the outer scope's language comes back";
    std::string nebenan;
    std::thread([&] { nebenan = gruss(); }).join();
    EXPECT_EQ(nebenan, "Hallo") << "a thread without its own speaks the process-wide language";
    setzeSprachwert(Sprache::de);
    EXPECT_EQ(gruss(), "Hello") << "another page moving the process-wide value changes nothing here";
    EXPECT_EQ(prozessSprache(), Sprache::de);
  }
  EXPECT_EQ(gruss(), "Hallo") << "after the scope, the process-wide value again";
  setzeSprachwert(Sprache::en);
  EXPECT_EQ(gruss(), "Hello");
}

// Text made where no reader is at hand is kept in both languages and read in
// the reader's; making it leaves the maker's language as it was.
TEST(Sprache, TextInBothLanguagesIsReadInTheReadersLanguage) {
  test::SprachWert prozess(Sprache::en);
  FadenSprache macher(Sprache::de);
  BeideSprachen b = inBeidenSprachen(gruss);
  EXPECT_EQ(b, (BeideSprachen{"Hallo", "Hello"}));
  EXPECT_EQ(sprache(), Sprache::de);
  const std::pair<Sprache, const char*> faelle[] = {{Sprache::en, "Hello"}, {Sprache::de, "Hallo"}};
  for (const auto& fall : faelle) {
    std::string gelesen;
    std::thread([&] {
      FadenSprache leser(fall.first);
      gelesen = b.text();
    }).join();
    EXPECT_EQ(gelesen, fall.second);
  }
}

}  // namespace
}  // namespace vantiro
