#!/usr/bin/env bash
# Lists every include in src/ that points up the layer order of tools/layers.txt (a folder including a
# header of a layer above its own), and exits 1 when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."
find src -name '*.h' -o -name '*.cpp' | LC_ALL=C sort | xargs awk '
  # The folder of a path below src/: "collection", or "collection/ui" for the forms.
  function folder(path,   p) {
    split(path, p, "/")
    return p[2] == "ui" ? p[1] "/ui" : p[1]
  }
  FNR == 1 {
    if (!loaded) {
      while ((getline line < "tools/layers.txt") > 0) {
        if (line ~ /^#/ || line !~ /[^ ]/) continue
        n = split(line, f, /[ \t]+/)
        ++layers
        for (i = 2; i <= n; ++i) { rank[f[i]] = layers; name[f[i]] = f[1] }
      }
      loaded = 1
    }
    from = folder(substr(FILENAME, 5)); files++
    if (!(from in rank) && from != "app") { print FILENAME ": folder " from " is in no layer"; bad++ }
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
  END {
    printf "check-layers: %d files, %d layers, %d includes across folders, %d pointing up\n", files, layers, between, bad
    exit bad > 0
  }'
