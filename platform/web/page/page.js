// The page's script, its first part: what the other parts share. The script
// is the page around two modules, the dialogue (didi's core on the page's
// console and memory window) and the map (didi-image's listing); make_page.py
// joins its parts, in the order didi.html names them, in one strict closure,
// so that none of their names is global. This part gives an element by its
// id; the files embedded in the page (the dialogue's module, compiled at
// once; the map's, unpacked when asked for; the demo image); text from a file
// kept apart from the page's, or read from a module's memory; and the page's
// state and its problem line.

const $ = (id) => document.getElementById(id);

// Uint8Array.fromBase64 where the browser has it (since 2025): 0.2 ms
// sooner in Firefox than the loop.
function fromBase64(text) {
  if (Uint8Array.fromBase64) return Uint8Array.fromBase64(text);
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

function decodeBase64(id) {
  return fromBase64($(id).textContent.trim());
}

// An embedded file as it is unpacked, gzipped to keep the page small (the
// map's module to less than half).
function unzipping(id, headers) {
  const gzipped = new Response(decodeBase64(id)).body;
  return new Response(gzipped.pipeThrough(new DecompressionStream("gzip")), { headers });
}

// The first prompt waits for the dialogue's module alone, embedded as it
// is and compiled at once (0.4 ms in Chromium, 0.6 ms in Firefox): gzipped
// and compiled as it was unpacked, by compileStreaming, it came 1.3 ms
// after the page's load event, and the first prompt with it. The map's
// module is unpacked after the load.
const dialogueModule = Promise.resolve(new WebAssembly.Module(decodeBase64("dialogue-module")));

// The demo image, from its size and its stretches of bytes other than zero.
function demoImage() {
  const { size, pieces } = JSON.parse($("demo-image").textContent);
  const bytes = new Uint8Array(size);
  for (const [address, text] of pieces) bytes.set(fromBase64(text), address);
  return bytes;
}

// Text from a file (a memory file's name, a file's own name) kept apart
// from the page's text around it, whatever its direction.
function isolated(text) {
  const element = document.createElement("bdi");
  element.textContent = text;
  return element;
}

const textDecoder = new TextDecoder(); // one for all: 124 of them cost Firefox 0.5 ms

function cString(memory, at) {
  const bytes = new Uint8Array(memory.buffer, at);
  return textDecoder.decode(bytes.subarray(0, bytes.indexOf(0)));
}

function setState(state) {
  document.body.dataset.state = state;
}

// Shows a problem made of texts and isolated names.
function showProblem(...parts) {
  $("problem").replaceChildren(...parts);
}
