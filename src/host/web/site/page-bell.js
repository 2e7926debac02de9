// The PC's bell through the page's audio. Browsers allow sound once the viewer has pressed a key
// or touched the page; the audio context is made at the first beep after that, and runs only
// while a beep sounds (a running context keeps a thread of the browser busy).

let audio = null;
let viewerActed = false;
let bellUntilMs = 0;
let quietTimer = null;
let muted = false;

export const bell = {
  beeps: 0,  // beeps sounded (not those muted, nor those before the viewer's first key)

  viewerActs() {
    viewerActed = true;
  },

  get muted() {
    return muted;
  },
  set muted(on) {
    muted = on;
  },

  ring(frequency, durationMs) {
    if (!viewerActed || muted || !window.AudioContext) return;
    if (!audio) audio = new AudioContext();
    if (performance.now() < bellUntilMs) return;  // a beep still sounding is not stacked on
    bellUntilMs = performance.now() + durationMs;
    audio.resume().then(() => {
      const now = audio.currentTime, seconds = durationMs / 1000, ramp = 0.004;
      const tone = new OscillatorNode(audio, { type: "square", frequency });
      const gain = new GainNode(audio, { gain: 0 });
      gain.gain.setValueAtTime(0, now);
      gain.gain.linearRampToValueAtTime(0.18, now + ramp);
      gain.gain.setValueAtTime(0.18, now + seconds - ramp);
      gain.gain.linearRampToValueAtTime(0, now + seconds);
      tone.connect(gain).connect(audio.destination);
      tone.start(now);
      tone.stop(now + seconds);
      bell.beeps++;
      clearTimeout(quietTimer);
      quietTimer = setTimeout(() => audio.suspend(), durationMs + 100);
    }, () => {});
  },
};
