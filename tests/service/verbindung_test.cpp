#include <gtest/gtest.h>

#include <filesystem>

#include "core/konfig.h"
#include "platform/pfad.h"
#include "service/verbindung.h"
#include "tests/support/dateien.h"
#include "tests/support/schutz.h"

namespace vantiro {
namespace {

namespace fs = std::filesystem;

std::string dock(const std::string& id) { return std::string(dienstAdresse) + "/dock/" + id; }

struct Gespeichert : ::testing::Test {
  test::TempOrdner d;
  test::UmgebungsWert konfig{"VANTIRODOCKS_KONFIG", d.pfad};
};

TEST_F(Gespeichert, SavedCompactlyPrivatelyAndLoadedAgain) {
  EXPECT_EQ(verbindungsDatei(), verbinde({d.pfad, "vantiro-fuer-OBS", "verbindung.json"}));
  EXPECT_FALSE(LadeVerbindung());
  Verbindung v{"Kanal <1>", {{"feed", "Aktivität", dock("feed") + "?a=1&b=2"}, {"chat", "Chat", dock("chat")}}};
  ASSERT_TRUE(MerkeVerbindung(v));
  EXPECT_EQ(test::lies(verbindungsDatei()),
            "{\"kanal\":\"Kanal \\u003c1\\u003e\",\"docks\":[{\"id\":\"feed\",\"titel\":\"Aktivität\",\"url\":\"" +
                dock("feed") + "?a=1\\u0026b=2\"},{\"id\":\"chat\",\"titel\":\"Chat\",\"url\":\"" + dock("chat") + "\"}]}");
#ifndef _WIN32
  EXPECT_EQ(fs::status(pfad(verbindungsDatei())).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(pfad(elternOrdner(verbindungsDatei()))).permissions() & fs::perms::all, fs::perms::owner_all);
#endif
  auto geladen = LadeVerbindung();
  ASSERT_TRUE(geladen);
  EXPECT_EQ(verbindungJSON(*geladen), verbindungJSON(v));

  EXPECT_TRUE(MerkeVerbindung(std::nullopt));
  EXPECT_FALSE(fs::exists(pfad(verbindungsDatei())));
  EXPECT_TRUE(MerkeVerbindung(std::nullopt)) << "nothing there: nothing happens";
}

TEST_F(Gespeichert, FilesThatDoNotFitReadAsNoConnection) {
  const std::string faelle[] = {
      "{\"kanal\":\"k\",\"docks\":[{\"id\":\"feed\",\"titel\":\"\",\"url\":\"" + dock("feed") + "\"}]}",
      "{\"kanal\":\"k\",\"docks\":[{\"id\":\"feed\",\"titel\":\"F\",\"url\":\"" + dock("chat") + "\"}]}",
      "{\"kanal\":\"k\",\"docks\":[{\"id\":\"feed\",\"titel\":\"F\",\"url\":\"https://example.com/dock/feed\"}]}",
      "{\"kanal\":\"\",\"docks\":[{\"id\":\"feed\",\"titel\":\"F\",\"url\":\"" + dock("feed") + "\"}]}",
      "{\"kanal\":\"k\",\"docks\":[]}",
      "{\"kanal\":5,\"docks\":[{\"id\":\"feed\",\"titel\":\"F\",\"url\":\"" + dock("feed") + "\"}]}",
      "kaputt",
  };
  fs::create_directories(pfad(elternOrdner(verbindungsDatei())));
  for (const auto& inhalt : faelle) {
    test::schreibe(verbindungsDatei(), inhalt);
    EXPECT_FALSE(LadeVerbindung()) << inhalt;
    EXPECT_EQ(test::lies(verbindungsDatei()), inhalt) << "the file stays as it is";
  }
  test::schreibe(verbindungsDatei(),
                 "{\"KANAL\":\"k\",\"Docks\":[{\"ID\":\"feed\",\"Titel\":\"F\",\"URL\":\"" + dock("feed") + "\"}],\"mehr\":1}");
  EXPECT_TRUE(LadeVerbindung()) << "names without regard to case, other members ignored";
}

// Found by the fuzzer: bytes that are no UTF-8 come in as U+FFFD, so a
// connection written again reads the same.
TEST_F(Gespeichert, BytesThatAreNoUtf8ReadAsReplacementCharacters) {
  auto v = verbindungAus("{\"kanal\":\"K\xCF\",\"docks\":[{\"id\":\"feed\",\"titel\":\"F\xFF\",\"url\":\"" + dock("feed") + "\"}]}");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->kanal, "K\xEF\xBF\xBD");
  EXPECT_EQ(v->docks[0].titel, "F\xEF\xBF\xBD");
  auto zurueck = verbindungAus(verbindungJSON(*v));
  ASSERT_TRUE(zurueck);
  EXPECT_EQ(verbindungJSON(*zurueck), verbindungJSON(*v));
}

}  // namespace
}  // namespace vantiro
