#!/usr/bin/env bash
# Drives the installed Kresvolin as a user would, on a virtual display against the stand-in operator
# server: log in, import addresses, add a letter with a PDF, write its XML, add a bulk letter whose
# addresses are read from the PDF, price the basket, send it, find it in the overview, cancel it,
# download a posting receipt, send a conversion item and watch its state change, queue a hybrid
# order. After every step a screenshot goes to <out>/shots/ and a check asks the stand-in's item
# store or the program's database whether the step really happened.
#   scripts/e2e.sh <build-dir> [<out-dir>]        (default <build-dir>/e2e)
# As root the program comes from the package (build/kresvolin_*.deb, installed with apt-get) and uses
# the machine-wide database in /var/lib/Kresvolin (an existing one is moved aside and put back);
# otherwise `cmake --install` of the package's files into <out-dir>/prefix and a per-user database.
# KRES_E2E_DISPLAY=:N uses that X display number for the virtual display (default: a free one).
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 <build-dir> [<out-dir>]" >&2
  exit 2
fi
BUILD=$(cd "$1" && pwd)
OUT=${2:-$BUILD/e2e}
mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)
SHOTS="$OUT/shots"
rm -rf "$SHOTS" "$OUT/home" "$OUT/standin" "$OUT/prefix" "$OUT/files"
mkdir -p "$SHOTS" "$OUT/files"
LOG="$OUT/e2e.log"
: >"$LOG"

APP_ID=cz.kresvolin.Kresvolin
MACHINE_DATA=/var/lib/Kresvolin
STANDIN="$BUILD/bin/kres-standin"
DBTOOL="$BUILD/tools/dbtool/kres-dbtool"
OPTIONS="$BUILD/bin/kres-options"
CA="$BUILD/testdata/tls/ca.pem"
for f in "$STANDIN" "$DBTOOL" "$OPTIONS" "$CA"; do
  [ -e "$f" ] || { echo "e2e: $f is missing (build first)" >&2; exit 1; }
