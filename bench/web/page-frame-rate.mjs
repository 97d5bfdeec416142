// The live page's frame rate in headless Chromium with software GL
// (SwiftShader): the page of build-web/ served on 127.0.0.1, the intro
// started as a user starts it, animation frames counted over SECONDS once the
// composition is on screen. Prints the figure; asserts nothing.
//   node --experimental-websocket --no-warnings bench/web/page-frame-rate.mjs [SECONDS]
import { launchChromium, serveFolder, serverOrigin, sleep, waitFor } from "../../tests/web/chromium.mjs";

import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const seconds = Number(process.argv[2] ?? 10);
const folder = join(dirname(fileURLToPath(import.meta.url)), "../../build-web");
const server = await serveFolder(folder);

const chromium = await launchChromium();
try {
  const page = await chromium.openPage(`${serverOrigin(server)}/index.html`);
  await waitFor("the start screen", 120, async () => (await page.evaluate("document.body.dataset.state")) === "start");
  await page.evaluate("document.getElementById('play').click()");
  await sleep(4000); // the fly-in and the first page under way
  const frames = await page.evaluate(`new Promise((done) => {
    let count = 0;
    const end = performance.now() + ${seconds * 1000};
    const frame = (now) => { ++count; now < end ? requestAnimationFrame(frame) : done(count); };
    requestAnimationFrame(frame);
  })`);
  console.log(`page frame rate: ${(frames / seconds).toFixed(1)} frames per second over ${seconds} s ` +
              "(headless Chromium, SwiftShader WebGL 2, 640x480)");
} finally {
  await chromium.close();
  server.close();
}
