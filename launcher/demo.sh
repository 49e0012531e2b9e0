#!/usr/bin/env bash
# ./zafiro demo: the pre-settlement window on the embedded server and the demo database.
# Without a display (or with --batch) the same run goes through batch mode on the demo's
# current period, with the error report exported under the build folder.
set -euo pipefail
BUILD="$1"
shift
args=("$@")
lote=0
salida=0
for a in "${args[@]}"; do
    case "$a" in
        --batch) lote=1 ;;
        --salida|--salida=*) salida=1 ;;
    esac
done
if [[ $lote -eq 0 && -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
    echo "zafiro demo: no hay pantalla; la preliquidación corre en modo por lotes." >&2
    args=(--batch "${args[@]}")
    lote=1
fi
if [[ $lote -eq 1 && $salida -eq 0 ]]; then
    args+=(--salida "$BUILD/demo-reporte")
fi
exec "$BUILD/bin/zafiro-host" --demo "${args[@]}"
