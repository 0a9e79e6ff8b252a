// Builds the page into an output folder (default ../build/web): the bundle
// of the page (app.js) and of its worker (worker.js), index.html, style.css,
// and the WebAssembly core (velatrix-core.js and .wasm) from the emscripten
// build folder (default ../build/wasm/web).
//   node build.mjs [--out DIR] [--core DIR]
import { build } from 'esbuild';
import { copyFileSync, existsSync, mkdirSync } from 'node:fs';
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
const common = {
  bundle: true,
  minify: true,
  sourcemap: false,
  target: ['chrome100', 'firefox100', 'safari16'],
  loader: { '.s': 'text' },
  logLevel: 'warning',
  legalComments: 'none',
};
await build({ ...common, entryPoints: [join(here, 'src/main.ts')], outfile: join(out, 'app.js'), format: 'iife' });
await build({ ...common, entryPoints: [join(here, 'src/worker.ts')], outfile: join(out, 'worker.js'), format: 'iife' });
for (const file of ['index.html', 'style.css']) copyFileSync(join(here, 'static', file), join(out, file));
for (const file of ['velatrix-core.js', 'velatrix-core.wasm']) copyFileSync(join(core, file), join(out, file));
console.log(`build.mjs: the page is in ${out}`);
