// What the page's test and its benchmark share: the host, the browser, a page with the sound
// tap, and the readings they take of it (its state, what the tap heard, the frame log, the
// renderers' CPU time).
'use strict';
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');
const { serve } = require('./host');

// The engines the page is tried in, each Debian's own browser: Chromium over its DevTools
// protocol and Firefox over WebDriver BiDi, both with puppeteer; WebKitGTK's MiniBrowser over
// classic WebDriver (webkit.js). VRK_ENGINE picks one (chromium by default).
const engines = {
  chromium: { executable: process.env.VRK_CHROMIUM || '/usr/bin/chromium' },
  firefox: { executable: process.env.VRK_FIREFOX || '/usr/bin/firefox-esr' },
  webkit: {},
};
const engine = process.env.VRK_ENGINE || 'chromium';
if (!engines[engine]) throw new Error(`no engine ${engine}: chromium, firefox or webkit`);
const tapScript = fs.readFileSync(path.join(__dirname, 'tap.js'), 'utf8');
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Where the engine's driver cannot hear the page's messages and errors, the page keeps them
// for the driver to read (webkit.js).
const pageLogScript = `(() => {
  const log = window.__vrkLog = { errors: [], console: [] };
  for (const type of ['log', 'info', 'warn', 'error', 'debug']) {
    const write = console[type];
    console[type] = function (...args) {
      log.console.push((type === 'warn' ? 'warning' : type) + ': ' + args.map(String).join(' '));
      return write.apply(this, args);
    };
  }
  addEventListener('error', (event) => log.errors.push(event.error ? event.error.message : event.message));
  addEventListener('unhandledrejection', (event) => log.errors.push(String(event.reason && event.reason.message || event.reason)));
})();`;

// `noWebgl` turns the browser's WebGL off by its own switch.
async function launch({ noWebgl = false } = {}) {
  if (engine === 'webkit') return require('./webkit').launch({ noWebgl });
  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), `vrk-${engine}-`));
  if (engine === 'firefox') {
    // Headless Firefox has WebGL only with a display (the test's Xvfb, DISPLAY) and sound only
    // through a sound server (the test's PulseAudio, PULSE_SERVER). Its sound sandbox can
    // freeze the browser as the output starts; a frozen browser fails the call, not the run.
    return puppeteer.launch({
      browser: 'firefox', executablePath: engines.firefox.executable, headless: true, userDataDir,
      protocolTimeout: 60000, args: ['--width=1000', '--height=600'],
      extraPrefsFirefox: { 'media.cubeb.sandbox': false, 'webgl.disabled': noWebgl,
                           // Headless, a hidden page must not be throttled as a background tab.
                           'dom.min_background_timeout_value': 4, 'dom.timeout.enable_budget_timer_throttling': false },
    });
  }
  // Chromium's WebGL on Mesa's llvmpipe through EGL, as the native tests draw: its own
  // SwiftShader (Subzero) fills 120 blended 640x480 screens a second on this kind of machine
  // against llvmpipe's 330, too few for the particle burst at 40 frames per second. A software
  // driver is on Chromium's block list: the test lifts the list, a viewer's GPU is not on it.
  return puppeteer.launch({
    executablePath: engines.chromium.executable,
    headless: 'new',
    userDataDir,
    args: ['--no-sandbox', '--use-angle=gl-egl', '--ignore-gpu-blocklist',
           '--disable-background-networking', '--disable-component-update', '--disable-sync',
           '--no-first-run', '--window-size=1000,600',
           // Headless, a hidden or unfocused page must not be throttled as a background tab.
           '--disable-background-timer-throttling', '--disable-renderer-backgrounding',
           ...(noWebgl ? ['--disable-webgl'] : [])],
  });
}

// A fresh page with the sound tap, its errors and messages collected, from the test's host
// (host.js), which can be slow (its Data/ files come `holdDataMs` late, `dataDrip` comes in pieces
// 0.6 s apart, `dataHeld` never comes, `dataStops` halfway), fail one file (`dataFails`, or with an
// HTTP error: `dataStatus`) or lack one (`dataMissing`); `viewport` is a screen
// other than the desktop's 1000x600; `beforeLoad` (a function, or a list of them) runs in the
// page before its own scripts; `query` follows the page's address; `tap: false` leaves the
// sound tap out (a benchmark's page is the viewer's, with nothing of the test's in it).
async function openPage(browser, host, options = {}) {
  const { holdDataMs = 0, dataFails = null, dataHeld = null, dataStops = null, dataDrip = null, dataMissing = null, dataStatus = null,
          viewport = { width: 1000, height: 600 }, beforeLoad = null, tap = true, query = '' } = options;
  const scripts = [...(engine === 'webkit' ? [pageLogScript] : []), ...(tap ? [tapScript] : []),
                   ...[].concat(beforeLoad || []).map((fn) => `(${fn})();`)];
  const visit = host.visit({ holdDataMs, dataFails, dataHeld, dataStops, dataDrip, dataMissing, dataStatus, scripts });
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport(viewport);
  const log = { errors: [], console: [], failedRequests: visit.failedRequests };
  page.on('pageerror', (error) => log.errors.push(error.message));
  page.on('console', (message) => log.console.push(`${message.type()}: ${message.text()}`));
  await page.goto(visit.url + query, { waitUntil: 'load' });
  return { page, context, log };
}

