#!/usr/bin/env bash
# Fails, naming file:line of each, when framework code includes a toolkit or POSIX header, or a
# layer includes one above it in the order of the layers below.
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

# The layers, bottom up. A file may include its own layer and those below it, never one above.
# The update engine stands on the MIDI link; the framework above it never includes it, nor the
# updater's window (the last rule).
layers=(
  Platform
  QNFramework/ObjectBase
  QNFramework/Utilities/Storage
  QNFramework/Utilities/Geometry
  QNFramework/Utilities/Graphics
  QNFramework/Threads
  QNFramework/Runtime
  QNFramework/Notification
  QNFramework/Midi
  Engine
  QNFramework/Renderer
  QNFramework/System
  QNFramework/ControlBase
  QNFramework/Controls
  QNFramework/Application
  UI
  Main.cpp
)
sources=(--include='*.h' --include='*.hpp' --include='*.cpp' --include='*.cc' --include='*.inl')
upward=0
report() {
  local what=$1 found=$2
  if [ -n "$found" ]; then
    echo "$what:"
    printf '%s\n' "$found"
    upward=1
  fi
}
for ((i = 0; i < ${#layers[@]} - 1; i++)); do
  layer=FirmwareUpdater/${layers[i]}
  [ -e "$layer" ] || continue
  above=$(IFS='|'; echo "${layers[*]:i+1}")
  above=${above//./\\.}
  report "${layers[i]} includes a layer above it; move what it needs down" \
    "$(grep -rHnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($above)(/|\"|>)" "$layer" "${sources[@]}" || true)"
done
if [ -d FirmwareUpdater/QNFramework ]; then
  report "The framework includes the updater's own code" \
    "$(grep -rHnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](UI|Engine)/' FirmwareUpdater/QNFramework "${sources[@]}" || true)"
fi
# A source file includes its own header first, so that every header is seen to compile alone.
own=$(find FirmwareUpdater -name '*.cpp' | sort | while read -r file; do
  if [ -f "${file%.cpp}.h" ]; then echo "$file"; fi
done | xargs -r awk '
  FNR == 1 { seen = 0; own = FILENAME; sub(/^FirmwareUpdater\//, "", own); sub(/\.cpp$/, ".h", own) }
  !seen && /^[[:space:]]*#[[:space:]]*include/ {
    seen = 1
    if (index($0, "\"" own "\"") == 0) print FILENAME ":" FNR ":" $0
  }')
report "A source file does not include its own header first" "$own"
if [ "$upward" -ne 0 ]; then
  echo "The layers, bottom up: ${layers[*]}"
  exit 1
fi
echo "check_platform_seam: no upward include; each source file includes its own header first"
