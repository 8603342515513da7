#!/usr/bin/env bash
# Every program answers an argument it cannot use (an option it does not
# know, such as --help) with one usage line on standard error and exit
# status 2, and touches no file: not in its working directory, not in the
# directory it was given, not in the runtime directory.
set -uo pipefail
bin=$(cd "${1:?bin directory}" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export QOR_RUNTIME_DIR=$scratch/run HOME=$scratch/home XDG_RUNTIME_DIR=$scratch/xdg
export QT_QPA_PLATFORM=offscreen
unset DISPLAY WAYLAND_DISPLAY

# program | arguments (DIR: an empty directory given to the program)
cases=(
  "smtprecv|--help"          "smtprecv|DIR --bogus"
  "smtpsend|--help"          "smtpsend|DIR -v"
  "uucp|--help"              "uucp|-platform offscreen DIR --help"
  "dialup|--help"            "dialup|-x"
  "ccvimlnk|--help"          "ccvimlnk|D,DIR --help"
  "lnvimlnk|--help"          "lnvimlnk|-platform offscreen --version"
  "lnvim32|--help"           "lnvim32|DIR --bogus"
  "sitedesk|--help"          "sitedesk|DIR -p"
  "mcilink|--help"           "mcilink|--platform=offscreen DIR -x"
  "pagelink|--help"          "pagelink|DIR --help"
  "steer32|--help"           "steer32|DIR -AMULTIADMIN --help"
  "qorusers|--help"          "qorusers|gen --help --users 3"
  "qorusers|gen DIR --users 3 --bogus x"
  "vimstore|--help"          "vimstore|init --help --flavour notes"
  "vimstore|deliver DIR --help"
  "fileops|--help"           "fileops|copy --help DIR/x"
)

failures=0
for c in "${cases[@]}"; do
  prog=${c%%|*}
  rm -rf "$scratch/work" "$scratch/run" "$scratch/home" "$scratch/xdg"
  mkdir -p "$scratch/work/dir" "$scratch/run" "$scratch/home" "$scratch/xdg"
  chmod 700 "$scratch/xdg"
  args=${c#*|}
  args=${args//DIR/$scratch/work/dir}
  # timeout puts the program in a process group of its own and ends the
  # whole group when the deadline passes.
  # shellcheck disable=SC2086
  (cd "$scratch/work" && exec timeout -k 5 60 "$bin/$prog" $args) >"$scratch/out" 2>"$scratch/err" </dev/null
  rc=$?
  problem=""
  [ "$rc" -eq 2 ] || problem+=" exit status $rc;"
  [ "$(wc -l <"$scratch/err")" -eq 1 ] || problem+=" $(wc -l <"$scratch/err") lines on stderr;"
  grep -q "^usage: $prog" "$scratch/err" || problem+=" no usage line;"
  [ -s "$scratch/out" ] && problem+=" output on stdout;"
  touched=$(cd "$scratch" && find work run home xdg -mindepth 1 ! -path work/dir)
  [ -z "$touched" ] || problem+=" touched: $(echo $touched);"
  if [ -n "$problem" ]; then
    echo "FAIL $prog ${c#*|}:$problem"
    sed 's/^/    stderr: /' "$scratch/err" | head -5
    failures=$((failures + 1))
  else
    echo "ok   $prog ${c#*|}: $(cat "$scratch/err")"
  fi
done
[ "$failures" -eq 0 ]
