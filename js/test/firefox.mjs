// The one way the tests and scripts start Firefox: Debian's Firefox ESR,
// headless, driven through WebDriver BiDi, with a fresh profile and no
// background traffic. puppeteer is the caller's own puppeteer-core.
export function launchFirefox(puppeteer, prefs = {}) {
  return puppeteer.launch({
    browser: 'firefox',
    executablePath: '/usr/bin/firefox-esr',
    headless: true,
    protocol: 'webDriverBiDi',
    extraPrefsFirefox: {
      'app.update.enabled': false,
      'browser.shell.checkDefaultBrowser': false,
      'datareporting.policy.dataSubmissionEnabled': false,
      'network.captive-portal-service.enabled': false,
      'media.autoplay.default': 0,
      ...prefs,
    },
  });
}
