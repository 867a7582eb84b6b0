// The demo's page in a real browser: Debian's Chromium, headless, WebGL on SwiftShader, the page
// served over HTTP on 127.0.0.1 as a static host would serve it.
//
// usage: node page_test.js PAGE_DIR OUT_DIR [CASE...]
//   PAGE_DIR  the built page (index.html, page.js, vrk.js, vrk.wasm, Data/)
//   OUT_DIR   where the render case leaves its frames (MS.rgba) and every case its figures
// Cases: question, run, missing-texture, render (all by default). Exit status 1 on any failure.
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');

const [pageDir, outDir, ...chosen] = process.argv.slice(2);
const chromium = process.env.VRK_CHROMIUM || '/usr/bin/chromium';
const tapScript = fs.readFileSync(path.join(__dirname, 'tap.js'), 'utf8');
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const figures = {};
let failures = 0;

let currentLog = null;  // the page under test's messages, shown when a check fails

function check(condition, what, detail = '') {
  console.log(`${condition ? 'ok  ' : 'FAIL'} ${what}${detail ? ': ' + detail : ''}`);
  if (!condition) {
    failures += 1;
    if (currentLog) for (const line of currentLog.console.splice(0)) console.log(`     page ${line}`);
  }
  return condition;
}

// python3's own server on a port the system picks, so that parallel runs never collide.
function serve(dir) {
  return new Promise((resolve, reject) => {
    const server = spawn('python3', ['-u', '-m', 'http.server', '--bind', '127.0.0.1', '0'],
                         { cwd: dir, stdio: ['ignore', 'pipe', 'ignore'] });
    server.stdout.on('data', (data) => {
      const port = /port (\d+)/.exec(String(data));
      if (port) resolve({ server, url: `http://127.0.0.1:${port[1]}/` });
    });
    server.on('exit', (code) => reject(new Error(`the HTTP server ended (status ${code})`)));
  });
}

async function launch() {
  return puppeteer.launch({
    executablePath: chromium,
    headless: 'new',
    userDataDir: fs.mkdtempSync(path.join(os.tmpdir(), 'vrk-chromium-')),
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
           '--disable-background-networking', '--disable-component-update', '--disable-sync',
           '--no-first-run', '--window-size=1000,600',
           // Headless, a hidden or unfocused page must not be throttled as a background tab.
           '--disable-background-timer-throttling', '--disable-renderer-backgrounding'],
  });
}

// A fresh page with the sound tap, its errors and messages collected. A slow host is one
// whose Data/ files come `holdDataMs` late.
async function openPage(browser, url, holdDataMs = 0) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport({ width: 1000, height: 600 });
  const log = { errors: [], console: [], failedRequests: [] };
  currentLog = log;
  page.on('pageerror', (error) => log.errors.push(error.message));
  page.on('response', (response) => {
    if (response.status() >= 400) log.failedRequests.push(`${response.status()} ${new URL(response.url()).pathname}`);
  });
  page.on('console', (message) => log.console.push(`${message.type()}: ${message.text()}`));
  if (holdDataMs) {
    await page.setRequestInterception(true);
    page.on('request', (request) => {
      if (new URL(request.url()).pathname.startsWith('/Data/')) setTimeout(() => request.continue(), holdDataMs);
      else request.continue();
    });
  }
  await page.evaluateOnNewDocument(tapScript);
  const loadStarted = Date.now();
  await page.goto(url, { waitUntil: 'load' });
  return { page, context, log, loadStarted };
}

async function box(page, timeout = 15000) {
  await page.waitForSelector('.box', { timeout });
  return page.evaluate(() => {
    const box = document.querySelector('.box');
    return { caption: box.querySelector('h2').textContent, text: box.querySelector('p').textContent,
             buttons: [...box.querySelectorAll('button')].map((b) => b.textContent) };
  });
}

const pageState = (page) => page.evaluate(() => {
  const p = Module.vrkPage;
  const canvas = document.querySelector('#stage canvas');
  return {
    exitStatus: p.exitStatus, frames: p.frames.length, boxShownAt: p.boxShownAt,
    status: document.getElementById('status').textContent,
    fullscreen: !!document.fullscreenElement,
    canvas: canvas && !canvas.hidden ? { width: canvas.width, height: canvas.height,
                                         shownWidth: canvas.clientWidth, shownHeight: canvas.clientHeight } : null,
  };
});

