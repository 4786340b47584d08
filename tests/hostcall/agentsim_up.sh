#!/bin/sh
# Sandbox set-up hook; link it from a fixture's up.d/ (ln -s
# ../../../agentsim_up.sh up.d/agentsim). Starts agentsim, the cloud agent's
# stand-in, on the router's socket /tmp/mqtt_ext_if.sock with its request log
# in /tmp/agentsim.log and its own output in /tmp/agentsim.out. Further
# arguments come from /tmp/agentsim.args (the fixture's tmp/), one a line;
# @BIN@ there stands for the build tree.
set -e
bin=$(cat "$RT_SANDBOX_STATE/binary_dir")
set --
if [ -f /tmp/agentsim.args ]; then
  while IFS= read -r a || [ -n "$a" ]; do
    [ -n "$a" ] && set -- "$@" "$(printf '%s' "$a" | sed "s|@BIN@|$bin|g")"
  done </tmp/agentsim.args
fi
"$bin/bin/agentsim" --log /tmp/agentsim.log "$@" </dev/null >/tmp/agentsim.out 2>&1 &
i=0
while [ ! -S /tmp/mqtt_ext_if.sock ]; do
  i=$((i + 1))
  if [ $i -gt 100 ]; then
    echo "agentsim did not start:"
    cat /tmp/agentsim.out
    exit 1
  fi
  sleep 0.05
done
