#!/bin/bash
# Rebuilds dulbet's picture set from the free-licensed source files: the
# pictures the screens show, their double-size variants in 2x/ and the desktop
# icons in icons/, rendered from the program's own drawing dulbet.svg.
#
# Usage: make-pictures.sh [SOURCE_DIR [OUTPUT_DIR]]
#   SOURCE_DIR  folder with the source files listed in CREDITS.md
#               (default: ../../../shared/media-sources next to this script)
#   OUTPUT_DIR  where the pictures are written (default: this script's folder)
#
# Needs imagemagick (convert), librsvg2-bin (rsvg-convert), python3 (standard
# library only) and the fonts-crosextra-carlito or fonts-dejavu-core fonts.
# Set CONVERT to use another ImageMagick convert binary.
# Every step is deterministic: the same sources and tools give byte-identical files.
set -euo pipefail

script_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
src=${1:-$script_dir/../../../shared/media-sources}
out=${2:-$script_dir}
CONVERT=${CONVERT:-convert}

die() { echo "make-pictures.sh: $*" >&2; exit 1; }

for tool in "$CONVERT" rsvg-convert python3 sed; do
    command -v "$tool" >/dev/null 2>&1 || die "missing tool '$tool' (apt-get install imagemagick librsvg2-bin python3)"
done
[ -d "$src" ] || die "source folder '$src' not found"
src=$(cd "$src" && pwd)
mkdir -p "$out" "$out/2x" "$out/icons"
out=$(cd "$out" && pwd)

for f in star-fill-bootstrap-icons.svg volume-up-fill-bootstrap-icons.svg \
         hand-thumbs-up-fill-bootstrap-icons.svg hand-thumbs-down-fill-bootstrap-icons.svg \
         lion-openclipart-svg.svg elephant-scratch.gif mouse-tuxpaint-stamps-default.png \
         leopard-ruby-rmagick-doc.jpg tortoise-openclipart-svg.svg; do
    [ -f "$src/$f" ] || die "source file '$src/$f' not found"
done

icon_font=
for f in /usr/share/fonts/truetype/crosextra/Carlito-BoldItalic.ttf \
         /usr/share/fonts/truetype/dejavu/DejaVuSans-BoldOblique.ttf; do
    if [ -f "$f" ]; then icon_font=$f; break; fi
done
[ -n "$icon_font" ] || die "no bold italic font found (apt-get install fonts-crosextra-carlito)"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Colours.
star_green='#1f9e30'
speaker_blue='#1d5fd6'
badge_green='#2e9e3e'
badge_red='#d42d2d'
icon_yellow='#ffe033'
sky_top='#a9d4f2'
sky_bottom='#e3f1fb'
grass='#bcd98c'
grass_shadow='#a3c676'

# Output encoders: baseline JPEG with three YCbCr components, 8-bit RGBA PNG
# without time stamps.
jpeg_photo=(-strip -colorspace sRGB -type TrueColor -interlace none
            -sampling-factor '2x2,1x1,1x1' -quality 90)
jpeg_icon=(-strip -colorspace sRGB -type TrueColor -interlace none
           -sampling-factor '1x1,1x1,1x1' -quality 95)
png_rgba=(-strip -alpha opaque -define 'png:exclude-chunks=date,time'
          -define png:compression-level=9)

# recolour SVG COLOUR OUT: a Bootstrap icon filled with COLOUR.
recolour() { sed "s/currentColor/$2/g" "$1" > "$3"; }

# Small writer for the two palette formats ImageMagick does not write exactly
# as needed (a BMP with a full 256-entry palette and a 4-bit BMP-in-ICO icon).
cat > "$tmp/palette_writer.py" <<'PY'
import struct
import sys


def read_rgba(path, width, height):
    data = open(path, "rb").read()
    if len(data) != width * height * 4:
        sys.exit(f"{path}: expected {width * height * 4} bytes of RGBA, got {len(data)}")
    return [tuple(data[i:i + 4]) for i in range(0, len(data), 4)]


def palette_of(pixels, size):
    colours = sorted({p[:3] for p in pixels if p[3] >= 128})
    if len(colours) > size:
        sys.exit(f"{len(colours)} colours do not fit a {size}-entry palette")
    colours += [(0, 0, 0)] * (size - len(colours))
    return colours, {c: i for i, c in enumerate(colours)}


def palette_bytes(colours):
    return b"".join(bytes((b, g, r, 0)) for r, g, b in colours)


def info_header(width, height, bits, image_size, colours_used):
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, image_size,
                       3780, 3780, colours_used, 0)


def write_bmp8(raw, width, height, out):
    pixels = read_rgba(raw, width, height)
    colours, index = palette_of(pixels, 256)
    stride = (width + 3) // 4 * 4
    rows = []
    for y in range(height - 1, -1, -1):  # bottom-up
        row = bytes(index[pixels[y * width + x][:3]] for x in range(width))
        rows.append(row + b"\0" * (stride - width))
    bits = b"".join(rows)
    offset = 14 + 40 + 256 * 4
    data = (b"BM" + struct.pack("<IHHI", offset + len(bits), 0, 0, offset)
            + info_header(width, height, 8, len(bits), 256) + palette_bytes(colours) + bits)
    open(out, "wb").write(data)


