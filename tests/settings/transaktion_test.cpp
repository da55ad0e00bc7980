#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "core/konfig.h"
#include "core/sprache.h"
#include "platform/datei.h"
#include "platform/ordner.h"
#include "platform/pfad.h"
#include "settings/sicherung.h"
#include "settings/transaktion.h"
#include "tests/support/dateien.h"
#include "tests/support/schutz.h"
#ifdef _WIN32
#include <windows.h>

#include <functional>

#include "platform/prozess.h"
#include "tests/support/halter.h"
#endif

namespace vantiro {
namespace {

namespace fs = std::filesystem;
using test::lies;
using test::schreibe;

std::string dock(const std::string& id) {
  std::string_view a = dienstAdresse;
  return std::string(a) + "/dock/" + id;
}

const std::vector<DockWunsch> wunsch = {{"feed", "Aktivität", dock("feed")}, {"chat", "Chat <Vantiro>", dock("chat")}};

DockListe wunschAenderung(const DockListe& l, DockZustand z) { return Eintragen(l, z, wunsch); }
DockListe fremdeBehalten(const DockListe& l, DockZustand) {
  DockListe aus;
  for (const auto& e : l)
    if (!istUnserDock(e)) aus.push_back(e);
  return aus;
}

std::string fixture(const std::string& name) {
  return lies(utf8(pfad(*eigenesProgramm()).parent_path() / "fixtures" / name));
}

// The file's lines, with the dock line's value cut off.
std::vector<std::string> ohneDocks(const std::string& inhalt) {
  auto ini = *iniAusInhalt("x", inhalt);
  long i = ini.zeile("BasicWindow", "ExtraBrowserDocks");
  if (i >= 0) ini.zeilen[static_cast<size_t>(i)] = "ExtraBrowserDocks=…";
  return ini.zeilen;
}

struct Transaktion : ::testing::Test {
  test::TempOrdner d;
  std::string daten = d / "Vantiro für OBS";
  std::string datei = d / "obs-studio/user.ini";
  test::UmgebungsWert schutzDaten{"VANTIRODOCKS_DATEN", daten};
  test::SprachWert deutsch{Sprache::de};
  void SetUp() override { fs::create_directories(pfad(d / "obs-studio")); }
  Installation ziel() const { return Installation{.Art = InstallationsArt::normal, .Ordner = d / "obs-studio", .Datei = datei}; }
  std::vector<std::string> sicherungen() const {
    std::vector<std::string> n;
    if (auto l = listeOrdner(sicherungsOrdner()))
      for (const auto& e : *l) n.push_back(utf8(pfad(sicherungsOrdner()) / pfad(e.name)));
    std::sort(n.begin(), n.end());
    return n;
  }
};

TEST_F(Transaktion, RefusedTargetsAreNotTouched) {
  schreibe(datei, "[BasicWindow]\n");
  struct Fall {
    Installation ziel;
    Sprache sprache;
    std::string text;
  };
  Installation laeuft = ziel();
  laeuft.Laeuft = true;
  Installation grund{.Grund = "Dieses OBS ist zu alt."};
  const Fall faelle[] = {
      {laeuft, Sprache::de, "OBS läuft noch. Solange OBS offen ist, lässt sich nichts einrichten."},
      {laeuft, Sprache::en, "OBS is still running. Nothing can be set up while OBS is open."},
      {grund, Sprache::en, "Dieses OBS ist zu alt."},
      {Installation{}, Sprache::de, "Die Einstellungsdatei von OBS wurde nicht gefunden."},
      {Installation{}, Sprache::en, "The OBS settings file was not found."},
  };
  for (const auto& f : faelle) {
    setzeSprachwert(f.sprache);
    auto r = schreibeDocks(wunschAenderung, f.ziel);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, f.text);
  }
  EXPECT_EQ(lies(datei), "[BasicWindow]\n");
  EXPECT_FALSE(existiert(sicherungsOrdner()));
}

TEST_F(Transaktion, SetUpAndRemovalOnRealShapedFiles) {
  for (const char* name : {"global-obs30.ini", "user-obs31.ini"}) {
    SCOPED_TRACE(name);
    const std::string original = fixture(name);
    ASSERT_FALSE(original.empty());
    schreibe(datei, original);
    auto vorher = LeseDocks(*iniAusInhalt(datei, original));
    ASSERT_EQ(vorher.zustand, DockZustand::ok);
    DockListe fremde = fremdeBehalten(vorher.liste, DockZustand::ok);

    auto r = schreibeDocks(wunschAenderung, ziel());
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(r->Datei, datei);
    // The backup file itself, which holds the file as it was.
    EXPECT_EQ(elternOrdner(r->Sicherung), sicherungsOrdner());
    EXPECT_EQ(lies(r->Sicherung), original);
    EXPECT_EQ(r->Docks, (std::vector<std::string>{"Aktivität", "Chat <Vantiro>"}));
    EXPECT_EQ(r->FremdDocks, static_cast<std::int64_t>(fremde.size()));
    EXPECT_FALSE(r->WarKaputt);
    EXPECT_TRUE(r->Weg.empty() && r->Plugin.empty());

    std::string nachher = lies(datei);
    EXPECT_EQ(ohneDocks(nachher), ohneDocks(original)) << "only the dock line changes";
    EXPECT_TRUE(nachher.starts_with("\xEF\xBB\xBF"));
    auto jetzt = LeseDocks(*iniAusInhalt(datei, nachher));
    EXPECT_EQ(fremdeBehalten(jetzt.liste, DockZustand::ok), fremde) << "foreign docks keep content and order";
    EXPECT_EQ(Unsere(jetzt.liste, DockZustand::ok), (std::vector<std::string>{"feed", "chat"}));
    ASSERT_FALSE(sicherungen().empty());
    EXPECT_EQ(lies(sicherungen().back()), original);

    auto weg = schreibeDocks(fremdeBehalten, ziel());
    ASSERT_TRUE(weg) << weg.error().text;
    EXPECT_TRUE(weg->Docks.empty());
    std::string entfernt = lies(datei);
    EXPECT_EQ(ohneDocks(entfernt), ohneDocks(original));
    auto zuletzt = LeseDocks(*iniAusInhalt(datei, entfernt));
    EXPECT_EQ(zuletzt.liste, fremde);
    // The written form of the dock line is the fixed one, and nothing else moved.
    auto erwartet = *iniAusInhalt(datei, original);
    SetzeDocks(erwartet, fremde);
    EXPECT_EQ(entfernt, erwartet.bytes());
    fs::remove_all(pfad(sicherungsOrdner()));
  }
}

#ifndef _WIN32
// Settings kept in a synced folder, the OBS folder holding only a link: the
// docks go into the file the link leads to, the link stays, and the backup
// is of that file.
// A foreign dock's title saved in Latin-1 (no UTF-8) is the user's: every
// byte of it stays through a set-up and a removal.
TEST_F(Transaktion, BytesThatAreNoUtf8StayAsTheyWere) {
  const std::string fremd = "{\"title\": \"Caf\xe9 Alert\", \"url\": \"https://a.example/\xff\", \"uuid\": \"f\xe9\"}";
  schreibe(datei, "[BasicWindow]\nExtraBrowserDocks=[" + fremd + "]\n");
  ASSERT_TRUE(schreibeDocks(wunschAenderung, ziel()));
  EXPECT_NE(lies(datei).find(fremd), std::string::npos) << lies(datei);
  ASSERT_TRUE(schreibeDocks([](const DockListe& l, DockZustand z) { return Eintragen(l, z, {}); }, ziel()));
  EXPECT_EQ(lies(datei), "[BasicWindow]\nExtraBrowserDocks=[" + fremd + "]\n");
}

// A settings file marked read-only (no write bit; Windows' attribute, which
// Wine shows as such) keeps its mark and its bytes: the change is refused
// with the reason, before anything is backed up or written.
TEST_F(Transaktion, AReadOnlySettingsFileIsLeftAsItIs) {
  schreibe(datei, "[BasicWindow]\nA=1\n");
  fs::permissions(pfad(datei), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  test::SprachWert englisch{Sprache::en};
  auto r = schreibeDocks(wunschAenderung, ziel());
  fs::permissions(pfad(datei), fs::perms::owner_write, fs::perm_options::add);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "The OBS settings file is read-only: " + datei +
                                ". Nothing was changed. Untick “Read-only” in the file's properties, then try again.");
  EXPECT_EQ(lies(datei), "[BasicWindow]\nA=1\n");
  EXPECT_TRUE(sicherungen().empty());
}

TEST_F(Transaktion, ALinkedSettingsFileIsWrittenThrough) {
  const std::string original = "[BasicWindow]\nA=1\n";
  fs::create_directories(pfad(d / "Sync"));
  schreibe(d / "Sync/user.ini", original);
  fs::create_symlink(pfad(d / "Sync/user.ini"), pfad(datei));

  auto r = schreibeDocks(wunschAenderung, ziel());
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_TRUE(fs::is_symlink(pfad(datei))) << "the link stays a link";
  auto docks = LeseDocks(*iniAusInhalt(datei, lies(d / "Sync/user.ini")));
  EXPECT_EQ(Unsere(docks.liste, docks.zustand), (std::vector<std::string>{"feed", "chat"}));
  ASSERT_EQ(sicherungen().size(), 1u);
  EXPECT_EQ(lies(sicherungen()[0]), original);
}

// A link or a file planted at exactly the name that the next temporary file
// gets (the random part made repeatable here) is never written into or
// through: the write is refused, the planted entry and the settings stay as
// they were.
TEST_F(Transaktion, ATemporaryFileIsNeverMadeOverAnEntryOrThroughALink) {
  const std::string original = "[BasicWindow]\nA=1\n";
  test::SlotWert<decltype(temporaerKennung)> fest{temporaerKennung, [] { return std::string("0123456789abcdef"); }};
  const std::string naechste = datei + ".0123456789abcdef.vantiro.tmp";
  for (bool alsLink : {true, false}) {
    SCOPED_TRACE(alsLink ? "a link to another file" : "a file");
    schreibe(datei, original);
    schreibe(d / "fremd.txt", "gehört jemand anderem");
    fs::remove(pfad(naechste));
    if (alsLink)
      fs::create_symlink(pfad(d / "fremd.txt"), pfad(naechste));
    else
      schreibe(naechste, "gehört jemand anderem");

    auto r = schreibeDocks(wunschAenderung, ziel());
    EXPECT_FALSE(r) << "written through what was planted";
    EXPECT_EQ(lies(datei), original);
    EXPECT_EQ(lies(d / "fremd.txt"), "gehört jemand anderem");
    EXPECT_EQ(fs::is_symlink(pfad(naechste)), alsLink);
    EXPECT_EQ(lies(naechste), "gehört jemand anderem") << "the planted entry is neither changed nor removed";
  }
}
#endif

// A set-up killed while writing left temporary files beside the settings
// and in the backup folder. The next set-up removes the old ones in both
// folders; young ones may belong to another copy's write going on and stay.
TEST_F(Transaktion, TheNextSetUpRemovesOldTemporaryFilesOfKilledWrites) {
  schreibe(datei, "[BasicWindow]\n");
  fs::create_directories(pfad(sicherungsOrdner()));
  const std::string gesichert = utf8(pfad(sicherungsOrdner()) / "user-2024-01-01_00-00-00.000.ini");
  const std::pair<std::string, bool> reste[] = {
      {datei + ".0123456789abcdef.vantiro.tmp", false},
      {gesichert + ".0123456789abcdef.vantiro.tmp", false},
      {datei + ".fedcba9876543210.vantiro.tmp", true},
      {gesichert + ".fedcba9876543210.vantiro.tmp", true},
  };
  for (const auto& [rest, jung] : reste) {
    schreibe(rest, "[BasicWindow]\nExtraBrow");
    if (!jung) fs::last_write_time(pfad(rest), fs::file_time_type::clock::now() - std::chrono::hours(24));
  }

  auto r = schreibeDocks(wunschAenderung, ziel());
  ASSERT_TRUE(r) << r.error().text;
  for (const auto& [rest, jung] : reste) EXPECT_EQ(existiert(rest), jung) << rest;
  auto docks = LeseDocks(*iniAusInhalt(datei, lies(datei)));
  EXPECT_EQ(Unsere(docks.liste, docks.zustand), (std::vector<std::string>{"feed", "chat"}));
}

// The dock list is read, written and checked as the target's OBS reads the
// file; where that cannot be done safely nothing is changed and the reason
// is given.
TEST_F(Transaktion, WrittenWhereTheTargetsOBSReads) {
  const std::string fremd = R"(ExtraBrowserDocks=[{"title": "Mein Dock", "url": "https://example.com/", "uuid": "f1"}])";
  const std::string zweiAbschnitte = "[BasicWindow]\n" + fremd + "\n\n[X]\nY=1\n\n[BasicWindow]\ngeometry=1\n";
  struct Fall {
    const char* name;
    std::string version, inhalt;
    std::string fehler;  // "" when written
  };
  const std::string unbekannt = "Die Version dieses OBS ist nicht bekannt, und ältere und neuere OBS-Versionen lesen die "
                                "Docks in der Einstellungsdatei (" + datei + ") an verschiedenen Stellen. Es wurde nichts "
                                "geändert. Starte OBS einmal, schließe es wieder und versuche es dann nochmal.";
  const Fall faelle[] = {
      {"OBS 31 reads the last section", "31.0.2", zweiAbschnitte, ""},
      {"OBS 29.0 reads the first", "29.0.2", zweiAbschnitte, ""},
      {"unknown version, both read alike", "", "[BasicWindow]\n" + fremd + "\n", ""},
      {"unknown version, read differently", "", zweiAbschnitte, unbekannt},
      {"unknown version, a lower-case section", "", "[basicwindow]\n" + fremd + "\n", unbekannt},
      {"reading ends before the docks", "30.2.3", "[General]\n[]\n[BasicWindow]\n" + fremd + "\n",
       "OBS liest die Einstellungsdatei (" + datei + ") nur bis zu einer Zeile „[]“ oder einem Nullzeichen und sähe die "
       "Docks dahinter nicht. Es wurde nichts geändert."},
      {"docks on the header's line", "29.0.2", "[BasicWindow]" + fremd + "\n",
       "Die Zeile der Docks in der Einstellungsdatei (" + datei + ") teilt sich ihre Zeile mit anderem Text und lässt sich "
       "nicht allein ändern. Es wurde nichts geändert."},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    schreibe(datei, f.inhalt);
    size_t gesichert = sicherungen().size();
    Installation z = ziel();
    z.Version = f.version;
    auto r = schreibeDocks(wunschAenderung, z);
    if (!f.fehler.empty()) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().text, f.fehler);
      EXPECT_EQ(lies(datei), f.inhalt) << "nothing changed";
      EXPECT_EQ(sicherungen().size(), gesichert) << "nothing backed up";
      continue;
    }
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(r->FremdDocks, f.version == "31.0.2" ? 0 : 1) << "the foreign dock that version sees";
    auto ini = *LeseIni(datei);
    for (ObsLeser l : obsLeserFuer(f.version)) {
      auto gelesen = LeseDocks(ini, l);
      ASSERT_EQ(gelesen.zustand, DockZustand::ok);
      EXPECT_EQ(Unsere(gelesen.liste, gelesen.zustand), (std::vector<std::string>{"feed", "chat"}));
    }
    if (f.version == "31.0.2")
      EXPECT_NE(lies(datei).find("[BasicWindow]\n" + fremd + "\n"), std::string::npos) << "the line OBS 31 does not read stays";
  }
}

