#!/bin/sh
# Renders the PNG and ICO icons under public/favicons/ from the logo SVG.
# ImageMagick's own SVG renderer drops gradients, so headless Chromium draws
# the SVG once at 512 pixels and ImageMagick scales that picture.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/page.html" <<HTML
<html><body style="margin:0;background:transparent"><img src="file://$here/public/dark-bg-no-text.svg" style="width:512px;height:512px;display:block"></body></html>
HTML
chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --default-background-color=00000000 \
  --window-size=512,512 --screenshot="$work/logo.png" "file://$work/page.html" >/dev/null 2>&1
out="$here/public/favicons"
cp "$here/public/dark-bg-no-text.svg" "$out/favicon.svg"
cp "$work/logo.png" "$out/web-app-manifest-512x512.png"
convert "$work/logo.png" -resize 192x192 "$out/web-app-manifest-192x192.png"
convert "$work/logo.png" -resize 180x180 "$out/apple-touch-icon.png"
convert "$work/logo.png" -resize 96x96 "$out/favicon-96x96.png"
convert "$work/logo.png" -define icon:auto-resize=48,32,16 "$out/favicon.ico"
