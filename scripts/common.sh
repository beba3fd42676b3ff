# Shared by the project's scripts: package set-up, the Wine prefix, builds.
# Source it; it defines functions and sets no options of the caller.

NV_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$HOME/.wine-norvo-pb}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
NV_WINE=/usr/lib/wine/wine64
NV_WINESERVER=/usr/lib/wine/wineserver

NV_PACKAGES=(cmake ninja-build python3 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  wine64 fonts-wine fonts-wqy-microhei xvfb xauth imagemagick x11-apps googletest fp-utils fonts-dejavu-core
  clang-14 libclang-rt-14-dev libsqlite3-dev python3-vobject sqlite3)

nv_log() { printf '== %s\n' "$*" >&2; }

# Installs whatever of the package set is missing (apt-get update once).
nv_install_packages() {
  local missing=() p
  for p in "${NV_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  nv_log "installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
}

NV_CJK_FONT=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
# The faces Wine draws dialogs, menus and lists with.
NV_LINKED_FACES=("Tahoma" "MS Shell Dlg" "MS Shell Dlg 2" "Microsoft Sans Serif")

# nv_font_linked FILE FACE...: true when every FACE's link entry names FILE.
# Reads system.reg, which the wineserver writes some seconds after a change:
# a check right after writing the links may miss them and write them again,
# harmlessly.
nv_font_linked() {
  local file=$1 face
  shift
  for face in "$@"; do
    awk -v face="\"$face\"=" -v file="$file" '
      /^\[/ { inside = ($0 ~ /^\[Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion\\\\FontLink\\\\SystemLink\]/) }
      inside && index($0, face) == 1 && index($0, file) { found = 1 }
      END { exit !found }' "$WINEPREFIX/system.reg" 2>/dev/null || return 1
  done
}

# The Wine prefix is made once per machine, quietly.
nv_wine_prefix() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    nv_log "creating Wine prefix $WINEPREFIX"
    xvfb-run -a "$NV_WINE" wineboot -u >/dev/null 2>&1 || true
    "$NV_WINESERVER" -w || true
  fi
  # This Wine does not find its own Marlett font, and draws the caption
  # buttons as letters without it.
  local fonts="$WINEPREFIX/drive_c/windows/Fonts"
  if [ -f /usr/share/wine/fonts/marlett.ttf ] && [ ! -f "$fonts/marlett.ttf" ]; then
    mkdir -p "$fonts" && cp /usr/share/wine/fonts/marlett.ttf "$fonts/"
  fi
  # Plain Xvfb has no window manager: with Wine's windows unmanaged it does
  # not wait for one each time a captioned window closes (about 2 s a box).
  # (user.reg writes each backslash of a key's name twice.)
  if ! grep -A3 -F '[Software\\Wine\\X11 Driver]' "$WINEPREFIX/user.reg" 2>/dev/null | grep -q '"Managed"="N"'; then
    "$NV_WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || true
  fi
  # Wine's own dialog fonts have no Hebrew or CJK letters: link DejaVu Sans
  # (Hebrew) behind them, and WenQuanYi Micro Hei (Chinese, Japanese,
  # Korean) behind DejaVu Sans, so the right-to-left pack and the demo's
  # names show as letters. This Wine takes only the first font of a link
  # entry (with both in one entry the CJK names stayed boxes), but follows
  # the linked font's own entry. A fresh prefix already names both files in
  # its font list and already has a link entry for these faces (Windows' own
  # fonts, absent here), so only the link entries' values tell whether ours
  # were written.
  local reg='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' face
  if [ -f /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf ] && ! nv_font_linked DejaVuSans.ttf "${NV_LINKED_FACES[@]}"; then
    for face in "${NV_LINKED_FACES[@]}"; do
      "$NV_WINE" reg add "$reg" /v "$face" /t REG_MULTI_SZ /d "DejaVuSans.ttf,DejaVu Sans" /f >/dev/null 2>&1 || true
    done
  fi
  local cjk
  cjk=$(basename "$NV_CJK_FONT")
  if [ -f "$NV_CJK_FONT" ] && ! nv_font_linked "$cjk" "DejaVu Sans"; then
    "$NV_WINE" reg add "$reg" /v "DejaVu Sans" /t REG_MULTI_SZ /d "$cjk,WenQuanYi Micro Hei" /f >/dev/null 2>&1 || true
  fi
}

# One persistent wineserver for a run of tests or benchmarks. They run
# through cmake/wine-run, which keeps Wine's own service processes away from
# the reader's output pipe.
# A wineserver still running when the run starts is ended first: one that a
# set-up command (wine reg) started without a display keeps a desktop on which
# no window can be made, and every window of the run would fail.
nv_wine_start() {
  "$NV_WINESERVER" -k 2>/dev/null || true
  "$NV_WINESERVER" -w 2>/dev/null || true
  "$NV_WINESERVER" -p 2>/dev/null || true
}

nv_wine_stop() {
  "$NV_WINESERVER" -k 2>/dev/null || true
}

nv_setup() {
  nv_install_packages
  nv_wine_prefix
}

# nv_build KIND [BUILD_TYPE [TARGET...]]: KIND is x64, i686 or native; prints
# the build folder. NV_BUILD_TAG keeps separate folders for parallel work;
# NV_BUILD_JOBS compile jobs run at once (default: the number of cores).
nv_build_dir() {
  echo "$NV_ROOT/build/$1-$(echo "${2:-Debug}" | tr 'A-Z' 'a-z')${NV_BUILD_TAG:+-$NV_BUILD_TAG}"
}

nv_build() {
  local kind=$1 type=${2:-Debug} dir args=() targets=()
  shift; [ $# -gt 0 ] && shift
  for t in "$@"; do targets+=(--target "$t"); done
  dir=$(nv_build_dir "$kind" "$type")
  case $kind in
    x64)    args=(-DCMAKE_TOOLCHAIN_FILE="$NV_ROOT/cmake/mingw-x86_64.cmake") ;;
    i686)   args=(-DCMAKE_TOOLCHAIN_FILE="$NV_ROOT/cmake/mingw-i686.cmake") ;;
    native) args=(-DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14) ;;
    *) echo "unknown build kind $kind" >&2; return 1 ;;
  esac
  cmake -S "$NV_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "${args[@]}" >/dev/null || return 1
  cmake --build "$dir" -j "${NV_BUILD_JOBS:-$(nproc)}" "${targets[@]}" >&2 || return 1
  echo "$dir"
}