TEST_F(Transaktion, BrokenListIsReplacedAndKeptInTheBackup) {
  const std::string alt = "[BasicWindow]\nExtraBrowserDocks=[{kaputt\nX=1\n";
  schreibe(datei, alt);
  auto r = schreibeDocks(wunschAenderung, ziel());
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_TRUE(r->WarKaputt);
  EXPECT_EQ(r->FremdDocks, 0);
  EXPECT_EQ(LeseDocks(*LeseIni(datei)).zustand, DockZustand::ok);
  ASSERT_EQ(sicherungen().size(), 1u);
  EXPECT_EQ(lies(sicherungen()[0]), alt);
}

TEST_F(Transaktion, AnUnchangedListIsStillWrittenAndBackedUp) {
  schreibe(datei, "[BasicWindow]\nExtraBrowserDocks=[{\"url\":\"https://a.example\",\"title\":\"A\"}]\n");
  auto r = schreibeDocks([](const DockListe& l, DockZustand) { return l; }, ziel());
  ASSERT_TRUE(r);
  EXPECT_EQ(lies(datei), "[BasicWindow]\nExtraBrowserDocks=[{\"title\": \"A\", \"url\": \"https://a.example\"}]\n");
  EXPECT_EQ(sicherungen().size(), 1u);
}

