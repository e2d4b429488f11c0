// Makes the picture of the page in docs/web.md: FILE dumped, with its
// findings beside its map, and the element at
// which reading went on after its first damage selected from the map's
// mark (its first Cluster when it has none): the map and the detail pane
// in view.
//
//   node web/test/screenshot.mjs PAGE FILE OUT.png
import path from 'node:path';
import puppeteer from 'puppeteer-core';

import { launchChromium } from '../../js/test/chromium.mjs';

const [pagePath, file, out] = process.argv.slice(2);
const browser = await launchChromium(puppeteer);
const page = await browser.newPage();
await page.setViewport({ width: 1100, height: 600 });
await page.goto('file://' + path.resolve(pagePath));
await (await page.$('#files')).uploadFile(path.resolve(file));
await page.waitForFunction(() => document.body.dataset.state === 'done', { timeout: 60000 });
const mark = await page.$('#map > div[data-damage="resumed"]');
if (mark) {
  await mark.click();
} else {
  await page.evaluate(() => [...document.querySelectorAll('#lines div')].find((div) => div.textContent.endsWith('Cluster(  master):')).click());
}
await page.waitForSelector('#detail .hex');
await page.hover(mark ? '#map > div[data-damage="resumed"]' : '#map > div[data-name="Cluster"]');
await page.screenshot({ path: out });
await browser.close();
