#include "obs/steuerung.h"

#include <chrono>
#include <thread>

#include "core/sprache.h"
#include "platform/datei.h"
#include "platform/dialog.h"
#include "platform/pfad.h"
#include "platform/prozess.h"
#include "platform/prozesse.h"
#include "core/text.h"

namespace vantiro {

using namespace std::chrono_literals;

Sendung LeseSendung(const std::string& ordner) {
  std::string log = neuesteDatei(verbinde({ordner, "logs"}), ".txt");
  if (log.empty()) return {};
  auto text = leseDatei(log);
  if (!text) return {};
  return sendungAusLog(*text);
}

Sendung sendungAusLog(std::string_view log) {
  if (log.find("OBS ") == std::string_view::npos || log.find("==== Shutting down ") != std::string_view::npos) return {};
  // A missing marker lies before every position.
  auto zuletzt = [&](std::string_view marke) {
    size_t p = log.rfind(marke);
    return p == std::string_view::npos ? -1L : static_cast<long>(p);
  };
  Sendung s;
  s.streamt = zuletzt("==== Streaming Stop ") < zuletzt("==== Streaming Start ");
  s.nimmtAuf = zuletzt("==== Recording Stop ") < zuletzt("==== Recording Start ");
  s.sicher = true;
  return s;
}

std::function<bool(std::string_view)> schliesseErhoeht = bitteSchliessenErhoeht;
std::function<void(std::chrono::milliseconds)> obsPause = [](std::chrono::milliseconds d) {
  std::this_thread::sleep_for(d);
};

bool waitForObsExit(int sekunden) {
  for (int i = 0; i < 2 * sekunden; ++i) {
    obsPause(500ms);
    if (!obsRunning()) {
      obsPause(1500ms);
      return true;
    }
  }
  return false;
}

std::expected<void, Fehler> SchliesseOBS() {
  if (!obsRunning()) return {};
  bitteSchliessen("obs64.exe");
  if (waitForObsExit(15)) return {};
  schliesseErhoeht("obs64.exe");
  if (waitForObsExit(20)) return {};
  return fehler(zweisprachig(
      "OBS hat sich nicht schließen lassen. Vielleicht wartet in OBS noch eine Rückfrage. Schließe OBS bitte selbst und "
      "klicke dann nochmal auf „In OBS einrichten“.",
      "OBS did not close. It may be waiting for an answer to a question. Please close OBS yourself and then click “Set up "
      "in OBS” again."));
}

std::expected<void, Fehler> StarteOBS(const Installation& i) {
  std::string exe = verbinde({i.Programm, "bin", "64bit", "obs64.exe"});
  if (!existiert(exe))
    return fehler(zweisprachig("OBS wurde nicht gefunden unter " + exe + ". Starte OBS bitte selbst.",
                               "OBS was not found at " + exe + ". Please start OBS yourself."));
  std::vector<std::string> argumente;
  if (i.Art == InstallationsArt::portable) argumente.push_back("--portable");
  std::string ordner = elternOrdner(exe);
  if (starte(Kind{.programm = exe, .argumente = argumente, .arbeitsOrdner = ordner, .versteckt = false})) return {};

  if (starteErhoeht(Kind{.programm = exe, .argumente = argumente, .arbeitsOrdner = ordner})) return {};
  return fehler(zweisprachig("OBS ließ sich nicht starten. Starte OBS bitte selbst.",
                             "OBS could not be started. Please start OBS yourself."));
}

std::function<std::expected<std::string, Fehler>(const std::string&)> ordnerDialog =
    [](const std::string& beschreibung) -> std::expected<std::string, Fehler> {
  auto r = zeigeSystemOrdnerwahl(beschreibung);
  if (!r)
    return fehler(zweisprachig("Das Fenster zur Ordnerwahl ließ sich nicht öffnen.", "The folder picker could not be opened."));
  return std::string(trimme(*r));
};

}  // namespace vantiro
