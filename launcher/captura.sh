#!/usr/bin/env bash
# docs/img/main-window.png: the main window on the demo data, listed, drawn offscreen.
# Usage: launcher/captura.sh [build folder]   (the demo database lives in a scratch
# settings folder, so the picture does not depend on the user's own).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
HOME_DEMO="$(mktemp -d)"
trap 'rm -rf "$HOME_DEMO"' EXIT
ZAFIRO_HOME="$HOME_DEMO" QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 \
    "$BUILD/bin/zafiro-host" --demo --screenshot "$ROOT/docs/img/main-window.png"
