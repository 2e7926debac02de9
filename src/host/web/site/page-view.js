// The picture on the page: where it goes and at what size, the pixels the program shows, and
// the captures (a screenshot, a recording) made from them.

const box = document.getElementById("picture-box");
const canvas = document.getElementById("screen");
// A low-latency canvas: its pictures skip a step of the page's compositing, which costs
// several times the show's own work.
const context = canvas.getContext("2d", { alpha: false, desynchronized: true });

// The screen as the PC has it (320 x 200 or 640 x 200), for the captures; drawn only while
// a capture needs it.
const source = document.createElement("canvas");
const sourceContext = source.getContext("2d", { alpha: false });

let memory = null;       // the program's memory, where its pictures lie
let picture = null;      // an ImageData over the program's picture
let sourceStale = true;  // whether `source` lags behind the program's picture
let aspect = true;       // the monitor's 4:3 shape, or square pixels
let listeners = [];

export const view = {
  canvas,
  picturesShown: 0,
  // The picture's place in the box, in CSS pixels, and its size in the screen's own pixels.
  placed: { x: 0, y: 0, width: 0, height: 0, devicePixels: { width: 0, height: 0 } },

  useMemory(heap) {
    memory = heap;
    picture = null;
  },

  get aspect() {
    return aspect;
  },
  set aspect(on) {
    aspect = on;
    layOut();
  },

  // Called after each picture drawn on the canvas.
  onPicture(listener) {
    listeners.push(listener);
  },

  // The program's picture: `width` x `height` RGBA pixels at `address` in its memory, the
  // rectangle (x, y, changedWidth, changedHeight) of it changed since the last.
  showPicture(address, width, height, x, y, changedWidth, changedHeight) {
    if (!picture || picture.width !== width || picture.height !== height ||
        picture.data.byteOffset !== address || picture.data.buffer !== memory.buffer) {
      if (canvas.width !== width || canvas.height !== height) {
        canvas.width = width;
        canvas.height = height;
        x = y = 0;  // a canvas of a new size starts blank: all of it is drawn
        changedWidth = width;
        changedHeight = height;
        layOut();
      }
      picture = new ImageData(new Uint8ClampedArray(memory.buffer, address, width * height * 4),
                              width, height);
    }
    context.putImageData(picture, 0, 0, x, y, changedWidth, changedHeight);
    sourceStale = true;
    view.picturesShown++;
    for (const listener of listeners) listener();
  },

  // The screen's own pixels, brought up to date.
  source() {
    if (picture && sourceStale) {
      if (source.width !== picture.width || source.height !== picture.height) {
        source.width = picture.width;
        source.height = picture.height;
      }
      sourceContext.putImageData(picture, 0, 0);
      sourceStale = false;
    }
    return source;
  },

  layOut,
};

// The largest rectangle of the picture's shape in the box, in its middle, in whole device
// pixels so that its pixel edges fall where the screen's do.
function layOut() {
  const scale = window.devicePixelRatio || 1;
  const boxWidth = Math.floor(box.clientWidth * scale);
  const boxHeight = Math.floor(box.clientHeight * scale);
  // 4:3 with the aspect on; with it off, square pixels of the 320 x 200 screen (the text
  // screen's rows doubled), 8:5.
  const [across, down] = aspect ? [4, 3] : [8, 5];
  let width = boxWidth, height = Math.floor(boxWidth * down / across);
  if (height > boxHeight) {
    height = boxHeight;
    width = Math.floor(boxHeight * across / down);
  }
  const x = Math.floor((boxWidth - width) / 2), y = Math.floor((boxHeight - height) / 2);
  canvas.style.left = x / scale + "px";
  canvas.style.top = y / scale + "px";
  canvas.style.width = width / scale + "px";
  canvas.style.height = height / scale + "px";
  view.placed = { x: x / scale, y: y / scale, width: width / scale, height: height / scale,
                  devicePixels: { width, height } };
}
new ResizeObserver(layOut).observe(box);
matchMedia("(resolution: " + (window.devicePixelRatio || 1) + "dppx)")
    .addEventListener?.("change", layOut);
layOut();
