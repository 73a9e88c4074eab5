#!/usr/bin/env bash
# Fails, naming file:line of each, when framework code includes a toolkit or POSIX header, or a
# layer includes one above it.
# Only Platform/ may see those; the build keeps most toolkit include folders off the framework's
# compile lines, but headers that sit in /usr/include itself (ALSA, unistd.h, sys/...) would still
# compile there, and this check is what catches them.
# Usage: check_platform_seam.sh [source root]   (default: the checkout holding this script)
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"

folders=()
for folder in FirmwareUpdater/QNFramework FirmwareUpdater/Engine FirmwareUpdater/UI FirmwareUpdater/Main.cpp; do
  [ -e "$folder" ] && folders+=("$folder")
done
if [ ${#folders[@]} -eq 0 ]; then
  echo "check_platform_seam: no framework folders under $(pwd)" >&2
  exit 2
fi

# A header name at the start of an #include, in <> or "".
toolkit='SDL2?[/_.]|cairo[-/.]|pango|alsa/|GL/|GLES|EGL/|X11/|ft2build\.h|freetype|glib[-/.]|gio/|fontconfig/|png\.h|expat'
posix='unistd\.h|sys/|fcntl\.h|dlfcn\.h|netdb\.h|arpa/|netinet/|poll\.h|spawn\.h|dirent\.h|pthread\.h|termios\.h'
pattern="^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($toolkit|$posix)"

# The XML reader is the one framework file built on a library (Expat) directly.
allowed='^FirmwareUpdater/QNFramework/System/XmlReader\.cpp:[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*<expat\.h>'

offenders=$(grep -rHnE "$pattern" "${folders[@]}" \
    --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.cc' --include='*.inl' \
  | grep -vE "$allowed" || true)
if [ -n "$offenders" ]; then
  echo "Framework code includes toolkit or system headers; move the call behind a Platform/ interface:"
  printf '%s\n' "$offenders"
  exit 1
fi
echo "check_platform_seam: no toolkit or system header in ${folders[*]}"

# The layers: the foundation, the MIDI link, the renderer, the skin reader and the engine sit
# below the controls and the application shell and never include them; the framework includes
# nothing of the updater (its engine and its window's main control).
upward=0
check_upward() {
  local what=$1 pattern=$2
  shift 2
  local found
  found=$(grep -rHnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"($pattern)" "$@" \
      --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.cc' --include='*.inl' 2>/dev/null || true)
  if [ -n "$found" ]; then
    echo "$what:"
    printf '%s\n' "$found"
    upward=1
  fi
}
lower=()
for folder in ObjectBase Utilities Threads Notification Midi Renderer System; do
  [ -d "FirmwareUpdater/QNFramework/$folder" ] && lower+=("FirmwareUpdater/QNFramework/$folder")
done
[ -d FirmwareUpdater/Engine ] && lower+=(FirmwareUpdater/Engine)
if [ ${#lower[@]} -gt 0 ]; then
  check_upward "A lower layer includes the controls or the application shell; move what it needs down" \
    'QNFramework/(Application|ControlBase|Controls)/|UI/' "${lower[@]}"
fi
[ -d FirmwareUpdater/QNFramework ] && check_upward "The framework includes the updater's own code" \
  'UI/|Engine/' FirmwareUpdater/QNFramework
[ "$upward" -eq 0 ] || exit 1
echo "check_platform_seam: no upward include"
