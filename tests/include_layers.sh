#!/usr/bin/env bash
# The layers' include rules, read from the sources: the PC model includes neither the
# intro nor a host; the intro includes no host and no SDL; below the program sequence the
# intro's folders do not include program/; and of the PC model's files only the machine
# and the program's face include the machine, and only the face itself includes it. The
# PC model and the intro compile unchanged for every host, the browser's too: no
# conditional compilation in them.
set -euo pipefail
src=$2/src
intro=("$src/intro")
status=0

refuse() {  # rule, the offending lines
  if [ -n "$2" ]; then
    echo "FAIL $1:"
    echo "$2"
    status=1
  fi
}

refuse "the PC model includes the intro or a host" \
  "$(grep -rnE '#include "(program|effects|vga|textscreen|assets|host)/' "$src/pc" || true)"
refuse "the PC model or the intro includes a host or SDL header" \
  "$(grep -rnE '#include ("host/|<SDL)' "$src/pc" "${intro[@]}" || true)"
refuse "an intro folder below the program sequence includes program/" \
  "$(grep -rnE '#include "intro/program/' "$src/intro/effects" "$src/intro/vga" "$src/intro/textscreen" "$src/intro/assets" "$src/intro/pstring.h" || true)"
refuse "a part of the PC model includes the machine" \
  "$(grep -rlE '#include "pc/machine\.h"' "$src/pc" | grep -vE '/(machine|dos)\.cpp$' || true)"
refuse "a part of the PC model includes the program's face" \
  "$(grep -rlE '#include "pc/dos\.h"' "$src/pc" | grep -vE '/dos\.cpp$' || true)"
refuse "the PC model or the intro compiles differently for some build" \
  "$(grep -rnE '^[[:space:]]*#[[:space:]]*(if|ifdef|ifndef|elif)\b' "$src/pc" "${intro[@]}" || true)"
[ "$status" -eq 0 ] && echo "include layers: every rule holds"
exit "$status"
