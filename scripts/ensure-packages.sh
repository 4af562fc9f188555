#!/bin/bash
# Installs the Debian packages named on the command line that are missing,
# through sudo when not root. Says in a plain sentence what failed.
set -u

missing=()
for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$pkg")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing the Debian packages the game needs: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
    sudo=()
elif command -v sudo >/dev/null 2>&1; then
    sudo=(sudo)
else
    echo "Could not install ${missing[*]}: this is not root and sudo is not available." >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
if ! "${sudo[@]}" apt-get update -qq; then
    echo "Could not update the package lists with apt-get; check the network and the apt sources." >&2
    exit 1
fi
if ! "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"; then
    echo "Could not install ${missing[*]} with apt-get." >&2
    exit 1
fi