// What the tap heard over the last `ms` before now: how many reports, how many of them loud.
// The tap reports silence too, so few reports mean the sound output itself stalled.
const soundLately = (page, ms) => page.evaluate((ms) => {
  const now = performance.now();
  const recent = window.__vrkTap.blocks.filter(([at]) => at > now - ms && at <= now);
  return { reports: recent.length, loud: recent.filter(([, loud]) => loud).length,
           running: window.__vrkTap.contexts.some((context) => context.state === 'running') };
}, ms);

// The demo reads its keys between frames: a key is held for a moment, as its README asks.
async function holdKey(page, key) {
  await page.keyboard.down(key);
  await sleep(150);
  await page.keyboard.up(key);
}

// No script error, and every request the page made was answered, but for those it must miss.
function noPageErrors(log, expectedFailures = []) {
  check(log.errors.length === 0 && JSON.stringify(log.failedRequests) === JSON.stringify(expectedFailures),
        'no page errors, no request refused', [...log.errors, ...log.failedRequests].join('; '));
}

const canvasPicture = (page) => page.evaluate(() => document.querySelector('#stage canvas').toDataURL());

// The start question, as the desktop asks it, shown within a second of the page's load and
// before any of the data, which a slow host sends here 1.5 s late; Yes goes fullscreen once
// the data is in.
async function questionCase(browser, url) {
  // A viewer's browser is already running. One just launched spends its first seconds on its
  // own start-up, and a page opened meanwhile can wait 1.5 s behind that before it runs.
  await sleep(3000);
  const { page, context, log } = await openPage(browser, url, 1500);
  const question = await box(page);
  check(question.caption === 'Start FullScreen?', 'the question\'s caption', question.caption);
  check(question.text === 'Would you like to run in fullscreen mode?', 'the question\'s text', question.text);
  check(JSON.stringify(question.buttons) === '["Yes","No"]', 'the question\'s buttons', question.buttons.join(' '));
  const shownAt = (await pageState(page)).boxShownAt[0];
  figures.questionShownMs = Math.round(shownAt);
  check(shownAt < 1000, 'the question is on screen within a second of the load', `${Math.round(shownAt)} ms after navigation`);
  const dataIn = await page.evaluate(() => performance.getEntriesByType('resource')
    .filter((entry) => new URL(entry.name).pathname.startsWith('/Data/')).map((entry) => entry.responseEnd));
  check(dataIn.length === 0, 'the question waits for none of the data', `${dataIn.length} files in`);
  // Yes: the browser's fullscreen, the 640x480 picture filling the screen's height at 4:3.
  await page.click('.box button:nth-child(1)');
  await page.waitForFunction(() => !!document.fullscreenElement && document.querySelector('#stage canvas:not([hidden])'),
                             { timeout: 20000, polling: 20 }).catch(() => {});
  let state = await pageState(page);
  check(state.fullscreen && state.canvas && state.canvas.width === 640 && state.canvas.height === 480 &&
        state.canvas.shownWidth === 800 && state.canvas.shownHeight === 600,
        'Yes starts fullscreen, the 640x480 picture filling the screen at 4:3', JSON.stringify(state));
  // The answer waited for the data: the textures load, no ERROR box, the demo goes on.
  await sleep(1000);
  state = await pageState(page);
  check(!(await page.$('.box')) && state.exitStatus === null && state.canvas, 'the textures are in when the demo opens its window',
        JSON.stringify(state));
  noPageErrors(log);
  await context.close();
}

