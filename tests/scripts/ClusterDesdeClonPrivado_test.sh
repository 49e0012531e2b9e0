#!/usr/bin/env bash
# The throwaway cluster's set-up from a clone in a folder that only its owner may enter
# (mktemp -d: 0700, as root's home is). As root the cluster's tools run as another user,
# who can read nothing of the checkout. Exit 77: skipped.
set -euo pipefail
SRC="$1"
[[ -x /usr/lib/postgresql/15/bin/initdb ]] || { echo "no PostgreSQL 15 binaries here: skipped"; exit 77; }
command -v git >/dev/null 2>&1 || { echo "no git here: skipped"; exit 77; }
git -C "$SRC" rev-parse --git-dir >/dev/null 2>&1 || { echo "$SRC is not a git checkout: skipped"; exit 77; }

dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
chmod 700 "$dir"
git clone -q "$SRC" "$dir/zafiro"
# The set-up as the working tree has it, committed or not.
cp "$SRC/zafiro" "$dir/zafiro/zafiro"
cp "$SRC/server/schema/postgresql_operador.sql" "$dir/zafiro/server/schema/postgresql_operador.sql"
cd "$dir/zafiro"
./zafiro pg
