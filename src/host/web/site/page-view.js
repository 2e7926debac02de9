// The picture on the page. The program draws it, scaled by the window's own code to the
// canvas's size in device pixels (so that every pixel of the screen is as wide as the next, or
// blended only across its edges); the page tells it the box the picture goes in, places the
// canvas where the program says, and shows the rectangles it drew.

const box = document.getElementById("picture-box");
const canvas = document.getElementById("screen");
// A low-latency canvas: its pictures skip a step of the page's compositing, which costs
// several times the show's own work.
const context = canvas.getContext("2d", { alpha: false, desynchronized: true });

// The screen's own pixels (320 x 200 or 640 x 200), for the captures; drawn only while a
// capture needs them.
const source = document.createElement("canvas");
const sourceContext = source.getContext("2d", { alpha: false });

let program = null;      // the program's instance, which draws the picture
let trace = null;        // the pictures shown, kept while a measurement asks for them
let picture = null;      // an ImageData over the canvas's pixels in the program's memory
let sourceStale = true;  // whether `source` lags behind the screen
let listeners = [];

function deviceScale() {
  return window.devicePixelRatio || 1;
}

export const view = {
  canvas,
  picturesShown: 0,

  // The program that draws, and who is told of a fault in it.
  useProgram(instance, fault) {
    program = instance;
    picture = null;
    if (fault) faulted = fault;
    layOut();
  },

  // Called after each picture drawn on the canvas.
  onPicture(listener) {
    listeners.push(listener);
  },

  // The program's place for the canvas in the box, in device pixels.
  placePicture(x, y, width, height) {
    const scale = deviceScale();
    canvas.style.left = x / scale + "px";
    canvas.style.top = y / scale + "px";
    canvas.style.width = width / scale + "px";
    canvas.style.height = height / scale + "px";
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    picture = null;
  },

  // The canvas's pixels, `width` x `height` RGBA at `address` in the program's memory: the
  // rectangle (x, y, changedWidth, changedHeight) of them drawn anew.
  showPicture(address, width, height, x, y, changedWidth, changedHeight) {
    const memory = program.HEAPU8.buffer;
    if (!picture || picture.width !== width || picture.height !== height ||
        picture.data.byteOffset !== address || picture.data.buffer !== memory)
      picture = new ImageData(new Uint8ClampedArray(memory, address, width * height * 4),
                              width, height);
    context.putImageData(picture, 0, 0, x, y, changedWidth, changedHeight);
    if (trace) keepInTrace(x, y, changedWidth, changedHeight);
    sourceStale = true;
    view.picturesShown++;
    for (const listener of listeners) listener();
  },

  // The screen's own pixels, brought up to date.
  source() {
    if (program && sourceStale) {
      const address = program._velvetreel_source_pixels();
      const width = program._velvetreel_source_width();
      const height = program._velvetreel_source_height();
      if (source.width !== width || source.height !== height) {
        source.width = width;
        source.height = height;
      }
      sourceContext.putImageData(new ImageData(
          new Uint8ClampedArray(program.HEAPU8.buffer, address, width * height * 4).slice(),
          width, height), 0, 0);
      sourceStale = false;
    }
    return source;
  },

  // The screen at the desktop's screenshot size through the filter in force.
  enlarged(width, height) {
    const address = program._velvetreel_screenshot_pixels();
    return new ImageData(new Uint8ClampedArray(program.HEAPU8.buffer, address,
                                               width * height * 4).slice(), width, height);
  },

  layOut,

  // From now on, every picture shown is kept with its moment and rectangle, for a plain page
  // to show the same pictures at the same times (scripts/bench-web); off, what was kept.
  tracePictures(on) {
    const kept = trace;
    trace = on ? { canvas: { width: canvas.width, height: canvas.height,
                             style: canvas.style.cssText },
                   start: performance.now(), pictures: [], parts: [], bytes: 0 } : null;
    return kept;
  },
};

function keepInTrace(x, y, width, height) {
  const part = new Uint8ClampedArray(width * height * 4);
  for (let row = 0; row < height; row++) {
    const from = ((y + row) * picture.width + x) * 4;
    part.set(picture.data.subarray(from, from + width * 4), row * width * 4);
  }
  trace.pictures.push([performance.now() - trace.start, x, y, width, height, trace.bytes]);
  trace.parts.push(part);
  trace.bytes += part.length;
}

// The box's size in device pixels goes to the program, which places the picture in it.
function layOut() {
  if (!program) return;
  const scale = deviceScale();
  try {
    program._velvetreel_lay_out(Math.floor(box.clientWidth * scale),
                                Math.floor(box.clientHeight * scale));
  } catch (error) {
    faulted(error);
  }
}
let faulted = () => {};
new ResizeObserver(layOut).observe(box);
// A change of zoom, or a move to a screen of another density.
let watched = null;
function watchScale() {
  watched?.removeEventListener("change", onScaleChange);
  watched = matchMedia("(resolution: " + deviceScale() + "dppx)");
  watched.addEventListener("change", onScaleChange);
}
function onScaleChange() {
  watchScale();
  layOut();
}
watchScale();
