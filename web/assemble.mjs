// Writes the web page as one self-contained file: page.html with its
// modules (web/page/) joined into one module script, the worker's modules
// (the engine's glue and the npm package's worker for browsers, which
// web/worker.js names) joined
// into the text from which the page makes its worker, and the engine's
// .wasm inlined in base64. The worker is a classic one: a page opened from
// disk cannot start a module worker from a blob: URL, so import.meta.url
// becomes the worker's own address.
//
//   node assemble.mjs OUT MEMORY_LIMIT PAGE_DIR ENGINE_JS ENGINE_WASM JS_DIR CODES_JS
//
// CODES_JS is the codes.js that the build writes from the engine's codes;
// an import of codes.js from any module names it. The page's import of
// schema-names.js names the one the build writes beside it.
//
// Modules are joined in the order of their imports. Every import must be a
// line of its own naming a module of the same set; `export` goes, so that
// all share one scope, and so names must not clash between modules.
import fs from 'node:fs';
import path from 'node:path';

const [out, memoryLimit, pageDir, engineJs, engineWasm, jsDir, codesJs] = process.argv.slice(2);

const importLine = /^import\s+(?:[\w{},\s*]+\s+from\s+)?'([^']+)';\s*$/;

// The modules that entry needs, itself last, each once, as one script.
function join(entry, resolve) {
  const seen = new Set();
  const parts = [];
  const visit = (file) => {
    if (seen.has(file)) return;
    seen.add(file);
    const kept = [];
    for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
      const match = importLine.exec(line);
      if (match) visit(resolve(file, match[1]));
      else kept.push(line.replace(/^export default \w+;\s*$/, '').replace(/^export (?=(async )?(class|function|const|let|var) )/, ''));
    }
    parts.push(`// ${path.basename(file)}\n${kept.join('\n')}`);
  };
  visit(entry);
  const script = parts.join('\n');
  if (/<\/script/i.test(script)) throw new Error(`${path.basename(entry)}'s script holds </script and cannot be inlined`);
  return script;
}

// The worker's imports name js/ and the engine's glue by their places in
// the npm package and in the sources.
const workerResolve = (from, name) => {
  const base = path.basename(name);
  if (base === 'tarvok-engine.js') return engineJs;
  if (base === 'codes.js') return codesJs;
  if (name.startsWith('../js/') || path.dirname(from) === jsDir) return path.join(jsDir, base);
  return path.resolve(path.dirname(from), name);
};
const worker = join(path.join(pageDir, '..', 'worker.js'), workerResolve).replaceAll('import.meta.url', 'self.location.href');
// The build's generated modules stand beside codes.js.
const generated = new Set(['codes.js', 'schema-names.js']);
const page = join(path.join(pageDir, 'main.js'), (from, name) => (generated.has(path.basename(name))
  ? path.join(path.dirname(codesJs), path.basename(name)) : path.resolve(path.dirname(from), name)));
const wasm = fs.readFileSync(engineWasm).toString('base64');

const html = fs.readFileSync(path.join(pageDir, '..', 'page.html'), 'utf8');
const filled = html
  .replace('/*tarvok-memory-limit*/', () => String(Number(memoryLimit)))
  .replace('/*tarvok-worker*/', () => worker)
  .replace('/*tarvok-wasm*/', () => wasm)
  .replace('/*tarvok-page*/', () => page);
fs.writeFileSync(out, filled);
