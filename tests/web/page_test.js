// The demo's page in a real browser, VRK_ENGINE's (harness.js): Debian's Chromium, headless,
// WebGL on llvmpipe; Firefox, headless, WebGL on llvmpipe; WebKitGTK's MiniBrowser on the
// test's display. The page is served over HTTP on 127.0.0.1 by the test's own host (host.js).
//
// usage: node page_test.js PAGE_DIR OUT_DIR [CASE...]
//   PAGE_DIR  the built page (index.html, page.js, vrk.js, vrk.wasm, Data/)
//   OUT_DIR   where the render case leaves its frames (MS.rgba) and every case its figures
// Cases: question, run, answers, phone, no-webgl, data-failure, missing-texture, follow, render (all by
// default). Exit status 1 on any failure.
'use strict';
const fs = require('fs');
const path = require('path');
const { engine, sleep, serve, launch, openPage: openHarnessPage, hidePage, showPage, box, pageState, soundLately, songSync, holdKey,
        shownPicture, deadlineFigures, caughtUp, rendererCoreShare } = require('./harness');

const [pageDir, outDir, ...chosen] = process.argv.slice(2);
const figures = {};
let failures = 0;

let currentLog = null;  // the page under test's messages, shown when a check fails

// The timing checks' limits, each between the fault it guards and what a busy machine does by
// itself (one core kept busy by another process, or the rest of the suite beside the test). The
// figures finer than these (the sync to the frame, the song start to the millisecond, the
// pacing's share of deadlines) are printed by tools/bench/bench_sync_table.sh, not held here.
const limits = {
  // The question on screen after the load. Fault: it waits for the data (the host holds it 8 s
  // here): 8000 ms. Busy: 163 to 600 ms, 1.5 s more in a browser just launched.
  questionShownMs: 2500,
  // The song heard against its deadline. Fault: a song started off its deadline by a turn of
  // the page or more (on the click, ten seconds early; at the next gesture; a start that does
  // not skip the output's lag): a turn, 25 ms or more, to seconds. Busy: -20 to 24 ms in Firefox,
  // 52 once, outliers of -79 and 732 ms of no known cause.
  songStartMs: 250,
  // Picture minus song, one second after a disturbance, against before it. Fault: the song not
  // followed (a frozen page, an output taken away): as long as they last, 3000 to 5000 ms;
  // with the page's reading of its output clock taken out, the check went red in Chromium.
  // Busy: 30.6 ms in Firefox, 4.5 ms in Chromium at a load of 4.6.
  followMs: 250,
  // The song heard again after the output's return. Fault: the output never asked back (never
  // heard). Busy: up to 1282 ms in Firefox, 2676 ms in Chromium at a load of 4.6; on a machine
  // where Firefox barely keeps the pace, more than 8 s (its tap hears late while the page
  // catches up frames, 11.7 s of them once).
  heardAgainMs: 40000,
  // The burst's deadlines a frame waited for. Fault: frames that do not wait for their deadline
  // (the wait gone, or a rate other than 40): none of them. Busy: 84.9% in WebKitGTK.
  burstShareMet: 0.5,
  // The frames caught up with their deadlines after the song start or a hidden spell. Fault:
  // never (frames that do not run back to back, or a page that does not draw again). Idle, on
  // a machine where Chromium's llvmpipe draws the tunnel at 50 frames a second: 0.1 to 1.7 s
  // for the 90 to 158 frames a hidden spell owed (Chromium, Firefox), about 10 s for the 400
  // after the song start. With a core busy, never: the engines drew under the pace.
  catchUpMs: 30000,
  // Below this many frames drawn a second through the burst an engine is slower than the pace,
  // and the burst's deadlines say nothing of the waits (see cannotTell). With the waits taken
  // out, the engines that keep the pace draw faster than the pace.
  burstDrawnPerSecond: 39,
  // Picture minus song moved by ?audio-offset=600 against a start without it, against the 600
  // ms asked: the two starts' own spread. Fault: the offset ignored, 600 ms off. Busy: 21 and 46
  // ms off in Chromium with a core busy (300 asked); 42 and 41 in Firefox, 3 in WebKitGTK, up
  // to 22 in Chromium at a load of 3 to 6.
  offsetMs: 180,
  // Picture minus song moved by the output's latency grown mid-song (0.042 to 0.41 s in
  // Chromium), against the growth. Fault: the latency read once (368 ms off), or cut at 0.1 s as
  // it once was (310 ms). Busy (Chromium, a core busy): 18 and 6 ms off; idle, 7.
  latencyMs: 100,
};
// The song is heard when at least half of the tap's reports over this span are loud: a report
// comes every 23 ms, and a busy main thread takes them in bunches (7 in 800 ms once, against 8
// asked); a song that stops gives none loud.
const hearingMs = 2000;

function check(condition, what, detail = '') {
  console.log(`${condition ? 'ok  ' : 'FAIL'} ${what}${detail ? ': ' + detail : ''}`);
  if (!condition) {
    failures += 1;
    if (currentLog) for (const line of currentLog.console.splice(0)) console.log(`     page ${line}`);
  }
  return condition;
}

// A pacing check an engine slower than the pace cannot answer: its frames never get ahead of
// their deadlines, so none waits, as none would with the wait taken out. Said, with the rate
// measured, and not counted; the engines that draw faster still hold the check.
function cannotTell(what, why) {
  console.log(`skip ${what}: ${why}`);
}
// Frames drawn a second over a stretch of the frame log, by the page's clock.
function drawnPerSecond(frames, fromMs, toMs) {
  return frames.filter(([at]) => at >= fromMs && at < toMs).length / ((toMs - fromMs) / 1000);
}

async function openPage(browser, host, options) {
  const opened = await openHarnessPage(browser, host, options);
  currentLog = opened.log;
  return opened;
}

// No script error, and every request the page made was answered, but for those it must miss.
function noPageErrors(log, expectedFailures = [], expectedErrors = []) {
  const errors = log.errors.filter((error) => !expectedErrors.some((expected) => error.includes(expected)));
  check(errors.length === 0 && JSON.stringify(log.failedRequests) === JSON.stringify(expectedFailures),
        'no page errors, no request refused', [...errors, ...log.failedRequests].join('; '));
}

// The picture fills the screen (the browser's whole viewport, in fullscreen) at 4:3: as high as
// the screen on a wide one, as wide on a narrow one.
function fillsAt43({ canvas, screen }) {
  if (!canvas) return false;
  const fullHeight = Math.abs(canvas.shownHeight - screen.height) <= 1 && Math.abs(canvas.shownWidth - screen.height * 4 / 3) <= 1;
  const fullWidth = Math.abs(canvas.shownWidth - screen.width) <= 1 && Math.abs(canvas.shownHeight - screen.width * 3 / 4) <= 1;
  return screen.width * 3 >= screen.height * 4 ? fullHeight : fullWidth;
}

// The song heard at its deadline, at the output, within limits.songStartMs either way.
async function checkSongOnTime(page, what) {
  const sync = await songSync(page).catch(() => null);
  check(sync && sync.direct === 0 && sync.lateMs !== null && Math.abs(sync.lateMs) <= limits.songStartMs,
        `${what}: the song is heard within ${limits.songStartMs} ms of its deadline`,
        sync ? `${sync.lateMs} ms (started ${sync.playCallLateMs} ms after it, ${sync.offsetMs} ms into the song` +
               `${sync.beforeServer ? `, the sound server ${sync.serverLatencyMs} ms behind the tap` : ''})` : 'never heard');
  // Asking Firefox on Linux how late its output is can hang the tab for good (page.js).
  if (sync && sync.beforeServer) check(sync.pageAsked === 0, `${what}: the page never asks Firefox on Linux how late its output is`, `${sync.pageAsked} times`);
  return sync;
}