TEST_F(Transaktion, UnreadableFile) {
  fs::create_directories(pfad(datei));  // a folder where the file should be
  setzeSprachwert(Sprache::en);
  auto r = schreibeDocks(wunschAenderung, ziel());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "The OBS settings file could not be read (" + datei + "). Nothing was changed.");
  EXPECT_FALSE(existiert(sicherungsOrdner()));
}

TEST_F(Transaktion, BackupFolderCannotBeMade) {
  schreibe(datei, "[BasicWindow]\nA=1\n");
  schreibe(d / "blockiert", "");
  test::UmgebungsWert blockiert("VANTIRODOCKS_DATEN", d / "blockiert/Daten");
  auto r = schreibeDocks(wunschAenderung, ziel());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Die Sicherung der OBS-Einstellungen hat nicht geklappt. Es wurde nichts geändert.");
  EXPECT_EQ(lies(datei), "[BasicWindow]\nA=1\n");
}

// The English message of a backup that a guard of the documents refused:
// the folder and the likely cause.
void erwarteSchutzMeldung(const Fehler& f) {
  EXPECT_TRUE(f.text.starts_with("Backing up the OBS settings failed: the system refused writing to the folder " +
                                 sicherungsOrdner()))
      << f.text;
  EXPECT_NE(f.text.find(verweigertUrsache()), std::string::npos) << f.text;
}

