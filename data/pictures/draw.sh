#!/usr/bin/env bash
# Draws the setup dialog's pictures with ImageMagick primitives on a 256-pixel canvas and scales
# them down. The icons become ICO files (16 and 32 pixels; the window icon also 48), the rule
# dialog's picture a 48-pixel PNG. Writes beside this script; rerun after changing a drawing.
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# One palette for every picture: dark slate outlines, light faces, four accents.
OUTLINE='#2e3d4f'
FACE='#dfe8f2'
METAL='#c3ccd6'
BLUE='#3a78d8'
GREEN='#3fa34d'
ORANGE='#f0a830'
RED='#d9473f'

canvas() { # NAME DRAW-ARGUMENTS...
    local name=$1
    shift
    convert -size 256x256 xc:none -strokewidth 8 "$@" "$tmp/$name.png"
}

# The monitor that several pictures share: frame, screen, stand.
monitor() {
    printf '%s\n' -fill "$OUTLINE" -stroke none -draw 'roundrectangle 16,28 240,196 18,18' \
        -draw 'polygon 108,194 148,194 160,226 96,226' -draw 'roundrectangle 68,220 188,238 6,6'
}

scaled() { # NAME SIZE
    convert "$tmp/$1.png" -filter Lanczos -resize "$2x$2" -strip "$tmp/$1-$2.png"
}

ico() { # NAME SIZES...
    local name=$1 files=()
    shift
    for size in "$@"; do
        scaled "$name" "$size"
        files+=("$tmp/$name-$size.png")
    done
    convert "${files[@]}" -strip "$name.ico"
}

mapfile -t MONITOR < <(monitor)

# The plug-in: a screen tiled in the four accent colours.
canvas tessel_icon "${MONITOR[@]}" \
    -fill "$FACE" -draw 'roundrectangle 32,44 224,180 8,8' \
    -fill "$BLUE" -draw 'roundrectangle 48,56 124,108 6,6' \
    -fill "$GREEN" -draw 'roundrectangle 132,56 208,108 6,6' \
    -fill "$ORANGE" -draw 'roundrectangle 48,116 124,168 6,6' \
    -fill "$RED" -draw 'roundrectangle 132,116 208,168 6,6'
ico tessel_icon 16 32 48

# The connection: a desktop window on a monitor in front of its server.
canvas 101 \
    -fill "$METAL" -stroke "$OUTLINE" -draw 'roundrectangle 148,16 236,224 10,10' \
    -fill "$OUTLINE" -stroke none -draw 'roundrectangle 164,40 220,54 3,3' \
    -draw 'roundrectangle 164,66 220,80 3,3' -fill "$GREEN" -draw 'circle 192,196 192,206' \
    -fill "$OUTLINE" -draw 'roundrectangle 12,72 176,196 14,14' \
    -draw 'polygon 78,194 110,194 120,222 68,222' -draw 'roundrectangle 48,216 140,232 5,5' \
    -fill "$BLUE" -draw 'rectangle 26,86 162,182' \
    -fill "$FACE" -draw 'rectangle 50,104 138,164' -fill "$OUTLINE" -draw 'rectangle 50,104 138,116'
ico 101 16 32

# The display: a monitor showing the three primaries.
canvas monitor_rgb "${MONITOR[@]}" \
    -fill "$RED" -draw 'rectangle 32,44 96,180' \
    -fill "$GREEN" -draw 'rectangle 96,44 160,180' \
    -fill "$BLUE" -draw 'rectangle 160,44 224,180'
ico monitor_rgb 16 32

# Sound: a loudspeaker with three waves.
canvas loudspeaker2 \
    -fill "$OUTLINE" -stroke "$OUTLINE" -draw 'roundrectangle 16,96 60,160 6,6' \
    -fill "$METAL" -draw 'polygon 60,100 112,52 112,204 60,156' \
    -fill none -stroke "$BLUE" -strokewidth 16 -draw 'arc 76,92 148,164 -45,45' \
    -draw 'arc 40,56 184,200 -45,45' -draw 'arc 4,20 220,236 -42,42'
ico loudspeaker2 16 32

# Devices: an expansion card with its bracket, chips and contacts.
contacts=()
for x in 84 100 116 132 148 180 196 212; do
    contacts+=(-draw "rectangle $x,186 $((x + 9)),210")
done
canvas PCI-card \
    -fill "$METAL" -stroke "$OUTLINE" -draw 'rectangle 8,36 32,228' \
    -fill "$GREEN" -draw 'roundrectangle 32,60 240,186 6,6' \
    -fill "$OUTLINE" -stroke none -draw 'rectangle 66,86 130,150' -draw 'rectangle 152,92 216,132' \
    -fill "$ORANGE" "${contacts[@]}" \
    -fill none -stroke "$FACE" -strokewidth 5 -draw 'polyline 130,118 152,118' \
    -draw 'polyline 98,150 98,172 176,172 176,132'
ico PCI-card 16 32

# The credential rule: a user with a padlock.
canvas user1_lock \
    -fill "$BLUE" -stroke "$OUTLINE" -draw 'circle 104,76 104,122' \
    -draw 'path "M 20,236 C 20,140 188,140 188,236 Z"' \
    -fill none -strokewidth 16 -draw 'path "M 168,172 L 168,150 A 26,26 0 0 1 220,150 L 220,172"' \
    -fill "$ORANGE" -strokewidth 8 -draw 'roundrectangle 146,166 242,246 10,10' \
    -fill "$OUTLINE" -stroke none -draw 'circle 194,196 194,206' -draw 'rectangle 189,198 199,226'
scaled user1_lock 48
convert "$tmp/user1_lock-48.png" -depth 8 -strip user1_lock.png
