#!/bin/sh
# Our program against the floor: a bare GTK 4 + WebKitGTK 6.0 program
# (../shared/floor beside the repository, or QV_FLOOR_DIR), run alternately in
# one private headless session, both launched the same way. Prints the table
# of figures with ratios (ours / floor).
#   bench/floor.sh [BUILD_DIR] [--runs N] [--trivial-calls N] [--big-calls N] [--no-sign-in]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
[ "$#" -gt 0 ] && shift
build=$(cd "$build" && pwd)
floor_src=${QV_FLOOR_DIR:-$here/../shared/floor}
[ -f "$floor_src/host.cpp" ] || { echo "floor.sh: no floor programs in $floor_src (set QV_FLOOR_DIR)" >&2; exit 2; }

sign_in=1
for arg in "$@"; do [ "$arg" = --no-sign-in ] && sign_in=0; done
if [ "$sign_in" = 0 ]; then
  set -- $(printf '%s\n' "$@" | grep -v '^--no-sign-in$' || true)
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/qv-floor.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
cmake --build "$build" --target quillvane qv_dev_idp -j"${JOBS:-3}" >/dev/null
# The floor builds next to itself: build a copy.
cp -r "$floor_src" "$work/floor"
chmod -R u+w "$work/floor"
sh "$work/floor/build.sh" >/dev/null
cc -O2 -shared -fPIC -o "$work/marks.so" "$here/bench/floor/marks.c" $(pkg-config --cflags --libs webkitgtk-6.0) -ldl

idp=
[ "$sign_in" = 1 ] && idp="--idp $build/qv_dev_idp"
"$here/scripts/headless-env" python3 "$here/bench/floor/compare.py" --floor "$work/floor/host" \
  --app "$build/quillvane" --shim "$work/marks.so" --work "$work" $idp "$@"
