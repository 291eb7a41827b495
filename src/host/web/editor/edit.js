// The board editor: the fields of a board, checked at every change by the program's own
// checks (board_editor.js, the board file reader's code with the fields' checks; board
// files opened through board_files.js, as on the player page), each
// fault at its field; a preview, the player page in a frame with the board in its
// address; and the board file, the DOS program and a link made from the fields by the
// code the command line uses.
'use strict';

(async function () {
  const $ = (id) => document.getElementById(id);
  const editor = await bbsCreateBoardEditor();
  const limits = {scroll: editor._bbs_edit_limit(0), line: editor._bbs_edit_limit(1),
                  lines: editor._bbs_edit_limit(2), lastRow: editor._bbs_edit_limit(3)};
  const text = (pointer) => editor.UTF8ToString(pointer);
  const state = {
    good: false,       // the fields make a board: everything below is offered
    faults: [],        // [key, message] of the last check
    boardName: 'myboard.toml',
    previewRuns: 0,    // runs the preview was asked to start
    preview: 'idle',   // idle, loading, running, ended, refused
  };

  // ---- the fields ----
  const lineFields = [];
  for (let i = 0; i < limits.lines; ++i) {
    const div = document.createElement('div');
    div.className = 'line';
    div.innerHTML = '<label title="in the board or not"><input type="checkbox" class="on"> line ' + (i + 1) + '</label>' +
        '<label class="rowbox">row <input type="text" class="row" inputmode="numeric" title="1 to ' +
        limits.lastRow + '"></label>' +
        '<input type="text" class="text" spellcheck="false" aria-label="line ' + (i + 1) + '">' +
        '<span class="count"></span><p class="fault"></p>';
    $('lines').insertBefore(div, $('line-fault'));
    const field = {div, on: div.querySelector('.on'), row: div.querySelector('.row'),
                   text: div.querySelector('.text'), count: div.querySelector('.count'),
                   fault: div.querySelector('.fault')};
    field.on.id = 'line-on-' + (i + 1);
    field.row.id = 'line-row-' + (i + 1);
    field.text.id = 'line-text-' + (i + 1);
    lineFields.push(field);
  }

  function setFields(scroll, lines) {
    $('scroll').value = scroll;
    lineFields.forEach((field, i) => {
      const line = lines[i];
      field.on.checked = line !== undefined;
      field.row.value = line ? line.row : '';
      field.text.value = line ? line.text : '';
    });
  }

  // The fields the editor module holds after it opened a board.
  function takeOpenedFields() {
    const lines = [];
    for (let i = 0; i < editor._bbs_edit_line_count(); ++i) {
      lines.push({row: text(editor._bbs_edit_row(i)), text: text(editor._bbs_edit_text(i))});
    }
    setFields(text(editor._bbs_edit_scroll()), lines);
    showSong();
  }

  const characters = (s) => Array.from(s).length;

  function showCount(element, count, limit) {
    element.textContent = count + ' / ' + limit;
    element.classList.toggle('over', count > limit);
  }

  // Hands the fields to the module and shows what its check says, each fault at its
  // field; lines are numbered as the board has them, the ones switched on.
  function check() {
    editor.ccall('bbs_edit_begin', null, ['string'], [$('scroll').value]);
    const inBoard = [];
    lineFields.forEach((field) => {
      field.div.classList.toggle('off', !field.on.checked);
      showCount(field.count, characters(field.text.value), limits.line);
      if (!field.on.checked) return;
      inBoard.push(field);
      editor.ccall('bbs_edit_line', null, ['string', 'string'], [field.row.value.trim(), field.text.value]);
    });
    showCount($('scroll-count'), characters($('scroll').value), limits.scroll);
    const count = editor._bbs_edit_check();
    state.faults = [];
    for (let i = 0; i < count; ++i) {
      state.faults.push([text(editor._bbs_edit_fault_key(i)), text(editor._bbs_edit_fault_message(i))]);
    }
    const shown = new Map();
    const say = (element, input, message) => {
      shown.set(element, (shown.has(element) ? shown.get(element) + ' ' : '') + message);
      if (input) input.setAttribute('aria-invalid', 'true');
    };
    for (const input of document.querySelectorAll('[aria-invalid]')) input.removeAttribute('aria-invalid');
    for (const [key, message] of state.faults) {
      const line = /^line\[(\d+)\]\.(row|text)$/.exec(key);
      if (key === 'scroll') {
        say($('scroll-fault'), $('scroll'), message);
      } else if (line && inBoard[line[1] - 1]) {
        const field = inBoard[line[1] - 1];
        say(field.fault, field[line[2]], message);
      } else if (key === 'song') {
        say($('song-fault'), null, message);
      } else if (key === 'line') {
        say($('line-fault'), null, message);
      } else {
        say($('board-fault'), null, message);
      }
    }
    for (const element of document.querySelectorAll('.fault')) element.textContent = shown.get(element) || '';
    state.good = count === 0;
    for (const id of ['restart', 'exit-screen', 'download-board', 'download-com', 'copy-link']) {
      $(id).disabled = !state.good;
    }
    if (!state.good) {
      setPreviewNote('fix the marked fields: the preview shows the board as it was last good', true);
    } else if (state.preview === 'ended' || state.preview === 'running') {
      setPreviewNote(fragment() === previewFragment ? previewNoteText : 'edited since: restart to see it', false);
    }
    $('link').hidden = true;
  }

  const fragment = () => (state.good ? text(editor._bbs_edit_fragment()) : '');

  // ---- the song ----
  function showSong() {
    const name = text(editor._bbs_edit_song_name());
    $('song-name').textContent = name === '' ? 'the compiled-in song' : name + ' (' +
        editor._bbs_edit_song_size() + ' bytes)';
    $('song-clear').disabled = name === '';
    $('song-download').disabled = name === '';
  }

  function handOver(bytes) {
    editor.HEAPU8.set(bytes, editor._bbs_edit_buffer(bytes.length));
  }

  async function bytesOf(file) {
    if (file.size > kMaxGivenFileBytes) throw new Error(file.name + ' is larger than ' + kMaxGivenFileBytes + ' bytes');
    return new Uint8Array(await file.arrayBuffer());
  }

  $('song-choose').addEventListener('click', () => $('song-file').click());
  $('song-file').addEventListener('change', async () => {
    const file = $('song-file').files[0];
    $('song-file').value = '';
    if (!file) return;
    try {
      handOver(await bytesOf(file));
      editor.ccall('bbs_edit_song', null, ['string'], [file.name]);
    } catch (e) {
      $('song-fault').textContent = e.message;
      return;
    }
    showSong();
    check();
  });
  $('song-clear').addEventListener('click', () => {
    editor.ccall('bbs_edit_song', null, ['string'], ['']);
    showSong();
    check();
  });

  // ---- code page 437, to click into the text ----
  const kGroups = [
    ['blocks', [0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xFE]],
    ['single lines', [0xC4, 0xB3, 0xDA, 0xBF, 0xC0, 0xD9, 0xC3, 0xB4, 0xC2, 0xC1, 0xC5]],
    ['double lines', [0xCD, 0xBA, 0xC9, 0xBB, 0xC8, 0xBC, 0xCC, 0xB9, 0xCB, 0xCA, 0xCE]],
    ['single and double', [0xD5, 0xB8, 0xD4, 0xBE, 0xC6, 0xB5, 0xD1, 0xCF, 0xD8,
                           0xD6, 0xB7, 0xD3, 0xBD, 0xC7, 0xB6, 0xD2, 0xD0, 0xD7]],
    ['signs', [0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x0E, 0x0F, 0x10, 0x11, 0x1E, 0x1F, 0x18, 0x19, 0x1A, 0x1B,
               0xF9, 0xFA, 0xF8, 0xAE, 0xAF]],
  ];
  let lastText = $('scroll');  // where a clicked character goes: the text field used last

  function glyphButton(code) {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'glyph';
    button.textContent = text(editor._bbs_edit_cp437(code));
    button.title = code.toString(16).toUpperCase().padStart(2, '0') + 'h';
    button.dataset.code = String(code);
    // Keeps the text field's focus and selection: the character goes where the cursor is.
    button.addEventListener('pointerdown', (event) => event.preventDefault());
    button.addEventListener('click', () => insertCharacter(button.textContent));
    return button;
  }

  for (const [name, codes] of kGroups) {
    const label = document.createElement('div');
    label.className = 'group';
    label.textContent = name;
    const row = document.createElement('div');
    row.className = 'glyphs';
    for (const code of codes) row.appendChild(glyphButton(code));
    $('glyph-groups').append(label, row);
  }
  for (let code = 1; code < 256; ++code) $('all-glyphs').appendChild(glyphButton(code));

  function insertCharacter(character) {
    const field = lastText;
    const start = field.selectionStart ?? field.value.length;
    const end = field.selectionEnd ?? start;
    field.setRangeText(character, start, end, 'end');
    field.focus();
    field.dispatchEvent(new Event('input', {bubbles: true}));
  }

  document.addEventListener('focusin', (event) => {
    if (event.target === $('scroll') || event.target.classList.contains('text')) lastText = event.target;
  });
  $('fields').addEventListener('input', check);
  $('fields').addEventListener('change', check);

  // ---- the preview: the player page in a frame, with this board in its address ----
  const preview = $('preview');
  let previewFragment = '';
  let previewNoteText = '';

  function setPreviewNote(message, bad) {
    $('preview-note').textContent = message;
    $('preview-note').classList.toggle('bad', bad);
  }

  // `query`: the player's own parameters (to the exit screen: its key at once, fast).
  // `start`: start the run as soon as the page is ready, as a key there would.
  function showPreview(query, start, note) {
    if (!state.good) return;
    previewFragment = fragment();
    previewNoteText = note;
    const url = new URL('index.html' + query + previewFragment, window.location.href).href;
    state.preview = 'loading';
    const run = ++state.previewRuns;
    setPreviewNote('loading…', false);
    preview.onload = () => watchPreview(run, start);
    // A new document each time, also for the address shown now (which would only scroll).
    preview.src = 'about:blank';
    setTimeout(() => { if (run === state.previewRuns) preview.src = url; }, 0);
  }

  function watchPreview(run, start) {
    const frame = preview.contentWindow;
    if (run !== state.previewRuns || !frame || frame.location.href === 'about:blank') return;
    // The player's own board button and editor link are the editor's business here.
    const style = frame.document.createElement('style');
    style.textContent = '#board, #edit { display: none !important; }';
    frame.document.head.appendChild(style);
    const poll = () => {
      if (run !== state.previewRuns) return;
      const page = frame.bbsintro;
      const phase = page ? page.state.phase : 'loading';
      if (phase === 'refused') {
        state.preview = 'refused';
        setPreviewNote(frame.document.getElementById('message').textContent, true);
        return;
      }
      if (phase === 'ready' && start && state.preview === 'loading') {
        frame.dispatchEvent(new frame.KeyboardEvent('keydown', {code: 'Enter', key: 'Enter', bubbles: true}));
      }
      if (phase === 'ready' && !start) {
        state.preview = 'ready';
        setPreviewNote(previewNoteText, false);
        return;
      }
      if (phase === 'running' && state.preview !== 'running') {
        state.preview = 'running';
        setPreviewNote(previewNoteText, false);
      }
      if (phase === 'ended') {
        state.preview = 'ended';
        setPreviewNote(previewNoteText + ' (ended: restart to play it again)', false);
        return;
      }
      setTimeout(poll, 50);
    };
    poll();
  }

  $('restart').addEventListener('click', () =>
    showPreview('', true, 'the intro with this board: a key or a click in it goes to the exit screen'));
  $('exit-screen').addEventListener('click', () => showPreview('?key-at=0&fast=1', true, 'the exit screen of this board'));

  // ---- what a good board makes ----
  function download(name, bytes, type) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes], {type}));
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60_000);
  }

  function say(message, bad) {
    $('status').textContent = message;
    $('status').classList.toggle('bad', bad);
  }

  $('download-board').addEventListener('click', () => {
    const songName = text(editor._bbs_edit_song_name());
    download(state.boardName, text(editor._bbs_edit_board_file()), 'application/toml');
    say('board file ' + state.boardName + ' downloaded' +
        (songName ? '; keep the song ' + songName + ' beside it' : ''), false);
  });
  $('song-download').addEventListener('click', () => {
    const at = editor._bbs_edit_song_bytes();
    download(text(editor._bbs_edit_song_name()), editor.HEAPU8.slice(at, at + editor._bbs_edit_song_size()),
             'application/octet-stream');
  });
  $('download-com').addEventListener('click', () => {
    const at = editor._bbs_edit_com();
    if (at === 0) {
      say('no DOS program: ' + text(editor._bbs_edit_com_error()), true);
      return;
    }
    const size = editor._bbs_edit_com_size();
    download('BBSINTRO.COM', editor.HEAPU8.slice(at, at + size), 'application/octet-stream');
    say('BBSINTRO.COM downloaded, ' + size + ' bytes: run it in DOS on a 386 with a 387, VGA and an AdLib card', false);
  });
  $('copy-link').addEventListener('click', async () => {
    const link = new URL('index.html' + fragment(), window.location.href).href;
    const shown = $('link');
    shown.value = link;
    shown.hidden = false;
    try {
      // Only a secure page (https, or this machine) may write the clipboard this way.
      await navigator.clipboard.writeText(link);
    } catch (e) {
      shown.select();
      if (!document.execCommand('copy')) {
        say('the browser would not copy: the link is below, to copy by hand', true);
        return;
      }
    }
    say('link copied (' + link.length + ' characters): it opens the intro with this board', false);
  });

  // ---- opening a board: a board file with its song, or the board in this page's address ----
  async function openFiles(files) {
    const board = await bbsReadBoardFiles(files, async () => editor);
    handOver(board.packed);
    if (editor.ccall('bbs_edit_open_packed', 'number', ['string'], [board.songName]) !== 0) {
      throw new Error(text(editor._bbs_edit_open_error()));
    }
    state.boardName = board.name;
    return board.name;
  }

  function giveFiles(files) {
    openFiles(files).then((name) => {
      takeOpenedFields();
      check();
      say('opened ' + name, false);
      showPreview('', false, 'the intro with ' + name + ': click in it to start');
    }, (e) => say(e.message, true));
  }

  $('open').addEventListener('click', () => $('open-file').click());
  $('open-file').addEventListener('change', () => {
    if ($('open-file').files.length > 0) giveFiles($('open-file').files);
    $('open-file').value = '';
  });
  window.addEventListener('dragover', (event) => event.preventDefault());
  window.addEventListener('drop', (event) => {
    event.preventDefault();
    if (event.dataTransfer && event.dataTransfer.files.length > 0) giveFiles(event.dataTransfer.files);
  });

  if (editor.ccall('bbs_edit_open_fragment', 'number', ['string'], [window.location.hash]) !== 0) {
    say(text(editor._bbs_edit_open_error()) + '; the compiled-in board is open instead', true);
    editor.ccall('bbs_edit_open_fragment', 'number', ['string'], ['']);
  }
  takeOpenedFields();
  check();
  showPreview('', false, 'the intro with this board: click in it to start');
  window.bbsEditor = {state, check, limits};
})().catch((e) => {
  document.getElementById('preview-note').textContent = 'the editor could not start: ' + e.message;
});
