// Board files given on a page, dropped or chosen: the board file and the files beside it
// (its song), read by a module that holds the board file reader (board_reader.cpp): the
// player's board_reader.js, fetched only then, or the editor's module.
'use strict';

const kMaxGivenFileBytes = 64 * 1024;  // more than any board file or song

// Reads `files` with the module `getReader()` promises. Gives the board file's name, the
// board's compact form and the song's name as the file has it; throws an Error saying what
// is wrong as the program says it (with line and key).
async function bbsReadBoardFiles(files, getReader) {
  const given = Array.from(files);
  const boards = given.filter((f) => /\.toml$/i.test(f.name));
  if (boards.length !== 1) {
    throw new Error(boards.length === 0 ? 'no board file (.toml) among the files given'
                                        : 'one board file (.toml) at a time, not ' + boards.length);
  }
  for (const f of given) {
    if (f.size > kMaxGivenFileBytes) throw new Error(f.name + ' is larger than ' + kMaxGivenFileBytes + ' bytes');
  }
  const reader = await getReader();
  const handOver = async (file) => {
    const bytes = new Uint8Array(await file.arrayBuffer());
    reader.HEAPU8.set(bytes, reader._bbs_reader_buffer(bytes.length));
  };
  for (const f of given) {
    if (f === boards[0]) continue;
    await handOver(f);
    reader.ccall('bbs_reader_add_file', null, ['string'], [f.name]);
  }
  await handOver(boards[0]);
  if (reader.ccall('bbs_reader_read', 'number', ['string'], [boards[0].name]) !== 0) {
    throw new Error(reader.UTF8ToString(reader._bbs_reader_error()));
  }
  const at = reader._bbs_reader_packed();
  return {name: boards[0].name, packed: reader.HEAPU8.slice(at, at + reader._bbs_reader_packed_size()),
          songName: reader.UTF8ToString(reader._bbs_reader_song_name())};
}
