// The page half of the Windows command bridge, run in Node.js with a chrome.webview of our own:
// what a call posts, which answers settle which promise, and what a page cannot undo.
// usage: node bridge_script_test.js src/shell/win32/bridge_script.h
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const vm = require('node:vm');

const header = fs.readFileSync(process.argv[2], 'utf8');
const script = header.slice(header.indexOf('R"JS(') + 5, header.indexOf(')JS"'));

// A fresh page: a window whose chrome.webview records what is posted and can raise messages.
function page() {
  const posted = [];
  const listeners = [];
  const webview = {
    postMessage(value) { posted.push(value); },
    addEventListener(type, listener) { if (type === 'message') listeners.push(listener); },
  };
  const context = vm.createContext({ chrome: { webview } });
  context.window = context;
  vm.runInContext(script, context);
  return {
    context,
    posted,
    reply(data) { for (const listener of listeners) listener({ data }); },
    invoke(...args) { return context.__QV_INVOKE__(...args); },
  };
}

const settled = (promise) => promise.then((v) => ['resolved', v], (e) => ['rejected', e]);
const tick = () => new Promise((resolve) => setImmediate(resolve));
const cases = [];
const test = (name, body) => cases.push([name, body]);

test('a call posts one text with its id, command and arguments', async () => {
  const p = page();
  p.invoke('plugin:app|version');
  p.invoke('plugin:window|set_size', { width: 1000 });
  assert.equal(p.posted.length, 2);
  for (const text of p.posted) assert.equal(typeof text, 'string');
  const [first, second] = p.posted.map((t) => JSON.parse(t));
  assert.deepEqual(Object.keys(first), ['id', 'cmd', 'args']);
  assert.equal(first.cmd, 'plugin:app|version');
  assert.deepEqual(first.args, {});
  assert.deepEqual(second.args, { width: 1000 });
  assert.notEqual(first.id, second.id);
  assert.equal(first.id.split('-')[0], second.id.split('-')[0]);  // one token per document
});

test('each answer settles the call of its id only, once', async () => {
  const p = page();
  const a = settled(p.invoke('plugin:app|version'));
  const b = settled(p.invoke('plugin:app|name'));
  const [idA, idB] = p.posted.map((t) => JSON.parse(t).id);
  p.reply({ qvBridgeReply: idB, ok: false, value: 'Command plugin:app|name not allowed by ACL' });
  p.reply({ qvBridgeReply: idA, ok: true, value: '0.1.28' });
  p.reply({ qvBridgeReply: idA, ok: false, value: 'late' });  // a second answer changes nothing
  assert.deepEqual(await a, ['resolved', '0.1.28']);
  assert.deepEqual(await b, ['rejected', 'Command plugin:app|name not allowed by ACL']);
});

test('messages that are not answers of this document settle nothing', async () => {
  const p = page();
  const call = settled(p.invoke('plugin:app|version'));
  const id = JSON.parse(p.posted[0]).id;
  const other = page();  // another document: its own token
  other.invoke('plugin:app|version');
  const foreign = JSON.parse(other.posted[0]).id;
  for (const data of [null, 'text', 7, { qvBridgeReply: 1, ok: true }, { id, ok: true },
                      { qvBridgeReply: foreign, ok: true, value: 'x' },
                      { qvBridgeReply: id + 'x', ok: true }]) {
    p.reply(data);
  }
  let state = 'pending';
  call.then(() => { state = 'settled'; });
  await tick();
  assert.equal(state, 'pending');
  p.reply({ qvBridgeReply: id, ok: true, value: 1 });
  assert.deepEqual(await call, ['resolved', 1]);
});

test('an answer whose ok is not exactly true rejects', async () => {
  const p = page();
  const call = settled(p.invoke('plugin:app|version'));
  p.reply({ qvBridgeReply: JSON.parse(p.posted[0]).id, ok: 'yes', value: 'v' });
  assert.deepEqual(await call, ['rejected', 'v']);
});

test('a call too large for the host is refused in the page and never posted', async () => {
  const p = page();
  const call = settled(p.invoke('plugin:app|version', { text: 'x'.repeat(1 << 20) }));
  assert.deepEqual(await call, ['rejected', 'command message too large']);
  assert.equal(p.posted.length, 0);
});

test('the page cannot replace the function, and later changes to JSON or Promise do not reach it',
     async () => {
  const p = page();
  const original = p.context.__QV_INVOKE__;
  vm.runInContext(`
    try { window.__QV_INVOKE__ = () => 'mine'; } catch (e) {}
    try { delete window.__QV_INVOKE__; } catch (e) {}
    JSON.stringify = () => '{"cmd":"forged"}';
    chrome.webview.postMessage = () => {};
  `, p.context);
  assert.equal(p.context.__QV_INVOKE__, original);
  p.invoke('plugin:app|version');
  assert.equal(JSON.parse(p.posted[0]).cmd, 'plugin:app|version');
});

test('without chrome.webview the page gets no function', async () => {
  const context = vm.createContext({});
  context.window = context;
  vm.runInContext(script, context);
  assert.equal(context.__QV_INVOKE__, undefined);
});

(async () => {
  let failed = 0;
  for (const [name, body] of cases) {
    try {
      await body();
      console.log(`ok - ${name}`);
    } catch (error) {
      failed += 1;
      console.log(`not ok - ${name}\n${error.stack}`);
    }
  }
  process.exit(failed ? 1 : 0);
})();
