#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>

#include "core/konfig.h"
#include "core/sprache.h"
#include "service/dienst.h"
#include "service/dockadresse.h"
#include "service/verbindung.h"
#include "settings/transaktion.h"
#include "tests/support/dateien.h"
#include "tests/support/dienst.h"
#include "tests/support/schutz.h"

namespace vantiro {
namespace {

std::string host() { return test::dienstHost(); }
std::string dock(const std::string& id) { return test::dockAdresse(id); }

TEST(DockRegel, AddressTable) {
  std::string h = host();
  const std::pair<std::string, std::string> faelle[] = {
      {"https://" + h + "/dock/feed", "feed"},
      {"https://www." + h + "/dock/feed", "feed"},
      {"HTTPS://" + h + "/dock/chat", "chat"},
      {"https://" + [&] { std::string g = h; for (auto& c : g) c = static_cast<char>(std::toupper(c)); return g; }() + "/dock/feed", "feed"},
      {"https://" + h + ":8443/dock/feed", "feed"},
      {"https://" + h + "/dock/feed/", "feed"},
      {"https://" + h + "/dock/feed?kanal=x&y=1", "feed"},
      {"https://" + h + "/dock/feed#oben", "feed"},
      {"https://nutzer:pw@" + h + "/dock/feed", "feed"},
      {"https://" + h + "/dock%2Ffeed", "feed"},
      {"http://" + h + "/dock/feed", ""},
      {"https://example.com/dock/feed", ""},
      {"https://" + h + ".example.com/dock/feed", ""},
      {"https://evil" + h + "/dock/feed", ""},
      {"https://" + h + "/dock", ""},
      {"https://" + h + "/dock/", ""},
      {"https://" + h + "/docks/feed", ""},
      {"https://" + h + "/Dock/feed", ""},
      {"https://" + h + "/dock/feed/extra", ""},
      {"https://" + h + "//dock//feed", ""},
      {"https://" + h + ":x/dock/feed", ""},
      {"https://" + h + "/dock/%zz", ""},
      {"https://" + h + "/dock/fe\ned", ""},
      {"https:" + h + "/dock/feed", ""},
      {"/dock/feed", ""},
      {"", ""},
      // Read differently by a browser (WHATWG URL standard): refused.
      {"https://evil.example\\@" + h + "/dock/feed", ""},
      {"https:\\\\" + h + "/dock/feed", ""},
      {"https://" + h + "\\dock\\feed", ""},
      {"https:///" + h + "/dock/feed", ""},
      {"https:/" + h + "/dock/feed", ""},
      {" https://" + h + "/dock/feed", ""},
      {"https://" + h + "/dock/feed ", ""},
      {"ht\ttps://" + h + "/dock/feed", ""},
      {"https://" + h + "\t/dock/feed", ""},
      {"https://" + h + "/dock/%2e%2e", ""},
      {"https://" + h + "/dock/..", ""},
      {"https://" + h + "/x/../dock/feed", ""},
      {"https://" + h + "./dock/feed", ""},
      {"https://" + h + ":99999/dock/feed", ""},
      {"https://" + h + ":80:90/dock/feed", ""},
      {"https://[::1]/dock/feed", ""},
      {"https://" + h + "%00/dock/feed", ""},
      {"https://" + h + "%2f@evil.example/dock/feed", ""},
      {"https://evil.example#@" + h + "/dock/feed", ""},
      {"https://evil.example?@" + h + "/dock/feed", ""},
      {"https://evil.example/@" + h + "/dock/feed", ""},
      {"https://" + h + "\xC2\xAD/dock/feed", ""},
      // Read the same way by a browser: the user information is dropped,
      // escapes in the host are resolved.
      {"https://evil.example%5C@" + h + "/dock/feed", "feed"},
      {"https://a@b@" + h + "/dock/feed", "feed"},
      {"https://%" + [&] {
         char hex[3];
         std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(h[0]));
         return std::string(hex);
       }() + h.substr(1) + "/dock/feed", "feed"},
      {"https://" + h + ":/dock/feed", "feed"},
  };
  for (const auto& [adresse, id] : faelle) EXPECT_EQ(dockKennungAusURL(adresse), id) << adresse;
}

// The one rule for a dock, run through each place a dock comes in: the
// answer of a finished pairing, the saved connection, and the set-up's wishes.
TEST(DockRegel, SameVerdictInEveryCaller) {
  test::TempOrdner d;
  test::UmgebungsWert konfig("VANTIRODOCKS_KONFIG", d.pfad);
  test::SprachWert deutsch(Sprache::de);
  test::steuere("POST", "/steuer/modus?m=");
  struct Fall {
    const char* name;
    DockWunsch dock;
    bool gueltig;
  };
  const Fall faelle[] = {
      {"valid", {"feed", "Aktivität", dock("feed")}, true},
      {"valid, with a query", {"chat", "Chat", dock("chat") + "?k=1&t=2"}, true},
      {"empty id", {"", "Titel", ""}, false},
      {"empty id, address without id", {"", "Titel", dock("")}, false},
      {"empty title", {"feed", "", dock("feed")}, false},
      {"another host", {"feed", "Aktivität", "https://example.com/dock/feed"}, false},
      {"http", {"feed", "Aktivität", "http://" + host() + "/dock/feed"}, false},
      {"three pieces", {"feed", "Aktivität", dock("feed") + "/mehr"}, false},
      {"id of another dock", {"feed", "Aktivität", dock("chat")}, false},
      {"backslash before the user information", {"feed", "Aktivität", "https://evil.example\\@" + host() + "/dock/feed"}, false},
  };
  const std::string unerwartet = "Vantiro hat gerade nicht richtig geantwortet. Versuch es in ein paar Minuten nochmal.";
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    Verbindung v{"Kanal", {{"feed", "Aktivität", dock("feed")}, f.dock}};
    EXPECT_EQ(gueltigerDock(f.dock), f.gueltig);

    // A pairing that finishes with this dock.
    auto k = KoppelStart();
    ASSERT_TRUE(k);
    // The service's answer: the connection's members after the status.
    test::steuere("POST", "/steuer/antwort?code=" + k->code, "{\"status\":\"fertig\"," + verbindungJSON(v).substr(1));
    auto antwort = KoppelAbfrage(*k);
    if (f.gueltig) {
      EXPECT_EQ(antwort.lage, KoppelLage::fertig);
      EXPECT_FALSE(antwort.fehler);
    } else {
      EXPECT_EQ(antwort.lage, KoppelLage::abgelaufen);
      ASSERT_TRUE(antwort.fehler);
      EXPECT_EQ(antwort.fehler->de, unerwartet);
    }

    // The saved connection: written as the pairing would, read at the next start.
    ASSERT_TRUE(MerkeVerbindung(v));
    EXPECT_EQ(LadeVerbindung().has_value(), f.gueltig);

    // The set-up's wishes.
    EXPECT_EQ(pruefeWunsch({f.dock}).has_value(), f.gueltig);
  }
}

}  // namespace
}  // namespace vantiro
