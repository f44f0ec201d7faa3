// The requests: open a file, the demo, run again, made one at a time in the
// order asked. Each supersedes those before it: one overtaken gives up at its
// next step (stale() says so), so the last one asked is the one that takes
// effect, and a hundred Run again clicks cost one run.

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
