// The page's script: loads the program, runs the show, and keeps every way out in words. The
// program (velvetreel.js and .wasm) calls back through `page`; tests and people who file bugs
// read `window.velvetreel`.

import { bell } from "./page-bell.js";
import { tellWith } from "./page-capture.js";
import { controlsChanged, showPad, wireControls } from "./page-controls.js";
import { takeKeys } from "./page-keys.js";
import { linkParameters, plainLink } from "./page-link.js";
import { Problem, fetchDataFile, loadProgram, newInstance } from "./page-load.js";
import { keepOffline } from "./offline.js";
import { openShareCard, shareLink } from "./page-share.js";
import { wireScenes } from "./scene.js";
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

let module = null;    // the program's instance, while it can run
let files = [];       // [name, bytes] of the plane files the page fetched
let standardFiles = [];
let sceneRun = null;  // a scene of the viewer's: the link's parameters it plays with
let sceneWords = "";  // what the status line says of the scene
let fileProblems = [];
let errorLines = [];  // what the program said on its error stream this run
let wakeProgram = null;
let sharedRun = false;  // the run is a shared link's: it plays as it was made

const velvetreel = {
  ended: false,
  exitStatus: null,
  keyWaits: 0,
  waitScreens: [],  // the screen at the K-th wait for a key of this run, as waitK shots
  waitingForKey: false,
  noticeShownMs: null,  // performance.now() when the notice was first on the screen
  problem: null,        // the words of the card that stopped the show, if any
  get program() { return module; },  // the program's instance, for a look inside
  get picturesShown() { return view.picturesShown; },
  get beeps() { return bell.beeps; },
  screen: () => module ? module.UTF8ToString(module._velvetreel_screen()) : "",
  finalScreen: () => module ? module.UTF8ToString(module._velvetreel_final_screen()) : "",
  emulatedSeconds: () => module ? module._velvetreel_emulated_seconds() : -1,
  // The run so far, or the last run, as a session file: what --replay plays again.
  session: () => module ? module.UTF8ToString(module._velvetreel_session()) : "",
  // The same as a link of this page, "Share this run"'s.
  shareLink: () => shareLink(module),
  // Keeps the pictures shown from now on (true), or stops and gives them (false): a header
  // and their pixels, for scripts/bench-web.
  tracePictures: (on) => view.tracePictures(on),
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

function wake() {
  if (wakeProgram) wakeProgram();
}

const page = {
  placePicture: view.placePicture,
  showPicture: view.showPicture,
  controlsChanged,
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
    // The screen each wait began on, as a wait shot has it: a key script may answer the wait
    // before anyone could look.
    velvetreel.waitScreens[count] = velvetreel.screen();
    if (count === 1 && velvetreel.noticeShownMs === null)
      requestAnimationFrame(() => { velvetreel.noticeShownMs = performance.now(); });
  },
  errorLine(text) {
    console.error(text);
    errorLines.push(text);
  },
  firstFrameShown() {
    requestAnimationFrame(() => { velvetreel.firstFrameMs = performance.now(); });
  },
  programEnded(status) {
    velvetreel.exitStatus = status;
  },
};

const doAction = wireControls(() => module, wake, guarded);
// A scene opened (or the standard one again, null) plays at once, in a fresh run that answers
// the notice itself and keeps only the link's look.
const ownScene = wireScenes((planes, words) => {
  files = planes || standardFiles;
  sceneWords = words;
  sceneRun = linkParameters().filter(([name]) => name === "filter" || name === "aspect")
                             .concat([["keys", "wait:Enter"]]);
  module = null;  // the run under way is left where it is
  wakeProgram = null;
  view.useProgram(null);
  hideProblem();
  startInstance();
}, say, velvetreel);

// Types a key of the keyboard's, the pad's or a tap's (`up`: one let go); whether the browser
// is to keep its own use of it.
function typeKey(key, modifiers, up, repeat) {
  if (!module) return false;
  module.stringToUTF8(key, module._velvetreel_name_buffer(), 64);
  if (up) {
    module._velvetreel_key_up();
    wake();
    return false;
  }
  const answer = module._velvetreel_key_down(modifiers);
  if (answer & 2) {
    velvetreel.waitingForKey = false;
    wake();
  }
  doAction(answer >> 2, repeat);
  return (answer & 1) !== 0;
}

takeKeys({
  type: guarded(typeKey),
  waiting: () => velvetreel.waitingForKey && !velvetreel.ended && !sharedRun,
  acted: () => bell.viewerActs(),
});

