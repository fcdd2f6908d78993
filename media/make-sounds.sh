#!/usr/bin/env bash
# Makes the nine word recordings that the vocabulary screens play:
# each Esperanto word spoken by espeak-ng's Esperanto voice, a little slowly,
# with the silence at both ends cut off, all brought to the same loudness,
# and stored as Windows Media Audio (ASF container, wmav2), mono 22050 Hz.
#
#   media/make-sounds.sh [OUTPUT_DIR]      (default: media/vezir beside this script)
#
# Needs espeak-ng, sox and ffmpeg (Debian: espeak-ng sox ffmpeg).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
out=${1:-$here/vezir}

mapfile -t words < <(grep -v '^#' "$here/vezir/words.txt")

rate_wpm=120         # espeak-ng's default is 175 words per minute
sample_rate=22050
bitrate=64k
target_rms_db=-20    # every word is brought to this RMS level...
peak_ceiling_db=-1   # ...unless that would push its peak above this

for tool in espeak-ng sox ffmpeg; do
    command -v "$tool" >/dev/null || { echo "make-sounds.sh: $tool is not installed" >&2; exit 1; }
done

mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Prints one field ("RMS lev dB", "Pk lev dB") of sox's stats for a file.
stat_db() {
    sox "$1" -n stats 2>&1 | awk -v key="$2" 'index($0, key) == 1 { print $NF; exit }'
}

# sox -R: dither with a fixed seed, so every run makes the same files.
for w in "${words[@]}"; do
    raw=$work/$w.raw.wav
    trimmed=$work/$w.trim.wav
    even=$work/$w.even.wav

    espeak-ng -v eo -s "$rate_wpm" -w "$raw" "$w"

    # Cut leading silence, then reverse and do it again for the trailing end;
    # keep 30 ms of each so the word does not start or stop on a hard edge.
    sox -R "$raw" -c 1 -r "$sample_rate" "$trimmed" \
        silence 1 0.02 0.5% reverse silence 1 0.02 0.5% reverse pad 0.03 0.03

    rms=$(stat_db "$trimmed" "RMS lev dB")
    peak=$(stat_db "$trimmed" "Pk lev dB")
    gain=$(awk -v r="$rms" -v p="$peak" -v t="$target_rms_db" -v c="$peak_ceiling_db" \
        'BEGIN { g = t - r; if (p + g > c) g = c - p; printf "%.2f", g }')
    sox -R "$trimmed" "$even" gain "$gain"

    ffmpeg -nostdin -hide_banner -loglevel error -y -i "$even" \
        -map_metadata -1 -fflags +bitexact -flags:a +bitexact \
        -ac 1 -ar "$sample_rate" -c:a wmav2 -b:a "$bitrate" -f asf "$out/$w.wma"

    printf '%-10s %5.2f s  gain %+6.2f dB\n' "$w" \
        "$(soxi -D "$even")" "$gain"
done