// How a run ended: its status, the page's words, no fullscreen, and the song gone quiet.
async function checkEnded(page, what, status, words) {
  await page.waitForFunction(() => Module.vrkPage.exitStatus !== null, { timeout: 10000 }).catch(() => {});
  // Leaving fullscreen is the browser's to finish: WebKit animates it over a few tenths.
  await page.waitForFunction(() => !document.fullscreenElement, { timeout: 2000 }).catch(() => {});
  const state = await pageState(page);
  check(state.exitStatus === status && words.test(state.status) && !state.fullscreen && !state.filled,
        `${what}: the demo ends with status ${status}, out of fullscreen, and says why`,
        JSON.stringify({ exit: state.exitStatus, status: state.status, fullscreen: state.fullscreen }));
  // A page that never opened its sound output has no song to wait for.
  if (await page.evaluate(() => window.__vrkTap.contexts.length)) await sleep(1600);
  const after = await soundLately(page, 1000);
  // A stopped output is silent too.
  check(!after.running || (after.reports >= 20 && after.loud === 0), `${what}: the song stops with it`, JSON.stringify(after));
}

// The start question, as the desktop asks it, shown within a second of the page's load and
// before any of the data, which a slow host sends here 8 s late. Yes goes fullscreen at once,
// inside the click (a browser honours a request only for a few seconds after a gesture), the
// page shows the data coming meanwhile, and the demo opens in fullscreen once it is in.
async function questionCase(browser, host) {
  // A viewer's browser is already running. One just launched spends its first seconds on its
  // own start-up, and a page opened meanwhile can wait 1.5 s behind that before it runs.
  await sleep(3000);
  const { page, context, log } = await openPage(browser, host, { holdDataMs: 8000 });
  const question = await box(page);
  check(question.caption === 'Start FullScreen?', 'the question\'s caption', question.caption);
  check(question.text === 'Would you like to run in fullscreen mode?', 'the question\'s text', question.text);
  check(JSON.stringify(question.buttons) === '["Yes","No"]', 'the question\'s buttons', question.buttons.join(' '));
  const shownAt = (await pageState(page)).boxShownAt[0];
  figures.questionShownMs = Math.round(shownAt);
  check(shownAt < limits.questionShownMs, `the question is on screen within ${limits.questionShownMs} ms of the load`,
        `${Math.round(shownAt)} ms after navigation`);
  const dataIn = await page.evaluate(() => performance.getEntriesByType('resource')
    .filter((entry) => new URL(entry.name).pathname.includes('/Data/')).map((entry) => entry.responseEnd));
  check(dataIn.length === 0, 'the question waits for none of the data', `${dataIn.length} files in`);
  // Yes: the browser's fullscreen at once, while the data is still on its way.
  await page.click('.box button:nth-child(1)');
  await page.waitForFunction(() => !!document.fullscreenElement, { timeout: 2000, polling: 20 }).catch(() => {});
  let state = await pageState(page);
  check(state.fullscreen && !state.canvas && /Loading the demo's data/.test(state.notice),
        'Yes goes fullscreen within its click and shows the data coming', JSON.stringify({ fullscreen: state.fullscreen, notice: state.notice }));
  // Then the demo's own window, the 640x480 picture filling the screen's height at 4:3.
  await page.waitForFunction(() => document.querySelector('#stage canvas:not([hidden])'), { timeout: 30000, polling: 20 }).catch(() => {});
  await sleep(1000);
  state = await pageState(page);
  check(!(await page.$('.box')) && state.exitStatus === null && state.fullscreen && state.canvas &&
        state.canvas.width === 640 && state.canvas.height === 480 && fillsAt43(state) && state.notice === '',
        'after 8 s of data the demo runs fullscreen, the 640x480 picture filling the screen at 4:3, no box', JSON.stringify(state));
  noPageErrors(log);
  await context.close();
}

