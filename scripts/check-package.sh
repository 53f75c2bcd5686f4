#!/usr/bin/env bash
# Checks the Debian package that `make package` built: its desktop entry and AppStream metadata, that
# it carries the program and its folders but none of the development tools, and, as root, that it
# installs, that the program starts from the desktop entry's command line on the machine-wide layout
# (XDG folders of a fresh user, /var/lib/Kresvolin) and that removing the package leaves the data.
#   scripts/check-package.sh <build-dir>
# A /var/lib/Kresvolin that exists before the check is moved aside and put back afterwards.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 <build-dir>" >&2
  exit 2
fi
BUILD=$(cd "$1" && pwd)
APP_ID=cz.kresvolin.Kresvolin
DATA=/var/lib/Kresvolin

die() { echo "check-package: FAILED: $*" >&2; exit 1; }
step() { echo "check-package: $*"; }

DEB=$(ls -t "$BUILD"/kresvolin_*.deb 2>/dev/null | head -n1) || true
[ -n "$DEB" ] || die "no kresvolin_*.deb in $BUILD (make package)"
WORK=$(mktemp -d)
SAVED=""
cleanup() {
  local rc=$?
  if [ -n "$SAVED" ]; then
    rm -rf "$DATA"
    mv "$SAVED" "$DATA"
  fi
  rm -rf "$WORK"
  exit $rc
}
trap cleanup EXIT

step "$DEB"
dpkg-deb -x "$DEB" "$WORK/root"
dpkg-deb -e "$DEB" "$WORK/control"
ROOT="$WORK/root"

desktop-file-validate "$ROOT/usr/share/applications/$APP_ID.desktop" || die "desktop entry"
appstream-util validate-relax --nonet "$ROOT/usr/share/metainfo/$APP_ID.metainfo.xml" >"$WORK/appstream.log" ||
  { cat "$WORK/appstream.log" >&2; die "AppStream metadata"; }

for f in usr/lib/kresvolin/Kresvolin usr/lib/kresvolin/libkresvolin_afterlogin.so usr/lib/kresvolin/update \
  usr/lib/kresvolin/trellop usr/lib/kresvolin/template/VelmoraNew.xml usr/lib/kresvolin/template/KVARN.xsd \
  usr/lib/kresvolin/skin/Light.vsf usr/share/kresvolin/Kresvolin.sdb \
  usr/share/icons/hicolor/48x48/apps/$APP_ID.png usr/share/icons/hicolor/scalable/apps/$APP_ID.svg; do
  [ -e "$ROOT/$f" ] || die "the package lacks /$f"
done
# Every file the build put into the folders that travel with the program (skin, templates, help
# with its manual).
for dir in skin template help; do
  [ -d "$BUILD/app/$dir" ] || continue
  while IFS= read -r -d '' f; do
    rel=${f#"$BUILD/app/"}
    [ -e "$ROOT/usr/lib/kresvolin/$rel" ] || die "the package lacks /usr/lib/kresvolin/$rel"
  done < <(find "$BUILD/app/$dir" -type f -print0)
done
[ "$(readlink -f "$ROOT/usr/bin/kresvolin")" = "$(readlink -f "$ROOT/usr/lib/kresvolin/Kresvolin")" ] ||
  die "/usr/bin/kresvolin does not lead to the program"
# A database beside the program would make every installation portable.
[ ! -e "$ROOT/usr/lib/kresvolin/Kresvolin.sdb" ] || die "the package is portable (database beside the program)"
if find "$ROOT" \( -name 'kres-*' -o -name '*Test*' -o -name '*test*' -o -name 'testdata' -o -name '*.a' \) |
  grep .; then
  die "development or test files in the package (above)"
fi
grep -q '^Depends:.*libqt6widgets6' "$WORK/control/control" || die "Depends lacks the linked libraries"
for p in libcurl4 libgs10 libdw1 7zip; do
  grep -q "^Depends:.*\b$p\b" "$WORK/control/control" || die "Depends lacks $p"
done
step "contents, desktop entry and metadata are fine ($(du -k "$DEB" | cut -f1) kB)"

if [ "$(id -u)" -ne 0 ]; then
  step "not root: installing the package is left out"
  exit 0
fi

if [ -e "$DATA" ]; then
  SAVED="$DATA.saved-by-check-package.$$"
  mv "$DATA" "$SAVED"
  step "$DATA moved aside to $SAVED for the check"
fi
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq --no-install-recommends "$DEB" >"$WORK/install.log" 2>&1 || { cat "$WORK/install.log" >&2; die "apt-get install"; }
[ -f "$DATA/Kresvolin.sdb" ] || die "the installation made no machine-wide database"
[ "$(stat -c '%G %a' "$DATA")" = "kresvolin 2775" ] || die "the machine-wide folder is $(stat -c '%G %a' "$DATA")"

# The desktop entry's command, as the desktop would run it, for a user who never ran the program.
EXEC=$(sed -n 's/^Exec=//p' "/usr/share/applications/$APP_ID.desktop")
read -r -a COMMAND <<<"$EXEC"
# An ordinary user of the group kresvolin (nobody, with the group added): the machine-wide folder
# must be writable for the group, not only for root.
HOME_DIR="$WORK/home"
mkdir -p "$HOME_DIR"
chown nobody "$HOME_DIR"
chmod 755 "$WORK"
step "starting '$EXEC' (offscreen) as a fresh user in the group kresvolin"
env -i PATH=/usr/bin:/bin HOME="$HOME_DIR" QT_QPA_PLATFORM=offscreen \
  setpriv --reuid=nobody --regid=nogroup --groups=kresvolin \
  "${COMMAND[@]}" --exit-when-login-shown >"$WORK/run.log" 2>&1 || { cat "$WORK/run.log" >&2; die "the program did not start"; }
grep -q "login dialog shown" "$WORK/run.log" || { cat "$WORK/run.log" >&2; die "no login dialog"; }
USER_FILES=("$HOME_DIR/.config/Kresvolin/Kresvolin.xml" "$HOME_DIR/.local/share/Kresvolin/logs/debug.log")
for f in "${USER_FILES[@]}" "$DATA/migration.state"; do
  [ -f "$f" ] || die "the first start left no $f"
done
# State 1: the program took the machine-wide database as its own (it could write the folder).
[ "$(head -n1 "$DATA/migration.state")" = "1" ] || die "the program did not take the machine-wide database"
cp "$DATA/Kresvolin.sdb" "$WORK/db-before-remove"

apt-get remove -y -qq kresvolin >"$WORK/remove.log" 2>&1 || { cat "$WORK/remove.log" >&2; die "apt-get remove"; }
[ ! -e /usr/lib/kresvolin/Kresvolin ] || die "the program is still there after the removal"
for f in "${USER_FILES[@]}"; do
  [ -f "$f" ] || die "the removal took $f"
done
cmp -s "$DATA/Kresvolin.sdb" "$WORK/db-before-remove" || die "the removal changed the machine-wide database"
step "installed, started from the desktop entry, removed; the users' data stayed"