// A folder the system refuses to write to (as Windows' guarded folders do
// for programs it does not know): the message says where and what to do.
// The kernel's own folder refuses a new folder here even to root.
TEST_F(Transaktion, ARefusedBackupFolderIsNamedWithItsLikelyCause) {
#ifdef _WIN32
  const std::string verweigert = "Z:\\sys\\kernel\\vantiro-test";
#else
  const std::string verweigert = "/sys/kernel/vantiro-test";
#endif
  if (auto probe = erstelleOrdner(verweigert); probe || !probe.error().verweigert)
    GTEST_SKIP() << "this machine does not refuse a folder in /sys/kernel";
  schreibe(datei, "[BasicWindow]\nA=1\n");
  test::UmgebungsWert blockiert("VANTIRODOCKS_DATEN", verweigert);
  // Outside the guarded folders the likely cause is the folder's rights.
  struct Sprachfall {
    Sprache sprache;
    std::string anfang, ursache;
  };
  for (const auto& [sprache, anfang, ursache] :
       {Sprachfall{Sprache::de, "Die Sicherung der OBS-Einstellungen hat nicht geklappt: Das System hat das Schreiben in den Ordner ",
                   "Prüfe die Rechte dieses Ordners und versuche es nochmal. Es wurde nichts geändert."},
        Sprachfall{Sprache::en, "Backing up the OBS settings failed: the system refused writing to the folder ",
                   "Check the permissions of this folder and try again. Nothing was changed."}}) {
    test::SprachWert s{sprache};
    auto r = schreibeDocks(wunschAenderung, ziel());
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().text.starts_with(anfang + sicherungsOrdner())) << r.error().text;
    EXPECT_TRUE(r.error().text.ends_with(ursache)) << "and the likely cause: " << r.error().text;
    EXPECT_FALSE(r.error().grund.empty());
  }
  EXPECT_EQ(lies(datei), "[BasicWindow]\nA=1\n");
}

