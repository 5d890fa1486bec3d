#!/usr/bin/env node
// Example application server for the Quorvantelios launcher: a small GST billing dashboard.
// No dependencies beyond Node.js itself. The launcher starts it with PORT, HOSTNAME and
// NODE_ENV set, with its standard output and standard error going to the two log files.
'use strict';

const http = require('node:http');

const PORT = Number.parseInt(process.env.PORT || '3000', 10);
const HOSTNAME = process.env.HOSTNAME || '127.0.0.1';

const BUSINESS = {
  name: 'Quorvantelios Traders Pvt. Ltd.',
  gstin: '27AAECQ4821K1Z8',
  state: 'Maharashtra',
  stateCode: '27',
  address: 'Unit 14, Kalpataru Business Park, Andheri East, Mumbai 400093',
};

// Amounts are in paise so that sums stay exact.
const INVOICES = [
  {
    no: 'QVT/25-26/0148', date: '2025-09-18', due: '2025-10-18', status: 'Paid',
    customer: 'Shreeji Hardware Stores', gstin: '27AABCS7712M1Z1', pos: '27',
    lines: [
      { item: 'Stainless steel hinges (pack of 50)', hsn: '8302', qty: 40, rate: 118000, gstRate: 18 },
      { item: 'Drawer channels 18 inch', hsn: '8302', qty: 120, rate: 24500, gstRate: 18 },
    ],
  },
  {
    no: 'QVT/25-26/0149', date: '2025-09-20', due: '2025-10-05', status: 'Unpaid',
    customer: 'Vardhman Interiors LLP', gstin: '27AAFCV0934P1ZU', pos: '27',
    lines: [
      { item: 'Modular kitchen fittings kit', hsn: '8302', qty: 12, rate: 845000, gstRate: 18 },
      { item: 'Installation service', hsn: '9954', qty: 12, rate: 150000, gstRate: 18 },
    ],
  },
  {
    no: 'QVT/25-26/0150', date: '2025-09-22', due: '2025-10-22', status: 'Partly paid',
    customer: 'Mysore Timber Works', gstin: '29AAGCM5567R1ZF', pos: '29',
    lines: [
      { item: 'Brass door handles', hsn: '8302', qty: 200, rate: 38500, gstRate: 18 },
      { item: 'Wood polish, 5 L can', hsn: '3208', qty: 30, rate: 212000, gstRate: 18 },
    ],
  },
  {
    no: 'QVT/25-26/0151', date: '2025-09-25', due: '2025-10-10', status: 'Overdue',
    customer: 'Kiran Agro Implements', gstin: '24AADCK3319H1ZT', pos: '24',
    lines: [
      { item: 'Galvanised wire, 25 kg coil', hsn: '7217', qty: 60, rate: 196000, gstRate: 18 },
    ],
  },
  {
    no: 'QVT/25-26/0152', date: '2025-09-27', due: '2025-10-27', status: 'Unpaid',
    customer: 'Nair Provision Mart', gstin: '27ABDPN6045L1ZD', pos: '27',
    lines: [
      { item: 'Steel storage racks', hsn: '9403', qty: 8, rate: 675000, gstRate: 18 },
      { item: 'Packing jute bags (bundle of 100)', hsn: '6305', qty: 15, rate: 98000, gstRate: 5 },
    ],
  },
  {
    no: 'QVT/25-26/0153', date: '2025-09-29', due: '2025-10-29', status: 'Paid',
    customer: 'Rathi Furnishings', gstin: '27AAHFR2210B1ZU', pos: '27',
    lines: [
      { item: 'Soft-close cabinet hinges', hsn: '8302', qty: 300, rate: 16500, gstRate: 18 },
      { item: 'Aluminium profile handles', hsn: '7610', qty: 150, rate: 42000, gstRate: 18 },
    ],
  },
];

// Intra-state supply carries CGST and SGST at half the rate each; inter-state supply carries IGST.
function taxOf(invoice) {
  let taxable = 0, cgst = 0, sgst = 0, igst = 0;
  const intra = invoice.pos === BUSINESS.stateCode;
  for (const l of invoice.lines) {
    const value = l.qty * l.rate;
    taxable += value;
    if (intra) {
      const half = Math.round((value * l.gstRate) / 200);
      cgst += half;
      sgst += half;
    } else {
      igst += Math.round((value * l.gstRate) / 100);
    }
  }
  return { taxable, cgst, sgst, igst, total: taxable + cgst + sgst + igst, intra };
}

