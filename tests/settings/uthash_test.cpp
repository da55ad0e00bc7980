// OBS 29.1 and later pick one of duplicate sections and keys by their order in
// uthash tables. The reference here is uthash itself, the release OBS builds
// with (Debian's uthash-dev, 2.3.0), set up as libobs sets it up: the model
// must find the entry uthash finds, and a set-up must write our docks into
// the copy OBS reads, whatever the layout.
#include <gtest/gtest.h>
#include <uthash.h>
#undef HASH_FUNCTION
#define HASH_FUNCTION HASH_SFH

#include <filesystem>
#include <random>

#include "settings/docks.h"
#include "settings/transaktion.h"
#include "tests/settings/obs_lesarten.h"
#include "tests/support/dateien.h"

namespace vantiro {
namespace {

struct UtEintrag {
  char* name;
  size_t index;
  UT_hash_handle hh;
};

// Which of `namen`, each added with HASH_ADD_STR in that order as libobs adds
// sections and keys, HASH_FIND_STR finds for `gesucht`: its index, or -1.
long uthashFindet(std::vector<std::string> namen, const std::string& gesucht) {
  std::vector<UtEintrag> eintraege(namen.size());
  UtEintrag* tabelle = nullptr;
  for (size_t i = 0; i < namen.size(); ++i) {
    UtEintrag* e = &eintraege[i];
    e->name = namen[i].data();
    e->index = i;
    HASH_ADD_STR(tabelle, name, e);
  }
  UtEintrag* fund = nullptr;
  HASH_FIND_STR(tabelle, gesucht.c_str(), fund);
  long aus = fund ? static_cast<long>(fund->index) : -1;
  HASH_CLEAR(hh, tabelle);
  return aus;
}

long modell(const std::vector<std::string>& namen, const std::string& gesucht) {
  std::vector<std::string_view> sichten(namen.begin(), namen.end());
  return uthashFund(sichten, gesucht);
}

const std::string docks = "ExtraBrowserDocks";

// `davor` other keys, then `kopien` copies of the dock key, each followed by
// `zwischen` other keys, then `danach` other keys.
std::vector<std::string> schluessel(size_t davor, size_t kopien, size_t zwischen, size_t danach) {
  std::vector<std::string> aus;
  size_t n = 0;
  auto andere = [&](size_t k) {
    for (size_t i = 0; i < k; ++i) aus.push_back("key" + std::to_string(n++));
  };
  andere(davor);
  for (size_t i = 0; i < kopien; ++i) {
    aus.push_back(docks);
    andere(zwischen);
  }
  andere(danach);
  return aus;
}

TEST(Uthash, TheModelFindsTheDuplicateUthashFinds) {
  struct Fall {
    const char* name;
    std::vector<std::string> namen;
  };
  std::vector<Fall> faelle = {
      {"2 copies", schluessel(3, 2, 1, 3)},
      {"10 copies", schluessel(0, 10, 0, 0)},
      {"2 copies, then 200 keys (one growth)", schluessel(0, 2, 0, 200)},
      {"2 copies, then 450 keys (two growths)", schluessel(0, 2, 0, 450)},
      {"3 copies among 1000 keys", schluessel(300, 3, 200, 300)},
      // So many copies in one chain that uthash stops growing the table.
      {"1000 copies of one key", schluessel(0, 1000, 0, 0)},
      {"300 copies, then 600 keys", schluessel(0, 300, 0, 600)},
  };
  for (size_t k = 1; k <= 45; ++k) faelle.push_back({"copies alone", schluessel(0, k, 0, 0)});
  for (size_t k = 0; k <= 700; k += 7) faelle.push_back({"2 copies, then more keys", schluessel(5, 2, 0, k)});
  // Random layouts: names of every length (the hash reads 4 bytes at a time),
  // bytes above 127 included, and copies of several of them.
  std::mt19937 zufall(20261216);
  for (int r = 0; r < 300; ++r) {
    std::vector<std::string> vorrat;
    for (int i = 0, n = 1 + static_cast<int>(zufall() % 60); i < n; ++i) {
      std::string s(1 + zufall() % 13, 'x');
      for (char& c : s) c = static_cast<char>(1 + zufall() % 255);
      vorrat.push_back(s);
    }
    vorrat.push_back(docks);
    std::vector<std::string> namen;
    for (size_t i = 0, n = zufall() % 900; i < n; ++i)
      namen.push_back(zufall() % 3 ? "k" + std::to_string(zufall()) : vorrat[zufall() % vorrat.size()]);
    faelle.push_back({"random", std::move(namen)});
  }
  for (const auto& f : faelle) {
    SCOPED_TRACE(std::string(f.name) + ", " + std::to_string(f.namen.size()) + " names");
    std::vector<std::string> gesucht = {docks, "nothing"};
    if (!f.namen.empty()) gesucht.push_back(f.namen[f.namen.size() / 2]);
    for (const auto& g : gesucht) ASSERT_EQ(modell(f.namen, g), uthashFindet(f.namen, g)) << g;
  }
  // As OBS 29.1 to 32.2 were seen to read: the last copy, the first after
  // one growth (these names grow the table at 179 and 407 entries), the last
  // again after two.
  EXPECT_EQ(uthashFindet(schluessel(0, 2, 0, 3), docks), 1);
  EXPECT_EQ(uthashFindet(schluessel(0, 10, 0, 0), docks), 0);
  EXPECT_EQ(uthashFindet(schluessel(0, 2, 0, 200), docks), 0);
  EXPECT_EQ(uthashFindet(schluessel(0, 2, 0, 450), docks), 1);
}

// A settings file built from its parts, so that the reference knows them
// without reading the file.
struct Abschnitt {
  std::string name;
  std::vector<std::string> schluessel;
};

std::string fremdeListe(size_t nr) {
  return R"([{"title": "Fremd )" + std::to_string(nr) + R"(", "url": "https://example.com/)" + std::to_string(nr) +
         R"(", "uuid": "f)" + std::to_string(nr) + R"("}])";
}