// Another page in front of this one, which hides it as a minimised window would; and back.
// A browser with tabs puts another tab in front; WebKit's MiniBrowser, a tab a window,
// minimises the page's window instead.
async function hidePage(page, context) {
  if (engine === 'webkit') return page.hide();
  const other = await context.newPage();
  await other.bringToFront();
  return other;
}
async function showPage(page, other) {
  if (engine === 'webkit') return page.show();
  await page.bringToFront();
  await other.close();
}

async function box(page, timeout = 15000) {
  await page.waitForSelector('.box', { timeout });
  return page.evaluate(() => {
    const box = document.querySelector('.box');
    return { caption: box.querySelector('h2').textContent, text: box.querySelector('p').textContent,
             buttons: [...box.querySelectorAll('button')].map((b) => b.textContent),
             focused: document.activeElement && box.contains(document.activeElement) ? document.activeElement.textContent : null };
  });
}

const pageState = (page) => page.evaluate(() => {
  const p = Module.vrkPage;
  const canvas = document.querySelector('#stage canvas:not([hidden])');
  const rect = canvas && canvas.getBoundingClientRect();
  const notice = document.getElementById('notice');
  return {
    exitStatus: p.exitStatus, frames: p.frames.length, boxShownAt: p.boxShownAt,
    status: document.getElementById('status').textContent,
    notice: notice.hidden ? '' : notice.textContent,
    fullscreen: !!document.fullscreenElement,
    screen: { width: window.innerWidth, height: window.innerHeight },
    filled: document.getElementById('stage').classList.contains('filled'),
    canvas: canvas ? { width: canvas.width, height: canvas.height, shownWidth: canvas.clientWidth, shownHeight: canvas.clientHeight,
                       left: rect.left, top: rect.top, right: rect.right, bottom: rect.bottom } : null,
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

// How long a sample the browser hands the test's sound server (PULSE_SERVER) now takes to
// leave its output, as the server tells it of its newest stream: that stream's buffer and the
// sink's own latency. Null without a stream.
function serverLatencyMs() {
  const streams = execFileSync('pactl', ['list', 'sink-inputs'], { encoding: 'utf8' }).split(/^Sink Input #/m).slice(1);
  const latencies = streams.map((text) => ['Buffer', 'Sink'].map((kind) => (text.match(new RegExp(`${kind} Latency: (\\d+) usec`)) || [])[1]))
    .filter(([buffer, sink]) => buffer !== undefined && sink !== undefined);
  if (!latencies.length) return null;
  const [buffer, sink] = latencies[latencies.length - 1];
  return (Number(buffer) + Number(sink)) / 1000;
}

// The song's start as heard at the output against its deadline (the first frame's target):
// what is heard first, less how far into the song that is, is where the song's beginning lies.
// Where the tap hears the samples before the sound server (tap.js), the server's latency comes
// after them.
async function songSync(page, timeout = 25000) {
  await page.waitForFunction(() => window.__vrkTap.firstLoudAt !== null && window.__vrkTap.starts.every((s) => s.leadMs !== null),
                            { timeout, polling: 50 });
  const tap = await page.evaluate(() => ({ starts: window.__vrkTap.starts, direct: window.__vrkTap.direct,
                                           firstLoud: window.__vrkTap.firstLoudAt, beforeServer: window.__vrkTap.beforeServer,
                                           pageAsked: window.__vrkTap.pageAsked,
                                           deadline: Module.vrkPage.frames[0] && Module.vrkPage.frames[0][1] }));
  const serverMs = tap.beforeServer ? serverLatencyMs() : 0;
  if (serverMs === null) throw new Error('the sound server knows no stream of the page');
  tap.firstLoud += serverMs;
  const start = tap.starts[tap.starts.length - 1];
  return { direct: tap.direct, firstLoud: tap.firstLoud, deadline: tap.deadline, serverLatencyMs: serverMs,
           beforeServer: tap.beforeServer, pageAsked: tap.pageAsked,
           lateMs: start && tap.deadline ? Math.round(tap.firstLoud - start.leadMs - tap.deadline) : null,
           playCallLateMs: start && tap.deadline ? Math.round(start.at - tap.deadline) : null,
           offsetMs: start ? Math.round(start.offsetMs) : null };
}

// A key held for a moment, as a person presses it.
async function holdKey(page, key) {
  await page.keyboard.down(key);
  await sleep(150);
  await page.keyboard.up(key);
}

// The picture as the browser shows it (the page does not keep its drawing buffer to read).
const shownPicture = (page) => page.screenshot({ encoding: 'base64', clip: { x: 0, y: 0, width: 1000, height: 600 } });

// The frame log over a stretch of the timeline. A deadline is met when its frame was ready
// before it and waited for it; a frame that starts late does not wait (the log names no target
// for it) and leaves its deadline missed. How closely a frame that waited took its time after
// the deadline is the wake-up's precision. Deadlines follow each other 25 ms apart and are
// never re-based; frames that waited name theirs, the others are counted from their
// neighbours. The waits' share of a core is their busy time over the stretch's length.
function deadlineFigures(frames, songStartMs, fromMs, toMs) {
  const deadlines = new Array(frames.length).fill(null);
  for (let i = 1; i < frames.length; ++i) if (frames[i][1]) deadlines[i] = frames[i][1];
  for (let i = 1; i < frames.length; ++i) if (deadlines[i] === null && deadlines[i - 1] !== null) deadlines[i] = deadlines[i - 1] + 25;
  for (let i = frames.length - 2; i >= 1; --i) if (deadlines[i] === null && deadlines[i + 1] !== null) deadlines[i] = deadlines[i + 1] - 25;
  let counted = 0, met = 0, onTime = 0, busyMs = 0;
  const lateness = [];
  for (let i = 1; i < frames.length; ++i) {
    const songMs = frames[i][0] - songStartMs;
    if (songMs < fromMs || songMs >= toMs || deadlines[i] === null) continue;
    counted += 1;
    if (frames[i][1]) met += 1;
    busyMs += frames[i][3] || 0;
    const late = frames[i][0] - deadlines[i];
    if (late <= 1) onTime += 1;
    lateness.push(late);
  }
  lateness.sort((a, b) => a - b);
  const at = (share) => (lateness.length ? lateness[Math.min(lateness.length - 1, Math.floor(lateness.length * share))] : 0);
  return { counted, met, share: counted ? met / counted : 0, onTimeShare: counted ? onTime / counted : 0,
           waitsCoreShare: counted ? busyMs / (counted * 25) : 0,
           lateMs: { median: at(0.5), p95: at(0.95), worst: at(1) } };
}

// Chromium's renderers, Firefox's content processes, WebKit's web processes: where a page's
// own code runs.
const isRenderer = (cmdline) => ({
  chromium: () => cmdline.includes('--type=renderer'),
  firefox: () => cmdline.includes('-contentproc') && /\btab\0?$/.test(cmdline),
  webkit: () => cmdline.includes('WebKitWebProcess'),
}[engine]());

// The CPU time, in seconds, of the browser's renderer processes (one per site and tab), read
// from the system: in all, on their main threads (the page's own code, its layout and its
// calls into WebGL) and on their sound threads (the browser playing what the page started).
function rendererCpuSeconds(browser) {
  const root = browser.process().pid;
  const parents = new Map();
  const ticksOf = (stat) => {
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return { parent: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]) };
  };
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      parents.set(Number(name), ticksOf(fs.readFileSync(`/proc/${name}/stat`, 'utf8')).parent);
    } catch (error) { /* gone meanwhile */ }
  }
  const descends = (pid) => { for (let p = pid; p > 1; p = parents.get(p) || 0) if (p === root) return true; return false; };
  const cpu = { all: 0, main: 0, sound: 0 };
  for (const pid of parents.keys()) {
    try {
      if (!descends(pid) || !isRenderer(fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8'))) continue;
      for (const tid of fs.readdirSync(`/proc/${pid}/task`)) {
        const stat = fs.readFileSync(`/proc/${pid}/task/${tid}/stat`, 'utf8');
        const seconds = ticksOf(stat).ticks / 100;  // USER_HZ
        cpu.all += seconds;
        if (Number(tid) === pid) cpu.main += seconds;
        if (/\((Audio|MediaTrackGrph|cubeb|pulse)/.test(stat)) cpu.sound += seconds;
      }
    } catch (error) { /* gone meanwhile */ }
  }
  return cpu;
}

// Until the frames are caught up with their deadlines: ten in a row at the log's end waited
// for theirs. The frames owed after the song start or a hidden spell run back to back first, as
// long as the machine's spare drawing speed takes (a few seconds, tens on a slow renderer).
// Resolves to whether they did within `timeoutMs`, the ten drawn after the log's first `from`.
function caughtUp(page, timeoutMs, from = 0) {
  return page.waitForFunction((from) => {
    const f = Module.vrkPage.frames;
    return f.length >= from + 10 && f.slice(-10).every((frame) => frame[1]);
  }, { timeout: timeoutMs, polling: 100 }, from).then(() => true, () => false);
}

// The renderers' share of a core over `ms` from now, in all and by kind of thread.
async function rendererCoreShare(browser, ms) {
  const from = rendererCpuSeconds(browser), fromAt = Date.now();
  await sleep(ms);
  const to = rendererCpuSeconds(browser), seconds = (Date.now() - fromAt) / 1000;
  return { all: (to.all - from.all) / seconds, main: (to.main - from.main) / seconds, sound: (to.sound - from.sound) / seconds };
}

module.exports = { engine, sleep, serve, launch, openPage, hidePage, showPage, box, pageState, soundLately, songSync, holdKey, shownPicture,
                   deadlineFigures, caughtUp, rendererCoreShare };
