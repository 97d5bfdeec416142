// The intro's page (build-web/) in headless Chromium with software GL: its
// frames against build/morvelants-capture's, and the live page's start screen,
// sound and Escape. BUILD_WEB names the page's folder, CAPTURE the capture
// program. Every wait polls its condition with a generous bound.
import { launchChromium, pageState, serveFolder, serverOrigin, waitFor } from "./chromium.mjs";
import { checkFrame, checkLiveMusic } from "./page_checks.mjs";

import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";

let server, chromium, origin, scratch;

before(async () => {
  scratch = mkdtempSync(join(tmpdir(), "morvelants-browser-"));
  server = await serveFolder(process.env.BUILD_WEB);
  origin = serverOrigin(server);
  chromium = await launchChromium();
});

after(async () => {
  await chromium?.close();
  server?.close();
  rmSync(scratch, { recursive: true, force: true });
});

test("frame mode draws what morvelants-capture draws at 4, 8 and 30 s", async () => {
  for (const seconds of [4, 8, 30])
    await checkFrame({ browser: chromium, origin, seconds, capture: process.env.CAPTURE, scratch, name: "Chromium" });
});

test("frame mode refuses a time out of range", async () => {
  const page = await chromium.openPage(`${origin}/index.html?frame=-1`);
  await waitFor("the refusal", 120, async () => (await pageState(page)) === "frame-failed");
});

test("the live page plays its music and Escape fades back to the start screen", async () => {
  const page = await checkLiveMusic({ browser: chromium, url: `${origin}/index.html`, name: "Chromium" });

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
