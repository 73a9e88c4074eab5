#!/usr/bin/env bash
# Boots Debian's kernel under QEMU with a USB MIDI gadget on the dummy controller and runs the
# updater's ALSA backend against it (kernel-cases.sh, inside the guest); exits 0 when every case passed.
#
# usage: run-kernel-test.sh SOURCE_DIR BUILD_DIR KEYBOARD_TOOL
# Exits 77 (skipped) with one line when QEMU, the kernel or its modules are not installed.
set -euo pipefail

source_dir=$(realpath "$1")
build_dir=$(realpath "$2")
keyboard_tool=$(realpath "$3")
here="$source_dir/tests/Platform/MidiKernel"
skip() { echo "SKIPPED: $*"; exit 77; }

command -v qemu-system-x86_64 >/dev/null || skip "qemu-system-x86_64 is not installed (tools/setup installs qemu-system-x86)"
command -v cpio >/dev/null || skip "cpio is not installed (tools/setup installs it)"
busybox=/bin/busybox
# The initramfs has no libraries: only the static build runs there.
{ [ -x "$busybox" ] && ! ldd "$busybox" >/dev/null 2>&1; } || skip "no static busybox (tools/setup installs busybox-static)"
# The newest installed kernel that has its modules; the host's own kernel does not matter.
kernel_version=""
for image in $(ls -v /boot/vmlinuz-* 2>/dev/null); do
  version=${image#/boot/vmlinuz-}
  [ -r "$image" ] && [ -f "/lib/modules/$version/modules.dep" ] && kernel_version=$version
done
[ -n "$kernel_version" ] || skip "no readable kernel in /boot with its modules in /lib/modules (tools/setup installs linux-image-amd64)"

# What the guest needs, in the order modprobe would load it: the host's root over virtio 9p,
# the sequencer with its raw MIDI client driver (the kernel cannot load modules on demand from
# an initramfs without modprobe's index), and the two sides of the USB MIDI link.
modules=(virtio_pci 9pnet_virtio 9p configfs dummy_hcd libcomposite usb_f_midi snd-seq snd-seq-midi snd-usb-audio)

for m in "${modules[@]}"; do
  modprobe -S "$kernel_version" --show-depends "$m" >/dev/null 2>&1 || skip "module $m is missing for kernel $kernel_version"
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

root="$scratch/initramfs"
mkdir -p "$root"/{bin,dev,proc,sys,host,modules}
cp "$busybox" "$root/bin/busybox"
loaded=()
while read -r word path _; do
  [ "$word" = insmod ] || continue
  name=$(basename "$path")
  [[ " ${loaded[*]-} " == *" $name "* ]] && continue
  case "$path" in
    *.ko) cp "$path" "$root/modules/$name" ;;
    *.ko.xz) xz -dc "$path" >"$root/modules/${name%.xz}"; name=${name%.xz} ;;
    *.ko.zst) zstd -qdc "$path" >"$root/modules/${name%.zst}"; name=${name%.zst} ;;
    *) skip "module $path is in a form this script cannot load" ;;
  esac
  loaded+=("$name")
done < <(for m in "${modules[@]}"; do modprobe -S "$kernel_version" --show-depends "$m"; done)
printf '%s\n' "${loaded[@]}" >"$root/modules/order"
cp "$here/guest-init.sh" "$root/init"
chmod +x "$root/init"
# What the cases need to find on the host's root, read by the init.
cat >"$root/guest.env" <<ENV
QN_SOURCE_DIR=$source_dir
QN_BUILD_DIR=$build_dir
QN_KEYBOARD_TOOL=$keyboard_tool
QN_KERNEL_WORKAROUND=${QN_KERNEL_WORKAROUND:-}
ENV
(cd "$root" && find . | cpio -o -H newc --quiet) | gzip -1 >"$scratch/initramfs.gz"

# qboot starts the kernel quicker than the default firmware and writes nothing to the console.
firmware=()
[ -f /usr/share/qemu/qboot.rom ] && firmware=(-bios qboot.rom)
console="$scratch/console.log"
started=$(date +%s)
# Software emulation: no KVM is assumed. The guest powers off when its cases are done; the
# timeout is for a guest that hangs. A run takes a minute or two alone, but ten and more on a
# machine whose every core is busy with other work, which must not be cut short as a hang.
timeout --kill-after=10 1800 qemu-system-x86_64 \
  -machine q35 -cpu max -smp 2 -m 2048 "${firmware[@]}" \
  -nographic -nodefaults -serial stdio -monitor none -no-reboot \
  -kernel "/boot/vmlinuz-$kernel_version" -initrd "$scratch/initramfs.gz" \
  -append "console=ttyS0 loglevel=3 panic=-1 edd=off" \
  -virtfs local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap \
  </dev/null 2>&1 | tee "$console" || true
echo "== the guest ran $(( $(date +%s) - started )) s"

tr -d '\r' <"$console" >"$console.lf"
passed=$(grep -c '^PASS ' "$console.lf" || true)
failed=$(grep -c '^FAIL ' "$console.lf" || true)
grep -q '^KERNEL CASES DONE' "$console.lf" || { echo "the guest did not finish its cases"; exit 1; }
echo "kernel cases passed: $passed, failed: $failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
