"""The files the DOSBox check reads: DRO 2.0 register logs (dosbox's raw FM capture and the
model's --dro), PNG pictures (dosbox's screenshots and the model's --frames), the text
screen SCRDUMP.COM writes, and the data block of a .COM image."""
import struct
import zlib


class FormatError(Exception):
    pass


# ---- DRO 2.0 ----

def read_dro(data):
    """The writes of a DRO 2.0 log as (ms, register, value), register 0..255 for the first
    chip and 256..511 for a second one."""
    if data[:8] != b"DBRAWOPL":
        raise FormatError("not a DRO file (no DBRAWOPL)")
    major, minor = struct.unpack_from("<HH", data, 8)
    if (major, minor) != (2, 0):
        raise FormatError(f"DRO version {major}.{minor}, not 2.0")
    pairs, _length_ms = struct.unpack_from("<II", data, 12)
    _hardware, fmt, compression, short_code, long_code, map_size = struct.unpack_from("<6B", data, 20)
    if fmt != 0 or compression != 0:
        raise FormatError(f"DRO format {fmt}, compression {compression}: only interleaved, uncompressed is read")
    codemap = data[26:26 + map_size]
    if len(codemap) != map_size:
        raise FormatError("DRO code map cut short")
    body = data[26 + map_size:]
    # A capture cut off at its end (dosbox killed) says fewer pairs than it holds, or more:
    # read what is there, whole pairs only.
    count = len(body) // 2 if pairs == 0 else min(pairs, len(body) // 2)
    ms = 0
    writes = []
    for i in range(count):
        code, value = body[2 * i], body[2 * i + 1]
        if code == short_code:
            ms += value + 1
        elif code == long_code:
            ms += (value + 1) * 256
        else:
            index = code & 0x7F
            if index >= map_size:
                raise FormatError(f"DRO code {code:#x} outside its code map of {map_size}")
            writes.append((ms, codemap[index] | (0x100 if code & 0x80 else 0), value))
    return writes


def is_key_on(register, value):
    return 0xB0 <= register <= 0xB8 and value & 0x20


def first_note_index(writes):
    for i, (_, register, value) in enumerate(writes):
        if is_key_on(register, value):
            return i
    return None


def model_stream_as_captured(writes):
    """The model's writes as dosbox's capture records them: a write that repeats the
    register's current value left out, and the stream started after the first note (the
    capture's register dump ends with that note). Times from the first note."""
    current = [0] * 512
    kept = []
    for ms, register, value in writes:
        if current[register] != value:
            kept.append((ms, register, value))
        current[register] = value
    first = first_note_index(kept)
    if first is None:
        raise FormatError("the model played no note")
    t0 = kept[first][0]
    return [(ms - t0, r, v) for ms, r, v in kept[first + 1:]], t0


def dosbox_stream(writes):
    """dosbox's capture after its register dump (every write at its first time up to and
    including the first note), times from that note."""
    first = first_note_index(writes)
    if first is None:
        raise FormatError("dosbox's capture holds no note")
    t0 = writes[first][0]
    return [(ms - t0, r, v) for ms, r, v in writes[first + 1:]]


# ---- PNG ----

