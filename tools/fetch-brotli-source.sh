#!/usr/bin/env bash
# brotli's sources from Debian's source package, with Debian's patches applied: the version of the
# build machine's own libbrotli-dev first, then whatever else the archive offers. The system's
# package sources are read as source indexes into a private apt state, leaving the system's alone.
# Leaves them in DEST_DIR/src; does nothing when they are there. Needs dpkg-dev (dpkg-source).
# Usage: tools/fetch-brotli-source.sh DEST_DIR   (used by the Windows builds)
set -euo pipefail
[[ $# -eq 1 && -n "$1" ]] || {
  echo "usage: $0 DEST_DIR" >&2
  exit 2
}
mkdir -p "$1"
brotli="$(cd "$1" && pwd)"
if [[ ! -f "$brotli/src/c/include/brotli/decode.h" ]]; then
  apt_dir="$brotli/apt"
  rm -rf "$brotli"
  mkdir -p "$apt_dir/sources.d" "$apt_dir/lists/partial" "$apt_dir/cache" "$brotli/get"
  for f in /etc/apt/sources.list.d/*.sources; do
    [[ -f "$f" ]] && sed 's/^Types:.*/Types: deb-src/' "$f" >"$apt_dir/sources.d/$(basename "$f")"
  done
  if [[ -f /etc/apt/sources.list ]]; then
    sed -n 's/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list >"$apt_dir/sources.d/sources.list"
  fi
  apt_opts=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$apt_dir/sources.d"
            -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache")
  # A source index that cannot be had (a third-party archive without sources) is no reason to stop.
  apt-get "${apt_opts[@]}" update -qq || true
  versions=("$(dpkg-query -W -f='${source:Version}' libbrotli-dev 2>/dev/null || true)")
  mapfile -t -O 1 versions < <(apt-cache "${apt_opts[@]}" showsrc brotli | sed -n 's/^Version: //p')
  for version in "${versions[@]}"; do
    [[ -n "$version" ]] || continue
    if (cd "$brotli/get" && apt-get "${apt_opts[@]}" source -qq --download-only "brotli=$version"); then
      dpkg-source -x "$(ls "$brotli"/get/brotli_*.dsc | head -n 1)" "$brotli/src" >/dev/null
      break
    fi
    rm -f "$brotli"/get/*
  done
  [[ -f "$brotli/src/c/include/brotli/decode.h" ]] || { echo "fetch-brotli-source: no brotli sources" >&2; exit 1; }
fi