done
for tool in Xvfb xdotool import curl jq; do
  command -v "$tool" >/dev/null || { echo "e2e: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

STEP="preparing"
SHOT_NO=0
PIDS=()
SAVED_DATA=""
INSTALLED_PACKAGE=""

log() { echo "e2e: $*" | tee -a "$LOG"; }

shot() {
  [ -n "${DISPLAY:-}" ] || return 0
  SHOT_NO=$((SHOT_NO + 1))
  local file
  file=$(printf '%s/%02d-%s.png' "$SHOTS" "$SHOT_NO" "$1")
  import -display "$DISPLAY" -window root "$file" 2>>"$LOG" || true
}

fail() {
  echo "e2e: FAILED in step '$STEP': $*" | tee -a "$LOG" >&2
  shot "failed-${STEP// /-}"
  echo "e2e: screenshots in $SHOTS, log in $LOG, program logs in $OUT/home" >&2
  exit 1
}

cleanup() {
  local rc=$?
  for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do
    kill "${PIDS[i]}" 2>/dev/null || true
    wait "${PIDS[i]}" 2>/dev/null || true
  done
  if [ -n "$INSTALLED_PACKAGE" ]; then
    DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq kresvolin >>"$LOG" 2>&1 || true
  fi
  if [ -n "$SAVED_DATA" ]; then
    rm -rf "$MACHINE_DATA"
    mv "$SAVED_DATA" "$MACHINE_DATA"
  fi
  if [ $rc -ne 0 ] && [ "$STEP" != "done" ]; then
    echo "e2e: stopped in step '$STEP' (exit code $rc); screenshots in $SHOTS" >&2
  fi
  exit $rc
}
trap cleanup EXIT
trap 'fail "command failed: $BASH_COMMAND (line $LINENO)"' ERR

# Waits until `$@` succeeds, at most $1 seconds (polling, no fixed sleeps).
wait_until() {
  local limit=$1
  shift
  local end=$((SECONDS + limit))
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.2
  done
}

# The id of the visible window whose title is exactly $1, waiting up to $2 seconds (default 20).
window() {
  local id
  id=$(timeout "${2:-20}" xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null | head -n1) || true
  [ -n "$id" ] || fail "no window '$1'"
  echo "$id"
}

window_gone() {
  local end=$((SECONDS + ${2:-20}))
  while xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; do
    [ $SECONDS -lt $end ] || fail "window '$1' stays open"
    sleep 0.2
  done
}

# Keyboard input goes to the window under the pointer (no window manager): point at it first.
focus() {
  xdotool mousemove --window "$1" 5 5
  xdotool windowfocus --sync "$1" 2>/dev/null || true
}

# click <window> <x> <y>: a left click at a point of the window.
click() {
  xdotool mousemove --window "$1" "$2" "$3"
  xdotool click 1
}

type_text() {
  xdotool type --delay 15 -- "$1"
}

key() {
  xdotool key --delay 60 "$@"
}

# The stand-in's control endpoint.
control() {
  curl -sS --max-time 10 "http://127.0.0.1:$STANDIN_HTTP/_control/$1" "${@:2}"
}

items() {
  control "items?kind=$1"
}

db() {
  "$DBTOOL" query --db "$DB" --sql "$1"
}

# ---- installation -------------------------------------------------------------------------------
STEP="install"
export HOME="$OUT/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
if [ "$(id -u)" -eq 0 ]; then
  DEB=$(ls -t "$BUILD"/kresvolin_*.deb 2>/dev/null | head -n1) || true
  [ -n "$DEB" ] || fail "no kresvolin_*.deb in $BUILD (make package)"
  if [ -e "$MACHINE_DATA" ]; then
    SAVED_DATA="$MACHINE_DATA.saved-by-e2e.$$"
    mv "$MACHINE_DATA" "$SAVED_DATA"
    log "$MACHINE_DATA moved aside to $SAVED_DATA until the run ends"
  fi
  log "installing $DEB"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$DEB" >>"$LOG" 2>&1 || fail "apt-get install"
  INSTALLED_PACKAGE=1
  DESKTOP=/usr/share/applications/$APP_ID.desktop
  DB="$MACHINE_DATA/Kresvolin.sdb"
else
  log "not root: installing into $OUT/prefix"
  cmake --install "$BUILD" --prefix "$OUT/prefix" --component Kresvolin >>"$LOG" 2>&1 || fail "cmake --install"
  DESKTOP="$OUT/prefix/share/applications/$APP_ID.desktop"
  export PATH="$OUT/prefix/bin:$PATH"
  # Without a machine-wide folder the program keeps its database in the user's folder.
  [ ! -d "$MACHINE_DATA" ] || [ ! -w "$MACHINE_DATA" ] || fail "$MACHINE_DATA is writable; run as root"
  DB="$XDG_CONFIG_HOME/Kresvolin/Kresvolin.sdb"
  mkdir -p "$(dirname "$DB")"
  install -m 0600 "$OUT/prefix/share/kresvolin/Kresvolin.sdb" "$DB"
fi
EXEC=$(sed -n 's/^Exec=//p' "$DESKTOP")
read -r -a PROGRAM <<<"$EXEC"

# ---- the stand-in and the virtual display -------------------------------------------------------
STEP="stand-in"
"$STANDIN" --port 0 --tls-port 0 --data-dir "$OUT/standin" >"$OUT/standin.log" 2>&1 &
PIDS+=($!)
wait_until 20 grep -q 'kres-standin ready' "$OUT/standin.log" || fail "the stand-in did not start"
ready=$(grep -m1 -o 'ready http=[0-9]* https=[0-9]*' "$OUT/standin.log")
STANDIN_HTTP=${ready#*http=}
STANDIN_HTTP=${STANDIN_HTTP%% *}
STANDIN_HTTPS=${ready##*https=}
BASE="https://localhost:$STANDIN_HTTPS"
"$DBTOOL" set-url --db "$DB" --url "$BASE/urlseznam"
mkdir -p "$XDG_CONFIG_HOME/Kresvolin"
"$OPTIONS" --file "$XDG_CONFIG_HOME/Kresvolin/Kresvolin.xml" --set "ca_bundle=$CA" \
  --set "parcel_history_url=$BASE" >>"$LOG"

STEP="display"
if [ -n "${KRES_E2E_DISPLAY:-}" ]; then
  export DISPLAY=$KRES_E2E_DISPLAY
  Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >>"$LOG" 2>&1 &
  PIDS+=($!)
else
  exec {displayfd}<> <(:)
  Xvfb -displayfd "$displayfd" -screen 0 1280x1024x24 -nolisten tcp >>"$LOG" 2>&1 &
  PIDS+=($!)
  read -r -t 20 -u "$displayfd" number || fail "Xvfb did not start"
  export DISPLAY=":$number"
fi
wait_until 20 xdotool getdisplaygeometry || fail "no display $DISPLAY"
log "display $DISPLAY, stand-in $BASE, program '$EXEC', database $DB"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

# ---- the run ------------------------------------------------------------------------------------
# Places below are in the coordinates of the window named (no window manager: the main window sits
# at the top left, 1180 x 760, dialogs centred on their parent), measured on Debian 12's Qt and the
# DejaVu fonts. A step whose check fails says so and keeps the screenshots.

# A message box of the program (titled like the main window) over the main window.
message_box() {
  local end=$((SECONDS + ${1:-20})) id
  while [ $SECONDS -lt $end ]; do
    for id in $(xdotool search --onlyvisible --name '^Kresvolin$' 2>/dev/null); do
      if [ "$id" != "$MAIN" ]; then
        echo "$id"
        return 0
      fi
    done
    sleep 0.2
  done
  fail "no message box"
}

# Presses keys in a dialog and waits until it is gone.
answer() {
  local id=$1
  shift
  focus "$id"
  key "$@"
  local end=$((SECONDS + 10))
  while xdotool search --onlyvisible --name . 2>/dev/null | grep -qx "$id"; do
    [ $SECONDS -lt $end ] || fail "the dialog stays open"
    sleep 0.2
  done
}

# True once the stand-in has seen a request of this kind (its log name).
requested() {
  control requests | jq -e --arg h "$1" 'map(select(.handler == $h)) | length >= 1' >/dev/null
}

# Types a path into an open file dialog and accepts it.
choose_file() {
  local dialog
  dialog=$(window "$1")
  focus "$dialog"
  key ctrl+a
  type_text "$2"
  key Return
  window_gone "$1"
}

# Clicks a tab of the main window.
tab() {
  case $1 in
    hromadne) click "$MAIN" 80 33 ;;
    jednorazove) click "$MAIN" 239 33 ;;
    kosik) click "$MAIN" 352 33 ;;
    prehled) click "$MAIN" 450 33 ;;
    hybrid) click "$MAIN" 580 33 ;;
    fronta) click "$MAIN" 735 33 ;;
    tessk) click "$MAIN" 861 33 ;;
    tessk-prehled) click "$MAIN" 960 33 ;;
  esac
}

