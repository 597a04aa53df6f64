#!/usr/bin/env bash
# Renders the demo and copies its strip to docs/gallery-strip.png, the picture at the top of the
# README. Look at out/demo/contact-sheet.png before committing the new strip.
set -euo pipefail
cd "$(dirname "$0")/.."
make demo
cp out/demo/strip.png docs/gallery-strip.png
cp out/demo/animation/strip.png docs/animation-strip.png
echo "docs/gallery-strip.png and docs/animation-strip.png refreshed from out/demo"
