#!/usr/bin/env bash
# Checks the program's layout: the executable needs none of the libraries
# that only the after-login part uses, and, copied with its after-login
# library and a database into a folder of its own, it shows the login dialog
# and loads that library with every symbol bound.
#   scripts/check-program-layout.sh <Kresvolin> <after-login library> <database>
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "usage: $0 <Kresvolin> <after-login library> <database>" >&2
  exit 2
fi
PROGRAM=$1
LIBRARY=$2
DATABASE=$3
status=0

# Needed only after the login (or loaded on first use), never at start.
FORBIDDEN='lib(qpdf|gs|curl(-[a-z]+)?|xml2|Qt6PrintSupport|Qt6Pdf[A-Za-z]*|Qt6Network)\.so'
needed=$(readelf -d "$PROGRAM" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
echo "$PROGRAM needs:" $needed
if bad=$(grep -E "^$FORBIDDEN" <<<"$needed"); then
  echo "FAIL: the program links libraries of the after-login part: $bad" >&2
  status=1
fi

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$PROGRAM" "$dir/Kresvolin"
cp "$LIBRARY" "$dir/"
cp "$DATABASE" "$dir/Kresvolin.sdb"
chmod u+w "$dir/Kresvolin.sdb"
if ! (cd "$dir" && QT_QPA_PLATFORM=offscreen ./Kresvolin --exit-when-login-shown); then
  echo "FAIL: the program did not show its login dialog and load $(basename "$LIBRARY")" >&2
  status=1
fi
exit $status
