// The page around the intro: the start overlay, the picture's 4:3 box in device pixels,
// the keyboard, clicks and taps as the PC's keys, fullscreen, the text left at the end,
// the report for tests, and a board file dropped or chosen, read by a module of its own
// (board_reader.js) fetched only then, through board_files.js. The player (player.js)
// runs the program, draws and sounds.
'use strict';

(function () {
  const kSpace = [0x39, 0x20];
  // A click on the picture is the intro's key once this long has passed without a second
  // click; a second click within it makes a double click, which gives fullscreen.
  const kDoubleClickMs = 300;
  // A monospace glyph's advance per em, until the page's own font is measured.
  const kMonospaceAdvance = 0.6;

  const $ = (id) => document.getElementById(id);
  const screen = $('screen');
  const picture = $('picture');
  const player = bbsCreatePlayer(Module, picture);
  const stats = player.stats;
  stats.doubleClicks = 0;

  const state = {
    phase: 'loading',  // loading, ready, running, ended, refused
    board: null,       // the name of the board file given on the page, if any
    boardRefused: false,  // refused for its board alone: a good board file makes it ready
    boardFilesRead: 0,    // board files given and read, good or bad: their outcome is shown
    fast: false,
    report: false,
    muted: false,
  };
  Object.defineProperty(state, 'refreshHz', {get: () => stats.refreshHz, enumerable: true});

  // ---- the picture: the largest 4:3 box, in whole device pixels, centred ----
  // The window's rule, in the display's own pixels: the canvas gets exactly that many, so
  // the program's sharp scaling is what the display shows.
  function letterbox(w, h) {
    if (w <= 0 || h <= 0) return {x: 0, y: 0, width: 0, height: 0};
    let width, height;
    if (w * 3 <= h * 4) {
      width = w;
      height = Math.max(1, Math.floor((w * 3 + 2) / 4));
    } else {
      height = h;
      width = Math.max(1, Math.floor((h * 4 + 1) / 3));
    }
    width = Math.min(width, w);
    height = Math.min(height, h);
    return {x: Math.floor((w - width) / 2), y: Math.floor((h - height) / 2), width, height};
  }

  let monospaceAdvance = 0;
  function fontAdvance(font) {
    if (monospaceAdvance === 0) {
      const probe = document.createElement('canvas').getContext('2d');
      probe.font = '100px ' + font;
      const width = probe.measureText('M'.repeat(10)).width / 1000;
      monospaceAdvance = width > 0.3 && width < 1 ? width : kMonospaceAdvance;
    }
    return monospaceAdvance;
  }

  function layout() {
    const dpr = window.devicePixelRatio || 1;
    const device = letterbox(Math.round(window.innerWidth * dpr), Math.round(window.innerHeight * dpr));
    const box = {x: device.x / dpr, y: device.y / dpr, width: device.width / dpr, height: device.height / dpr};
    picture.style.left = box.x + 'px';
    picture.style.top = box.y + 'px';
    picture.style.width = box.width + 'px';
    picture.style.height = box.height + 'px';
    player.setCanvasSize(device.width, device.height);

    // The text left at the end fills the box as the text screen did: its rows the box's
    // height, its 80 columns the width, the glyphs narrowed to the cells as a VGA
    // monitor draws them.
    const text = $('text');
    const rows = Number(text.dataset.rows || 25);
    const cellHeight = box.height / rows;
    const fontSize = cellHeight * 0.9;
    const advance = fontAdvance(getComputedStyle(text).fontFamily);
    const narrow = Math.min(1, box.width / (80 * advance * fontSize));
    text.style.left = box.x + 'px';
    text.style.top = box.y + 'px';
    text.style.height = box.height + 'px';
    text.style.width = (box.width / narrow) + 'px';
    text.style.fontSize = fontSize + 'px';
    text.style.lineHeight = cellHeight + 'px';
    text.style.transform = 'scaleX(' + narrow + ')';
  }

  // ---- fullscreen ----
  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (document.documentElement.requestFullscreen) {
      document.documentElement.requestFullscreen().catch((e) => console.warn('bbsintro: no fullscreen: ' + e.message));
    }
  }

  // ---- the run ----
  function showMessage(text) {
    const message = $('message');
    message.textContent = text;
    message.hidden = false;
  }

  // `gesture`: the click or key that started it, whose time the start is measured from.
  function start(gesture) {
    if (state.phase !== 'ready') return;
    state.phase = 'running';
    lastStart = gesture ? gesture.timeStamp : performance.now();
    $('overlay').hidden = true;
    $('again').hidden = true;
    $('text').hidden = true;
    picture.hidden = false;
    if (state.report) document.title = 'bbsintro';
    player.run(lastStart, !state.muted).then(finish, (e) => {
      state.phase = 'ended';
      showMessage('bbsintro stopped: ' + e);
    });
  }

  function finish(exitCode) {
    cancelClick();
    state.phase = 'ended';
    const html = Module.UTF8ToString(Module._bbs_page_text());
    if (html.length > 0) {
      const text = $('text');
      text.innerHTML = html;  // built by the program from the screen's cells, escaped there
      text.dataset.rows = String(Module._bbs_page_text_rows());
      text.hidden = false;
      picture.hidden = true;
      layout();
    }
    if (state.report) {
      $('report').textContent = Module.UTF8ToString(Module._bbs_report());
      document.title = 'bbsintro exit ' + exitCode;
    }
    $('again').hidden = false;
    if (pendingBoard !== null) {
      takeBoard(pendingBoard);
      pendingBoard = null;
    }
  }

  function playAgain(event) {
    if (state.phase !== 'ended') return;
    state.phase = 'ready';
    start(event);
  }

  // ---- input ----
  const pressKey = player.pressKey;

  window.addEventListener('keydown', (event) => {
    if (event.code === 'F11') {
      event.preventDefault();
      if (!event.repeat) toggleFullscreen();
      return;
    }
    if (state.phase === 'ready') {
      event.preventDefault();
      start(event);
      return;
    }
    if (state.phase !== 'running') return;
    const key = pcKeyFor(event);
    if (key === null) return;
    if (!event.ctrlKey && !event.metaKey) event.preventDefault();
    pressKey(key[0], key[1]);
  });

  // A click waits out the double-click interval before it becomes the intro's key, at
  // the interval's end; a second click within it (also the one after the start click)
  // gives fullscreen instead.
  let lastStart = -Infinity;
  let pendingClick = null;
  function cancelClick() {
    if (pendingClick !== null) clearTimeout(pendingClick);
    pendingClick = null;
  }

  function clickWhileRunning(event) {
    if (pendingClick !== null || event.timeStamp - lastStart < kDoubleClickMs) {
      cancelClick();
      lastStart = -Infinity;
      ++stats.doubleClicks;
      toggleFullscreen();
      return;
    }
    pendingClick = setTimeout(() => {
      pendingClick = null;
      if (state.phase === 'running') pressKey(kSpace[0], kSpace[1]);
    }, kDoubleClickMs);
  }

  screen.addEventListener('pointerdown', (event) => {
    if (event.target.closest('button, a')) return;
    if (event.button !== 0) return;
    if (state.phase === 'ready') {
      start(event);
    } else if (state.phase === 'running') {
      clickWhileRunning(event);
    }
  });
  screen.addEventListener('dblclick', (event) => {
    // While the intro runs, its own interval tells double clicks (above).
    if (state.phase === 'running') return;
    if (event.target.closest('button, a') || event.target.closest('#text')) return;
    toggleFullscreen();
  });
  $('fullscreen').addEventListener('click', toggleFullscreen);
  $('again').addEventListener('click', playAgain);
  window.addEventListener('resize', layout);
  // A board link pasted over the address changes only its fragment: the page starts anew.
  window.addEventListener('hashchange', () => window.location.reload());
  document.addEventListener('fullscreenchange', layout);

  // ---- keys: the DOM's key positions as the PC's ----
  // KeyboardEvent.code to the key's USB HID usage, which the program maps to the PC key.
  const kUsageByCode = (() => {
    const usage = {
      Enter: 40, Escape: 41, Backspace: 42, Tab: 43, Space: 44, Minus: 45, Equal: 46, BracketLeft: 47,
      BracketRight: 48, Backslash: 49, Semicolon: 51, Quote: 52, Backquote: 53, Comma: 54, Period: 55,
      Slash: 56, CapsLock: 57, PrintScreen: 70, ScrollLock: 71, Pause: 72, Insert: 73, Home: 74, PageUp: 75,
      Delete: 76, End: 77, PageDown: 78, ArrowRight: 79, ArrowLeft: 80, ArrowDown: 81, ArrowUp: 82,
      NumLock: 83, NumpadDivide: 84, NumpadMultiply: 85, NumpadSubtract: 86, NumpadAdd: 87, NumpadEnter: 88,
      Numpad0: 98, NumpadDecimal: 99, IntlBackslash: 100,
    };
    for (let i = 0; i < 26; ++i) usage['Key' + String.fromCharCode(65 + i)] = 4 + i;
    for (let i = 1; i <= 9; ++i) usage['Digit' + i] = 29 + i;
    usage.Digit0 = 39;
    for (let i = 1; i <= 12; ++i) usage['F' + i] = 57 + i;
    for (let i = 1; i <= 9; ++i) usage['Numpad' + i] = 88 + i;
    return usage;
  })();

  function pcKeyFor(event) {
    const usage = kUsageByCode[event.code];
    if (usage === undefined) return null;
    const flags = (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0) |
        (event.getModifierState && event.getModifierState('CapsLock') ? 8 : 0) |
        (event.getModifierState && event.getModifierState('NumLock') ? 16 : 0);
    const packed = Module._bbs_pc_key(usage, flags);
    return packed < 0 ? null : [packed >> 8, packed & 0xFF];
  }

  window.bbsintro = {stats, state, player};
  Module.onAbort = (what) => {
    state.phase = 'refused';
    $('overlay').hidden = true;
    showMessage('bbsintro could not start here: ' + what);
  };

  function refuse(text) {
    state.phase = 'refused';
    $('overlay').hidden = true;
    $('again').hidden = true;
    showMessage(text);
    document.title = 'bbsintro refused';
  }

  // ---- a board file of the user's, dropped or chosen, with its song beside it ----
  // The reader is a module of its own, fetched the first time a board file is given
  // (board_files.js hands the files to it).
  let boardReader = null;
  let pendingBoard = null;  // read during a run: taken when the run ends

  function loadBoardReader() {
    if (boardReader === null) {
      boardReader = new Promise((resolve, reject) => {
        const script = document.createElement('script');
        script.src = 'board_reader.js';
        script.onload = () => bbsCreateBoardReader().then(resolve, reject);
        script.onerror = () => reject(new Error('board_reader.js could not be loaded from the server'));
        document.head.appendChild(script);
      });
      boardReader.catch(() => { boardReader = null; });
    }
    return boardReader;
  }

  // The board for the runs from now on; the address carries it, to be copied as a link.
  function takeBoard(board) {
    HEAPU8.set(board.packed, Module._bbs_board_buffer(board.packed.length));
    if (Module.ccall('bbs_take_board', 'number', ['string'], [board.name]) !== 0) {
      state.boardRefused = true;
      refuse(Module.UTF8ToString(Module._bbs_error()));
      return;
    }
    const fragment = Module.UTF8ToString(Module._bbs_board_fragment());
    history.replaceState(null, '', window.location.pathname + window.location.search + fragment);
    state.board = board.name;
    $('message').hidden = true;
    $('text').hidden = true;
    picture.hidden = false;
    state.phase = 'ready';
    const overlay = $('overlay');
    overlay.textContent = 'board ' + board.name + ': click or press a key to start';
    overlay.hidden = false;
    document.title = 'bbsintro';
  }

  function giveBoardFiles(files) {
    // Parameters the page refused stay refused: the board would not mend them.
    if (state.phase === 'loading' || (state.phase === 'refused' && !state.boardRefused)) return;
    bbsReadBoardFiles(files, loadBoardReader).then((board) => {
      state.boardRefused = false;
      if (state.phase === 'running') {
        pendingBoard = board;
      } else {
        takeBoard(board);
      }
    }, (e) => {
      if (state.phase === 'running') return console.warn('bbsintro: ' + e.message);
      state.boardRefused = true;
      refuse(e.message);
    }).finally(() => { ++state.boardFilesRead; });
  }

  // The editor opens with the board in use.
  $('edit').addEventListener('click', () => { $('edit').href = 'edit.html' + window.location.hash; });

  const chooser = $('board-file');
  $('board').addEventListener('click', () => chooser.click());
  chooser.addEventListener('change', () => {
    if (chooser.files.length > 0) giveBoardFiles(chooser.files);
    chooser.value = '';
  });
  window.addEventListener('dragover', (event) => event.preventDefault());
  window.addEventListener('drop', (event) => {
    event.preventDefault();
    if (event.dataTransfer && event.dataTransfer.files.length > 0) giveBoardFiles(event.dataTransfer.files);
  });

  Module.onRuntimeInitialized = () => {
    const refused = Module.ccall('bbs_configure', 'number', ['string', 'string'],
                                 [window.location.search, window.location.hash]);
    state.fast = Module._bbs_fast() !== 0;
    state.report = Module._bbs_report_wanted() !== 0;
    state.muted = Module._bbs_muted() !== 0 || state.fast;
    if (refused !== 0) {
      state.boardRefused = refused === 2;
      refuse(Module.UTF8ToString(Module._bbs_error()));
      return;
    }
    state.phase = 'ready';
    $('overlay').textContent = 'click or press a key to start';
  };
  layout();
})();
