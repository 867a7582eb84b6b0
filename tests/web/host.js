// The test's own static host for the page, on 127.0.0.1 at a port the system picks: it serves
// a folder as any static host would, and for each visit of a test's it can be slow or broken
// and load the test's scripts first. Every engine gets the page the same way: over classic
// WebDriver there is no request interception and no script before the page's own.
//
// A visit is a path of its own (/v3/index.html): its files are the folder's, its rules its own.
//   holdDataMs  Data/ files answered that late
//   dataFails   one file (/Data/NAME) whose connection is cut, as a failed fetch
//   dataHeld    one file never answered, as a stalled host
//   dataStops   one file of which half is sent, then nothing, as a host stalled mid-file
//   dataDrip    one file sent in five pieces 0.6 s apart, as a slow but steady host
//   dataMissing one file the host does not have
//   dataStatus  one file answered with an HTTP error: [/Data/NAME, status]
//   scripts     sources run in the page before its own scripts, in order
// What the host answered with 400 or more is on the visit's `failedRequests`, as /Data/NAME.
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');

const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
                '.json': 'application/json', '.mp3': 'audio/mpeg', '.bmp': 'image/bmp', '.png': 'image/png' };

function serve(dir) {
  const root = path.resolve(dir);
  const visits = new Map();
  const held = new Set();  // responses never answered, ended when the host closes
  const answer = (response, status, body, type) => {
    response.writeHead(status, { 'Content-Type': type, 'Cache-Control': 'no-store' });
    response.end(body);
  };
  const server = http.createServer((request, response) => {
    let where = decodeURIComponent(new URL(request.url, 'http://host').pathname);
    const prefix = /^\/v(\d+)(\/.*)$/.exec(where);
    const visit = prefix ? visits.get(Number(prefix[1])) : null;
    if (visit) where = prefix[2];
    if (where.endsWith('/')) where += 'index.html';
    const file = path.join(root, path.normalize(where));
    const send = () => {
      const missing = visit && where === visit.dataMissing;
      const status = visit && visit.dataStatus && where === visit.dataStatus[0] ? visit.dataStatus[1] : 0;
      if (status) {
        visit.failedRequests.push(`${status} ${where}`);
        return answer(response, status, 'no', 'text/plain');
      }
      if (missing || !file.startsWith(root) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
        if (visit) visit.failedRequests.push(`404 ${where}`);
        return answer(response, 404, 'not found', 'text/plain');
      }
      let body = fs.readFileSync(file);
      if (visit && visit.scripts.length && where === '/index.html') {
        const scripts = visit.scripts.map((source) => `<script>${source}</script>`).join('');
        body = String(body).replace('<head>', `<head>${scripts}`);
      }
      const type = types[path.extname(file)] || 'application/octet-stream';
      const slow = visit && (where === visit.dataDrip || where === visit.dataStops);
      if (!slow) return answer(response, 200, body, type);
      response.writeHead(200, { 'Content-Type': type, 'Cache-Control': 'no-store', 'Content-Length': body.length });
      if (where === visit.dataStops) {
        response.write(body.subarray(0, body.length >> 1));
        return held.add(response);
      }
      const pieces = 5;
      for (let i = 0; i < pieces; ++i) {
        const piece = body.subarray(Math.floor(body.length * i / pieces), Math.floor(body.length * (i + 1) / pieces));
        setTimeout(() => (i < pieces - 1 ? response.write(piece) : response.end(piece)), i * 600);
      }
    };
    if (!visit || !where.startsWith('/Data/')) return send();
    if (where === visit.dataFails) return request.socket.destroy();
    if (where === visit.dataHeld) return held.add(response);
    setTimeout(send, visit.holdDataMs);
  });
  return new Promise((resolve, reject) => {
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const url = `http://127.0.0.1:${server.address().port}/`;
      let next = 1;
      resolve({
        url,
        visit({ holdDataMs = 0, dataFails = null, dataHeld = null, dataStops = null, dataDrip = null, dataMissing = null, dataStatus = null,
                scripts = [] } = {}) {
          const id = next++;
          const visit = { holdDataMs, dataFails, dataHeld, dataStops, dataDrip, dataMissing, dataStatus, scripts, failedRequests: [] };
          visits.set(id, visit);
          return { url: `${url}v${id}/`, failedRequests: visit.failedRequests };
        },
        close() {
          for (const response of held) response.destroy();
          server.closeAllConnections();
          server.close();
        },
      });
    });
  });
}

module.exports = { serve };