# Fills the line edits of a form: "x y text" per argument.
fill() {
  local spec x y
  for spec in "$@"; do
    read -r x y text <<<"$spec"
    click "$MAIN" "$x" "$y"
    key ctrl+a
    type_text "$text"
  done
}

sql_is() {
  [ "$(db "$1")" = "$2" ]
}

# Opens a drop-down list, finds an entry by typing its beginning and takes it.
pick() {
  click "$1" "$2" "$3"
  sleep 0.5
  type_text "$4"
  key Return
}

# Opens the context menu of the first row of a list and picks an entry with the keys given.
row_menu() {
  click "$MAIN" "$1" "$2"
  xdotool click 3
  sleep 0.5
  key "${@:3}"
}

STEP="start"
"${PROGRAM[@]}" >"$OUT/program.log" 2>&1 &
PIDS+=($!)
LOGIN=$(window "Přihlášení" 60)
shot start

STEP="log in"
focus "$LOGIN"
type_text demo
key Return
type_text demo
key Return
window_gone "Přihlášení" 60
MAIN=$(window "Kresvolin" 60)
shot logged-in
control requests | jq -e 'map(select(.handler == "login")) | length >= 1' >/dev/null || fail "the stand-in saw no login"

STEP="import addresses"
printf '%s\n' \
  'Vážená paní;Novák a syn s.r.o.;Jana Nováková;Dlouhá;12;3a;Praha 1;11000;CZ' \
  'Vážený pane;Kovárna Brno a.s.;Petr Svoboda;Masarykova;27;;Brno;60200;CZ' \
  'Vážená paní;;Eva Malá;Polní;5;;Olomouc;77900;CZ' >"$OUT/files/adresati.csv"
