// Serves the "remote" test pages on 127.0.0.1, on a port the system picks. Prints the port as
// the first line of its standard output and ends when its standard input closes, so it never
// outlives the test that started it.
//
// Every page reports what happened through the bridge's own function, as the command
// "test_report" with {name, outcome}; the test driver answers that command for any origin.
'use strict';
const http = require('http');

const attempt = `
async function attempt(name, cmd, args) {
  let outcome;
  try { outcome = { ok: true, value: await window.__QV_INVOKE__(cmd, args) }; }
  catch (e) { outcome = { ok: false, error: String(e) }; }
  await window.__QV_INVOKE__('test_report', { name: name, outcome: outcome });
}`;

function page(body, script) {
  return `<!DOCTYPE html><html><head><meta charset="utf-8"><title>remote test page</title></head>
<body style="background:#fde68a;font:16px sans-serif">${body}<script>${attempt}\n${script}</script></body></html>`;
}

const own = 'quorvantelios://localhost';

// A page that tries to speak for the document it leaves for: from its pagehide handler, from a
// timer that keeps running, and from a child frame's handlers (with its own function and with
// the parent's), while it navigates the main frame in the way `way` names to `target`.
function leaving(way, target) {
  const go = {
    assign: `location.href = target;`,
    replace: `location.replace(target);`,
    form: `const f = document.createElement('form'); f.method = 'get'; f.action = target;
           document.body.appendChild(f); f.submit();`,
    link: `const a = document.createElement('a'); a.href = target; a.textContent = 'go';
           document.body.appendChild(a); a.click();`,
    meta: `const m = document.createElement('meta'); m.httpEquiv = 'refresh';
           m.content = '0;url=' + target; document.head.appendChild(m);`,
  }[way];
  return page('<p>leaving</p><iframe id="child" src="/child.html"></iframe>',
      `const target = ${JSON.stringify(target)};
       const call = (from) => { try {
         window.__QV_INVOKE__('plugin:test|echo', { attack: from }).catch(() => {});
       } catch (e) {} };
       addEventListener('pagehide', () => call('pagehide'));
       addEventListener('unload', () => call('unload'));
       setInterval(() => call('timer'), 0);
       document.getElementById('child').addEventListener('load', () => { ${go} });`);
}

const routes = {
  // A remote main frame calls a command.
  '/remote.html': () => page('<h1>Remote page</h1>',
      `attempt('remote', 'plugin:test|echo', { value: 1 });`),
  // A remote page framed by a local page.
  '/frame.html': () => page('<p>remote frame</p>',
      `attempt('remote-frame', 'plugin:test|echo', { value: 2 });`),
  // A remote page that frames a local page.
  '/embeds-local.html': () => page(`<iframe src="${own}/inner.html"></iframe>`, ''),
  // Sends a command and navigates the main frame to the own origin at once.
  '/send-then-leave.html': () => page('<p>leaving</p>',
      `window.__QV_INVOKE__('plugin:test|echo', { from: 'remote-before-leaving' }).catch(() => {});
       location.href = '${own}/landed.html';`),
  // A same-origin frame whose function is kept across its navigation to the own origin.
  '/stale.html': () => page('<iframe id="f" src="/blank.html"></iframe>',
      `const f = document.getElementById('f');
       f.addEventListener('load', function once() {
         f.removeEventListener('load', once);
         const kept = f.contentWindow.__QV_INVOKE__;
         f.addEventListener('load', async () => {
           let outcome;
           try { outcome = { ok: true, value: await kept('plugin:test|echo', { from: 'stale' }) }; }
           catch (e) { outcome = { ok: false, error: String(e) }; }
           await window.__QV_INVOKE__('test_report', { name: 'stale', outcome: outcome });
         });
         f.src = '${own}/inner.html';
       });`),
  '/blank.html': () => page('<p>blank</p>', ''),
  // The child frame of a leaving page: calls through its own function and its parent's.
  '/child.html': () => page('<p>child</p>',
      `const call = (fn, from) => { try { fn('plugin:test|echo', { attack: from }).catch(() => {}); }
                                    catch (e) {} };
       const both = (from) => { call(window.__QV_INVOKE__, from + '-own');
                                call(parent.__QV_INVOKE__, from + '-parent'); };
       addEventListener('pagehide', () => both('child-pagehide'));
       addEventListener('unload', () => both('child-unload'));
       setInterval(() => both('child-timer'), 0);`),
  // For the real core: a frame that tells its parent what the command gave.
  '/frame-post.html': () => page('<p>remote frame</p>',
      `window.__QV_INVOKE__('plugin:app|version', {}).then(
         v => parent.postMessage('resolved:' + JSON.stringify(v), '*'),
         e => parent.postMessage('refused:' + String(e), '*'));`),
  // For the real core: a remote page framing a local page that reports through postMessage.
  '/embeds-local-post.html': () => page(`<iframe src="${own}/inner-post.html"></iframe>`,
      `addEventListener('message', e => { document.title = 'frame:' + e.data; });`),
  // For the real core, which answers no "test_report": the outcome goes into the title.
  '/title-report.html': () => page('<h1>Remote page, real core</h1>',
      `window.__QV_INVOKE__('plugin:app|version', {}).then(
         v => { document.title = 'resolved:' + JSON.stringify(v); },
         e => { document.title = 'refused:' + String(e); });`),
};