// Each copy of the dock key holds its own foreign dock.
std::string datei(const std::vector<Abschnitt>& abschnitte) {
  std::string aus;
  size_t kopie = 0;
  for (const auto& a : abschnitte) {
    aus += "[" + a.name + "]\n";
    for (const auto& s : a.schluessel) aus += s + "=" + (s == docks ? fremdeListe(kopie++) : "1") + "\n";
    aus += "\n";
  }
  return aus;
}

// The value OBS 29.1+ reads, by uthash alone.
std::optional<std::string> referenzWert(const std::vector<Abschnitt>& abschnitte) {
  std::vector<std::string> namen;
  for (const auto& a : abschnitte) namen.push_back(a.name);
  long i = uthashFindet(namen, "BasicWindow");
  if (i < 0) return std::nullopt;
  size_t kopie = 0;
  for (long k = 0; k < i; ++k)
    for (const auto& s : abschnitte[static_cast<size_t>(k)].schluessel) kopie += s == docks;
  const auto& schl = abschnitte[static_cast<size_t>(i)].schluessel;
  long j = uthashFindet(schl, docks);
  if (j < 0) return std::nullopt;
  for (long k = 0; k < j; ++k) kopie += schl[static_cast<size_t>(k)] == docks;
  return fremdeListe(kopie);
}

TEST(Uthash, SetUpAndRemovalChangeTheCopyOBSReads) {
  auto fenster = [](size_t davor, size_t kopien, size_t danach) {
    return Abschnitt{"BasicWindow", schluessel(davor, kopien, 0, danach)};
  };
  std::vector<Abschnitt> zehnAbschnitte;
  for (int i = 0; i < 10; ++i) zehnAbschnitte.push_back(fenster(2, 1, 2));
  std::vector<Abschnitt> zehnOhneSchluessel = zehnAbschnitte;
  zehnOhneSchluessel[9].schluessel = {"geometry"};
  struct Fall {
    const char* name;
    std::vector<Abschnitt> abschnitte;
  };
  const Fall faelle[] = {
      {"one copy", {{"General", {"Name"}}, fenster(3, 1, 3)}},
      {"10 copies of the key", {{"General", {"Name"}}, fenster(0, 10, 0)}},
      {"10 sections", zehnAbschnitte},
      {"10 sections, the last without the key", zehnOhneSchluessel},
      {"2 copies, then 200 keys", {fenster(0, 2, 200)}},
      {"2 copies, then 450 keys", {fenster(0, 2, 450)}},
      {"2 sections of 200 keys", {fenster(0, 2, 200), {"X", {"a"}}, fenster(100, 1, 100)}},
  };
  test::TempOrdner d;
  std::string pfad = d / "user.ini";
  Installation ziel{.Version = "30.2.3", .Datei = pfad};
  const std::vector<DockWunsch> wunsch = {{"chat", "Vantiro Chat", "https://vantiro.example/dock/chat"}};
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    const std::string vorher = datei(f.abschnitte);
    test::schreibe(pfad, vorher);
    auto alt = referenzWert(f.abschnitte);
    ASSERT_EQ(docksFund(*iniAusInhalt(pfad, vorher), ObsLeser::ab29_1).wert, alt);

    auto plan = planeDocks([&](const DockListe& l, DockZustand z) { return Eintragen(l, z, wunsch); }, ziel);
    ASSERT_TRUE(plan) << plan.error().text;
    // The copy OBS reads keeps its own foreign dock and gains ours; every other line stays.
    GeleseneDocks gelesen = LeseDocks(plan->ini, ObsLeser::ab29_1);
    ASSERT_EQ(gelesen.zustand, DockZustand::ok);
    ASSERT_EQ(gelesen.liste.size(), alt ? 2u : 1u);
    EXPECT_TRUE(istUnserDock(gelesen.liste.back()));
    if (alt) {
      EXPECT_EQ(dockJSON({gelesen.liste.front()}), *alt);
    }
    ObsFund neu = docksFund(plan->ini, ObsLeser::ab29_1);
    std::vector<std::string> ohne = plan->ini.zeilen, alteZeilen = iniAusInhalt(pfad, vorher)->zeilen;
    ohne.erase(ohne.begin() + neu.zeile);
    std::erase(alteZeilen, docks + "=" + alt.value_or("\x01"));
    EXPECT_EQ(ohne, alteZeilen);

    ASSERT_TRUE(plan->ini.Speichern());
    auto weg = planeDocks([](const DockListe& l, DockZustand z) { return Eintragen(l, z, {}); }, ziel);
    ASSERT_TRUE(weg) << weg.error().text;
    if (alt) {
      EXPECT_EQ(weg->ini.bytes(), vorher) << "removal restores the copy";
    } else {
      EXPECT_EQ(LeseDocks(weg->ini, ObsLeser::ab29_1).liste.size(), 0u);
    }
  }
}

