// `make run`: lays out a sample portable OBS once (kept between runs, so a
// second run shows what the first one set up) and offers what the service
// offers on the stand-in: signed release records and a plugin package.
//   node beispiel.mjs SAMPLE-FOLDER FAKE-OBS-EXE       (DIENST, CA: the stand-in)
import fs from "node:fs";
import path from "node:path";
import { legeAb, signiert, sha256, zip } from "./dienst.mjs";

const [wurzel, fakeObs] = process.argv.slice(2);
const einstellungen = path.join(wurzel, "config", "obs-studio");
const datei = path.join(einstellungen, "global.ini");

// An OBS 30 (the version the Windows obs64.exe stand-in carries), which keeps
// its browser docks in global.ini, written as OBS writes it: with a byte order mark.
if (!fs.existsSync(path.join(wurzel, "fertig"))) {
  fs.mkdirSync(path.join(wurzel, "bin", "64bit"), { recursive: true });
  fs.copyFileSync(fakeObs, path.join(wurzel, "bin", "64bit", "obs64.exe"));
  fs.chmodSync(path.join(wurzel, "bin", "64bit", "obs64.exe"), 0o755);
  fs.mkdirSync(path.join(einstellungen, "logs"), { recursive: true });
  fs.mkdirSync(path.join(einstellungen, "basic", "profiles", "Unbenannt"), { recursive: true });
  fs.writeFileSync(datei, "\ufeff" + [
    "[General]", "Pre19Defaults=false", "Pre21Defaults=false", "Pre23Defaults=false", "Pre24.1Defaults=false",
    "MaxLogs=10", "InfoIncrement=-1", "ProcessPriority=Normal", "EnableAutoUpdates=true", "FirstRun=true",
    "LastVersion=503447553", "", "[Basic]", "Profile=Unbenannt", "ProfileDir=Unbenannt", "SceneCollection=Unbenannt",
    "SceneCollectionFile=Unbenannt", "", "[BasicWindow]", "gridMode=false", "SysTrayWhenStarted=false",
    "PreviewEnabled=true",
    'ExtraBrowserDocks=[{"title": "Mein Alert", "url": "https://streamlabs.example/alert-box", "uuid": "5e3b3a1c-6f0e-4a8e-9d3a-1f2b7c4d8e90"}, ' +
      '{"title": "Musikwunsch", "url": "https://musik.example/wunsch?kanal=demo", "uuid": "9a8b7c6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d"}]',
    ""].join("\n"));
  fs.writeFileSync(path.join(einstellungen, "logs", "2026-12-01 18-00-00.txt"), [
    "18:00:00.000: CPU Name: Beispiel-CPU", "18:00:00.001: OBS 30.2.1 (64-bit, windows)",
    "19:30:00.000: ==== Shutting down ==================================================", ""].join("\n"));
  fs.writeFileSync(path.join(wurzel, "fertig"), "");  // laid out whole: a run broken off before this starts afresh
}

// The plugin needs OBS 32 here, so that the sample OBS 30 is set up by the
// docks way, whose result shows in the settings file.
const paket = zip([["vantiro/", ""], ["vantiro/bin/64bit/vantiro.dll", "Beispiel"], ["vantiro/data/locale/", ""],
                   ["vantiro/data/locale/de-DE.ini", "Titel=Aktivität\n"]]);
await legeAb("/uploads/obs-plugin/stand.json", signiert(JSON.stringify(
  { version: "1.0.0", datei: "vantiro-beispiel.zip", sha256: sha256(paket), obsMin: "32.0", obsMax: "" })));
await legeAb("/uploads/obs-plugin/vantiro-beispiel.zip", paket);
// The program's own release: this version, so no update is offered.
await legeAb("/uploads/tarnel/stand.json", signiert(JSON.stringify({ version: "0.1.0", sha256: "0".repeat(64) })));

console.log(`Sample OBS:          ${wurzel}`);
console.log(`Its settings file:   ${datei}`);
