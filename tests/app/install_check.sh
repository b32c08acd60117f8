#!/bin/sh
# `cmake --install` into a fresh prefix: the program, its samples, the desktop
# entry opening .3dp files with `tamblin open`, its icon, and the
# "application/3dp" type, registered in the prefix's MIME database.
# usage: install_check.sh BUILD_DIR
set -eu
build=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cmake --install "$build" --prefix "$dir" > "$dir/install.log"
for file in bin/tamblin share/tamblin/resources/BestTrex_scene.3dp share/tamblin/resources/churchDoor_tex_0.jpg \
    share/applications/tamblin.desktop share/mime/packages/tamblin-3dp.xml share/pixmaps/tamblin.png; do
    test -s "$dir/$file" || { echo "not installed: $file"; exit 1; }
done
grep -qx 'Exec=tamblin open %f' "$dir/share/applications/tamblin.desktop"
grep -qx 'MimeType=application/3dp;' "$dir/share/applications/tamblin.desktop"
# Refreshed by the install itself when update-mime-database is there.
if command -v update-mime-database > /dev/null; then
    grep -q '^[0-9]*:application/3dp:\*\.3dp$' "$dir/share/mime/globs2" || { echo "*.3dp not in the MIME database"; exit 1; }
fi
echo "install: ok"