class Picture:
    """A decoded PNG: width, height, rgb (bytes, 3 per pixel) and, for an indexed one,
    indices (1 per pixel) and palette (768 bytes)."""

    def __init__(self, width, height, rgb, indices=None, palette=None):
        self.width, self.height, self.rgb, self.indices, self.palette = width, height, rgb, indices, palette


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def read_png(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise FormatError("not a PNG file")
    at = 8
    idat = []
    palette = None
    width = height = depth = colour = None
    while at < len(data):
        length, kind = struct.unpack_from(">I4s", data, at)
        chunk = data[at + 8:at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunk)
            if depth != 8 or colour not in (2, 3, 6) or interlace != 0:
                raise FormatError(f"PNG depth {depth}, colour type {colour}, interlace {interlace}: not read here")
        elif kind == b"PLTE":
            palette = bytes(chunk) + bytes(768 - len(chunk))
        elif kind == b"IDAT":
            idat.append(chunk)
        elif kind == b"IEND":
            break
    raw = zlib.decompress(b"".join(idat))
    channels = {2: 3, 3: 1, 6: 4}[colour]
    stride = width * channels
    out = bytearray(stride * height)
    previous = bytearray(stride)
    pos = 0
    for y in range(height):
        kind = raw[pos]
        line = bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        if kind == 1:
            for i in range(channels, stride):
                line[i] = (line[i] + line[i - channels]) & 0xFF
        elif kind == 2:
            for i in range(stride):
                line[i] = (line[i] + previous[i]) & 0xFF
        elif kind == 3:
            for i in range(stride):
                left = line[i - channels] if i >= channels else 0
                line[i] = (line[i] + ((left + previous[i]) >> 1)) & 0xFF
        elif kind == 4:
            for i in range(stride):
                left = line[i - channels] if i >= channels else 0
                up_left = previous[i - channels] if i >= channels else 0
                line[i] = (line[i] + _paeth(left, previous[i], up_left)) & 0xFF
        elif kind != 0:
            raise FormatError(f"PNG filter {kind}")
        out[y * stride:(y + 1) * stride] = line
        previous = line
    if colour == 3:
        if palette is None:
            raise FormatError("indexed PNG without a palette")
        indices = bytes(out)
        rgb = b"".join(palette[3 * i:3 * i + 3] for i in range(256))
        table = [rgb[3 * i:3 * i + 3] for i in range(256)]
        return Picture(width, height, b"".join(table[i] for i in indices), indices, palette)
    if colour == 6:
        rgb = bytearray()
        for i in range(0, len(out), 4):
            rgb += out[i:i + 3]
        return Picture(width, height, bytes(rgb))
    return Picture(width, height, bytes(out))


# ---- SCRDUMP.COM's file ----

def read_screen(data):
    """SCRDUMP.COM's file as the model's --screen-dump says it (mode, columns, rows, text,
    attributes, cursor, keys_pending)."""
    if data[:4] != b"SCRD":
        raise FormatError("not a SCRDUMP file")
    mode, columns, rows, _bios_height, keys, type_end, type_start, crtc_count = data[4:12]
    crtc = data[12:12 + crtc_count]
    cells = data[12 + crtc_count:]
    if len(cells) != 2 * columns * rows:
        raise FormatError(f"SCRDUMP: {len(cells)} bytes of cells for {columns} x {rows}")
    text, attributes = [], []
    for row in range(rows):
        line = cells[2 * columns * row:2 * columns * (row + 1)]
        text.append("".join(chr(c) for c in line[0::2]))
        attributes.append("".join(f"{a:02x}" for a in line[1::2]))
    start = crtc[0x0C] << 8 | crtc[0x0D]
    location = (crtc[0x0E] << 8 | crtc[0x0F]) - start
    cursor_start, cursor_end = crtc[0x0A] & 0x1F, crtc[0x0B] & 0x1F
    height = (crtc[0x09] & 0x1F) + 1
    visible = (crtc[0x0A] & 0x20) == 0 and cursor_start <= cursor_end and cursor_start < height
    return {"mode": mode, "columns": columns, "rows": rows,  "text": text, "attributes": attributes,
            "cursor": {"column": location % columns + 1 if location >= 0 else 0,
                       "row": location // columns + 1 if location >= 0 else 0,
                       "visible": visible, "start": cursor_start, "end": cursor_end},
            "keys_pending": keys, "char_height": height, "cursor_type": type_start << 8 | type_end}


# ---- The .COM's data block ----

BLOCK_OFFSET = 3
BLOCK_MAGIC = b"BBSINTRO"


def set_fixed_seed(image, seed):
    """The .COM image with its data block saying: take `seed`, not the time of day. The
    block (file offset 3): "BBSINTRO", u16 version 1, u16 size, u8 flags (bit 0: fixed
    seed), u8 0, u32 seed."""
    image = bytearray(image)
    at = BLOCK_OFFSET
    if image[at:at + 8] != BLOCK_MAGIC:
        raise FormatError("no BBSINTRO data block at offset 3")
    version, size = struct.unpack_from("<HH", image, at + 8)
    if version != 1 or size < 18:
        raise FormatError(f"data block version {version}, size {size}: not one this check knows")
    image[at + 12] |= 1
    struct.pack_into("<I", image, at + 14, seed)
    return bytes(image)
