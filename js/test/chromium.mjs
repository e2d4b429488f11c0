// The one way the tests and scripts start Chromium: Debian's, headless,
// with a fresh profile and no background traffic (this machine has no
// network). puppeteer is the caller's own puppeteer-core; args are added;
// options go to launch (protocolTimeout, for a call that runs for minutes).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

// The profile goes with close(): fixed copies are written into it (the
// origin's private file system), gigabytes in a benchmark.
export async function launchChromium(puppeteer, args = [], options = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tarvok-chromium-'));
  const browser = await puppeteer.launch({
    ...options,
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--disable-dev-shm-usage', `--user-data-dir=${profile}`, ...args],
  });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    fs.rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  };
  return browser;
}
