// OBS as it is set up on a streamer's PC, through the real program and a fake
// obs64.exe that takes any arguments: a plugin OBS would not load, outputs
// the log cannot show, a failed SRT start, and the OBS the user ran started
// again as it was.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { spawn } from "node:child_process";
import {
  ordner, obsOrdner, verbunden, starte, seite, text, warte, beende, prozesseVon, antworte, legeAb, signiert, sha256, zip,
  portabel, obsLaeuft, keinPlugin, ergebnisDa, bilderHier,
  entferneImErgebnis,
} from "./hilfen.mjs";

const FAKE_OBS = process.env.FAKE_OBS;

async function pluginRelease() {
  const paket = zip([["vantiro/", ""], ["vantiro/bin/64bit/vantiro.dll", "MZ dll"], ["vantiro/data/locale/", ""],
                     ["vantiro/data/locale/en-US.ini", "Titel=Activity\n"]]);
  await legeAb("/uploads/obs-plugin/stand.json", signiert(JSON.stringify(
    { version: "1.2.0", datei: "vantiro-obs.zip", sha256: sha256(paket), obsMin: "28.0", obsMax: "" })));
  await legeAb("/uploads/obs-plugin/vantiro-obs.zip", paket);
}

// The newest log of a running OBS, with what it lists and writes.
const log = (version, zeilen = "") => `09:01:10.123: OBS ${version} (64-bit, windows)\n09:01:10.200: Portable mode: true\n${zeilen}`;
const module = (...dateien) => "09:01:11.000: ---------------------------------\n09:01:11.000:   Loaded Modules:\n" +
  dateien.map((d) => `09:01:11.000:     ${d}\n`).join("") + "09:01:11.000: ---------------------------------\n";

