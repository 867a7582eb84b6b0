// The page's side of the demo: its data files, the canvas it draws in, the dialogs that stand
// for the desktop's message boxes, the keys and touches, fullscreen and the song. The demo's own
// code (vrk.js and vrk.wasm, loaded after this script) calls in through Module.vrkPage.
'use strict';

(function () {
  // What the demo reads from Data/; a file the host lacks (404) is simply absent, as on a disk.
  const dataFiles = ['kina.bmp', 'Kalo4.bmp', 'Particle.bmp', 'Zorbel_quant_ivemaxo.mp3', 'face.glyphs'];
  // The demo's message kinds and answers, by their numbers in platform/window_system.h and
  // platform/message_box.h.
  const Kind = { Activate: 0, Close: 1, KeyDown: 2, KeyUp: 3, Quit: 5 };
  const Answer = { Ok: 0, Yes: 1, No: 2 };
  const keyF1 = 112, keyEscape = 27;
  const frameLogLength = 24000; // ten minutes at 40 frames per second
  // A data file that sends nothing for this long has failed (a test may make it shorter).
  const stallMs = window.vrkDataStallMs || 30000;
  const controlsIdleMs = 3000;  // the touch controls fade after this long untouched
  const doubleTapMs = 500;     // as a desktop's double click

  const stage = () => document.getElementById('stage');
  const status = (text) => { document.getElementById('status').textContent = text; };
  // A line over the picture, seen in fullscreen too: the data's progress, the sound's state.
  const notice = (text) => {
    const line = document.getElementById('notice');
    line.textContent = text;
    line.hidden = !text;
  };

  const page = {
    events: [],
    windows: new Map(),   // window number -> canvas
    fullscreenWanted: false,
    fullscreenRequest: null,  // the start answer's own request, made inside its gesture
    boxOpen: null,        // the open dialog's key handler
    boxShownAt: [],       // performance.now() of each dialog shown
    dataPending: Promise.resolve(),  // the data files the demo needs only after its question
    // Per present: the frame's time, the deadline it waited for (0: none), when it was done,
    // and how long its wait kept the page busy rather than handing the browser its turn.
    frames: [],
    exitStatus: null,
    problem: null,        // why the demo cannot go on, in the viewer's words
    usage: null,          // what the demo could not take from the address, in its words
  };
  const renderMode = () => demoArguments().some((arg) => arg === '--at' || arg === '--frame-log');

  // --- The end, however it comes: the song stops, fullscreen is left, the page says why ---

  function endPage(code, text) {
    if (page.exitStatus !== null) return;
    page.exitStatus = code;
    page.sound.close();
    page.leaveFullscreen();
    notice('');
    if (page.boxOpen) page.boxOpen = null;
    for (const box of document.querySelectorAll('.box')) box.remove();
    status(text);
  }

  page.noteProblem = (text) => { if (!page.problem) page.problem = text; };
  const problems = {
    webgl: 'This browser gave the demo no WebGL. Turn on hardware (graphics) acceleration in the ' +
           'browser\'s settings, or use another browser, then reload the page.',
    shader: 'The browser\'s WebGL could not build the demo\'s shaders, so the demo cannot draw: ',
    lost: 'The browser reset its graphics (the WebGL context was lost), so the demo ended. ' +
          'Reload the page to watch it again.',
  };
  page.noteGlProblem = (kind, detail) => page.noteProblem(problems[kind] + (detail || ''));

  // --- Keys, touches and the page's own events, queued for the demo's message loop ---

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

  const running = () => page.windows.size > 0 && page.exitStatus === null;

  function onKey(event) {
    if (page.boxOpen) {
      page.boxOpen(event);
      return;
    }
    if (!running()) return;
    const code = virtualKey(event);
    if (code === 0) return;
    // F1 is the demo's: the browser's help page must not open over it.
    if (code >= keyF1 && code < keyF1 + 12) event.preventDefault();
    // In fullscreen the browser keeps ESC for itself and leaves fullscreen with it; the
    // demo then goes on in its window (see onFullscreenChange), it does not end.
    if (code === keyEscape && document.fullscreenElement) return;
    if (event.altKey) return;
    queueEvent([event.type === 'keydown' ? Kind.KeyDown : Kind.KeyUp, code, 0, 0, 0, event.repeat ? 1 : 0]);
  }

  // A press as a key would make it: what the touch controls and the double tap do.
  function pressKey(code) {
    if (!running()) return;
    queueEvent([Kind.KeyDown, code, 0, 0, 0], [Kind.KeyUp, code, 0, 0, 0]);
  }

  // Left by the browser (ESC, or the viewer's own way out): as F1 would, the demo goes on in
  // its window. A leave the demo asked for itself is no news to it.
  function onFullscreenChange() {
    if (document.fullscreenElement || !page.fullscreenWanted) return;
    page.fullscreenWanted = false;
    queueEvent([Kind.KeyDown, keyF1, 0, 0, 0]);
  }

  // A hidden page is a minimised window: the demo stops drawing and catches up on return.
  function onVisibilityChange() {
    queueEvent([Kind.Activate, 0, document.hidden ? 1 : 0, 0, 0]);
  }

  // Events for the demo's loop; one arriving wakes a demo that waits for one (a hidden page).
  function queueEvent(...events) {
    page.events.push(...events);
    if (page.wakeDemo) page.wakeDemo();
  }
  page.takeEvent = () => page.events.shift() || null;
  page.nextEvent = (ms) => new Promise((resolve) => {
    const timer = setTimeout(resolve, ms);
    page.wakeDemo = () => {
      page.wakeDemo = null;
      clearTimeout(timer);
      resolve();
    };
  });

  // A touch screen has no F1 and no ESC: a touch on the picture shows two controls that fade
  // when left alone, and a double tap does what F1 does.
  const controls = { timer: 0, lastTap: 0 };
  function showControls() {
    const bar = document.getElementById('controls');
    bar.classList.add('shown');
    clearTimeout(controls.timer);
    controls.timer = setTimeout(() => bar.classList.remove('shown'), controlsIdleMs);
  }
  function onStageTouch(event) {
    if (event.pointerType !== 'touch' || !running() || event.target.closest('.box, #controls')) return;
    showControls();
    if (event.timeStamp - controls.lastTap < doubleTapMs) {
      controls.lastTap = 0;
      pressKey(keyF1);
    } else {
      controls.lastTap = event.timeStamp;
    }
  }
  function buildControls() {
    const bar = document.getElementById('controls');
    // A press acts as it lifts on the button it began on. A touch held past the browser's long
    // press (half a second) gets no click from Firefox, and a busy phone's page sees every touch
    // held that long. A click with no pointer behind it (Enter or Space on the focused button,
    // detail 0) acts too; a pointer's own click comes after its lift and is not a second press.
    const button = (label, text, code) => {
      const b = document.createElement('button');
      b.type = 'button';
      b.textContent = text;
      b.setAttribute('aria-label', label);
      let pressedBy = null;
      const act = () => { showControls(); pressKey(code); };
      b.addEventListener('pointerdown', (event) => { if (event.button === 0) pressedBy = event.pointerId; });
      b.addEventListener('pointercancel', () => { pressedBy = null; });
      b.addEventListener('pointerup', (event) => {
        if (event.pointerId !== pressedBy) return;
        pressedBy = null;
        act();
      });
      b.addEventListener('click', (event) => { if (event.detail === 0) act(); });
      bar.appendChild(b);
    };
    button('Full screen or window (F1)', '\u26F6', keyF1);
    button('End the demo (ESC)', '\u2715', keyEscape);
  }

  // --- The window: one canvas per window the demo opens ---

  page.createCanvas = (number, title, width, height) => {
    const canvas = document.createElement('canvas');
    canvas.id = 'vrk-window-' + number;
    canvas.width = width;
    canvas.height = height;
    canvas.tabIndex = 0;
    canvas.hidden = true;
    canvas.setAttribute('aria-label', title);
    // A GPU reset takes the picture's textures and lists with it: the demo ends and says so.
    canvas.addEventListener('webglcontextlost', (event) => {
      event.preventDefault();
      if (!page.windows.has(number) || page.exitStatus !== null) return;
      page.noteGlProblem('lost');
      queueEvent([Kind.Quit, 1, 0, 0, 0]);
    });
    document.title = title;
    stage().insertBefore(canvas, document.getElementById('notice'));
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
  // Only the render mode reads its pictures back: elsewhere the browser need not keep each
  // frame after showing it, which costs a copy per frame on a phone's GPU.
  page.keepsPicture = () => renderMode();

  // --- Fullscreen: the browser's, or the whole window where it has none for a page's parts ---

  const elementFullscreen = () => typeof stage().requestFullscreen === 'function' && document.fullscreenEnabled !== false;

  // Called inside the viewer's gesture: a browser honours a request only for a few seconds
  // after one, and the demo asks only once its data is in.
  page.requestFullscreenNow = () => {
    if (!elementFullscreen() || document.fullscreenElement) return;
    page.fullscreenRequest = stage().requestFullscreen({ navigationUI: 'hide' }).then(() => true, (error) => {
      console.warn('vrk: fullscreen refused: ' + error.message);
      return false;
    });
  };

  // Where the browser has no fullscreen for a page's parts (an iPhone) or refuses it (a frame
  // that forbids it), the picture fills the browser's window instead: the video card is never
  // what stands in the way here.
  const fillWindow = () => {
    stage().classList.add('filled');
    page.fullscreenWanted = true;
    return true;
  };
  page.enterFullscreen = async () => {
    if (!elementFullscreen()) return fillWindow();
    if (page.fullscreenRequest) {
      await page.fullscreenRequest;
      page.fullscreenRequest = null;
    }
    if (document.fullscreenElement !== stage()) {
      try {
        await stage().requestFullscreen({ navigationUI: 'hide' });
      } catch (error) {
        console.warn('vrk: fullscreen refused: ' + error.message);
        return fillWindow();
      }
    }
    page.fullscreenWanted = true;
    return true;
  };
  page.leaveFullscreen = () => {
    page.fullscreenWanted = false;
    stage().classList.remove('filled');
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
  };

  page.presented = (nowMs, targetMs, busyMs) => {
    page.frames.push([nowMs, targetMs, performance.now(), busyMs]);
    if (page.frames.length > frameLogLength) page.frames.splice(0, page.frames.length - frameLogLength);
  };

  // --- Message boxes: a dialog with the box's caption, text and buttons ---

  // The keys of a desktop box: Tab, Shift+Tab and the arrows move between the buttons, Enter
  // and Space answer the focused one, Escape answers the last (No or OK).
  function boxKeys(buttons, answerWith) {
    return (event) => {
      if (event.type !== 'keydown') return;
      const at = buttons.indexOf(document.activeElement);
      const move = (step) => {
        event.preventDefault();
        buttons[(Math.max(at, 0) + step + buttons.length) % buttons.length].focus();
      };
      // WebKitGTK names Shift+Tab's key (X's ISO_Left_Tab) "Unidentified": the key's place says Tab.
      if (event.key === 'Tab' || event.code === 'Tab') move(event.shiftKey ? -1 : 1);
      else if (event.key === 'ArrowRight' || event.key === 'ArrowDown') move(1);
      else if (event.key === 'ArrowLeft' || event.key === 'ArrowUp') move(-1);
      else if (event.key === 'Enter' || event.key === ' ') {
        event.preventDefault();
        answerWith(buttons[Math.max(at, 0)]);
      } else if (event.key === 'Escape') {
        event.preventDefault();
        answerWith(buttons[buttons.length - 1]);
      }
    };
  }

  page.showBox = (text, caption, yesNo, icon) => new Promise((resolve) => {
    if (page.exitStatus !== null) return;  // the page has ended: no question is asked any more
    const icons = ['question', 'exclamation', 'stop', 'information', 'none'];
    // The demo's first box is always its question whether to start fullscreen.
    const startQuestion = yesNo && page.boxShownAt.length === 0 && !renderMode();
    const box = document.createElement('div');
    box.className = 'box';
    box.setAttribute('role', 'dialog');
    box.setAttribute('aria-modal', 'true');
    box.dataset.icon = icons[icon] || 'none';
    const title = document.createElement('h2');
    title.textContent = caption;
    const message = document.createElement('p');
    message.textContent = text;
    const row = document.createElement('div');
    row.className = 'buttons';
    box.append(title, message, row);
    const choices = yesNo ? [['Yes', Answer.Yes], ['No', Answer.No]] : [['OK', Answer.Ok]];
    const buttons = [];
    const answer = (value) => {
      if (page.boxOpen === null || !box.isConnected) return;
      // The viewer's answer is the gesture that lets the song play later, and the one that
      // may take the page fullscreen.
      page.sound.unlock();
      if (startQuestion && value === Answer.Yes) page.requestFullscreenNow();
      page.boxOpen = null;
      box.remove();
      page.dataPending.then(() => resolve(value), () => {});  // a failed load ends the page
    };
    for (const [label, value] of choices) {
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = label;
      button.dataset.answer = String(value);
      button.addEventListener('click', () => answer(value));
      buttons.push(button);
      row.appendChild(button);
    }
    page.boxOpen = boxKeys(buttons, (button) => answer(Number(button.dataset.answer)));
    stage().appendChild(box);
    buttons[0].focus();
    page.boxShownAt.push(performance.now());
  });

  // --- The song: decoded by the browser, played as one buffer ---

  const sound = {
    context: null,
    decoding: new Map(),  // path -> promise of its AudioBuffer
    buffers: new Map(),   // id -> AudioBuffer
    playing: new Map(),   // id -> source node
    pending: null,        // { id, dueAt }: a song whose output was not running when it was due
    nextId: 1,
    startedAt: null,      // performance.now() when the song was started
    song: null,           // { id, when, offset, duration, lost, told }: the song on the output
    looking: 0,           // the timer that takes views of the context's time
    retry: 0,             // the timer that asks a lost output back, once a second
  };
  // Decoding needs no output: an offline context decodes before any gesture, silently.
  sound.decode = (path) => new OfflineAudioContext(2, 1, 44100).decodeAudioData(Module.FS.readFile(path).slice().buffer);
  // Every gesture of the viewer's may let the output run: the answer, and the gesture the page
  // asks for when the output was still held when the song was due (an answer by ESC is none).
  sound.unlock = () => {
    try {
      if (!sound.context) {
        sound.context = new AudioContext({ latencyHint: 'interactive' });
        sound.looking = setInterval(sound.lookAtClock, 20);
        sound.context.addEventListener('statechange', () => {
          sound.views.length = 0;
          sound.lagSince = 0;
          sound.noteLost();
          sound.startPending();
        });
      }
      // Safari's 'interrupted' (a call, another tab) is asked back as a held output is.
      const state = sound.context.state;
      if (state !== 'running' && state !== 'closed' && page.exitStatus === null) sound.context.resume().catch(() => {});
    } catch (error) {
      console.warn('vrk: no sound output: ' + error.message);
    }
  };
  // Firefox on Linux is never asked how late its output is: outputLatency and
  // getOutputTimestamp hold its sound graph while they ask the sound server, which may be
  // waiting on that same graph for its next samples, and the tab then hangs for good (2 of 30
  // starts here with a recorder on the sound server). There the lead is the one it reported
  // on such a server when it was asked, 31 to 36 ms.
  const ua = navigator.userAgent;
  sound.outputAskable = !(/Firefox\//.test(ua) && /Linux/.test(ua) && !/Android/.test(ua));
  const unaskedLeadS = 0.035;
  // The output's own latency, as far as the browser tells it, in s. A Bluetooth output's is a
  // few tenths; what is not a number from 0 to half a second is nonsense, and is not taken.
  // It changes with the output (a headset plugged in): asked again once a second.
  const mostLeadS = 0.5, leadAskedEveryMs = 1000;
  const latencyOf = (value) => (typeof value === 'number' && value >= 0 && value <= mostLeadS ? value : 0);
  sound.lead = { s: 0, askedAt: -Infinity };
  sound.outputLead = () => {
    if (!sound.outputAskable) return unaskedLeadS;
    const now = performance.now();
    if (now - sound.lead.askedAt >= leadAskedEveryMs) {
      sound.lead = { s: Math.min(latencyOf(sound.context.baseLatency) + latencyOf(sound.context.outputLatency), mostLeadS), askedAt: now };
    }
    return sound.lead.s;
  };
  // The song is started a little ahead on the context's clock rather than at once: a start
  // "now" begins when the sound thread takes the call, which in Firefox came 50 to 80 ms after
  // the page's view of the context's time (Chromium: at once).
  const startAheadS = 0.1;
  // Just after an output comes back, Firefox's view of the context's time lags by 100 ms and
  // more for a while: the song that plays on then is started further ahead.
  const restartAheadS = 0.3;
  // When the context's moment `time` is heard, on performance.now()'s clock. The output's stamp
  // says which of the context's moments is leaving the speakers and when, where the browser
  // gives one on this clock (a stamp is of a sample already played, never ahead of now, and not
  // long ago). Firefox's stamp is of the moment its sound thread renders, not of the output:
  // it puts the output's lead at nothing, so the lead is never taken as less than the latency
  // the browser reports. Never more than half a second ahead of the moment.
  sound.heardAt = (time) => {
    const context = sound.context, contextNow = sound.contextNow(), now = performance.now();
    const stamp = sound.outputAskable && context.getOutputTimestamp ? context.getOutputTimestamp() : null;
    let lead = sound.outputLead() * 1000;
    if (stamp && stamp.contextTime > 0 && stamp.performanceTime <= now + 5 && stamp.performanceTime > now - 1000) {
      lead = Math.max(lead, stamp.performanceTime + (contextNow - stamp.contextTime) * 1000 - now);
    }
    return now + (time - contextNow) * 1000 + Math.min(Math.max(lead, 0), mostLeadS * 1000);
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
  // Starts the song that was due at dueAt as far into itself as the timeline will have gone
  // when it is heard (the start's tenth of a second ahead and the output's lead: about 140 ms
  // in Chromium and Firefox), so that what is heard is where the timeline is. Only a running output plays: a held one waits for the viewer's gesture.
  sound.startPending = (aheadS = startAheadS) => {
    const pending = sound.pending;
    if (!pending || page.exitStatus !== null) return false;
    if (sound.context.state !== 'running') {
      notice('Click or press a key for sound');
      return false;
    }
    sound.pending = null;
    notice('');
    const buffer = sound.buffers.get(pending.id);
    const when = sound.contextNow() + aheadS;
    const offset = (sound.heardAt(when) - pending.dueAt) / 1000;
    if (!buffer || offset >= buffer.duration) return false;
    const source = sound.context.createBufferSource();
    source.buffer = buffer;
    source.connect(sound.context.destination);
    source.start(when, offset);
    sound.playing.set(pending.id, source);
    sound.startedAt = performance.now();
    sound.song = { id: pending.id, when, offset, duration: buffer.duration, lost: false, told: false };
    return true;
  };
  // The page's view of the context's time lags the sound thread's by up to one of the output's
  // steps (a few ms to a few tens), and by hundreds of ms while the page is busy (Firefox
  // catching up frames); it is never ahead. The freshest view of the last two seconds stands
  // for it. Views are taken every 20 ms while the output runs, and at every frame. A view that
  // lags the freshest by more than a quarter second is a busy page's or an output that stood (a
  // frozen page, a stopped browser): the song is not followed until one or the other is clear.
  // A busy page's view comes back; one that still lags after half a second, or lags by a second
  // or more, is an output that stood, and the views from before it no longer hold. New views
  // are trusted once they span half a second.
  const viewsKeptMs = 2000, viewEveryMs = 10, outputStoodMs = 250, lagDecidedMs = 500, stoodForSureMs = 1000;
  const viewsTrustedMs = 500;
  sound.views = [];  // [performance.now(), context time less it, in ms]
  sound.viewsFrom = 0;  // when the views began
  sound.lagSince = 0;  // when the views began to lag the freshest (0: they do not)
  sound.lookAtClock = () => {
    const now = performance.now(), views = sound.views;
    if (!sound.context || sound.context.state !== 'running') return;
    const ahead = sound.context.currentTime * 1000 - now;
    const lagMs = views.length ? Math.max(...views.map(([, seen]) => seen)) - ahead : 0;
    if (lagMs <= outputStoodMs) sound.lagSince = 0;
    else if (!sound.lagSince) sound.lagSince = now;
    if (lagMs >= stoodForSureMs || (sound.lagSince && now - sound.lagSince >= lagDecidedMs)) {
      views.length = 0;
      sound.lagSince = 0;
    }
    if (!views.length) sound.viewsFrom = now;
    const last = views[views.length - 1];
    if (last && now - last[0] < viewEveryMs) last[1] = Math.max(last[1], ahead);  // a frame's many looks are one
    else views.push([now, ahead]);
    while (views[0][0] < now - viewsKeptMs) views.shift();
  };
  // The context's time now, in s, by its freshest view.
  sound.contextNow = () => {
    sound.lookAtClock();
    if (!sound.views.length) return sound.context.currentTime;
    return (performance.now() + Math.max(...sound.views.map(([, ahead]) => ahead))) / 1000;
  };
  // The song is followed while it is heard: where it is heard now, in ms into it, or -1 (not
  // started, lost, over), from the moment its start is heard at by the freshest view.
  sound.heardMs = () => {
    const song = sound.song;
    if (!song || song.lost || sound.context.state !== 'running') return -1;
    sound.lookAtClock();
    const now = performance.now();
    if (sound.lagSince || now - sound.viewsFrom < viewsTrustedMs) return -1;
    const ms = now - sound.heardAt(song.when) + song.offset * 1000;
    return ms < 0 || ms >= song.duration * 1000 ? -1 : ms;
  };
  // An output the browser took away from a playing song (another tab or a call on a phone, a
  // suspended context): the song stops where it is, so that it cannot go on from there later;
  // the output is asked back once a second, and at every gesture of the viewer's.
  sound.noteLost = () => {
    const song = sound.song;
    if (!song || song.lost || sound.context.state === 'running' || page.exitStatus !== null) return;
    const source = sound.playing.get(song.id);
    if (source) {
      source.stop();
      source.disconnect();  // a stop on a held output takes effect only once it runs again
    }
    song.lost = true;
    notice('Click or press a key for sound');
    clearInterval(sound.retry);
    sound.retry = setInterval(sound.unlock, 1000);
  };
  // Each frame, with the timeline's place in the song: 1 when the output was lost since the
  // last frame, 2 when it is back and the song plays on from the timeline's place, else 0.
  sound.tend = (id, songMs) => {
    const song = sound.song;
    if (!song || song.id !== id || !song.lost) return 0;
    if (!song.told) {
      song.told = true;
      return 1;
    }
    if (sound.context.state !== 'running') return 0;
    clearInterval(sound.retry);
    sound.song = null;
    sound.pending = { id, dueAt: performance.now() - songMs };
    return sound.startPending(restartAheadS) ? 2 : 0;
  };
  // True when the song really started; false when it waits for a gesture (it starts then, in
  // step with the timeline) or cannot play at all.
  sound.play = (id) => {
    if (!sound.context || !sound.buffers.has(id)) return false;
    sound.pending = { id, dueAt: performance.now() };
    return sound.startPending();
  };
  sound.free = (id) => {
    if (sound.song && sound.song.id === id) {
      clearInterval(sound.retry);
      sound.song = null;
    }
    const source = sound.playing.get(id);
    if (source) source.stop();
    sound.playing.delete(id);
    sound.buffers.delete(id);
    if (sound.pending && sound.pending.id === id) sound.pending = null;
  };
  sound.frames = (id) => (sound.buffers.has(id) ? sound.buffers.get(id).length : 0);
  sound.playingFrames = () => {
    for (const source of sound.playing.values()) return source.buffer.length;
    return -1;
  };
  sound.close = () => {
    sound.pending = null;
    for (const id of [...sound.playing.keys()]) sound.free(id);
    clearInterval(sound.looking);
    if (sound.context) sound.context.suspend().catch(() => {});
  };
  page.sound = sound;

  // --- Start-up: the data into the demo's file system, then the demo ---

  // Bytes in and bytes announced, by file; the line goes once every file has ended.
  const progress = { expected: new Map(), received: new Map(), ended: 0 };
  function showProgress() {
    if (page.exitStatus !== null || sound.pending) return;
    const mb = (bytes) => (bytes / 1e6).toFixed(1);
    const sum = (map) => [...map.values()].reduce((a, b) => a + b, 0);
    const got = sum(progress.received), total = Math.max(got, sum(progress.expected));
    notice(progress.ended === dataFiles.length ? '' :
      `Loading the demo's data: ${mb(got)}${total ? ' of ' + mb(total) : ''} MB`);
  }

  // A file's bytes, null when the host has none (404); a failure, or a stall of stallMs
  // without a byte, is an error that names the file.
  async function fetchFile(name) {
    const path = 'Data/' + name;
    const controller = new AbortController();
    let timer = 0;
    const watch = () => {
      clearTimeout(timer);
      timer = setTimeout(() => controller.abort(), stallMs);
    };
    watch();
    try {
      const response = await fetch(path, { signal: controller.signal });
      if (response.status === 404 || response.status === 410) return null;
      if (!response.ok) throw new Error(`the host answered ${response.status} ${response.statusText}`.trim());
      progress.expected.set(name, Number(response.headers.get('Content-Length')) || 0);
      const chunks = [];
      let length = 0;
      for (const reader = response.body.getReader(); ;) {
        const { done, value } = await reader.read();
        if (done) break;
        watch();
        chunks.push(value);
        length += value.length;
        progress.received.set(name, length);
        showProgress();
      }
      progress.expected.set(name, length);
      const bytes = new Uint8Array(length);
      for (let i = 0, at = 0; i < chunks.length; at += chunks[i].length, ++i) bytes.set(chunks[i], at);
      return bytes;
    } catch (error) {
      const why = controller.signal.aborted ? `nothing arrived for ${stallMs / 1000} s` : error.message;
      throw new Error(`${path} could not be loaded (${why})`);
    } finally {
      clearTimeout(timer);
      progress.ended += 1;
      showProgress();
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
    const files = [];
    for (const name of dataFiles) {
      const file = into(name);
      files.push(file);
      if (!name.endsWith('.mp3')) continue;
      const path = 'Data/' + name;
      const decoded = file.then((bytes) => (bytes ? sound.decode(path) : Promise.reject(new Error('no ' + path))));
      decoded.then((buffer) => sound.ready.set(path, buffer), () => {});  // none: the demo plays in silence
      sound.decoding.set(path, decoded);
      // A song the browser cannot decode is no failure of the page's: the demo plays in silence.
      files.push(file.then(() => decoded.catch(() => null)));
    }
    page.dataPending = Promise.all(files);
    page.dataPending.catch((error) => endPage(1, `${error.message}. Check the connection and reload the page.`));
    return renderMode() ? page.dataPending : Promise.resolve();
  }

  // ?at=MS,MS...: the render mode, the frames at those moments of the timeline. ?frame-log:
  // each presented frame's song time, a line each in the page's file /frame.log.
  // ?audio-offset=MS: the sound reaches the viewer MS later than the browser says (--audio-offset).
  function demoArguments() {
    const query = new URLSearchParams(location.search);
    const at = query.get('at');
    if (at) return ['--at', at];
    return [...(query.has('frame-log') ? ['--frame-log', '/frame.log'] : []),
            ...(query.has('audio-offset') ? ['--audio-offset', query.get('audio-offset')] : [])];
  }
  // The demo's word on what it cannot take from the address, for the viewer.
  const usageOf = (text) => {
    const usage = /^vrk: --(.*)/.exec(text);
    if (usage) page.usage = usage[1];
  };

  window.Module = {
    vrkPage: page,
    arguments: demoArguments(),
    preRun: [() => {
      Module.addRunDependency('data');
      fetchData().then(() => Module.removeRunDependency('data'), () => {});
    }],
    print: (text) => console.log(text),
    printErr: (text) => {
      usageOf(text);
      console.error(text);
    },
    onExit: (code) => endPage(code, code === 0 ? 'The demo has ended. Reload the page to watch it again.' :
      page.problem || (code === 2 && page.usage ? `The address asks for what the demo cannot take: ${page.usage}. ` +
                       'Correct it and reload the page.' : `The demo could not run (status ${code}). Reload the page to try again.`)),
    onAbort: (what) => endPage(-1, 'The demo stopped because of an error: ' + what),
  };

  // An error that escapes the demo's code ends it as an abort would.
  window.addEventListener('error', (event) => {
    if (page.exitStatus === null) endPage(-1, 'The demo stopped because of an error: ' + event.message);
  });
  window.addEventListener('unhandledrejection', (event) => {
    const reason = event.reason && event.reason.message ? event.reason.message : String(event.reason);
    if (page.exitStatus === null) endPage(-1, 'The demo stopped because of an error: ' + reason);
  });

  buildControls();
  stage().addEventListener('pointerdown', onStageTouch);
  showProgress();
  // Any gesture may be the one that lets the sound out (capture: before anything handles it).
  for (const type of ['pointerdown', 'keydown', 'touchend']) {
    document.addEventListener(type, () => { if (sound.context) sound.unlock(); }, true);
  }
  document.addEventListener('keydown', onKey);
  document.addEventListener('keyup', onKey);
  document.addEventListener('fullscreenchange', onFullscreenChange);
  document.addEventListener('visibilitychange', onVisibilityChange);
})();
