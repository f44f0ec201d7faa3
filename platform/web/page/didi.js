"use strict";
// The page around the two modules: the dialogue (didi's core on the page's
// console and memory window) and the map (didi-image's listing). Each run is
// a fresh instance of the dialogue; its key waits unwind it (Asyncify) and a
// key winds it back.
(() => {
  const $ = (id) => document.getElementById(id);

  const screenColumns = 40;
  const screenRows = 16;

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

  // The device's text screen: CR to the line's start, LF down a line
  // (scrolling at the bottom), 08h one column left without erasing. What is
  // written is drawn by render, once the run stops for a key or ends: the
  // first run's first prompt is the first drawing.
  class Screen {
    constructor(element) {
      this.element = element;
      this.clear();
    }
    clear() {
      this.lines = Array.from({ length: screenRows }, () => new Array(screenColumns).fill(" "));
      this.row = 0;
      this.column = 0;
    }
    lineFeed() {
      if (this.row < screenRows - 1) {
        this.row++;
      } else {
        this.lines.shift();
        this.lines.push(new Array(screenColumns).fill(" "));
      }
    }
    write(bytes) {
      for (const byte of bytes) {
        if (byte === 0x0d) {
          this.column = 0;
        } else if (byte === 0x0a) {
          this.lineFeed();
        } else if (byte === 0x08) {
          if (this.column > 0) this.column--;
        } else {
          if (this.column === screenColumns) {
            this.column = 0;
            this.lineFeed();
          }
          this.lines[this.row][this.column++] = String.fromCharCode(byte);
        }
      }
    }
    // The text as it stands, each line without its trailing blanks.
    text() {
      return this.lines.map((line) => line.join("").trimEnd()).join("\n").trimEnd();
    }
    render() {
      const column = Math.min(this.column, screenColumns - 1);
      const before = this.lines.slice(0, this.row).map((l) => l.join("")).join("\n");
      const line = this.lines[this.row];
      const after = this.lines.slice(this.row + 1).map((l) => l.join("")).join("\n");
      const cursor = document.createElement("span");
      cursor.className = "cursor";
      cursor.textContent = line[column];
      this.element.replaceChildren(
        (before ? before + "\n" : "") + line.slice(0, column).join(""),
        cursor,
        line.slice(column + 1).join("") + (after ? "\n" + after : ""),
      );
    }
  }

  const screen = new Screen($("screen"));

  // Thrown by the page's finish: the dialogue's process ends there.
  class Finished {
    constructor(status, message) {
      this.status = status;
      this.message = message;
    }
  }

  // The image the next run works on, and the run under way, which keeps the
  // image it started on. An image is its file (a Blob, of any size), its
  // length, and head, the bytes from address 0 to the end of the stretch a
  // found memory file can reach: all that the dialogue and the map read.
  // The file as opened (source) and the head as read from it (read) stay
  // with the image through its saves, for the download's check.
  let image = null; // { name, blob, size, head, source, read }
  let run = null;

  function setState(state) {
    document.body.dataset.state = state;
  }

  // Shows a problem made of texts and isolated names.
  function showProblem(...parts) {
    $("problem").replaceChildren(...parts);
  }

  let offered = null; // the saved image the download link gives

  function offerDownload() {
    if (!run.saved || run.offered) return;
    run.offered = true;
    offered = run.saved;
    const link = $("download");
    if (link.href) URL.revokeObjectURL(link.href);
    link.href = URL.createObjectURL(run.saved.blob);
    link.download = run.image.name;
    link.replaceChildren("Download ", isolated(run.image.name), ", with the string saved");
    link.hidden = false;
  }

  function withdrawDownload() {
    const link = $("download");
    link.hidden = true;
    offered = null;
    if (link.href) URL.revokeObjectURL(link.href);
    link.removeAttribute("href");
  }

  // The digests of the file's pieces of 16 MiB from byte `from` on: what the
  // head read leaves out, for the download's check.
  async function digests(source, from) {
    const all = [];
    for (let at = from; at < source.size; at += 1 << 24) {
      const piece = await source.slice(at, at + (1 << 24)).arrayBuffer();
      all.push(new Uint8Array(await crypto.subtle.digest("SHA-256", piece)).join());
    }
    return all.join();
  }

  // Whether the file still holds what was read from it: Chromium refuses to
  // read a file changed since it was chosen, Firefox reads what is there
  // now, so the head is compared and the rest's digests (rest: taken as it
  // was opened; none for the demo).
  async function unchanged(saved) {
    try {
      const { source, read, size, rest } = saved;
      const head = new Uint8Array(await source.slice(0, read.length).arrayBuffer());
      const last = await source.slice(size - 1, size).arrayBuffer();
      return last.byteLength === 1 && head.every((byte, i) => byte === read[i]) &&
        (!rest || (await rest) === (await digests(source, read.length)));
    } catch {
      return false;
    }
  }

  // The download is made only from a file as it was opened: otherwise it
  // would fail, or mix the old bytes and the new, without a word.
  async function download(event) {
    const link = event.currentTarget;
    if (link.dataset.checked) {
      delete link.dataset.checked; // the click made below, once checked
      return;
    }
    event.preventDefault();
    const saved = offered;
    if (!saved) return;
    const fine = await unchanged(saved);
    if (saved !== offered) return;
    if (fine) {
      link.dataset.checked = "yes";
      link.click();
      return;
    }
    withdrawDownload();
    showProblem(isolated(saved.name), " changed on disk since it was opened; open it again.");
  }

  // The page's side of the dialogue: the module's imports.
  function pageFunctions(current) {
    const memory = () => new Uint8Array(current.exports.memory.buffer);
    return {
      write_out(at, count) {
        const bytes = memory().slice(at, at + count);
        for (const byte of bytes) current.transcript.push(byte);
        const text = String.fromCharCode(...bytes);
        $("transcript").append(text);
        // A screen reader gets the new text alone; an erase's "\b \b" is
        // not worth saying.
        if (text !== "\b \b") $("spoken").append(text.replace(/\r/g, ""));
        screen.write(bytes);
      },
      clear_screen() {
        screen.clear();
        $("spoken").textContent = "";
      },
      wait_key() {
        if (current.rewinding) {
          current.rewinding = false;
          current.exports.asyncify_stop_rewind();
          return current.key;
        }
        offerDownload();
        noteFoundBlock(current);
        current.stack = current.exports.unwound_stack();
        current.exports.asyncify_start_unwind(current.stack);
        current.sleeping = true;
        return 0;
      },
      save(segmentBase, offset, at, count) {
        const bytes = memory().slice(at, at + count);
        const places = Array.from(bytes, (_, i) => segmentBase + ((offset + i) & 0xffff));
        if (places.some((place) => place >= current.image.size)) {
          throw new Finished(
            2,
            `didi: ${current.image.name}: cannot save the example string: ` +
              "it would reach past the end of the image",
          );
        }
        // Every place lies in the head: the download is the changed head and
        // the rest of the file as it was.
        const changed = current.image.head.slice();
        places.forEach((place, i) => (changed[place] = bytes[i]));
        const { name, blob, size, source, read, rest } = current.image;
        current.saved = { name, size, head: changed, source, read, rest,
                          blob: new Blob([changed, blob.slice(changed.length)]) };
        current.written = places;
        showMap(changed, current);
      },
      finish(status) {
        throw new Finished(status, "");
      },
    };
  }

  // The data area that the dialogue found, once it has: the block the map
  // marks as the one found.
  function noteFoundBlock(current) {
    if (current.found || current.exports.found_seg() === 0) return;
    current.found = { seg: current.exports.found_seg(), ofs: current.exports.found_ofs() };
    showMap(current.image.head, current);
  }

  // The editor's mode and case, as the editor has them now: on the Shift
  // and Alt keys, on the digit keys' letters, and in the status line.
  function showEditorState(current) {
    const exports = current.exports;
    const reading = !current.ended && exports.editor_reading() === 1;
    const letters = reading && exports.editor_letters() === 1;
    const lower = letters && exports.editor_lower_case() === 1;
    const pad = $("keypad");
    pad.dataset.mode = !reading ? "none" : letters ? "letters" : "digits";
    for (const [word, pressed] of [[shiftWord, lower], [altWord, reading && !letters]]) {
      // None before the keypad is drawn, just after the first prompt.
      pad.querySelector(`button[data-word="${word}"]`)?.setAttribute("aria-pressed", String(pressed));
    }
    $("mode").textContent = !reading ? "" :
      letters ? `Letters, ${lower ? "lower" : "upper"} case` : "Digits";
  }

  // Runs the dialogue until it waits for a key or ends.
  function advance(current, step) {
    try {
      step();
    } catch (error) {
      screen.render();
      if (error instanceof Finished) {
        finishRun(current, error);
      } else if (error instanceof WebAssembly.RuntimeError) {
        // The module trapped: the run is over, and nothing is offered.
        endRun(current);
        withdrawDownload();
        $("status").textContent = `The program failed: ${error}; the image is unchanged.`;
      } else {
        // A fault of the page's own: the run is over, and nothing is offered.
        endRun(current);
        withdrawDownload();
        showProblem(`The page failed: ${error}. The image is unchanged.`);
      }
      return;
    }
    screen.render();
    if (current.sleeping) {
      current.sleeping = false;
      current.exports.asyncify_stop_unwind();
      showEditorState(current);
      // Outside the editor the dialogue waits only in anykey: after "Done."
      // and after a refusal, before it ends.
      if (current.exports.editor_reading() !== 1) {
        $("status").textContent = (current.saved ? "Saved. " : "") + "Any key ends the run.";
      }
      if (!performance.getEntriesByName("didi-first-key-wait").length) {
        performance.mark("didi-first-key-wait");
      }
      setState("waiting");
    }
  }

  // The run's instance goes at once: a hundred runs ended cost no memory.
  function endRun(current) {
    current.ended = true;
    setState("ended");
    showEditorState(current);
    current.exports = null;
  }

  function finishRun(current, finished) {
    endRun(current);
    const status = $("status");
    if (finished.status === 0 && current.saved) {
      offerDownload();
      if (image === current.image) image = current.saved;
      status.textContent = "Exit status 0: the string was saved.";
    } else {
      withdrawDownload();
      status.textContent =
        `Exit status ${finished.status}: ` +
        (finished.status === 1 ? "refused; the image is unchanged." : "the image is unchanged.");
    }
    if (finished.message) showProblem(finished.message);
    showMap((current.saved || current.image).head, current);
  }

  // Starts a run on the image unless a later request (stale) has come; the
  // run under way takes keys until the new one is ready.
  async function startRun(stale) {
    const current = { image, transcript: [], sleeping: false, rewinding: false, key: 0 };
    const module = await dialogueModule;
    if (stale()) return;
    let instance;
    try {
      // Made at once, as the module is small: Firefox took 4 ms more to
      // make it by WebAssembly.instantiate.
      instance = new WebAssembly.Instance(module, { page: pageFunctions(current) });
    } catch (error) {
      $("status").textContent = `The run could not start: ${error}; the image is unchanged.`;
      return;
    }
    if (run && !run.ended) endRun(run);
    current.exports = instance.exports;
    run = current;
    current.number = String(Number(document.body.dataset.run || 0) + 1);
    document.body.dataset.run = current.number;
    $("transcript").textContent = "";
    withdrawDownload();
    $("status").textContent = "";
    showProblem("");
    const view = new Uint8Array(
      current.exports.memory.buffer,
      current.exports.memory_view(),
      current.exports.memory_view_bytes(),
    );
    const start = current.exports.memory_view_start();
    view.fill(0xff);
    view.set(current.image.head.subarray(start, start + view.length));
    advance(current, () => current.exports.run());
    $("screen").focus();
    if (!current.found && !current.ended) showMap(current.image.head, current);
  }

  function keyForRun(word) {
    const current = run;
    if (!current || current.ended || document.body.dataset.state !== "waiting") return;
    current.key = word;
    current.rewinding = true;
    setState("running");
    current.exports.asyncify_start_rewind(current.stack);
    advance(current, () => current.exports.run());
  }

  // ----- The keys: the tables are the module's (page_keys.cpp), read from an
  // instance of the dialogue that never runs.
  const keyTables = dialogueModule
    .then((module) => {
      const notARun = () => {
        throw new Error("the key tables' instance does not run");
      };
      const imports = WebAssembly.Module.imports(module).map((i) => [i.name, notARun]);
      return new WebAssembly.Instance(module, { page: Object.fromEntries(imports) });
    })
    .then((instance) => instance.exports);
  let keys = null; // keyTables, once at hand
  let shiftWord = 0; // the codes of the keypad's Shift and Alt, as the module gives them
  let altWord = 0;

  const textDecoder = new TextDecoder(); // one for all: 124 of them cost Firefox 0.5 ms

  function cString(memory, at) {
    const bytes = new Uint8Array(memory.buffer, at);
    return textDecoder.decode(bytes.subarray(0, bytes.indexOf(0)));
  }

  // The keys in their blocks (letter, digit, function), as the module lists them.
  function drawKeypad() {
    const blocks = ["letters", "digits", "functions"].map((name) => {
      const block = document.createElement("div");
      block.className = name;
      return block;
    });
    const text = (accessor, i) => cString(keys.memory, accessor(i));
    for (let i = 0; i < keys.keypad_key_count(); i++) {
      const word = keys.keypad_word(i);
      const letter = text(keys.keypad_letter, i);
      const button = document.createElement("button");
      button.type = "button";
      button.className = word > 0xff ? "key function" : "key";
      button.dataset.word = String(word);
      button.append(text(keys.keypad_label, i));
      if (letter) {
        const small = document.createElement("small");
        small.textContent = letter === " " ? "\u2423" : letter; // the open box of a space
        button.append(" ", small);
      }
      button.setAttribute("aria-label", text(keys.keypad_spoken, i));
      const label = text(keys.keypad_label, i);
      if (label === "Shift") shiftWord = word;
      if (label === "Alt") altWord = word;
      button.addEventListener("click", () => {
        keyForRun(word);
        $("screen").focus();
      });
      blocks[keys.keypad_block(i)].append(button);
    }
    // The function keys stay beside the digits wherever the letters go.
    const numbers = document.createElement("div");
    numbers.className = "numbers";
    numbers.append(blocks[1], blocks[2]);
    $("keypad").replaceChildren(blocks[0], numbers);
  }

  // The BIOS's word for a key event, or null for a key that gives none.
  function biosWord(event) {
    const name = new TextEncoder().encode(event.key);
    const room = keys.key_name_room_bytes();
    if (name.length > room) return null;
    new Uint8Array(keys.memory.buffer, keys.key_name_room(), room).set(name);
    const held = [event.shiftKey, event.ctrlKey, event.altKey].map(Number);
    // The module's i32 comes back signed: no_key is -1 until made unsigned.
    const word = keys.bios_key_of(name.length, ...held) >>> 0;
    return word === 0xffffffff ? null : word;
  }

  function onKeyDown(event) {
    if (event.key === "Escape") {
      $("chooser").focus();
      event.preventDefault();
      return;
    }
    if (event.metaKey) return;
    const copying = event.ctrlKey && event.key.toUpperCase() === "C" && String(getSelection()) !== "";
    if (copying) return;
    const word = biosWord(event);
    if (word === null) return;
    event.preventDefault();
    keyForRun(word);
  }

  // ----- Opening images.
  // Why a file is no memory image, as parts of a message, or null when it
  // may be one. A file of any length may be: emulators' dumps run on past
  // real-mode memory.
  async function problemWith(name, length) {
    const window = await scanWindow();
    if (length === 0) {
      return [isolated(name),
              " is empty: a memory image holds the machine's memory from address 0 on."];
    }
    if (length <= window.start) {
      return [isolated(name), ` is ${length} bytes: it ends before the scan window ` +
              `${await hexText(window.start)}..${await hexText(window.end - 1)}, ` +
              "where memory files are looked for, so it is not a memory image."];
    }
    return null;
  }

  // The image in blob: the stretch the program can reach is read (or taken
  // from bytes, the whole image at hand), the rest stays in the file until a
  // download copies it.
  async function imageOf(name, blob, bytes) {
    const tables = await keyTables;
    const reach = Math.min(blob.size, tables.memory_view_start() + tables.memory_view_bytes());
    const head = bytes ? bytes.subarray(0, reach) :
      new Uint8Array(await blob.slice(0, reach).arrayBuffer());
    // A read that fails leaves no digests, and the download refused.
    const rest = bytes ? null : digests(blob, reach).catch(() => "");
    return { name, blob, size: blob.size, head, source: blob, read: head, rest };
  }

  // Opens the image and runs it, unless a later request (stale) has come
  // first; a file that is no image is refused with why, and nothing changes.
  // The demo, its bytes at hand, needs no check: the first prompt does not
  // wait for the map.
  async function openImage(name, blob, stale, bytes) {
    const problem = bytes ? null : await problemWith(name, blob.size);
    if (stale()) return;
    if (problem) {
      showProblem(...problem, " Nothing was changed.");
      return;
    }
    let opened;
    try {
      opened = await imageOf(name, blob, bytes);
    } catch (error) {
      if (!stale()) showProblem(isolated(name), ` cannot be read: ${error.message}. Nothing was changed.`);
      return;
    }
    if (stale()) return;
    showProblem("");
    image = opened;
    $("image-name").replaceChildren("Image: ", isolated(name), `, ${blob.size} bytes.`);
    await startRun(stale);
  }

  // ----- The requests: open a file, the demo, run again, made one at a time
  // in the order asked. Each supersedes those before it: one overtaken gives
  // up at its next step (stale() says so), so the last one asked is the one
  // that takes effect, and a hundred Run again clicks cost one run.
  let asked = 0;
  let requests = Promise.resolve();

  function ask(request) {
    const number = ++asked;
    const stale = () => number !== asked;
    requests = requests
      .then(() => stale() || request(stale))
      .then(() => stale() || nameOnlyTheImage())
      .catch((error) => showProblem(`The page failed: ${error}. The image is unchanged.`));
  }

  // The chooser names no file but the image in use: not one refused, nor
  // one that the demo or a dropped file has replaced.
  function nameOnlyTheImage() {
    const chosen = $("chooser").files[0];
    if (chosen && (!image || image.source !== chosen)) $("chooser").value = "";
  }

  function askFile(file) {
    if (file) ask((stale) => openImage(file.name, file, stale, null));
  }

  function askDemo() {
    ask(async (stale) => {
      // As a file, whose pieces become Blobs only when a save needs them:
      // a Blob of the whole MiB at once held up the first prompt by 1 ms.
      const bytes = demoImage();
      const file = { size: bytes.length, slice: (from, to) => new Blob([bytes.subarray(from, to)]) };
      return openImage("demo.img", file, stale, bytes);
    });
  }

  // ----- The map: the scan window to scale, and didi-image's listing of it,
  // unpacked when first asked for, with the window's ends put on its axis.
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

  // ----- Wiring: every request is heard from the start, and the demo is
  // asked for first, so that any choice made while the page starts wins.
  $("chooser").addEventListener("change", (event) => askFile(event.target.files[0]));
  $("demo").addEventListener("click", askDemo);
  $("again").addEventListener("click", () => ask((stale) => image && startRun(stale)));
  $("download").addEventListener("click", download);
  addEventListener("resize", () => shownMap && showMap(...shownMap));
  document.addEventListener("dragover", (event) => event.preventDefault());
  document.addEventListener("drop", (event) => {
    event.preventDefault();
    askFile(event.dataTransfer.files[0]);
  });

  askDemo();

  // The keypad is drawn once the demo's first prompt is shown: that prompt
  // came 0.5 ms (Chromium) and 0.8 ms (Firefox) sooner.
  async function start() {
    keys = await keyTables;
    await requests;
    drawKeypad();
    $("device").addEventListener("keydown", onKeyDown);
    if (run) showEditorState(run);
  }

  start().catch((error) => showProblem(`The page cannot start: ${error}.`));
})();
