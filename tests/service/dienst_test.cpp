/*
 * Runs the HTTPS client and the service calls built on it against a local server. Requests to its
 * /steuer paths choose how it answers next, and the test then makes the real call and checks the
 * result. Pairing goes from a start, which yields a code, a secret and a confirmation address, to
 * polls that present the same code and secret. Because the server's mode is shared between tests,
 * those that need a normal pairing clear it first.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <sodium.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "core/konfig.h"
#include "core/sprache.h"
#include "platform/https.h"
#include "platform/ordner.h"
#include "service/dienst.h"
#include "service/signiert.h"
#include "tests/support/dateien.h"
#include "tests/support/dienst.h"
#include "tests/support/schutz.h"
#include "update/stand.h"

namespace vantiro {
namespace {

using namespace std::chrono_literals;

// The stand-in of the test run listens on the service base address; a second
// one on the next port shows a certificate from another CA.
std::string dienst(const std::string& pfad) { return std::string(dienstAdresse) + pfad; }

using test::steuere;

TEST(Https, TimeLimitEndsASlowReply) {
  // Headers at once, then one byte every 100 ms for 10 s: cut at the limit.
  auto r = https({.adresse = dienst("/test/langsam?vorher=0&n=100&ms=100"), .zeitlimit = 1000ms});
  ASSERT_TRUE(r) << "the headers came: a reply with what was read";
  EXPECT_EQ(r->status, 200);
  // At one byte per 100 ms, about ten of the 100 bytes fit into the limit of 1000 ms. The check
  // asks for no exact count, as that depends on timing.
  EXPECT_LT(r->koerper.size(), 100u);
  // Headers that do not come in time: no reply.
  EXPECT_FALSE(https({.adresse = dienst("/test/langsam?vorher=3000&n=1&ms=0"), .zeitlimit = 1000ms}));
}

TEST(Https, RedirectsBodyCapAndCertificates) {
  // The path counts n down and answers "ziel" at 0, so n=10 takes exactly ten hops. With n=11 the
  // tenth hop arrives at n=1, whose 302 is then handed back.
  auto zehn = https({.adresse = dienst("/test/umleitung?n=10")});
  ASSERT_TRUE(zehn);
  EXPECT_EQ(zehn->status, 200);
  EXPECT_EQ(zehn->koerper, "ziel");
  auto elf = https({.adresse = dienst("/test/umleitung?n=11")});
  ASSERT_TRUE(elf);
  EXPECT_EQ(elf->status, 302) << "more than 10 redirects: the last one is the reply";

  // One rule in both builds: only to the same https host and port. The
  // stand-in's certificate holds "localhost" and 127.0.0.1 alike, so only
  // the rule keeps the other name out.
  const std::string basis(dienstAdresse);
  // Relies on the base address ending in an explicit port: ":8443" at the end would give "8443".
  // The neighbouring port is computed from it further down.
  const std::string port = basis.substr(basis.rfind(':') + 1);
  // Escapes whatever is not a letter or digit, so that a target's own ?, = and : stay inside the
  // ziel parameter; "/" becomes %2F. The buffer holds the percent sign, two digits and the closing
  // zero.
  auto kodiert = [](const std::string& t) {
    std::string aus;
    for (unsigned char c : t) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      aus += std::isalnum(c) ? std::string(1, static_cast<char>(c)) : std::string(hex);
    }
    return aus;
  };
  struct Fall {
    std::string ziel;
    bool folgt;
  };
  // Relative targets resolve against /test/weiter, so "umleitung?n=0" and "./x/../umleitung?n=0"
  // both end at /test/umleitung. The host is compared without regard to case, and user information
  // in front of it is enough to stop the redirect, even with the right host and port.
  const Fall faelle[] = {
      {"https://LOCALHOST:" + port + "/test/umleitung?n=0", true},
      {"/test/umleitung?n=0", true},
      {"umleitung?n=0", true},
      {"./x/../umleitung?n=0", true},
      {"//localhost:" + port + "/test/umleitung?n=0", true},
      {"//127.0.0.1:" + port + "/test/umleitung?n=0", false},
      {"https://127.0.0.1:" + port + "/test/umleitung?n=0", false},
      {"https://localhost:" + std::to_string(std::stoi(port) + 1) + "/test/umleitung?n=0", false},
      {"http://localhost:" + port + "/test/umleitung?n=0", false},
      {"https://x@localhost:" + port + "/test/umleitung?n=0", false},
  };
  for (const auto& f : faelle) {
    auto r = https({.adresse = dienst("/test/weiter?ziel=" + kodiert(f.ziel))});
    ASSERT_TRUE(r) << f.ziel;
    // A redirect that is not followed is no failure: the caller gets the 302 itself and can tell
    // it from a lost connection, which gives no reply.
    EXPECT_EQ(r->status, f.folgt ? 200 : 302) << f.ziel;
    EXPECT_EQ(r->koerper == "ziel", f.folgt) << f.ziel;
  }

  auto gross = https({.adresse = dienst("/test/gross?n=3000000"), .maxBytes = 1024 * 1024});
  ASSERT_TRUE(gross);
  // Reaching maxBytes cuts the body and still counts as a reply, so a caller that needs the whole
  // body has to notice the cut itself.
  EXPECT_EQ(gross->koerper.size(), 1024u * 1024u);

  // The progress: growing byte counts with the announced length, up to the whole body.
  std::vector<std::pair<size_t, size_t>> schritte;
  auto ganz = https({.adresse = dienst("/test/gross?n=300000"),
                     .fortschritt = [&](size_t bytes, size_t gesamt) { schritte.emplace_back(bytes, gesamt); }});
  ASSERT_TRUE(ganz);
  ASSERT_GT(schritte.size(), 1u);
  // Pairs compare by their byte count first, and equal neighbours pass, so a repeated report is
  // allowed but a falling count is not.
  EXPECT_TRUE(std::is_sorted(schritte.begin(), schritte.end()));
  EXPECT_EQ(schritte.back(), (std::pair<size_t, size_t>{300000, 300000}));

  // Addressed directly here, so the certificate decides; in the table above, the redirect to this
  // port already fails the same-port rule.
  std::string fremd = "https://localhost:" + std::to_string(std::stoi(port) + 1);
  EXPECT_FALSE(https({.adresse = fremd + "/test/gross?n=1"})) << "a certificate of another CA";
  EXPECT_FALSE(https({.adresse = "http://localhost:" + port + "/test/gross?n=1"})) << "only https";
}

// The code goes into two addresses and the secret into a header line: a
// code cannot reach past the query, and a secret with a line break is refused.
TEST(Dienst, PairingReplyCannotBendTheAddressesOrHeaders) {
  test::SprachWert englisch(Sprache::en);
  const std::string verbinden = dienst("/obs/verbinden?code=");
  const std::pair<std::string, std::string> faelle[] = {
      {R"({"code":"Ab9-x_y.z~","geheim":"g"})", verbinden + "Ab9-x_y.z~"},
      {R"({"code":"a b#c&d=e/../f?é","geheim":"g"})", verbinden + "a%20b%23c%26d%3De%2F..%2Ff%3F%C3%A9"},
      {R"({"code":"x\r\nHost: evil","geheim":"g"})", verbinden + "x%0D%0AHost%3A%20evil"},
      {R"({"code":"x","geheim":"g\r\nX-Andere: 1"})", ""},
      {R"({"code":"x","geheim":"g\u007f"})", ""},
      {R"({"code":"x","geheim":"","kennwort":"k"})", ""},
  };
  for (const auto& [antwort, adresse] : faelle) {
    auto k = koppelAus(200, antwort);
    if (adresse.empty()) {
      ASSERT_FALSE(k) << antwort;
      // A malformed reply gives the same text as an unreachable service, so the user is told to
      // try again in both cases.
      EXPECT_EQ(k.error().text, "Vantiro cannot be reached right now. Check your internet connection and click again.");
    } else {
      ASSERT_TRUE(k) << antwort;
      EXPECT_EQ(k->adresse, adresse);
    }
  }
}

TEST(Dienst, PairingStart) {
  test::SprachWert sprachSchutz(sprache());
  setzeSprachwert(Sprache::en);
  // 429 has a text of its own. A 201 counts as a failure although it is a success status, because
  // a pairing starts on 200 alone.
  const std::pair<std::string, std::string> faelle[] = {
      {"429", "Too many attempts in a row. Wait a minute and click again."},
      {"201", "Vantiro cannot be reached right now. Check your internet connection and click again."},
      {"ohnegeheim", "Vantiro cannot be reached right now. Check your internet connection and click again."},
  };
  for (const auto& [modus, text] : faelle) {
    steuere("POST", "/steuer/modus?m=" + modus);
    auto k = KoppelStart();
    ASSERT_FALSE(k) << modus;
    EXPECT_EQ(k.error().text, text);
  }
  // Clears the failure mode, which would otherwise answer the next start as well.
  steuere("POST", "/steuer/modus?m=");
  auto k = KoppelStart();
  ASSERT_TRUE(k) << k.error().text;
  EXPECT_FALSE(k->code.empty());
  EXPECT_EQ(k->adresse, dienst("/obs/verbinden?code=" + k->code)) << "never the address the reply carries";
  std::string letzte = steuere("GET", "/steuer/letzte").koerper;
  // The server reports its last request as user agent, content type and body, parted by bars. What
  // follows the last bar is left unchecked. The version is written out here, so a new
  // programmVersion has to be entered in this line too.
  EXPECT_TRUE(letzte.starts_with("vantiro-fuer-OBS/0.1.0|application/json|{\"programm\":\"tarnel\",\"version\":\"0.1.0\"}|"))
      << letzte;
  setzeSprachwert(Sprache::de);
}

TEST(Dienst, PollMapping) {
  steuere("POST", "/steuer/modus?m=");
  auto k = KoppelStart();
  ASSERT_TRUE(k);
  struct Fall {
    std::string zustand, erwartet;
    bool fehler;
  };
  // Overload and server errors (429, 500, 503) keep the pairing waiting, so a short outage does
  // not end it. A reply that is damaged or empty ends it without a message, and "fremd" is the one
  // row that ends it with an error to show.
  const Fall faelle[] = {
      {"wartet", "wartet", false}, {"500", "wartet", false},      {"503", "wartet", false},
      {"429", "wartet", false},    {"ablauf", "abgelaufen", false}, {"leer", "abgelaufen", false},
      {"kaputt", "abgelaufen", false}, {"fremd", "abgelaufen", true},
  };
  for (const auto& f : faelle) {
    steuere("POST", "/steuer/koppel?code=" + k->code + "&zustand=" + f.zustand);
    auto s = KoppelAbfrage(*k);
    EXPECT_EQ(lageText(s.lage), f.erwartet) << f.zustand;
    EXPECT_EQ(s.fehler.has_value(), f.fehler) << f.zustand;
    EXPECT_FALSE(s.verbindung) << f.zustand;
  }
  // Right code, wrong secret: the poll is turned away, yet the same pairing still finishes for the
  // right secret right after, so a wrong poll does not use it up.
  Koppel falsch = *k;
  falsch.geheim = "anders";
  steuere("POST", "/steuer/koppel?code=" + k->code + "&zustand=fertig");
  EXPECT_EQ(KoppelAbfrage(falsch).lage, KoppelLage::abgelaufen) << "the secret is checked";
  auto s = KoppelAbfrage(*k);
  ASSERT_EQ(s.lage, KoppelLage::fertig);
  ASSERT_TRUE(s.verbindung);
  // The channel name arrives with & and < > as they are; escaping it for display is not done at
  // this level.
  EXPECT_EQ(s.verbindung->kanal, "Kanal & <Freunde>");
  ASSERT_EQ(s.verbindung->docks.size(), 2u);
  EXPECT_EQ(s.verbindung->docks[0].url, dienst("/dock/feed?k=1&t=2"));
}

// The service sees the program's name and version once, whatever the platform's client adds.
TEST(Dienst, OneUserAgent) {
  auto r = anfrage("GET", "/test/agent", {}, std::nullopt);
  ASSERT_TRUE(r) << r.error();
  // The whole header value is compared, so a client library that appended its own name would fail
  // here.
  EXPECT_EQ(r->koerper, "vantiro-fuer-OBS/" + std::string(programmVersion));
}

TEST(Dienst, SignedRecords) {
  std::string umschlag = "{\"daten\": \"e30=\", \"signatur\": \"\"}";
  steuere("PUT", "/steuer/datei?pfad=/uploads/tarnel/stand.json", umschlag);
  auto r = holeSigniert(dienst("/uploads/tarnel/stand.json"));
  ASSERT_TRUE(r);
  // The envelope comes back as raw text without its signature being checked. Verification is a
  // separate step, which is why LadeStand can still refuse what was fetched.
  EXPECT_EQ(*r, umschlag);
  EXPECT_FALSE(holeSigniert(dienst("/uploads/gibt-es-nicht.json"))) << "404";
  EXPECT_FALSE(holeSigniert(dienst("/test/status?c=500")));
  EXPECT_FALSE(LadeStand()) << "not signed by the built-in key";

  // A body over 1 MiB is read to 1 MiB only, which then is no envelope.
  std::string gross = "{\"daten\": \"" + std::string(1024 * 1024, 'A') + "\", \"signatur\": \"\"}";
  steuere("PUT", "/steuer/datei?pfad=/uploads/gross.json", gross);
  auto teil = holeSigniert(dienst("/uploads/gross.json"));
  ASSERT_TRUE(teil);
  // The text before the payload takes 11 characters, so the cut drops the last 11 letters A along
  // with the closing quote and the signature member.
  EXPECT_EQ(teil->size(), 1024u * 1024u);
  EXPECT_FALSE(pruefeUmschlag(*teil));
}

TEST(Dienst, OnlyHttpsAddressesAreOpened) {
#ifdef _WIN32
  GTEST_SKIP() << "the opener is rundll32 there, which a test cannot replace";
#endif
  // The opener is xdg-open here: a recording fake on PATH.
  test::TempOrdner d;
  std::string aufzeichnung = d / "geoeffnet.txt";
  // Appends its first argument as one line, so the file shows which addresses were opened and in
  // what order.
  test::schreibe(d / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + aufzeichnung + "\"\n");
  std::filesystem::permissions(d / "xdg-open", std::filesystem::perms::owner_all);
  // The directory goes in front, so the fake is found before an installed xdg-open, while the rest
  // of PATH stays usable.
  test::UmgebungsWert path("PATH", d.pfad + ":" + umgebung("PATH").value_or(""));
  auto warteAuf = [&](const std::string& text) {
    // The opener runs on its own after openInBrowser returns, so the file is polled for up to 1500
    // × 20 ms = 30 s. On a timeout the content so far is returned, and the comparison then shows
    // what is missing.
    for (int i = 0; i < 1500 && test::lies(aufzeichnung) != text; ++i) std::this_thread::sleep_for(20ms);
    return test::lies(aufzeichnung);
  };
  ASSERT_TRUE(openInBrowser("https://localhost/ok"));
  ASSERT_EQ(warteAuf("https://localhost/ok\n"), "https://localhost/ok\n");
  for (const char* a : {"http://localhost/x", "HTTPS://localhost/x", " https://localhost/x"})
    EXPECT_TRUE(openInBrowser(a)) << "other addresses are left alone, which is no error";
  // Whatever was started before the last call has written before it, or not at all.
  ASSERT_TRUE(openInBrowser("https://localhost/ende"));
  // Exactly two lines: a line from one of the three addresses in between would make the file
  // differ.
  EXPECT_EQ(warteAuf("https://localhost/ok\nhttps://localhost/ende\n"), "https://localhost/ok\nhttps://localhost/ende\n");
}

}  // namespace
}  // namespace vantiro
