// The page's captures at the desktop's 1600 x 1200: a screenshot through the filter in force
// (made by the program, as the window's enlarged screenshot is), and a recording by whole
// pixels, where each pixel of the 320 x 200 screen is exactly 5 x 6, as the desktop records.

import { view } from "./page-view.js";

export const captureWidth = 1600;
export const captureHeight = 1200;
// A recording holds a still screen by repeating its picture this often, so that its time is
// kept to the end.
const holdIntervalMs = 250;

let captureNumber = 1;
let recording = null;  // { recorder, track, chunks, timer, type, name }
let told = () => {};

export function tellWith(say) {
  told = say;
}

function drawCapture(target) {
  const targetContext = target.getContext("2d", { alpha: false });
  targetContext.imageSmoothingEnabled = false;
  targetContext.drawImage(view.source(), 0, 0, target.width, target.height);
}

function download(blob, name) {
  const link = document.createElement("a");
  link.href = URL.createObjectURL(blob);
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

function nextCaptureName(ending) {
  return "velvetreel-" + String(captureNumber++).padStart(4, "0") + ending;
}

export function takeScreenshot() {
  const shot = document.createElement("canvas");
  shot.width = captureWidth;
  shot.height = captureHeight;
  shot.getContext("2d").putImageData(view.enlarged(captureWidth, captureHeight), 0, 0);
  const name = nextCaptureName("-4x3.png");
  shot.toBlob((blob) => {
    if (!blob) return told("The screenshot could not be made.", true);
    download(blob, name);
    told("Screenshot saved: " + name);
  }, "image/png");
}

// The first of the recording types this browser can make, with its file ending.
function recordingType() {
  const types = [["video/webm;codecs=vp9", ".webm"], ["video/webm;codecs=vp8", ".webm"],
                 ["video/webm", ".webm"], ["video/mp4;codecs=avc1", ".mp4"],
                 ["video/mp4", ".mp4"]];
  if (!window.MediaRecorder || !HTMLCanvasElement.prototype.captureStream) return null;
  return types.find(([type]) => MediaRecorder.isTypeSupported(type)) || null;
}

export function isRecording() {
  return recording !== null;
}

// Starts a recording, or stops the one going; `changed` is told when it starts or stops.
export function toggleRecording(changed) {
  if (recording) {
    finishRecording();
    return;
  }
  const type = recordingType();
  if (!type) {
    told("This browser cannot record the picture (it makes neither WebM nor MP4 videos).",
         true);
    return;
  }
  const target = document.createElement("canvas");
  target.width = captureWidth;
  target.height = captureHeight;
  drawCapture(target);
  // Frames only when asked for: one for each picture shown, and one every holdIntervalMs
  // while the screen stands still, so a held picture lasts as long as it was held.
  let stream = target.captureStream(0);
  let track = stream.getVideoTracks()[0];
  if (typeof track.requestFrame !== "function") {
    // Where frames cannot be asked for, the browser takes them at a steady rate.
    stream = target.captureStream(30);
    track = stream.getVideoTracks()[0];
    track.requestFrame = () => {};
  }
  const recorder = new MediaRecorder(stream, { mimeType: type[0] });
  const chunks = [];
  const name = nextCaptureName(type[1]);
  // A canvas drawn again, though unchanged, gives a frame where one is asked for.
  const frame = () => {
    drawCapture(target);
    track.requestFrame();
  };
  recording = { recorder, frame, chunks, name, changed,
                timer: setInterval(frame, holdIntervalMs) };
  recorder.ondataavailable = (event) => { if (event.data.size) chunks.push(event.data); };
  recorder.onstop = () => {
    download(new Blob(chunks, { type: type[0].split(";")[0] }), name);
    told("Recording saved: " + name);
  };
  recorder.start();
  frame();
  changed(true);
}

function finishRecording() {
  const { recorder, frame, timer, changed } = recording;
  clearInterval(timer);
  frame();  // the last picture, held to the end
  recording = null;
  // The last frame reaches the recorder before it stops.
  setTimeout(() => recorder.stop(), 50);
  changed(false);
}

view.onPicture(() => {
  if (recording) recording.frame();
});
