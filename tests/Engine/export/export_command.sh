#!/bin/sh
# tamblin export on the command line: a sample into a .glb the Khronos
# validator accepts and a .zip; clear failures, with no file, for a missing
# output folder and an unknown project.
# usage: export_command.sh TAMBLIN VALIDATOR_SCRIPT
set -eu
tamblin=$1
validator=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
run() { "$tamblin" --home "$dir/home" export "$@" > "$dir/out.txt" 2>&1; }

run BestTrex --out "$dir/t.glb"
grep -q "^exported [0-9]* triangles.* to $dir/t.glb" "$dir/out.txt"
node "$validator" "$dir/t.glb"
run BestTrex --out "$dir/t.pack" --format obj
test "$(head -c 2 "$dir/t.pack")" = PK

if run BestTrex --out "$dir/none/t.glb"; then exit 1; fi
grep -q "does not exist" "$dir/out.txt"
if run NoSuchProject --out "$dir/u.glb"; then exit 1; fi
grep -q "no project or sample named NoSuchProject" "$dir/out.txt"
if run BestTrex --out "$dir/t.obj"; then exit 1; fi
grep -q "cannot tell the format" "$dir/out.txt"
test ! -e "$dir/none/t.glb" && test ! -e "$dir/u.glb" && test ! -e "$dir/t.obj"
echo "export command: ok"
