// The administrator's walk through sitedesk in the system's Chromium:
// home pages, user lists, group pages, the edit form and its save, a new
// user, Internet addresses added and deleted, the signature button's
// redirect, a hostile user name that must stay text; the surveillance
// pages; a user's own signature, auto-reply and password; a list owner's
// members; the public signature pages. Every page's screenshot goes to the
// artifacts folder.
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
  const walker = qorusers('add', gw, '--first', 'Walt', '--last', 'Walker', '--address', 'walt@example.test',
    '--web-password', 'wpw').trim();
  const owner = qorusers('add', gw, '--first', 'Sales team', '--last', 'ListServer', '--address', 'sales@example.test',
    '--web-password', 'lpw').trim();
  // The gateway's modules, logs, queue, tracking logs and status report.
  const put = (name, text) => {
    fs.mkdirSync(path.dirname(path.join(gw, name)), { recursive: true });
    fs.writeFileSync(path.join(gw, name), text, 'latin1');
  };
  put('smtp/SMTPSEND.LOG', '2026-12-27 10.00.00 Connected to mx.example.test\r\nMessage A1 sent\r\n');
  put('smtp/SMTPRECV.LOG', '2026-12-27 10.01.00 Connection from 10.0.0.7\r\n');
  put('smtp/OUT/A1.RCP', 'MIME@INET {x@example.test}\r\n');
  put('smtp/OUT/A1.DAT', 'data');
  put('smtp/OUT/A2.R01', 'MIME@INET {y@example.test}\r\n');
  put('notes/LNVIM32.LOG', 'Notes run\r\n');
  put('notes/B7.IDX', 'i');
  put('GATES/QOR.LOG', 'Engine started\r\n');
  put('track/TRK1227.LOG', 'tracking line\r\n');
  put('STATUS.TXT', 'QOR Gateway status report\r\nQueued: 2\r\n');
  put('sign/_default.sig', '-- \r\n<FIRSTNAME> <LASTNAME>\r\n<INTERNET>\r\n');
  put('auto/_default.sig', '<FIRSTNAME> is away.\r\n');
  put('LISTSERV/SALES.SUB', 'MIME@INET {first@example.test}\r\n');
  fs.writeFileSync(path.join(gw, 'QOR3.INI'),
    `[WWWService]\r\nPORT=${port}\r\nLOGIN=admin\r\nPW=secret\r\nALLOWUSERADMIN=ON\r\nALLOWUSERCHANGES=ON\r\n` +
    'COMPANY=Example Gateway Ltd.\r\n[MCI:4711]\r\nName=Head office\r\n' +
    `[SMTP]\r\nACTIVE=ON\r\nGateName=INET\r\nDIR=${gw}/smtp\r\n[NOTES]\r\nDIR=${gw}/notes\r\n` +
    `[MCIMail]\r\nGateName=MCI\r\n[XQTStartup]\r\nExtendedLog=${gw}/track/TRK\r\n` +
    `[ListServ]\r\nDir=${gw}/LISTSERV\r\nDisplay=SALES.SUB:Sales team\r\n`);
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

    // Surveillance: the module table, a log, a queue, the tracking list, STATUS.TXT.
    await page.goto(base + '/admin/surveillance');
    check((await page.title()) === 'Surveillance of QOR Gateway', 'surveillance title');
    check((await page.innerText('a[href="surv/queue/SMTPOUT"]')) === '2', 'SMTPOUT counts .RCP and .R01');
    await shot('sitedesk_surveillance');
    r = await page.goto(base + '/admin/surv/log/SMTPOUT');
    check((await text()).includes('Message A1 sent'), 'SMTP sender log');
    await shot('sitedesk_surv_log');
    await page.goto(base + '/admin/surv/queue/SMTPOUT');
    check((await text()).includes('A2.R01') && !(await text()).includes('A1.DAT'), 'queue lists envelopes only');
    await shot('sitedesk_surv_queue');
    await page.goto(base + '/admin/surveillance');
    await Promise.all([page.waitForNavigation(), page.click('a:text-is("Show QOR Tracking files")')]);
    check((await text()).includes('TRK1227.LOG'), 'tracking list');
    await shot('sitedesk_surv_tracking');
    await Promise.all([page.waitForNavigation(), page.click('a:text-is("TRK1227.LOG")')]);
    check((await text()).includes('tracking line'), 'tracking log served by its link');
    await page.goto(base + '/admin/surveillance');
    await Promise.all([page.waitForNavigation(), page.click('a:text-is("QOR.LOG")')]);
    check((await text()).includes('Engine started'), 'a log of the log-file table by its link');
    await page.goto(base + '/admin/txtstatus');
    check((await text()).includes('QOR Gateway status report'), 'STATUS.TXT');
    await shot('sitedesk_txtstatus');

    // Walt's own pages: create, edit and save his signature, create and remove his auto-reply.
    const asUser = async (user, password) => {
      const ctx = await browser.newContext({ httpCredentials: { username: user, password }, viewport: { width: 1000, height: 700 } });
      return [ctx, await ctx.newPage()];
    };
    let [wctx, wp] = await asUser('Walt', 'wpw');
    const wshot = (name) => wp.screenshot({ path: path.join(artifacts, name + '.png'), fullPage: true });
    await wp.goto(base + '/admin/user' + walker);
    check((await wp.title()) === 'Edit user preferens', 'the user menu');
    await wshot('sitedesk_self_menu');
    await Promise.all([wp.waitForNavigation(), wp.click('input[value="Create Signature file"]')]);
    check(wp.url() === base + '/admin/user' + walker + '/editsign.html', 'creation leads to the editor: ' + wp.url());
    check((await wp.inputValue('textarea')).includes('Walt Walker'), 'template filled');
    await wp.fill('textarea', 'a < b & c > d\nWalt');
    await wshot('sitedesk_self_editsign');
    await Promise.all([wp.waitForNavigation(), wp.click('input[name="SAVE"]')]);
    const sigFile = path.join(gw, 'sign', 'WalkWal1.TXT');
    check(fs.readFileSync(sigFile, 'latin1') === 'a < b & c > d\r\nWalt', 'signature file holds the CR LF text');
    await wp.goto(base + '/admin/user' + walker + '/editsign.html');
    check((await wp.inputValue('textarea')) === 'a < b & c > d\nWalt', 'text area shows the text unchanged');
    await wp.goto(base + '/sign/user' + walker);
    check((await wp.innerText('pre')).includes('a < b & c > d'), 'signature page shows the text');
    await wshot('sitedesk_sign_user');
    await wp.goto(base + '/admin/user' + walker);
    await Promise.all([wp.waitForNavigation(), wp.click('input[value="Create Auto-Reply file"]')]);
    await wshot('sitedesk_self_editauto');
    await wp.goto(base + '/sign/auser' + walker);
    check((await wp.innerText('pre')).includes('Walt is away.'), 'auto-reply page');
    await wshot('sitedesk_sign_auser');
    await wp.goto(base + '/admin/user' + walker);
    await Promise.all([wp.waitForNavigation(), wp.click('input[value="Remove Auto-Reply file"]')]);
    check((await wp.title()) === 'User changes saved', 'auto-reply removed');
    await wp.goto(base + '/admin/user' + walker);
    check(await wp.isVisible('input[value="Create Auto-Reply file"]'), 'menu offers a new auto-reply');
    check(fs.readdirSync(path.join(gw, 'auto')).includes('WalkWal1.TXT'), 'the removed file stays on disk');

    // The password: changed, then the old one is refused and the new one logs in.
    await Promise.all([wp.waitForNavigation(), wp.click('input[value="Change password"]')]);
    await wshot('sitedesk_self_password');
    await wp.fill('input[name="OLDPASSWD"]', 'wpw');
    await wp.fill('input[name="NEWPASSWD1"]', 'n3w');
    await wp.fill('input[name="NEWPASSWD2"]', 'n3w');
    await Promise.all([wp.waitForNavigation(), wp.click('input[value="SAVE"]')]);
    await wctx.close();
    [wctx, wp] = await asUser('Walt', 'wpw');
    r = await wp.goto(base + '/admin/user' + walker);
    check(r.status() === 401, 'old password refused: ' + r.status());
    await wctx.close();
    [wctx, wp] = await asUser('Walt', 'n3w');
    r = await wp.goto(base + '/admin/user' + walker);
    check(r.status() === 200 && (await wp.title()) === 'Edit user preferens', 'new password logs in');
    await wctx.close();

    // The list owner adds an Internet and an MCI member, edits one and deletes one.
    const [lctx, lp] = await asUser('Sales team', 'lpw');
    const lshot = (name) => lp.screenshot({ path: path.join(artifacts, name + '.png'), fullPage: true });
    await lp.goto(base + '/admin/user' + owner);
    check((await lp.title()) === 'QOR Listserver', 'list page');
    await lp.fill('input[name="iname"]', 'new@example.test');
    await lp.selectOption('select[name="Character_conversion"]', 'MS (Microsoft-TNEF)');
    await Promise.all([lp.waitForNavigation(), lp.click('form:has(input[value="AddInterNet"]) input[type="submit"]')]);
    await lp.fill('input[name="Full_Name"]', 'Joe Doe');
    await lp.fill('input[name="MCI_Mail_Account_ID"]', '123-4567');
    await lp.fill('input[name="MBX"]', 'JDOE');
    await Promise.all([lp.waitForNavigation(), lp.click('form:has(input[value="AddMCI"]) input[type="submit"]')]);
    const members = () => lp.locator('select[name="Group"] option').allInnerTexts();
    check(JSON.stringify(await members()) === JSON.stringify(['MIME@INET {first@example.test}',
      'MS@INET {new@example.test}', '-@MCI {NAME: Joe Doe | EMS: 123-4567 | MBX: JDOE}']), 'members added: ' + await members());
    await lshot('sitedesk_list_owner');
    await lp.selectOption('select[name="Group"]', 'MIME@INET {first@example.test}');
    await Promise.all([lp.waitForNavigation(), lp.click('input[name="EditButton"]')]);
    await lshot('sitedesk_list_edit');
    await lp.fill('input[name="EditName"]', 'MIME@INET {renamed@example.test}');
    await Promise.all([lp.waitForNavigation(), lp.click('input[name="OK"]')]);
    await lp.selectOption('select[name="Group"]', 'MS@INET {new@example.test}');
    await Promise.all([lp.waitForNavigation(), lp.click('input[name="DeleteButton"]')]);
    check(JSON.stringify(await members()) === JSON.stringify(['-@MCI {NAME: Joe Doe | EMS: 123-4567 | MBX: JDOE}',
      'MIME@INET {renamed@example.test}']), 'edited member at the end, deleted one gone: ' + await members());
    check(fs.readFileSync(path.join(gw, 'LISTSERV', 'SALES.SUB'), 'latin1') ===
      '-@MCI {NAME: Joe Doe | EMS: 123-4567 | MBX: JDOE}\r\nMIME@INET {renamed@example.test}\r\n', 'member file');
    await lshot('sitedesk_list_after');
    await lctx.close();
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
