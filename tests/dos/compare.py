"""The comparisons of the DOSBox check, each reporting through `check(condition, message)`
and returning its figures."""
import os
import subprocess

import formats

WRITE_SLACK_MS = 2
SPAN_SLACK = 0.02

# Mode 13h, 320 x 200. The scroller's band: its top row lies 0..56 rows down (the two
# waves' heights, 0..40 and 0..16) and it is 23 rows tall, so rows 0..78. The level bars:
# channel ch's column at x = 6 ch + 120 .. + 2, the overall one at 180..186, cell k on
# row 160 - 2k (k 1..15).
WIDTH, HEIGHT = 320, 200
BAND_ROWS = 79
BAR_LEFT, BAR_RIGHT, BAR_TOP, BAR_BOTTOM = 126, 186, 130, 158
BAR_CELLS = 15


# DOSBox's BIOS wait service ends a long wait early (3,000 ms measured as 53 ticks, about
# 2,911 ms; 40 ms waits come out right), so the exit screen's last pause, which the fade
# plays through, ends there up to about two ticks before the model's. The stop after it
# is the same; what DOSBox never plays is the fade's last ticks. This much is allowed.
PAUSE_SHORTFALL_MS = 120


def _is_stop_write(register, value):
    """A write of the kit's stop: an operator's level at 3Fh, its release at 0Fh, a key off."""
    return ((0x40 <= register <= 0x55 and value == 0x3F) or (0x80 <= register <= 0x95 and value == 0x0F) or
            (0xB0 <= register <= 0xB8 and value == 0x00))


def _stop_length(stream):
    """How many writes at the stream's end are the kit's stop: the longest tail of stop
    writes, each register once. Found from the writes themselves, not their times: the stop
    is noticed on the program's frame loop, whose phase against the timer's music differs
    between dosbox and the model, and it may follow a tick within a millisecond."""
    seen = set()
    length = 0
    for _, register, value in reversed(stream):
        if register in seen or not _is_stop_write(register, value):
            break
        seen.add(register)
        length += 1
    return length


def streams(dosbox, model, check, label="key", pause_cut=False):
    """Same writes in the same order, each within 2 ms from the first note, the same stop at
    the end, and the span from the first note to the last write within 2 %. With
    `pause_cut`, DOSBox's stream may lack the model's last fade writes before the stop, as
    far as its short final pause explains (PAUSE_SHORTFALL_MS)."""
    body_m, stop_m = model[:len(model) - _stop_length(model)], model[len(model) - _stop_length(model):]
    body_d, stop_d = dosbox[:len(dosbox) - _stop_length(dosbox)], dosbox[len(dosbox) - _stop_length(dosbox):]
    figures = {"writes compared": min(len(body_d), len(body_m)) + len(stop_d)}
    order = next((i for i, (a, b) in enumerate(zip(body_d, body_m)) if a[1:] != b[1:]), None)
    check(order is None, f"{label}: same writes in the same order" +
          ("" if order is None else f"; they part at write {order}: dosbox {body_d[order]}, model {body_m[order]}"))
    same = min(len(body_d), len(body_m)) if order is None else order
    worst = max((abs(a[0] - b[0]) for a, b in zip(body_d[:same], body_m[:same])), default=0)
    figures["largest time difference ms"] = worst
    check(worst <= WRITE_SLACK_MS, f"{label}: every write within {WRITE_SLACK_MS} ms of the model's (largest {worst} ms)")
    missing = len(body_m) - len(body_d)
    if pause_cut and missing > 0 and stop_d and stop_m:
        cut_ms = stop_m[0][0] - stop_d[0][0]
        figures["fade writes DOSBox's short pause leaves out"] = missing
        figures["its pause ends earlier by ms"] = cut_ms
        check(body_m[len(body_d)][0] >= stop_d[0][0] - WRITE_SLACK_MS and 0 < cut_ms <= PAUSE_SHORTFALL_MS,
              f"{label}: the {missing} model writes DOSBox lacks all come after its stop ({stop_d[0][0]} ms), "
              f"and its pause ends {cut_ms} ms early (at most {PAUSE_SHORTFALL_MS})")
    else:
        check(missing == 0, f"{label}: dosbox wrote {len(body_d)} registers before the stop, the model {len(body_m)}")
    check(stop_d and [w[1:] for w in stop_d] == [w[1:] for w in stop_m],
          f"{label}: the stream ends with the kit's stop, as the model's ({len(stop_d)} writes, model {len(stop_m)})")
    if dosbox and model:
        span_d, span_m = dosbox[-1][0], model[-1][0]
        figures["span ms dosbox/model"] = [span_d, span_m]
        check(abs(span_d - span_m) <= SPAN_SLACK * span_m,
              f"{label}: first note to last write {span_d} ms in dosbox, {span_m} ms in the model (within 2 %)")
    return figures