click "$MAIN" 98 8
sleep 0.5
key Down Down Return
BOOK=$(window "Adresáti")
click "$BOOK" 204 8
IMPORT=$(window "Import adresátů")
click "$IMPORT" 663 184
choose_file "Vyber soubor" "$OUT/files/adresati.csv"
click "$IMPORT" 496 537
wait_until 30 sql_is "SELECT COUNT(*) FROM adresati" 3 || fail "the address book holds $(db 'SELECT COUNT(*) FROM adresati') rows, not 3"
shot addresses-imported
click "$IMPORT" 668 537
window_gone "Import adresátů"
answer "$BOOK" Escape

STEP="add a letter with a PDF"
cp "$BUILD/testdata/pdf/a4_portrait.pdf" "$OUT/files/dopis.pdf"
tab jednorazove
click "$MAIN" 60 67
choose_file "Přidat PDF soubor" "$OUT/files/dopis.pdf"
fill "334 527 Dopisová s.r.o." "334 558 Krátká" "206 589 7" "334 620 Praha 2" "206 651 12000"
# The recipient from the imported book, found by typing in the opened list.
pick "$MAIN" 899 461 "Kovárna"
shot letter-filled
click "$MAIN" 1106 703

STEP="write the letter's XML"
# The form stores the letter and writes its XML document, then asks whether to keep the files.
answer "$(window "Dotaz" 30)" alt+a
XML1=$(db "SELECT xmlsoubor FROM velmora WHERE zpracovani = 40 AND adresat_firma = 'Kovárna Brno a.s.'")
[ -n "$XML1" ] || fail "no letter with its XML written (state 40): $(db 'SELECT xmlsoubor, zpracovani FROM velmora')"
grep -q '<velmora' "$XDG_DATA_HOME/Kresvolin/data/$XML1" || fail "no letter document $XML1 in the data folder"
cp "$XDG_DATA_HOME/Kresvolin/data/$XML1" "$OUT/files/"
shot letter-xml
# A second letter to the first entry, the one whose receipt comes later.
pick "$MAIN" 899 461 "Novák"
click "$MAIN" 1106 703
answer "$(window "Dotaz" 30)" alt+n
XML2=$(db "SELECT xmlsoubor FROM velmora WHERE zpracovani = 40 AND adresat_firma = 'Novák a syn s.r.o.'")
[ -n "$XML2" ] || fail "the second letter has no XML"

STEP="add a bulk letter"
# The bulk page's default modes read the recipient and the sender from the PDF's windows.
cp "$BUILD/testdata/pdf/a4_portrait.pdf" "$OUT/files/hromadny.pdf"
tab hromadne
click "$MAIN" 70 67
choose_file "Přidání dopisu" "$OUT/files/hromadny.pdf"
shot bulk-letter-added
click "$MAIN" 1106 703
# Once written the page empties and the basket comes forward.
wait_until 30 sql_is "SELECT COUNT(*) FROM velmora WHERE zpracovani = 40 AND typadr = 2 AND typods = 2" 1 ||
  fail "no bulk letter with its XML written: $(db 'SELECT xmlsoubor, zpracovani, typadr, typods FROM velmora')"
