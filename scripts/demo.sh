#!/usr/bin/env bash
# Builds a portable Kresvolin installation in <demo-dir>, starts the stand-in
# operator server with its demo account and starts Kresvolin against it.
#   scripts/demo.sh <build-dir> <demo-dir>
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 <build-dir> <demo-dir>" >&2
  exit 2
fi
BUILD=$(cd "$1" && pwd)
mkdir -p "$2"
DEMO=$(cd "$2" && pwd)

die() { echo "demo: $*" >&2; exit 1; }

find_program() {
  local name=$1; shift
  for dir in "$@"; do
    if [ -x "$dir/$name" ]; then echo "$dir/$name"; return 0; fi
  done
  return 1
}

KRESVOLIN="$BUILD/app/Kresvolin"
# Everything after the login; the program opens it from its own folder.
AFTER_LOGIN="$BUILD/app/libkresvolin_afterlogin.so"
DATABASE="$BUILD/data/Kresvolin.sdb"
CA="$BUILD/testdata/tls/ca.pem"
STANDIN=$(find_program kres-standin "$BUILD/bin" "$BUILD/tools/standin") || die "kres-standin not built in $BUILD"
DBTOOL=$(find_program kres-dbtool "$BUILD/bin" "$BUILD/tools/dbtool") || die "kres-dbtool not built in $BUILD"
OPTIONS=$(find_program kres-options "$BUILD/bin" "$BUILD/app") || die "kres-options not built in $BUILD"
[ -x "$KRESVOLIN" ] || die "Kresvolin not built: $KRESVOLIN"
[ -f "$AFTER_LOGIN" ] || die "the after-login library not built: $AFTER_LOGIN"
[ -f "$DATABASE" ] || die "installation database missing: $DATABASE"
[ -f "$CA" ] || die "stand-in test CA missing: $CA"

# Where the program will run: the desktop, or a virtual display.
RUNNER=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  if command -v xvfb-run >/dev/null 2>&1; then
    echo "demo: no display (DISPLAY and WAYLAND_DISPLAY are unset); Kresvolin runs on a virtual"
    echo "      Xvfb display where its windows cannot be seen. Stop it with Ctrl+C."
    RUNNER=(xvfb-run -a -s "-screen 0 1280x800x24")
  else
    die "no display: DISPLAY and WAYLAND_DISPLAY are unset and xvfb-run is not installed.
      Run this from a desktop session (or install xvfb) to see the program."
  fi
fi

# The portable installation: the program, its folders and a fresh database
# beside it (a database beside the executable keeps every folder there).
echo "demo: preparing the portable installation in $DEMO"
cp -f "$KRESVOLIN" "$DEMO/Kresvolin"
cp -f "$AFTER_LOGIN" "$DEMO/"
for dir in skin template help; do
  if [ -d "$BUILD/app/$dir" ]; then
    rm -rf "${DEMO:?}/$dir"
    cp -r "$BUILD/app/$dir" "$DEMO/$dir"
  fi
done
# The updater and its rename helper live beside the program.
for prog in update trellop; do
  p=$(find_program "$prog" "$BUILD/app") || die "$prog not built in $BUILD/app"
  cp -f "$p" "$DEMO/$prog"
done
rm -f "$DEMO/Kresvolin.sdb" "$DEMO/Kresvolin.sdb-wal" "$DEMO/Kresvolin.sdb-shm"
cp "$DATABASE" "$DEMO/Kresvolin.sdb"
chmod u+rw "$DEMO/Kresvolin.sdb"
cp -f "$CA" "$DEMO/stand-in-ca.pem"

# The stand-in on free loopback ports; it goes when this script ends.
STANDIN_LOG="$DEMO/kres-standin.log"
# It offers the test update the build packed (a later version of this build), if there is one.
UPDATES=()
if [ -d "$BUILD/testdata/update" ]; then UPDATES=(--update-dir "$BUILD/testdata/update"); fi
"$STANDIN" --port 0 --tls-port 0 --data-dir "$DEMO/stand-in-data" "${UPDATES[@]}" >"$STANDIN_LOG" 2>&1 &
STANDIN_PID=$!
cleanup() {
  if kill -0 "$STANDIN_PID" 2>/dev/null; then
    kill "$STANDIN_PID" 2>/dev/null || true
    wait "$STANDIN_PID" 2>/dev/null || true
  fi
}
trap cleanup EXIT INT TERM

HTTPS_PORT=""
for _ in $(seq 1 100); do
  if line=$(grep -m1 -o 'kres-standin ready http=[0-9]* https=[0-9]*' "$STANDIN_LOG" 2>/dev/null); then
    HTTPS_PORT=${line##*https=}
    break
  fi
  kill -0 "$STANDIN_PID" 2>/dev/null || break
  sleep 0.1
done
[ -n "$HTTPS_PORT" ] || { cat "$STANDIN_LOG" >&2; die "the stand-in did not start"; }
BASE="https://localhost:$HTTPS_PORT"

# Point the database at the stand-in and trust its test CA; certificates stay verified.
"$DBTOOL" set-url --db "$DEMO/Kresvolin.sdb" --url "$BASE/urlseznam" >/dev/null
"$OPTIONS" --file "$DEMO/Kresvolin.xml" \
  --set "ca_bundle=$DEMO/stand-in-ca.pem" \
  --set "parcel_history_url=$BASE"

cat <<EOF

  Stand-in operator server: $BASE (log: $STANDIN_LOG)
  Log in to Kresvolin with the demo account:
      user name: demo
      password:  demo
  (every permission; more accounts in tools/standin/README.md)

EOF

cd "$DEMO"
set +e
"${RUNNER[@]}" "$DEMO/Kresvolin"
rc=$?
set -e
echo "demo: Kresvolin ended (exit code $rc)"
exit $rc
