// The page's controls, each the same as the window's key for it: pause, mute, the filter, the
// 4:3 shape, fast-forward (held), fullscreen, the captures, the pad. The program keeps the
// state of the view and the run and says it back (controlsChanged); the page keeps the bell's
// mute, the fullscreen and the captures.

import { bell } from "./page-bell.js";
import { takeScreenshot, toggleRecording } from "./page-capture.js";
import { view } from "./page-view.js";

const body = document.body;
const button = (id) => document.getElementById(id);
const filterChoice = document.getElementById("filter");

// The program's numbers for the page's actions.
export const Action = { fullscreen: 1, screenshot: 2, recording: 3, mute: 4, aspect: 5,
                        filter: 6, pause: 7, fastForward: 8, fastForwardEnds: 9 };

// `program()` is the program's instance (or null), `woken()` tells the program to look again,
// `guarded(call)` is the call with a fault in the program caught.
export function wireControls(program, woken, guarded) {
  const act = guarded((action, on = 0) => {
    const instance = program();
    if (!instance) return;
    instance._velvetreel_act(action, on ? 1 : 0);
    woken();
  });

  const actions = {
    [Action.fullscreen]: toggleFullscreen,
    [Action.screenshot]: takeScreenshot,
    [Action.recording]: recordingButton,
    [Action.mute]: () => {
      bell.muted = !bell.muted;
      button("mute").setAttribute("aria-pressed", String(bell.muted));
      button("mute").textContent = bell.muted ? "Unmute" : "Mute";
      act(Action.mute, bell.muted);
    },
  };

  button("pause").addEventListener("click", () => act(Action.pause));
  button("mute").addEventListener("click", actions[Action.mute]);
  button("aspect").addEventListener("click", () => act(Action.aspect));
  filterChoice.addEventListener("change", guarded(() => {
    const instance = program();
    if (!instance) return;
    instance.stringToUTF8(filterChoice.value, instance._velvetreel_name_buffer(), 64);
    instance._velvetreel_set_filter();
  }));
  holdButton(button("fast-forward"), () => act(Action.fastForward),
             () => act(Action.fastForwardEnds));
  button("fullscreen").addEventListener("click", toggleFullscreen);
  button("screenshot").addEventListener("click", takeScreenshot);
  button("record").addEventListener("click", recordingButton);
  button("keys").addEventListener("click", () => showPad(!body.classList.contains("pad-shown")));
  // After a click on a control the keys are the show's again.
  for (const control of document.querySelectorAll("#bar button, #bar select"))
    control.addEventListener(control.tagName === "SELECT" ? "change" : "click", () => {
      if (!body.classList.contains("ended")) view.canvas.focus();
    });

  document.addEventListener("fullscreenchange", () => {
    body.classList.toggle("fullscreen", !!document.fullscreenElement);
    view.canvas.focus();
  });

  // An action the program names for a key: the page's own, or the program's to do.
  return (action, repeat) => {
    if (repeat || !action) return;
    if (actions[action]) actions[action]();
    else act(action);
  };
}

// The program's word on what the controls show.
export function controlsChanged(filter, aspect, paused, fastForward) {
  filterChoice.value = filter;
  button("aspect").setAttribute("aria-pressed", String(aspect));
  button("pause").setAttribute("aria-pressed", String(paused));
  button("pause").textContent = paused ? "Resume" : "Pause";
  button("fast-forward").setAttribute("aria-pressed", String(fastForward));
}

export function showPad(on) {
  body.classList.toggle("pad-shown", on);
  button("keys").setAttribute("aria-pressed", String(on));
  view.layOut();
}

// A button that acts while it is held down (by mouse, finger or pen), as Alt+F12 does; from
// the keyboard each press turns it on or off.
function holdButton(control, start, stop) {
  let held = false;
  control.addEventListener("pointerdown", (event) => {
    event.preventDefault();
    control.setPointerCapture?.(event.pointerId);
    held = true;
    start();
  });
  const release = () => {
    if (!held) return;
    held = false;
    stop();
  };
  for (const end of ["pointerup", "pointercancel", "lostpointercapture"])
    control.addEventListener(end, release);
  control.addEventListener("click", (event) => {
    if (event.detail !== 0) return;
    if (control.getAttribute("aria-pressed") === "true") stop();
    else start();
  });
}

function recordingButton() {
  toggleRecording((on) => {
    button("record").setAttribute("aria-pressed", String(on));
    button("record").textContent = on ? "Stop recording" : "Record";
  });
}

function toggleFullscreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else document.documentElement.requestFullscreen?.().catch(() => {});
}