def _masked(plane):
    """A 320 x 200 plane's bytes outside the band and the bars' box, row by row."""
    rows = []
    for y in range(BAND_ROWS, HEIGHT):
        line = plane[y * WIDTH:(y + 1) * WIDTH]
        if BAR_TOP <= y <= BAR_BOTTOM:
            line = line[:BAR_LEFT] + line[BAR_RIGHT + 1:]
        rows.append(bytes(line))
    return rows


def _screenshot_levels(palette6):
    """What dosbox's screenshot holds of each DAC entry, as three 256-byte tables. Measured:
    it keeps green in 6 bits and red and blue in 5 (the low bit dropped), each widened to 8
    bits by repeating its top bits; so that is the precision the colours are compared at."""
    def five(v):
        r = v >> 1
        return r << 3 | r >> 2

    def six(v):
        return v << 2 | v >> 4

    return (bytes(five(palette6[3 * i]) for i in range(256)), bytes(six(palette6[3 * i + 1]) for i in range(256)),
            bytes(five(palette6[3 * i + 2]) for i in range(256)))


def _halved(picture):
    """dosbox's 640 x 400 shot as the 320 x 200 frame it doubles, as red, green and blue
    planes; whether every pixel was doubled across; and the rows whose two lines differ
    (the program drew between them: a tear inside the row)."""
    rgb = picture.rgb
    across = True
    split_rows = []
    planes = [bytearray(WIDTH * HEIGHT) for _ in range(3)]
    for y in range(HEIGHT):
        top = rgb[2 * y * 1920:(2 * y + 1) * 1920]
        if top != rgb[(2 * y + 1) * 1920:(2 * y + 2) * 1920]:
            split_rows.append(y)
        for c in range(3):
            channel = top[c::3]
            if channel[0::2] != channel[1::2]:
                across = False
            planes[c][y * WIDTH:(y + 1) * WIDTH] = channel[0::2]
    return [bytes(p) for p in planes], across, split_rows


def _lit_colour(k):
    d = BAR_CELLS + 1 - k
    offset = -8 if k <= 7 else 171 if k <= 11 else 60
    return (d + offset + 40) & 0xFF


def bars_legal(planes, levels):
    """Each of the ten columns lit from the bottom by 0..15 cells in their colours (as the
    frame's palette shows them), the rest unlit; the overall column's height follows from
    the nine channels'. The heights, or None."""
    def colour(index):
        return tuple(levels[c][index] for c in range(3))

    columns = [(6 * ch + 120, 3) for ch in range(1, 10)] + [(180, 7)]
    heights = []
    for left, width in columns:
        cells = []
        for k in range(1, BAR_CELLS + 1):
            at = (160 - 2 * k) * WIDTH + left
            pixels = {tuple(planes[c][at + i] for c in range(3)) for i in range(width)}
            if len(pixels) != 1:
                return None
            cells.append(pixels.pop())
        height = 0
        while height < BAR_CELLS and cells[height] == colour(_lit_colour(height + 1)):
            height += 1
        if any(c != colour(0) for c in cells[height:]):
            return None
        heights.append(height)
    if heights[9] != sum(heights[:9]) // 15:
        return None
    return heights


def _indexed_size(data):
    """(width, height) of an indexed PNG, else None, from its header alone."""
    if data[12:16] == b"IHDR" and data[25] == 3:
        return int.from_bytes(data[16:20], "big"), int.from_bytes(data[20:24], "big")
    return None


