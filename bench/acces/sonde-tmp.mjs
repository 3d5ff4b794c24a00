import { chromium } from 'playwright-core';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
const wasm = readFileSync(process.argv[2]);
const page = `<!doctype html><script>
window.wc = async () => { const k = await crypto.subtle.importKey('raw', new TextEncoder().encode('482915'), 'PBKDF2', false, ['deriveBits']); const t=performance.now(); await crypto.subtle.deriveBits({name:'PBKDF2',hash:'SHA-256',salt:new Uint8Array(16),iterations:600000},k,256); return Math.round(performance.now()-t); };
window.run = async (n) => { const {instance} = await WebAssembly.instantiate(await (await fetch('/d.wasm')).arrayBuffer()); const e = instance.exports;
 const out=[]; for (let i=0;i<n;i++){ const p=e.zone(6+16+32); const m=new Uint8Array(e.memory.buffer); m.set(new TextEncoder().encode('482915'),p); const t=performance.now(); e.pbkdf2_hmac_sha256(p,6,p+6,16,600000,p+22,32); out.push(Math.round(performance.now()-t)); } return out; };
</script>`;
const srv = createServer((q, r) => { if (q.url === '/d.wasm') { r.writeHead(200, {'Content-Type':'application/wasm'}); r.end(wasm); } else { r.writeHead(200, {'Content-Type':'text/html'}); r.end(page); } });
await new Promise((r) => srv.listen(0, '127.0.0.1', r));
const b = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: ['--no-sandbox','--disable-gpu', ...(process.argv.slice(3))] });
for (let k=0;k<5;k++){ const p = await b.newPage(); await p.goto(`http://127.0.0.1:${srv.address().port}/`); console.log('wasm', await p.evaluate(() => window.run(3)), 'webcrypto', await p.evaluate(() => window.wc()), await p.evaluate(() => window.wc())); await p.close(); }
await b.close(); srv.close();
