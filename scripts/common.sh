# Shared by the scripts: installing what is missing, and building. JOBS limits the parallel jobs.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${JOBS:-$(nproc)}

install_packages() {
    local package missing=() as_root=()
    for package in $(sed 's/#.*//' "$root/scripts/packages.txt"); do
        [[ $(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null) == installed ]] ||
            missing+=("$package")
    done
    ((${#missing[@]})) || return 0
    ((EUID == 0)) || as_root=(sudo)
    echo "Installing ${missing[*]}"
    "${as_root[@]}" apt-get update -qq
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# build PRESET [TARGET...]. It talks on stderr, since stdout may be carrying frames.
build() {
    local preset=$1
    shift
    {
        install_packages
        [[ -f $root/build/$preset/build.ninja ]] ||
            cmake -S "$root" --preset "$preset" --log-level=WARNING >/dev/null
        if [[ -t 2 ]]; then
            ninja -C "$root/build/$preset" -j "$jobs" "$@"
        else
            ninja -C "$root/build/$preset" -j "$jobs" --quiet "$@"
        fi
    } >&2
}
