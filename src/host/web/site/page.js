// The page's script: loads the program, runs the show, and keeps every way out in words. The
// program (velvetreel.js and .wasm) calls back through `page`; tests and people who file bugs
// read `window.velvetreel`.

import { bell } from "./page-bell.js";
import { isRecording, takeScreenshot, tellWith, toggleRecording } from "./page-capture.js";
import { takeKeys } from "./page-keys.js";
import { linkParameters, plainLink } from "./page-link.js";
import { Problem, fetchDataFile, loadProgram, newInstance } from "./page-load.js";
import { view } from "./page-view.js";

const planeFiles = ["TAMVOREL.BLU", "TAMVOREL.GRN", "TAMVOREL.RED", "TAMVOREL.INT"];
// The most a plane file can hold: its 7-byte header and 65,535 bytes.
const largestPlaneFileBytes = 7 + 0xFFFF;

const root = document.documentElement;
const body = document.body;
const canvas = view.canvas;
const statusLine = document.getElementById("status");
const problemWords = document.getElementById("problem-words");
const problemWayOn = document.getElementById("problem-way-on");
const endWords = document.getElementById("end-words");
const button = (id) => document.getElementById(id);

let module = null;    // the program's instance, while it can run
let files = [];       // [name, bytes] of the plane files the page fetched
let fileProblems = [];
let errorLines = [];  // what the program said on its error stream this run
let wakeProgram = null;

const velvetreel = {
  ended: false,
  exitStatus: null,
  keyWaits: 0,
  waitingForKey: false,
  noticeShownMs: null,  // performance.now() when the notice was first on the screen
  problem: null,        // the words of the card that stopped the show, if any
  get program() { return module; },  // the program's instance, for a look inside
  get picturesShown() { return view.picturesShown; },
  get beeps() { return bell.beeps; },
  screen: () => module ? module.UTF8ToString(module._velvetreel_screen()) : "",
  finalScreen: () => module ? module.UTF8ToString(module._velvetreel_final_screen()) : "",
  emulatedSeconds: () => module ? module._velvetreel_emulated_seconds() : -1,
  // The screen's own pixels: [width, height, RGBA bytes in base64].
  picturePixels() {
    const source = view.source();
    const data = source.getContext("2d").getImageData(0, 0, source.width, source.height).data;
    let text = "";
    for (let i = 0; i < data.length; i += 0x8000)
      text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    return [source.width, source.height, btoa(text)];
  },
};
window.velvetreel = velvetreel;

function say(text, problem) {
  statusLine.textContent = text;
  statusLine.classList.toggle("problem", !!problem);
}
tellWith(say);

// The card that says why the show stopped, and how to go on: `wayOn` is a link
// ({text, href}) or an action ({text, act}).
function showProblem(words, wayOn) {
  velvetreel.problem = words;
  problemWords.textContent = words;
  problemWayOn.replaceChildren();
  if (wayOn) {
    const way = document.createElement(wayOn.href ? "a" : "button");
    way.className = "button";
    way.textContent = wayOn.text;
    if (wayOn.href) way.href = wayOn.href;
    else way.addEventListener("click", wayOn.act);
    problemWayOn.append(way);
    way.focus();
  }
  root.classList.add("problem-shown");
  say(words, true);
}

function hideProblem() {
  velvetreel.problem = null;
  root.classList.remove("problem-shown");
}

const page = {
  showPicture: view.showPicture,
  wait(milliseconds) {
    return new Promise((resolve) => {
      const instance = module;
      const resume = () => {
        wakeProgram = null;
        // A program that has faulted meanwhile is never woken again.
        if (module === instance) resolve();
      };
      const timer = setTimeout(resume, milliseconds);
      wakeProgram = () => { clearTimeout(timer); resume(); };
    });
  },
  ringBell: (frequency, durationMs) => bell.ring(frequency, durationMs),
  keyWaitStarting(count) {
    velvetreel.keyWaits = count;
    velvetreel.waitingForKey = true;
    if (count === 1 && velvetreel.noticeShownMs === null)
      requestAnimationFrame(() => { velvetreel.noticeShownMs = performance.now(); });
  },
  errorLine(text) {
    console.error(text);
    errorLines.push(text);
  },
  programEnded(status) {
    velvetreel.exitStatus = status;
  },
};

// The page's actions on keys the program never reads, as the module numbers them.
const pageActions = [null, toggleFullscreen, takeScreenshot, recordingButton];

// Types a key of the keyboard's, the pad's or a tap's; whether the browser is to keep its
// own use of it.
function typeKey(key, modifiers, up, repeat) {
  if (!module || up) return false;
  module.stringToUTF8(key, module._velvetreel_name_buffer(), 64);
  const answer = module._velvetreel_key_down(modifiers);
  if (answer & 2) {
    velvetreel.waitingForKey = false;
    if (wakeProgram) wakeProgram();
  }
  const action = pageActions[answer >> 2];
  if (action && !repeat) action();
  return (answer & 1) !== 0;
}

