#!/usr/bin/env bash
# Builds the 64-bit Windows installer from a folder laid out by `cmake --install` of the Windows
# build, with our NSIS script (installer.nsi beside this file).
# Usage: packaging/windows/make-installer.sh STAGE_DIR VERSION OUT_EXE
# QV_NSIS_COMPRESSOR (default lzma) may name a faster compressor for test builds: zlib.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"

fail() {
  echo "make-installer: $*" >&2
  exit 1
}
[[ $# -eq 3 ]] || {
  echo "usage: $0 STAGE_DIR VERSION OUT_EXE" >&2
  exit 2
}
stage="$(cd "$1" && pwd)"
version="$2"
mkdir -p "$(dirname "$3")"
out="$(cd "$(dirname "$3")" && pwd)/$(basename "$3")"
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "version '$version' is not major.minor.patch"
command -v makensis >/dev/null || fail "makensis is missing (apt-get install nsis)"

# The installer must carry a complete program: the launcher finds its server and runtime here.
for needed in quorvantelios.exe server/server.js bin/node.exe; do
  [[ -e "$stage/$needed" ]] || fail "$stage has no $needed"
done
# Only the program's own entries: whatever else an install step left there (a library's headers,
# say) would be shipped to every user.
while IFS= read -r -d '' entry; do
  case "${entry#"$stage"/}" in
    quorvantelios.exe | server | bin | icons) ;;
    *) fail "$stage holds ${entry#"$stage"/}, which is not part of the program" ;;
  esac
done < <(find "$stage" -mindepth 1 -maxdepth 1 -print0)

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The uninstaller deletes exactly what was installed, deepest folders last, so that anything
# else in the folder survives and keeps its folder.
list="$work/uninstall-list.nsh"
{
  # shellcheck disable=SC2016 # $INSTDIR is makensis's, not the shell's
  while IFS= read -r -d '' file; do
    rel="${file#./}"
    [[ "$rel" != *[\"\$\`]* ]] || fail "file name '$rel' cannot be written into the script"
    printf '  Delete "$INSTDIR\\%s"\n' "${rel//\//\\}"
  done < <(cd "$stage" && find . -type f -print0 | sort -z)
  # shellcheck disable=SC2016
  while IFS= read -r -d '' dir; do
    rel="${dir#./}"
    [[ "$rel" != *[\"\$\`]* ]] || fail "folder name '$rel' cannot be written into the script"
    printf '  RMDir "$INSTDIR\\%s"\n' "${rel//\//\\}"
  done < <(cd "$stage" && find . -mindepth 1 -type d -print0 | sort -rz)
} >"$list"
[[ -z "$(cd "$stage" && find . ! -type f ! -type d)" ]] || fail "$stage holds links or special files"

installed_kb="$(du -sk --apparent-size "$stage" | cut -f1)"
compressor="${QV_NSIS_COMPRESSOR:-lzma}"
[[ "$compressor" == lzma || "$compressor" == zlib ]] || fail "unknown compressor '$compressor'"

makensis -V2 \
  "-DVERSION=$version" "-DSTAGE=$stage" "-DOUTFILE=$out" "-DUNINSTALL_LIST=$list" \
  "-DINSTALLED_KB=$installed_kb" "-DICON=$root/icons/icon.ico" "-DCOMPRESSOR=$compressor" \
  "$here/installer.nsi"
echo "make-installer: wrote $out ($(du -h "$out" | cut -f1))"
