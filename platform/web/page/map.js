// The map: the scan window to scale, and didi-image's listing of it, unpacked
// when first asked for, with the window's ends put on its axis; the block the
// run found and the bytes it saved are marked.

let mapLoading = null;
// The page's load comes before the map's: 4 ms of unpacking and laying out
// the map otherwise held it up.
const loaded = new Promise((ready) => addEventListener("load", ready, { once: true }));

function mapInstance() {
  mapLoading ||= loaded
    .then(() => WebAssembly.compileStreaming(
      unzipping("map-module", { "Content-Type": "application/wasm" })))
    .then((module) => WebAssembly.instantiate(module, {}))
    .then((instance) => {
      instance.exports._initialize();
      const text = (value) => cString(instance.exports.memory, instance.exports.hex_of(value));
      $("axis-start").textContent = text(instance.exports.scan_start());
      $("axis-end").textContent = text(instance.exports.scan_end() - 1);
      return instance;
    });
  return mapLoading;
}

async function scanWindow() {
  const exports = (await mapInstance()).exports;
  return { start: exports.scan_start(), end: exports.scan_end() };
}

async function listFiles(bytes) {
  const exports = (await mapInstance()).exports;
  const room = exports.image_room(bytes.length);
  new Uint8Array(exports.memory.buffer, room, bytes.length).set(bytes);
  const count = exports.list_files();
  const text = (accessor, i) => cString(exports.memory, accessor(i));
  const files = [];
  for (let i = 0; i < count; i++) {
    files.push({
      blockStart: exports.file_block_start(i),
      blockEnd: exports.file_block_end(i),
      nameAt: exports.file_name_at(i),
      opens: exports.file_opens(i) === 1,
      seg: exports.file_seg(i),
      ofs: exports.file_ofs(i),
      texts: [exports.file_name, exports.file_size, exports.file_block, exports.file_opened,
              exports.file_text].map((accessor) => text(accessor, i)),
    });
  }
  return files;
}

async function hexText(value) {
  const exports = (await mapInstance()).exports;
  return cString(exports.memory, exports.hex_of(value));
}

// Places a mark for linear from..to - 1 on the drawing of the scan window,
// in percent of it; the style sheet gives every mark a width to see.
function place(element, from, to, window) {
  const span = window.end - window.start;
  const start = Math.max(from, window.start);
  const end = Math.min(to, window.end);
  const left = ((start - window.start) / span) * 100;
  element.style.left = `min(${left}%, calc(100% - var(--least)))`;
  element.style.width = `${((end - start) / span) * 100}%`;
  return left;
}

// Lays the labels out under the bar, each at its block's start, kept
// inside the bar's width, in the first lane where it meets no other.
function layLabels(labels) {
  const width = $("labels").clientWidth;
  const lanes = []; // each lane's right end, in pixels
  for (const [label, left] of labels) {
    const wide = label.offsetWidth;
    const at = Math.max(0, Math.min((left / 100) * width, width - wide));
    let lane = lanes.findIndex((end) => end <= at);
    if (lane < 0) lane = lanes.push(0) - 1;
    lanes[lane] = at + wide + 6;
    label.style.left = `${at}px`;
    label.style.top = `${lane * 1.3}rem`;
  }
  $("labels").style.height = `${Math.max(1, lanes.length) * 1.3}rem`;
}

let shownMap = null; // what showMap drew last, drawn again when the page's width changes
let mapsAsked = 0; // a drawing asked for after another makes the other give up

async function showMap(bytes, current) {
  shownMap = [bytes, current];
  const asked = ++mapsAsked;
  const files = await listFiles(bytes);
  const window = await scanWindow();
  if (asked !== mapsAsked) return;
  const found = current && current.found;
  const stretch = $("stretch");
  const rows = $("files").tBodies[0];
  const columns = $("files").tHead.rows[0].cells;
  stretch.replaceChildren();
  $("labels").replaceChildren();
  rows.replaceChildren();
  const labels = [];
  files.forEach((file, index) => {
    const isFound = found && file.opens && found.seg === file.seg && found.ofs === file.ofs;
    const [name, , block] = file.texts;
    const beyond = file.blockEnd > window.end;
    const mark = document.createElement("div");
    mark.className = "block" + (file.opens ? "" : " hidden") + (isFound ? " found" : "") +
      (beyond ? " beyond" : "");
    mark.dataset.index = String(index);
    mark.title = `${name}: ${block}`;
    const left = place(mark, file.blockStart, file.blockEnd, window);
    stretch.append(mark);
    const label = document.createElement("span");
    label.className = "label" + (isFound ? " found" : "");
    label.dataset.index = String(index);
    label.textContent = name + (beyond ? " \u2192" : "");
    $("labels").append(label);
    labels.push([label, left]);
    const row = rows.insertRow();
    row.dataset.nameAt = String(file.nameAt);
    file.texts.forEach((text, column) => {
      const cell = row.insertCell();
      cell.textContent = text;
      cell.dataset.label = columns[column].textContent; // for the narrow layout
    });
    if (isFound) row.classList.add("found");
  });
  layLabels(labels);
  // Which run's map is drawn: the map comes after the first prompt.
  if (current) document.body.dataset.mapped = current.number;
  if (current && current.written) {
    for (const at of current.written) {
      const mark = document.createElement("div");
      mark.className = "written";
      mark.dataset.at = String(at);
      place(mark, at, at + 1, window);
      stretch.append(mark);
    }
  }
}
