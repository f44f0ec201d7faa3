// The script's last part, which starts the page: every request is heard from
// the start, and the demo is asked for first, so that any choice made while
// the page starts wins; the keypad and the PC keyboard come after the demo's
// first prompt.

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
