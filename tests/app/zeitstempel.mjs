// A local RFC 3161 time-stamp service for the signing test: each POST body,
// a time-stamp query, is answered by `openssl ts -reply` with the test
// service's key. Writes its port to ORDNER/port once it listens.
//   node zeitstempel.mjs ORDNER   (ORDNER holds tsa.cnf, tsa.pem, tsa.key)
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

const ordner = process.argv[2];
const datei = (name) => path.join(ordner, name);
let nummer = 0;

const dienst = http.createServer((anfrage, antwort) => {
  const teile = [];
  anfrage.on('data', (t) => teile.push(t));
  anfrage.on('end', () => {
    const frage = datei(`frage-${++nummer}.tsq`);
    fs.writeFileSync(frage, Buffer.concat(teile));
    const zeit = datei(`zeit-${nummer}.tsr`);
    try {
      execFileSync('openssl', ['ts', '-reply', '-config', datei('tsa.cnf'), '-queryfile', frage, '-signer', datei('tsa.pem'),
        '-inkey', datei('tsa.key'), '-out', zeit], { stdio: ['ignore', 'ignore', 'pipe'] });
      antwort.writeHead(200, { 'Content-Type': 'application/timestamp-reply' });
      antwort.end(fs.readFileSync(zeit));
    } catch (e) {
      process.stderr.write(String(e.stderr || e));
      antwort.writeHead(500);
      antwort.end();
    }
  });
});
dienst.listen(0, '127.0.0.1', () => fs.writeFileSync(datei('port'), String(dienst.address().port)));
