// The page kept for offline use by its service worker (sw.js), and a new build of the site
// taken up without mixing it with the old: a page takes a new build only before the viewer has
// begun, by reloading into it; otherwise the new build plays the next time the page is opened.

const hadWorker = () => !!navigator.serviceWorker.controller;

// `say(words)` puts a line on the page's status line.
export function keepOffline(say) {
  if (!("serviceWorker" in navigator) || !window.isSecureContext) return;
  let viewerBegan = false;
  for (const kind of ["keydown", "pointerdown"])
    addEventListener(kind, () => { viewerBegan = true; }, { capture: true, once: true });
  const controlled = hadWorker();
  let reloading = false;
  navigator.serviceWorker.addEventListener("controllerchange", () => {
    // The first worker takes over a page of its own build: nothing to reload.
    if (!controlled || reloading || viewerBegan) return;
    reloading = true;
    location.reload();
  });
  const offer = (worker) => {
    if (!controlled) return;
    if (viewerBegan)
      say("A new version of this page is ready: it plays the next time the page is opened.");
    else
      worker.postMessage("take-over");
  };
  navigator.serviceWorker.register("sw.js").then((registration) => {
    if (registration.waiting) offer(registration.waiting);
    registration.addEventListener("updatefound", () => {
      const worker = registration.installing;
      worker?.addEventListener("statechange", () => {
        if (worker.state === "installed") offer(worker);
      });
    });
  }, () => {});  // without a worker the page plays as before, online
}
