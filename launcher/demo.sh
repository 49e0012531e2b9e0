#!/usr/bin/env bash
# ./zafiro demo: the pre-settlement window on the embedded server and the demo database.
set -euo pipefail
BUILD="$1"
shift
exec "$BUILD/bin/zafiro-host" --demo "$@"
