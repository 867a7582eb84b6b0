// The page's side of the demo: its data files, the canvas it draws in, the dialogs that stand
// for the desktop's message boxes, the keys, fullscreen and the song. The demo's own code
// (vrk.js and vrk.wasm, loaded after this script) calls in through Module.vrkPage.
'use strict';

(function () {
  // What the demo reads from Data/; a file the host lacks is simply absent, as on a disk.
  const dataFiles = ['kina.bmp', 'Kalo4.bmp', 'Particle.bmp', 'Zorbel_quant_ivemaxo.mp3', 'face.glyphs'];
  // The demo's message kinds and answers, by their numbers in platform/window_system.h and
  // platform/message_box.h.
  const Kind = { Activate: 0, Close: 1, KeyDown: 2, KeyUp: 3 };
  const Answer = { Ok: 0, Yes: 1, No: 2 };
  const keyF1 = 112, keyEscape = 27;
  const frameLogLength = 24000; // ten minutes at 40 frames per second

  const stage = () => document.getElementById('stage');
  const status = (text) => { document.getElementById('status').textContent = text; };

  const page = {
    events: [],
    windows: new Map(),   // window number -> canvas
    fullscreenWanted: false,
    boxOpen: null,        // the open dialog's key handler
    boxShownAt: [],       // performance.now() of each dialog shown
    dataPending: Promise.resolve(),  // the data files the demo needs only after its question
    // Per present: the frame's time, the deadline it waited for (0: none), when it was done.
    frames: [],
    exitStatus: null,
  };

  // --- Keys and the page's own events, queued for the demo's message loop ---

  // Virtual-key codes as a desktop keyboard delivers them; only ESC and F1 are read.
  function virtualKey(event) {
    if (event.key === 'Escape') return keyEscape;
    const f = /^F([1-9]|1[0-2])$/.exec(event.key);
    if (f) return keyF1 + Number(f[1]) - 1;
    if (/^Key[A-Z]$/.test(event.code)) return event.code.charCodeAt(3);
    if (/^Digit[0-9]$/.test(event.code)) return event.code.charCodeAt(5);
    if (event.key === ' ') return 32;
    if (event.key === 'Enter') return 13;
    return 0;
  }

  function onKey(event) {
    if (page.boxOpen) {
      page.boxOpen(event);
      return;
    }
    if (page.windows.size === 0) return;
    const code = virtualKey(event);
    if (code === 0) return;
    // F1 is the demo's: the browser's help page must not open over it.
    if (code >= keyF1 && code < keyF1 + 12) event.preventDefault();
    // In fullscreen the browser keeps ESC for itself and leaves fullscreen with it; the
    // demo then goes on in its window (see onFullscreenChange), it does not end.
    if (code === keyEscape && document.fullscreenElement) return;
    if (event.altKey) return;
    page.events.push([event.type === 'keydown' ? Kind.KeyDown : Kind.KeyUp, code, 0, 0, 0, event.repeat ? 1 : 0]);
  }

  // Left by the browser (ESC, or the viewer's own way out): as F1 would, the demo goes on in
  // its window. A leave the demo asked for itself is no news to it.
  function onFullscreenChange() {
    if (document.fullscreenElement || !page.fullscreenWanted) return;
    page.fullscreenWanted = false;
    page.events.push([Kind.KeyDown, keyF1, 0, 0, 0]);
  }

  // A hidden page is a minimised window: the demo stops drawing and catches up on return.
  function onVisibilityChange() {
    page.events.push([Kind.Activate, 0, document.hidden ? 1 : 0, 0, 0]);
  }

  page.takeEvent = () => page.events.shift() || null;

  // --- The window: one canvas per window the demo opens ---

  page.createCanvas = (number, title, width, height) => {
    const canvas = document.createElement('canvas');
    canvas.id = 'vrk-window-' + number;
    canvas.width = width;
    canvas.height = height;
    canvas.tabIndex = 0;
    canvas.hidden = true;
    canvas.setAttribute('aria-label', title);
    document.title = title;
    stage().appendChild(canvas);
    page.windows.set(number, canvas);
  };
  page.removeCanvas = (number) => {
    const canvas = page.windows.get(number);
    if (!canvas) return false;
    canvas.remove();
    page.windows.delete(number);
    return true;
  };
  page.showCanvas = (number) => {
    const canvas = page.windows.get(number);
    if (!canvas) return;
    canvas.hidden = false;
    canvas.focus();
    status('');
  };
  page.canvasOf = (number) => page.windows.get(number) || null;
  page.focusWindow = () => {
    if (!document.hasFocus()) return 0;
    for (const [number, canvas] of page.windows) if (!canvas.hidden) return number;
    return 0;
  };
  page.setPointerVisible = (visible) => { stage().classList.toggle('no-pointer', !visible); };

  page.enterFullscreen = async () => {
    if (document.fullscreenElement === stage()) {
      page.fullscreenWanted = true;
      return true;
    }
    try {
      await stage().requestFullscreen({ navigationUI: 'hide' });
      page.fullscreenWanted = true;
      return true;
    } catch (error) {
      console.warn('vrk: fullscreen refused: ' + error.message);
      return false;
    }
  };
  page.leaveFullscreen = () => {
    page.fullscreenWanted = false;
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
  };

  page.presented = (nowMs, targetMs) => {
    page.frames.push([nowMs, targetMs, performance.now()]);
    if (page.frames.length > frameLogLength) page.frames.splice(0, page.frames.length - frameLogLength);
  };

  // --- Message boxes: a dialog with the box's caption, text and buttons ---

  // Enter answers the first button (Yes or OK), Escape the last (No or OK), as on the desktop.
  page.showBox = (text, caption, yesNo, icon) => new Promise((resolve) => {
    const icons = ['question', 'exclamation', 'stop', 'information', 'none'];
    const box = document.createElement('div');
    box.className = 'box';
    box.setAttribute('role', 'dialog');
    box.setAttribute('aria-modal', 'true');
    box.dataset.icon = icons[icon] || 'none';
    const title = document.createElement('h2');
    title.textContent = caption;
    const message = document.createElement('p');
    message.textContent = text;
    const buttons = document.createElement('div');
    buttons.className = 'buttons';
    box.append(title, message, buttons);
    const choices = yesNo ? [['Yes', Answer.Yes], ['No', Answer.No]] : [['OK', Answer.Ok]];
    const answer = (value) => {
      // The viewer's answer is the gesture that lets the song play later.
      page.sound.unlock();
      page.boxOpen = null;
      box.remove();
      page.dataPending.then(() => resolve(value));
    };
    for (const [label, value] of choices) {
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = label;
      button.addEventListener('click', () => answer(value));
      buttons.appendChild(button);
    }
    page.boxOpen = (event) => {
      if (event.type !== 'keydown') return;
      if (event.key === 'Enter') { event.preventDefault(); answer(choices[0][1]); }
      if (event.key === 'Escape') { event.preventDefault(); answer(choices[choices.length - 1][1]); }
    };
    stage().appendChild(box);
    buttons.firstChild.focus();
    page.boxShownAt.push(performance.now());
    status('');
  });

  // --- The song: decoded by the browser, played as one buffer ---

  const sound = {
    context: null,
    decoding: new Map(),  // path -> promise of its AudioBuffer
    buffers: new Map(),   // id -> AudioBuffer
    playing: new Map(),   // id -> source node
    nextId: 1,
    startedAt: null,      // performance.now() when the song was started
  };
  // Decoding needs no output: an offline context decodes before any gesture, silently.
  sound.decode = (path) => new OfflineAudioContext(2, 1, 44100).decodeAudioData(Module.FS.readFile(path).slice().buffer);
  sound.unlock = () => {
    try {
      if (!sound.context) sound.context = new AudioContext({ latencyHint: 'interactive' });
      if (sound.context.state !== 'running') sound.context.resume().catch(() => {});
    } catch (error) {
      console.warn('vrk: no sound output: ' + error.message);
    }
  };
  // The output's own latency, as far as the browser tells it; at most a tenth of a second, so
  // that a browser that reports nonsense cannot skip into the song.
  sound.outputLead = () => {
    const lead = (sound.context.baseLatency || 0) + (sound.context.outputLatency || 0);
    return Number.isFinite(lead) && lead > 0 ? Math.min(lead, 0.1) : 0;
  };
  sound.open = () => {
    if (!sound.context) sound.unlock();
    return !!sound.context;
  };
  sound.ready = new Map(); // path -> its AudioBuffer, once decoded
  const keep = (id, buffer) => { sound.buffers.set(id, buffer); return id; };
  sound.decoded = (path) => (sound.ready.has(path) ? keep(sound.nextId++, sound.ready.get(path)) : 0);
  sound.load = async (path) => {
    try {
      if (!sound.decoding.has(path)) sound.decoding.set(path, sound.decode(path));
      const buffer = await sound.decoding.get(path);
      const id = sound.nextId++;
      sound.buffers.set(id, buffer);
      return id;
    } catch (error) {
      console.warn('vrk: the song cannot be played: ' + (error && error.message));
      return 0;
    }
  };
  sound.play = (id) => {
    const buffer = sound.buffers.get(id);
    if (!sound.context || !buffer) return false;
    const source = sound.context.createBufferSource();
    source.buffer = buffer;
    source.connect(sound.context.destination);
    // The song reaches the speakers the output's latency after it is started (about 40 ms in
    // Chromium): it starts that far in, so that what is heard is where the timeline is.
    source.start(0, sound.outputLead());
    sound.playing.set(id, source);
    sound.startedAt = performance.now();
    return true;
  };
  sound.free = (id) => {
    const source = sound.playing.get(id);
    if (source) source.stop();
    sound.playing.delete(id);
    sound.buffers.delete(id);
  };
  sound.frames = (id) => (sound.buffers.has(id) ? sound.buffers.get(id).length : 0);
  sound.playingFrames = () => {
    for (const source of sound.playing.values()) return source.buffer.length;
    return -1;
  };
  sound.close = () => {
    for (const id of [...sound.playing.keys()]) sound.free(id);
    if (sound.context) sound.context.suspend().catch(() => {});
  };
  page.sound = sound;

  // --- Start-up: the data into the demo's file system, then the demo ---

  async function fetchFile(name) {
    try {
      const response = await fetch('Data/' + name);
      return response.ok ? new Uint8Array(await response.arrayBuffer()) : null;
    } catch (error) {
      return null;
    }
  }

  // The demo starts at once: its start question needs no data. The textures and the face's
  // letters are wanted only once it is answered, the song ten seconds later: they come
  // meanwhile (the song is decoded too), and the answer waits for them (page.dataPending), so
  // that the loaders still find every file in place. The render mode has no question: it
  // waits for all.
  function fetchData() {
    Module.FS.mkdir('/Data');
    const into = (name) => fetchFile(name).then((bytes) => {
      if (bytes) Module.FS.writeFile('/Data/' + name, bytes);
      return bytes;
    });
    const later = [];
    for (const name of dataFiles.filter((name) => name.endsWith('.mp3'))) {
      const path = 'Data/' + name;
      const decoded = into(name).then((bytes) => {
        if (!bytes) throw new Error('no ' + path);
        return sound.decode(path);
      });
      decoded.then((buffer) => sound.ready.set(path, buffer), () => {});  // none: the demo plays in silence
      sound.decoding.set(path, decoded);
      later.push(decoded.catch(() => null));
    }
    for (const name of dataFiles.filter((name) => name.endsWith('.bmp'))) later.push(into(name));
    later.push(into('face.glyphs'));
    page.dataPending = Promise.all(later);
    return demoArguments().length ? page.dataPending : Promise.resolve();
  }

  // ?at=MS,MS...: the render mode, the frames at those moments of the timeline.
  function demoArguments() {
    const at = new URLSearchParams(location.search).get('at');
    return at ? ['--at', at] : [];
  }

  window.Module = {
    vrkPage: page,
    arguments: demoArguments(),
    preRun: [() => {
      Module.addRunDependency('data');
      fetchData().then(() => Module.removeRunDependency('data'), (error) => {
        status('The demo\'s data could not be loaded: ' + error.message);
      });
    }],
    print: (text) => console.log(text),
    printErr: (text) => console.error(text),
    onExit: (code) => {
      page.exitStatus = code;
      page.leaveFullscreen();
      status('The demo has ended. Reload the page to watch it again.');
    },
    onAbort: (what) => {
      page.exitStatus = -1;
      status('The demo stopped: ' + what);
    },
  };

  document.addEventListener('keydown', onKey);
  document.addEventListener('keyup', onKey);
  document.addEventListener('fullscreenchange', onFullscreenChange);
  document.addEventListener('visibilitychange', onVisibilityChange);
})();
