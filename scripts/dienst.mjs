// Talking to the service stand-in (tests/support/dienst_stub.cpp) from Node:
// its control paths, the test signer, and ZIP packages. Used by the page
// tests and by `make run`, which offers the stand-in as a local service.
//   DIENST  the stand-in's base address;  CA  its test CA certificate
import crypto from "node:crypto";
import fs from "node:fs";
import https from "node:https";

// A request to the stand-in's control paths; expects 200.
export function steuere(methode, pfad, koerper = "") {
  return new Promise((fertig, fehler) => {
    const r = https.request(process.env.DIENST + pfad, { method: methode, ca: fs.readFileSync(process.env.CA),
                                             headers: { "Content-Type": "application/octet-stream" } }, (a) => {
      a.resume();
      a.on("end", () => (a.statusCode === 200 ? fertig() : fehler(new Error(`${pfad}: ${a.statusCode}`))));
    });
    r.on("error", fehler);
    r.end(koerper);
  });
}
export const legeAb = (pfad, inhalt) => steuere("PUT", "/steuer/datei?pfad=" + pfad, inhalt);

// Signs as the test signer: the key made from 32 bytes of 0x5a, whose public key the test presets build in.
export function signiert(daten) {
  const saat = Buffer.alloc(32, 0x5a);
  const schluessel = crypto.createPrivateKey({
    key: Buffer.concat([Buffer.from("302e020100300506032b657004220420", "hex"), saat]), format: "der", type: "pkcs8" });
  const bytes = Buffer.from(daten);
  return JSON.stringify({ daten: bytes.toString("base64"), signatur: crypto.sign(null, bytes, schluessel).toString("base64") });
}
export const sha256 = (bytes) => crypto.createHash("sha256").update(bytes).digest("hex");

// CRC-32 as ZIP uses it (zlib.crc32 needs Node 20.15; Debian 12 brings 18).
const crcTafel = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTafel[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

// A ZIP archive of stored members: [name, content]; a name ending in "/" is a folder.
export function zip(eintraege) {
  const teile = [], verzeichnis = [];
  let stelle = 0;
  for (const [name, inhalt = ""] of eintraege) {
    const n = Buffer.from(name), d = Buffer.from(inhalt), crc = crc32(d);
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

