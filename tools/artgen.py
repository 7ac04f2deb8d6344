#!/usr/bin/env python3
"""Turns the project's text art (resources/art/*.txt) into the binary pictures the programs
carry: the sprite file, icons and the pointer.

Art files hold a legend and pictures. A legend line "colour C RRGGBB" gives character C the
colour RRGGBB ("none" for transparent; "invert" for a pointer's inverted pixels). A picture
starts with "picture NAME" (a pointer adds "hotspot X Y") and runs, one character a pixel and
one line a row, to the next blank line. "#" starts a comment line.

  artgen.py sprites OUT.spr ART... NAME...   sprite file: every named picture, 4 bpp + mask
  artgen.py icon OUT.ico ART... NAME...      icon file: one image per named picture
  artgen.py cursor OUT.cur ART... NAME       pointer: one 1 bpp image
  artgen.py preview OUT.png ART... NAME...   enlarged view of pictures, for checking the art
"""
import struct
import sys
import zlib

NONE = 'none'
INVERT = 'invert'
# The sprite format's mode 27: 90 by 90 dots per inch, 4 bits per pixel, square pixels.
SPRITE_MODE = 27


class ArtError(Exception):
    pass


def read_art(paths):
    legend, pictures = {}, {}
    for path in paths:
        with open(path, encoding='ascii') as f:
            lines = f.read().split('\n')
        current = None
        for number, line in enumerate(lines, 1):
            where = '%s:%d' % (path, number)
            if current is not None:
                if line.strip() == '':
                    current = None
                    continue
                rows = current['rows']
                if rows and len(line) != len(rows[0]):
                    raise ArtError('%s: row of %d pixels, picture is %d wide'
                                   % (where, len(line), len(rows[0])))
                for c in line:
                    if c not in legend:
                        raise ArtError('%s: character %r is not in the legend' % (where, c))
                rows.append(line)
                continue
            words = line.split()
            if not words or words[0].startswith('#'):
                continue
            if words[0] == 'colour' and len(words) == 3 and len(words[1]) == 1:
                value = words[2]
                if value not in (NONE, INVERT):
                    value = int(value, 16)
                legend[words[1]] = value
            elif words[0] == 'picture' and len(words) in (2, 5):
                hotspot = (0, 0)
                if len(words) == 5 and words[2] == 'hotspot':
                    hotspot = (int(words[3]), int(words[4]))
                current = {'name': words[1], 'rows': [], 'hotspot': hotspot, 'where': where}
                pictures[words[1]] = current
            else:
                raise ArtError('%s: cannot read %r' % (where, line))
    return legend, pictures


def pixels(legend, picture):
    """Rows of colours (0xRRGGBB, NONE or INVERT), top row first."""
    if not picture['rows']:
        raise ArtError('%s: picture %s has no rows' % (picture['where'], picture['name']))
    return [[legend[c] for c in row] for row in picture['rows']]


def pick(pictures, names):
    missing = [n for n in names if n not in pictures]
    if missing:
        raise ArtError('no picture named ' + ', '.join(missing))
    return [pictures[n] for n in names]


