/*
 * Checks what is learnt from OBS's log files: which outputs are running, whether that answer can
 * be relied on, and which modules a start loaded. Most tests put a log together from single lines
 * and parse the text directly. The others write logs and settings into a temporary OBS folder and
 * read them together with a list of processes. Throughout, a result without outputs means a quiet
 * OBS only while sicher is true; otherwise it means that the log cannot tell.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "obs/sendung.h"
#include "platform/pfad.h"
#include "tests/support/dateien.h"
#include "tests/support/obs_log.h"

namespace vantiro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace test;

// Starts and stops are followed in the order of the log, so the last line about an output decides:
// start, stop, start leaves the stream running. Once the log has ended, or where it has no banner,
// nothing counts as running and sicher is false, even with a stream start in the text.
TEST(Sendung, FromTheLog) {
  struct Fall {
    const char* name;
    std::string log;
    bool streamt, nimmtAuf, puffert, kamera, sicher;
  };
  // The flags stand in the order of the fields: stream, recording, replay buffer, virtual camera,
  // certain. The "no banner" row leaves out lauf() on purpose, to get a log that lacks its
  // opening.
  const Fall faelle[] = {
      {"started, no stop", lauf(streamStart), true, false, false, false, true},
      {"started and stopped", lauf(streamStart + streamStop), false, false, false, false, true},
      {"started again", lauf(streamStart + streamStop + streamStart), true, false, false, false, true},
      {"recording after the stream", lauf(streamStart + streamStop + aufnahmeStart), false, true, false, false, true},
      {"recording stopped", lauf(aufnahmeStart + aufnahmeStop), false, false, false, false, true},
      {"replay buffer", lauf(pufferStart), false, false, true, false, true},
      {"replay buffer saved and stopped", lauf(pufferStart + pufferStop), false, false, false, false, true},
      {"virtual camera", lauf(pufferStart + pufferStop + kameraStart), false, false, false, true, true},
      {"virtual camera stopped", lauf(kameraStart + kameraStop), false, false, false, false, true},
      {"shut down", lauf(streamStart + ende + streamStart), false, false, false, false, false},
      {"no banner", "09:05:01.001: " + streamStart, false, false, false, false, false},
      {"empty", "", false, false, false, false, false},
  };
  // The row's name goes with each check, because a failed EXPECT does not end the loop.
  for (const auto& f : faelle) {
    Sendung s = sendungAusLog(f.log);
    EXPECT_EQ(s.streamt, f.streamt) << f.name;
    EXPECT_EQ(s.nimmtAuf, f.nimmtAuf) << f.name;
    EXPECT_EQ(s.puffert, f.puffert) << f.name;
    EXPECT_EQ(s.kamera, f.kamera) << f.name;
    EXPECT_EQ(s.sicher, f.sicher) << f.name;
  }
}

// Outputs that plugins run (a vertical canvas, a second stream, a recording
// per source) show only in the lines of OBS's output modules, by name; a
// module the log may not tell all outputs of makes the log uncertain.
TEST(Sendung, EveryLiveOutputByItsNameAndUnknownModules) {
  // The module list is left open here, so that a row can add further modules before striche closes
  // it.
  const std::string module = "09:01:11.000: ---------------------------------\n09:01:11.000:   Loaded Modules:\n"
                             "09:01:11.000:     win-wasapi.dll\n09:01:11.000:     obs-outputs.dll\n";
  const std::string striche = "09:01:11.000: ---------------------------------\n";
  // The quoted name is what ties an output's lines together and what is expected in ausgaben.
  const std::string vertikal = "09:20:00.000: [rtmp stream: 'vertical_canvas_stream'] Connecting to RTMP URL rtmp://a/b...\n"
                               "09:20:01.000: [rtmp stream: 'vertical_canvas_stream'] Connection to rtmp://a/b (1.2.3.4) successful\n";
  // A stop by the user leaves two lines, one from the output module and one from libobs. A row
  // below uses the second alone to show that it is enough.
  const std::string vertikalStop = "09:30:00.000: [rtmp stream: 'vertical_canvas_stream'] User stopped the stream\n"
                                   "09:30:00.100: Output 'vertical_canvas_stream': stopping\n";
  // A recording made by a plugin is known by the muxer's quoted name, not by the file it writes.
  const std::string quelle = "09:21:00.000: [ffmpeg muxer: 'Source Record'] Writing file 'C:/Videos/cam.mkv'...\n";
  const std::string quelleStop = "09:31:00.000: [ffmpeg muxer: 'Source Record'] Output of file 'C:/Videos/cam.mkv' stopped\n";
  struct Fall {
    const char* name;
    std::string log;
    std::vector<std::string> ausgaben;
    bool sicher;
  };
  // Outputs are kept by name: with vertikal and quelle started and then vertikalStop, only "Source
  // Record" remains. A failed connection ends an output on its first try, but not after a
  // "Reconnecting" line. AJA's lines carry no quoted name, so the fixed name "aja" is expected. A
  // loaded module can make the log uncertain even with no output running. The two rows about OBS
  // versions bring their own banner instead of lauf(), because the version in it decides how the
  // module is judged.
  const Fall faelle[] = {
      {"OBS's own modules, nothing runs", lauf(module + striche), {}, true},
      {"a plugin's stream", lauf(module + striche + vertikal), {"vertical_canvas_stream"}, true},
      {"and stopped", lauf(module + striche + vertikal + vertikalStop), {}, true},
      {"stopped by libobs's line alone", lauf(vertikal + "09:30:00.100: Output 'vertical_canvas_stream': stopping\n"), {}, true},
      {"a failed connection ends it",
       lauf("09:20:00.000: [rtmp stream: 'multi 1'] Connecting to RTMP URL rtmp://x...\n"
            "09:20:05.000: [rtmp stream: 'multi 1'] Connection to rtmp://x failed: -2\n"),
       {},
       true},
      {"a lost one reconnects and runs on, failed tries included",
       lauf(vertikal + "09:25:00.000: Output 'vertical_canvas_stream': Reconnecting in 2.00 seconds..\n"
                       "09:25:02.000: [rtmp stream: 'vertical_canvas_stream'] Connecting to RTMP URL rtmp://a/b...\n"
                       "09:25:07.000: [rtmp stream: 'vertical_canvas_stream'] Connection to rtmp://a/b failed: -2\n"),
       {"vertical_canvas_stream"},
       true},
      {"an SRT stream of a multistream plugin",
       lauf("09:20:00.000: [obs-ffmpeg mpegts muxer: 'aitum_multi_output_SRT']: Output format name and long_name: "
            "mpegts, MPEG-TS (MPEG-2 Transport Stream)\n"),
       {"aitum_multi_output_SRT"},
       true},
      // OBS's own SRT stream that could not open its address runs no more.
      {"an SRT stream that failed to open",
       lauf("09:20:00.000: [obs-ffmpeg mpegts muxer: 'simple_stream']: Output format name and long_name: mpegts, MPEG-TS\n"
            "09:20:00.500: [obs-ffmpeg mpegts muxer: 'simple_stream']: Server unreachable\n"
            "09:20:00.501: [obs-ffmpeg mpegts muxer: 'simple_stream']: Failed to open the url\n"),
       {},
       true},
      {"a RIST address that is no address",
       lauf("09:20:00.000: [obs-ffmpeg mpegts muxer: 'adv_stream']: Output format name and long_name: mpegts, MPEG-TS\n"
            "09:20:00.001: [obs-ffmpeg mpegts muxer: 'adv_stream']: [ffmpeg mpegts muxer]: Invalid protocol: rist2://x\n"),
       {},
       true},
      // A delayed stream's countdown: no marker yet, libobs's line only.
      {"a stream delay counting down",
       lauf("09:20:00.000: Output 'simple_stream': 20 second delay active, preserve on disconnect is on\n"),
       {"simple_stream"},
       true},
      {"AJA's output", lauf(module + "09:01:11.000:     aja.dll\n" + striche + "09:20:00.000: AJA Output started!\n"), {"aja"}, false},
      {"AJA's output stopped",
       lauf(module + "09:01:11.000:     aja.dll\n" + striche + "09:20:00.000: AJA Output started!\n09:30:00.000: AJA Output stopped.\n"),
       {},
       false},
      // Decklink's output writes no line: where its module loaded, the log cannot tell.
      {"Decklink's module", lauf(module + "09:01:11.000:     decklink.dll\n09:01:11.000:     decklink-output-ui.dll\n" + striche), {}, false},
      // Listed on every PC; without its drivers no output of it can run.
      {"Decklink's module without its drivers",
       lauf("09:01:10.500: A DeckLink iterator could not be created.  The DeckLink drivers may not be installed\n" + module +
            "09:01:11.000:     decklink.dll\n09:01:11.000:     decklink-output-ui.dll\n" + striche),
       {},
       true},
      {"a recording per source", lauf(quelle), {"Source Record"}, true},
      {"and stopped", lauf(quelle + quelleStop), {}, true},
      {"a hybrid MP4 of OBS 32",
       lauf("09:22:00.000: [mp4 output: 'adv_file_output'] Writing Hybrid MP4/MOV file 'C:/v.mp4'...\n"),
       {"adv_file_output"},
       true},
      {"two outputs, one stopped", lauf(vertikal + quelle + vertikalStop), {"Source Record"}, true},
      {"an unknown module", lauf(module + "09:01:11.000:     mystery-outputs.dll\n" + striche), {}, false},
      {"and behind a line another thread wrote",
       lauf(module + "09:01:11.000: [obs-browser]: Version 2.21.0\n09:01:11.000:     mystery-outputs.dll\n" + striche),
       {},
       false},
      {"our own plugin", lauf(module + "09:01:11.000:     vantiro.dll\n" + striche), {}, true},
      {"a module of a later OBS than this one",
       "09:01:10.123: OBS 30.2.3 (64-bit, windows)\n" + module + "09:01:11.000:     obs-nvenc.dll\n" + striche,
       {},
       false},
      {"a module an older OBS left behind",
       "09:01:10.123: OBS 30.1.2 (64-bit, windows)\n" + module + "09:01:11.000:     enc-amf.dll\n" + striche,
       {},
       true},
  };
  for (const auto& f : faelle) {
    Sendung s = sendungAusLog(f.log);
    EXPECT_EQ(s.ausgaben, f.ausgaben) << f.name;
    // live() must agree with the list: true as soon as one output is named, whatever sicher says.
    EXPECT_EQ(s.live(), !f.ausgaben.empty()) << f.name;
    EXPECT_EQ(s.sicher, f.sicher) << f.name;
  }
}

// The logs that running OBS processes may be writing: a second instance's
// live log behind a newer idle one counts; a log last written before the
// oldest process started (a crash) does not.
TEST(Sendung, ReadsTheLogsOfTheRunningProcesses) {
  test::TempOrdner d;
  EXPECT_FALSE(LeseSendung(d.pfad, {}).sicher) << "no logs folder";
  fs::create_directories(pfad(d / "logs"));
  // Taken once, so that the ages of the logs and the start times of the processes are measured
  // from the same moment.
  auto jetzt = std::chrono::system_clock::now();
  // The time is set after the content, since writing the file would move it to now again. The
  // conversion is needed because the file clock may count from another epoch than the system
  // clock.
  auto log = [&](const std::string& name, std::chrono::minutes alter, const std::string& inhalt) {
    std::string datei = d / ("logs/" + name + ".txt");
    test::schreibe(datei, inhalt);
    fs::last_write_time(pfad(datei), std::chrono::file_clock::from_sys(jetzt - alter));
  };
  log("2026-12-15 07-00-00", 120min, lauf(streamStart));  // crashed while streaming
  log("2026-12-15 08-30-00", 10min, lauf(aufnahmeStart));  // the first instance, recording
  log("2026-12-15 08-59-00", 1min, lauf(""));               // a second instance, idle
  // The rows differ in how many processes there are and when they started; the shared pid plays no
  // part in what is expected.
  auto prozess = [&](std::chrono::minutes vor) { return ProzessInfo{.pid = 1, .start = jetzt - vor}; };
  // The start keeps its default value, which stands for a start time the system did not tell.
  const ProzessInfo unbekannt{.pid = 1};
  struct Fall {
    const char* name;
    std::vector<ProzessInfo> prozesse;
    bool nimmtAuf, streamt, sicher;
  };
  // With the oldest process 30 minutes old, the logs written 10 and 1 minutes ago count and the
  // one from 120 minutes ago does not, so streamt stays false in every row. Two logs are enough
  // for two processes or for one, but not for three. Without a start time only the newest log is
  // read: it is idle, so the recording in the older one goes unseen, and with two such processes
  // the answer is uncertain.
  const Fall faelle[] = {
      {"two instances", {prozess(30min), prozess(5min)}, true, false, true},
      {"one instance started before both logs", {prozess(90min)}, true, false, true},
      {"three instances, two live logs", {prozess(30min), prozess(5min), prozess(2min)}, true, false, false},
      {"started after every log", {prozess(0min)}, false, false, false},
      {"start unknown: the newest log only", {unbekannt}, false, false, true},
      {"start unknown, two instances", {unbekannt, unbekannt}, false, false, false},
  };
  for (const auto& f : faelle) {
    Sendung s = LeseSendung(d.pfad, f.prozesse);
    EXPECT_EQ(s.nimmtAuf, f.nimmtAuf) << f.name;
    EXPECT_EQ(s.streamt, f.streamt) << f.name;
    EXPECT_EQ(s.sicher, f.sicher) << f.name;
  }
}

}  // namespace
}  // namespace vantiro

namespace vantiro {
namespace {

// A stream delay in a profile the OBS may use counts down without a line:
// the log cannot tell, whatever it says.
TEST(Sendung, AStreamDelayMakesTheLogUncertain) {
  // global and user become the two ini files and are left out when empty; basic becomes the
  // basic.ini of the profile folder named by profil.
  struct Fall {
    const char* name;
    std::string global, user, profil, basic;
    bool verzoegert;
  };
  const std::string an = "[Output]\nDelayEnable=true\nDelaySec=20\n";
  // Without a profile name "Untitled" is used, but a name that is given does not fall back to it:
  // with ProfileDir=Live, a delay in "Untitled" is ignored. The name "../../x" is not cut down to
  // "x" either, so the delay stored in that profile is not found. DelayEnable=1 counts without any
  // DelaySec.
  const Fall faelle[] = {
      {"the profile in global.ini", "[Basic]\nProfileDir=Mein Profil\n", "", "Mein Profil", an, true},
      {"the profile in user.ini (OBS 31)", "", "[Basic]\nProfileDir=Live\n", "Live", an, true},
      {"no profile named: OBS's first", "", "", "Untitled", an, true},
      {"written as a number", "", "", "Untitled", "[Output]\nDelayEnable=1\n", true},
      {"switched off", "", "", "Untitled", "[Output]\nDelayEnable=false\n", false},
      {"another profile has it", "[Basic]\nProfileDir=Live\n", "", "Untitled", an, false},
      {"a profile name that leaves the folder", "[Basic]\nProfileDir=../../x\n", "", "x", an, false},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    // A new folder for each row, so that no ini file or profile of an earlier row is read.
    TempOrdner d;
    for (const char* o : {"logs", "basic/profiles"}) fs::create_directories(pfad(d / o));
    fs::create_directories(pfad(d / ("basic/profiles/" + f.profil)));
    // A quiet log that would be certain by itself, so that only the delay can change sicher.
    schreibe(d / "logs/2026-12-15 08-30-00.txt", lauf(""));
    if (!f.global.empty()) schreibe(d / "global.ini", f.global);
    if (!f.user.empty()) schreibe(d / "user.ini", f.user);
    schreibe(d / ("basic/profiles/" + f.profil + "/basic.ini"), f.basic);
    EXPECT_EQ(streamVerzoegert(d.pfad), f.verzoegert);
    Sendung s = LeseSendung(d.pfad, {ProzessInfo{.pid = 1}});
    EXPECT_EQ(s.verzoegert, f.verzoegert);
    EXPECT_EQ(s.sicher, !f.verzoegert);
    // A configured delay is a doubt about the log, not an output: nothing is reported as live.
    EXPECT_FALSE(s.live());
  }
}

// What the next start's log tells of the modules: loaded, switched off in
// the plugin manager, left out in safe mode, refused or failed.
TEST(Module, WhatAStartsLogTells) {
  // Left open like the list in the output test, so that a row can add the plugin before the
  // closing line.
  const std::string liste = "09:01:11.000: ---------------------------------\n09:01:11.000:   Loaded Modules:\n"
                            "09:01:11.000:     obs-browser.dll\n";
  const std::string striche = "09:01:11.000: ---------------------------------\n";
  // gelistet tells whether the log has a module list at all. Without one, an empty geladen does
  // not mean that nothing was loaded.
  struct Fall {
    const char* name;
    std::string log;
    bool gelistet;
    std::vector<std::string> geladen;
    std::vector<std::pair<std::string, ModulGrund>> nichtGeladen;
  };
  // Names are expected without folder and ending, so "C:/.../vantiro.dll" and a skipped 'vantiro'
  // give the same entry. The lines about modules left out come before the list and must be
  // gathered even so. A module the log never mentions, like the browser in the "no browser module"
  // row, appears in neither result.
  const Fall faelle[] = {
      {"the plugin loaded", lauf(liste + "09:01:11.000:     vantiro.dll\n" + striche), true, {"obs-browser", "vantiro"}, {}},
      {"switched off", lauf("09:01:10.900: Skipping module 'vantiro', is disabled\n" + liste + striche), true,
       {"obs-browser"}, {{"vantiro", ModulGrund::ausgeschaltet}}},
      {"safe mode", lauf("09:01:10.900: Skipping module 'vantiro', not on safe list\n" + liste + striche), true,
       {"obs-browser"}, {{"vantiro", ModulGrund::abgesichert}}},
      {"failed to load",
       lauf("09:01:10.900: Module 'C:/Program Files/obs-studio/obs-plugins/64bit/vantiro.dll' not loaded\n" + liste + striche),
       true, {"obs-browser"}, {{"vantiro", ModulGrund::ladeFehler}}},
      {"built for a newer OBS",
       lauf("09:01:10.900: Module 'C:/Program Files/obs-studio/obs-plugins/64bit/vantiro.dll' compiled with newer libobs 32.1\n" +
            liste + striche),
       true, {"obs-browser"}, {{"vantiro", ModulGrund::zuNeu}}},
      {"no browser module", lauf("09:01:11.000:   Loaded Modules:\n09:01:11.000:     win-capture.dll\n" + striche), true,
       {"win-capture"}, {}},
      {"a log without the list (OBS still starting)", lauf(""), false, {}, {}},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    LogModule m = moduleAusLog(f.log);
    // The lists are compared with their order, which is that of the log's lines.
    EXPECT_EQ(m.gelistet, f.gelistet);
    EXPECT_EQ(m.geladen, f.geladen);
    EXPECT_EQ(m.nichtGeladen, f.nichtGeladen);
  }
}

}  // namespace
}  // namespace vantiro
