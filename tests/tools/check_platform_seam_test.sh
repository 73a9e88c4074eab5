#!/usr/bin/env bash
# The layer check on a copy of the sources: it passes the tree as it is, and each include planted
# against the order of the layers fails it, naming the planted line; an include downward passes.
# A source file that includes another header before its own fails it too.
# Usage: check_platform_seam_test.sh <source root>
set -euo pipefail
root=$(cd "${1:?source root}" && pwd)
check=$root/tools/check_platform_seam.sh
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
cp -r "$root/FirmwareUpdater" "$copy/"
cd "$copy"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

if ! out=$(bash "$check" "$copy" 2>&1); then
  fail "the unchanged tree: $out"
fi

# file that gets the include | the include | 1 when the check must fail
cases=(
  "QNFramework/ObjectBase/RefCountedObject.cpp|QNFramework/Utilities/Storage/Utf8.h|1"
  "QNFramework/Utilities/Storage/ReuseAllocator.h|QNFramework/Threads/Mutex.h|1"
  "QNFramework/Utilities/Storage/Version.h|QNFramework/Runtime/FrameworkGlobals.h|1"
  "QNFramework/Utilities/Graphics/Bitmap.cpp|QNFramework/System/VisualDescriptors.h|1"
  "QNFramework/Utilities/Graphics/Font.cpp|QNFramework/Renderer/MeasurementRenderer.h|1"
  "QNFramework/Threads/Thread.h|QNFramework/Runtime/ApplicationServices.h|1"
  "QNFramework/Notification/NID.h|QNFramework/Midi/MidiComm.h|1"
  "QNFramework/Renderer/Renderer.h|QNFramework/System/VisualDescriptors.h|1"
  "QNFramework/System/KeyCode.h|QNFramework/ControlBase/Control.h|1"
  "QNFramework/ControlBase/Control.h|QNFramework/Controls/Button.h|1"
  "QNFramework/Controls/Button.h|QNFramework/Application/FrameworkApp.h|1"
  "Engine/UpdateEngine.h|QNFramework/Renderer/Renderer.h|1"
  "QNFramework/Application/FrameworkApp.h|Engine/UpdateEngine.h|1"
  "QNFramework/Application/FrameworkApp.h|UI/MainControl.h|1"
  "Platform/Clock/Clock.h|QNFramework/ObjectBase/RCPtr.h|1"
  "QNFramework/Controls/Button.h|QNFramework/System/KeyCode.h|0"
  "UI/MainControl.h|Engine/UpdateEngine.h|0"
)
for c in "${cases[@]}"; do
  IFS='|' read -r file include fails <<<"$c"
  target=FirmwareUpdater/$file
  [ -f "$target" ] || { fail "no file $target to plant in"; continue; }
  cp "$target" "$target.orig"
  printf '#include "%s"\n' "$include" >>"$target"
  line=$(wc -l <"$target")
  if out=$(bash "$check" "$copy" 2>&1); then
    [ "$fails" = 1 ] && fail "$file including $include passed"
  else
    if [ "$fails" = 0 ]; then
      fail "$file including $include failed: $out"
    elif ! grep -qF "$target:$line:" <<<"$out"; then
      fail "$file including $include failed without naming $target:$line: $out"
    fi
  fi
  mv "$target.orig" "$target"
done

# A source file whose first include is not its own header.
target=FirmwareUpdater/QNFramework/Controls/Button.cpp
cp "$target" "$target.orig"
{ echo '#include <stdexcept>'; cat "$target.orig"; } >"$target"
if out=$(bash "$check" "$copy" 2>&1) || ! grep -qF "$target:1:" <<<"$out"; then
  fail "Button.cpp including another header first was not named: $out"
fi
mv "$target.orig" "$target"

[ "$failures" -eq 0 ] || exit 1
echo "check_platform_seam_test: ${#cases[@]} cases"
