#include "obs/sendung.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <tuple>

#include "core/sprache.h"
#include "core/text.h"
#include "obs/installation.h"
#include "obs/module.h"
#include "platform/datei.h"
#include "platform/pfad.h"

namespace vantiro {

using namespace std::chrono_literals;

namespace {

// OBS keeps the logs of its last ten starts.
constexpr size_t geleseneLogs = 10;

// The lines of a text, without their line ends (OBS takes a lone CR as one too).
template <typename F>
void jedeZeile(std::string_view text, F&& f) {
  for (size_t a = 0; a < text.size();) {
    size_t e = text.find_first_of("\r\n", a);
    if (e == std::string_view::npos) e = text.size();
    f(text.substr(a, e - a));
    a = e + 1;
  }
}

}  // namespace

std::vector<std::string> iniWerte(std::string_view text, std::string_view abschnitt, std::string_view schluessel) {
  std::vector<std::string> werte;
  bool drin = false;
  jedeZeile(text, [&](std::string_view z) {
    z = trimme(z);
    if (z.starts_with("[")) {
      size_t e = z.find(']');
      drin = e != std::string_view::npos && klein(z.substr(1, e - 1)) == klein(abschnitt);
      return;
    }
    size_t gleich = z.find('=');
    if (drin && gleich != std::string_view::npos && klein(trimme(z.substr(0, gleich))) == klein(schluessel))
      werte.emplace_back(trimme(z.substr(gleich + 1)));
  });
  return werte;
}

bool streamVerzoegert(const std::string& ordner) {
  std::vector<std::string> profile;
  for (const char* datei : {"global.ini", "user.ini"})
    if (auto text = leseDatei(verbinde({ordner, datei})))
      for (auto& w : iniWerte(*text, "Basic", "ProfileDir")) profile.push_back(std::move(w));
  if (profile.empty()) profile.push_back("Untitled");  // OBS's first profile
  for (const auto& p : profile) {
    // Only a folder's name: never a way out of the profiles folder.
    if (p.empty() || p == "." || p == ".." || p.find_first_of("/\\") != std::string::npos) continue;
    auto text = leseDatei(verbinde({ordner, "basic", "profiles", p, "basic.ini"}));
    if (!text) continue;
    // OBS reads a flag as "true" in any letter case or as a number other than 0.
    for (const auto& w : iniWerte(*text, "Output", "DelayEnable"))
      if (klein(w) == "true" || std::strtoull(w.c_str(), nullptr, 10) != 0) return true;
  }
  return false;
}

Sendung LeseSendung(const std::string& ordner, const std::vector<ProzessInfo>& prozesse) {
  auto logs = neuesteDateien(verbinde({ordner, "logs"}), ".txt", geleseneLogs);
  if (logs.empty()) return {};
  // A log last changed before the oldest of the processes started belongs to
  // an earlier run. The file system may keep times to 2 s only.
  bool startBekannt = !prozesse.empty();
  auto seit = std::chrono::system_clock::time_point::max();
  for (const auto& p : prozesse) {
    startBekannt = startBekannt && p.start != std::chrono::system_clock::time_point{};
    seit = std::min(seit, p.start);
  }
  if (!startBekannt) logs.resize(1);
  Sendung s;
  size_t laufend = 0;
  for (const auto& log : logs) {
    if (startBekannt && log.geaendert < seit - 2s) break;
    auto text = leseDatei(log.pfad);
    if (!text) continue;
    Sendung l = sendungAusLog(*text);
    if (!l.sicher && l.fremdeModule.empty()) continue;
    ++laufend;
    s.streamt = s.streamt || l.streamt;
    s.nimmtAuf = s.nimmtAuf || l.nimmtAuf;
    s.puffert = s.puffert || l.puffert;
    s.kamera = s.kamera || l.kamera;
    s.ausgaben.insert(s.ausgaben.end(), l.ausgaben.begin(), l.ausgaben.end());
    s.fremdeModule.insert(s.fremdeModule.end(), l.fremdeModule.begin(), l.fremdeModule.end());
  }
  // A delayed stream counts down without a line until it really starts.
  s.verzoegert = streamVerzoegert(ordner);
  s.sicher = laufend > 0 && laufend >= prozesse.size() && s.fremdeModule.empty() && !s.verzoegert;
  return s;
}

namespace {

// A log line's message: after its time "hh:mm:ss.mmm: ", where there is one.
std::string_view nachricht(std::string_view zeile) {
  if (!zeile.empty() && zeile.back() == '\r') zeile.remove_suffix(1);
  if (zeile.size() >= 14 && zeile[2] == ':' && zeile[5] == ':' && zeile[8] == '.' && zeile.substr(12, 2) == ": ")
    return zeile.substr(14);
  return zeile;
}

// How OBS's output modules begin their lines, with the output's name, and
// how their start and stop lines go on (obs-outputs: rtmp-stream.c,
// ftl-stream.c, flv-output.c, mp4-output.c; obs-ffmpeg: obs-ffmpeg-mux.c,
// obs-ffmpeg-hls-mux.c, obs-ffmpeg-mpegts.c; obs-webrtc: whip-output.cpp).
// A failed connection ends the output, unless it was one of the tries of a
// lost one ("Reconnecting in"), which runs on until it is stopped.
struct AusgabeArt {
  std::string_view vorn;
  std::string_view start;
  std::string_view stopp[9];
};
constexpr AusgabeArt ausgabeArten[] = {
    {"[rtmp stream: '", "Connecting to RTMP URL ", {"User stopped the stream", "Connection to "}},
    {"[ftl stream: '", "Connecting to FTL Ingest URL ", {"User stopped the stream", "Connection to "}},
    {"[flv output: '", "Writing FLV file ", {"FLV file output complete"}},
    {"[mp4 output: '", "Writing Hybrid ", {"MP4 file output complete", "File output complete"}},
    {"[mov output: '", "Writing Hybrid ", {"File output complete"}},
    {"[ffmpeg muxer: '", "Writing file ", {"Output of file "}},
    {"[ffmpeg hls muxer: '", "Writing to path ", {}},
    // SRT, RIST and the like: its format line comes before the address is
    // opened; a failure to open or set it up ends it without a stop line.
    {"[obs-ffmpeg mpegts muxer: '", "Output format name and long_name",
     {"Failed to open the url", "URL is malformed", "Server unreachable", "I/O error", "mpegts avstream failed to be created",
      "ffmpeg_data_init failed", "Couldn't find codec", "Failed to write headers", "[ffmpeg mpegts muxer]: Invalid protocol"}},
    {"[obs-webrtc] [whip_output: '", "PeerConnection state is now: Connecting",
     {"PeerConnection state is now: Disconnected", "PeerConnection state is now: Failed",
      "PeerConnection state is now: Closed"}},
};

enum class Ereignis : unsigned char { start, stopp, fehlschlag, neuVerbinden };

// An output's start, stop, failed connection or reconnection in the
// message, with its name.
std::optional<std::pair<std::string, Ereignis>> ausgabeEreignis(std::string_view m) {
  // libobs, for every output: "Output 'NAME': stopping", "… Reconnecting in …",
  // and for a delayed stream "Output 'NAME': 20 second delay active, …",
  // which starts its countdown.
  if (m.starts_with("Output '")) {
    constexpr std::string_view stoppt = "': stopping", neu = "': Reconnecting in ", verzoegert = " second delay active";
    if (m.ends_with(stoppt)) return std::pair{std::string(m.substr(8, m.size() - 8 - stoppt.size())), Ereignis::stopp};
    if (size_t e = m.find(neu, 8); e != std::string_view::npos)
      return std::pair{std::string(m.substr(8, e - 8)), Ereignis::neuVerbinden};
    if (size_t e = m.find("': ", 8); e != std::string_view::npos && m.find(verzoegert, e) != std::string_view::npos)
      return std::pair{std::string(m.substr(8, e - 8)), Ereignis::start};
    return std::nullopt;
  }
  // AJA's and Decklink's outputs write lines of their own (aja-output.cpp,
  // decklink-device-instance.cpp); Decklink's output itself none.
  if (m == "AJA Output started!") return std::pair{std::string("aja"), Ereignis::start};
  if (m == "AJA Output stopped.") return std::pair{std::string("aja"), Ereignis::stopp};
  if (m == "decklink: Starting output...") return std::pair{std::string("decklink"), Ereignis::start};
  if (m.starts_with("decklink: Stopping output of ")) return std::pair{std::string("decklink"), Ereignis::stopp};
  for (const auto& art : ausgabeArten) {
    if (!m.starts_with(art.vorn)) continue;
    // The name ends at "'] " (the mpegts muxer writes "']: ").
    size_t e = m.find("']", art.vorn.size());
    if (e == std::string_view::npos) return std::nullopt;
    std::string name(m.substr(art.vorn.size(), e - art.vorn.size()));
    std::string_view rest = m.substr(e + 2);
    if (rest.starts_with(":")) rest.remove_prefix(1);
    if (!rest.starts_with(" ")) return std::nullopt;
    rest.remove_prefix(1);
    if (rest.starts_with(art.start)) return std::pair{name, Ereignis::start};
    for (std::string_view stopp : art.stopp) {
      if (stopp.empty() || !rest.starts_with(stopp)) continue;
      // "Connection to X successful" is the start going on; "… failed: N" its end.
      if (stopp == "Connection to ") {
        if (rest.find(" failed") == std::string_view::npos) continue;
        return std::pair{name, Ereignis::fehlschlag};
      }
      if (stopp == "Output of file " && !rest.ends_with(" stopped")) continue;
      return std::pair{name, Ereignis::stopp};
    }
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

Sendung sendungAusLog(std::string_view log) {
  if (log.find("OBS ") == std::string_view::npos || log.find("==== Shutting down ") != std::string_view::npos) return {};
  // An output runs when its last start lies after its last stop; a missing
  // marker lies before every position.
  auto laeuft = [&](std::string_view start, std::string_view stop) {
    auto zuletzt = [&](std::string_view marke) {
      size_t p = log.rfind(marke);
      return p == std::string_view::npos ? -1L : static_cast<long>(p);
    };
    return zuletzt(stop) < zuletzt(start);
  };
  Sendung s;
  s.streamt = laeuft("==== Streaming Start ", "==== Streaming Stop ");
  s.nimmtAuf = laeuft("==== Recording Start ", "==== Recording Stop ");
  s.puffert = laeuft("==== Replay Buffer Start ", "==== Replay Buffer Stop ");
  s.kamera = laeuft("==== Virtual Camera Start ", "==== Virtual Camera Stop ");

  std::string version = versionAusLog(log);
  struct Ausgabe {
    std::string name;
    bool laeuft = false;
    bool verbindetNeu = false;  // lost and being tried again: a failed try does not end it
  };
  std::vector<Ausgabe> ausgaben;  // in order of first sight
  bool imModulBlock = false;
  for (size_t a = 0; a < log.size();) {
    size_t e = log.find('\n', a);
    if (e == std::string_view::npos) e = log.size();
    std::string_view m = nachricht(log.substr(a, e - a));
    a = e + 1;
    if (m == "  Loaded Modules:") {
      imModulBlock = true;
      continue;
    }
    if (imModulBlock) {
      // One "    name.dll" per module, up to the line of dashes; a line that
      // another thread wrote meanwhile does not end the list.
      if (m.starts_with("---")) {
        imModulBlock = false;
      } else if (m.starts_with("    ") && m.find_first_not_of(' ') != std::string_view::npos) {
        std::string datei(trimme(m));
        if (!ausgabenImLog(datei, version)) s.fremdeModule.push_back(datei);
      }
      continue;
    }
    if (auto ereignis = ausgabeEreignis(m)) {
      auto it = std::find_if(ausgaben.begin(), ausgaben.end(), [&](const Ausgabe& x) { return x.name == ereignis->first; });
      if (it == ausgaben.end()) it = ausgaben.insert(ausgaben.end(), Ausgabe{ereignis->first});
      switch (ereignis->second) {
        case Ereignis::start: it->laeuft = true; break;
        case Ereignis::neuVerbinden: it->laeuft = it->verbindetNeu = true; break;
        case Ereignis::fehlschlag: it->laeuft = it->laeuft && it->verbindetNeu; break;
        case Ereignis::stopp: it->laeuft = it->verbindetNeu = false; break;
      }
    }
  }
  for (const auto& a : ausgaben)
    if (a.laeuft) s.ausgaben.push_back(a.name);
  // OBS lists Decklink's modules on every PC, drivers or not; without its
  // drivers (the line below, decklink's plugin-main) no output of it can run.
  if (log.find("A DeckLink iterator could not be created") != std::string_view::npos)
    std::erase_if(s.fremdeModule, [](const std::string& m) { return klein(m).starts_with("decklink"); });
  s.sicher = s.fremdeModule.empty();
  return s;
}

LogModule moduleAusLog(std::string_view log) {
  LogModule lm;
  auto name = [](std::string_view datei) {
    // The file, without its folder and its ending: "vantiro", "obs-browser".
    size_t schraeg = datei.find_last_of("/\\");
    if (schraeg != std::string_view::npos) datei.remove_prefix(schraeg + 1);
    std::string n = klein(datei);
    for (std::string_view endung : {".dll", ".so"})
      if (n.ends_with(endung)) n.resize(n.size() - endung.size());
    return n;
  };
  // libobs (obs-module.c) and OBS's plugin manager: why a module did not load.
  struct Grund {
    std::string_view vorn, hinten;
    ModulGrund grund;
  };
  constexpr Grund gruende[] = {
      {"Skipping module '", "', is disabled", ModulGrund::ausgeschaltet},
      {"Skipping module '", "', not on safe list", ModulGrund::abgesichert},
      {"Skipping module '", "' due to possible import conflicts", ModulGrund::ladeFehler},
      {"Module '", "' not loaded", ModulGrund::ladeFehler},
      {"Failed to initialize module '", "'", ModulGrund::ladeFehler},
  };
  bool imBlock = false;
  jedeZeile(log, [&](std::string_view zeile) {
    std::string_view m = nachricht(zeile);
    if (m == "  Loaded Modules:") {
      imBlock = true;
      return;
    }
    if (imBlock) {
      // Only a whole list tells what did not load: a log read while OBS starts has a part of it.
      if (m.starts_with("---")) imBlock = false, lm.gelistet = true;
      else if (m.starts_with("    ") && m.find_first_not_of(' ') != std::string_view::npos) {
        lm.windows = lm.windows || klein(trimme(m)).ends_with(".dll");
        lm.geladen.push_back(name(trimme(m)));
      }
      return;
    }
    for (const auto& g : gruende)
      if (m.starts_with(g.vorn) && m.ends_with(g.hinten) && m.size() > g.vorn.size() + g.hinten.size())
        lm.nichtGeladen.emplace_back(name(m.substr(g.vorn.size(), m.size() - g.vorn.size() - g.hinten.size())), g.grund);
    if (m.starts_with("Module '") && m.find("' compiled with newer libobs ") != std::string_view::npos)
      lm.nichtGeladen.emplace_back(name(m.substr(8, m.find("' compiled") - 8)), ModulGrund::zuNeu);
  });
  return lm;
}

LogModule NeuesteModule(const std::string& ordner) {
  auto logs = neuesteDateien(verbinde({ordner, "logs"}), ".txt", 1);
  if (logs.empty()) return {};
  // The status asks every 1.5 s: a log is read once per version of it.
  static std::mutex mu;
  static std::vector<std::tuple<std::string, DateiStempel, LogModule>> gelesen;
  auto stempel = dateiStempel(logs.front().pfad);
  if (!stempel) return {};
  {
    std::lock_guard lock(mu);
    for (const auto& [pfad, st, m] : gelesen)
      if (pfad == logs.front().pfad && st == *stempel) return m;
  }
  // The module lines are written as OBS starts: the head of a log is enough,
  // however long the log grows.
  LogModule m = moduleAusLog(kopf(logs.front().pfad, 512 * 1024));
  m.seit = logs.front().geaendert;
  std::lock_guard lock(mu);
  std::erase_if(gelesen, [&](const auto& g) { return std::get<0>(g) == logs.front().pfad; });
  if (gelesen.size() >= 16) gelesen.erase(gelesen.begin());
  gelesen.emplace_back(logs.front().pfad, *stempel, m);
  return m;
}

std::string modulGrundText(ModulGrund g) {
  switch (g) {
    case ModulGrund::ausgeschaltet:
      return zweisprachig("im Plugin-Manager von OBS ausgeschaltet", "switched off in OBS's plugin manager");
    case ModulGrund::abgesichert:
      return zweisprachig("OBS lief im abgesicherten Modus", "OBS ran in safe mode");
    case ModulGrund::zuNeu:
      return zweisprachig("für eine neuere OBS-Fassung gebaut", "built for a newer OBS");
    case ModulGrund::ladeFehler: break;
  }
  return zweisprachig("Windows konnte es nicht laden", "Windows could not load it");
}

std::string ausgabeArt(const std::string& name) {
  constexpr std::pair<std::string_view, std::string_view> eigene[] = {
      {"simple_stream", "stream"},          {"adv_stream", "stream"},
      {"simple_file_output", "aufnahme"},   {"adv_file_output", "aufnahme"},
      {"adv_ffmpeg_output", "aufnahme"},    {"ReplayBuffer", "wiederholungspuffer"},
      {"virtualcam_output", "virtuelle-kamera"},
  };
  for (const auto& [n, art] : eigene)
    if (name == n) return std::string(art);
  return name;
}

}  // namespace vantiro
