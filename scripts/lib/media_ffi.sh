# Fetches the pinned media client (scripts/lib/media_ffi.pin) into the user's cache, sourced by scripts/deps.
#   telvi_media_ffi_fetch
# A tarball is fetched with `npm pack` only when it is missing or its sha256 differs from the pin; one that
# still differs after the fetch stops here with its file and package named. Then both are unpacked and the
# protocol's .proto files written (scripts/lib/ffi_proto.js) into
#   <cache>/media-ffi-<version>/{rtc-node.linux-x64-gnu.node,proto/*.proto}
# which the build reads (cmake/MediaFfi.cmake). A folder whose content is already the same is left as it is,
# so the build does not redo the protocol's C++.
# TELVI_NPM_CACHE and TELVI_MEDIA_FFI_PIN name another cache folder or pin file (tests).

telvi_npm_cache() {
  echo "${TELVI_NPM_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/telvi/npm}"
}

# The file name `npm pack` gives a package: "@scope/name" -> "scope-name-<version>.tgz".
telvi_npm_tarball() {
  local name="${1#@}"
  echo "${name//\//-}-$2.tgz"
}

telvi_media_ffi_fetch() {
  local lib pin cache version line key value name sha file actual
  lib="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
  pin="${TELVI_MEDIA_FFI_PIN:-$lib/media_ffi.pin}"
  cache="$(telvi_npm_cache)"
  version=""
  local -A packages=() shas=()
  while IFS= read -r line; do
    case "$line" in '' | '#'*) continue ;; esac
    key="${line%%=*}"
    value="${line#*=}"
    case "$key" in
      version) version="$value" ;;
      binary | protocol)
        packages[$key]="${value%% *}"
        shas[$key]="${value##* }"
        ;;
      *) echo "scripts/deps: unknown line in $pin: $line" >&2; return 1 ;;
    esac
  done <"$pin"
  if [ -z "$version" ] || [ -z "${packages[binary]:-}" ] || [ -z "${packages[protocol]:-}" ]; then
    echo "scripts/deps: $pin needs version=, binary= and protocol=" >&2
    return 1
  fi
  mkdir -p "$cache"
  for key in binary protocol; do
    name="${packages[$key]}"
    sha="${shas[$key]}"
    file="$cache/$(telvi_npm_tarball "$name" "$version")"
    if [ -f "$file" ] && [ "$(sha256sum "$file" | cut -d' ' -f1)" = "$sha" ]; then
      continue
    fi
    rm -f "$file"
    echo "Fetching $name@$version into $cache"
    if ! (cd "$cache" && npm pack "$name@$version" --pack-destination "$cache" --silent >/dev/null); then
      echo "scripts/deps: npm pack $name@$version failed" >&2
      return 1
    fi
    if [ ! -f "$file" ]; then
      echo "scripts/deps: npm pack $name@$version wrote no $file" >&2
      return 1
    fi
    actual="$(sha256sum "$file" | cut -d' ' -f1)"
    if [ "$actual" != "$sha" ]; then
      echo "scripts/deps: $file ($name@$version) has sha256 $actual; $pin says $sha" >&2
      return 1
    fi
  done

  local target="$cache/media-ffi-$version" work
  work="$(mktemp -d "$cache/.media-ffi.XXXXXX")"
  mkdir -p "$work/binary" "$work/protocol" "$work/out"
  tar -xzf "$cache/$(telvi_npm_tarball "${packages[binary]}" "$version")" -C "$work/binary"
  tar -xzf "$cache/$(telvi_npm_tarball "${packages[protocol]}" "$version")" -C "$work/protocol"
  cp "$work/binary/package/rtc-node.linux-x64-gnu.node" "$work/out/"
  node "$lib/ffi_proto.js" "$work/protocol/package/proto" "$work/out/proto" >/dev/null
  if [ -d "$target" ] && diff -rq "$work/out" "$target" >/dev/null; then
    rm -rf "$work"
    return 0
  fi
  rm -rf "$target"
  mv "$work/out" "$target"
  rm -rf "$work"
}
