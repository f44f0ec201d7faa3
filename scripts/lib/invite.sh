# shellcheck shell=sh
# Sourced by the demo scripts. invite_to_type tells on standard error what to
# type and, on a terminal, waits for Enter: didi clears the screen at once,
# and what the script listed before it waits to be read.
invite_to_type() {
  {
    echo
    echo "Try HELLO (on the keypad HELL9: its 9 key types O), Enter, 200, Enter,"
    echo "a string, Enter."
  } >&2
  if [ -t 0 ] && [ -t 2 ]; then
    printf 'Press Enter to start didi. ' >&2
    read -r _
  fi
}
