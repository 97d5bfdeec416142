// What a visitor does to a playing page, for the tests and the benchmark (in
// Chromium, tests/web/chromium.mjs; hiding in Firefox too, tests/web/firefox.mjs): the intro started with a click, then the page hidden behind
// another tab, frozen, or its main thread kept busy on a throttled CPU, while
// the page's real output is recorded; the recording is then walked against
// xm2wav --builtin (tests/web/recording.mjs).
import { compareWithReference, describe, framesOfRecording, framesOfWav } from "./recording.mjs";
import { sleep, waitFor } from "./chromium.mjs";

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { join } from "node:path";

// Seconds of music before and after what the visitor does.
const settle = 3;

// Busy-waits `ms` on the page's main thread once a second, as a heavy script
// or a slow laptop does; window.stopStalls() ends it.
const stallScript = (ms) => `(() => {
  const id = setInterval(() => { const end = performance.now() + ${ms}; while (performance.now() < end); }, 1000);
  window.stopStalls = () => clearInterval(id);
})()`;

// What the visitor does, each resolving to a note of what the page saw.
export const scenarios = {
  // Another tab in front for 6 s, then this one again.
  async hidden(page, browser) {
    const other = await browser.openPage("about:blank");
    await waitFor("the page to be hidden", 20, async () => (await page.evaluate("document.visibilityState")) === "hidden");
    await sleep(6000);
    await page.bringToFront();
    await waitFor("the page to be shown", 20, async () => (await page.evaluate("document.visibilityState")) === "visible");
    await other.close();
  },
  // The page frozen for 6 s (as a browser freezes a tab long in the
  // background), then active again.
  async frozen(page) {
    await page.call("Page.setWebLifecycleState", { state: "frozen" });
    await sleep(6000);
    await page.call("Page.setWebLifecycleState", { state: "active" });
  },
};
for (const rate of [4, 6]) {
  // The CPU throttled, the main thread stalled 100 ms once a second, for 10 s.
  scenarios[`throttled${rate}x`] = async (page) => {
    await page.call("Emulation.setCPUThrottlingRate", { rate });
    await page.evaluate(stallScript(100));
    await sleep(10000);
    await page.evaluate("window.stopStalls()");
    await page.call("Emulation.setCPUThrottlingRate", { rate: 1 });
  };
}

// Runs `scenario` on the intro's page at `url` in `browser` (a visitor's
// browser playing into `pulse`), recording the output into `folder`.
// Resolves to the recording's figures against xm2wav --builtin, and in `node`
// the sound node's own counts.
export async function playAsVisitor({ browser, pulse, url, scenario, xm2wav, folder }) {
  const seconds = 40;
  const wav = join(folder, "reference.wav");
  execFileSync(xm2wav, ["--builtin", wav, "--seconds", String(seconds)], { stdio: "ignore" });
  const recording = join(folder, "recorded.raw");
  const node = {};
  const stopRecording = await pulse.record(recording);
  try {
    const page = await browser.openPage(url);
    await waitFor("the start screen", 120, async () => (await page.evaluate("document.body.dataset.state")) === "start");
    await page.evaluate("document.getElementById('play').click()");
    await waitFor("the intro to run", 60, async () => (await page.evaluate("document.body.dataset.state")) === "running");
    await sleep(settle * 1000);
    await scenarios[scenario](page, browser);
    await sleep(settle * 1000);
    const state = await page.evaluate("document.body.dataset.state");
    if (state !== "running")
      throw new Error(`the intro is "${state}" after the visit, not running`);
    // What the sound node itself saw: frames it had nothing for, frames it
    // skipped because the context stood still.
    [node.silentFrames, node.skippedFrames] = await page.evaluate("[Module.webAudio.silent, Module.webAudio.skipped]");
    await page.close();
  } finally {
    await stopRecording();
  }
  return { ...compareWithReference(framesOfRecording(recording), framesOfWav(wav)), node };
}

// Holds a visit's figures to the song played whole: nothing lost, replayed,
// skipped or foreign, the sound node never short of frames, and at least
// `seconds` of the song matched. The browser's own audio thread, late on a
// loaded machine, may still put a few milliseconds of silence into its
// output with every frame in hand; that is the browser's, and allowed up to
// 50 ms, while any frame the node lacked fails.
export function assertPlayedWhole(figures, seconds) {
  assert.deepEqual([figures.framesLostAtStart, figures.jumps, figures.repeatedFrames, figures.skippedFrames,
                    figures.unmatchedFrames], [0, 0, 0, 0, 0], describe(figures));
  assert.deepEqual(figures.node, { silentFrames: 0, skippedFrames: 0 }, describe(figures));
  assert.ok(figures.silentFrames <= 0.05 * 44100, describe(figures));
  assert.ok(figures.matchedFrames >= seconds * 44100, describe(figures));
}
