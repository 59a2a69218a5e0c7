#!/bin/sh
# Installs the Debian packages that building and testing need, skipping those present.
set -eu

packages="
  build-essential cmake ninja-build ccache pkg-config git python3 time
  libgtest-dev libgmock-dev libbenchmark-dev
  libcli11-dev
  libssh-dev libtelnet-dev libcurl4-openssl-dev
  prometheus-cpp-dev prometheus
  python3-aiosmtpd
  openssh-client openssh-server
  qt6-base-dev xvfb xauth libgl1-mesa-dev libssl-dev
  cmark-gfm
"

missing=""
for package in $packages; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $package"
  fi
done

if [ -z "$missing" ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages:$missing" >&2
  echo "Run as root, or install them with: sudo apt-get install$missing" >&2
  exit 1
fi

echo "Installing:$missing"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
# shellcheck disable=SC2086
apt-get install -y -qq --no-install-recommends $missing
