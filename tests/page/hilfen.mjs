// What the page tests share: the browser, a test folder with a fake
// xdg-open, OBS folders, the program binary, pages and screenshots, and the
// service stand-in's control paths.
import { before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";
import { steuere } from "../../scripts/dienst.mjs";

export { steuere, legeAb, signiert, sha256, zip } from "../../scripts/dienst.mjs";

export const PROGRAMM = process.env.PROGRAMM;
export const DIENST = process.env.DIENST;  // the service base address of the build
export const BILDER = process.env.BILDER;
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
  // Gone afterwards: a sample OBS left in the temporary folder would turn up
  // in the portable search of later programs.
  process.on("exit", () => fs.rmSync(d, { recursive: true, force: true }));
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
    fs.writeFileSync(path.join(wurzel, "portable_mode.txt"), "");  // OBS's marker: it runs portable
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
// `installiert`: the installed OBS's settings folder, `installiertesProgramm` its program folder.
// `tauschen: false` leaves the browser's one-time code to the page.
export async function starte(d, { installiert, installiertesProgramm, programm = PROGRAMM, tauschen = true } = {}) {
  const env = { PATH: `${d}/bin:/usr/bin:/bin`, HOME: `${d}/home`, VANTIRODOCKS_KONFIG: `${d}/konfig`,
                VANTIRODOCKS_ORDNER: installiert || `${d}/kein-obs`, VANTIRODOCKS_DATEN: `${d}/daten` };
  if (installiertesProgramm) env.VANTIRODOCKS_PROGRAMM = installiertesProgramm;
  for (const k of ["ASAN_OPTIONS", "UBSAN_OPTIONS"]) if (process.env[k]) env[k] = process.env[k];
  const kind = spawn(programm, [], { env, stdio: "ignore" });
  const datei = path.join(d, "geoeffnet.txt");
  // The opener appends a whole line; the file exists a moment before it holds one.
  const zeile = () => (fs.existsSync(datei) ? fs.readFileSync(datei, "utf8") : "");
  for (let i = 0; i < 200 && !zeile().includes("\n"); i++) await warte(50);
  const browserAdresse = zeile().split("\n")[0];
  // The browser gets a code good for one load, never the token.
  assert.match(browserAdresse, /^http:\/\/127\.0\.0\.1:\d+\/#c=[0-9a-f]{32}$/);
  const basis = browserAdresse.split("#")[0];
  if (!tauschen) return { adresse: browserAdresse, browserAdresse, basis, pid: kind.pid, ende: () => kind.kill("SIGKILL") };
  // Exchanged here as the page does; the tests then load the page by the
  // token, as the program's window does, as often as they like.
  const antwort = await fetch(basis + "api/einloesen", { method: "POST", body: JSON.stringify({ code: browserAdresse.split("#c=")[1] }) });
  const { token } = await antwort.json();
  assert.match(token, /^[0-9a-f]{32}$/);
  return { adresse: basis + "#" + token, browserAdresse, token, basis, pid: kind.pid, ende: () => kind.kill("SIGKILL") };
}

// `vorher` runs before the page loads (to watch its first requests).
// `testzertifikat`: pages of the stand-in (its test CA) open in the same browser.
export async function seite(adresse, { sprache = "de-DE", breite = 620, hoehe = 880, umschreiben, vorher, testzertifikat } = {}) {
  const kontext = await browser.newContext({ locale: sprache, viewport: { width: breite, height: hoehe },
                                             ignoreHTTPSErrors: !!testzertifikat });
  const p = await kontext.newPage();
  if (vorher) await vorher(p);
  if (umschreiben) {
    await p.route("**/api/stand", async (route) => {
      try {
        const antwort = await route.fetch();
        await route.fulfill({ response: antwort, json: umschreiben(await antwort.json()) });
      } catch (e) { /* the page closed while the status was on its way */ }
    });
  }
  await p.goto(adresse);
  // Drawn, or the address refused (a one-time code used before).
  await p.waitForFunction(() => document.getElementById("adresseUngueltig") || document.getElementById("version").textContent !== "");
  return { p, zu: async () => { await p.unrouteAll({ behavior: "ignoreErrors" }); await kontext.close(); } };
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

// The window sizes the page is shown at: the program's own, a small laptop's, the smallest.
export const GROESSEN = [[620, 880], [800, 600], [520, 640]];

// Screenshots of this page as it is, at every size: the whole page at the
// program's own size, and at the smaller ones what the window shows without
// scrolling.
export async function bilderHier(p, name) {
  const vorher = p.viewportSize();
  for (const [breite, hoehe] of GROESSEN) {
    await p.setViewportSize({ width: breite, height: hoehe });
    // As the page scrolls itself at this size: to what asks something, or to the list to choose from.
    await p.evaluate(() => { window.scrollTo(0, 0); gezeigtZuletzt = ""; auswahlGezeigt = false; zeichne(); });
    await p.screenshot({ path: path.join(BILDER, `${name}-${breite}x${hoehe}.png`), fullPage: breite === GROESSEN[0][0] });
  }
  await p.setViewportSize(vorher);
}

export const text = (p, sel) => p.locator(sel).innerText();
export const polls = () => warte(3200);  // two status polls

// The processes whose program file is `exe`.
export function prozesseVon(exe) {
  return fs.readdirSync("/proc").filter((x) => /^\d+$/.test(x)).filter((pid) => {
    try { return fs.readlinkSync(`/proc/${pid}/exe`) === exe; } catch (e) { return false; }
  });
}

// Ends every process whose program file is `exe`.
export function beende(exe) {
  for (const pid of prozesseVon(exe)) {
    try { process.kill(Number(pid), "SIGKILL"); } catch (e) { /* gone */ }
  }
}

// axe-core inside the page: the serious and critical findings.
export async function barrieren(p) {
  await p.addScriptTag({ path: path.join(process.env.NODE_PATH, "axe-core", "axe.min.js") });
  const r = await p.evaluate(() => window.axe.run(document, { resultTypes: ["violations"] }));
  return r.violations.filter((v) => v.impact === "serious" || v.impact === "critical")
    .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`);
}

// What is wrong with the layout of the view as it is drawn now: content that
// runs past the column, and blocks much taller than their content (a size
// meant as a width that turned into a height). Reserved space (a min-height)
// is meant. With `inReichweite`, these must lie within the window unscrolled.
// `inReichweite`: what must be in the window without scrolling, and not under
// a bar that keeps to the window's lower edge; with `wieSie` as the page
// scrolled itself (to show a new error), else from the top.
export async function layoutFehler(p, inReichweite = [], { wieSie = false } = {}) {
  return p.evaluate(([inReichweite, wieSie]) => {
    const fehler = [];
    const main = document.querySelector("main");
    // Scrolled to the end, a bar that keeps to the lower edge stands where it belongs.
    const vorher = window.scrollY;
    window.scrollTo(0, document.documentElement.scrollHeight);
    const name = (e) => e.id || (typeof e.className === "string" && e.className) || e.tagName.toLowerCase();
    for (const e of main.querySelectorAll("*")) {
      if (e.getClientRects().length === 0 || (e.tagName.toLowerCase() !== "svg" && e.closest("svg"))) continue;
      const r = e.getBoundingClientRect();
      if (r.right > main.getBoundingClientRect().right + 1) fehler.push("runs past the column: " + name(e));
      const s = getComputedStyle(e);
      if (s.minHeight !== "0px" && s.minHeight !== "auto") continue;
      let inhalt;
      if (e.tagName.toLowerCase() === "svg") {
        const vb = e.viewBox.baseVal;
        inhalt = (r.width * vb.height) / vb.width;
      } else {
        const bereich = document.createRange();
        bereich.selectNodeContents(e);
        inhalt = bereich.getBoundingClientRect().height;
        if (inhalt === 0) continue;
      }
      const innen = r.height - ["paddingTop", "paddingBottom", "borderTopWidth", "borderBottomWidth"]
        .reduce((summe, k) => summe + parseFloat(s[k]), 0);
      if (innen - inhalt > 40) fehler.push(`empty band: ${name(e)} is ${Math.round(innen)} px high for ${Math.round(inhalt)} px of content`);
    }
    window.scrollTo(0, wieSie ? vorher : 0);
    const leisten = [...main.querySelectorAll("*")].filter((e) => e.getClientRects().length > 0 &&
      ["sticky", "fixed"].includes(getComputedStyle(e).position) && getComputedStyle(e).bottom !== "auto");
    for (const sel of inReichweite)
      for (const e of document.querySelectorAll(sel)) {
        if (e.getClientRects().length === 0) continue;
        let grenze = window.innerHeight;
        for (const l of leisten) if (!l.contains(e)) grenze = Math.min(grenze, l.getBoundingClientRect().top);
        const r = e.getBoundingClientRect();
        if (r.bottom > grenze + 0.5 || r.top < 0)
          fehler.push(`out of reach: ${sel} spans ${Math.round(r.top)} to ${Math.round(r.bottom)} px of ${Math.round(grenze)}`);
      }
    return fehler;
  }, [inReichweite, wieSie]);
}

// Answers the open question with the button `sel`, once the question takes
// clicks (for half a second after it appears it takes none).
export async function antworte(p, sel, { timeout = 30000 } = {}) {
  await p.waitForSelector(sel, { timeout });
  await p.waitForFunction(() => performance.now() - frageSeit >= 500);
  await p.click(sel);
}

// The path of the result's backup, from its line.
export const sicherungsPfad = (p) => p.locator("#sicherung .pfad").first().textContent();

// The main-style buttons a user can click now: at most one per state.
export function hauptKnoepfe(p) {
  return p.evaluate(() => [...document.querySelectorAll("button.haupt:not(.neutral)")]
    .filter((b) => b.getClientRects().length > 0 && !b.disabled).map((b) => b.id || b.dataset.aktion));
}

const FAKE_OBS = process.env.FAKE_OBS;
const fremderDock = `ExtraBrowserDocks=[{"title": "Mein Alert", "url": "https://example.org/alert", "uuid": "0f5e6c9a-1b2d-4c3e-8f70-123456789abc"}]\n`;

// A portable OBS 31 whose obs64.exe is the fake one; returns its paths.
export function portabel(d, name, optionen = {}) {
  const wurzel = obsOrdner(path.join(d, "home", "Desktop", name),
                           { version: "31.0.2", portabel: true, exe: fs.readFileSync(FAKE_OBS), user: fremderDock, ...optionen });
  const einstellungen = path.join(wurzel, "config", "obs-studio");
  return { wurzel, einstellungen, exe: path.join(wurzel, "bin", "64bit", "obs64.exe"), user: path.join(einstellungen, "user.ini") };
}

// Runs the fake OBS as OBS would run; it ends by itself after 60 s. OBS
// writes to its newest log from its start on: that log is touched.
export async function obsLaeuft(obs, argumente = ["--portable"]) {
  spawn(obs.exe, argumente, { cwd: path.dirname(obs.exe), stdio: "ignore", detached: true }).unref();
  await warte(500);
  const logs = path.join(obs.einstellungen, "logs");
  if (!fs.existsSync(logs)) return;
  const neueste = fs.readdirSync(logs).filter((n) => n.endsWith(".txt"))
    .map((n) => path.join(logs, n)).sort((a, b) => fs.statSync(b).mtimeMs - fs.statSync(a).mtimeMs)[0];
  if (neueste) fs.utimesSync(neueste, new Date(), new Date());
}

export const keinPlugin = () => steuere("DELETE", "/steuer/datei?pfad=/uploads/obs-plugin/stand.json");

// The bodies of the requests the page sends to a path.
export function mitschnitt(p, name) {
  const koerper = [];
  p.on("request", (r) => { if (r.url().endsWith("/api/" + name)) koerper.push(JSON.parse(r.postData() || "{}")); });
  return koerper;
}

export async function ergebnisDa(p) {
  await p.waitForSelector("#ergebnisAnsicht:not([hidden])", { timeout: 60000 });
}

// What is visible on the page and can be clicked now.
export const klickbar = (p) => p.evaluate(() => [...document.querySelectorAll("main button, main input")]
  .filter((b) => b.getClientRects().length > 0 && !b.disabled).map((b) => b.id || b.dataset.aktion || b.dataset.dock || b.type));

// A removal from the result view: its question, the answer, and its result.
export async function entferneImErgebnis(p) {
  await p.click('#entfernenZeile button[data-aktion="entfernen-frage"]');
  await antworte(p, '#entfernenZeile button[data-aktion="entfernen-ja"]');
  await p.waitForFunction(() => /^(Entfernt|Removed)\.$/.test(document.getElementById("ergebnisTitel").textContent), null, { timeout: 60000 });
}
