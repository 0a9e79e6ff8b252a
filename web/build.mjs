// Builds the page into an output folder (default ../build/web): index.html,
// the bundle of the page (app-HASH.js) and of its worker (worker-HASH.js),
// style-HASH.css, and the WebAssembly core (velatrix-core-HASH.js and .wasm)
// from the emscripten build folder (default ../build/wasm/web).
//   node build.mjs [--out DIR] [--core DIR]
// Every file but index.html is named by a hash of its content, and each file
// names the next one exactly (the page its worker, the worker the core's
// script and .wasm), so after a new version is put on a server a browser
// never pairs a cached old file with a new one.
import { build } from 'esbuild';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 && args[i + 1] ? resolve(args[i + 1]) : fallback;
};
const out = option('--out', resolve(here, '../build/web'));
const core = option('--core', resolve(here, '../build/wasm/web'));

for (const file of ['velatrix-core.js', 'velatrix-core.wasm']) {
  if (!existsSync(join(core, file))) {
    console.error(`build.mjs: ${join(core, file)} is missing: build the WebAssembly core first (bash scripts/web.sh)`);
    process.exit(1);
  }
}
mkdirSync(out, { recursive: true });
// The files of earlier builds go.
for (const file of readdirSync(out)) {
  if (/^(app|worker|style|velatrix-core)(-[0-9a-f]{12})?\.(js|css|wasm)$/.test(file)) rmSync(join(out, file));
}

// Writes `content` as NAME-HASH.EXT and returns that name.
const hashed = (name, ext, content) => {
  const file = `${name}-${createHash('sha256').update(content).digest('hex').slice(0, 12)}.${ext}`;
  writeFileSync(join(out, file), content);
  return file;
};

const common = {
  bundle: true,
  minify: true,
  sourcemap: false,
  target: ['chrome100', 'firefox100', 'safari16'],
  loader: { '.s': 'text', '.h': 'text' }, // .h: the core's mnemonic table (editor.ts)
  logLevel: 'warning',
  legalComments: 'none',
  format: 'iife',
  write: false,
};
const bundle = async (entry, define) =>
  (await build({ ...common, entryPoints: [join(here, entry)], define, outfile: 'out.js' })).outputFiles[0].contents;

const coreScript = hashed('velatrix-core', 'js', readFileSync(join(core, 'velatrix-core.js')));
const coreWasm = hashed('velatrix-core', 'wasm', readFileSync(join(core, 'velatrix-core.wasm')));
const worker = hashed(
  'worker',
  'js',
  await bundle('src/worker.ts', { CORE_SCRIPT: JSON.stringify(coreScript), CORE_WASM: JSON.stringify(coreWasm) }),
);
const app = hashed('app', 'js', await bundle('src/main.ts', { WORKER_SCRIPT: JSON.stringify(worker) }));
const style = hashed('style', 'css', readFileSync(join(here, 'static/style.css')));
const page = readFileSync(join(here, 'static/index.html'), 'utf8');
if (!page.includes('href="style.css"') || !page.includes('src="app.js"')) {
  console.error('build.mjs: static/index.html no longer names style.css and app.js');
  process.exit(1);
}
writeFileSync(join(out, 'index.html'), page.replace('href="style.css"', `href="${style}"`).replace('src="app.js"', `src="${app}"`));
console.log(`build.mjs: the page is in ${out}`);
