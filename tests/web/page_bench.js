// What the page costs a viewer's machine while it plays: over 20 s of the particle burst, the
// deadlines met and the share of a core its frames' waits take (from the page's own frame log)
// beside the renderer's whole CPU time; then over 20 s hidden behind another tab, the
// renderer's CPU time while the song plays on. The page is the viewer's: no sound tap.
//
// usage: node page_bench.js PAGE_DIR [HIDDEN_SECONDS]
'use strict';
const { sleep, serve, launch, openPage, box, deadlineFigures, rendererCoreShare } = require('./harness');

const [pageDir, hiddenSeconds = '20'] = process.argv.slice(2);

const percent = (share) => `${(share * 100).toFixed(2)}%`;
const shares = (cpu) => `${percent(cpu.all)} of a core in all, ${percent(cpu.main)} on its main thread (the page), ` +
                        `${percent(cpu.sound)} on its sound threads (the browser playing the song)`;

(async () => {
  const host = await serve(pageDir);
  const browser = await launch();
  try {
    const { page } = await openPage(browser, host, { tap: false });
    await box(page);
    await page.click('.box button:nth-child(2)');
    await page.waitForFunction(() => Module.vrkPage.frames.length > 0, { timeout: 30000, polling: 100 });
    const songStart = await page.evaluate(() => Module.vrkPage.frames[0][0]);
    // The burst runs from 22.6 s: 20 s of it, from 23 s.
    await page.waitForFunction((at) => { const f = Module.vrkPage.frames; return f[f.length - 1][0] >= at; },
                               { timeout: 60000, polling: 200 }, songStart + 23000);
    const visibleCpu = await rendererCoreShare(browser, 20000);
    const frames = await page.evaluate(() => Module.vrkPage.frames);
    const burst = deadlineFigures(frames, songStart, 23000, 43000);
    console.log(`burst, 20 s visible: ${burst.met} of ${burst.counted} deadlines met (${percent(burst.share)}), ` +
                `${percent(burst.onTimeShare)} within 1 ms, late p95 ${burst.lateMs.p95} ms, worst ${burst.lateMs.worst} ms`);
    console.log(`  the frames' waits: ${percent(burst.waitsCoreShare)} of a core; the renderer: ${shares(visibleCpu)}`);
    const other = await page.browserContext().newPage();
    await other.bringToFront();
    await page.waitForFunction(() => document.hidden, { timeout: 5000 });
    await sleep(1000);  // the frame under way as the page was hidden
    const hiddenCpu = await rendererCoreShare(browser, Number(hiddenSeconds) * 1000);
    console.log(`hidden, ${hiddenSeconds} s, the song playing on: the renderer ${shares(hiddenCpu)}`);
  } finally {
    await browser.close();
    host.close();
  }
})().catch((error) => {
  console.error(`bench_page: ${error.message}`);
  process.exit(1);
});