// A program's fault of any kind (an abort, a trap, an exception out of it): the run is over,
// and a fresh instance can play again.
function programFault(what) {
  if (!module) return;  // told already
  module = null;
  wakeProgram = null;
  view.useProgram(null);
  velvetreel.ended = true;
  const text = String(what instanceof Error ? what.message : what).slice(0, 120);
  console.error("The program stopped: " + text);
  showProblem("The program stopped with a fault of its own (" + text + "). This is a fault " +
              "of the show's, not of this browser.",
              { text: "Play again", act: () => { hideProblem(); startInstance(); } });
}

// A call into the program from the page's events: a fault in it ends the run in words.
function guarded(call) {
  return (...args) => {
    try {
      return call(...args);
    } catch (error) {
      programFault(error);
      return false;
    }
  };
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
    module = await newInstance(page, programFault);
  } catch (error) {
    showProblem(error instanceof Problem ? error.message : "The program could not be " +
                "started in this browser.", { text: "Reload the page", href: location.href });
    return;
  }
  view.useProgram(module, programFault);
  addFiles();
  play();
}

// The link's parameters to the program, each name and value as they are.
function giveParameters(instance) {
  const encoder = new TextEncoder();
  for (const [name, value] of sceneRun || linkParameters()) {
    const nameBytes = encoder.encode(name), valueBytes = encoder.encode(value);
    const address = instance._velvetreel_text_buffer(nameBytes.length + valueBytes.length);
    instance.HEAPU8.set(nameBytes, address);
    instance.HEAPU8.set(valueBytes, address + nameBytes.length);
    instance._velvetreel_add_parameter(nameBytes.length, valueBytes.length);
  }
}

async function play() {
  body.classList.remove("ended");
  velvetreel.ended = false;
  velvetreel.exitStatus = null;
  velvetreel.keyWaits = 0;
  velvetreel.waitScreens = [];
  velvetreel.waitingForKey = false;
  velvetreel.firstFrameMs = null;
  errorLines = [];
  if (sceneWords) say(sceneWords, false);
  else say(fileProblems.join(" "), fileProblems.length > 0);
  canvas.focus();
  const instance = module;
  let status;
  try {
    giveParameters(instance);
    if (sceneRun) instance._velvetreel_hurry_next_run();
    const running = instance.ccall("velvetreel_run", "number", [], [], { async: true });
    sharedRun = instance._velvetreel_shared_run() === 1;
    if (sharedRun)
      say("A shared run: it plays as it was made, to where it stood when it was shared. " +
          "Your keys wait until it ends.");
    status = await running;
  } catch (error) {
    programFault(error);
    return;
  }
  if (module !== instance) return;  // faulted meanwhile
  endRun(instance, status);
}

function endRun(instance, status) {
  velvetreel.exitStatus = status;
  velvetreel.ended = true;
  velvetreel.waitingForKey = false;
  if (status < 0) {
    const reason = instance.UTF8ToString(instance._velvetreel_message());
    showProblem("This link cannot be played: " + reason + ".",
                { text: "Play without the link's options", href: plainLink() });
    return;
  }
  const words = fileProblems.concat(errorLines);
  endWords.textContent = words.length ? words.join(" ") + " The program ended with exit " +
                                        "status " + status + "." : "";
  document.getElementById("end-title").textContent = sharedRun ?
      "The shared run has ended where it ended for its maker" : "The show has returned to DOS";
  const yourself = document.getElementById("play-yourself");
  yourself.hidden = !sharedRun;
  yourself.href = plainLink();
  say(words.length ? endWords.textContent : "The show has returned to DOS" +
                                            (status ? " with exit status " + status : "") + ".",
      words.length > 0);
  body.classList.add("ended");
  document.getElementById("play-again").focus();
}

function share() {
  const link = shareLink(module);
  if (!link) {
    say("This run cannot be shared" + (module ? ": " +
        module.UTF8ToString(module._velvetreel_message()) : "") + ".", true);
    return;
  }
  openShareCard(link, ownScene(), () => {
    if (body.classList.contains("ended")) document.getElementById("play-again").focus();
    else canvas.focus();
  });
}

async function start() {
  if (window.velvetreelCannotRun) return;  // the card already says why
  const touch = matchMedia("(any-pointer: coarse)").matches || navigator.maxTouchPoints > 0;
  body.classList.toggle("touch", touch);
  showPad(touch);
  document.getElementById("play-again").addEventListener("click", play);
  document.getElementById("share").addEventListener("click", share);
  document.getElementById("end-share").addEventListener("click", share);
  say("Loading\u2026");
  keepOffline((words) => say(words, false));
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
  standardFiles = files;
  fileProblems = [];
  results.forEach((result, i) => {
    if (result.bytes) files.push([planeFiles[i], result.bytes]);
    else fileProblems.push(result.problem);
  });
  await startInstance();
}

start();
