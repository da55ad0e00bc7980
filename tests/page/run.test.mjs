// `make run` as a newcomer meets it: the set-up script with the stand-in as
// the service and the sample OBS, driven through the page from connecting to
// removing again, over two runs. The browser opener is a script that records
// the addresses.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { ordner, seite, text, warte, bilderHier, prozesseVon, antworte } from "./hilfen.mjs";

const oben = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");

// Whole lines only: the last one may still be being written.
function zeilen(datei) { return fs.existsSync(datei) ? fs.readFileSync(datei, "utf8").split("\n").slice(0, -1) : []; }
async function warteAufZeile(datei, n) {
  for (let i = 0; i < 600 && zeilen(datei).length < n; i++) await warte(50);
  return zeilen(datei)[n - 1] ?? "";
}
const docksIn = (ini) => JSON.parse(/^ExtraBrowserDocks=(.*)$/m.exec(ini)[1]);

const laeuftNoch = () => prozesseVon(process.env.PROGRAMM).length > 0;

// One `make run`: its page address, what it printed, and Ctrl+C.
async function makeRun(d, beispiel, n) {
  const lauf = spawn("bash", [path.join(oben, "scripts", "run.sh"), path.dirname(process.env.PROGRAMM)], {
    env: { ...process.env, PATH: `${d}/bin:${process.env.PATH}`, HOME: `${d}/home`, BEISPIEL: beispiel },
    stdio: ["ignore", "pipe", "inherit"], detached: true,
  });
  let ausgabe = "";
  lauf.stdout.on("data", (b) => { ausgabe += b; });
  const adresse = await warteAufZeile(path.join(d, "geoeffnet.txt"), n);
  return {
    adresse, ausgabe: () => ausgabe,
    strgC: async () => {
      try { process.kill(-lauf.pid, "SIGINT"); } catch (e) { /* ended already */ }
      if (lauf.exitCode === null) await new Promise((fertig) => lauf.on("exit", fertig));
    },
  };
}

test("make run: connect on the service's page, set up the sample OBS; the next run shows it and removes it", async () => {
  const d = ordner();
  const beispiel = path.join(d, "beispiel-obs");
  const geoeffnet = path.join(d, "geoeffnet.txt");
  const einstellungen = path.join(beispiel, "config", "obs-studio", "global.ini");
  let vorher, fremde;

  const erster = await makeRun(d, beispiel, 1);
  try {
    assert.match(erster.adresse, /^http:\/\/127\.0\.0\.1:\d+\/#c=[0-9a-f]{32}$/);
    assert.ok(erster.ausgabe().includes(`Its settings file:   ${einstellungen}`), "it tells where the sample settings are");
    // The page's address is told, and the opener's own output stays out of the terminal.
    for (let i = 0; i < 100 && !erster.ausgabe().includes("Opening in the browser: "); i++) await warte(50);
    assert.ok(erster.ausgabe().includes(`Opening in the browser: ${erster.adresse}\n`), erster.ausgabe());
    vorher = fs.readFileSync(einstellungen);
    fremde = docksIn(vorher.toString());
    assert.equal(fremde.length, 2);

    const { p, zu } = await seite(erster.adresse, { testzertifikat: true });
    await p.waitForSelector("#obsListe .zeile", { timeout: 15000 });
    await p.click("#hauptknopf");
    const bestaetigen = await warteAufZeile(geoeffnet, 2);
    assert.match(bestaetigen, /\/obs\/verbinden\?code=/);
    const dienst = await p.context().newPage();
    await dienst.goto(bestaetigen);
    assert.equal(await dienst.locator("b").innerText(), await p.locator("#verbindung .kennwort").innerText(), "the same code word");
    await dienst.click("button");
    await dienst.waitForSelector("text=Verbunden.");
    await p.waitForFunction(() => /DemoKanal/.test(document.getElementById("verbindung").textContent), null, { timeout: 15000 });
    assert.equal(await text(p, "#docks"), "Vantiro Feed\nFollows, Subs, Bits und Raids, mit „Nochmal abspielen“\nVantiro Chat\nChat zum Mitlesen");
    await p.locator('#docks input[data-dock="chat"]').uncheck();
    await p.locator('#docks input[data-dock="chat"]').check();
    await bilderHier(p, "make-run");

    await p.click("#hauptknopf");
    await p.waitForSelector("#ergebnisAnsicht:not([hidden])", { timeout: 60000 });
    const docks = docksIn(fs.readFileSync(einstellungen, "utf8"));
    assert.deepEqual(docks.slice(0, 2), fremde, "the foreign docks unchanged");
    assert.deepEqual(docks.slice(2).map((x) => x.title), ["Vantiro Feed", "Vantiro Chat"]);
    // The dock pages answer with a readable page.
    const feed = await dienst.goto(docks[2].url);
    assert.equal(feed.status(), 200);
    assert.match(await dienst.locator("h1").innerText(), /Vantiro feed/);
    await zu();
  } finally { await erster.strgC(); }
  assert.equal(laeuftNoch(), false, "Ctrl+C ended the program too");

  // The second run keeps the sample and the connection, and shows what is set up.
  const zweiter = await makeRun(d, beispiel, 3);
  try {
    const { p, zu } = await seite(zweiter.adresse);
    await p.waitForFunction(() => /DemoKanal/.test(document.getElementById("verbindung").textContent), null, { timeout: 15000 });
    await p.waitForSelector('#meldungen button[data-aktion="entfernen-frage"]', { timeout: 15000 });
    assert.match(await text(p, "#obsListe"), /Vantiro ist hier schon eingerichtet/);
    await p.click('#meldungen button[data-aktion="entfernen-frage"]');
    await antworte(p, '#meldungen button[data-aktion="entfernen-ja"]');
    await p.waitForFunction(() => document.getElementById("ergebnisTitel").textContent === "Entfernt.", null, { timeout: 60000 });
    assert.deepEqual(fs.readFileSync(einstellungen), vorher, "the settings file has its bytes again");
    assert.ok(fs.readdirSync(path.join(beispiel, "daten", "Sicherungen")).length > 0, "the backups lie beside it");
    await zu();
  } finally { await zweiter.strgC(); }
  assert.equal(laeuftNoch(), false);
});