def pack_rows(rows, bits, value):
    """Packs rows into words, pixels from the least significant bit up; rows padded to words."""
    out = bytearray()
    per_word = 32 // bits
    for row in rows:
        words = [0] * ((len(row) + per_word - 1) // per_word)
        for i, p in enumerate(row):
            words[i // per_word] |= value(p) << ((i % per_word) * bits)
        out += struct.pack('<%dI' % len(words), *words)
    return out


def sprite(legend, picture):
    rows = pixels(legend, picture)
    colours = []
    for row in rows:
        for p in row:
            if p not in (NONE, INVERT) and p not in colours:
                colours.append(p)
    if INVERT in (p for row in rows for p in row):
        raise ArtError('%s: sprites have no inverted pixels' % picture['where'])
    if len(colours) > 16:
        raise ArtError('%s: %s uses %d colours, a 4 bpp sprite holds 16'
                       % (picture['where'], picture['name'], len(colours)))
    colours += [0] * (16 - len(colours))
    name = picture['name'].encode('ascii')
    if len(name) > 12:
        raise ArtError('%s: sprite names have at most 12 characters' % picture['where'])
    width, height = len(rows[0]), len(rows)
    image = pack_rows(rows, 4, lambda p: 0 if p == NONE else colours.index(p))
    mask = pack_rows(rows, 4, lambda p: 0 if p == NONE else 15)
    palette = b''.join(struct.pack('<II', bbggrr00(c), bbggrr00(c)) for c in colours)
    words = (width * 4 + 31) // 32
    image_offset = 44 + len(palette)
    mask_offset = image_offset + len(image)
    size = mask_offset + len(mask)
    header = struct.pack('<I12s7I', size, name, words - 1, height - 1, 0, (width * 4 - 1) % 32,
                         image_offset, mask_offset, SPRITE_MODE)
    return header + palette + image + mask


def bbggrr00(rgb):
    r, g, b = (rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255
    return (b << 24) | (g << 16) | (r << 8)


def sprite_file(legend, chosen):
    sprites = b''.join(sprite(legend, p) for p in chosen)
    # A sprite area without its size word: its offsets count that missing word.
    return struct.pack('<3I', len(chosen), 16, 16 + len(sprites)) + sprites


def bmp_rows_bottom_up(rows):
    return list(reversed(rows))


def and_mask(rows, transparent):
    return b''.join(pack_msb(row, lambda p: 1 if transparent(p) else 0) for row in rows)


def pack_msb(row, bit):
    """One bit a pixel, most significant first, padded to a 32-bit boundary (DIB order)."""
    out = bytearray((len(row) + 31) // 32 * 4)
    for i, p in enumerate(row):
        if bit(p):
            out[i // 8] |= 0x80 >> (i % 8)
    return bytes(out)


def icon_image(legend, picture):
    rows = pixels(legend, picture)
    width, height = len(rows[0]), len(rows)
    if INVERT in (p for row in rows for p in row):
        raise ArtError('%s: icons have no inverted pixels' % picture['where'])
    up = bmp_rows_bottom_up(rows)
    xor = b''.join(b''.join(b'\0\0\0\0' if p == NONE else
                            struct.pack('<4B', p & 255, (p >> 8) & 255, p >> 16, 255)
                            for p in row) for row in up)
    mask = and_mask(up, lambda p: p == NONE)
    header = struct.pack('<IiiHHIIiiII', 40, width, height * 2, 1, 32, 0, len(xor) + len(mask),
                         0, 0, 0, 0)
    return width, height, header + xor + mask


def cursor_image(legend, picture):
    rows = pixels(legend, picture)
    width, height = len(rows[0]), len(rows)
    for row in rows:
        for p in row:
            if p not in (NONE, INVERT, 0x000000, 0xFFFFFF):
                raise ArtError('%s: a pointer is black, white, none or invert' % picture['where'])
    up = bmp_rows_bottom_up(rows)
    # AND 1 XOR 0 shows the screen, AND 1 XOR 1 inverts it, AND 0 gives the XOR colour.
    xor = b''.join(pack_msb(row, lambda p: p in (INVERT, 0xFFFFFF)) for row in up)
    mask = and_mask(up, lambda p: p in (NONE, INVERT))
    header = struct.pack('<IiiHHIIiiII', 40, width, height * 2, 1, 1, 0, len(xor) + len(mask),
                         0, 0, 2, 0)
    colours = struct.pack('<8B', 0, 0, 0, 0, 255, 255, 255, 0)
    return width, height, header + colours + xor + mask


def directory_file(kind, images):
    """An icon (kind 1) or cursor (kind 2) file; images are (width, height, data, a, b) where
    a and b are planes and bit count for an icon, the hotspot for a cursor."""
    out = struct.pack('<3H', 0, kind, len(images))
    offset = 6 + 16 * len(images)
    for width, height, data, a, b in images:
        out += struct.pack('<4B2H2I', width % 256, height % 256, 0, 0, a, b, len(data), offset)
        offset += len(data)
    return out + b''.join(image[2] for image in images)


def icon_file(legend, chosen):
    images = []
    for picture in chosen:
        width, height, data = icon_image(legend, picture)
        images.append((width, height, data, 1, 32))
    return directory_file(1, images)


def cursor_file(legend, chosen):
    if len(chosen) != 1:
        raise ArtError('a pointer file holds one picture')
    width, height, data = cursor_image(legend, chosen[0])
    x, y = chosen[0]['hotspot']
    return directory_file(2, [(width, height, data, x, y)])


def preview(legend, chosen, zoom=8):
    """Pictures side by side, enlarged, over a chequered background; the hotspot marked."""
    sets = [pixels(legend, p) for p in chosen]
    width = sum(len(r[0]) + 2 for r in sets) * zoom
    height = (max(len(r) for r in sets) + 2) * zoom
    canvas = [[0xC0C0C0 if ((x // 4 + y // 4) & 1) else 0xA0A0A0 for x in range(width)]
              for y in range(height)]
    left = zoom
    for rows, picture in zip(sets, chosen):
        for y, row in enumerate(rows):
            for x, p in enumerate(row):
                if p == NONE:
                    continue
                colour = 0xFF00FF if p == INVERT else p
                for dy in range(zoom):
                    for dx in range(zoom):
                        canvas[zoom + y * zoom + dy][left + x * zoom + dx] = colour
        hx, hy = picture['hotspot']
        if hx or hy:
            canvas[zoom + hy * zoom + zoom // 2][left + hx * zoom + zoom // 2] = 0xFF0000
        left += (len(rows[0]) + 2) * zoom
    raw = b''.join(b'\0' + b''.join(struct.pack('>I', c)[1:] for c in row) for row in canvas)

    def chunk(kind, data):
        return (struct.pack('>I', len(data)) + kind + data
                + struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>2I5B', width, height, 8, 2, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))


WRITERS = {'sprites': sprite_file, 'icon': icon_file, 'cursor': cursor_file, 'preview': preview}


def main(argv):
    if len(argv) < 4 or argv[1] not in WRITERS:
        sys.stderr.write(__doc__)
        return 2
    arts = [a for a in argv[3:] if a.endswith('.txt')]
    names = [a for a in argv[3:] if not a.endswith('.txt')]
    try:
        legend, pictures = read_art(arts)
        data = WRITERS[argv[1]](legend, pick(pictures, names))
    except (ArtError, OSError, ValueError) as e:
        sys.stderr.write('artgen: %s\n' % e)
        return 1
    with open(argv[2], 'wb') as f:
        f.write(data)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
