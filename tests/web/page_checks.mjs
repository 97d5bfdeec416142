// What both browsers' tests hold the page to: its frame mode against
// build/morvelants-capture's frames (the page at ?frame=T&fps=60, its
// screenshot and the capture's PNG compared pixel by pixel), and the live
// page's music played at the context's rate.
import { pageState, waitFor } from "./chromium.mjs";

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

const width = 640, height = 480;

// A PNG's pixels as 8-bit RGB, top row first.
function rgbOf(png, scratch) {
  const file = join(scratch, "picture.png");
  writeFileSync(file, png);
  return execFileSync("convert", [file, "-depth", "8", "rgb:-"], { maxBuffer: 16 << 20 });
}

// Mean absolute difference per channel over the whole frame, the largest such
// mean over 40 × 40 cells (where a part drawn out of place shows), and the
// pixels with a channel off by more than 1.
function difference(a, b) {
  assert.equal(a.length, width * height * 3);
  assert.equal(b.length, a.length);
  const cell = 40;
  const cells = new Float64Array((width / cell) * (height / cell));
  let total = 0, beyondOne = 0;
  for (let y = 0; y < height; ++y)
    for (let x = 0; x < width; ++x) {
      let worst = 0;
      for (let c = 0; c < 3; ++c) {
        const i = (y * width + x) * 3 + c;
        const d = Math.abs(a[i] - b[i]);
        total += d;
        worst = Math.max(worst, d);
        cells[Math.floor(y / cell) * (width / cell) + Math.floor(x / cell)] += d;
      }
      beyondOne += worst > 1;
    }
  return { mean: total / a.length, worstCell: Math.max(...cells) / (cell * cell * 3), beyondOne };
}

// Measured on these machines: a mean of about 0.2 and a worst cell below 3.
const meanLimit = 2, cellLimit = 16;

// Opens the frame at `seconds` in `browser` and holds it to the capture's.
export async function checkFrame({ browser, origin, seconds, capture, scratch, name }) {
  const page = await browser.openPage(`${origin}/index.html?frame=${seconds}&fps=60`);
  const state = await waitFor(`the frame at ${seconds} s`, 300, async () => {
    const s = await pageState(page);
    return s?.startsWith("frame-") && s;
  });
  assert.equal(state, "frame-ready", page.consoleLines.join("\n"));
  const shown = rgbOf(await page.screenshot(), scratch);
  await page.close();
  const capturePng = join(scratch, `capture-${seconds}.png`);
  execFileSync(capture, ["--frame", String(seconds), capturePng, "--fps", "60"]);
  const reference = rgbOf(readFileSync(capturePng), scratch);
  const { mean, worstCell, beyondOne } = difference(shown, reference);
  console.log(`${name}, frame at ${seconds} s: mean absolute difference ${mean.toFixed(3)} per channel, ` +
              `worst 40x40 cell ${worstCell.toFixed(3)}, ${beyondOne} pixels off by more than 1`);
  assert.ok(mean < meanLimit, `mean difference ${mean} at ${seconds} s`);
  assert.ok(worstCell < cellLimit, `worst cell ${worstCell} at ${seconds} s`);
  // Not a black frame that happens to match a dark one.
  assert.ok(reference.reduce((sum, v) => sum + v, 0) / reference.length > 5);
}

// Starts the intro with a click on the page at `url` and measures the frames
// its sound node plays over two seconds of the context's clock: 44,100 a
// second. `atStart`, when given, runs on the start screen. Leaves the intro
// running; resolves to the page.
export async function checkLiveMusic({ browser, url, name, atStart = async () => {} }) {
  const page = await browser.openPage(url);
  await waitFor("the start screen", 120, async () => (await pageState(page)) === "start");
  await atStart(page);
  // The intro does not start by itself: sound needs the user's click.
  assert.equal(await page.evaluate("Module.audioContext === undefined"), true);
  await page.evaluate("document.getElementById('play').click()");
  await waitFor("the intro to run", 60, async () => (await pageState(page)) === "running");
  await waitFor("the AudioContext to run", 60,
                async () => page.evaluate("Module.audioContext.state === 'running' && Module.webAudio.played > 0"));
  const reading = () => page.evaluate("[Module.webAudio.played, Module.audioContext.currentTime, performance.now()]");
  const [frames0, time0, wall0] = await reading();
  const [frames1, time1, wall1] = await waitFor("two seconds of sound", 120, async () => {
    const r = await reading();
    return r[1] - time0 >= 2 && r;
  });
  const rate = (frames1 - frames0) / (time1 - time0);
  console.log(`${name}: played ${Math.round(rate * 4)} bytes per second of audio time, ` +
              `${Math.round((frames1 - frames0) * 4 / ((wall1 - wall0) / 1000))} per second of wall time`);
  // The node reports every 1,024 frames, the context's clock moves by the
  // device's buffers: allow 4,096 frames.
  assert.ok(Math.abs(frames1 - frames0 - 44100 * (time1 - time0)) <= 4096, `rate ${rate}`);
  return page;
}