// OBS 29.1's reading of a settings file, written apart from the program's
// model for the layout table: the file cut into lines as that reader cuts
// them (LF, CR LF or a lone CR; a NUL byte or a "[]" line ends it; the rest
// of a header line is a line of its own; "#" comments; blanks and tabs before
// a name dropped; a name without "=" as the last bytes is an empty key), and
// of duplicate sections and keys the one that uthash finds.
std::optional<std::string> obs29_1Liest(std::string inhalt) {
  if (size_t nul = inhalt.find('\0'); nul != std::string::npos) inhalt.resize(nul);
  if (inhalt.starts_with("\xEF\xBB\xBF")) inhalt.erase(0, 3);
  std::vector<std::string> zeilen;
  bool letzteOhneEnde = false;
  for (size_t i = 0; i < inhalt.size();) {
    size_t e = inhalt.find_first_of("\r\n", i);
    zeilen.push_back(inhalt.substr(i, e == std::string::npos ? std::string::npos : e - i));
    if (e == std::string::npos) {
      letzteOhneEnde = true;
      break;
    }
    i = e + (inhalt.compare(e, 2, "\r\n") == 0 ? 2 : 1);
  }
  struct Teil {
    std::string name;
    std::vector<std::string> namen, werte;
  };
  std::vector<Teil> teile;
  bool ende = false;
  for (size_t n = 0; n < zeilen.size() && !ende; ++n) {
    std::string z = zeilen[n];
    for (;;) {
      z.erase(0, std::min(z.find_first_not_of(" \t"), z.size()));
      if (!z.starts_with("[")) break;
      size_t zu = z.find(']');
      if (zu == std::string::npos) break;
      ende = zu == 1;  // "[]": nothing after it is read
      if (ende) break;
      teile.push_back({z.substr(1, zu - 1), {}, {}});
      z.erase(0, zu + 1);
    }
    if (ende) break;
    if (teile.empty() || z.empty() || z[0] == '#') continue;
    size_t gleich = z.find('=');
    if (gleich != std::string::npos) {
      teile.back().namen.push_back(z.substr(0, gleich));
      teile.back().werte.push_back(z.substr(gleich + 1));
    } else if (letzteOhneEnde && n + 1 == zeilen.size()) {
      teile.back().namen.push_back(z);
      teile.back().werte.push_back("");
    }
  }
  std::vector<std::string> namen;
  for (const auto& t : teile) namen.push_back(t.name);
  long i = uthashFindet(namen, "BasicWindow");
  if (i < 0) return std::nullopt;
  const Teil& t = teile[static_cast<size_t>(i)];
  long j = uthashFindet(t.namen, docks);
  if (j < 0) return std::nullopt;
  return t.werte[static_cast<size_t>(j)];
}

// The layout table's column for OBS 29.1 and later, written by hand, agrees
// with that reading; the choice among duplicates comes from uthash itself.
TEST(Uthash, TheLayoutTablesColumnForOBS29_1) {
  for (const auto& l : test::obsLesarten) {
    SCOPED_TRACE(l.name);
    EXPECT_EQ(obs29_1Liest(l.inhalt), l.ab29_1);
  }
}

}  // namespace
}  // namespace vantiro
