#!/bin/sh
# A large OpenAPI document (bench/openapi/generate-openapi.mjs: 1.7 MB, about
# 300 operations in tags, shared schemas) in the real window: time to its
# first operation listed, and the longest stretch the page answered nothing.
#   bench/openapi.sh [BUILD_DIR] [--document FILE] [--runs N]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/node-runtime.sh"
qv_node_use "$here"  # the Node.js the build uses, first on PATH
build=${1:-$here/build}
[ "$#" -gt 0 ] && shift
cmake --build "$build" --target quillvane qv_dev_idp -j"${JOBS:-3}" >/dev/null
exec "$here/scripts/headless-env" node "$here/ui/e2e/openapi-load.bench.mjs" --app "$build/quillvane" --idp "$build/qv_dev_idp" "$@"
