// Loaded into the page before its own scripts: taps what the page connects to the sound output,
// so that a test hears the song as the viewer would. Every node connected to an output goes
// through one pass-through node per context, which notes for each block of samples when it is
// played (on the page's performance.now() clock) and how loud it is.
(() => {
  const LOUD = 0.02;  // a block whose peak is above this holds the song, not silence
  const tap = { blocks: [], starts: [] };
  window.__vrkTap = tap;
  const taps = new WeakMap();
  const connect = AudioNode.prototype.connect;

  function tapOf(context) {
    if (taps.has(context)) return taps.get(context);
    const node = context.createScriptProcessor(1024, 2, 2);
    node.onaudioprocess = (event) => {
      let peak = 0;
      for (let c = 0; c < event.inputBuffer.numberOfChannels; ++c) {
        const input = event.inputBuffer.getChannelData(c);
        event.outputBuffer.getChannelData(c).set(input);
        for (let i = 0; i < input.length; ++i) peak = Math.max(peak, Math.abs(input[i]));
      }
      const playedAt = performance.now() + (event.playbackTime - context.currentTime) * 1000;
      tap.blocks.push([playedAt, peak > LOUD ? 1 : 0]);
    };
    connect.call(node, context.destination);
    taps.set(context, node);
    return node;
  }

  AudioNode.prototype.connect = function (target, ...rest) {
    if (target instanceof AudioDestinationNode) return connect.call(this, tapOf(target.context), ...rest);
    return connect.call(this, target, ...rest);
  };

  // When a buffer is started, and how far into it the first loud sample lies: the song's own
  // quiet lead-in is no lateness.
  const start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function (...args) {
    let lead = 0;
    const data = this.buffer ? this.buffer.getChannelData(0) : new Float32Array();
    while (lead < data.length && Math.abs(data[lead]) <= LOUD) ++lead;
    tap.starts.push({ at: performance.now(), leadMs: (lead / (this.buffer ? this.buffer.sampleRate : 1)) * 1000 });
    return start.apply(this, args);
  };
})();
