// The runs: each a fresh instance of the dialogue, on the image it started
// on, with the page's functions as its imports; its key waits unwind it
// (Asyncify) and a key winds it back. A run ends by the page's finish, by a
// trap or by a fault of the page's own, each said on the page; a save is
// offered for download from the next key wait on, and withdrawn unless the
// run ends with status 0.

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
