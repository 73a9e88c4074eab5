#!/bin/busybox sh
# The guest's first process: loads the modules, makes the USB MIDI gadget, mounts the host's root
# read-only with a tmpfs on its /run, runs the cases there and powers off.
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
. /guest.env

for module in $(cat /modules/order); do
  insmod "/modules/$module" || echo "insmod $module failed"
done
mount -t configfs configfs /sys/kernel/config

# The keyboard: a MIDI function with two cables each way, so that the host shows the second pair
# that the updater talks to in normal mode. It is bound to the dummy controller by gadget-keyboard.
gadget=/sys/kernel/config/usb_gadget/tolvar
mkdir "$gadget"
echo 0x1209 >"$gadget/idVendor"
echo 0x0001 >"$gadget/idProduct"
mkdir "$gadget/strings/0x409" "$gadget/configs/c.1" "$gadget/functions/midi.keys"
echo Quendra >"$gadget/strings/0x409/manufacturer"
echo Tolvar >"$gadget/strings/0x409/product"
echo 2 >"$gadget/functions/midi.keys/in_ports"
echo 2 >"$gadget/functions/midi.keys/out_ports"
# The gadget's own card, found by this id on the keyboard's side.
echo TolvarKeys >"$gadget/functions/midi.keys/id"
ln -s "$gadget/functions/midi.keys" "$gadget/configs/c.1/"

mkdir -p /dev/shm
mount -t 9p -o trans=virtio,version=9p2000.L,ro,msize=512000,cache=loose hostroot /host ||
  echo "FAIL the host's root cannot be mounted over 9p"
for folder in proc sys dev; do mount -o rbind "/$folder" "/host/$folder"; done
# The one writable folder; the host's /tmp stays visible, as the checkout may be there.
mount -t tmpfs tmpfs /host/run

echo "== the guest is up after $(cut -d ' ' -f 1 /proc/uptime) s"
udc=$(ls /sys/class/udc | head -n 1)
chroot /host /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
  QN_SOURCE_DIR="$QN_SOURCE_DIR" QN_BUILD_DIR="$QN_BUILD_DIR" QN_KEYBOARD_TOOL="$QN_KEYBOARD_TOOL" \
  QN_KERNEL_WORKAROUND="$QN_KERNEL_WORKAROUND" QN_GADGET="$gadget" QN_UDC="$udc" \
  /bin/bash "$QN_SOURCE_DIR/tests/Platform/MidiKernel/kernel-cases.sh"
echo "KERNEL CASES DONE after $(cut -d ' ' -f 1 /proc/uptime) s of the guest"
poweroff -f