#ifndef _WIN32
// In the documents, guards refuse creating a folder with "not found" as often
// as with "access denied": a backup folder that cannot be made there is named
// with the likely cause all the same; elsewhere such a failure is not.
TEST_F(Transaktion, InTheDocumentsAnyFailureToCreateTheBackupCountsAsRefused) {
  schreibe(datei, "[BasicWindow]\nA=1\n");
  test::UmgebungsWert heim("HOME", d / "heim");
  test::UmgebungsWert ohneDaten("VANTIRODOCKS_DATEN", "");
  fs::create_directories(pfad(d / "heim/Documents"));
  // The data folder leads nowhere: "not found" for the backup folder inside it.
  fs::create_directory_symlink(pfad(d / "nirgends"), pfad(d / "heim/Documents/Vantiro für OBS"));
  ASSERT_EQ(datenOrdner(), d / "heim/Documents/Vantiro für OBS");
  test::SprachWert s{Sprache::en};
  auto r = schreibeDocks(wunschAenderung, ziel());
  ASSERT_FALSE(r);
  erwarteSchutzMeldung(r.error());
  EXPECT_NE(r.error().grund.find("No such file"), std::string::npos) << r.error().grund;
  EXPECT_EQ(lies(datei), "[BasicWindow]\nA=1\n");

  test::UmgebungsWert anderswo("VANTIRODOCKS_DATEN", d / "heim/Documents/Vantiro für OBS");
  test::UmgebungsWert ohneDokumente("HOME", d / "anderes-heim");
  r = schreibeDocks(wunschAenderung, ziel());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Backing up the OBS settings failed. Nothing was changed.") << "outside the documents";
  EXPECT_EQ(lies(datei), "[BasicWindow]\nA=1\n");
}
#else
// The same in the documents folder that Windows names: a data folder there
// (in a folder of the test's own) is made, on the Unix side of Wine, a link
// to a folder that refuses new folders even to root ("access denied") and a
// link to nothing. Both are named as a guard's refusal, and nothing changes.
TEST_F(Transaktion, InTheDocumentsBothAnswersOfWindowsCountAsRefused) {
  using UnixName = char* (*)(const wchar_t*);
  auto unixName = reinterpret_cast<UnixName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!unixName) GTEST_SKIP() << "links on the Unix side exist only under Wine";
  auto unixPfad = [&](const std::string& p) {
    char* u = unixName(pfad(p).wstring().c_str());
    std::string aus = u ? u : "";
    HeapFree(GetProcessHeap(), 0, u);
    return aus;
  };
  std::vector<std::string> dokumente = dokumenteOrdner();
  ASSERT_FALSE(dokumente.empty());
  ASSERT_TRUE(existiert(dokumente[0])) << dokumente[0];
  const std::string basis = verbinde({dokumente[0], "vantiro-test-" + temporaerKennung()});
  ASSERT_TRUE(erstelleOrdner(basis));
  const std::string daten = verbinde({basis, "Vantiro für OBS"});
  test::UmgebungsWert inDokumenten("VANTIRODOCKS_DATEN", daten);
  // Wine runs a Unix program beside the caller rather than as its child: its
  // end shows by the mark it leaves.
  auto unixBefehl = [&](const std::string& befehl, std::vector<std::string> argumente) {
    std::string marke = verbinde({dokumente[0], "vantiro-test-fertig-" + temporaerKennung()});
    argumente.insert(argumente.begin(), {"-c", befehl + " && touch \"$0\"", unixPfad(marke)});
    if (!laufe({.programm = "Z:\\bin\\sh", .argumente = argumente})) return false;
    for (int i = 0; i < 200 && !existiert(marke); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    bool fertig = existiert(marke);
    (void)loescheDatei(marke);
    return fertig;
  };
  struct AmEnde {
    std::function<void()> tu;
    ~AmEnde() { tu(); }
  } weg{[&] { (void)unixBefehl("rm -rf \"$1\"", {unixPfad(basis)}); }};
  schreibe(datei, "[BasicWindow]\nA=1\n");
  struct Weg {
    const char* wohin;
    const char* art;
  };
  test::SprachWert s{Sprache::en};
  std::vector<std::string> gruende;
  for (auto [wohin, art] : {Weg{"/sys/kernel", "access denied"}, Weg{"/nirgends-vantiro-test", "leads nowhere"}}) {
    SCOPED_TRACE(art);
    ASSERT_TRUE(unixBefehl("ln -sfn \"$1\" \"$2\"", {wohin, unixPfad(daten)}));
    auto r = schreibeDocks(wunschAenderung, ziel());
    ASSERT_FALSE(r);
    erwarteSchutzMeldung(r.error());
    EXPECT_FALSE(r.error().grund.empty());
    gruende.push_back(r.error().grund);
    EXPECT_EQ(lies(datei), "[BasicWindow]\nA=1\n");
  }
  ASSERT_EQ(gruende.size(), 2u);
  EXPECT_NE(gruende[0], gruende[1]) << "two different answers of the system";
}
#endif

