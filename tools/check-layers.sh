#!/usr/bin/env bash
# Lists every include in src/ that points up the layer order of tools/layers.txt (a folder including a
# header of a layer above its own) or reaches a library that only platform/ may use, and exits 1 when
# there is one. --quiet leaves out the closing count
# when all is well (the build runs it so).
set -euo pipefail
cd "$(dirname "$0")/.."
quiet=0
[ "${1:-}" = --quiet ] && quiet=1
find src -name '*.h' -o -name '*.cpp' | LC_ALL=C sort | xargs awk -v quiet="$quiet" '
  # The folder of a path below src/: "collection", or "collection/ui" for the forms.
  function folder(path,   p) {
    split(path, p, "/")
    return p[2] == "ui" ? p[1] "/ui" : p[1]
  }
  BEGIN {
    while ((getline line < "tools/layers.txt") > 0) {
      if (line ~ /^#/ || line !~ /[^ \t]/) continue
      n = split(line, f, /[ \t]+/)
      ++layers
      for (i = 2; i <= n; ++i) { rank[f[i]] = layers; name[f[i]] = f[1] }
    }
  }
  FNR == 1 {
    from = folder(substr(FILENAME, 5)); files++
    if (!(from in rank) && from != "app") { print FILENAME ": folder " from " is in no layer of tools/layers.txt"; bad++ }
  }
  /^[ \t]*#[ \t]*include[ \t]*"/ {
    target = $0; sub(/^[^"]*"/, "", target); sub(/".*$/, "", target)
    to = folder(target)
    if (!(to in rank) || to == from) next
    between++
    if (from == "app" || rank[to] <= rank[from]) next
    printf "%s:%d: includes \"%s\": layer %s is above %s\n", FILENAME, FNR, target, name[to], name[from]
    bad++
  }
  # iconv, zlib, libjpeg, giflib, libxml2, Hunspell, libsodium and GMime are linked to the platform alone.
  from != "platform" && /^[ \t]*#[ \t]*include[ \t]*</ {
    header = $0; sub(/^[^<]*</, "", header); sub(/>.*$/, "", header)
    if (header ~ /^(libxml|gmime|glib|hunspell|sodium)\// || header ~ /^(iconv|zlib|jpeglib|gif_lib|sodium|glib|hunspell)\.h/) {
      printf "%s:%d: includes <%s>: only the platform uses that library\n", FILENAME, FNR, header
      bad++
    }
  }
  END {
    if (!quiet || bad)
      printf "check-layers: %d files, %d layers, %d includes across folders, %d pointing up or past the platform\n", files, layers, between, bad
    exit (bad > 0)
  }' || exit 1