takeKeys({
  type: typeKey,
  waiting: () => velvetreel.waitingForKey && !velvetreel.ended,
  acted: () => bell.viewerActs(),
});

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
document.addEventListener("fullscreenchange", () => {
  body.classList.toggle("fullscreen", !!document.fullscreenElement);
  canvas.focus();
});

// A program's fault of any kind: the run is over, and a fresh instance can play again.
function programAborted(what) {
  module = null;
  wakeProgram = null;
  velvetreel.ended = true;
  console.error("The program stopped: " + what);
  showProblem("The program stopped with a fault of its own (" + String(what).slice(0, 120) +
              "). This is a fault of the show's, not of this browser.",
              { text: "Play again", act: () => { hideProblem(); startInstance(); } });
}

function addFiles() {
  for (const [name, bytes] of files) {
    module.HEAPU8.set(bytes, module._velvetreel_file_buffer(bytes.length));
    module.stringToUTF8(name, module._velvetreel_name_buffer(), 64);
    module._velvetreel_add_file();
  }
}

async function startInstance() {
  try {
    module = await newInstance(page, programAborted);
  } catch (error) {
    showProblem(error instanceof Problem ? error.message : "The program could not be " +
                "started in this browser.", { text: "Reload the page", href: location.href });
    return;
  }
  view.useMemory(module.HEAPU8);
  addFiles();
  play();
}

// The old form of the link's options, one per line, until the program takes the parameters
// themselves.
function commandLine() {
  const params = new Map(linkParameters());
  const args = [];
  const option = (name, flag) => {
    if (params.has(name)) args.push(flag, params.get(name));
  };
  option("clock", "--clock");
  option("keys", "--keys");
  option("maxFrames", "--max-frames");
  option("machineSpeed", "--machine-speed");
  option("adapter", "--adapter");
  option("videoMemory", "--video-memory");
  if (params.has("speed")) args.push("--", params.get("speed"));
  return args.join("\n");
}

async function play() {
  body.classList.remove("ended");
  velvetreel.ended = false;
  velvetreel.exitStatus = null;
  velvetreel.keyWaits = 0;
  velvetreel.waitingForKey = false;
  errorLines = [];
  if (fileProblems.length) say(fileProblems.join(" "), true);
  else say("");
  canvas.focus();
  const instance = module;
  const status = await instance.ccall("velvetreel_run", "number", ["string"], [commandLine()],
                                      { async: true });
  if (module !== instance) return;  // faulted meanwhile
  velvetreel.exitStatus = status;
  velvetreel.ended = true;
  velvetreel.waitingForKey = false;
  if (status < 0) {
    showProblem("This link's options are wrong: " +
                instance.UTF8ToString(instance._velvetreel_message()),
                { text: "Play without the link's options", href: plainLink() });
    return;
  }
  const words = fileProblems.concat(errorLines);
  endWords.textContent = words.length ? words.join(" ") + " The program ended with exit " +
                                        "status " + status + "." : "";
  say(words.length ? endWords.textContent : "The show has returned to DOS" +
                                            (status ? " with exit status " + status : "") + ".",
      words.length > 0);
  body.classList.add("ended");
  button("play-again").focus();
}

function wireControls() {
  button("play-again").addEventListener("click", play);
  button("mute").addEventListener("click", () => {
    bell.muted = !bell.muted;
    button("mute").setAttribute("aria-pressed", String(bell.muted));
    button("mute").textContent = bell.muted ? "Unmute" : "Mute";
  });
  button("fullscreen").addEventListener("click", toggleFullscreen);
  button("screenshot").addEventListener("click", takeScreenshot);
  button("record").addEventListener("click", recordingButton);
  button("keys").addEventListener("click", () => showPad(!body.classList.contains("pad-shown")));
  button("aspect").addEventListener("click", () => {
    view.aspect = !view.aspect;
    button("aspect").setAttribute("aria-pressed", String(view.aspect));
  });
  // After a click on a control the keys are the show's again.
  for (const control of document.querySelectorAll("#bar button"))
    control.addEventListener("click", () => {
      if (!body.classList.contains("ended")) canvas.focus();
    });
}

function showPad(on) {
  body.classList.toggle("pad-shown", on);
  button("keys").setAttribute("aria-pressed", String(on));
  view.layOut();
}

async function start() {
  if (window.velvetreelCannotRun) return;  // the card already says why
  const touch = matchMedia("(any-pointer: coarse)").matches || navigator.maxTouchPoints > 0;
  body.classList.toggle("touch", touch);
  showPad(touch);
  wireControls();
  say("Loading\u2026");
  const fetched = Promise.all(planeFiles.map((name) => fetchDataFile(name,
                                                                     largestPlaneFileBytes)));
  try {
    await loadProgram();
  } catch (error) {
    showProblem(error instanceof Problem ? error.message : String(error),
                { text: "Reload the page", href: location.href });
    return;
  }
  const results = await fetched;
  files = [];
  fileProblems = [];
  results.forEach((result, i) => {
    if (result.bytes) files.push([planeFiles[i], result.bytes]);
    else fileProblems.push(result.problem);
  });
  await startInstance();
}

start();
