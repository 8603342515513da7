// The administrator's walk through sitedesk in the system's Chromium:
// home pages, user lists, group pages, the edit form and its save, a new
// user, Internet addresses added and deleted, the signature button's
// redirect, and a hostile user name that must stay text. Every page's
// screenshot goes to the artifacts folder.
// Usage: node walk.js BIN_DIR ARTIFACTS_DIR
'use strict';
const { chromium } = require('playwright-core');
const { spawn, execFileSync } = require('child_process');
const fs = require('fs');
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

function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer();
    s.listen(0, '127.0.0.1', () => {
      const port = s.address().port;
      s.close(() => resolve(port));
    });
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function main() {
  fs.mkdirSync(artifacts, { recursive: true });
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'sitedesk_walk_'));
  const gw = path.join(work, 'gw');
  const qorusers = (...args) => execFileSync(path.join(bin, 'qorusers'), args, { encoding: 'utf8' });
  qorusers('gen', gw, '--users', '24');
  const hostile = '<img src=x onerror=window.__x=1>';
  const hostileNo = qorusers('add', gw, '--first', hostile, '--last', 'Probe', '--address', 'probe@example.test').trim();
  const port = await freePort();
  fs.writeFileSync(path.join(gw, 'QOR3.INI'),
    `[WWWService]\r\nPORT=${port}\r\nLOGIN=admin\r\nPW=secret\r\nALLOWUSERADMIN=ON\r\nCOMPANY=Example Gateway Ltd.\r\n` +
    '[MCI:4711]\r\nName=Head office\r\n');
  const console_ = fs.openSync(path.join(work, 'console.txt'), 'w');
  const server = spawn(path.join(bin, 'sitedesk'), [gw], {
    env: { ...process.env, QOR_SITEDESK_BIND: '127.0.0.1' },
    stdio: ['pipe', console_, console_],
  });
  const log = path.join(gw, 'GATES', 'SITEDESK.LOG');
  for (let i = 0; i < 400 && !(fs.existsSync(log) && fs.readFileSync(log, 'latin1').includes('Program started')); i++)
    await sleep(25);
  const base = `http://127.0.0.1:${port}`;

  const browser = await chromium.launch({
    executablePath: onPath('chromium'),
    args: ['--disable-background-networking', '--disable-component-update', '--no-first-run'],
  });
  try {
    const context = await browser.newContext({
      httpCredentials: { username: 'admin', password: 'secret' },
      viewport: { width: 1000, height: 700 },
    });
    const page = await context.newPage();
    page.on('dialog', (d) => {
      check(false, 'a dialog opened: ' + d.message());
      d.dismiss();
    });
    const shot = (name) => page.screenshot({ path: path.join(artifacts, name + '.png'), fullPage: true });
    const text = () => page.innerText('body');

    // Home page, the administrator's variant and the plain one.
    let r = await page.goto(base + '/');
    check(r.status() === 200, 'home page status');
    check((await text()).includes('is where you can configure your QOR Gateway remotely'), 'administrator home text');
    check(await page.isVisible('a[href="admin/surveillance"]'), 'surveillance link');
    await shot('sitedesk_home_admin');
    fs.writeFileSync(path.join(gw, 'SITEDESK.NO'), '127.\r\n');
    await page.goto(base + '/');
    check((await text()).includes('is where you can look at your QOR users remotely'), 'plain home text');
    check(!(await page.isVisible('a[href="admin/surveillance"]')), 'no surveillance link on the plain page');
    await shot('sitedesk_home_plain');
    fs.unlinkSync(path.join(gw, 'SITEDESK.NO'));

    // All users; the hostile name shows as text and runs nothing.
    r = await page.goto(base + '/users');
    check(r.status() === 200, '/users status');
    check((await page.title()) === 'QOR Web Administrator, Users', '/users title');
    check((await text()).includes('Probe ' + hostile), 'the hostile name shown as text');
    check((await page.evaluate(() => window.__x)) === undefined, 'the hostile name ran nothing');
    check((await page.locator('img').count()) === 0, 'no image element from a name');
    await shot('sitedesk_users');

    // Groups: group 0, then a group by its link.
    await page.goto(base + '/group0');
    check((await text()).includes('Group Name'), 'group page');
    await shot('sitedesk_group0');
    await Promise.all([page.waitForNavigation(), page.click('a:text-is("Sales")')]);
    check(/\/group\d+$/.test(page.url()), 'group link URL ' + page.url());
    check((await page.locator('th').nth(1).innerText()) === 'Sales', 'the Sales group shown');
    await shot('sitedesk_group_sales');

    // Edit a user from the list: change, OK, saved, Back.
    await page.goto(base + '/users');
    await Promise.all([page.waitForNavigation(), page.click('a[href="/admin/user1"]')]);
    check(await page.isVisible('input[name="FName"]'), 'edit form');
    await shot('sitedesk_user_edit');
    await page.fill('input[name="Org"]', 'Walk & Sons');
    await Promise.all([page.waitForNavigation(), page.click('input[name="GOButton"]')]);
    check((await page.title()) === 'User changes saved', 'saved page');
    await shot('sitedesk_user_saved');
    await Promise.all([page.waitForNavigation(), page.click('a:text-is("Back")')]);
    check(/\/group\d+$/.test(page.url()), 'Back leads to the group page');
    await page.goto(base + '/admin/user1');
    check((await page.inputValue('input[name="Org"]')) === 'Walk & Sons', 'the change is stored');

    // A new user with national letters.
    await page.goto(base + '/admin/user_new');
    check(!(await page.isVisible('input[name="NewInetAddress"]')), 'no Internet list for a new user');
    await shot('sitedesk_user_new');
    await page.fill('input[name="FName"]', 'Åsa');
    await page.fill('input[name="LName"]', 'Öberg');
    await page.fill('input[name="QORAddress1"]', 'Oberg Asa @ PO');
    await page.fill('input[name="InetAddress1"]', 'asa.oberg@example.test');
    await page.selectOption('select[name="Group"]', 'Sales');
    await Promise.all([page.waitForNavigation(), page.click('input[name="GOButton"]')]);
    check((await page.title()) === 'User changes saved', 'new user saved');
    const listed = qorusers('list', gw);
    check(/\tÅsa\tÖberg\tOberg Asa @ PO\tasa\.oberg@example\.test\t/.test(listed), 'qorusers lists Öberg');

    // Internet addresses: Add, then Delete.
    await page.goto(base + '/admin/user2');
    await page.fill('input[name="NewInetAddress"]', 'second@example.test');
    await Promise.all([page.waitForNavigation(), page.click('input[name="InetButton"][value="Add"]')]);
    check((await page.title()) === 'User changes saved', 'Add saved');
    await page.goto(base + '/admin/user2');
    const options = () => page.locator('select[name="InternetAddress"] option').allInnerTexts();
    check((await options()).includes('second@example.test'), 'added address listed');
    await shot('sitedesk_user_address_added');
    await page.selectOption('select[name="InternetAddress"]', 'second@example.test');
    await Promise.all([page.waitForNavigation(), page.click('input[name="InetButton"][value="Delete"]')]);
    await page.goto(base + '/admin/user2');
    check(JSON.stringify(await options()) === JSON.stringify(['<EMPTY>']), 'deleted address gone');

    // The signature's Edit button redirects to the user's editor page.
    await Promise.all([page.waitForNavigation(), page.click('input[name="EditSign"]')]);
    check(page.url() === base + '/admin/user2/editsign.html', 'EditSign redirect to ' + page.url());
    await shot('sitedesk_editsign_redirect');

    // The hostile user's own form keeps the name as a value.
    await page.goto(base + '/admin/user' + hostileNo);
    check((await page.inputValue('input[name="FName"]')) === hostile, 'hostile name as a value');
    check((await page.evaluate(() => window.__x)) === undefined, 'hostile name ran nothing in the form');
    await shot('sitedesk_user_hostile');
  } finally {
    await browser.close();
    server.stdin.end('q');
    await new Promise((r) => server.on('exit', r));
    fs.rmSync(work, { recursive: true, force: true });
  }
  console.log(failures.length === 0 ? 'walk passed' : failures.length + ' checks failed');
  process.exit(failures.length === 0 ? 0 : 1);
}

main().catch((e) => {
  console.log(e);
  process.exit(1);
});