window_gone "Zpracování zásilek" 30
XML3=$(db "SELECT xmlsoubor FROM velmora WHERE typadr = 2")
grep -q '<velmora' "$XDG_DATA_HOME/Kresvolin/data/$XML3" || fail "no letter document $XML3 in the data folder"
shot bulk-letter-in-basket

STEP="price the basket"
tab kosik
click "$MAIN" 165 70
wait_until 30 sql_is "SELECT COUNT(*) FROM velmora WHERE cena_celkem > 0" 3 ||
  fail "the basket is not priced: $(db 'SELECT xmlsoubor, cena_celkem FROM velmora')"
requested pricing || fail "no pricing request"
shot basket-priced

STEP="send the basket"
click "$MAIN" 27 70
wait_until 60 sql_is "SELECT COUNT(*) FROM velmora WHERE zpracovani = 50 AND kodpodzak <> ''" 3 ||
  fail "the letters are not sent: $(db 'SELECT xmlsoubor, zpracovani, strchyby FROM velmora')"
CODE1=$(db "SELECT kodpodzak FROM velmora WHERE xmlsoubor = '$XML1'")
CODE2=$(db "SELECT kodpodzak FROM velmora WHERE xmlsoubor = '$XML2'")
POSTING2=$(db "SELECT podcislo FROM velmora WHERE xmlsoubor = '$XML2'")
[ "$(items letter | jq -r --arg f "$XML1" '.items[] | select(.file_name == $f) | .id')" = "$CODE1" ] ||
  fail "the stand-in does not hold letter $CODE1"
CODE3=$(db "SELECT kodpodzak FROM velmora WHERE xmlsoubor = '$XML3' AND typadr = 2 AND zpracovani = 50")
[ -n "$CODE3" ] || fail "the bulk letter has no order code"
[ "$(items letter | jq -r --arg f "$XML3" '.items[] | select(.file_name == $f) | .id')" = "$CODE3" ] ||
  fail "the stand-in does not hold the bulk letter $CODE3"
shot basket-sent

STEP="see the letters in the overview"
tab prehled
click "$MAIN" 1102 95
sleep 1
shot overview
# The overview lists the sent rows of the database; both are there with their order codes.
[ "$(db "SELECT COUNT(*) FROM velmora WHERE zpracovani = 50 AND kodpodzak IN ('$CODE1', '$CODE2')")" = 2 ] ||
  fail "the overview's rows are missing"

STEP="cancel a letter"
fill "186 124 $CODE1"
click "$MAIN" 1102 95
sleep 1
# The last entry of the row's menu: "Storno zásilky".
row_menu 450 182 Up Return
answer "$(window "Dotaz")" alt+a
answer "$(window "Informace" 30)" Return
[ "$(items letter | jq -r --arg id "$CODE1" '.items[] | select(.id == $id) | .state.code')" = 90 ] ||
  fail "the stand-in did not cancel $CODE1"
wait_until 10 sql_is "SELECT zpracovani FROM velmora WHERE kodpodzak = '$CODE1'" 46 || fail "the letter is not cancelled in the database"
click "$MAIN" 1102 95
sleep 1
shot letter-cancelled

STEP="download a posting receipt"
# Receipts exist once the letter is posted: four hours on the stand-in's clock.
control clock -X POST -d '{"advance": 18000}' >/dev/null
fill "186 124 $CODE2"
click "$MAIN" 1102 95
sleep 1
# The third entry of the row's menu: "Stáhnout podací lístek".
row_menu 450 182 Down Down Down Return
choose_file "Uložit podací lístek" "$OUT/files/listek.pdf"
answer "$(window "Dotaz" 30)" alt+n
[ "$(head -c 5 "$OUT/files/listek.pdf")" = "%PDF-" ] || fail "the receipt is no PDF"
[ "$(stat -c %s "$OUT/files/listek.pdf")" -ge 8000 ] || fail "the receipt is too short"
control requests | jq -e --arg p "$POSTING2" 'map(select(.handler == "receipt" and .fields.podcislo == $p)) | length >= 1' \
  >/dev/null || fail "no receipt request for $POSTING2"
