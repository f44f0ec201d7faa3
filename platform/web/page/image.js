// The image: whether a file may be a memory image; the image made of it, its
// head read and the rest left in the file, with the rest's digests; and the
// download of a saved image, made only while the file still holds what was
// read from it.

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
