"""The page's report computed from a headless run of the native program: the CRC-32 of
each --frames PNG's pixel bytes as the file holds them (palette indices then the
palette for indexed frames, RGB for text frames) and of the --wav file's samples."""
import os
import struct
import subprocess
import tempfile
import zlib


def png_bytes(path):
    """The unfiltered pixel rows of an 8-bit PNG, followed by its palette if it has one."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG")
    pos, idat, palette = 8, [], b""
    width = height = channels = 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour not in (2, 3):
                raise ValueError(f"{path}: depth {depth} colour type {colour} not expected")
            channels = 3 if colour == 2 else 1
        elif kind == b"PLTE":
            palette = body
        elif kind == b"IDAT":
            idat.append(body)
    raw = zlib.decompress(b"".join(idat))
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, row = line[0], bytearray(line[1:])
        if kind != 0:
            unfilter(kind, row, previous, channels)
        rows.append(bytes(row))
        previous = row
    return b"".join(rows) + palette


def unfilter(kind, row, previous, bpp):
    for i in range(len(row)):
        left = row[i - bpp] if i >= bpp else 0
        up = previous[i]
        upper_left = previous[i - bpp] if i >= bpp else 0
        if kind == 1:
            row[i] = (row[i] + left) & 0xFF
        elif kind == 2:
            row[i] = (row[i] + up) & 0xFF
        elif kind == 3:
            row[i] = (row[i] + (left + up) // 2) & 0xFF
        elif kind == 4:
            p = left + up - upper_left
            pa, pb, pc = abs(p - left), abs(p - up), abs(p - upper_left)
            predictor = left if pa <= pb and pa <= pc else up if pb <= pc else upper_left
            row[i] = (row[i] + predictor) & 0xFF
        else:
            raise ValueError(f"PNG filter {kind} unknown")


def wav_samples(path):
    with open(path, "rb") as f:
        data = f.read()
    pos = 12
    while pos < len(data):
        kind, length = struct.unpack("<4sI", data[pos:pos + 8])
        if kind == b"data":
            return data[pos + 8:pos + 8 + length]
        pos += 8 + length + (length & 1)
    raise ValueError(f"{path}: no data chunk")


def native_report(bbsintro, args):
    """Runs `bbsintro --headless args` and returns (report lines, exit code)."""
    with tempfile.TemporaryDirectory(prefix="bbsintro-native-") as tmp:
        frames, wav = os.path.join(tmp, "frames"), os.path.join(tmp, "sound.wav")
        status = subprocess.run([bbsintro, "--headless", *args, "--frames", frames, "--wav", wav],
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        lines = []
        for name in sorted(os.listdir(frames)):
            index = int(name[len("frame_"):-len(".png")])
            lines.append(f"frame {index} {zlib.crc32(png_bytes(os.path.join(frames, name))):08x}")
        samples = wav_samples(wav)
        lines.append(f"audio {len(samples) // 2} {zlib.crc32(samples):08x}")
        lines.append(f"exit {status.returncode}")
        return lines, status.returncode
