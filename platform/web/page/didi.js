"use strict";
// The page around the two modules: the dialogue (didi's core on the page's
// console and memory window) and the map (didi-image's listing). Each run is
// a fresh instance of the dialogue; its key waits unwind it (Asyncify) and a
// key winds it back.
(() => {
  const $ = (id) => document.getElementById(id);

  const screenColumns = 40;
  const screenRows = 16;
  // FFFF:FFFF, the highest address a segment:offset pair names, is byte
  // 0x10FFEF: a longer file is not an image of real-mode memory.
  const realModeBytes = 0x10fff0;

  function decodeBase64(id) {
    const text = $(id).textContent.trim();
    return Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
  }

  const dialogueModule = WebAssembly.compile(decodeBase64("dialogue-module"));
  const mapModule = WebAssembly.compile(decodeBase64("map-module"));

  async function demoImage() {
    const gzipped = new Blob([decodeBase64("demo-image")]);
    const stream = gzipped.stream().pipeThrough(new DecompressionStream("gzip"));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }

  const hex = (value) => "0x" + value.toString(16).toUpperCase().padStart(5, "0");

  // The device's text screen: CR to the line's start, LF down a line
  // (scrolling at the bottom), 08h one column left without erasing.
  class Screen {
    constructor(element) {
      this.element = element;
      this.clear();
    }
    clear() {
      this.lines = Array.from({ length: screenRows }, () => new Array(screenColumns).fill(" "));
      this.row = 0;
      this.column = 0;
      this.render();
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
      this.render();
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
  // image it started on.
  let image = null; // { name, bytes }
  let run = null;

  function setState(state) {
    document.body.dataset.state = state;
  }

  function showProblem(text) {
    $("problem").textContent = text;
  }

  function offerDownload() {
    if (!run.saved || run.offered) return;
    run.offered = true;
    const link = $("download");
    if (link.href) URL.revokeObjectURL(link.href);
    link.href = URL.createObjectURL(new Blob([run.saved]));
    link.download = run.image.name;
    link.textContent = `Download ${run.image.name}, with the string saved`;
    link.hidden = false;
  }

  function withdrawDownload() {
    const link = $("download");
    link.hidden = true;
    if (link.href) URL.revokeObjectURL(link.href);
    link.removeAttribute("href");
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
        if (places.some((place) => place >= current.image.bytes.length)) {
          throw new Finished(
            2,
            `didi: ${current.image.name}: cannot save the example string: ` +
              "it would reach past the end of the image",
          );
        }
        const changed = current.image.bytes.slice();
        places.forEach((place, i) => (changed[place] = bytes[i]));
        current.saved = changed;
        current.written = places;
        current.found = { seg: segmentBase >> 4, ofs: offset };
        showMap(changed, current);
      },
      finish(status) {
        throw new Finished(status, "");
      },
    };
  }

  // The data area that the dialogue shows, once it has shown it: the block
  // the map marks as the one found.
  function noteFoundBlock(current) {
    if (current.found) return;
    const text = String.fromCharCode(...current.transcript);
    const shown = /Segm:(\d+)\r\nOfs :(\d+)\r\n/.exec(text);
    if (!shown) return;
    current.found = { seg: Number(shown[1]), ofs: Number(shown[2]) };
    showMap(current.image.bytes, current);
  }

  // Runs the dialogue until it waits for a key or ends.
  function advance(current, step) {
    try {
      step();
    } catch (error) {
      if (error instanceof Finished) {
        finishRun(current, error);
      } else {
        // A fault of the page's own: the run is over, and nothing is offered.
        current.ended = true;
        setState("ended");
        withdrawDownload();
        showProblem(`The page failed: ${error}. The image is unchanged.`);
      }
      return;
    }
    if (current.sleeping) {
      current.sleeping = false;
      current.exports.asyncify_stop_unwind();
      if (!performance.getEntriesByName("didi-first-key-wait").length) {
        performance.mark("didi-first-key-wait");
      }
      setState("waiting");
    }
  }

  function finishRun(current, finished) {
    current.ended = true;
    setState("ended");
    const status = $("status");
    if (finished.status === 0 && current.saved) {
      offerDownload();
      if (image === current.image) image = { name: image.name, bytes: current.saved };
      status.textContent = "Exit status 0: the string was saved.";
    } else {
      withdrawDownload();
      status.textContent =
        `Exit status ${finished.status}: ` +
        (finished.status === 1 ? "refused; the image is unchanged." : "the image is unchanged.");
    }
    if (finished.message) showProblem(finished.message);
    showMap(current.saved || current.image.bytes, current);
  }

  async function startRun() {
    if (run) run.ended = true; // its keys stop here, while the next one starts
    setState("starting");
    const current = { image, transcript: [], sleeping: false, rewinding: false, key: 0 };
    const module = await dialogueModule;
    const instance = await WebAssembly.instantiate(module, { page: pageFunctions(current) });
    current.exports = instance.exports;
    run = current;
    document.body.dataset.run = String(Number(document.body.dataset.run || 0) + 1);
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
    view.set(current.image.bytes.subarray(start, start + view.length));
    showMap(current.image.bytes, current);
    advance(current, () => current.exports.run());
    $("screen").focus();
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
      return WebAssembly.instantiate(module, { page: Object.fromEntries(imports) });
    })
    .then((instance) => instance.exports);
  let keys = null; // keyTables, once at hand

  function cString(memory, at) {
    const bytes = new Uint8Array(memory.buffer, at);
    return new TextDecoder().decode(bytes.subarray(0, bytes.indexOf(0)));
  }

  function drawKeypad() {
    const pad = $("keypad");
    const words = new DataView(keys.memory.buffer);
    const size = 16; // a KeypadKey: three pointers and the word
    for (let i = 0, at = keys.keypad_keys(); i < keys.keypad_key_count(); i++, at += size) {
      const label = cString(keys.memory, words.getUint32(at, true));
      const letter = cString(keys.memory, words.getUint32(at + 4, true));
      const word = words.getUint32(at + 12, true);
      const button = document.createElement("button");
      button.type = "button";
      button.className = word > 0xff ? "key wide" : "key";
      button.dataset.word = String(word);
      button.append(label);
      if (letter) {
        const small = document.createElement("small");
        small.textContent = letter === " " ? "\u2423" : letter; // the open box of a space
        button.append(small);
      }
      button.setAttribute("aria-label", cString(keys.memory, words.getUint32(at + 8, true)));
      button.addEventListener("click", () => {
        keyForRun(word);
        $("screen").focus();
      });
      pad.append(button);
    }
  }

  // The BIOS's word for a key event, or null for a key that gives none.
  function biosWord(event) {
    const name = new TextEncoder().encode(event.key);
    const room = keys.key_name_room_bytes();
    if (name.length > room) return null;
    new Uint8Array(keys.memory.buffer, keys.key_name_room(), room).set(name);
    const held = [event.shiftKey, event.ctrlKey, event.altKey].map(Number);
    const word = keys.bios_key_of(name.length, ...held);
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
  // Why a file is no memory image, or "" when it may be one.
  async function problemWith(name, length) {
    const window = await scanWindow();
    if (length === 0) {
      return `${name} is empty: a memory image holds the machine's memory from address 0 on.`;
    }
    if (length > realModeBytes) {
      return `${name} is ${length} bytes, more than real-mode memory (${realModeBytes} bytes): ` +
        "it is not a memory image.";
    }
    if (length <= window.start) {
      return `${name} is ${length} bytes: it ends before the scan window ` +
        `${hex(window.start)}..${hex(window.end - 1)}, where memory files are looked for, ` +
        "so it is not a memory image.";
    }
    return "";
  }

  // Whether the file may be an image; if not, says why, and nothing changes.
  async function acceptable(name, length) {
    const problem = await problemWith(name, length);
    if (problem) showProblem(problem + " Nothing was changed.");
    return !problem;
  }

  async function openImage(name, bytes) {
    if (!(await acceptable(name, bytes.length))) return;
    showProblem("");
    image = { name, bytes };
    $("image-name").textContent = `Image: ${name}, ${bytes.length} bytes.`;
    await startRun();
  }

  async function openFile(file) {
    if (!file || !(await acceptable(file.name, file.size))) return;
    try {
      await openImage(file.name, new Uint8Array(await file.arrayBuffer()));
    } catch (error) {
      showProblem(`${file.name} cannot be read: ${error.message}. Nothing was changed.`);
    }
  }

  // ----- The map: the scan window to scale, and didi-image's listing of it.
  const mapInstance = mapModule.then(async (module) => {
    const instance = await WebAssembly.instantiate(module, {});
    instance.exports._initialize();
    return instance;
  });

  async function scanWindow() {
    const exports = (await mapInstance).exports;
    return { start: exports.scan_start(), end: exports.scan_end() };
  }

  async function listFiles(bytes) {
    const exports = (await mapInstance).exports;
    const room = exports.image_room(bytes.length);
    new Uint8Array(exports.memory.buffer, room, bytes.length).set(bytes);
    const count = exports.list_files();
    const size = exports.entry_bytes();
    const view = new DataView(exports.memory.buffer, exports.file_entries(), count * size);
    const files = [];
    for (let i = 0; i < count; i++) {
      const word = (k) => view.getUint32(i * size + 4 * k, true);
      const nameBytes = new Uint8Array(view.buffer, view.byteOffset + i * size + 32, 9);
      const name = String.fromCharCode(...nameBytes.slice(0, nameBytes.indexOf(0)));
      files.push({
        blockStart: word(0), nameAt: word(1), size: word(2),
        kind: ["opens", "met earlier", "size mismatch"][word(3)],
        seg: word(5), ofs: word(6), name, note: cString(exports.memory, exports.file_note(i)),
      });
    }
    return files;
  }

  // Places a mark for linear from..to - 1 on the drawing of the scan window.
  function place(element, from, to, window) {
    const span = window.end - window.start;
    const start = Math.max(from, window.start);
    const end = Math.min(to, window.end);
    element.style.left = `${((start - window.start) / span) * 100}%`;
    element.style.width = `max(2px, ${((end - start) / span) * 100}%)`;
  }

  async function showMap(bytes, current) {
    const files = await listFiles(bytes);
    const window = await scanWindow();
    const found = current && current.found;
    const stretch = $("stretch");
    const rows = $("files").tBodies[0];
    stretch.replaceChildren();
    rows.replaceChildren();
    for (const file of files) {
      const block = document.createElement("div");
      const blockStart = file.blockStart;
      block.className = "block" + (file.kind === "opens" ? "" : " hidden");
      block.title = `${file.name}: ${hex(blockStart)}..${hex(blockStart + file.size - 1)}`;
      place(block, blockStart, blockStart + file.size, window);
      const shown = Math.min(blockStart + file.size, window.end) - Math.max(blockStart, window.start);
      if (shown >= (window.end - window.start) / 20) block.textContent = file.name;
      stretch.append(block);
      const row = rows.insertRow();
      row.dataset.nameAt = String(file.nameAt);
      // As didi-image list says it: the address didi shows and its warning,
      // or why didi does not open the file.
      const address = `${file.seg}:${file.ofs}` + (file.note ? ` (${file.note})` : "");
      const opened = file.kind === "opens" ? address : file.note;
      for (const text of [file.name, String(file.size), `${hex(blockStart)}..${hex(blockStart + file.size - 1)}`, opened]) {
        row.insertCell().textContent = text;
      }
      if (found && file.kind === "opens" && found.seg === file.seg && found.ofs === file.ofs) {
        block.classList.add("found");
        row.classList.add("found");
      }
    }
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

  // ----- Wiring.
  async function start() {
    keys = await keyTables;
    const window = await scanWindow();
    $("axis-start").textContent = hex(window.start);
    $("axis-end").textContent = hex(window.end - 1);
    drawKeypad();
    $("device").addEventListener("keydown", onKeyDown);
    $("chooser").addEventListener("change", (event) => openFile(event.target.files[0]));
    $("demo").addEventListener("click", async () => openImage("demo.img", await demoImage()));
    $("again").addEventListener("click", () => image && startRun());
    document.addEventListener("dragover", (event) => event.preventDefault());
    document.addEventListener("drop", (event) => {
      event.preventDefault();
      openFile(event.dataTransfer.files[0]);
    });
    await openImage("demo.img", await demoImage());
  }

  start().catch((error) => showProblem(`The page cannot start: ${error}.`));
})();
