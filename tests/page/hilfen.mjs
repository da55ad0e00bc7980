// What the page tests share: the browser, a test folder with a fake
// xdg-open, OBS folders, the program binary, pages and screenshots, and the
// service stand-in's control paths.
import { before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import https from "node:https";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";
import { chromium } from "playwright-core";

export const PROGRAMM = process.env.PROGRAMM;
export const DIENST = process.env.DIENST;  // the service base address of the build
export const BILDER = process.env.BILDER;
const CA = process.env.CA;                 // the stand-in's test CA
fs.mkdirSync(BILDER, { recursive: true });

let browser;
before(async () => {
  browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync"],
  });
  // No release record left over from other tests: the page would update the program.
  await steuere("DELETE", "/steuer/datei?pfad=/uploads/tarnel/stand.json");
});
after(async () => { await browser?.close(); });

export const warte = (ms) => new Promise((r) => setTimeout(r, ms));

// A folder for one test: HOME, settings and a fake xdg-open that records the address.
export function ordner() {
  const d = fs.mkdtempSync(path.join(os.tmpdir(), "vantiro-seite-"));
  for (const o of ["bin", "home", "konfig"]) fs.mkdirSync(path.join(d, o));
  fs.writeFileSync(path.join(d, "bin", "xdg-open"), `#!/bin/sh\nprintf '%s\\n' "$1" >> "${d}/geoeffnet.txt"\n`, { mode: 0o755 });
  return d;
}

// An OBS settings folder (and for a portable one its program folder); `exe`
// is what bin/64bit/obs64.exe holds, `log` the newest log's text.
export function obsOrdner(wurzel, { version, user = "", portabel = false, exe = "", log } = {}) {
  const ordner = portabel ? path.join(wurzel, "config", "obs-studio") : wurzel;
  fs.mkdirSync(path.join(ordner, "logs"), { recursive: true });
  if (portabel) {
    fs.mkdirSync(path.join(wurzel, "bin", "64bit"), { recursive: true });
    fs.writeFileSync(path.join(wurzel, "bin", "64bit", "obs64.exe"), exe, { mode: 0o755 });
  }
  fs.writeFileSync(path.join(ordner, "logs", "2025-03-07 09-01-10.txt"), log ?? `09:01:10.123: OBS ${version} (64-bit, windows)\n`);
  fs.writeFileSync(path.join(ordner, "global.ini"), "[General]\n");
  fs.writeFileSync(path.join(ordner, "user.ini"), "[BasicWindow]\n" + user);
  return wurzel;
}

export function verbunden(d, kanal = "MeinKanal", docks = [["feed", "Aktivität"], ["chat", "Chat"]]) {
  const v = { kanal, docks: docks.map(([id, titel]) => ({ id, titel, url: `${DIENST}/dock/${id}` })) };
  fs.mkdirSync(path.join(d, "konfig", "vantiro-fuer-OBS"), { recursive: true });
  fs.writeFileSync(path.join(d, "konfig", "vantiro-fuer-OBS", "verbindung.json"), JSON.stringify(v));
}