// The frame log over the particle burst. A deadline is met when its frame was ready before it
// and waited for it; a frame that starts late does not wait (the log names no target for it)
// and leaves its deadline missed. How closely a frame that waited took its time after the
// deadline is the wake-up's precision: on time within 1 ms, and the lateness's spread.
// Deadlines follow each other 25 ms apart and are never re-based; frames that waited name
// theirs, the others are counted from their neighbours.
function deadlineFigures(frames, songStartMs, fromMs, toMs) {
  const deadlines = new Array(frames.length).fill(null);
  for (let i = 1; i < frames.length; ++i) if (frames[i][1]) deadlines[i] = frames[i][1];
  for (let i = 1; i < frames.length; ++i) if (deadlines[i] === null && deadlines[i - 1] !== null) deadlines[i] = deadlines[i - 1] + 25;
  for (let i = frames.length - 2; i >= 1; --i) if (deadlines[i] === null && deadlines[i + 1] !== null) deadlines[i] = deadlines[i + 1] - 25;
  let counted = 0, met = 0, onTime = 0;
  const lateness = [];
  for (let i = 1; i < frames.length; ++i) {
    const songMs = frames[i][0] - songStartMs;
    if (songMs < fromMs || songMs >= toMs || deadlines[i] === null) continue;
    counted += 1;
    if (frames[i][1]) met += 1;
    const late = frames[i][0] - deadlines[i];
    if (late <= 1) onTime += 1;
    lateness.push(late);
  }
  lateness.sort((a, b) => a - b);
  const at = (share) => (lateness.length ? lateness[Math.min(lateness.length - 1, Math.floor(lateness.length * share))] : 0);
  return { counted, met, share: counted ? met / counted : 0, onTimeShare: counted ? onTime / counted : 0,
           lateMs: { median: at(0.5), p95: at(0.95), worst: at(1) } };
}

