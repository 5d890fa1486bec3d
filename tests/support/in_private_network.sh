#!/bin/sh
# Runs a command in a network namespace of its own that has nothing but a loopback interface,
# so that what it serves on 127.0.0.1 (port 3000 above all) meets no other test or program.
#   in_private_network.sh CMD ARGS...
set -eu
if [ "${QV_PRIVATE_NETWORK:-}" != "$$" ]; then
  # Without root, a user namespace of its own gives the right to make the network namespace.
  as_root=""
  [ "$(id -u)" = 0 ] || as_root="--map-root-user"
  exec unshare $as_root --net env QV_PRIVATE_NETWORK="$$" "$0" "$@"
fi
ip link set lo up
unset QV_PRIVATE_NETWORK
exec "$@"
