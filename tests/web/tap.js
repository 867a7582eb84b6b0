// Loaded into the page before its own scripts: taps what the page connects to the sound output,
// so that a test hears the song as the viewer would. Every context gets a pass-through worklet
// in front of its output; whatever the page connects to the output goes through it. The worklet
// reports, every 23 ms or so, how loud its samples were and the context time of the first loud
// one; the context's output timestamps turn that into performance.now() time at the output.
// Firefox on Linux is never asked for them (asking can hang its tab for good, as the page's
// own sound code says): there the tap gives the moment its sound thread took the samples, and
// the test adds the latency its sound server reports for the stream (harness.js).
(() => {
  const LOUD = 0.02;      // a sample above this is the song, not silence
  const GROUP = 8;        // blocks of 128 samples per report
  const ua = navigator.userAgent;
  const askable = !(/Firefox\//.test(ua) && /Linux/.test(ua) && !/Android/.test(ua));
  const tap = { blocks: [], starts: [], firstLoudAt: null, direct: 0, contexts: [], beforeServer: !askable, pageAsked: 0 };
  window.__vrkTap = tap;
  const worklet = `registerProcessor('vrk-tap', class extends AudioWorkletProcessor {
    constructor() { super(); this.blocks = 0; this.loud = 0; this.first = null; this.from = 0; this.code = null; }
    process(inputs, outputs) {
      const input = inputs[0], output = outputs[0];
      if (this.blocks === 0) {
        this.from = currentTime;
        this.code = input.length ? input[0][0] : null;
      }
      let loud = false;
      for (let c = 0; c < output.length && c < input.length; ++c) {
        output[c].set(input[c]);
        for (let i = 0; i < input[c].length; ++i) {
          if (Math.abs(input[c][i]) <= ${LOUD}) continue;
          loud = true;
          const at = currentTime + i / sampleRate;
          if (this.first === null || at < this.first) this.first = at;
          break;
        }
      }
      this.loud += loud ? 1 : 0;
      if (++this.blocks === ${GROUP}) {
        this.port.postMessage([this.from, this.loud * 2 >= this.blocks, this.first, this.code]);
        this.blocks = 0; this.loud = 0; this.first = null;
      }
      return true;
    }
  });`;
  const workletUrl = URL.createObjectURL(new Blob([worklet], { type: 'text/javascript' }));
  const connect = AudioNode.prototype.connect;

  // Context time to performance.now() time at which that sample leaves the output. A stamp
  // is of a sample already played, so never ahead of now: one that is, or lies far behind,
  // is on some other clock (WebKitGTK's), and the context's own time stands in for it.
  // Firefox's stamp, where it may be asked, is of its sound thread, not of the output: it maps
  // the context's time to now, so the output's lead from it is nothing, and the context's time
  // that it is made from is the page's view, which lags while the page is busy (by 300 ms once,
  // in the catch-up after the song start). There the context's time as it was when freshest
  // stands in, and the output's reported latency comes after it: heard at the test's sound
  // server (its null sink's monitor), Firefox's song came 24 to 34 ms after its stamp,
  // outputLatency 31 to 36 ms. On Linux the freshest view alone is given (see above).
  function atOutput(context, time) {
    if (!askable) return time * 1000 - context.vrkTimeAheadMs;
    const stamp = timestampOf.call(context), now = performance.now();
    if (!(stamp.performanceTime <= now + 5 && stamp.performanceTime > now - 1000)) return now + (time - context.currentTime) * 1000;
    const stampLeadMs = stamp.performanceTime + (context.currentTime - stamp.contextTime) * 1000 - now;
    if (stampLeadMs >= 1) return stamp.performanceTime + (time - stamp.contextTime) * 1000;
    const reportedMs = ((context.baseLatency || 0) + (latencyGetter ? latencyGetter.get.call(context) || 0 : 0)) * 1000;
    return time * 1000 - context.vrkTimeAheadMs + reportedMs;
  }

  const PageAudioContext = window.AudioContext;
  // The page's own questions of how late the output is, counted (the tap's own are not).
  const proto = PageAudioContext.prototype;
  const latencyGetter = Object.getOwnPropertyDescriptor(proto, 'outputLatency');
  const timestampOf = proto.getOutputTimestamp;
  if (latencyGetter) {
    Object.defineProperty(proto, 'outputLatency', { ...latencyGetter, get() { tap.pageAsked += 1; return latencyGetter.get.call(this); } });
  }
  if (timestampOf) proto.getOutputTimestamp = function (...args) { tap.pageAsked += 1; return timestampOf.apply(this, args); };
  window.AudioContext = class extends PageAudioContext {
    constructor(...args) {
      super(...args);
      tap.contexts.push(this);
      // The context's time less performance.now(), at its largest since the output last
      // started: the page's view of the context's time when it was freshest (checked against
      // a recording of the sound server for the song's start). Following a coded song, at its
      // largest over the last two seconds instead: over the minutes of a run, the context's time
      // can fall behind the page's clock for good where the output starves (a busy machine),
      // and the song with it. One second's largest wandered by 16 ms in a steady run (Firefox:
      // its views are taken between the page's frames, and a second holds few fresh ones).
      // Sampled only while the page is in view: a hidden page's time is the page's own, which
      // the test measures, and the views taken before it was hidden still hold.
      const views = [];  // [performance.now(), the context's time less it], the last two seconds'
      let freshest = -Infinity;
      Object.defineProperty(this, 'vrkTimeAheadMs', {
        get: () => (!window.__vrkCodedSong ? freshest : views.length ? Math.max(...views.map(([, ahead]) => ahead)) : -Infinity),
      });
      let sampler = 0;
      const sample = () => {
        if (this.state !== 'running') return;
        const now = performance.now();
        const ahead = this.currentTime * 1000 - now;
        freshest = Math.max(freshest, ahead);
        views.push([now, ahead]);
        while (views[0][0] < now - 2000) views.shift();
      };
      const follow = () => {
        clearInterval(sampler);
        sampler = this.state !== 'closed' && !document.hidden ? setInterval(sample, 10) : 0;
      };
      this.addEventListener('statechange', () => { views.length = 0; freshest = -Infinity; follow(); });
      document.addEventListener('visibilitychange', follow);
      follow();
      this.audioWorklet.addModule(workletUrl).then(() => {
        const node = new AudioWorkletNode(this, 'vrk-tap', { outputChannelCount: [2] });
        node.port.onmessage = ({ data: [from, loud, first, code] }) => {
          tap.blocks.push([atOutput(this, from), loud ? 1 : 0, code]);
          if (first === null || tap.firstLoudAt !== null) return;
          // Where the context's time is placed by the page's freshest view of it, that view
          // as it stands when read: in Firefox it was still 100 ms stale at times when the
          // song's first report came, just after the output resumed.
          if (askable) tap.firstLoudAt = atOutput(this, first);
          else Object.defineProperty(tap, 'firstLoudAt', { get: () => atOutput(this, first), enumerable: true });
        };
        connect.call(node, this.destination);
        this.vrkTapNode = node;
      });
    }
  };

  AudioNode.prototype.connect = function (target, ...rest) {
    if (target instanceof AudioDestinationNode && target.context.vrkTapNode) {
      return connect.call(this, target.context.vrkTapNode, ...rest);
    }
    if (target instanceof AudioDestinationNode) tap.direct += 1;  // connected before the tap was ready
    return connect.call(this, target, ...rest);
  };

  // When a buffer is started, from where in it, and where in it the first loud sample heard
  // lies: the song's own quiet lead-in is no lateness, and a start into the song (start(when,
  // offset)) puts the song's beginning that much before what is heard first. The samples are
  // read only after the start: in Firefox reading a whole song's samples takes a tenth of a
  // second or more, which would hold the start back.
  // With window.__vrkCodedSong set before the page's scripts, every decoded song carries its own
  // place instead of its sound: sample i is i / 2^23, so the first sample of each report says
  // which of the song's samples the output plays then (resampled too: a ramp stays a ramp).
  const decode = BaseAudioContext.prototype.decodeAudioData;
  BaseAudioContext.prototype.decodeAudioData = function (...args) {
    return decode.apply(this, args).then((buffer) => {
      if (window.__vrkCodedSong) {
        for (let c = 0; c < buffer.numberOfChannels; ++c) {
          const data = buffer.getChannelData(c);
          for (let i = 0; i < data.length; ++i) data[i] = i / 8388608;
        }
      }
      return buffer;
    });
  };

  const start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function (...args) {
    const entry = { at: performance.now(), offsetMs: (args[1] || 0) * 1000, leadMs: null };
    tap.starts.push(entry);
    const result = start.apply(this, args);
    const buffer = this.buffer;
    setTimeout(() => {
      const rate = buffer ? buffer.sampleRate : 1;
      const data = buffer ? buffer.getChannelData(0) : new Float32Array();
      let lead = Math.max(0, Math.round((args[1] || 0) * rate));
      while (lead < data.length && Math.abs(data[lead]) <= LOUD) ++lead;
      entry.leadMs = (lead / rate) * 1000;
    }, 0);
    return result;
  };
})();