test("the plugin way only where OBS loads the plugin: switched off in the plugin manager, or OBS in safe mode", async () => {
  await pluginRelease();
  const d = ordner();
  verbunden(d);
  const aus = portabel(d, "OBS 32", { version: "32.0.1", log: log("32.0.1", module("obs-browser.dll")) });
  fs.mkdirSync(path.join(aus.einstellungen, "plugin_manager"), { recursive: true });
  fs.writeFileSync(path.join(aus.einstellungen, "plugin_manager", "modules.json"), JSON.stringify([
    { display_name: "Vantiro", module_name: "vantiro", id: "vantiro", version: "1.2.0", enabled: false, sources: [], outputs: [], encoders: [], services: [] }]));
  const sicher = portabel(d, "OBS 31", { version: "31.0.2", log: log("31.0.2", module("obs-browser.dll")) });
  const prog = await starte(d);
  try {
    for (const sprache of ["de-DE", "en-US"]) {
      const de = sprache === "de-DE";
      const { p, zu } = await seite(prog.adresse, { sprache });
      await p.waitForFunction(() => document.querySelectorAll("#obsListe .zeile").length === 2, null, { timeout: 15000 });
      // Switched off in OBS 32's plugin manager: the docks, with the reason.
      await p.locator("#obsListe .zeile", { hasText: "OBS 32" }).locator("input").check();
      await p.click("#hauptknopf");
      await ergebnisDa(p);
      assert.match(await text(p, "#ergebnisText"), de
        ? /^Im Plugin-Manager von OBS ist das Vantiro-Plugin ausgeschaltet\. Deshalb sind die Docks als Browser-Docks eingerichtet\. Starte OBS: /
        : /^In OBS's plugin manager the Vantiro plugin is switched off\. So the docks were set up as browser docks instead\. Start OBS: /);
      assert.ok(!fs.existsSync(path.join(aus.wurzel, "obs-plugins")), "no plugin");
      assert.match(fs.readFileSync(aus.user, "utf8"), /dock\/feed/);
      await entferneImErgebnis(p);
      await p.click("#zurueck");

      // An OBS that runs with only its own modules, in both ways of asking for it.
      for (const schalter of ["--only-bundled-plugins", "--safe-mode"]) {
        await obsLaeuft(sicher, ["--portable", schalter]);
        await p.locator("#obsListe .zeile", { hasText: "OBS 31" }).locator("input").check();
        await p.click("#hauptknopf");
        await antworte(p, '#meldungen button[data-aktion="schliessen"]');
        await ergebnisDa(p);
        assert.match(await text(p, "#ergebnisText"), de
          ? /^OBS läuft gerade im abgesicherten Modus und lädt nur seine eigenen Plugins\. Deshalb sind die Docks als Browser-Docks eingerichtet\./
          : /^OBS is running in safe mode and loads only its own plugins\. So the docks were set up as browser docks instead\./, schalter);
        assert.ok(!fs.existsSync(path.join(sicher.wurzel, "obs-plugins")), schalter);
        await entferneImErgebnis(p);
        await p.click("#zurueck");
      }
      await zu();
    }
  } finally { prog.ende(); beende(sicher.exe); await keinPlugin(); }
});

test("outputs the log cannot show are asked about, a failed SRT start is not live, and no browser module means no docks", async () => {
  await keinPlugin();
  const d = ordner();
  verbunden(d);
  const obs = portabel(d, "OBS Portabel");
  const logDatei = path.join(obs.einstellungen, "logs", "2025-03-07 09-01-10.txt");
  const profil = path.join(obs.einstellungen, "basic", "profiles", "Untitled");
  const vorher = fs.readFileSync(obs.user);
  const prog = await starte(d);
  try {
    const { p, zu } = await seite(prog.adresse);
    await p.waitForSelector("#obsListe .zeile", { timeout: 15000 });
    const faelle = [
      ["Decklink's output module", () => fs.writeFileSync(logDatei, log("31.0.2", module("obs-browser.dll", "decklink.dll", "decklink-output-ui.dll"))), "nachfragen"],
      ["a stream delay in the profile", () => {
        fs.writeFileSync(logDatei, log("31.0.2", module("obs-browser.dll")));
        fs.mkdirSync(profil, { recursive: true });
        fs.writeFileSync(path.join(profil, "basic.ini"), "[Output]\nDelayEnable=true\nDelaySec=30\n");
      }, "nachfragen"],
      ["an SRT stream that failed to open", () => {
        fs.rmSync(path.join(profil, "basic.ini"));
        fs.writeFileSync(logDatei, log("31.0.2", module("obs-browser.dll") +
          "09:20:00.000: [obs-ffmpeg mpegts muxer: 'simple_stream']: Output format name and long_name: mpegts, MPEG-TS\n" +
          "09:20:00.400: [obs-ffmpeg mpegts muxer: 'simple_stream']: Failed to open the url\n"));
      }, "obs-laeuft"],
    ];
    for (const [name, lege, frage] of faelle) {
      lege();
      await obsLaeuft(obs);
      await p.click("#hauptknopf");
      await antworte(p, '#meldungen button[data-aktion="schliessen"]');
      if (frage === "nachfragen") {
        await p.waitForSelector('#meldungen button[data-aktion="kein-stream"]', { timeout: 30000 });
        assert.ok(prozesseVon(obs.exe).length > 0, `${name}: OBS keeps running while the user is asked`);
        await antworte(p, '#meldungen button[data-aktion="abbrechen"]');
      } else {
        // Not live: the close goes on, and the set-up with it.
        await ergebnisDa(p);
        assert.equal(prozesseVon(obs.exe).length, 0, name);
        await p.click('#entfernenZeile button[data-aktion="entfernen-frage"]');
        await antworte(p, '#entfernenZeile button[data-aktion="entfernen-ja"]');
        await p.waitForFunction(() => document.getElementById("ergebnisTitel").textContent === "Entfernt.", null, { timeout: 60000 });
        await p.click("#zurueck");
      }
      beende(obs.exe);
    }
    assert.deepEqual(fs.readFileSync(obs.user), vorher);

    // The last start loaded no browser module: custom docks would not show.
    fs.writeFileSync(logDatei, log("31.0.2", module("win-capture.dll", "obs-outputs.dll")));
    await p.click("#hauptknopf");
    await p.waitForSelector("#meldungen .box.rot", { timeout: 30000 });
    assert.match(await text(p, "#meldungen .box.rot"), /^Einrichten hat nicht geklappt\. In diesem OBS lädt das Browser-Modul nicht/);
    assert.deepEqual(fs.readFileSync(obs.user), vorher, "nothing changed");
    await zu();
  } finally { prog.ende(); beende(obs.exe); }
});

test("\"Start OBS\" starts the OBS that was closed, as it was started, less the switches that start an output", async () => {
  await keinPlugin();
  const d = ordner();
  verbunden(d);
  const installiert = obsOrdner(path.join(d, "roaming", "obs-studio"), { version: "31.0.2" });
  const programm = path.join(d, "Programme", "obs-studio");
  fs.mkdirSync(path.join(programm, "bin", "64bit"), { recursive: true });
  fs.copyFileSync(FAKE_OBS, path.join(programm, "bin", "64bit", "obs64.exe"));
  // The user runs another copy of OBS (an unzipped one, Steam's) on the installed OBS's settings.
  const kopie = path.join(d, "Steam", "obs-studio", "bin", "64bit");
  fs.mkdirSync(kopie, { recursive: true });
  fs.copyFileSync(FAKE_OBS, path.join(kopie, "obs64.exe"));
  fs.chmodSync(path.join(kopie, "obs64.exe"), 0o755);
  const prog = await starte(d, { installiert, installiertesProgramm: programm });
  try {
    spawn(path.join(kopie, "obs64.exe"), ["--collection", "X", "--minimize-to-tray", "--startreplaybuffer"],
          { cwd: kopie, stdio: "ignore", detached: true }).unref();
    const { p, zu } = await seite(prog.adresse);
    // The program sees the copy run on the installed OBS's settings.
    await p.waitForFunction(() => stand && (stand.installationen || []).some((i) => i.laeuft), null, { timeout: 15000 });
    await p.click("#hauptknopf");
    await antworte(p, '#meldungen button[data-aktion="schliessen"]');
    await ergebnisDa(p);
    assert.equal(prozesseVon(path.join(kopie, "obs64.exe")).length, 0, "the copy was closed");
    const aufruf = path.join(kopie, "aufruf.txt");
    fs.rmSync(aufruf, { force: true });
    await p.click("#starten");
    for (let i = 0; i < 600 && !fs.existsSync(aufruf); i++) await warte(50);
    assert.equal(fs.readFileSync(aufruf, "utf8").split("\n")[1], "--collection X --minimize-to-tray");
    assert.ok(!fs.existsSync(path.join(programm, "bin", "64bit", "aufruf.txt")), "not the installer's copy");
    await zu();
  } finally { prog.ende(); beende(path.join(kopie, "obs64.exe")); }
});
