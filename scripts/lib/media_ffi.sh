# Fetches the pinned media client (scripts/lib/media_ffi.pin) into the user's cache, sourced by scripts/deps.
#   telvi_media_ffi_fetch
# A tarball is fetched with `npm pack` only when it is missing or its sha256 differs from the pin; one that
# still differs after the fetch stops here with its file and package named. Then both are unpacked and the
# protocol's .proto files written (scripts/lib/ffi_proto.js) into
#   <cache>/media-ffi-<version>/{rtc-node.linux-x64-gnu.node,proto/*.proto}
# which the build reads (cmake/MediaFfi.cmake). A folder whose content is already the same is left as it is,
# so the build does not redo the protocol's C++.
# An optional `signal=<package> <version> <sha256>` line pins the signalling schema the devservice's media room
# speaks: fetched the same way and written (from its ES module form) into
#   <cache>/media-signal-<version>/proto/{livekit_rtc,livekit_models,livekit_metrics}.proto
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
  local lib pin cache version line key value
  lib="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
  pin="${TELVI_MEDIA_FFI_PIN:-$lib/media_ffi.pin}"
  cache="$(telvi_npm_cache)"
  version=""
  local -A packages=() shas=()
  local signal_name="" signal_version="" signal_sha=""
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
      signal)
        read -r signal_name signal_version signal_sha <<<"$value"
        if [ -z "$signal_sha" ]; then
          echo "scripts/deps: $pin: signal= needs <package> <version> <sha256>" >&2
          return 1
        fi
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
    telvi_npm_fetch_checked "$cache" "$pin" "${packages[$key]}" "$version" "${shas[$key]}" || return 1
  done
  if [ -n "$signal_name" ]; then
    telvi_npm_fetch_checked "$cache" "$pin" "$signal_name" "$signal_version" "$signal_sha" || return 1
  fi

  local target="$cache/media-ffi-$version" work
  work="$(mktemp -d "$cache/.media-ffi.XXXXXX")"
  mkdir -p "$work/binary" "$work/protocol" "$work/out"
  tar -xzf "$cache/$(telvi_npm_tarball "${packages[binary]}" "$version")" -C "$work/binary"
  tar -xzf "$cache/$(telvi_npm_tarball "${packages[protocol]}" "$version")" -C "$work/protocol"
  cp "$work/binary/package/rtc-node.linux-x64-gnu.node" "$work/out/"
  node "$lib/ffi_proto.js" "$work/protocol/package/proto" "$work/out/proto" >/dev/null
  telvi_replace_if_changed "$work/out" "$target"
  rm -rf "$work"
  if [ -n "$signal_name" ]; then
    work="$(mktemp -d "$cache/.media-signal.XXXXXX")"
    mkdir -p "$work/package" "$work/out"
    tar -xzf "$cache/$(telvi_npm_tarball "$signal_name" "$signal_version")" -C "$work/package"
    node "$lib/ffi_proto.js" "$work/package/package/src/gen" "$work/out/proto" livekit_rtc_pb.js >/dev/null
    telvi_replace_if_changed "$work/out" "$cache/media-signal-$signal_version"
    rm -rf "$work"
  fi
}

# Moves the folder `from` to `to` unless `to` already holds the same files (so the build keeps its C++).
telvi_replace_if_changed() {
  if [ -d "$2" ] && diff -rq "$1" "$2" >/dev/null; then
    return 0
  fi
  rm -rf "$2"
  mv "$1" "$2"
}

# Fetches <name>@<version> into <cache> with `npm pack` unless a tarball with the pinned sha256 is there.
#   telvi_npm_fetch_checked <cache> <pin file> <name> <version> <sha256>
telvi_npm_fetch_checked() {
  local cache="$1" pin="$2" name="$3" version="$4" sha="$5" file actual
  file="$cache/$(telvi_npm_tarball "$name" "$version")"
  if [ -f "$file" ] && [ "$(sha256sum "$file" | cut -d' ' -f1)" = "$sha" ]; then
    return 0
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
}