// No: a 640x480 canvas; the song from about ten seconds on, still after F1 twice; the picture
// moves; the frame log over the particle burst; a hidden page; ESC ends the demo and the song.
async function runCase(browser, url) {
  const { page, context, log } = await openPage(browser, url);
  await box(page);
  const answeredAt = await page.evaluate(() => performance.now());
  await page.click('.box button:nth-child(2)');
  await page.waitForSelector('#stage canvas:not([hidden])', { timeout: 20000, polling: 20 });
  const shownAt = await page.evaluate(() => performance.now());
  let state = await pageState(page);
  check(state.canvas && state.canvas.width === 640 && state.canvas.height === 480 &&
        state.canvas.shownWidth === 640 && state.canvas.shownHeight === 480,
        'No gives a 640x480 canvas', JSON.stringify(state.canvas));
  check(!state.fullscreen, 'No stays out of fullscreen');

  // The song: nothing before ten seconds, then the song.
  await page.waitForFunction(() => window.__vrkTap.blocks.some(([, loud]) => loud), { timeout: 25000, polling: 50 });
  await page.waitForFunction(() => window.__vrkTap.firstLoudAt !== null, { timeout: 5000 }).catch(() => {});
  const tap = await page.evaluate(() => ({ starts: window.__vrkTap.starts, direct: window.__vrkTap.direct,
                                           firstLoud: window.__vrkTap.firstLoudAt,
                                           songDeadline: Module.vrkPage.frames[0] && Module.vrkPage.frames[0][1] }));
  check(tap.direct === 0 && tap.firstLoud !== null, 'the song went through the tap', JSON.stringify(tap));
  // Ten seconds after the set-up, which follows the answer and the window's appearance.
  const heardAfter = (tap.firstLoud - answeredAt) / 1000, heardAfterShown = (tap.firstLoud - shownAt) / 1000;
  figures.setUpMs = Math.round(shownAt - answeredAt);
  check(heardAfter > 9.9 && heardAfterShown > 9.5 && heardAfterShown < 11.5,
        'the song is heard about ten seconds after the answer',
        `${heardAfter.toFixed(2)} s after it, ${heardAfterShown.toFixed(2)} s after the window appeared`);
  // The first frame waited only for the song's start: its target is the song's deadline.
  if (tap.starts.length && tap.songDeadline) {
    figures.songStartLateMs = Math.round(tap.firstLoud - tap.starts[0].leadMs - tap.songDeadline);
    figures.songPlayCallLateMs = Math.round(tap.starts[0].at - tap.songDeadline);
    figures.songStartOffsetMs = Math.round(tap.starts[0].offsetMs);
    check(Math.abs(figures.songStartLateMs) <= 50, 'the song starts within 50 ms of its deadline, as heard at the output',
          `${figures.songStartLateMs} ms (started ${figures.songPlayCallLateMs} ms after it, ${figures.songStartOffsetMs} ms into the song)`);
  }
  const before = await canvasPicture(page);
  await sleep(500);
  check(await canvasPicture(page) !== before, 'the picture moves');

  // F1 twice: fullscreen and back, the song going on throughout.
  await holdKey(page, 'F1');
  await page.waitForFunction(() => !!document.fullscreenElement && document.querySelector('#stage canvas:not([hidden])'), { timeout: 5000 }).catch(() => {});
  state = await pageState(page);
  check(state.fullscreen && state.canvas && state.canvas.width === 640, 'F1 shows the 640x480 picture fullscreen',
        JSON.stringify(state.canvas));
  // A wide screen (1000x600): the picture fills its height at 4:3.
  check(state.canvas && state.canvas.shownHeight === 600 && state.canvas.shownWidth === 800,
        'fullscreen scales the picture to fill at 4:3', JSON.stringify(state.canvas));
  await sleep(1000);
  await holdKey(page, 'F1');
  await page.waitForFunction(() => !document.fullscreenElement && document.querySelector('#stage canvas:not([hidden])'), { timeout: 5000 }).catch(() => {});
  state = await pageState(page);
  check(!state.fullscreen && state.canvas && state.canvas.shownWidth === 640, 'a second F1 returns to the window', JSON.stringify(state.canvas));
  await sleep(1000);
  const afterF1 = await soundLately(page, 800);
  check(afterF1.reports >= 8 && afterF1.loud * 2 >= afterF1.reports, 'the song is still heard after F1 twice', JSON.stringify(afterF1));

  // Fullscreen once more, left the browser's way (its ESC, which the page never sees): the demo
  // goes on in its window.
  await holdKey(page, 'F1');
  await page.waitForFunction(() => !!document.fullscreenElement, { timeout: 5000 }).catch(() => {});
  await page.evaluate(() => document.fullscreenElement && document.exitFullscreen());
  await page.waitForFunction(() => !document.fullscreenElement && document.querySelector('#stage canvas:not([hidden])'), { timeout: 5000 }).catch(() => {});
  await sleep(500);
  const framesBefore = (await pageState(page)).frames;
  await sleep(500);
  state = await pageState(page);
  check(!state.fullscreen && state.canvas && state.canvas.shownWidth === 640 && state.frames > framesBefore && state.exitStatus === null,
        'leaving fullscreen the browser\'s way goes on in the window', JSON.stringify(state));
  // The demo knows it is in a window now: F1 takes it to fullscreen again, and back.
  await holdKey(page, 'F1');
  await page.waitForFunction(() => !!document.fullscreenElement, { timeout: 5000 }).catch(() => {});
  check((await pageState(page)).fullscreen, 'the demo knows it left fullscreen: F1 goes fullscreen again');
  await holdKey(page, 'F1');
  await page.waitForFunction(() => !document.fullscreenElement && document.querySelector('#stage canvas:not([hidden])'), { timeout: 5000 }).catch(() => {});

  // The particle burst, 22.6 s into the song: 20 s of it from the page's own frame log.
  const songStart = await page.evaluate(() => Module.vrkPage.frames[0][0]);
  await page.waitForFunction((end) => { const f = Module.vrkPage.frames; return f.length && f[f.length - 1][0] >= end; },
                             { timeout: 60000, polling: 500 }, songStart + 43000);
  const frames = await page.evaluate(() => Module.vrkPage.frames);
  fs.writeFileSync(path.join(outDir, 'frames.json'), JSON.stringify({ songStart, frames }));
  figures.burst = deadlineFigures(frames, songStart, 23000, 43000);
  // Frames that a stall of the machine's pushes past the stretch are not in it: half will do
  // to show that the log is kept.
  check(figures.burst.counted >= 400, 'the frame log covers 20 s of the burst', `${figures.burst.counted} frames`);
  check(figures.burst.share >= 0.95, 'the page keeps 40 frames per second through the burst: at least 95% of its deadlines met',
        `${(figures.burst.share * 100).toFixed(1)}% (${figures.burst.met} of ${figures.burst.counted})`);

  // Another tab in front hides the page, a minimised window: nothing is drawn meanwhile and
  // the song plays on. Back in front, every deadline owed gets its frame, drawn back to back
  // without waiting, until the frames are ahead of their deadlines again and wait for them.
  const other = await context.newPage();
  await other.bringToFront();
  await page.waitForFunction(() => document.hidden, { timeout: 5000 }).catch(() => {});
  await sleep(300);  // the frame under way as the page was hidden
  // Where the log stands as the page is hidden: its length and the last frame that waited.
  const [hiddenFrom, waitedBefore] = await page.evaluate(() => {
    const f = Module.vrkPage.frames;
    let i = f.length - 1;
    while (i >= 0 && !f[i][1]) --i;
    return [f.length, i];
  });
  await sleep(2000);
  const whileHidden = { hidden: await page.evaluate(() => document.hidden), frames: (await pageState(page)).frames - hiddenFrom,
                        sound: await soundLately(page, 1500) };
  check(whileHidden.hidden && whileHidden.frames === 0 && whileHidden.sound.reports >= 10 &&
        whileHidden.sound.loud * 2 >= whileHidden.sound.reports,
        'a hidden page draws nothing, and the song plays on', JSON.stringify(whileHidden));
  await page.bringToFront();
  await other.close();
  const returnedAt = await page.evaluate(() => performance.now());
  // Caught up when ten frames in a row wait for their deadlines. The frames owed are drawn
  // faster than the browser's GPU process renders them, and its backlog holds the page up
  // for a few tenths of a second at a time, the longer the more loaded the machine.
  const settledAt = await page.waitForFunction((from) => {
    const f = Module.vrkPage.frames;
    for (let i = from, run = 0; i < f.length; ++i) {
      run = f[i][1] ? run + 1 : 0;
      if (run === 10) return i - 9;
    }
    return false;
  }, { timeout: 30000, polling: 100 }, hiddenFrom).then((handle) => handle.jsonValue()).catch(() => -1);
  const back = await page.evaluate((from, to, returnedAt) => {
    const f = Module.vrkPage.frames;
    return { hidden: document.hidden, targetBefore: from >= 0 ? f[from][1] : 0,
             targetAfter: to >= 0 ? f[to][1] : 0, catchUpMs: to >= 0 ? Math.round(f[to][2] - returnedAt) : null };
  }, waitedBefore, settledAt, returnedAt);
  // Deadlines are 25 ms apart and never re-based: between two frames that waited, one frame
  // per deadline, none skipped.
  const owed = (back.targetAfter - back.targetBefore) / 25;
  figures.catchUp = { deadlines: owed, frames: settledAt - waitedBefore, ms: back.catchUpMs };
  check(!back.hidden && settledAt >= 0, 'back in front, the frames catch up and wait for their deadlines again',
        JSON.stringify(figures.catchUp));
  check(waitedBefore >= 0 && owed >= 80 && settledAt - waitedBefore === owed,
        'every deadline owed while hidden gets its frame', JSON.stringify(figures.catchUp));

  // ESC in the window ends the demo: the page says so, the canvas goes, the song stops.
  await holdKey(page, 'Escape');
  await page.waitForFunction(() => Module.vrkPage.exitStatus !== null, { timeout: 5000 }).catch(() => {});
  state = await pageState(page);
  check(state.exitStatus === 0 && state.canvas === null && /has ended/.test(state.status),
        'ESC ends the demo', JSON.stringify({ exit: state.exitStatus, status: state.status }));
  await sleep(1600);
  const afterEsc = await soundLately(page, 1000);
  // A stopped output is silent too.
  check(!afterEsc.running || (afterEsc.reports >= 20 && afterEsc.loud === 0), 'the song stops with it', JSON.stringify(afterEsc));
  noPageErrors(log);
  await context.close();
}

