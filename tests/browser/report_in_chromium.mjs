// Runs the tool on the bundled example queue, opens its report in Debian's
// Chromium and checks what a person sees: the heading, a row and a bar per
// destination, detail rows that start hidden, fold out across the table and
// back on "+".
//
// usage: node report_in_chromium.mjs TOOL SOURCE_DIR OUTPUT_DIR
import { execFileSync } from 'node:child_process';
import { mkdirSync, rmSync, writeFileSync, chmodSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const [tool, sourceDir, outputDir] = process.argv.slice(2);
const work = path.join(outputDir, 'browser-test');
rmSync(work, { recursive: true, force: true });
mkdirSync(path.join(work, 'bin'), { recursive: true });
// The tool hands the report to xdg-open; here the test opens it itself.
writeFileSync(path.join(work, 'bin', 'xdg-open'), '#!/bin/sh\nexit 0\n');
chmodSync(path.join(work, 'bin', 'xdg-open'), 0o755);
execFileSync(tool, [], {
  env: { WINEPREFIX: path.join(sourceDir, 'examples', 'prefix'), TMPDIR: work, PATH: path.join(work, 'bin') },
  stdio: ['ignore', 'ignore', 'inherit'],
});

const texts = {
  0: 'Message is waiting for delivery',
  3: 'The socket connection to the remote host failed. The host was either not contactable or it rejected your connection.',
  4: 'Could not deliver this message to the remote server because the connection either failed or was refused.',
  5: 'The remote server either either timed out or rejected this message when the Sender of the message.',
  6: 'The remote server appeared to reject the sender of the message was announced to the server.',
  7: 'The remote server appears to have failed or to have rejected all the recipients of the message.',
  8: 'The remote server appears to have failed or to have rejected the contents of the message.',
  9: 'A transmission error appears to have occurred when sending the message to the remote server.',
  10: 'Could not forward all mail (directly) to the remote server because the smarthost settings are not configured correctly.',
};
// The example queue, newest destination first; [count, category] per detail row.
const expected = [
  { name: 'mail.example.org', total: 7, details: [[3, 0], [4, 3]] },
  { name: 'partner.example.co.uk', total: 4, details: [[1, 0], [3, 10]] },
  { name: 'customer.example.net', total: 6, details: [[2, 3], [2, 4], [1, 7], [1, 8]] },
  { name: 'bigcorp.example', total: 5, details: [[1, 0], [1, 5], [2, 6]] },
  { name: 'Example.COM', total: 10, details: [[6, 0], [3, 4], [1, 9]] },
];

let passed = 0;
let failed = 0;
function check(what, ok, detail = '') {
  if (ok) passed++;
  else failed++;
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}${ok ? '' : ` ${detail}`}`);
}
const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync'],
});
try {
  const page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
  // The style sheet's host does not resolve here; refuse it at once.
  await page.route(/^https?:/, (route) => route.abort());
  await page.goto(pathToFileURL(path.join(work, 'TWQUEUEDIAG.HTM')).href, { timeout: 15000 });

  check('the heading', (await page.locator('h2').innerText()) === 'Queue Destination Information');

  const rows = page.locator('tr:has(> td > a[onclick])');
  const seen = await rows.evaluateAll((trs) =>
    trs.map((tr) => {
      const cells = tr.querySelectorAll(':scope > td');
      const bar = cells[2].querySelector(':scope table table');
      const track = cells[2].querySelector(':scope > table');
      return {
        name: cells[1].innerText.trim(),
        total: Number(bar.innerText.trim()),
        share: bar.getBoundingClientRect().width / track.getBoundingClientRect().width,
      };
    }));
  check('one row per named destination, newest first',
        same(seen.map((r) => [r.name, r.total]), expected.map((e) => [e.name, e.total])), JSON.stringify(seen));
  for (const [i, row] of seen.entries()) {
    // Below 100 messages the scale is 100: the bar is the count in percent.
    check(`${expected[i].name}: bar width ${expected[i].total}%`, Math.abs(row.share - expected[i].total / 100) < 0.015,
          `share ${row.share}`);
  }

  const details = page.locator('tr[id^="l"]');
  const hidden = await details.evaluateAll((trs) => trs.map((tr) => tr.getBoundingClientRect().height === 0));
  check('every detail row is hidden at first', hidden.length === expected.length && hidden.every(Boolean));

  for (const [i, destination] of expected.entries()) {
    const detail = page.locator(`#l${i}`);
    await rows.nth(i).locator('a', { hasText: '+' }).click();
    const shown = await detail.isVisible();
    const lines = await detail.locator('table tr').evaluateAll((trs) =>
      trs.map((tr) => [...tr.querySelectorAll('td')].map((td) => td.innerText.trim())));
    const want = [['Messages', 'Error'], ...destination.details.map(([n, category]) => [String(n), texts[category]])];
    check(`${destination.name}: "+" shows its delivery states`, shown && same(lines, want), JSON.stringify(lines));
    // Unfolded, the states span the destination table rather than sitting
    // in the narrow "+" column.
    const span = await detail.evaluate((tr) =>
      tr.querySelector(':scope > td').getBoundingClientRect().width / tr.closest('table').getBoundingClientRect().width);
    check(`${destination.name}: the delivery states span the table`, span >= 0.9, `share ${span}`);
    await rows.nth(i).locator('a', { hasText: '+' }).click();
    check(`${destination.name}: a second "+" hides them again`, !(await detail.isVisible()));
  }

  // The picture in the README: the first destination unfolded.
  await rows.nth(0).locator('a', { hasText: '+' }).click();
  const screenshot = path.join(outputDir, 'report-unfolded.png');
  const bottom = await page.locator('body > table').evaluate((table) => table.getBoundingClientRect().bottom);
  await page.screenshot({ path: screenshot, clip: { x: 0, y: 0, width: 1200, height: Math.ceil(bottom) + 16 } });
  console.log(`screenshot: ${screenshot}`);
} finally {
  await browser.close();
}
console.log(`browser: ${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