// No: a 640x480 canvas; the song from about ten seconds on, still after F1 twice; the picture
// moves; the frame log over the particle burst; a hidden page; ESC ends the demo and the song.
async function runCase(browser, host) {
  const { page, context, log } = await openPage(browser, host);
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

  // The song: nothing before ten seconds, then the song, at its deadline.
  const sync = await checkSongOnTime(page, 'No by a click');
  check(sync && sync.direct === 0, 'the song went through the tap', JSON.stringify(sync));
  if (sync) Object.assign(figures, { songStartLateMs: sync.lateMs, songPlayCallLateMs: sync.playCallLateMs, songStartOffsetMs: sync.offsetMs });
  // Ten seconds after the set-up, which follows the answer and the window's appearance.
  const heardAfter = sync ? (sync.firstLoud - answeredAt) / 1000 : 0, heardAfterShown = sync ? (sync.firstLoud - shownAt) / 1000 : 0;
  figures.setUpMs = Math.round(shownAt - answeredAt);
  // The fault: the wait left out (the song at the answer) or counted twice (20 s).
  check(heardAfter > 9.9 && heardAfterShown > 9.5 && heardAfterShown < 11.5,
        'the song is heard about ten seconds after the answer',
        `${heardAfter.toFixed(2)} s after it, ${heardAfterShown.toFixed(2)} s after the window appeared`);
  // Only the render mode reads its pictures back: the browser need not keep each frame.
  const kept = await page.evaluate(() => document.querySelector('#stage canvas:not([hidden])').getContext('webgl').getContextAttributes().preserveDrawingBuffer);
  check(kept === false, 'the demo does not ask the browser to keep its drawing buffer', String(kept));
  // The picture as the browser shows it, once the frames wait for their deadlines: four
  // screenshots half a second apart, each another picture. A frame is cleared and then waits
  // before it is drawn; a browser handed its turn in between would show an empty picture, the
  // same each time.
  const songCaughtUp = await caughtUp(page, limits.catchUpMs);
  const pictures = [await shownPicture(page)];
  for (let i = 0; i < 3; ++i) {
    await sleep(500);
    pictures.push(await shownPicture(page));
  }
  const changes = pictures.filter((picture, i) => i > 0 && picture !== pictures[i - 1]).length;
  check(changes === 3, 'the picture moves, half a second after half a second', `${changes} of 3 screenshots another picture`);

  // Another tab in front hides the page, a minimised window: nothing is drawn meanwhile and
  // the song plays on. Back in front, every deadline owed gets its frame, drawn back to back
  // without waiting, until the frames are ahead of their deadlines again and wait for them.
  // Done early, among the lyrics and the tunnel, where a slow renderer still draws faster than
  // the pace: later in the timeline llvmpipe in Chromium draws no more than 40 frames a second
  // here, and frames owed there are never paid. Before F1, whose new window takes the pace
  // afresh.
  const other = await hidePage(page, context);
  await page.waitForFunction(() => document.hidden, { timeout: 5000 }).catch(() => {});
  await sleep(300);  // the frame under way as the page was hidden
  // Where the log stands as the page is hidden: its length and the last frame that waited.
  const [hiddenFrom, waitedBefore, hiddenAt] = await page.evaluate(() => {
    const f = Module.vrkPage.frames;
    let i = f.length - 1;
    while (i >= 0 && !f[i][1]) --i;
    return [f.length, i, f.length ? f[f.length - 1][0] : 0];
  });
  const hiddenCpu = await rendererCoreShare(browser, 1500);
  figures.hiddenCoreShare = { page: Number(hiddenCpu.main.toFixed(3)), sound: Number(hiddenCpu.sound.toFixed(3)) };
  const whileHidden = { hidden: await page.evaluate(() => document.hidden), frames: (await pageState(page)).frames - hiddenFrom,
                        sound: await soundLately(page, hearingMs) };
  check(whileHidden.hidden && whileHidden.frames === 0 && whileHidden.sound.reports >= 10 &&
        whileHidden.sound.loud * 2 >= whileHidden.sound.reports,
        'a hidden page draws nothing, and the song plays on', JSON.stringify(whileHidden));
  // Its own code does not spin a core meanwhile (a loose bound: tools/bench/bench_page.sh measures it).
  // The main thread's share holds the browser's own work for the song playing on: Firefox's
  // came to 3.7 to 6.6% on a slower machine, where a spinning wait would take most of a core.
  check(hiddenCpu.main <= 0.1, 'a hidden page takes at most 10% of a core', `${(hiddenCpu.main * 100).toFixed(1)}% over 1.5 s, ` +
        `and the browser's sound threads ${(hiddenCpu.sound * 100).toFixed(1)}%`);
  await showPage(page, other);
  const returnedAt = await page.evaluate(() => performance.now());
  // Caught up when ten frames in a row wait for their deadlines. The frames owed are drawn
  // faster than the browser's GPU process renders them, and its backlog holds the page up
  // for a few tenths of a second at a time, the longer the more loaded the machine.
  const settledAt = !songCaughtUp ? -1 : await page.waitForFunction((from) => {
    const f = Module.vrkPage.frames;
    for (let i = from, run = 0; i < f.length; ++i) {
      run = f[i][1] ? run + 1 : 0;
      if (run === 10) return i - 9;
    }
    return false;
  }, { timeout: limits.catchUpMs, polling: 100 }, hiddenFrom).then((handle) => handle.jsonValue()).catch(() => -1);
  const back = await page.evaluate((from, to, returnedAt) => {
    const f = Module.vrkPage.frames;
    return { hidden: document.hidden, targetBefore: from >= 0 ? f[from][1] : 0,
             targetAfter: to >= 0 ? f[to][1] : 0, catchUpMs: to >= 0 ? Math.round(f[to][2] - returnedAt) : null };
  }, waitedBefore, settledAt, returnedAt);
  // Deadlines are 25 ms apart and never re-based: between two frames that waited, one frame
  // per deadline, none skipped.
  const owed = (back.targetAfter - back.targetBefore) / 25;
  figures.catchUp = { deadlines: owed, frames: settledAt - waitedBefore, ms: back.catchUpMs };
  // Not caught up: a page that drew again slower than the pace plus what was owed, spread over
  // the wait, could not have been (this machine's llvmpipe slows to 26 frames a second at times),
  // one that drew faster or not at all is at fault.
  let payable = true;
  if (songCaughtUp && settledAt < 0) {
    const log = await page.evaluate(() => Module.vrkPage.frames);
    const rate = drawnPerSecond(log, returnedAt, returnedAt + limits.catchUpMs);
    const owedAtReturn = (returnedAt - hiddenAt) / 25;
    figures.catchUp.drawnPerSecond = Number(rate.toFixed(1));
    check(rate >= 20, 'back in front, the page draws again', `${rate.toFixed(1)} frames a second`);
    payable = rate < 20 || rate >= 40 + owedAtReturn / (limits.catchUpMs / 1000);
    if (!payable) {
      cannotTell('the frames owed while hidden are caught up', `back in front this engine drew ${rate.toFixed(1)} frames a ` +
                 `second, too few to pay ${Math.round(owedAtReturn)} frames owed within ${limits.catchUpMs} ms`);
    }
  }
  if (songCaughtUp && payable) {
    check(!back.hidden && settledAt >= 0, 'back in front, the frames catch up and wait for their deadlines again',
          JSON.stringify(figures.catchUp));
    // A second or more was owed: a deadline taken afresh at the return owes none.
    check(waitedBefore >= 0 && owed >= 40 && settledAt - waitedBefore === owed,
          'every deadline owed while hidden gets its frame', JSON.stringify(figures.catchUp));
  } else if (!songCaughtUp) {
    const log = await page.evaluate(() => Module.vrkPage.frames);
    const rate = drawnPerSecond(log, log[0][0], hiddenAt);
    figures.catchUp.drawnPerSecond = Number(rate.toFixed(1));
    cannotTell('the frames owed while hidden are caught up', `the frames after the song start never caught up within ` +
               `${limits.catchUpMs} ms: ${rate.toFixed(1)} drawn a second until the page was hidden, 40 a second owed`);
  }

  // F1 twice: fullscreen and back, the song going on throughout. F1 to F12 are the demo's: a
  // listener after the page's sees their defaults (the browser's help, ...) held back.
  await page.evaluate(() => {
    window.vrkTestFunctionKeys = [];
    window.addEventListener('keydown', (event) => {
      if (/^F\d+$/.test(event.key)) window.vrkTestFunctionKeys.push([event.key, event.defaultPrevented]);
    });
  });
  await holdKey(page, 'F1');
  await page.waitForFunction(() => !!document.fullscreenElement && document.querySelector('#stage canvas:not([hidden])'), { timeout: 5000 }).catch(() => {});
  state = await pageState(page);
  check(state.fullscreen && state.canvas && state.canvas.width === 640, 'F1 shows the 640x480 picture fullscreen',
        JSON.stringify(state.canvas));
  // A wide screen (1000x600 here): the picture fills its height at 4:3.
  check(fillsAt43(state),
        'fullscreen scales the picture to fill at 4:3', JSON.stringify(state.canvas));
  await sleep(1000);
  await holdKey(page, 'F1');
  await page.waitForFunction(() => !document.fullscreenElement && document.querySelector('#stage canvas:not([hidden])'), { timeout: 5000 }).catch(() => {});
  state = await pageState(page);
  check(!state.fullscreen && state.canvas && state.canvas.shownWidth === 640, 'a second F1 returns to the window', JSON.stringify(state.canvas));
  await sleep(1000);
  const afterF1 = await soundLately(page, hearingMs);
  check(afterF1.reports >= 8 && afterF1.loud * 2 >= afterF1.reports, 'the song is still heard after F1 twice', JSON.stringify(afterF1));
  await holdKey(page, 'F12');
  const functionKeys = await page.evaluate(() => window.vrkTestFunctionKeys);
  check(['F1', 'F12'].every((key) => functionKeys.some(([seen]) => seen === key)) && functionKeys.every(([, held]) => held),
        'F1 to F12 keep the browser\'s own actions away', JSON.stringify(functionKeys));

  // Fullscreen once more, left the browser's way: its ESC, which a browser may pass on to the
  // page too but keeps for itself, then its leave (which a driver's key does not always make):
  // the demo goes on in its window.
  await holdKey(page, 'F1');
  await page.waitForFunction(() => !!document.fullscreenElement, { timeout: 5000 }).catch(() => {});
  await page.keyboard.down('Escape');
  await page.evaluate(() => document.fullscreenElement && document.exitFullscreen());
  await page.waitForFunction(() => !document.fullscreenElement, { timeout: 5000 }).catch(() => {});
  await page.keyboard.up('Escape');
  await page.waitForFunction(() => !document.fullscreenElement && document.querySelector('#stage canvas:not([hidden])'), { timeout: 5000 }).catch(() => {});
  await sleep(500);
  const framesBefore = (await pageState(page)).frames;
  await sleep(500);
  state = await pageState(page);
  check(!state.fullscreen && state.canvas && state.canvas.shownWidth === 640 && state.frames > framesBefore && state.exitStatus === null,
        'ESC in fullscreen leaves it the browser\'s way, and the demo goes on in the window', JSON.stringify(state));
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
  figures.burst.drawnPerSecond = Number(drawnPerSecond(frames, songStart + 23000, songStart + 43000).toFixed(1));
  const paced = `the page keeps 40 frames per second through the burst: at least ${limits.burstShareMet * 100}% of its deadlines met`;
  if (figures.burst.drawnPerSecond >= limits.burstDrawnPerSecond) {
    check(figures.burst.share >= limits.burstShareMet, paced,
          `${(figures.burst.share * 100).toFixed(1)}% (${figures.burst.met} of ${figures.burst.counted})`);
  } else {
    cannotTell(paced, `this engine drew ${figures.burst.drawnPerSecond} frames a second through it, slower than the pace ` +
               `(${(figures.burst.share * 100).toFixed(1)}% of the deadlines met)`);
  }
  // Waiting is a browser timer, not a spin: the waits keep the page busy for at most 5% of a core.
  check(figures.burst.waitsCoreShare <= 0.05, 'the frames\' waits take at most 5% of a core',
        `${(figures.burst.waitsCoreShare * 100).toFixed(2)}%`);

  // One press, one action: a tap of F1 between two frames switches once, and F1 held with the
  // keyboard's auto-repeat switches no more than once.
  const windowNumber = () => page.evaluate(() => {
    const canvas = document.querySelector('#stage canvas:not([hidden])');
    return canvas ? Number(canvas.id.split('-').pop()) : 0;
  });
  const tapFrom = await windowNumber();
  await page.keyboard.press('F1');
  await sleep(1500);
  const tapped = await windowNumber();
  check(tapped === tapFrom + 1 && (await pageState(page)).fullscreen, 'a tap of F1 between two frames switches once',
        `${tapped - tapFrom} switches`);
  await page.keyboard.down('F1');
  for (let i = 0; i < 20; ++i) {
    await sleep(50);
    await page.keyboard.down('F1');  // the keyboard's auto-repeat
  }
  await page.keyboard.up('F1');
  await sleep(1500);
  const held = await windowNumber();
  check(held === tapped + 1 && !(await pageState(page)).fullscreen, 'F1 held with its auto-repeat switches once',
        `${held - tapped} switches`);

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

// Breaks the page's WebGL on demand, as a driver fault would: a draw call throws.
const breakableGl = () => {
  for (const name of ['drawArrays', 'drawElements']) {
    const draw = WebGLRenderingContext.prototype[name];
    WebGLRenderingContext.prototype[name] = function (...args) {
      if (window.vrkTestBreakGl) throw new Error('the test broke WebGL');
      return draw.apply(this, args);
    };
  }
};

// The question answered by keys, as a desktop box takes them: Tab and Shift+Tab move between
// the buttons and Enter answers the one focused; Space answers too; Escape answers No, and as
// it is no gesture that lets a browser's sound out, the page asks for one and the song starts
// at the timeline's place. Each run then ends its own way: a crash, a GPU reset, ESC.
async function answersCase(browser, host) {
  const answers = [
    { name: 'Tab then Enter', keys: ['Enter'], fullscreen: false, end: 'crash' },
    { name: 'Space', keys: [' '], fullscreen: true, end: 'lost' },
    { name: 'Escape', keys: ['Escape'], fullscreen: false, gesture: true, end: 'escape' },
  ];
  for (const answer of answers) {
    const { page, context, log } = await openPage(browser, host, { beforeLoad: breakableGl });
    // The driver's own look into the page counts as a gesture of the viewer's: where the
    // answer must be the viewer's first act, the question is given its second to show instead.
    const question = answer.gesture ? await sleep(2000) : await box(page);
    if (answer.name === 'Tab then Enter') {
      const focus = [question.focused];
      for (const key of ['Tab', 'Tab', 'ArrowLeft']) {
        if (key === 'ArrowLeft') await page.keyboard.down('Shift');
        await page.keyboard.press(key === 'ArrowLeft' ? 'Tab' : key);
        if (key === 'ArrowLeft') await page.keyboard.up('Shift');
        focus.push((await box(page)).focused);
      }
      // Tab, Tab, Shift+Tab: No has the focus for the Enter that follows.
      check(JSON.stringify(focus) === '["Yes","No","Yes","No"]', 'Tab and Shift+Tab move between the buttons', focus.join(' '));
    }
    for (const key of answer.keys) await page.keyboard.press(key);
    await page.waitForSelector('#stage canvas:not([hidden])', { timeout: 20000, polling: 20 }).catch(() => {});
    let state = await pageState(page);
    check(state.canvas && state.fullscreen === answer.fullscreen && !(await page.$('.box')),
          `${answer.name} answers ${answer.fullscreen ? 'Yes' : 'No'}`, JSON.stringify({ fullscreen: state.fullscreen }));
    if (answer.gesture) {
      await page.waitForFunction(() => Module.vrkPage.frames.length > 0, { timeout: 20000 }).catch(() => {});
      await sleep(300);
      state = await pageState(page);
      check(state.notice === 'Click or press a key for sound', `${answer.name}: the page asks for a gesture for sound`, state.notice);
      await sleep(1500);
      await page.mouse.click(500, 300);
    }
    const sync = await checkSongOnTime(page, answer.name);
    figures.answers = { ...figures.answers, [answer.name]: sync && sync.lateMs };
    if (answer.gesture) {
      check(sync && sync.offsetMs > 1500, `${answer.name}: the song starts where the timeline is`, `${sync && sync.offsetMs} ms in`);
      check((await pageState(page)).notice === '', `${answer.name}: the request for a gesture goes with the sound`);
    }
    await sleep(1000);
    if (answer.end === 'crash') {
      await page.evaluate(() => { window.vrkTestBreakGl = true; });
      await checkEnded(page, 'a crash', -1, /stopped because of an error/);
      noPageErrors(log, [], ['the test broke WebGL']);
    } else if (answer.end === 'lost') {
      await page.evaluate(() => document.querySelector('#stage canvas:not([hidden])').getContext('webgl')
        .getExtension('WEBGL_lose_context').loseContext());
      await checkEnded(page, 'a lost WebGL context', 1, /WebGL context was lost/);
      noPageErrors(log);
    } else {
      await holdKey(page, 'Escape');
      await checkEnded(page, 'ESC', 0, /has ended/);
      noPageErrors(log);
    }
    await context.close();
  }
}

// Two taps 120 ms apart, each stamped when it is made, as a touch screen stamps them whatever
// the page's thread is doing: Chromium's protocol waits until the page has handled each event,
// and a busy frame put 559 ms between the two as the page saw them. Other drivers tap as they
// can.
async function doubleTap(page, x, y) {
  if (engine !== 'chromium') {
    await page.touchscreen.tap(x, y);
    await sleep(120);
    await page.touchscreen.tap(x, y);
    return;
  }
  const cdp = await page.createCDPSession();
  const first = Date.now() / 1000;
  for (const at of [first, first + 0.12]) {
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y }], timestamp: at });
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [], timestamp: at + 0.01 });
    await sleep(Math.max(0, (at + 0.12) * 1000 - Date.now()));
  }
  await cdp.detach();
}