shot receipt

STEP="send a conversion item"
tab tessk
fill "255 123 Dopisová s.r.o." "255 179 Krátká" "183 207 7" "255 235 Praha 2" "255 292 12000" \
  "654 152 Kovárna Brno a.s." "654 179 Petr Svoboda" "654 235 Masarykova" "587 263 27" "654 292 Brno" \
  "654 347 60200"
click "$MAIN" 62 500
choose_file "Přidat PDF" "$OUT/files/dopis.pdf"
shot conversion-filled
click "$MAIN" 1128 708
answer "$(message_box 60)" Return
DMID=$(db "SELECT dmID FROM kvarn_zasilky")
[ -n "$DMID" ] || fail "no conversion item in the database"
[ "$(items conversion | jq -r --arg id "$DMID" '.items[] | select(.id == $id) | .id')" = "$DMID" ] ||
  fail "the stand-in does not hold $DMID"
shot conversion-sent

STEP="see the conversion item's state change"
tab tessk-prehled
click "$MAIN" 754 66
sleep 1
# The third enabled entry of the row's menu (the scan is not there yet): "Synchronizace zásilky".
row_menu 300 139 Down Down Down Return
wait_until 30 sql_is "SELECT status_code FROM kvarn_zasilky WHERE dmID = '$DMID'" 0000 ||
  fail "no first state: $(db 'SELECT dmID, status_code, status_message FROM kvarn_zasilky')"
# An hour later on the stand-in's clock the item waits for printing.
control clock -X POST -d '{"advance": 3700}' >/dev/null
row_menu 300 139 Down Down Down Return
wait_until 30 sql_is "SELECT status_code FROM kvarn_zasilky WHERE dmID = '$DMID'" 0010 ||
  fail "the state did not change: $(db 'SELECT dmID, status_code, status_message FROM kvarn_zasilky')"
click "$MAIN" 754 66
sleep 1
shot conversion-state

STEP="queue a hybrid order"
tab hybrid
click "$MAIN" 412 66
wait_until 20 requested standard-orders || fail "no standard orders downloaded"
pick "$MAIN" 270 66 "SZ-001"
fill "654 94 JOB-E2E"
click "$MAIN" 53 691
choose_file "Přidat soubor" "$OUT/files/dopis.pdf"
click "$MAIN" 1130 691
answer "$(window "Potvrzení uložení do fronty" 30)" Return
[ "$(db "SELECT jobzak FROM zakazka WHERE stav = 0")" = "JOB-E2E" ] || fail "the order is not in the queue"
tab fronta
sleep 1
shot hybrid-queued
# The queue uploads it.
click "$MAIN" 49 66
wait_until 60 sql_is "SELECT stav FROM zakazka WHERE jobzak = 'JOB-E2E'" 2 ||
  fail "the order was not uploaded: $(db 'SELECT jobzak, stav, stav_text FROM zakazka')"
[ "$(items hybrid | jq -r '.items[] | select(.data.jobzak == "JOB-E2E") | .state.code')" = 20 ] ||
  fail "the stand-in holds no closed order"
shot hybrid-uploaded

STEP="close"
click "$MAIN" 35 8
sleep 0.5
key Up Return
for _ in 1 2 3; do
  # Closing during synchronisation asks first.
  if id=$(xdotool search --onlyvisible --name '^(Dotaz|Kresvolin)$' 2>/dev/null | grep -vx "$MAIN" | head -n1) && [ -n "$id" ]; then
    answer "$id" alt+a
  fi
  xdotool search --onlyvisible --name '^Kresvolin$' 2>/dev/null | grep -qx "$MAIN" || break
  sleep 1
done
wait_until 30 bash -c "! kill -0 ${PIDS[-1]} 2>/dev/null" || fail "the program did not end"

STEP="done"
log "passed; screenshots in $SHOTS"