// The settings file cannot be replaced: made immutable (which even root must
// respect), or on Windows held open by another process without sharing.
TEST_F(Transaktion, SettingsFileCannotBeWritten) {
  schreibe(datei, "[BasicWindow]\nA=1\n");
#ifdef _WIN32
  auto r = [&] {
    test::Halter h(datei, d / "marker");
    return schreibeDocks(wunschAenderung, ziel());
  }();
#else
  if (!test::unveraenderlich(datei, true)) GTEST_SKIP() << "this file system cannot make a file immutable";
  auto r = schreibeDocks(wunschAenderung, ziel());
  test::unveraenderlich(datei, false);
#endif
  ASSERT_FALSE(r);
  // The file, what to do, and the system's reason on its own.
  EXPECT_TRUE(r.error().text.starts_with("Die Einstellungsdatei von OBS ließ sich nicht schreiben: " + datei +
                                         ". Es wurde nichts geändert. Schließe Programme"))
      << r.error().text;
  EXPECT_NE(r.error().text.find("schreibgeschützt"), std::string::npos);
  EXPECT_FALSE(r.error().grund.empty());
  EXPECT_EQ(r.error().text.find(r.error().grund), std::string::npos);
  EXPECT_EQ(lies(datei), "[BasicWindow]\nA=1\n");
  ASSERT_EQ(sicherungen().size(), 1u);
  EXPECT_EQ(lies(sicherungen()[0]), "[BasicWindow]\nA=1\n");
}

