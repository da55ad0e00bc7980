/*
 * Matches running OBS processes to installations, closes them without cutting off an output, and
 * starts OBS again afterwards. A process counts as the same one only while both its id and its
 * start time agree, and each step looks at the running processes afresh rather than relying on an
 * earlier answer. SchliesseOBS first asks the ordinary processes, then hands elevated or refusing
 * ones to a second, elevated run of this program, which ends up in obsSchliessenHelfer. The two
 * halves share the argument layout and the helper's exit codes, so these must change together.
 * Calls that touch the system or wait go through replaceable function objects.
 */
#include "obs/steuerung.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <optional>
#include <thread>

#include "core/fortschritt.h"
#include "core/sprache.h"
#include "core/text.h"
#include "obs/sendung.h"
#include "obs/portable.h"
#include "platform/datei.h"
#include "platform/dialog.h"
#include "platform/ordner.h"
#include "platform/pfad.h"
#include "platform/prozess.h"
#include "platform/vergleich.h"

namespace vantiro {

using namespace std::chrono_literals;

namespace {

// The system may give the id of an ended process to a new one, so the id alone could match a
// stranger; the start time tells them apart.
bool gleicherProzess(const ProzessInfo& a, const ProzessInfo& b) { return a.pid == b.pid && a.start == b.start; }

}  // namespace

// The check for empty paths matters because programmOrdnerVon returns "" for a file elsewhere:
// without it, two unknown folders would count as the same.
bool gleicherOrdner(const std::string& a, const std::string& b) {
  return !a.empty() && !b.empty() && gleichOhneGross(saeubere(a), saeubere(b));
}

std::string programmOrdnerVon(const std::string& exe) {
  // Only this copy is lowered and given forward slashes for the comparison; the result is cut from
  // `exe` itself and keeps its spelling.
  std::string vergleich = klein(exe);
  std::replace(vergleich.begin(), vergleich.end(), '\\', '/');
  if (!vergleich.ends_with("/bin/64bit/obs64.exe")) return "";
  // Three steps up drop the file name, "64bit" and "bin": "C:\OBS\bin\64bit\obs64.exe" gives
  // "C:\OBS".
  return elternOrdner(elternOrdner(elternOrdner(exe)));
}

std::function<std::vector<ProzessInfo>()> laufendeObs = [] { return prozesse("obs64.exe"); };

// A process can belong to two installations: a listed portable OBS running outside portable mode
// is matched by its folder for the portable entry, and again by the rule below for the installed
// one.
std::vector<ProzessInfo> ProzesseVon(const Installation& i, const std::vector<Installation>& liste,
                                     const std::vector<ProzessInfo>& laufend) {
  std::vector<ProzessInfo> eigene;
  for (const auto& p : laufend) {
    std::string ordner = programmOrdnerVon(p.pfad);
    // `ordner` is "" where the program file cannot be read or lies elsewhere; this never matches,
    // so such a process can only fall to the installed OBS below.
    bool gehoert = gleicherOrdner(ordner, i.Programm);
    // Any other OBS uses the installed OBS's settings: one that is not listed,
    // and a listed portable one not running in portable mode.
    if (!gehoert && i.Art == InstallationsArt::normal)
      gehoert = std::none_of(liste.begin(), liste.end(), [&](const Installation& andere) {
        return andere.Art == InstallationsArt::portable && gleicherOrdner(ordner, andere.Programm);
      }) || !imPortablenModus(ordner, p.argumente);
    if (gehoert) eigene.push_back(p);
  }
  return eigene;
}

std::string logOrdnerVon(const Installation& i, const ProzessInfo& p, const std::vector<Installation>& liste) {
  // Portable mode is judged by this process's own arguments, so two processes of the same portable
  // folder may lead to different log folders.
  if (i.Art != InstallationsArt::portable || imPortablenModus(i.Programm, p.argumente)) return i.Ordner;
  for (const auto& n : liste)
    if (n.Art == InstallationsArt::normal) return n.Ordner;
  // Without an installed OBS in the list there is no other settings folder to name, so the
  // portable one's own remains.
  return i.Ordner;
}

std::function<std::expected<int, ErhoehtFehler>(const std::vector<std::string>&)> schliesseErhoeht =
    [](const std::vector<std::string>& argumente) -> std::expected<int, ErhoehtFehler> {
  auto programm = eigenesProgramm();
  if (!programm) return std::unexpected(ErhoehtFehler{.text = "the program's own file is not known"});
  // This wait of 2 minutes must stay longer than the time limit SchliesseOBS puts into the
  // arguments (105 s), or the helper could still act after the caller has given up.
  return laufeErhoeht(*programm, argumente, 2min);
};
std::function<std::vector<ProzessInfo>(const std::vector<ProzessInfo>&)> obsBitteSchliessen = bitteSchliessen;
std::function<void(std::chrono::milliseconds)> obsPause = [](std::chrono::milliseconds d) {
  std::this_thread::sleep_for(d);
};

namespace {

// Those of the processes that still run.
std::vector<ProzessInfo> nochDa(const std::vector<ProzessInfo>& prozesse) {
  // One look at the system serves the whole list. The entries returned are the caller's own, not
  // the fresh ones, so their `erhoeht` is as it was when the caller collected them.
  std::vector<ProzessInfo> da, jetzt = laufendeObs();
  for (const auto& p : prozesse)
    if (std::any_of(jetzt.begin(), jetzt.end(), [&](const ProzessInfo& j) { return gleicherProzess(p, j); }))
      da.push_back(p);
  return da;
}

bool sendungIn(const std::vector<ZuSchliessen>& ziele) {
  // Goes by live() alone, so one running output in one of the folders is enough; `sicher` is not
  // considered here.
  return std::any_of(ziele.begin(), ziele.end(), [](const ZuSchliessen& z) { return LeseSendung(z.ordner, z.prozesse).live(); });
}

// The button that starts the work again, as the end of "… click ".
std::string knopfDanach(Vorhaben v) {
  // The German text has its "nochmal" in the sentence before, the English one its "again" in here;
  // a caller's sentence has to end with "nochmal auf " and "then click " to fit.
  return v == Vorhaben::entfernen ? zweisprachig("„Entfernen“.", "“Remove” again.")
                                  : zweisprachig("den Knopf unten.", "the button below again.");
}

// What the user can do: close OBS and click that button.
std::string selbstSchliessen(Vorhaben v) {
  return zweisprachig("Schließe OBS selbst und klicke dann nochmal auf ", "Close OBS yourself, then click ") + knopfDanach(v);
}

// Why OBS is still open, then what the user can do.
enum class Offen : unsigned char { rueckfrage, abgelehnt, zuSpaet, verweigert };
// Each sentence chosen here ends with a space, since selbstSchliessen is appended directly.
// `grund` carries the technical reason apart from the text for the user.
std::unexpected<Fehler> nichtGeschlossen(Vorhaben v, Offen warum = Offen::rueckfrage, std::string grund = {}) {
  std::string satz;
  switch (warum) {
    case Offen::rueckfrage:
      satz = zweisprachig("OBS hat sich nicht schließen lassen. Vielleicht wartet in OBS noch eine Rückfrage. ",
                          "OBS did not close. It may be waiting for an answer to a question. ");
      break;
    case Offen::abgelehnt:
      satz = zweisprachig("OBS läuft mit Administratorrechten und wurde nicht geschlossen, weil die Windows-Rückfrage "
                          "abgelehnt wurde. ",
                          "OBS runs as administrator and was not closed, because the Windows prompt was declined. ");
      break;
    case Offen::zuSpaet:
      satz = zweisprachig("OBS läuft mit Administratorrechten und wurde nicht geschlossen, weil die Windows-Rückfrage "
                          "nicht rechtzeitig bestätigt wurde. ",
                          "OBS runs as administrator and was not closed, because the Windows prompt was not confirmed in "
                          "time. ");
      break;
    case Offen::verweigert:
      satz = zweisprachig("Windows hat die Bitte an OBS, sich zu schließen, abgewiesen (OBS läuft mit mehr Rechten als "
                          "dieses Programm). ",
                          "Windows refused the request asking OBS to close (OBS runs with more rights than this "
                          "program). ");
      break;
  }
  return fehler(satz + selbstSchliessen(v), std::move(grund));
}

bool unter(const std::vector<ProzessInfo>& liste, const ProzessInfo& p) {
  return std::any_of(liste.begin(), liste.end(), [&](const ProzessInfo& l) { return gleicherProzess(l, p); });
}

// The helper's arguments: the time it is good until, then each folder with
// the number of its processes and each process's id and start.
std::vector<std::string> helferArgumente(const std::vector<ZuSchliessen>& ziele, std::chrono::system_clock::time_point frist) {
  // For one folder with one process the list is: switch, time limit, folder, "1", id, start.
  // obsSchliessenHelfer expects it without the switch, with the time limit at index 0. Times
  // travel as raw ticks of system_clock, which both sides read alike because the helper is this
  // same program.
  std::vector<std::string> a{std::string(obsSchliessenSchalter), std::to_string(frist.time_since_epoch().count())};
  for (const auto& z : ziele) {
    a.push_back(z.ordner);
    a.push_back(std::to_string(z.prozesse.size()));
    for (const auto& p : z.prozesse) {
      a.push_back(std::to_string(p.pid));
      a.push_back(std::to_string(p.start.time_since_epoch().count()));
    }
  }
  return a;
}

}  // namespace

bool waitForObsExit(const std::vector<ProzessInfo>& prozesse, int sekunden, int bisher) {
  // Two rounds per second: 15 s make 30 rounds, reporting the seconds 0 to 14, each twice. The
  // pause comes before the look, so even processes already gone cost one round.
  for (int i = 0; i < 2 * sekunden; ++i) {
    meldeFortschritt({.schritt = "obs-schliessen", .sekunden = bisher + i / 2});
    obsPause(500ms);
    if (nochDa(prozesse).empty()) {
      obsPause(1500ms);
      return true;
    }
  }
  return false;
}

std::expected<Schliessen, Fehler> SchliesseOBS(const std::vector<ZuSchliessen>& ziele, Vorhaben v) {
  SchrittEnde schritt;  // the waits below report it
  // The processes of all folders together; the final checks go by this list, so success means that
  // none of them is left, whichever way it was asked.
  std::vector<ProzessInfo> alle;
  for (const auto& z : ziele) alle.insert(alle.end(), z.prozesse.begin(), z.prozesse.end());
  std::vector<ProzessInfo> da = nochDa(alle);
  if (da.empty()) return Schliessen::zu;
  // An OBS at this program's level gets the close request of its window's
  // button, which needs no rights; one that stays has a reason (a question
  // of its own), which no elevated request would answer.
  std::vector<ProzessInfo> gewoehnlich, verweigert;
  // `erhoeht` decides the first split; what the system refuses in spite of it is sorted out right
  // after.
  std::copy_if(da.begin(), da.end(), std::back_inserter(gewoehnlich), [](const ProzessInfo& p) { return !p.erhoeht; });
  if (!gewoehnlich.empty()) {
    // One whose request the system refused never gets it: it goes the
    // elevated way at once, without the wait for a request that never came.
    verweigert = obsBitteSchliessen(gewoehnlich);
    std::erase_if(gewoehnlich, [&](const ProzessInfo& p) { return unter(verweigert, p); });
    if (!gewoehnlich.empty() && !waitForObsExit(gewoehnlich, 15)) return nichtGeschlossen(v);
    // Equal sizes mean that nothing was elevated and nothing refused. With two processes of which
    // one is elevated, 1 differs from 2 and the work goes on below.
    if (gewoehnlich.size() == da.size()) return Schliessen::zu;
  }
  // An elevated OBS never sees an ordinary request: an elevated helper asks it.
  std::vector<ZuSchliessen> erhoeht;
  // Looks again, since some may have ended during the wait, and keeps the grouping by folder
  // because the helper reads the logs of each folder.
  for (const auto& z : ziele) {
    ZuSchliessen e{z.ordner, {}};
    for (const auto& p : nochDa(z.prozesse))
      if (p.erhoeht || unter(verweigert, p)) e.prozesse.push_back(p);
    if (!e.prozesse.empty()) erhoeht.push_back(std::move(e));
  }
  if (!erhoeht.empty()) {
    // The user may have started an output while OBS closed the others.
    if (sendungIn(ziele)) return Schliessen::sendung;
    meldeFortschritt({.schritt = "zustimmung"});
    // The helper reads the logs again after the consent, which may take the
    // user a while; a consent given after the request's bound closes nothing.
    // Its time ends before this program stops waiting for it.
    auto code = schliesseErhoeht(helferArgumente(erhoeht, std::chrono::system_clock::now() + 2min - 15s));
    // The helper found an output after the consent and asked no process to close, so this is an
    // outcome of its own and not an error.
    if (code && *code == helferSendung) return Schliessen::sendung;
    std::vector<ProzessInfo> prozesse;
    for (const auto& e : erhoeht) prozesse.insert(prozesse.end(), e.prozesse.begin(), e.prozesse.end());
    // Where ordinary processes were waited for first, the progress counts on from 15 instead of
    // jumping back to 0.
    if (code && *code == helferGefragt && waitForObsExit(prozesse, 20, gewoehnlich.empty() ? 0 : 15)) return Schliessen::zu;
    // Looked at before the exit code is judged: if OBS has ended meanwhile, by the user's hand for
    // example, a declined prompt no longer matters.
    if (!nochDa(alle).empty()) {
      if (!code && code.error().art == ErhoehtFehler::Art::abgelehnt) return nichtGeschlossen(v, Offen::abgelehnt);
      if ((!code && code.error().art == ErhoehtFehler::Art::keineAntwort) || (code && *code == helferZuSpaet))
        return nichtGeschlossen(v, Offen::zuSpaet);
      if (code && *code == helferVerweigert) return nichtGeschlossen(v, Offen::verweigert);
      if (!code) return nichtGeschlossen(v, Offen::rueckfrage, code.error().text);
    }
  }
  // Also reached when no process was left for the helper, because the elevated ones ended by
  // themselves during the first wait.
  if (nochDa(alle).empty()) return Schliessen::zu;
  return nichtGeschlossen(v);
}

std::expected<void, Fehler> NurEigeneProzesse(const std::vector<ProzessInfo>& prozesse, Vorhaben v) {
  using Konto = ProzessInfo::Konto;
  // The foreign account is checked first, so that in a mixed list the more definite message wins.
  // An empty list passes both checks.
  if (std::any_of(prozesse.begin(), prozesse.end(), [](const ProzessInfo& p) { return p.konto == Konto::fremdes; }))
    return fehler(zweisprachig("OBS läuft unter einem anderen Windows-Konto (etwa über „Als Administrator ausführen“ mit "
                               "dem Kennwort eines anderen Kontos). Dieses OBS liest die Einstellungen jenes Kontos, nicht "
                               "deine, und wird hier nicht geschlossen. Schließe es, starte OBS ganz normal und klicke dann "
                               "nochmal auf ",
                               "OBS runs under another Windows account (for example through “Run as administrator” with "
                               "another account's password). That OBS reads that account's settings, not yours, and is not "
                               "closed from here. Close it, start OBS the usual way, then click ") +
                  knopfDanach(v));
  if (std::any_of(prozesse.begin(), prozesse.end(), [](const ProzessInfo& p) { return p.konto == Konto::unbekannt; }))
    return fehler(zweisprachig("Windows gibt nicht an, unter welchem Konto das laufende OBS läuft, darum wird es hier nicht "
                               "geschlossen. ",
                               "Windows does not tell which account the running OBS runs under, so it is not closed from "
                               "here. ") +
                  selbstSchliessen(v));
  return {};
}

int obsSchliessenHelfer(const std::vector<std::string>& argumente) {
  auto zahl = [](const std::string& s) -> std::optional<long long> {
    char* ende = nullptr;
    errno = 0;
    long long z = std::strtoll(s.c_str(), &ende, 10);
    // Refuses empty text, anything after the digits ("12x") and, through errno, numbers too large
    // for a long long; errno is cleared beforehand because strtoll does not reset it.
    if (s.empty() || *ende || errno) return std::nullopt;
    return z;
  };
  using Zeit = std::chrono::system_clock::time_point;
  auto frist = argumente.empty() ? std::nullopt : zahl(argumente[0]);
  if (!frist) return helferFalsch;
  if (std::chrono::system_clock::now() > Zeit(Zeit::duration(*frist))) return helferZuSpaet;
  // Only OBS processes that still run as the ones asked about: the same id
  // and the same start.
  std::vector<ProzessInfo> jetzt = laufendeObs();
  std::vector<ZuSchliessen> ziele;
  for (size_t i = 1; i < argumente.size();) {
    auto anzahl = i + 1 < argumente.size() ? zahl(argumente[i + 1]) : std::nullopt;
    // Bounds the count before it is used as an index. With time limit, folder, "1", id and start
    // there are 5 arguments, and at i = 1 this allows (5 - 1 - 2) / 2 = 1 process. The subtraction
    // cannot wrap, as a valid `anzahl` implies that i + 1 is within the list.
    if (!anzahl || *anzahl < 0 || static_cast<size_t>(*anzahl) > (argumente.size() - i - 2) / 2) return helferFalsch;
    ZuSchliessen z{argumente[i], {}};
    for (long long k = 0; k < *anzahl; ++k) {
      auto pid = zahl(argumente[i + 2 + 2 * k]), start = zahl(argumente[i + 3 + 2 * k]);
      if (!pid || !start) return helferFalsch;
      ProzessInfo gefragt{.pid = static_cast<std::uint32_t>(*pid), .start = Zeit(Zeit::duration(*start))};
      // Stores the freshly found process, not `gefragt`, which has only the id and the start
      // filled in.
      for (const auto& j : jetzt)
        if (gleicherProzess(gefragt, j)) z.prozesse.push_back(j);
    }
    // Skips the folder, the count and two arguments per process, landing on the next folder or the
    // end.
    i += 2 + 2 * static_cast<size_t>(*anzahl);
    // Of processes that have ended meanwhile nothing is read or closed.
    if (!z.prozesse.empty()) ziele.push_back(std::move(z));
  }
  // Checked for all folders before the first request, so that a running output in one of them
  // leaves every OBS open.
  if (sendungIn(ziele)) return helferSendung;
  bool verweigert = false;
  // The request stands left of the ||: the other way round, the first refusal would keep the
  // remaining folders from being asked.
  for (const auto& z : ziele) verweigert = !obsBitteSchliessen(z.prozesse).empty() || verweigert;
  return verweigert ? helferVerweigert : helferGefragt;
}

std::expected<void, Fehler> StarteOBS(const Installation& i, const ProzessInfo* wie) {
  std::string exe = verbinde({i.Programm, "bin", "64bit", "obs64.exe"});
  std::vector<std::string> argumente;
  // A default for when the closed process's arguments are not known; known ones replace it below,
  // even if they are empty.
  if (i.Art == InstallationsArt::portable) argumente.push_back("--portable");
  // The OBS that was closed, with its arguments: never those that would
  // start an output right away.
  if (wie && !wie->pfad.empty() && existiert(wie->pfad)) {
    exe = wie->pfad;
    if (wie->argumente) {
      argumente.clear();
      for (const auto& a : *wie->argumente)
        if (a != "--startstreaming" && a != "--startrecording" && a != "--startreplaybuffer" && a != "--startvirtualcam")
          argumente.push_back(a);
    }
  }
  if (!existiert(exe))
    return fehler(zweisprachig("OBS wurde nicht gefunden unter " + exe + ". Starte OBS bitte selbst.",
                               "OBS was not found at " + exe + ". Please start OBS yourself."));
  // The working directory has to be the program file's own folder, since OBS looks for its data
  // files relative to it.
  std::string ordner = elternOrdner(exe);
  if (starte(Kind{.programm = exe, .argumente = argumente, .arbeitsOrdner = ordner, .versteckt = false, .nutzerProgramm = true}))
    return {};

  if (starteErhoeht(Kind{.programm = exe, .argumente = argumente, .arbeitsOrdner = ordner})) return {};
  return fehler(zweisprachig("OBS ließ sich nicht starten. Starte OBS bitte selbst.",
                             "OBS could not be started. Please start OBS yourself."));
}

std::function<std::expected<std::string, Fehler>(const std::string&)> ordnerDialog =
    [](const std::string& beschreibung) -> std::expected<std::string, Fehler> {
  auto r = zeigeSystemOrdnerwahl(beschreibung);
  if (!r)
    return fehler(zweisprachig("Das Fenster zur Ordnerwahl ließ sich nicht öffnen.", "The folder picker could not be opened."));
  // A cancelled dialog's "" stays "" after trimming, so callers can tell it from the error above.
  return std::string(trimme(*r));
};

}  // namespace vantiro