// Starts the program (or a copy of it) with the test folder's settings.
export async function starte(d, { installiert, programm = PROGRAMM } = {}) {
  const env = { PATH: `${d}/bin:/usr/bin:/bin`, HOME: `${d}/home`, VANTIRODOCKS_KONFIG: `${d}/konfig`,
                VANTIRODOCKS_ORDNER: installiert || `${d}/kein-obs`, VANTIRODOCKS_DATEN: `${d}/daten` };
  for (const k of ["ASAN_OPTIONS", "UBSAN_OPTIONS"]) if (process.env[k]) env[k] = process.env[k];
  const kind = spawn(programm, [], { env, stdio: "ignore" });
  const datei = path.join(d, "geoeffnet.txt");
  for (let i = 0; i < 200 && !fs.existsSync(datei); i++) await warte(50);
  const adresse = fs.readFileSync(datei, "utf8").split("\n")[0];
  assert.match(adresse, /^http:\/\/127\.0\.0\.1:\d+\/#[0-9a-f]{32}$/);
  return { adresse, token: adresse.split("#")[1], basis: adresse.split("#")[0], ende: () => kind.kill("SIGKILL") };
}

// `vorher` runs before the page loads (to watch its first requests).
export async function seite(adresse, { sprache = "de-DE", breite = 620, hoehe = 880, umschreiben, vorher } = {}) {
  const kontext = await browser.newContext({ locale: sprache, viewport: { width: breite, height: hoehe } });
  const p = await kontext.newPage();
  if (vorher) vorher(p);
  if (umschreiben) {
    await p.route("**/api/stand", async (route) => {
      const antwort = await route.fetch();
      route.fulfill({ response: antwort, json: umschreiben(await antwort.json()) });
    });
  }
  await p.goto(adresse);
  await p.waitForFunction(() => document.getElementById("version").textContent !== "");
  return { p, zu: () => kontext.close() };
}

// Screenshots of a fresh page at both sizes.
export async function bilder(name, adresse, optionen = {}, vorher = async () => {}) {
  for (const [breite, hoehe] of [[620, 880], [520, 640]]) {
    const s = await seite(adresse, { ...optionen, breite, hoehe });
    await vorher(s.p);
    await s.p.screenshot({ path: path.join(BILDER, `${name}-${breite}x${hoehe}.png`), fullPage: true });
    await s.zu();
  }
}

// Screenshots of this page as it is, at both sizes.
export async function bilderHier(p, name) {
  const vorher = p.viewportSize();
  for (const [breite, hoehe] of [[620, 880], [520, 640]]) {
    await p.setViewportSize({ width: breite, height: hoehe });
    await p.screenshot({ path: path.join(BILDER, `${name}-${breite}x${hoehe}.png`), fullPage: true });
  }
  await p.setViewportSize(vorher);
}

export const text = (p, sel) => p.locator(sel).innerText();
export const polls = () => warte(3200);  // two status polls

// A request to the stand-in's control paths; expects 200.
export function steuere(methode, pfad, koerper = "") {
  return new Promise((fertig, fehler) => {
    const r = https.request(DIENST + pfad, { method: methode, ca: fs.readFileSync(CA),
                                             headers: { "Content-Type": "application/octet-stream" } }, (a) => {
      a.resume();
      a.on("end", () => (a.statusCode === 200 ? fertig() : fehler(new Error(`${pfad}: ${a.statusCode}`))));
    });
    r.on("error", fehler);
    r.end(koerper);
  });
}
export const legeAb = (pfad, inhalt) => steuere("PUT", "/steuer/datei?pfad=" + pfad, inhalt);

// The test builds trust a test signer; its secret half (seed 0x5a…) is here too.
export function signiert(daten) {
  const saat = Buffer.alloc(32, 0x5a);
  const schluessel = crypto.createPrivateKey({
    key: Buffer.concat([Buffer.from("302e020100300506032b657004220420", "hex"), saat]), format: "der", type: "pkcs8" });
  const bytes = Buffer.from(daten);
  return JSON.stringify({ daten: bytes.toString("base64"), signatur: crypto.sign(null, bytes, schluessel).toString("base64") });
}
export const sha256 = (bytes) => crypto.createHash("sha256").update(bytes).digest("hex");

// A ZIP archive of stored members: [name, content]; a name ending in "/" is a folder.
export function zip(eintraege) {
  const teile = [], verzeichnis = [];
  let stelle = 0;
  for (const [name, inhalt = ""] of eintraege) {
    const n = Buffer.from(name), d = Buffer.from(inhalt), crc = zlib.crc32(d);
    const kopf = Buffer.alloc(30);
    kopf.writeUInt32LE(0x04034b50, 0); kopf.writeUInt16LE(20, 4); kopf.writeUInt16LE(0x0800, 6);
    kopf.writeUInt32LE(crc, 14); kopf.writeUInt32LE(d.length, 18); kopf.writeUInt32LE(d.length, 22); kopf.writeUInt16LE(n.length, 26);
    const zentral = Buffer.alloc(46);
    zentral.writeUInt32LE(0x02014b50, 0); zentral.writeUInt16LE(0x0314, 4); zentral.writeUInt16LE(20, 6); zentral.writeUInt16LE(0x0800, 8);
    zentral.writeUInt32LE(crc, 16); zentral.writeUInt32LE(d.length, 20); zentral.writeUInt32LE(d.length, 24); zentral.writeUInt16LE(n.length, 28);
    zentral.writeUInt32LE(((name.endsWith("/") ? 0o040755 : 0o100644) << 16) >>> 0, 38); zentral.writeUInt32LE(stelle, 42);
    teile.push(kopf, n, d);
    verzeichnis.push(zentral, n);
    stelle += 30 + n.length + d.length;
  }
  const v = Buffer.concat(verzeichnis), ende = Buffer.alloc(22);
  ende.writeUInt32LE(0x06054b50, 0); ende.writeUInt16LE(eintraege.length, 8); ende.writeUInt16LE(eintraege.length, 10);
  ende.writeUInt32LE(v.length, 12); ende.writeUInt32LE(stelle, 16);
  return Buffer.concat([...teile, v, ende]);
}

// Ends every process whose program file is `exe`.
export function beende(exe) {
  for (const pid of fs.readdirSync("/proc").filter((x) => /^\d+$/.test(x))) {
    try { if (fs.readlinkSync(`/proc/${pid}/exe`) === exe) process.kill(Number(pid), "SIGKILL"); } catch (e) { /* gone */ }
  }
}

// axe-core inside the page: the serious and critical findings.
export async function barrieren(p) {
  await p.addScriptTag({ path: path.join(process.env.NODE_PATH, "axe-core", "axe.min.js") });
  const r = await p.evaluate(() => window.axe.run(document, { resultTypes: ["violations"] }));
  return r.violations.filter((v) => v.impact === "serious" || v.impact === "critical")
    .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`);
}