// A dock line just below the 16 MiB a settings line may hold: the program's
// docks push it over, so the written file no longer reads back.
std::string fastZuLang() {
  std::string vorn = "ExtraBrowserDocks=[{\"title\": \"", hinten = "\", \"url\": \"https://a.example\"}]";
  std::string zeile = vorn + std::string(maxZeile - 64 - 1 - vorn.size() - hinten.size(), 'x') + hinten;
  return "[BasicWindow]\n" + zeile + "\n[Andere]\nX=1\n";
}

TEST_F(Transaktion, FailedCheckRestoresTheOldContent) {
  const std::string alt = fastZuLang();
  ASSERT_TRUE(iniAusInhalt(datei, alt));
  schreibe(datei, alt);
  auto r = schreibeDocks(wunschAenderung, ziel());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text,
            "Die Kontrolle nach dem Eintragen ist fehlgeschlagen. Der alte Stand ist wiederhergestellt, an deinem OBS hat "
            "sich nichts geändert.");
  EXPECT_TRUE(lies(datei) == alt);
  ASSERT_EQ(sicherungen().size(), 1u);
  EXPECT_TRUE(lies(sicherungen()[0]) == alt);
}

// The settings file becomes immutable the moment the new content is in
// place, so the restore cannot write.
TEST_F(Transaktion, FailedRestoreNamesTheBackup) {
  const std::string alt = fastZuLang();
  schreibe(datei, alt);
  if (!test::unveraenderlich(datei, false)) GTEST_SKIP() << "this file system has no immutable files";
  bool gesehen = false;
  for (int versuch = 0; versuch < 5 && !gesehen; ++versuch) {
    test::unveraenderlich(datei, false);
    fs::remove_all(pfad(sicherungsOrdner()));
    schreibe(datei, alt);
    std::atomic<bool> ende = false;
    std::thread wache([&] {
      while (!ende) {
        std::error_code ec;
        if (fs::file_size(pfad(datei), ec) > alt.size()) {
          test::unveraenderlich(datei, true);
          return;
        }
      }
    });
    auto r = schreibeDocks(wunschAenderung, ziel());
    ende = true;
    wache.join();
    test::unveraenderlich(datei, false);
    ASSERT_FALSE(r);
    ASSERT_EQ(sicherungen().size(), 1u);
    EXPECT_TRUE(lies(sicherungen()[0]) == alt);
    const std::string vorn =
        "Die Kontrolle ist fehlgeschlagen und der alte Stand ließ sich nicht zurückspielen. Die Sicherung liegt hier: ";
    if (r.error().text.starts_with(vorn)) {
      gesehen = true;
      EXPECT_EQ(r.error().text, vorn + sicherungen()[0]);
      std::string jetzt = lies(datei);
      EXPECT_GT(jetzt.size(), alt.size()) << "the written content stays";
      EXPECT_NE(jetzt.find(dockUUID("chat")), std::string::npos);
    } else {
      EXPECT_TRUE(lies(datei) == alt) << "the watcher came too late: then the restore must have worked";
    }
  }
  EXPECT_TRUE(gesehen) << "the restore never met the occupied name";
}

