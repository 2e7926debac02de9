// "Share this run": the run so far as a link that plays it again, screen for screen, anywhere
// (the program makes the link's compact form of its kept session); and what the page says when
// it plays such a link.

const body = document.body;
const field = document.getElementById("share-link");
const said = document.getElementById("share-said");
let afterClosing = () => {};

// The link of the run so far (or of the last run): the page's own address and the run.
export function shareLink(program) {
  if (!program) return "";
  const query = program.UTF8ToString(program._velvetreel_share_link());
  if (!query) return "";
  return location.origin + location.pathname + "?" + query;
}

// Shows the card with the link; `ownScene` when the show plays on a picture of the viewer's,
// which the link does not carry. `closed` is told when the card goes.
export function openShareCard(link, ownScene, closed) {
  field.value = link;
  said.textContent = "";
  document.getElementById("share-scene").hidden = !ownScene;
  afterClosing = closed;
  body.classList.add("sharing");
  field.focus();
  field.select();
}

function closeShareCard() {
  body.classList.remove("sharing");
  afterClosing();
}

document.getElementById("share-copy").addEventListener("click", async () => {
  try {
    await navigator.clipboard.writeText(field.value);
    said.textContent = "Copied: paste it wherever you like.";
  } catch (error) {
    field.focus();
    field.select();
    said.textContent = "This browser would not copy it: press Ctrl+C (or \u2318C) to copy " +
                       "the chosen link.";
  }
});
document.getElementById("share-close").addEventListener("click", closeShareCard);
document.getElementById("share-card").addEventListener("keydown", (event) => {
  if (event.key === "Escape") {
    event.stopPropagation();
    closeShareCard();
  }
}, { capture: true });