// Indian digit grouping (1,23,45,678.90) without relying on the runtime's locale data.
function rupees(paise) {
  const negative = paise < 0;
  const abs = Math.abs(paise);
  const whole = String(Math.floor(abs / 100));
  const fraction = String(abs % 100).padStart(2, '0');
  let grouped = whole.slice(-3);
  for (let rest = whole.slice(0, -3); rest.length > 0; rest = rest.slice(0, -2)) {
    grouped = rest.slice(-2) + ',' + grouped;
  }
  return (negative ? '-' : '') + '\u20b9' + grouped + '.' + fraction;
}

function escapeHtml(text) {
  return String(text).replace(/[&<>"']/g, (c) => ({
    '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;',
  })[c]);
}

function formatDate(iso) {
  const months = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
  const [y, m, d] = iso.split('-').map(Number);
  return `${String(d).padStart(2, '0')} ${months[m - 1]} ${y}`;
}

const STATUS_CLASS = { Paid: 'paid', Unpaid: 'unpaid', 'Partly paid': 'partial', Overdue: 'overdue' };

const STYLE = `
:root { --bg: #0f172a; --panel: #111c33; --panel-2: #16223d; --line: #23304d; --text: #e2e8f0;
  --dim: #94a3b8; --faint: #64748b; --accent: #6366f1; --accent-2: #818cf8; }
* { box-sizing: border-box; }
body { margin: 0; font-family: -apple-system, system-ui, "Segoe UI", Roboto, sans-serif;
  background: var(--bg); color: var(--text); font-size: 14px; }
a { color: var(--accent-2); text-decoration: none; }
a:hover { text-decoration: underline; }
header { display: flex; align-items: center; justify-content: space-between; padding: 18px 32px;
  border-bottom: 1px solid var(--line); background: var(--panel); }
.brand { display: flex; align-items: center; gap: 12px; }
.logo { width: 34px; height: 34px; border-radius: 9px; background: linear-gradient(135deg, #6366f1, #8b5cf6);
  display: grid; place-items: center; font-weight: 700; color: white; }
.brand h1 { font-size: 17px; margin: 0; }
.brand small { color: var(--dim); display: block; font-size: 12px; }
.gstin { font-family: ui-monospace, "DejaVu Sans Mono", monospace; font-size: 12px; color: var(--dim);
  background: var(--panel-2); border: 1px solid var(--line); padding: 6px 10px; border-radius: 6px; }
nav { display: flex; gap: 4px; padding: 0 32px; background: var(--panel); border-bottom: 1px solid var(--line); }
nav a { padding: 10px 14px; color: var(--dim); border-bottom: 2px solid transparent; }
nav a.active { color: var(--text); border-bottom-color: var(--accent); }
main { padding: 28px 32px; max-width: 1200px; }
h2 { font-size: 15px; margin: 0 0 14px; color: var(--dim); font-weight: 600; letter-spacing: .02em; }
.cards { display: grid; grid-template-columns: repeat(4, 1fr); gap: 16px; margin-bottom: 28px; }
.card { background: var(--panel); border: 1px solid var(--line); border-radius: 12px; padding: 16px 18px; }
.card .label { color: var(--dim); font-size: 12px; }
.card .value { font-size: 22px; font-weight: 650; margin-top: 6px; }
.card .note { color: var(--faint); font-size: 11px; margin-top: 4px; }
.card.accent { border-color: #3b3f8f; background: linear-gradient(180deg, #1b1f4a, var(--panel)); }
.card.accent .value { color: var(--accent-2); }
table { width: 100%; border-collapse: collapse; background: var(--panel); border: 1px solid var(--line);
  border-radius: 12px; overflow: hidden; }
th, td { padding: 11px 14px; text-align: left; border-bottom: 1px solid var(--line); }
th { color: var(--faint); font-weight: 600; font-size: 11px; text-transform: uppercase; letter-spacing: .05em;
  background: var(--panel-2); }
td.num, th.num { text-align: right; font-variant-numeric: tabular-nums; }
tr:last-child td { border-bottom: none; }
.mono { font-family: ui-monospace, "DejaVu Sans Mono", monospace; font-size: 12px; color: var(--dim); }
.pill { display: inline-block; padding: 2px 9px; border-radius: 999px; font-size: 11px; font-weight: 600; }
.pill.paid { background: #052e16; color: #4ade80; }
.pill.unpaid { background: #1e1b4b; color: #a5b4fc; }
.pill.partial { background: #422006; color: #fbbf24; }
.pill.overdue { background: #450a0a; color: #f87171; }
.toolbar { display: flex; justify-content: space-between; align-items: center; margin-bottom: 14px; }
.toolbar h2 { margin: 0; }
td.nowrap { white-space: nowrap; }
.btn { background: var(--accent); color: white; border: none; padding: 8px 14px; border-radius: 8px;
  font-weight: 600; font-size: 13px; }
.summary { display: grid; grid-template-columns: 2fr 1fr; gap: 16px; margin-top: 16px; }
.kv { display: flex; justify-content: space-between; padding: 6px 0; color: var(--dim); }
.kv b { color: var(--text); font-weight: 600; }
.kv.total { border-top: 1px solid var(--line); margin-top: 6px; padding-top: 10px; color: var(--text); font-size: 16px; }
footer { padding: 18px 32px; color: var(--faint); font-size: 12px; }
`;