// A phone, upright: 390x844 at three device pixels a pixel, touch only, and no fullscreen for
// a page's parts (as on an iPhone). The question and the whole 4:3 picture fit the screen; Yes
// by a tap fills the browser's window, no box; a double tap does what F1 does, and so do the
// controls a touch shows, which fade when left alone: ⛶ as F1, ✕ as ESC.
async function phoneCase(browser, host) {
  const viewport = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
  const noElementFullscreen = () => {
    delete Element.prototype.requestFullscreen;
    Object.defineProperty(Document.prototype, 'fullscreenEnabled', { get: () => false });
  };
  const touchLog = () => {
    window.vrkTestTouches = [];
    document.addEventListener('pointerdown', (event) => window.vrkTestTouches.push(event.timeStamp), true);
  };
  const { page, context, log } = await openPage(browser, host, { viewport, beforeLoad: [noElementFullscreen, touchLog] });
  await box(page);
  const inside = (r) => r && r.left >= 0 && r.top >= 0 && r.right <= viewport.width && r.bottom <= viewport.height;
  const rects = await page.evaluate(() => ['.box', '#stage'].map((what) => JSON.parse(JSON.stringify(document.querySelector(what).getBoundingClientRect()))));
  check(inside(rects[0]) && inside(rects[1]), 'the question and the picture\'s place fit a phone\'s screen', JSON.stringify(rects));
  const yes = await page.evaluate(() => { const r = document.querySelector('.box button').getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; });
  await page.touchscreen.tap(...yes);
  await page.waitForSelector('#stage canvas:not([hidden])', { timeout: 20000, polling: 20 }).catch(() => {});
  await sleep(500);
  let state = await pageState(page);
  check(state.filled && !(await page.$('.box')) && state.canvas && inside(state.canvas) &&
        Math.abs(state.canvas.shownWidth - 390) <= 1 && Math.abs(state.canvas.shownWidth * 3 - state.canvas.shownHeight * 4) <= 4,
        'Yes by a tap fills the browser\'s window with the whole picture at 4:3, no box', JSON.stringify(state));
  await checkSongOnTime(page, 'Yes by a tap');
  // The frames owed since the set-up are drawn back to back after the song start, and a touch
  // waits its turn meanwhile: the double tap comes once the frames wait for their deadlines.
  await page.waitForFunction(() => { const f = Module.vrkPage.frames; return f.length > 10 && f.slice(-10).every((frame) => frame[1]); },
                             { timeout: 30000, polling: 100 }).catch(() => {});
  await sleep(2000);  // and once the browser's drawing has caught up with them
  // Upright, the picture is as wide as the screen in its window too.
  const tap = async () => page.touchscreen.tap(195, 300);
  await doubleTap(page, 195, 300);
  await page.waitForFunction(() => !document.getElementById('stage').classList.contains('filled'), { timeout: 5000 }).catch(() => {});
  await sleep(500);
  state = await pageState(page);
  const gap = await page.evaluate(() => { const t = window.vrkTestTouches; return Math.round(t[t.length - 1] - t[t.length - 2]); });
  check(!state.filled && state.canvas && inside(state.canvas) && Math.abs(state.canvas.shownWidth - 390) <= 1,
        'a double tap goes to the window, the whole picture still on the screen',
        `the taps ${gap} ms apart as the page saw them; ${JSON.stringify(state.canvas)}`);
  const frames = state.frames;
  await sleep(500);
  check((await pageState(page)).frames > frames && (await pageState(page)).exitStatus === null, 'the demo goes on in its window');
  // A touch shows the controls. Left alone they fade, not before 3 s after it by the page's
  // clock (its timers run late on a busy machine), and the next touch brings them back; the
  // first does what F1 does, the end button what ESC does.
  const control = (which) => page.evaluate((which) => {
    const b = document.querySelector(`#controls button:${which}-child`);
    const r = b.getBoundingClientRect();
    const touches = window.vrkTestTouches;
    return { at: [r.x + r.width / 2, r.y + r.height / 2], shown: getComputedStyle(b.parentElement).opacity, label: b.getAttribute('aria-label'),
             sinceTouch: Math.round(performance.now() - touches[touches.length - 1]) };
  }, which);
  // They fade 3 s after the last touch by the page's clock, and on a busy machine the test's own
  // steps take seconds: a tap as they fade reaches the picture, and the demo goes on. With less
  // than 1.5 s left, a touch of the picture shows them again just before, in the same queue of
  // input, and the control still gets one press. BEFORE runs just before the control's tap.
  const pressControl = async (shown, before = async () => {}) => {
    if (shown.sinceTouch > 1500) {
      console.log(`note ${shown.sinceTouch} ms after the last touch: the picture is touched again before "${shown.label}"`);
      await tap();
    }
    await before();
    await page.touchscreen.tap(...shown.at);
  };
  await tap();
  await sleep(600);
  const shown = await control('first');
  check(shown.shown === '1', 'a touch shows the controls', JSON.stringify(shown));
  const fadedAfter = await page.waitForFunction(() => getComputedStyle(document.getElementById('controls')).opacity === '0',
                                                { timeout: 15000, polling: 50 })
    .then(() => page.evaluate(() => Math.round(performance.now() - window.vrkTestTouches[window.vrkTestTouches.length - 1])), () => null);
  check(fadedAfter !== null && fadedAfter >= 3000, 'left alone, the controls fade after 3 s',
        fadedAfter === null ? 'still there 15 s later' : `gone ${fadedAfter} ms after the touch`);
  await tap();
  await sleep(600);
  const full = await control('first');
  check(full.shown === '1' && /Full screen/.test(full.label), 'the next touch brings them back', JSON.stringify(full));
  const wasFilled = (await pageState(page)).filled;
  await pressControl(full);
  // The demo's window is opened anew in the other mode: the check waits for it too.
  await page.waitForFunction((was) => document.getElementById('stage').classList.contains('filled') !== was &&
                             document.querySelector('#stage canvas:not([hidden])'), { timeout: 5000 }, wasFilled).catch(() => {});
  state = await pageState(page);
  check(state.filled !== wasFilled && state.canvas && state.exitStatus === null, 'the full screen control does what F1 does',
        JSON.stringify({ wasFilled, ...state }));
  // A control's own touch shows them anew: no touch of the picture (a double tap's half) is needed.
  await sleep(500);
  const end = await control('last');
  check(end.shown === '1' && /End/.test(end.label), 'the controls stay shown after one of them is touched', JSON.stringify(end));
  // The page busy for 0.8 s as the touch comes down: the lift reaches it past the browser's long
  // press (half a second), after which Firefox sends no click. End still ends it.
  await pressControl(end, () => page.evaluate(() => document.addEventListener('pointerdown', () => {
    const until = performance.now() + 800;
    while (performance.now() < until);
  }, { capture: true, once: true })));
  await checkEnded(page, 'the end control', 0, /has ended/);
  noPageErrors(log);
  await context.close();
}

