// The viewer's keys on their way to the program: the keyboard, the pad of the show's keys, and
// a tap on the picture where the program waits for a key. All three type through the same
// `type` call, so a touch session is typed, kept and replayed exactly as a keyboard one.

const canvas = document.getElementById("screen");
const pad = document.getElementById("pad");

// A held pad key types again as a keyboard's does when held: after a pause, then steadily.
const repeatDelayMs = 300;
const repeatIntervalMs = 50;
// What a tap on the picture types where the program waits for any key; Enter also closes the
// help box, which waits for Enter alone.
const anyKey = "Enter";

const modifierBits = (event) => (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) |
                                (event.altKey ? 4 : 0) | (event.metaKey ? 8 : 0);

// `keys.type(key, modifiers, up)` types one key (a KeyboardEvent.key) and says whether the
// page holds back the browser's own use of it; `keys.waiting()` whether the program waits for
// a key; `keys.acted()` is told of every key and touch of the viewer's.
export function takeKeys(keys) {
  document.addEventListener("keydown", (event) => {
    keys.acted();
    const target = event.target;
    // A control with focus keeps its own keys: the viewer took it there on purpose. The
    // picture, and the page around it, send every key to the show.
    if (target instanceof HTMLSelectElement || target instanceof HTMLInputElement) return;
    if (target instanceof HTMLButtonElement && (event.key === "Enter" || event.key === " "))
      return;
    if (event.key === "Tab") {
      // Tab on the picture is the show's; anywhere else, and Shift+Tab always, it moves the
      // focus, so that the buttons stay in reach.
      if (target !== canvas || event.shiftKey) return;
      event.preventDefault();
    }
    if (keys.type(event.key, modifierBits(event), false, event.repeat)) event.preventDefault();
  });
  document.addEventListener("keyup", (event) => {
    keys.type(event.key, modifierBits(event), true, false);
  });
  document.addEventListener("pointerdown", () => keys.acted(), { capture: true });

  // A click or tap on the picture: the key for "any key" where one is awaited; and the
  // picture takes the focus, so the keyboard's keys go to the show.
  // A press and a release close together, by finger, pen or mouse; not every browser makes a
  // click of a tap.
  let pressed = null;
  canvas.addEventListener("pointerdown", (event) => {
    if (event.button === 0) pressed = { x: event.clientX, y: event.clientY, at: event.timeStamp };
  });
  canvas.addEventListener("pointerup", (event) => {
    const tap = pressed && Math.hypot(event.clientX - pressed.x, event.clientY - pressed.y) < 24;
    pressed = null;
    if (!tap) return;
    canvas.focus();
    if (keys.waiting()) keys.type(anyKey, 0, false, false);
  });
  canvas.addEventListener("pointercancel", () => { pressed = null; });

  for (const button of pad.querySelectorAll("button[data-key]")) holdToType(button, keys);
}

function holdToType(button, keys) {
  const key = button.dataset.key;
  let repeatTimer = null;
  const release = () => {
    clearTimeout(repeatTimer);
    clearInterval(repeatTimer);
    repeatTimer = null;
    button.classList.remove("down");
  };
  button.addEventListener("pointerdown", (event) => {
    // The pad never takes the focus from the picture, and a touch on it is no click.
    event.preventDefault();
    if (repeatTimer !== null) return;
    button.setPointerCapture?.(event.pointerId);
    button.classList.add("down");
    keys.type(key, 0, false, false);
    if (button.hasAttribute("data-hold")) {
      repeatTimer = setTimeout(() => {
        repeatTimer = setInterval(() => keys.type(key, 0, false, true), repeatIntervalMs);
      }, repeatDelayMs);
    }
  });
  for (const end of ["pointerup", "pointercancel", "lostpointercapture"])
    button.addEventListener(end, release);
  // A key of the pad pressed from the keyboard, or by a reader of the screen.
  button.addEventListener("click", (event) => {
    if (event.detail === 0) keys.type(key, 0, false, false);
  });
  button.addEventListener("contextmenu", (event) => event.preventDefault());
}