function layout(title, active, body) {
  const tab = (href, label) => `<a href="${href}"${active === href ? ' class="active"' : ''}>${label}</a>`;
  return `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>${escapeHtml(title)}</title>
<meta name="viewport" content="width=device-width, initial-scale=1"><style>${STYLE}</style></head>
<body>
<header>
  <div class="brand"><div class="logo">Q</div>
    <div><h1>${escapeHtml(BUSINESS.name)}</h1><small>${escapeHtml(BUSINESS.address)}</small></div></div>
  <div class="gstin">GSTIN ${BUSINESS.gstin} &middot; ${BUSINESS.state} (${BUSINESS.stateCode})</div>
</header>
<nav>${tab('/', 'Dashboard')}${tab('/invoices', 'Invoices')}<a href="/api/invoices">API</a></nav>
<main>${body}</main>
<footer>FY 2025-26 &middot; Amounts in Indian rupees, tax at the rates of each HSN/SAC line.</footer>
</body></html>`;
}

function invoiceRows(list) {
  return list.map((inv) => {
    const t = taxOf(inv);
    return `<tr>
  <td class="nowrap"><a href="/invoices/${encodeURIComponent(inv.no)}">${escapeHtml(inv.no)}</a></td>
  <td class="nowrap">${formatDate(inv.date)}</td>
  <td>${escapeHtml(inv.customer)}<div class="mono">${inv.gstin}</div></td>
  <td class="num">${rupees(t.taxable)}</td>
  <td class="num">${rupees(t.cgst)}</td>
  <td class="num">${rupees(t.sgst)}</td>
  <td class="num">${rupees(t.igst)}</td>
  <td class="num"><b>${rupees(t.total)}</b></td>
  <td><span class="pill ${STATUS_CLASS[inv.status]}">${inv.status}</span></td>
</tr>`;
  }).join('\n');
}

const INVOICE_TABLE_HEAD = `<tr><th>Invoice</th><th>Date</th><th>Customer</th><th class="num">Taxable value</th>
<th class="num">CGST</th><th class="num">SGST</th><th class="num">IGST</th><th class="num">Total</th><th>Status</th></tr>`;

function dashboardPage() {
  const sum = { taxable: 0, cgst: 0, sgst: 0, igst: 0, total: 0, outstanding: 0 };
  for (const inv of INVOICES) {
    const t = taxOf(inv);
    for (const k of ['taxable', 'cgst', 'sgst', 'igst', 'total']) sum[k] += t[k];
    if (inv.status !== 'Paid') sum.outstanding += t.total;
  }
  const body = `
<div class="cards">
  <div class="card accent"><div class="label">Sales this month</div><div class="value">${rupees(sum.total)}</div>
    <div class="note">${INVOICES.length} tax invoices, September 2025</div></div>
  <div class="card"><div class="label">CGST collected</div><div class="value">${rupees(sum.cgst)}</div>
    <div class="note">Intra-state supplies</div></div>
  <div class="card"><div class="label">SGST collected</div><div class="value">${rupees(sum.sgst)}</div>
    <div class="note">Intra-state supplies</div></div>
  <div class="card"><div class="label">Receivables</div><div class="value">${rupees(sum.outstanding)}</div>
    <div class="note">IGST on inter-state: ${rupees(sum.igst)}</div></div>
</div>
<div class="toolbar"><h2>Recent invoices</h2><span class="btn">+ New invoice</span></div>
<table>${INVOICE_TABLE_HEAD}
${invoiceRows(INVOICES.slice().reverse())}
</table>`;
  return layout('Dashboard \u2014 GST Billing', '/', body);
}

