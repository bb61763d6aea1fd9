#!/bin/sh
# The item list in the real window with 10,000 items of one user: choosing a
# kind to the first 20 rows painted, and reaching the list's end to the next
# 20 rows painted (medians).
#   bench/library.sh [BUILD_DIR] [--items N] [--runs N] [--pages N]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/node-runtime.sh"
qv_node_use "$here"  # the Node.js the build uses, first on PATH
build=${1:-$here/build}
[ "$#" -gt 0 ] && shift
cmake --build "$build" --target quillvane qv_dev_idp -j"${JOBS:-3}" >/dev/null
exec "$here/scripts/headless-env" node "$here/ui/e2e/library-paint.bench.mjs" --app "$build/quillvane" --idp "$build/qv_dev_idp" "$@"