TEST(Wunsch, OnlyServiceDockAddressesForTheirOwnId) {
  test::SprachWert sprachSchutz(sprache());
  setzeSprachwert(Sprache::de);
  const std::string unerwartet =
      "Vantiro hat eine unerwartete Dock-Adresse geschickt. Es wurde nichts geändert. Versuch es in ein paar Minuten nochmal.";
  std::string_view a = dienstAdresse;
  std::string host(a.substr(a.find("//") + 2));
  const std::pair<std::vector<DockWunsch>, std::string> faelle[] = {
      {{}, "Wähle mindestens ein Dock aus."},
      {{{"feed", "", dock("feed")}}, unerwartet},
      {{{"feed", "Feed", "http://" + host + "/dock/feed"}}, unerwartet},
      {{{"feed", "Feed", "https://example.com/dock/feed"}}, unerwartet},
      {{{"feed", "Feed", dock("chat")}}, unerwartet},
      {{{"", "Leer", dock("")}}, unerwartet},
      {{{"feed", "Feed", dock("feed")}, {"chat", "Chat", dock("Chat")}}, unerwartet},
      {{{"feed", "Feed", dock("feed")}, {"chat", "Chat", dock("chat") + "?k=1"}}, ""},
  };
  for (const auto& [w, text] : faelle) {
    auto r = pruefeWunsch(w);
    EXPECT_EQ(r ? "" : r.error().text, text);
  }
  setzeSprachwert(Sprache::en);
  EXPECT_EQ(pruefeWunsch({}).error().text, "Choose at least one dock.");
  setzeSprachwert(Sprache::de);
}

}  // namespace
}  // namespace vantiro
