// node --experimental-websocket --no-warnings web_frame.mjs FOLDER SECONDS OUT.png
// Serves FOLDER as a static server would, opens its index.html in frame
// mode (the frame at SECONDS, 60 passes a second) in headless Chromium and
// writes what the page shows once it says the frame is drawn.
import { launchChromium, serveFolder, serverOrigin, waitFor } from "../web/chromium.mjs";
import { writeFileSync } from "node:fs";

const [folder, seconds, out] = process.argv.slice(2);
const server = await serveFolder(folder);
const chromium = await launchChromium();
try {
  const page = await chromium.openPage(`${serverOrigin(server)}/index.html?frame=${seconds}&fps=60`);
  const state = await waitFor(`the frame at ${seconds} s`, 300, async () => {
    const s = await page.evaluate("document.body.dataset.state");
    return s?.startsWith("frame-") && s;
  });
  if (state !== "frame-ready")
    throw new Error(`the page says ${state}: ${page.consoleLines.join("\n")}`);
  writeFileSync(out, await page.screenshot());
} finally {
  await chromium.close();
  server.close();
}
