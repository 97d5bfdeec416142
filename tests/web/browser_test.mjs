// The intro's page (build-web/) in headless Chromium with software GL: its
// frames against build/morvelants-capture's, and the live page's start screen,
// sound and Escape. BUILD_WEB names the page's folder, CAPTURE the capture
// program. Every wait polls its condition with a generous bound.
import { launchChromium, pageState, serveFolder, serverOrigin, waitFor } from "./chromium.mjs";
import { checkFrame, checkLiveMusic } from "./page_checks.mjs";

import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { networkInterfaces, tmpdir } from "node:os";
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

const activeElement = (page) => page.evaluate("document.activeElement?.id");

test("the live page plays its music and Escape fades back to the start screen", async () => {
  const page = await checkLiveMusic({ browser: chromium, url: `${origin}/index.html`, name: "Chromium",
                                      atStart: async (page) => assert.equal(await activeElement(page), "play") });

  // Held as a user holds it, for a few animation frames (the shell reads the
  // key's state on its drawing passes, one a frame), then let go.
  await page.key("rawKeyDown", "Escape", 27);
  await page.evaluate("new Promise((done) => { let n = 5; const frame = () => --n ? requestAnimationFrame(frame) : done(); requestAnimationFrame(frame); })");
  await page.key("keyUp", "Escape", 27);
  await waitFor("the fade to end at the start screen", 120, async () => (await pageState(page)) === "start");
  assert.equal(await page.evaluate("Module.webAudio"), null, "the music still plays");
  await waitFor("the AudioContext to be suspended", 20,
                async () => page.evaluate("Module.audioContext.state === 'suspended'"));
  assert.equal(page.consoleLines.filter((line) => /abort|error|deprecated|failed/i.test(line)).join("\n"), "");
  // Keys go on to the start screen: Return starts the intro again.
  assert.equal(await activeElement(page), "play");

  // And it starts again from the start screen, with its sound.
  await page.evaluate("document.getElementById('play').click()");
  await waitFor("the intro to run again", 60, async () => (await pageState(page)) === "running");
  await waitFor("the music to play again", 60,
                async () => page.evaluate("Module.audioContext.state === 'running' && Module.webAudio.played > 44100"));

  // On a touch screen a tap on the picture ends it.
  await page.call("Emulation.setTouchEmulationEnabled", { enabled: true });
  for (const type of ["touchStart", "touchEnd"])
    await page.call("Input.dispatchTouchEvent", { type, touchPoints: type === "touchEnd" ? [] : [{ x: 320, y: 240 }] });
  await waitFor("the tap's fade to end at the start screen", 120, async () => (await pageState(page)) === "start");
  assert.equal(await activeElement(page), "play");
  assert.deepEqual(server.notFound, [], "the page asked for what is not there");
});

test("a page that cannot load says why, and shows its load's progress", async () => {
  const message = (page) => page.evaluate("document.getElementById('message').textContent");
  const fromDisk = await chromium.openPage(`file://${process.env.BUILD_WEB}/index.html`);
  assert.match(await waitFor("the page opened from disk to say why it cannot load", 60, async () => message(fromDisk)),
               /serve this folder, e\.g\. python3 -m http\.server 8000 in it/);

  const partial = await serveFolder(process.env.BUILD_WEB, { missing: ["morvelants.wasm"] });
  try {
    const page = await chromium.openPage(`${serverOrigin(partial)}/index.html`);
    assert.match(await waitFor("the failed fetch's message", 60, async () => message(page)),
                 /could not load: morvelants\.wasm: 404/);
    assert.equal(await page.evaluate("document.getElementById('play').disabled"), true);
  } finally {
    partial.close();
  }

  // Without JavaScript: the buttons look disabled and a line says why.
  const noScript = await chromium.openPage("about:blank");
  await noScript.call("Emulation.setScriptExecutionDisabled", { value: true });
  await noScript.call("Page.navigate", { url: `${origin}/index.html` });
  const startText = "[document.getElementById('start').innerText, getComputedStyle(document.getElementById('play')).color]";
  const [text, color] = await waitFor("the page without JavaScript", 60, async () => {
    const r = await noScript.evaluate(startText);
    return /Start/.test(r[0]) && r;
  });
  assert.match(text, /The intro needs JavaScript/);
  assert.doesNotMatch(text, /Loading/);
  assert.equal(color, "rgb(102, 102, 102)");

  // On a slow line (about 3 s for the module) the buttons look disabled and
  // the note counts the load.
  const slow = await chromium.openPage("about:blank");
  await slow.call("Network.enable");
  await slow.call("Network.emulateNetworkConditions",
                  { offline: false, latency: 0, downloadThroughput: 400000, uploadThroughput: -1 });
  await slow.call("Page.navigate", { url: `${origin}/index.html` });
  const loading = await waitFor("the load's progress", 60, async () => {
    const [state, note, disabled, color] = await slow.evaluate(
      "[document.body.dataset.state, document.getElementById('note').textContent, " +
      "document.getElementById('play').disabled, getComputedStyle(document.getElementById('play')).color]");
    return state === "loading" && /Loading… [1-9]\d* KB of \d+ KB/.test(note) && { disabled, color };
  });
  assert.deepEqual(loading, { disabled: true, color: "rgb(102, 102, 102)" });
  await waitFor("the slow load to end at the start screen", 120, async () => (await pageState(slow)) === "start");
  assert.equal(await slow.evaluate("getComputedStyle(document.getElementById('play')).color"), "rgb(255, 255, 255)");
});

// Another machine's address: a page from it over plain http is not a secure
// context, and a browser offers such a page no AudioWorklet.
const otherAddress = Object.values(networkInterfaces()).flat()
  .find((a) => a.family === "IPv4" && !a.internal)?.address;

test("a page served over plain http from another host, offered no AudioWorklet, plays its music",
     { skip: !otherAddress && "no address but the loopback's" }, async () => {
  const insecure = await serveFolder(process.env.BUILD_WEB, { host: otherAddress });
  try {
    const page = await checkLiveMusic({ browser: chromium, url: `${serverOrigin(insecure)}/index.html`,
                                        name: "Chromium, not a secure context" });
    assert.equal(await page.evaluate("window.isSecureContext || !!Module.audioContext.audioWorklet"), false);
    await page.close();
  } finally {
    insecure.close();
  }
});

test("the picture is scaled in whole steps where the page holds it, smoothly below", async () => {
  const page = await chromium.openPage(`${origin}/index.html`);
  await waitFor("the start screen", 120, async () => (await pageState(page)) === "start");
  for (const [width, height, ratio, shown, crisp] of [
    [1920, 1080, 1, [1280, 960], true], // 2.25x would make uneven rows
    [1366, 768, 2, [960, 720], true],   // 3 device pixels a picture pixel
    [640, 480, 1, [640, 480], true],
    [400, 600, 1, [400, 300], false],
  ]) {
    await page.call("Emulation.setDeviceMetricsOverride", { width, height, deviceScaleFactor: ratio, mobile: false });
    const size = await waitFor(`the picture at ${width}x${height}`, 20, async () => {
      const r = await page.evaluate("(({ width, height }) => [width, height])(canvas.getBoundingClientRect())");
      return r[0] === shown[0] && r;
    }).catch(() => page.evaluate("(({ width, height }) => [width, height])(canvas.getBoundingClientRect())"));
    assert.deepEqual([size, await page.evaluate("canvas.classList.contains('crisp')")], [shown, crisp],
                     `${width}x${height} at ${ratio}`);
  }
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