function invoicesPage() {
  return layout('Invoices \u2014 GST Billing', '/invoices',
    `<h2>All invoices</h2><table>${INVOICE_TABLE_HEAD}\n${invoiceRows(INVOICES)}\n</table>`);
}

function invoicePage(inv) {
  const t = taxOf(inv);
  const lines = inv.lines.map((l) => `<tr><td>${escapeHtml(l.item)}</td><td class="mono">${l.hsn}</td>
<td class="num">${l.qty}</td><td class="num">${rupees(l.rate)}</td><td class="num">${l.gstRate}%</td>
<td class="num">${rupees(l.qty * l.rate)}</td></tr>`).join('\n');
  const taxLines = t.intra
    ? `<div class="kv">CGST<b>${rupees(t.cgst)}</b></div><div class="kv">SGST<b>${rupees(t.sgst)}</b></div>`
    : `<div class="kv">IGST<b>${rupees(t.igst)}</b></div>`;
  const body = `
<div class="toolbar"><h2>Tax invoice ${escapeHtml(inv.no)}</h2>
  <span class="pill ${STATUS_CLASS[inv.status]}">${inv.status}</span></div>
<table><tr><th>Item</th><th>HSN/SAC</th><th class="num">Qty</th><th class="num">Rate</th>
<th class="num">GST</th><th class="num">Taxable value</th></tr>
${lines}
</table>
<div class="summary">
  <div class="card"><div class="label">Billed to</div><div class="value" style="font-size:16px">${escapeHtml(inv.customer)}</div>
    <div class="note mono">GSTIN ${inv.gstin} &middot; Place of supply ${inv.pos}</div>
    <div class="note">Invoice date ${formatDate(inv.date)} &middot; Due ${formatDate(inv.due)}</div></div>
  <div class="card"><div class="kv">Taxable value<b>${rupees(t.taxable)}</b></div>${taxLines}
    <div class="kv total">Invoice total<b>${rupees(t.total)}</b></div></div>
</div>`;
  return layout(`${inv.no} \u2014 GST Billing`, '/invoices', body);
}

function send(res, status, type, body) {
  res.writeHead(status, { 'Content-Type': type, 'Content-Length': Buffer.byteLength(body), 'Cache-Control': 'no-store' });
  res.end(body);
}

const server = http.createServer((req, res) => {
  const url = new URL(req.url, `http://${HOSTNAME}:${PORT}`);
  console.log(`${new Date().toISOString()} ${req.method} ${url.pathname}`);
  if (req.method !== 'GET' && req.method !== 'HEAD') {
    send(res, 405, 'text/plain; charset=utf-8', 'Method not allowed\n');
    return;
  }
  if (url.pathname === '/') return send(res, 200, 'text/html; charset=utf-8', dashboardPage());
  if (url.pathname === '/invoices') return send(res, 200, 'text/html; charset=utf-8', invoicesPage());
  if (url.pathname.startsWith('/invoices/')) {
    const no = decodeURIComponent(url.pathname.slice('/invoices/'.length));
    const inv = INVOICES.find((i) => i.no === no);
    if (inv) return send(res, 200, 'text/html; charset=utf-8', invoicePage(inv));
  }
  if (url.pathname === '/api/invoices') {
    const data = INVOICES.map((inv) => ({ ...inv, tax: taxOf(inv) }));
    return send(res, 200, 'application/json', JSON.stringify({ business: BUSINESS, invoices: data }, null, 2));
  }
  if (url.pathname === '/healthz') return send(res, 200, 'text/plain; charset=utf-8', 'ok\n');
  send(res, 404, 'text/html; charset=utf-8', layout('Not found', '', '<h2>Page not found</h2>'));
});

server.on('error', (err) => {
  console.error(`server error: ${err.message}`);
  process.exit(1);
});

server.listen(PORT, HOSTNAME, () => {
  console.log(`GST billing server listening on http://${HOSTNAME}:${PORT} (${process.env.NODE_ENV || 'development'})`);
});

for (const signal of ['SIGTERM', 'SIGINT']) {
  process.on(signal, () => {
    console.log(`received ${signal}, shutting down`);
    server.close(() => process.exit(0));
    setTimeout(() => process.exit(0), 2000).unref();
  });
}