def pictures(shots, frames_dir, check):
    """Every shot equals one model frame outside the band and the box, in every pixel's
    colour as the shot holds it (torn: each row from frame n or n + 1); the box shows ten
    legal bars."""
    frames = []
    for name in sorted(n for n in os.listdir(frames_dir) if n.endswith(".png")):
        with open(os.path.join(frames_dir, name), "rb") as f:
            data = f.read()
        if _indexed_size(data) != (WIDTH, HEIGHT):
            frames.append(None)
            continue
        picture = formats.read_png(data)
        frames.append((b"".join(_masked(picture.indices)), bytes(v >> 2 for v in picture.palette)))

    def planes_of(n):
        masked, palette = frames[n]
        levels = _screenshot_levels(palette)
        return [masked.translate(levels[c]) for c in range(3)], levels

    matched = torn = split_shots = 0
    row_length = [len(r) for r in _masked(bytes(WIDTH * HEIGHT))]
    for path in shots:
        with open(path, "rb") as f:
            picture = formats.read_png(f.read())
        name = os.path.basename(path)
        if not check((picture.width, picture.height) == (640, 400), f"{name}: 640 x 400"):
            continue
        planes, across, split_rows = _halved(picture)
        # A row's two lines may differ only where the band is drawn while the beam passes;
        # everywhere compared, each pixel is doubled both ways.
        compared_split = [y for y in split_rows if y >= BAND_ROWS]
        check(across and not compared_split, f"{name}: every pixel doubled both ways outside the band"
              + (f" (rows {compared_split[:5]} split)" if compared_split else ""))
        split_shots += bool(split_rows)
        shot = [b"".join(_masked(p)) for p in planes]
        found = None
        for n, frame in enumerate(frames):
            if frame is not None and planes_of(n)[0] == shot:
                found = n
                break
        if found is not None:
            matched += 1
        else:
            for n in range(len(frames) - 1):
                if frames[n] is None or frames[n + 1] is None:
                    continue
                a, b = planes_of(n)[0], planes_of(n + 1)[0]
                at, whole = 0, True
                for length in row_length:
                    rows = [p[at:at + length] for p in shot]
                    if rows != [p[at:at + length] for p in a] and rows != [p[at:at + length] for p in b]:
                        whole = False
                        break
                    at += length
                if whole:
                    found = n
                    torn += 1
                    break
        if not check(found is not None, f"{name}: equals one of the model's frames, or rows of two in a row (torn)"):
            continue
        heights = bars_legal(planes, planes_of(found)[1])
        check(heights is not None, f"{name}: the bars' box shows ten bars of legal heights ({heights})")
    return {"shots": len(shots), "frames matched": matched, "torn": torn, "rows split in the band": split_shots,
            "model frames": sum(f is not None for f in frames)}


def sine_tables(dos_image, native_tool, scratch, check):
    path = os.path.join(scratch, "sine_native.bin")
    subprocess.run([native_tool, path], check=True, timeout=60)
    with open(path, "rb") as f:
        native = f.read()
    if not check(dos_image is not None, "SINETAB wrote the DOS side's tables"):
        return {}
    entries = len(native) // 2
    differing = [i for i in range(entries) if dos_image[2 * i:2 * i + 2] != native[2 * i:2 * i + 2]]
    check(len(dos_image) == len(native) and not differing,
          f"sine tables: the DOS build's {len(dos_image) // 2} entries equal the native build's {entries}"
          + (f" (first differing entry {differing[0]})" if differing else ""))
    return {"sine entries compared": entries}


def cursor_rule_a(start, end, height):
    """The open VGA BIOSes' cursor emulation: only an end line below 8 is rescaled."""
    if height <= 8 or end >= 8 or start >= 0x20:
        return start & 0x1F, end & 0x1F
    new_start = (end + 1) * height // 8 - 2 if end == start + 1 else (start + 1) * height // 8 - 1
    return new_start, (end + 1) * height // 8 - 1


