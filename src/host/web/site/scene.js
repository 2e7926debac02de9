// "Open a scene…" and a file dropped on the page: a 320 x 200 16-colour PNG, or the four plane
// files, checked and converted in the page by the picture tool's own library (the converter,
// velvetreel-scene.js and .wasm, loaded the first time it is needed), and the show played on
// it at once. Nothing leaves the browser. "The standard scene" goes back.

const planeEndings = ["BLU", "GRN", "RED", "INT"];  // in plane order, as the program names them
const fileChoice = document.getElementById("scene-file");
const standardButton = document.getElementById("standard-scene");

let converter = null;  // the converter's instance, once loaded
let ownScene = null;   // the name of the viewer's scene the show plays on, or null

// The converter, loaded and started once.
function loadConverter() {
  if (converter) return converter;
  converter = new Promise((resolve, reject) => {
    const script = document.createElement("script");
    script.src = "velvetreel-scene.js";
    script.onload = () => window.createVelvetreelScene().then(resolve, reject);
    script.onerror = () => reject(new Error("the scene converter could not be loaded"));
    document.head.append(script);
  });
  converter.catch(() => { converter = null; });  // tried again next time
  return converter;
}

function give(instance, which, bytes) {
  instance.HEAPU8.set(bytes, instance._velvetreel_scene_buffer(which, bytes.length));
}

function setName(instance, name) {
  instance.stringToUTF8(name, instance._velvetreel_scene_name_buffer(), 256);
}

// The PNG's pixels as the browser decodes them, RGBA, without colour management.
async function pixelsOf(bytes) {
  const bitmap = await createImageBitmap(new Blob([bytes], { type: "image/png" }),
                                         { colorSpaceConversion: "none",
                                           premultiplyAlpha: "none" });
  const canvas = document.createElement("canvas");
  canvas.width = bitmap.width;
  canvas.height = bitmap.height;
  const context = canvas.getContext("2d", { willReadFrequently: true });
  context.drawImage(bitmap, 0, 0);
  return context.getImageData(0, 0, bitmap.width, bitmap.height).data;
}

// What the converter made of `files` (File objects): {planes: [[name, bytes] x 4], name} or
// {lines: what was wrong, a line each}.
async function convert(files) {
  const instance = await loadConverter();
  const png = files.find((file) => /\.png$/i.test(file.name));
  let answer;
  if (png) {
    const bytes = new Uint8Array(await png.arrayBuffer());
    setName(instance, png.name);
    give(instance, 0, bytes);
    answer = instance._velvetreel_scene_check_png();
    if (answer === 0) {
      let pixels;
      try {
        pixels = await pixelsOf(bytes);
      } catch (error) {
        return { lines: [png.name + ": truncated or damaged PNG (this browser cannot decode it)"] };
      }
      give(instance, 1, pixels);
      answer = instance._velvetreel_scene_from_pixels();
    }
  } else {
    const planes = planeEndings.map((ending) => files.find((file) =>
      file.name.toUpperCase().endsWith("." + ending)));
    const missing = planeEndings.filter((ending, k) => !planes[k]);
    if (missing.length)
      return { lines: ["A scene is a 320 x 200 PNG of the 16 standard colours, or the four " +
                       "plane files .BLU, .GRN, .RED and .INT together: " +
                       (files.length ? "the ." + missing.join(", .") + " file is missing."
                                     : "no file was given.")] };
    for (let k = 0; k < 4; ++k) give(instance, 2 + k, new Uint8Array(await planes[k].arrayBuffer()));
    setName(instance, planes.map((file) => file.name).join("\n"));
    answer = instance._velvetreel_scene_from_planes();
  }
  if (answer !== 0) {
    const lines = instance.UTF8ToString(instance._velvetreel_scene_said()).trim().split("\n");
    if (answer > 0)
      lines.push("The scene breaks " + answer + (answer === 1 ? " rule" : " rules") + " of the " +
                 "scene, as velvetreel-picture to-planes says too; the show plays only on a " +
                 "scene that keeps them all.");
    return { lines };
  }
  const size = instance._velvetreel_scene_plane_bytes();
  const made = instance._velvetreel_scene_planes();
  return {
    name: (png || files[0]).name,
    planes: planeEndings.map((ending, k) => ["TAMVOREL." + ending,
      instance.HEAPU8.slice(made + k * size, made + (k + 1) * size)]),
  };
}

// The card that says what is wrong with a scene; the show goes on as it was.
function sayProblems(lines) {
  let card = document.getElementById("scene-card");
  if (!card) {
    card = document.createElement("section");
    card.id = "scene-card";
    card.className = "card";
    card.setAttribute("role", "alert");
    const title = document.createElement("h2");
    title.textContent = "This scene cannot be played";
    const list = document.createElement("ul");
    const close = document.createElement("button");
    close.type = "button";
    close.textContent = "Close";
    close.addEventListener("click", () => { card.style.display = ""; });
    card.append(title, list, close);
    document.getElementById("picture-box").append(card);
  }
  const list = card.querySelector("ul");
  list.replaceChildren(...lines.map((line) => {
    const item = document.createElement("li");
    item.textContent = line;
    return item;
  }));
  card.style.display = "block";
  card.querySelector("button").focus();
}

// `play(planes, words)` plays the show on the plane files ([name, bytes] x 4; null: the
// standard scene's), saying `words`; `say(words, problem)` is the status line; `state` is
// window.velvetreel.
export function wireScenes(play, say, state) {
  const open = async (files) => {
    state.sceneAskedMs = performance.now();
    state.firstFrameMs = null;
    state.sceneProblems = null;
    let made;
    try {
      made = await convert(files);
    } catch (error) {
      made = { lines: ["The scene could not be converted: " + (error.message || error) + "."] };
    }
    if (made.lines) {
      state.sceneProblems = made.lines;
      say(made.lines[0], true);
      sayProblems(made.lines);
      return;
    }
    document.getElementById("scene-card")?.style.setProperty("display", "");
    ownScene = made.name;
    standardButton.hidden = false;
    play(made.planes, "The show plays on your scene, " + made.name + ", converted in this " +
                      "page: nothing left this browser. A shared link of this run cannot " +
                      "carry the picture.");
  };
  // The converter is fetched as soon as the viewer goes for a scene, while they choose it.
  const soon = () => loadConverter().catch(() => {});
  for (const id of ["open-scene", "end-scene"])
    document.getElementById(id).addEventListener("click", () => {
      soon();
      fileChoice.click();
    });
  document.addEventListener("dragenter", (event) => {
    if (event.dataTransfer?.types.includes("Files")) soon();
  });
  fileChoice.addEventListener("change", () => {
    const files = [...fileChoice.files];
    fileChoice.value = "";
    if (files.length) open(files);
  });
  standardButton.addEventListener("click", () => {
    ownScene = null;
    standardButton.hidden = true;
    play(null, "The show plays on the standard scene again.");
  });
  document.addEventListener("dragover", (event) => {
    if (event.dataTransfer?.types.includes("Files")) event.preventDefault();
  });
  document.addEventListener("drop", (event) => {
    const files = [...(event.dataTransfer?.files || [])];
    if (!files.length) return;
    event.preventDefault();
    open(files);
  });
  // For tests and people filing bugs: a scene given as [name, bytes] pairs, as if dropped.
  state.openScene = (given) => open(given.map(([name, bytes]) => new File([bytes], name)));
  return () => ownScene !== null;
}
