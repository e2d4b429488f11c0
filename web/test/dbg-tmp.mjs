import puppeteer from 'puppeteer-core';
const browser = await puppeteer.launch({ executablePath: '/usr/bin/chromium', headless: true, protocolTimeout: 30000, args: ['--no-sandbox','--disable-gpu','--disable-background-networking'] });
const page = await browser.newPage();
page.on('console', (m) => console.log('console:', m.text()));
page.on('pageerror', (e) => console.log('pageerror:', String(e)));
await page.goto('file:///work/main/build-web/web/tarvok.html');
for (let i = 0; i < 2; i++) {
  await page.evaluate(() => { document.body.dataset.state = 'idle'; });
  const t = Date.now();
  await (await page.$('#files')).uploadFile(process.argv[2]);
  try {
    await page.waitForFunction(() => document.body.dataset.state === 'done' || document.body.dataset.state === 'error', { timeout: 20000, polling: 50 });
  } catch (e) { console.log('wait failed', String(e).slice(0, 100)); }
  console.log(i, Date.now() - t, await page.$eval('#status', (e) => e.textContent));
}
await browser.close();