// A host without Data/kina.bmp: the loader's complaint and "Initialization failed." under the
// caption ERROR, and after OK the demo ends cleanly (no abort, no page error).
async function missingTextureCase(browser, url) {
  const { page, context, log } = await openPage(browser, url);
  await box(page);
  await page.click('.box button:nth-child(2)');
  const seen = [];
  for (;;) {
    const next = await box(page, 10000).catch(() => null);
    if (!next) break;
    seen.push(next);
    if (next.text === 'Initialization failed.') break;
    await page.click('.box button');
    await page.waitForFunction((n) => Module.vrkPage.boxShownAt.length > n || Module.vrkPage.exitStatus !== null,
                               { timeout: 10000 }, seen.length + 1).catch(() => {});
  }
  // A missing file is no unreadable one: the ERROR box alone, no loader's complaint before it.
  const last = seen[seen.length - 1] || {};
  check(seen.length === 1 && last.caption === 'ERROR' && last.text === 'Initialization failed.' &&
        JSON.stringify(last.buttons) === '["OK"]', 'a missing kina.bmp gives the ERROR box alone', JSON.stringify(seen));
  await page.click('.box button');
  await page.waitForFunction(() => Module.vrkPage.exitStatus !== null, { timeout: 10000 }).catch(() => {});
  const state = await pageState(page);
  check(state.exitStatus === 0 && state.canvas === null, 'the demo then ends without a crash',
        JSON.stringify({ exit: state.exitStatus, status: state.status }));
  noPageErrors(log, ['404 /Data/kina.bmp']);  // the host's answer for the missing file, and no other
  await context.close();
}