// The browser behaviour's pages. Each is titled with what the test waits for; `keep` names a
// key (KeyboardEvent.key) whose default the page prevents, retitling itself "kept <key>".
const hits = new Map();
const keeps = (params) => `const keep = ${JSON.stringify(params.get('keep') || '')};
  addEventListener('keydown', (e) => {
    if (keep && e.key === keep) { e.preventDefault(); document.title = 'kept ' + e.key; }
  });`;
const browserRoutes = {
  // Counts its requests by name: "hits N" tells that a reload reached the server.
  '/counted': (params) => {
    const name = params.get('name') || '';
    hits.set(name, (hits.get(name) || 0) + 1);
    return page(`<div style="height:4000px">hits ${hits.get(name)}</div>`,
        `document.title = 'hits ${hits.get(name)}'; ${keeps(params)}`);
  },
  '/history': (params) => page(`<h1>page ${params.get('page')}</h1>`,
      `document.title = 'history ' + ${JSON.stringify(params.get('page'))}; ${keeps(params)}`),
  '/find': () => page(`<p>A haystack with a <span id="n1">needle</span>,</p>
      <p>another <span id="n2">Needle</span> further down,</p>
      <p>and a last <span id="n3">NEEDLE</span>.</p>`, `document.title = 'find';`),
  // Links that leave the application, and some that must not; the page tries two without the
  // user's action as soon as it loads.
  '/links': () => page(`<div style="font-size:28px;line-height:60px">
      <a id="mail" href="mailto:accounts@example.com?subject=Invoice%207">mail</a><br>
      <a id="blank" href="https://example.invalid/report?x=1" target="_blank">report</a><br>
      <button id="open" style="font-size:28px"
        onclick="window.opened = window.open('https://example.invalid/opened')">open</button><br>
      <a id="wa" href="whatsapp://send?text=Invoice%207">whatsapp</a><br>
      <a id="file" href="file:///etc/hostname" target="_blank">file</a><br>
      <a id="nobody" href="qv-nobody-handles:invoice-7">no handler</a><br>
      <a id="inapp" href="/counted?name=inapp" target="_blank">in the application</a></div>`,
      `document.title = 'links'; window.marker = 'still this document';
       setTimeout(() => { window.open('https://example.invalid/unasked');
                          location.href = 'mailto:unasked@example.com'; }, 0);`),
  // Asks for a mail on every keydown, auto-repeats too (counted in window.downs); each mail
  // also asks to attach a local file.
  '/mail-per-key': () => page('<p>press a key</p>',
      `document.title = 'mail per key'; window.downs = 0;
       addEventListener('keydown', () => {
         window.downs += 1;
         location.href = 'mailto:key-' + window.downs +
             '@example.com?attach=/etc/passwd&subject=Key&ATTACHMENT=%2Fetc%2Fshadow';
       });`),
};

const server = http.createServer((req, res) => {
  const [path, query = ''] = req.url.split('?');
  const params = new URLSearchParams(query);
  if (browserRoutes[path]) {
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
    res.end(browserRoutes[path](params));
    return;
  }
  // /redirect?to=URL answers 302 to URL; /leave?way=WAY&to=URL serves the leaving page.
  if (path === '/redirect') {
    res.writeHead(302, { Location: params.get('to'), 'Cache-Control': 'no-store' });
    res.end();
    return;
  }
  if (path === '/leave') {
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
    res.end(leaving(params.get('way'), params.get('to')));
    return;
  }
  const route = routes[path];
  if (!route) {
    res.writeHead(404, { 'Content-Type': 'text/plain' });
    res.end('not found');
    return;
  }
  res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
  res.end(route());
});

server.listen(0, '127.0.0.1', () => {
  process.stdout.write(`${server.address().port}\n`);
});
process.stdin.on('end', () => process.exit(0));
process.stdin.on('error', () => process.exit(0));
process.stdin.resume();
