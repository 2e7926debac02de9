// Loading the program and the plane files, every failure turned into words a person can act on
// (a Problem), never left to the browser's or the compiler's own texts.

// A failure the page shows on its card: what happened, in the page's words.
export class Problem extends Error {}

// The program's module, compiled once: a new run after a fault starts from a fresh instance
// without downloading or compiling again.
let compiled = null;

function loadScript(name) {
  return new Promise((resolve, reject) => {
    const script = document.createElement("script");
    script.src = name;
    script.onload = resolve;
    script.onerror = () => reject(new Problem(
        "The program's file " + name + " could not be downloaded. Check the connection and " +
        "reload the page."));
    document.head.append(script);
  });
}

async function fetchProgramCode(name) {
  let response;
  try {
    response = await fetch(name);
  } catch (error) {
    throw new Problem("The program's file " + name + " could not be downloaded (the " +
                      "connection failed). Check the connection and reload the page.");
  }
  if (!response.ok)
    throw new Problem("The program's file " + name + " could not be downloaded (the server " +
                      "answered " + response.status + " " + response.statusText + ").");
  // Compiled as it arrives where the server names it as WebAssembly; else once it is whole.
  if (WebAssembly.compileStreaming &&
      response.headers.get("Content-Type")?.startsWith("application/wasm")) {
    try {
      return await WebAssembly.compileStreaming(response.clone());
    } catch (error) {
      // Damaged or broken off: said below, from the whole of what arrived.
    }
  }
  let bytes;
  try {
    bytes = await response.arrayBuffer();
  } catch (error) {
    throw new Problem("The download of the program's file " + name + " broke off. Reload " +
                      "the page to try again.");
  }
  try {
    return await WebAssembly.compile(bytes);
  } catch (error) {
    throw new Problem("The program's file " + name + " is damaged or incomplete (" +
                      thousands(bytes.byteLength) + " bytes arrived). Reload the " +
                      "page; if it stays so, the site's copy is broken.");
  }
}

// The program and its script, ready to make instances; throws a Problem.
export async function loadProgram() {
  const [code] = await Promise.all([fetchProgramCode("velvetreel.wasm"),
                                    loadScript("velvetreel.js")]);
  if (typeof window.createVelvetreel !== "function")
    throw new Problem("The program's file velvetreel.js is damaged or incomplete. Reload the " +
                      "page; if it stays so, the site's copy is broken.");
  compiled = code;
}

// A fresh instance of the program, its calls to the page going to `page`; `aborted` is told
// of any fault inside it.
export function newInstance(page, aborted) {
  let failed;
  const failure = new Promise((resolve, reject) => { failed = reject; });
  const made = window.createVelvetreel({
    page,
    instantiateWasm(imports, ready) {
      WebAssembly.instantiate(compiled, imports).then(
          (instance) => ready(instance, compiled),
          () => failed(new Problem("The program could not be started in this browser: it " +
                                   "may lack memory. Close other tabs and reload the page.")));
      return {};
    },
    onAbort: aborted,
    print: () => {},
    printErr: (text) => console.warn(text),
  });
  return Promise.race([made, failure]);
}

// 65542 as "65,542" (toLocaleString would wake the browser's whole locale machinery, tens
// of milliseconds at the page's start).
function thousands(n) {
  return String(n).replace(/\B(?=(\d{3})+$)/g, ",");
}

// The bytes of the file `name` beside the page, at most `limit` of them: a larger file is
// refused before it is read whole. Returns {bytes} or {problem}.
export async function fetchDataFile(name, limit) {
  let response;
  try {
    response = await fetch(name);
  } catch (error) {
    return { problem: "The plane file " + name + " could not be loaded (the connection " +
                      "failed): the show cannot start without it." };
  }
  if (!response.ok)
    return { problem: "The plane file " + name + " could not be loaded (" + response.status +
                      " " + response.statusText + "): the show cannot start without it." };
  const tooLarge = () => ({ problem: "The plane file " + name + " is larger than a plane " +
                                    "file can be (at most " + thousands(limit) + " bytes), so " +
                                    "it was not given to the program." });
  const length = Number(response.headers.get("Content-Length"));
  if (length > limit) {
    response.body?.cancel().catch(() => {});
    return tooLarge();
  }
  const parts = [];
  let total = 0;
  try {
    const reader = response.body.getReader();
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      total += value.length;
      if (total > limit) {
        reader.cancel().catch(() => {});
        return tooLarge();
      }
      parts.push(value);
    }
  } catch (error) {
    return { problem: "The download of the plane file " + name + " broke off: the show " +
                      "cannot start without it." };
  }
  const bytes = new Uint8Array(total);
  let at = 0;
  for (const part of parts) {
    bytes.set(part, at);
    at += part.length;
  }
  return { bytes };
}
