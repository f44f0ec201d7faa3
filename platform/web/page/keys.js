// The keys: the keypad, drawn from the dialogue's key tables, and the PC
// keyboard's keys as the BIOS's words, both given to the run that waits for
// a key; and the editor's mode and case, on the keypad and the mode line.
// The tables are the module's (page_keys.cpp), read from an instance of the
// dialogue that never runs.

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
