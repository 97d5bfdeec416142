// The intro's page (build-web/) in headless Chromium with software GL: its
// frames against build/morvelants-capture's, and the live page's start screen,
// sound and Escape. BUILD_WEB names the page's folder, CAPTURE the capture
// program. Every wait polls its condition with a generous bound.
import { launchChromium, serveFolder, serverOrigin, waitFor } from "./chromium.mjs";

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";

const pageFolder = process.env.BUILD_WEB;
const capture = process.env.CAPTURE;
const width = 640, height = 480;
const bytesPerSecond = 44100 * 4;

// A PNG's pixels as 8-bit RGB, top row first.
function rgbOf(png, scratch) {
  const file = join(scratch, "picture.png");
  writeFileSync(file, png);
  return execFileSync("convert", [file, "-depth", "8", "rgb:-"], { maxBuffer: 16 << 20 });
}

// Mean absolute difference per channel over the whole frame, and the largest
// such mean over 40 × 40 cells (where a part drawn out of place shows).
function difference(a, b) {
  assert.equal(a.length, width * height * 3);
  assert.equal(b.length, a.length);
  const cell = 40;
  const cells = new Float64Array((width / cell) * (height / cell));
  let total = 0;
  for (let y = 0; y < height; ++y)
    for (let x = 0; x < width; ++x)
      for (let c = 0; c < 3; ++c) {
        const i = (y * width + x) * 3 + c;
        const d = Math.abs(a[i] - b[i]);
        total += d;
        cells[Math.floor(y / cell) * (width / cell) + Math.floor(x / cell)] += d;
      }
  return { mean: total / a.length, worstCell: Math.max(...cells) / (cell * cell * 3) };
}

let server, chromium, origin, scratch;

before(async () => {
  scratch = mkdtempSync(join(tmpdir(), "morvelants-browser-"));
  server = await serveFolder(pageFolder);
  origin = serverOrigin(server);
  chromium = await launchChromium();
});

after(async () => {
  await chromium?.close();
  server?.close();
  rmSync(scratch, { recursive: true, force: true });
});

async function pageState(page) {
  return page.evaluate("document.body.dataset.state");
}

// Measured on these machines: a mean of about 0.2 and a worst cell below 3.
const meanLimit = 2, cellLimit = 16;

test("frame mode draws what morvelants-capture draws at 4, 8 and 30 s", async () => {
  for (const seconds of [4, 8, 30]) {
    const page = await chromium.openPage(`${origin}/index.html?frame=${seconds}&fps=60`);
    const state = await waitFor(`the frame at ${seconds} s`, 300, async () => {
      const s = await pageState(page);
      return s?.startsWith("frame-") && s;
    });
    assert.equal(state, "frame-ready", page.consoleLines.join("\n"));
    const browser = rgbOf(await page.screenshot(), scratch);
    const capturePng = join(scratch, `capture-${seconds}.png`);
    execFileSync(capture, ["--frame", String(seconds), capturePng, "--fps", "60"]);
    const reference = rgbOf(readFileSync(capturePng), scratch);
    const { mean, worstCell } = difference(browser, reference);
    console.log(`frame at ${seconds} s: mean absolute difference ${mean.toFixed(3)} per channel, ` +
                `worst 40x40 cell ${worstCell.toFixed(3)}`);
    assert.ok(mean < meanLimit, `mean difference ${mean} at ${seconds} s`);
    assert.ok(worstCell < cellLimit, `worst cell ${worstCell} at ${seconds} s`);
    // Not a black frame that happens to match a dark one.
    assert.ok(reference.reduce((sum, v) => sum + v, 0) / reference.length > 5);
  }
});

test("frame mode refuses a time out of range", async () => {
  const page = await chromium.openPage(`${origin}/index.html?frame=-1`);
  await waitFor("the refusal", 120, async () => (await pageState(page)) === "frame-failed");
});

test("the live page plays its music and Escape fades back to the start screen", async () => {
  const page = await chromium.openPage(`${origin}/index.html`);
  await waitFor("the start screen", 120, async () => (await pageState(page)) === "start");
  // The intro does not start by itself: sound needs the user's click.
  assert.equal(await page.evaluate("Module.audioContext === undefined"), true);
  await page.evaluate("document.getElementById('play').click()");
  await waitFor("the intro to run", 60, async () => (await pageState(page)) === "running");
  await waitFor("the AudioContext to run", 60,
                async () => page.evaluate("Module.audioContext.state === 'running' && Module.webAudio.played > 0"));

  // The bytes played against the context's own clock: 176,400 a second.
  const reading = () => page.evaluate("[Module.webAudio.played * 4, Module.audioContext.currentTime, performance.now()]");
  const [bytes0, time0, wall0] = await reading();
  const [bytes1, time1, wall1] = await waitFor("two seconds of sound", 120, async () => {
    const r = await reading();
    return r[1] - time0 >= 2 && r;
  });
  const rate = (bytes1 - bytes0) / (time1 - time0);
  console.log(`played ${Math.round(rate)} bytes per second of audio time, ` +
              `${Math.round((bytes1 - bytes0) / ((wall1 - wall0) / 1000))} per second of wall time`);
  // The node reports every 1,024 frames, the context's clock moves by the
  // device's buffers: allow 4,096 frames.
  const expected = bytesPerSecond * (time1 - time0);
  assert.ok(Math.abs(bytes1 - bytes0 - expected) <= 2 * 2048 * 4, `rate ${rate}`);

  // Held as a user holds it, for a few animation frames (the shell reads the
  // key's state on its drawing passes, one a frame), then let go.
  await page.key("rawKeyDown", "Escape", 27);
  await page.evaluate("new Promise((done) => { let n = 5; const frame = () => --n ? requestAnimationFrame(frame) : done(); requestAnimationFrame(frame); })");
  await page.key("keyUp", "Escape", 27);
  await waitFor("the fade to end at the start screen", 120, async () => (await pageState(page)) === "start");
  assert.equal(await page.evaluate("Module.webAudio"), null, "the music still plays");
  await waitFor("the AudioContext to be suspended", 20,
                async () => page.evaluate("Module.audioContext.state === 'suspended'"));
  assert.equal(page.consoleLines.filter((line) => /abort|error|deprecated/i.test(line)).join("\n"), "");

  // And it starts again from the start screen, with its sound.
  await page.evaluate("document.getElementById('play').click()");
  await waitFor("the intro to run again", 60, async () => (await pageState(page)) === "running");
  await waitFor("the music to play again", 60,
                async () => page.evaluate("Module.audioContext.state === 'running' && Module.webAudio.played > 44100"));
});

test("without WebGL the start screen says the window could not be made", async () => {
  const plain = await launchChromium(["--disable-webgl"]);
  try {
    const page = await plain.openPage(`${origin}/index.html`);
    await waitFor("the start screen", 120, async () => (await pageState(page)) === "start");
    await page.evaluate("document.getElementById('play').click()");
    const text = await waitFor("the failure's message", 60,
                               async () => page.evaluate("document.getElementById('message').textContent"));
    assert.match(text, /Window Creation Error\./);
    assert.equal(await pageState(page), "start");
  } finally {
    await plain.close();
  }
});
