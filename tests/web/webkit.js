// WebKit for the page's test: Debian's WebKitGTK MiniBrowser in automation mode on the test's
// Xvfb (it has no headless mode), driven by selenium-webdriver through WebKitWebDriver. It
// offers the few browser, context and page calls the cases make, as puppeteer names them, so
// that the cases are one list for every engine. Each context is a session of its own (a
// browser window of its own); what classic WebDriver lacks, the test's host stands in for
// (the page's scripts first, slow and failing files) and the page's own log is read from it.
'use strict';
const { spawn } = require('child_process');
const net = require('net');
const { Builder, By, Key } = require('selenium-webdriver');
const input = require('selenium-webdriver/lib/input');

const driverPath = process.env.VRK_WEBKIT_DRIVER || '/usr/bin/WebKitWebDriver';
const browserPath = process.env.VRK_MINIBROWSER || '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// puppeteer's key names, as WebDriver spells them.
const keys = { F1: Key.F1, F12: Key.F12, Escape: Key.ESCAPE, Enter: Key.ENTER, Tab: Key.TAB, Shift: Key.SHIFT, ' ': ' ' };
const keyOf = (name) => {
  if (!(name in keys)) throw new Error(`no WebDriver key for ${name}`);
  return keys[name];
};

function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    }).on('error', reject);
  });
}

async function waitForPort(port, process, ms = 10000) {
  for (const end = Date.now() + ms; Date.now() < end;) {
    if (process.exitCode !== null) throw new Error(`WebKitWebDriver ended (status ${process.exitCode})`);
    const open = await new Promise((resolve) => {
      const socket = net.connect(port, '127.0.0.1', () => { socket.end(); resolve(true); }).on('error', () => resolve(false));
    });
    if (open) return;
    await sleep(100);
  }
  throw new Error('WebKitWebDriver did not start');
}

class TimeoutError extends Error {}

// A page: one WebDriver session, one window.
function makePage(driver) {
  const listeners = { console: [], pageerror: [] };
  let polling = null;
  // The page's messages and errors, as the logger the host loads first keeps them.
  const drainLog = async () => {
    const log = await driver.executeScript(
      'const l = window.__vrkLog; if (!l) return null; const out = { errors: l.errors.splice(0), console: l.console.splice(0) }; return out;')
      .catch(() => null);
    if (!log) return;
    for (const text of log.console) {
      const [type, ...rest] = text.split(': ');
      for (const fn of listeners.console) fn({ type: () => type, text: () => rest.join(': ') });
    }
    for (const message of log.errors) for (const fn of listeners.pageerror) fn(new Error(message));
  };
  const evaluate = (fn, ...args) => driver.executeScript(`return (${fn}).apply(null, arguments);`, ...args);
  const waitForFunction = async (fn, options = {}, ...args) => {
    const { timeout = 30000, polling: every = 100 } = options;
    for (const end = Date.now() + timeout; ;) {
      const value = await evaluate(fn, ...args);
      if (value) return { jsonValue: async () => value };
      if (Date.now() > end) throw new TimeoutError(`waiting for ${String(fn).slice(0, 80)} failed: ${timeout} ms exceeded`);
      await sleep(typeof every === 'number' ? every : 100);
    }
  };
  const perform = (build) => build(driver.actions({ async: true })).perform();
  const touch = new input.Pointer('finger', input.Pointer.Type.TOUCH);
  const held = new Set();
  const page = {
    driver,
    on(event, fn) {
      if (!listeners[event]) return;  // requests and responses: the host reports them
      listeners[event].push(fn);
      if (!polling) polling = setInterval(() => { drainLog(); }, 500);
    },
    async setViewport({ width, height }) {
      // The window holds the page's viewport and whatever the browser draws around it.
      const window = driver.manage().window();
      await window.setRect({ x: 0, y: 0, width, height });
      const inner = await evaluate(() => [window.innerWidth, window.innerHeight]);
      if (inner[0] !== width || inner[1] !== height) {
        await window.setRect({ x: 0, y: 0, width: 2 * width - inner[0], height: 2 * height - inner[1] });
      }
    },
    goto: (url) => driver.get(url),
    evaluate,
    waitForFunction,
    waitForSelector: (selector, { timeout = 30000 } = {}) =>
      waitForFunction((s) => !!document.querySelector(s), { timeout, polling: 50 }, selector),
    $: async (selector) => ((await evaluate((s) => !!document.querySelector(s), selector)) ? {} : null),
    click: async (selector) => (await driver.findElement(By.css(selector))).click(),
    // WebKitWebDriver lets go of every key at the end of an action chain: a key held down
    // (Shift) is pressed again around each later key, in the same chain.
    keyboard: {
      down: (key) => { held.add(keyOf(key)); return perform((a) => a.keyDown(keyOf(key))); },
      up: (key) => { held.delete(keyOf(key)); return perform((a) => a.keyUp(keyOf(key))); },
      press: (key) => perform((a) => {
        for (const k of held) a = a.keyDown(k);
        a = a.keyDown(keyOf(key)).keyUp(keyOf(key));
        for (const k of held) a = a.keyUp(k);
        return a;
      }),
    },
    mouse: {
      click: (x, y) => perform((a) => a.move({ x: Math.round(x), y: Math.round(y), origin: input.Origin.VIEWPORT }).press().release()),
    },
    touchscreen: {
      tap: (x, y) => perform((a) => a.insert(touch, touch.move({ x: Math.round(x), y: Math.round(y), origin: input.Origin.VIEWPORT }),
                                             touch.press(), touch.release())),
    },
    screenshot: () => driver.takeScreenshot(),
    bringToFront: async () => {},
    // A minimised window, as WebKit hides a page: its own window has no tabs to put in front.
    hide: () => driver.manage().window().minimize(),
    show: () => driver.manage().window().setRect({ x: 0, y: 0 }),
    async close() {
      clearInterval(polling);
      await drainLog();
      await driver.quit().catch(() => {});
    },
  };
  return page;
}

async function launch({ noWebgl = false } = {}) {
  const port = await freePort();
  const driverProcess = spawn(driverPath, [`--port=${port}`, '--host=127.0.0.1'], { stdio: 'ignore' });
  await waitForPort(port, driverProcess);
  const server = `http://127.0.0.1:${port}`;
  const pages = new Set();
  // WebKitWebDriver keeps one session at a time: a new page ends any left open before it.
  const newPage = async () => {
    for (const page of pages) await page.close();
    pages.clear();
    const driver = await new Builder().usingServer(server).withCapabilities({
      browserName: 'MiniBrowser',
      'webkitgtk:browserOptions': { binary: browserPath, args: ['--automation', `--enable-webgl=${!noWebgl}`] },
    }).build();
    const page = makePage(driver);
    pages.add(page);
    return page;
  };
  return {
    process: () => driverProcess,
    async createBrowserContext() {
      const mine = new Set();
      return {
        newPage: async () => { const page = await newPage(); mine.add(page); return page; },
        close: async () => { for (const page of mine) { pages.delete(page); await page.close(); } },
      };
    },
    async close() {
      for (const page of pages) await page.close();
      driverProcess.kill();
    },
  };
}

module.exports = { launch, TimeoutError };
