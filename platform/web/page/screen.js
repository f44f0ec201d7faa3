// The handheld's text screen, 40 columns by 16 rows, as the dialogue's
// console writes it, and its drawing on the page with the cursor.

const screenColumns = 40;
const screenRows = 16;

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