def write_ico4(raw, width, height, out):
    pixels = read_rgba(raw, width, height)
    colours, index = palette_of(pixels, 16)
    xor_stride = ((width * 4 + 31) // 32) * 4
    and_stride = ((width + 31) // 32) * 4
    xor_rows, and_rows = [], []
    for y in range(height - 1, -1, -1):  # bottom-up
        nibbles, mask = [], bytearray(and_stride)
        for x in range(width):
            p = pixels[y * width + x]
            if p[3] >= 128:
                nibbles.append(index[p[:3]])
            else:
                nibbles.append(0)
                mask[x // 8] |= 0x80 >> (x % 8)
        if len(nibbles) % 2:
            nibbles.append(0)
        row = bytes((nibbles[i] << 4) | nibbles[i + 1] for i in range(0, len(nibbles), 2))
        xor_rows.append(row + b"\0" * (xor_stride - len(row)))
        and_rows.append(bytes(mask))
    xor, and_mask = b"".join(xor_rows), b"".join(and_rows)
    image = (info_header(width, 2 * height, 4, len(xor) + len(and_mask), 16)
             + palette_bytes(colours) + xor + and_mask)
    entry = struct.pack("<BBBBHHII", width % 256, height % 256, 16, 0, 1, 4, len(image), 6 + 16)
    open(out, "wb").write(struct.pack("<HHH", 0, 1, 1) + entry + image)


kind, raw, width, height, out = sys.argv[1:]
{"bmp8": write_bmp8, "ico4": write_ico4}[kind](raw, int(width), int(height), out)
PY

# Every picture whose source is scalable or larger than the picture is also made
# at twice its size (NAME@2x), for displays with two device pixels per pixel.
# The double-size variants are lossless PNG where the source is drawn and JPEG
# where it is a photograph; they show exactly the same scene.

# --- star: green star on white, 8-bit BMP with a 256-entry palette, 100 x 95 ---
recolour "$src/star-fill-bootstrap-icons.svg" "$star_green" "$tmp/star.svg"
rsvg-convert -w 800 -h 800 "$tmp/star.svg" -o "$tmp/star-big.png"
"$CONVERT" "$tmp/star-big.png" -trim +repage -background white -alpha remove -alpha off \
    -filter Lanczos -resize 98x93 -gravity center -extent 100x95 \
    +dither -colors 256 -alpha opaque -depth 8 "rgba:$tmp/star.rgba"
python3 "$tmp/palette_writer.py" bmp8 "$tmp/star.rgba" 100 95 "$out/star.bmp"
"$CONVERT" "$tmp/star-big.png" -trim +repage -background white -alpha remove -alpha off \
    -filter Lanczos -resize 196x186 -gravity center -extent 200x190 \
    "${png_rgba[@]}" "PNG32:$out/2x/star@2x.png"

# lion S OUT: standing lion on sky and grass, portrait 375 x 500 at scale S.
# The lion is drawn larger than the frame so that its body fills the width;
# only the end of the tail leaves the picture on the left.
lion() {
    local s=$1 target=$2
    "$CONVERT" "$tmp/lion-big.png" -trim +repage -filter Lanczos -resize $((420 * s))x "$tmp/lion-fit.png"
    "$CONVERT" -size $((375 * s))x$((390 * s)) "gradient:$sky_top-$sky_bottom" \
        \( -size $((375 * s))x$((110 * s)) "xc:$grass" \) -append \
        -fill "$grass_shadow" -draw "ellipse $((186 * s)),$((484 * s)) $((145 * s)),$((9 * s)) 0,360" \
        "$tmp/lion-fit.png" -gravity southeast -geometry +$((6 * s))+$((14 * s)) -composite \
        "${jpeg_photo[@]}" "JPEG:$target"
}
rsvg-convert -w 1600 "$src/lion-openclipart-svg.svg" -o "$tmp/lion-big.png"
lion 1 "$out/lion.jpg"
lion 2 "$out/2x/lion@2x.jpg"

# --- elephant: cut-out photograph on white, JPEG 259 x 194 ---
# (its source is no larger than the picture: no double-size variant)
"$CONVERT" "$src/elephant-scratch.gif[0]" +repage -trim +repage \
    -background white -alpha remove -alpha off \
    -filter Lanczos -resize 251x186 -gravity center -extent 259x194 \
    "${jpeg_photo[@]}" "JPEG:$out/elephant.jpg"

# --- mouse: cut-out photograph on white, JPEG 300 x 208 ---
# (its source is smaller than the picture: no double-size variant)
"$CONVERT" "$src/mouse-tuxpaint-stamps-default.png" -trim +repage \
    -background white -alpha remove -alpha off \
    -filter Lanczos -resize 290x198 -gravity center -extent 300x208 \
    "${jpeg_photo[@]}" "JPEG:$out/mouse.jpg"

# --- leopard: the big cat cropped from the photograph, opaque RGBA PNG 275 x 183 ---
"$CONVERT" "$src/leopard-ruby-rmagick-doc.jpg" -crop 900x599+62+150 +repage \
    -filter Lanczos -resize '275x183!' \
    "${png_rgba[@]}" "PNG32:$out/leopard.png"
"$CONVERT" "$src/leopard-ruby-rmagick-doc.jpg" -crop 900x599+62+150 +repage \
    -filter Lanczos -resize '550x366!' \
    "${jpeg_photo[@]}" "JPEG:$out/2x/leopard@2x.jpg"

# --- turtle: the tortoise cropped from its page, on white, opaque RGBA PNG 276 x 183 ---
rsvg-convert -w 2400 "$src/tortoise-openclipart-svg.svg" -o "$tmp/turtle-big.png"
"$CONVERT" "$tmp/turtle-big.png" -trim +repage -background white -alpha remove -alpha off \
    -filter Lanczos -resize 266x175 -gravity center -extent 276x183 \
    "${png_rgba[@]}" "PNG32:$out/turtle.png"
"$CONVERT" "$tmp/turtle-big.png" -trim +repage -background white -alpha remove -alpha off \
    -filter Lanczos -resize 532x350 -gravity center -extent 552x366 \
    "${jpeg_photo[@]}" "JPEG:$out/2x/turtle@2x.jpg"

# --- speaker: blue loudspeaker on white, JPEG 29 x 18 ---
recolour "$src/volume-up-fill-bootstrap-icons.svg" "$speaker_blue" "$tmp/speaker.svg"
rsvg-convert -w 640 -h 640 "$tmp/speaker.svg" -o "$tmp/speaker-big.png"
"$CONVERT" "$tmp/speaker-big.png" -trim +repage -background white -alpha remove -alpha off \
    -filter Lanczos -resize 27x16 -gravity center -extent 29x18 \
    "${jpeg_icon[@]}" "JPEG:$out/speaker.jpg"
"$CONVERT" "$tmp/speaker-big.png" -trim +repage -background white -alpha remove -alpha off \
    -filter Lanczos -resize 54x32 -gravity center -extent 58x36 \
    "${png_rgba[@]}" "PNG32:$out/2x/speaker@2x.png"

# badge NAME SVG DISC_COLOUR WIDTH HEIGHT: a white thumb on a coloured disc,
# drawn four times larger and then reduced, white around the disc; written at
# WIDTH x HEIGHT and at twice that.
badge() {
    local name=$1 svg=$2 colour=$3 w=$4 h=$5
    local bw=$((w * 4)) bh=$((h * 4))
    local d=$(( (w < h ? w : h) * 4 - 8 ))
    local cx=$((bw / 2)) cy=$((bh / 2))
    local thumb=$((d * 60 / 100))
    recolour "$svg" white "$tmp/$name-thumb.svg"
    rsvg-convert -w 800 -h 800 "$tmp/$name-thumb.svg" -o "$tmp/$name-thumb-big.png"
    "$CONVERT" "$tmp/$name-thumb-big.png" -trim +repage -filter Lanczos \
        -resize "${thumb}x${thumb}" "$tmp/$name-thumb.png"
    "$CONVERT" -size "${bw}x${bh}" xc:white -fill "$colour" \
        -draw "circle $cx,$cy $cx,$((cy - d / 2))" \
        "$tmp/$name-thumb.png" -gravity center -composite "$tmp/$name-big.miff"
    "$CONVERT" "$tmp/$name-big.miff" -filter Lanczos -resize "${w}x${h}!" \
        "${jpeg_icon[@]}" "JPEG:$out/$name.jpg"
    "$CONVERT" "$tmp/$name-big.miff" -filter Lanczos -resize "$((w * 2))x$((h * 2))!" \
        "${png_rgba[@]}" "PNG32:$out/2x/$name@2x.png"
}
badge thumbs-up "$src/hand-thumbs-up-fill-bootstrap-icons.svg" "$badge_green" 79 75
badge thumbs-down "$src/hand-thumbs-down-fill-bootstrap-icons.svg" "$badge_red" 78 67

# --- program icon: black italic "zb" on a yellow square, 16 colours ---
"$CONVERT" -size 32x32 "xc:$icon_yellow" -fill none -stroke '#b08c00' -strokewidth 1 \
    -draw 'rectangle 0.5,0.5 31.5,31.5' -stroke none -fill black \
    -font "$icon_font" -pointsize 25 -gravity center -annotate +0+0 zb \
    +dither -colors 16 -alpha opaque -depth 8 "rgba:$tmp/icon.rgba"
python3 "$tmp/palette_writer.py" ico4 "$tmp/icon.rgba" 32 32 "$out/dulbet.ico"

# --- desktop icons: every size rendered from the one scalable drawing dulbet.svg ---
for size in 16 24 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" "$script_dir/dulbet.svg" -o "$tmp/icon-$size.png"
    "$CONVERT" "$tmp/icon-$size.png" -strip -define 'png:exclude-chunks=date,time' \
        -define png:compression-level=9 "PNG32:$out/icons/dulbet-$size.png"
done

echo "pictures written to $out"
