// Pages of another site, opened in the Chromium in which the administrator
// and a user are logged in to sitedesk, try to change data: the user form
// posted from a page whose own path begins with /admin/user and whose
// referrer policy sends the whole URL, and a top-level navigation to a
// user's removal link. Nothing changes. The server's own forms, in the
// browser's default referrer policy, still change what they should.
// Usage: node forged.js BIN_DIR ARTIFACTS_DIR
'use strict';
const { chromium } = require('playwright-core');
const { spawn, execFileSync } = require('child_process');
const fs = require('fs');
const http = require('http');
const net = require('net');
const os = require('os');
const path = require('path');

const [bin, artifacts] = process.argv.slice(2);
const failures = [];
function check(ok, what) {
  if (!ok) {
    failures.push(what);
    console.log('FAIL: ' + what);
  }
}

function onPath(name) {
  for (const dir of (process.env.PATH || '').split(':')) {
    const p = path.join(dir, name);
    if (fs.existsSync(p)) return p;
  }
  throw new Error(name + ' is not on PATH');
}

function freePort(host) {
  return new Promise((resolve) => {
    const s = net.createServer();
    s.listen(0, host, () => {
      const port = s.address().port;
      s.close(() => resolve(port));
    });
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function main() {
  fs.mkdirSync(artifacts, { recursive: true });
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'sitedesk_forged_'));
  const gw = path.join(work, 'gw');
  const qorusers = (...args) => execFileSync(path.join(bin, 'qorusers'), args, { encoding: 'utf8' });
  qorusers('gen', gw, '--users', '5');
  const victim = qorusers('add', gw, '--first', 'Vera', '--last', 'Victim', '--address', 'vera@example.test',
    '--web-password', 'vpw').trim();
  fs.mkdirSync(path.join(gw, 'auto'), { recursive: true });
  fs.writeFileSync(path.join(gw, 'auto', '_default.sig'), '<FIRSTNAME> is away.\r\n');
  const port = await freePort('127.0.0.1');
  fs.writeFileSync(path.join(gw, 'QOR3.INI'),
    `[WWWService]\r\nPORT=${port}\r\nLOGIN=admin\r\nPW=secret\r\nALLOWUSERADMIN=ON\r\nALLOWUSERCHANGES=ON\r\n` +
    '[SMTP]\r\nACTIVE=ON\r\nGateName=INET\r\n');
  const console_ = fs.openSync(path.join(work, 'console.txt'), 'w');
  // In a process group of its own, ended as a whole.
  const server = spawn(path.join(bin, 'sitedesk'), [gw], {
    env: { ...process.env, QOR_SITEDESK_BIND: '127.0.0.1' },
    stdio: ['pipe', console_, console_],
    detached: true,
  });
  const serverEnded = new Promise((r) => server.on('exit', r));
  const log = path.join(gw, 'GATES', 'SITEDESK.LOG');
  for (let i = 0; i < 400 && !(fs.existsSync(log) && fs.readFileSync(log, 'latin1').includes('Program started')); i++)
    await sleep(25);
  const base = `http://127.0.0.1:${port}`;

  // The other site, on a second loopback address.
  let forgedForm = '';
  const evilPort = await freePort('127.0.0.2');
  const evil = http.createServer((req, res) => {
    res.setHeader('Content-Type', 'text/html');
    if (req.url.startsWith('/admin/user1/form.html')) res.end(forgedForm);
    else if (req.url.startsWith('/admin/user1/away.html'))
      res.end('<meta name="referrer" content="unsafe-url"><p>Nothing to see</p><script>' +
        `top.location = '${base}/admin/user${victim}/removeautorepl.html';</script>`);
    else res.end('<p>other site</p>');
  });
  await new Promise((r) => evil.listen(evilPort, '127.0.0.2', r));
  const evilBase = `http://127.0.0.2:${evilPort}`;
  const files = () => ['PRIV.DB', 'PRIV.QOR', 'PRIV.INT'].map((f) => fs.readFileSync(path.join(gw, 'GATES', f)));
  const same = (a, b) => a.every((x, i) => x.equals(b[i]));

  const browser = await chromium.launch({
    executablePath: onPath('chromium'),
    args: ['--disable-background-networking', '--disable-component-update', '--no-first-run'],
  });
  try {
    // The administrator, logged in, edits the victim.
    const admin = await browser.newContext({ httpCredentials: { username: 'admin', password: 'secret' } });
    const page = await admin.newPage();
    const shot = (name) => page.screenshot({ path: path.join(artifacts, name + '.png'), fullPage: true });
    let r = await page.goto(`${base}/admin/user${victim}`);
    check(r.status() === 200, 'edit page status');
    // The other site copies the form, with a new first name and forward address.
    const form = await page.evaluate(() => document.querySelector('form').outerHTML);
    forgedForm = '<html><head><meta name="referrer" content="unsafe-url"></head><body>' +
      form.replace(/ACTION="?[^" >]*"?/i, `ACTION="${base}/admin/users"`) +
      '<script>document.querySelector(\'input[name="FName"]\').value = "Pwned";' +
      'const f = document.querySelector(\'input[name="Forward"]\'); if (f) f.value = "attacker@evil.test";' +
      'document.querySelector(\'input[name="GOButton"][value="OK"]\').click();</script></body></html>';
    const before = files();
    const forged = page.waitForResponse((res) => res.url() === `${base}/admin/users`);
    await page.goto(`${evilBase}/admin/user1/form.html`);
    r = await forged;
    await page.waitForLoadState();
    check(r.status() === 403, 'forged user form refused: ' + r.status());
    await shot('sitedesk_forged_form_refused');
    check(same(before, files()), 'the forged user form changed the user directory');
    // The same form on the server's own page saves.
    await page.goto(`${base}/admin/user${victim}`);
    await page.fill('input[name="FName"]', 'Verena');
    await Promise.all([page.waitForNavigation(), page.click('input[name="GOButton"][value="OK"]')]);
    check((await page.innerText('body')).includes('User changes saved'), 'own form saved');
    check(!same(before, files()), 'own form changed the record');
    await admin.close();

    // The user herself, logged in, makes an auto-reply from her own menu.
    const user = await browser.newContext({ httpCredentials: { username: 'Verena', password: 'vpw' } });
    const up = await user.newPage();
    r = await up.goto(`${base}/admin/user${victim}`);
    check(r.status() === 200, 'user menu status ' + r.status());
    await Promise.all([up.waitForNavigation(), up.click('input[value="Create Auto-Reply file"]')]);
    check(up.url().endsWith('/editautorepl.html'), 'creation led to the editor: ' + up.url());
    await up.goto(`${base}/admin/user${victim}`);
    check(await up.isVisible('input[value="Remove Auto-Reply file"]'), 'auto-reply made');
    // The other site sends her to the removal link.
    const removal = up.waitForResponse((res) => res.url().endsWith('/removeautorepl.html'));
    await up.goto(`${evilBase}/admin/user1/away.html`);
    r = await removal;
    await up.waitForLoadState();
    check(r.status() === 403, 'forged removal refused: ' + r.status());
    await up.screenshot({ path: path.join(artifacts, 'sitedesk_forged_removal_refused.png'), fullPage: true });
    await up.goto(`${base}/admin/user${victim}`);
    check(await up.isVisible('input[value="Remove Auto-Reply file"]'), 'auto-reply kept after the forged removal');
    // Her own removal button works.
    await Promise.all([up.waitForNavigation(), up.click('input[value="Remove Auto-Reply file"]')]);
    check((await up.innerText('body')).includes('User changes saved'), 'own removal done');
    await up.goto(`${base}/admin/user${victim}`);
    check(await up.isVisible('input[value="Create Auto-Reply file"]'), 'auto-reply removed by her own button');
    await user.close();
    check(fs.readFileSync(log, 'latin1').includes('not sent from a page of this server'), 'refusals logged');
  } finally {
    await browser.close();
    evil.close();
    server.stdin.end('q');
    const ended = await Promise.race([serverEnded.then(() => true), sleep(20000).then(() => false)]);
    if (!ended) {
      check(false, 'sitedesk did not end on its q key');
      try { process.kill(-server.pid, 'SIGKILL'); } catch (e) { }
      await Promise.race([serverEnded, sleep(5000)]);
    }
    fs.rmSync(work, { recursive: true, force: true });
  }
  console.log(failures.length === 0 ? 'forged requests refused' : failures.length + ' checks failed');
  process.exit(failures.length === 0 ? 0 : 1);
}

main().catch((e) => {
  console.log(e);
  process.exit(1);
});