// The render mode: the frames at the reference moments, left as OUT_DIR/MS.rgba.
async function renderCase(browser, url) {
  const moments = process.env.VRK_MOMENTS || '6000,9000,15000,17000,20500,26000,50000,85000,95000';
  const { page, context, log } = await openPage(browser, `${url}?at=${moments}`);
  await page.waitForFunction(() => Module.vrkPage.exitStatus !== null, { timeout: 240000, polling: 500 });
  const frames = await page.evaluate(() => {
    const out = {};
    for (const name of Module.FS.readdir('/frames')) {
      if (name.endsWith('.rgba')) out[name] = Array.from(Module.FS.readFile('/frames/' + name));
    }
    return { status: Module.vrkPage.exitStatus, out };
  });
  check(frames.status === 0, 'the render mode ends with success', String(frames.status));
  for (const ms of moments.split(',')) {
    const bytes = frames.out[`${ms}.rgba`];
    if (check(bytes && bytes.length === 640 * 480 * 4, `the frame at ${ms} ms is rendered`)) {
      fs.writeFileSync(path.join(outDir, `${ms}.rgba`), Buffer.from(bytes));
    }
  }
  noPageErrors(log);
  await context.close();
}

function pageWithout(dir, missing) {
  const copy = fs.mkdtempSync(path.join(os.tmpdir(), 'vrk-page-'));
  fs.cpSync(dir, copy, { recursive: true });
  fs.rmSync(path.join(copy, missing));
  return copy;
}

(async () => {
  fs.mkdirSync(outDir, { recursive: true });
  const cases = chosen.length ? chosen : ['question', 'run', 'missing-texture', 'render'];
  const full = await serve(pageDir);
  const lacking = cases.includes('missing-texture') ? pageWithout(pageDir, 'Data/kina.bmp') : null;
  const partial = lacking ? await serve(lacking) : null;
  const browser = await launch();
  try {
    for (const name of cases) {
      console.log(`--- ${name}`);
      try {
        if (name === 'question') await questionCase(browser, full.url);
        if (name === 'run') await runCase(browser, full.url);
        if (name === 'missing-texture') await missingTextureCase(browser, partial.url);
        if (name === 'render') await renderCase(browser, full.url);
      } catch (error) {
        check(false, `${name} ran to its end`, error.message);
      }
    }
  } finally {
    await browser.close();
    full.server.kill();
    if (partial) partial.server.kill();
    if (lacking) fs.rmSync(lacking, { recursive: true, force: true });
  }
  fs.writeFileSync(path.join(outDir, 'figures.json'), JSON.stringify(figures, null, 2));
  console.log('figures: ' + JSON.stringify(figures));
  process.exit(failures ? 1 : 0);
})();
