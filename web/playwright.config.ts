// Browser tests of the page in headless Chromium: Debian's own chromium
// (browsers cannot be downloaded here), each test in a fresh profile (a new
// temporary --user-data-dir per launch), the page served from build/web on
// the loopback address. The expected texts come from velatrix-cli itself
// (VELATRIX_CLI, default ../build/dev/src/cli/velatrix-cli).
import { defineConfig } from '@playwright/test';

const port = Number(process.env.VELATRIX_WEB_TEST_PORT ?? 8765);
const site = process.env.VELATRIX_WEB_DIR ?? '../build/web';

export default defineConfig({
  testDir: 'tests',
  timeout: 60_000,
  workers: 1,
  retries: 0,
  reporter: [['list']],
  outputDir: '../build/web-test-results',
  use: {
    baseURL: `http://127.0.0.1:${port}/`,
    viewport: { width: 1366, height: 768 },
    acceptDownloads: true,
    launchOptions: {
      executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
      args: [
        '--headless',
        '--no-sandbox',
        '--disable-gpu',
        '--disable-quic',
        '--no-first-run',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
      ],
    },
  },
  webServer: {
    command: `python3 -m http.server ${port} --bind 127.0.0.1 --directory ${site}`,
    url: `http://127.0.0.1:${port}/index.html`,
    reuseExistingServer: false,
    timeout: 20_000,
    stdout: 'ignore',
    stderr: 'ignore',
  },
});