// A start that fails after No: the desktop's ERROR box with its text first, then after OK the
// page's failure with the reason in the viewer's words.
async function failedStart(browser, host, options, what, boxText, words) {
  const { page, context, log } = await openPage(browser, host, options);
  await box(page);
  await page.click('.box button:nth-child(2)');
  const failed = await box(page, 10000).catch(() => null);
  check(failed && failed.caption === 'ERROR' && failed.text === boxText, `${what}: the desktop's box comes first`,
        JSON.stringify(failed));
  if (failed) await page.click('.box button');
  await checkEnded(page, what, 1, words);
  noPageErrors(log);
  await context.close();
}

// Without WebGL (the browser's own switch): the desktop's box, then a failure that names WebGL
// and the browser's acceleration. Shaders the browser's WebGL cannot build: a failure with the
// driver's words, not a black picture with the song playing.
async function noWebglCase(host) {
  const browser = await launch({ noWebgl: true });
  try {
    await failedStart(browser, host, {}, 'without WebGL', 'Can\'t create a GL rendering context.',
                      /no WebGL.*hardware.*acceleration/);
  } finally {
    await browser.close();
  }
}

async function shaderCase(browser, host) {
  const brokenShaders = () => {
    const source = WebGLRenderingContext.prototype.shaderSource;
    WebGLRenderingContext.prototype.shaderSource = function (shader, text) { return source.call(this, shader, text + '\nnot glsl'); };
  };
  await failedStart(browser, host, { beforeLoad: brokenShaders }, 'shaders that do not compile',
                    'Can\'t activate the GL rendering context.', /could not build the demo's shaders.*shader does not compile/);
}

// A host that fails a file (its connection cut, or an HTTP error: every status but 404 and 410
// takes the same way), and one that stops sending (before its answer, or halfway through the
// file): a message that names the file (and the host's status), the page's failure, and no box
// or black page left waiting. Neither a file gone (410, as a missing one) nor one that comes in
// pieces for longer than the stall limit (which counts from the last byte) is a failure: the
// data is in, the question still waits.
async function dataFailureCase(browser, host) {
  const stallAt1500ms = () => { window.vrkDataStallMs = 1500; };
  // what | the host | the page's words (null: no failure) | the files' sizes then in the page (-1: none)
  const cases = [['a failed fetch', { dataFails: '/Data/Kalo4.bmp' }, /Data\/Kalo4\.bmp could not be loaded/],
                 ['a refused fetch', { dataStatus: ['/Data/Kalo4.bmp', 403] }, /Data\/Kalo4\.bmp could not be loaded \(the host answered 403/],
                 ['a stalled fetch', { dataHeld: '/Data/Particle.bmp', beforeLoad: stallAt1500ms }, /Data\/Particle\.bmp could not be loaded/],
                 ['a fetch stalled mid-file', { dataStops: '/Data/Particle.bmp', beforeLoad: stallAt1500ms },
                  /Data\/Particle\.bmp could not be loaded \(nothing arrived for 1\.5 s\)/],
                 ['a file gone (410) and one a piece every 0.6 s',
                  { dataStatus: ['/Data/Zorbel_quant_ivemaxo.mp3', 410], dataDrip: '/Data/Particle.bmp', beforeLoad: stallAt1500ms }, null,
                  { '/Data/Zorbel_quant_ivemaxo.mp3': -1, '/Data/Particle.bmp': fs.statSync(path.join(pageDir, 'Data', 'Particle.bmp')).size }]];
  for (const [what, options, words, sizes] of cases) {
    const { page, context, log } = await openPage(browser, host, options);
    const expectedFailures = options.dataStatus ? [`${options.dataStatus[1]} ${options.dataStatus[0]}`] : [];
    if (!words) {
      await box(page).catch(() => {});
      const loaded = await page.evaluate((names) => Module.vrkPage.dataPending.then(
        () => Object.fromEntries(names.map((name) => [name, Module.FS.analyzePath(name).exists ? Module.FS.stat(name).size : -1])),
        (error) => error.message), Object.keys(sizes));
      const state = await pageState(page);
      check(JSON.stringify(loaded) === JSON.stringify(sizes) && state.exitStatus === null && (await page.$('.box')),
            `${what}: the data is in, the question still waits`, JSON.stringify({ loaded, exit: state.exitStatus, status: state.status }));
      noPageErrors(log, expectedFailures);
      await context.close();
      continue;
    }
    // A failure may come before the answer; a stall comes after it here.
    if (options.dataHeld) {
      await box(page);
      await page.click('.box button:nth-child(2)');
    }
    await checkEnded(page, what, 1, words);
    await sleep(500);
    const state = await pageState(page);
    check(!(await page.$('.box')) && !state.canvas, `${what}: no box and no window are left`, JSON.stringify(state));
    noPageErrors(log, expectedFailures);
    await context.close();
  }
}

// A host without Data/kina.bmp: the loader's complaint and "Initialization failed." under the
// caption ERROR, and after OK the demo ends as a start that failed (status 1, no abort, no page error).
async function missingTextureCase(browser, host) {
  const { page, context, log } = await openPage(browser, host, { dataMissing: '/Data/kina.bmp' });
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
  check(state.exitStatus === 1 && state.canvas === null && /could not run/.test(state.status),
        'the demo then ends without a crash, as a start that failed', JSON.stringify({ exit: state.exitStatus, status: state.status }));
  noPageErrors(log, ['404 /Data/kina.bmp']);  // the host's answer for the missing file, and no other
  await context.close();
}

// The picture against the song heard, frame by frame: the page's frame log (?frame-log: the
// time each frame was presented and its song time) against the tap's reports of which of the
// song's samples reached the output then (a coded song: tap.js). Frames the tap has not heard
// for 50 ms before are left out (a held output hears nothing).
async function pictureAgainstSong(page) {
  const { log, blocks, rate } = await page.evaluate(() => ({
    log: new TextDecoder().decode(Module.FS.readFile('/frame.log')),
    blocks: window.__vrkTap.blocks.filter((block) => block[2] > 0),
    rate: Module.vrkPage.sound.song ? [...Module.vrkPage.sound.buffers.values()][0].sampleRate : 44100,
  }));
  blocks.sort((a, b) => a[0] - b[0]);
  const frames = log.trim().split('\n').map((line) => line.split(' ').map(Number)).map(([ns, songMs]) => [ns / 1e6, songMs]);
  const apart = [];
  let next = 0;
  for (const [at, songMs] of frames) {
    while (next + 1 < blocks.length && blocks[next + 1][0] <= at) ++next;
    const block = blocks[next];
    if (!block || block[0] > at || at - block[0] > 50) continue;
    apart.push([at, songMs - (block[2] * 8388608 / rate * 1000 + (at - block[0]))]);
  }
  return { frames, apart };
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length ? sorted[sorted.length >> 1] : null;
};
// Picture minus song over a stretch of the page's clock: the median and the range, in ms.
function apartOver(apart, from, to) {
  const values = apart.filter(([at]) => at >= from && at < to).map(([, ms]) => ms);
  return { ms: median(values), low: Math.min(...values), high: Math.max(...values), frames: values.length };
}

// The song is the clock while it is heard: the page's main thread held 5 s (the debugger's
// pause, where the driver has one; a script that runs that long elsewhere), the page frozen
// 5 s in the background (Chromium's page lifecycle), and the sound output taken away 3 s (the audio context
// suspended and every request to resume it held, as a phone's call holds it). One second
// after each (after the song is heard again, for the output), the picture is within
// limits.followMs of where it was against the song before; after the output's return the song
// is heard again within limits.heardAgainMs.
async function followCase(browser, host) {
  const { page, context, log } = await openPage(browser, host, { query: '?frame-log', beforeLoad: () => { window.__vrkCodedSong = true; } });
  await box(page);
  await page.click('.box button:nth-child(2)');
  await page.waitForFunction(() => window.__vrkTap.blocks.some((block) => block[2] > 0), { timeout: 25000, polling: 50 });
  const keepsPace = await caughtUp(page, limits.catchUpMs);  // past the catch-up after the song start, where it ends
  const cdp = engine === 'chromium' ? await page.createCDPSession() : null;
  const now = () => page.evaluate(() => performance.now());
  const held = [];
  const pause = { what: cdp ? 'the debugger paused 5 s' : 'the main thread busy 5 s',
                  async hold() {
                    if (!cdp) return page.evaluate(() => { const until = performance.now() + 5000; while (performance.now() < until); });
                    await cdp.send('Debugger.enable');
                    await cdp.send('Debugger.pause');
                    await sleep(5000);
                    await cdp.send('Debugger.resume');
                    return cdp.send('Debugger.disable');
                  } };
  // A frozen page is a background one: another tab in front, frozen, woken, and in front again.
  // Chromium's output stands while the page is frozen and takes its time to come back (0 to
  // several seconds here): the second after is counted from the song heard again.
  const freeze = { what: 'the page in the background and frozen 5 s', fromSong: true,
                   async hold() {
                     const other = await hidePage(page, context);
                     await cdp.send('Page.setWebLifecycleState', { state: 'frozen' });
                     await sleep(5000);
                     await cdp.send('Page.setWebLifecycleState', { state: 'active' });
                     return showPage(page, other);
                   } };
  const interrupt = { what: 'the sound output taken away 3 s', output: true,
                      async hold() {
                        await page.evaluate(() => {
                          const sound = Module.vrkPage.sound.context;
                          const resume = sound.resume.bind(sound);
                          const over = new Promise((release) => { window.__vrkOutputBack = release; });
                          sound.resume = () => over.then(resume);
                          return sound.suspend();
                        });
                        await sleep(3000);
                        return page.evaluate(() => window.__vrkOutputBack());
                      } };
  const said = new Set();  // a failed check takes the page's messages with it: these are kept apart
  for (const disturbance of [pause, ...(cdp ? [freeze] : []), interrupt]) {
    const from = await now();
    await disturbance.hold();
    let to = await now();
    const framesBefore = await page.evaluate(() => Module.vrkPage.frames.length);
    if (disturbance.fromSong) {
      to = await page.waitForFunction((to) => window.__vrkTap.blocks.find((block) => block[0] > to && block[2] > 0),
                                      { timeout: 10000, polling: 50 }, to).then((block) => block.jsonValue()).then((block) => block[0], () => to);
    }
    // The song heard again: the first frame after the return heard within limits.followMs of
    // where the picture was against the song before (the old source's last blocks after the
    // return are seconds off). Waited for up to limits.heardAgainMs; the second after it counts.
    let { apart } = await pictureAgainstSong(page);
    const before = apartOver(apart, from - 2000, from);
    const heardAgainAfter = (apart) => apart.find(([at, ms]) => at >= to && Math.abs(ms - before.ms) <= limits.followMs);
    while (disturbance.output && !heardAgainAfter(apart) && (await now()) < to + limits.heardAgainMs) {
      await sleep(250);
      ({ apart } = await pictureAgainstSong(page));
    }
    const heardAgain = heardAgainAfter(apart);
    let since = disturbance.output && heardAgain ? heardAgain[0] : to;
    // The frames owed for a held page are drawn back to back first: on a slow renderer for
    // seconds, in which Firefox hears its output late. The second after counts from their end,
    // where they end within limits.catchUpMs (an engine slower than the pace never pays them).
    const caught = keepsPace && await caughtUp(page, limits.catchUpMs, framesBefore);
    if (caught) since = Math.max(since, (await now()) - 1000);
    await sleep(Math.max(0, since + 2200 - (await now())));
    for (const line of log.console) if (/the sound output (was lost|is back)/.test(line)) said.add(line);
    ({ apart } = await pictureAgainstSong(page));
    const after = apartOver(apart, since + 1000, since + 2000);
    held.push({ what: disturbance.what, beforeMs: before.ms, afterMs: after.ms, afterRange: [after.low, after.high],
                heardAgainMs: heardAgain ? Math.round(heardAgain[0] - to) : null,
                caughtUpMs: caught ? Math.round(since + 1000 - to) : null });
    check(before.frames >= 20 && after.frames >= 20 && Math.abs(after.ms - before.ms) <= limits.followMs,
          `${disturbance.what}: one second after, the picture is within ${limits.followMs} ms of where it was against the song`,
          `${before.ms && before.ms.toFixed(1)} ms before, ${after.ms && after.ms.toFixed(1)} ms after ` +
          `(${after.low.toFixed(1)} to ${after.high.toFixed(1)}, ${after.frames} frames)`);
    if (disturbance.output) {
      check(heardAgain && heardAgain[0] - to <= limits.heardAgainMs,
            `${disturbance.what}: the song is heard again within ${limits.heardAgainMs} ms of the output's return, within a frame of where it was against the picture`,
            heardAgain ? `${Math.round(heardAgain[0] - to)} ms` : 'never');
    }
  }
  figures.follow = held;
  check(said.size === 2, 'the lost output and its return are said', [...said].join(' | '));
  noPageErrors(log);
  await context.close();
}

// What the viewer hears later than the browser says: ?audio-offset=MS keeps the picture that far
// further behind the song as it leaves the page (the tap) than without it, and a value the demo
// cannot take ends it with the range said. The output's latency the browser reports, once it
// grows mid-song (to 0.4 s, as a Bluetooth headset's), moves the picture back by as much within
// a few seconds (limits.offsetMs, limits.latencyMs).
async function offsetCase(browser, host) {
  const { page: bad, context: badContext, log: badLog } = await openPage(browser, host, { query: '?audio-offset=1.5' });
  await checkEnded(bad, '?audio-offset=1.5', 2, /audio-offset takes a whole number of ms from -1000 to 1000: 1\.5/);
  noPageErrors(badLog, [], ['audio-offset takes']);
  await badContext.close();
  const offsetMs = 600;
  const runs = {};
  for (const offset of [0, offsetMs]) {
    const { page, context, log } = await openPage(browser, host, { query: `?frame-log&audio-offset=${offset}`,
                                                                   beforeLoad: () => { window.__vrkCodedSong = true; } });
    await box(page);
    await page.click('.box button:nth-child(2)');
    await page.waitForFunction(() => window.__vrkTap.blocks.some((block) => block[2] > 0), { timeout: 25000, polling: 50 });
    await caughtUp(page, limits.catchUpMs);
    // Over the last 2 s, from 3 s on, once 20 frames there have a song heard beside them (Firefox
    // hears its output late for a while as the page catches up frames): 20 s at most.
    const apartNow = async () => {
      await sleep(3000);
      for (let tries = 0; ; ++tries) {
        const to = await page.evaluate(() => performance.now());
        const apart = apartOver((await pictureAgainstSong(page)).apart, to - 2000, to);
        if (apart.frames >= 20 || tries === 20) return apart;
        await sleep(1000);
      }
    };
    const run = { apart: await apartNow(), leadS: await page.evaluate(() => Module.vrkPage.sound.outputLead()),
                  askable: await page.evaluate(() => Module.vrkPage.sound.outputAskable) };
    if (offset === 0) {
      await page.evaluate(() => { Object.defineProperty(Module.vrkPage.sound.context, 'outputLatency', { value: 0.4, configurable: true }); });
      await sleep(2000);
      run.grown = await apartNow();
      run.grownLeadS = await page.evaluate(() => Module.vrkPage.sound.outputLead());
      // Nonsense for a latency is not taken: the lead is the base latency's alone, as with none.
      run.nonsense = [];
      for (const value of run.askable ? ['NaN', 'Infinity', '-0.1', '0.9', 'undefined'] : []) {
        await page.evaluate((value) => {
          Object.defineProperty(Module.vrkPage.sound.context, 'outputLatency', { value: { NaN, Infinity, '-0.1': -0.1, '0.9': 0.9, undefined }[value], configurable: true });
        }, value);
        await sleep(1100);
        run.nonsense.push([value, await page.evaluate(() => String(Module.vrkPage.sound.outputLead() - (Module.vrkPage.sound.context.baseLatency || 0)))]);
      }
    }
    runs[offset] = run;
    noPageErrors(log);
    await context.close();
  }
  figures.offset = runs;
  const none = runs[0], late = runs[offsetMs];
  const moved = late.apart.ms - none.apart.ms;
  const ms = (value) => (Number.isFinite(value) ? value.toFixed(1) : 'none');
  check(none.apart.frames >= 20 && late.apart.frames >= 20 && Math.abs(moved + offsetMs) <= limits.offsetMs,
        `?audio-offset=${offsetMs}: the picture stands ${offsetMs} ms further behind the song, within ${limits.offsetMs} ms`,
        `${ms(moved)} ms (${ms(none.apart.ms)} without, ${ms(late.apart.ms)} with it; ${none.apart.frames} and ${late.apart.frames} frames)`);
  const grownMs = (none.grownLeadS - none.leadS) * 1000, movedBack = none.grown.ms - none.apart.ms;
  if (none.askable) {
    check(none.nonsense.every(([, lead]) => lead === '0'), 'an output latency of NaN, Infinity, -0.1 s, 0.9 s or none is not taken',
          none.nonsense.map(([value, lead]) => `${value}: ${lead}`).join(', '));
  }
  if (!none.askable) return cannotTell('the output\'s latency grown mid-song', 'Firefox on Linux is never asked how late its output is (page.js)');
  check(grownMs > 300 && none.grown.frames >= 20 && Math.abs(movedBack + grownMs) <= limits.latencyMs,
        `the output's latency grown mid-song by ${grownMs.toFixed(0)} ms: the picture moves back by as much, within ${limits.latencyMs} ms`,
        `${ms(movedBack)} ms (the lead ${none.leadS} s, then ${none.grownLeadS} s; ${none.grown.frames} frames)`);
}

// The render mode: the frames at the reference moments, left as OUT_DIR/MS.rgba.
async function renderCase(browser, host) {
  const moments = process.env.VRK_MOMENTS || '6000,9000,15000,17000,20500,26000,47000,50000,85000,95000';
  const { page, context, log } = await openPage(browser, host, { query: `?at=${moments}` });
  await page.waitForFunction(() => Module.vrkPage.exitStatus !== null, { timeout: 240000, polling: 500 });
  const status = await page.evaluate(() => Module.vrkPage.exitStatus);
  check(status === 0, 'the render mode ends with success', String(status));
  // A frame at a time, as base64: a list of numbers as long as nine frames outlasted the
  // protocol's timeout over Firefox's WebDriver BiDi.
  for (const ms of moments.split(',')) {
    const base64 = await page.evaluate((name) => {
      if (!Module.FS.analyzePath(name).exists) return null;
      const bytes = Module.FS.readFile(name);
      let text = '';
      for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
      return btoa(text);
    }, `/frames/${ms}.rgba`);
    const bytes = base64 === null ? null : Buffer.from(base64, 'base64');
    if (check(bytes && bytes.length === 640 * 480 * 4, `the frame at ${ms} ms is rendered`)) {
      fs.writeFileSync(path.join(outDir, `${ms}.rgba`), bytes);
    }
  }
  noPageErrors(log);
  await context.close();
}

// What an engine's driver cannot show: said in the output, never counted as passed.
const notHere = {
  webkit: { phone: 'the desktop MiniBrowser has no phone screen to emulate and WebKitWebDriver no touch screen' },
};

async function relaunch(browser) {
  await Promise.race([browser.close().catch(() => {}), sleep(5000)]);
  if (browser.process()) browser.process().kill('SIGKILL');
  return launch();
}

(async () => {
  fs.mkdirSync(outDir, { recursive: true });
  const cases = chosen.length ? chosen : ['question', 'run', 'answers', 'phone', 'no-webgl', 'shader', 'data-failure',
                                          'missing-texture', 'follow', 'offset', 'render'];
  const host = await serve(pageDir);
  // A browser that stops answering fails the call after a minute (the launch's protocol
  // timeout) and says so; the cases after it get a fresh browser. What it was doing in the
  // background then fails too, and is counted, not lost.
  process.on('unhandledRejection', (error) => check(false, 'the browser answers', error.message));
  let browser = await launch();
  try {
    for (const name of cases) {
      console.log(`--- ${name}`);
      const caseFrom = Date.now();
      if (notHere[engine] && notHere[engine][name]) {
        console.log(`skip ${name} in ${engine}: ${notHere[engine][name]}`);
        continue;
      }
      try {
        if (name === 'question') await questionCase(browser, host);
        if (name === 'run') await runCase(browser, host);
        if (name === 'answers') await answersCase(browser, host);
        if (name === 'phone') await phoneCase(browser, host);
        if (name === 'no-webgl') await noWebglCase(host);
        if (name === 'shader') await shaderCase(browser, host);
        if (name === 'data-failure') await dataFailureCase(browser, host);
        if (name === 'missing-texture') await missingTextureCase(browser, host);
        if (name === 'render') await renderCase(browser, host);
        if (name === 'follow') await followCase(browser, host);
        if (name === 'offset') await offsetCase(browser, host);
      } catch (error) {
        check(false, `${name} ran to its end`, error.message);
        if (/timed out/.test(error.message)) browser = await relaunch(browser);
      }
      console.log(`--- ${name} took ${((Date.now() - caseFrom) / 1000).toFixed(1)} s`);
    }
  } finally {
    await browser.close();
    host.close();
  }
  fs.writeFileSync(path.join(outDir, 'figures.json'), JSON.stringify(figures, null, 2));
  console.log('figures: ' + JSON.stringify(figures));
  process.exit(failures ? 1 : 0);
})();