def cursor_rule_b(start, end, height):
    """The reference VGA BIOS's cursor emulation as one emulator reconstructs it."""
    last = height - 1
    if start & 0x60:
        return 0x1E, 0x00  # hidden: an empty cursor
    if start >= 0x20 or end >= 0x20:
        return start & 0x1F, end & 0x1F
    if end < start:
        return (start, end) if end == 0 else (end, last)
    if end <= 3:
        return start, end
    if start + 2 < end:
        return ((last + 1) // 2, last) if start > 2 else (start, last)
    start, end = last - (end - start), last
    return (start - 1, end - 1) if height > 13 else (start, end)


def cursor_checks(dos, model_cursor, check, label):
    """The cursor's lines: the program asks the BIOS for a type (INT 10h AH=01h, kept at
    0040:0060), and each VGA BIOS scales it for the font by its own rule (shared/docs/pc.md,
    5.6): the model by the open BIOSes' rule, dosbox by the reference BIOS's. Each must
    show the type the program asked for by its rule."""
    wanted = dos["cursor_type"]
    height = dos["char_height"]
    shown_by = [("dosbox", dos["cursor"], cursor_rule_b)]
    if model_cursor is not None:
        shown_by.append(("the model", model_cursor, cursor_rule_a))
    for who, shown, rule in shown_by:
        start, end = rule(wanted >> 8, wanted & 0xFF, height)
        visible = (wanted >> 8) & 0x60 == 0 and start <= end and start < height
        check((shown["start"], shown["end"], shown["visible"]) == (start, end, visible),
              f"{label}: the cursor type {wanted:04X}h the program set shows as lines {shown['start']}..{shown['end']}"
              f" ({'shown' if shown['visible'] else 'hidden'}) in {who}; its BIOS's rule gives {start}..{end}")


def first_text_screen(dos, start_mode, check, label="break"):
    """The screen at the exit screen's first text, where a break ends the program: the
    start-up text mode set again (its page cleared to blanks in light grey), the cursor
    hidden (type 2808h) at the top left, the break's key 0000h still waiting."""
    check(dos["mode"] == start_mode, f"{label}: mode {dos['mode']} (the start-up mode {start_mode} restored)")
    blank = sum(1 for row in dos["text"] for c in row if c == " ")
    plain = sum(row.count("07") for row in dos["attributes"])  # pairs; the page is aligned
    cells = dos["columns"] * dos["rows"]
    check(blank == cells and plain >= cells, f"{label}: all {cells} cells blank, light grey ({blank} blank)")
    check([dos["cursor"][k] for k in ("column", "row")] == [1, 1], f"{label}: cursor at the top left")
    check(dos["cursor_type"] == 0x2808, f"{label}: the cursor type the program set last is 2808h (hidden), "
                                        f"{dos['cursor_type']:04X}h")
    cursor_checks(dos, None, check, label)
    check(dos["keys_pending"] == 1, f"{label}: the break's key waiting ({dos['keys_pending']} keys)")
    return cells


def screens(dos, model, check, label="25 rows"):
    """The text page, the cursor and the mode, cell for cell."""
    for key in ("mode", "columns", "rows"):
        check(dos[key] == model[key], f"{label}: {key} {dos[key]} in dosbox, {model[key]} in the model")
    cells = 0
    differing = []
    for row, (a, b, c, d) in enumerate(zip(dos["text"], model["text"], dos["attributes"], model["attributes"])):
        for column in range(min(len(a), len(b))):
            cells += 1
            if a[column] != b[column] or c[2 * column:2 * column + 2] != d[2 * column:2 * column + 2]:
                differing.append((row + 1, column + 1))
    check(not differing and len(dos["text"]) == len(model["text"]),
          f"{label}: {cells} cells (character and attribute) equal"
          + (f"; {len(differing)} differ, first at row {differing[0][0]} column {differing[0][1]}"
             if differing else ""))
    position = ("column", "row")
    check([dos["cursor"][k] for k in position] == [model["cursor"][k] for k in position],
          f"{label}: cursor at {[dos['cursor'][k] for k in position]} in dosbox, "
          f"{[model['cursor'][k] for k in position]} in the model")
    cursor_checks(dos, model["cursor"], check, label)
    check(dos["keys_pending"] == model["keys_pending"],
          f"{label}: {dos['keys_pending']} keys waiting in dosbox, {model['keys_pending']} in the model")
    return cells
