# Sourced by the full-disk test scripts: mount_small_volume TAG WHAT mounts a
# 64 KiB tmpfs that anyone may write to (the Wine user among them) and
# unmounts it when the script ends. It sets small_volume to the mount point
# and small_volume_wine to the same folder as Wine sees it (the Unix root is
# drive Z:). Mounting needs root; without it, or when no tmpfs can be
# mounted here, the script ends as skipped (exit 77), saying WHAT is skipped.

mount_small_volume() {
  local tag=$1 what=$2
  if [ "$(id -u)" -ne 0 ]; then
    echo "$what skipped: mounting the small volume needs root"
    exit 77
  fi
  small_volume=$(mktemp -d "/tmp/$tag.XXXXXX")
  trap 'umount "$small_volume" 2>/dev/null; rmdir "$small_volume"' EXIT
  if ! mount -t tmpfs -o size=64k,mode=1777 "$tag" "$small_volume"; then
    echo "$what skipped: cannot mount a tmpfs here"
    exit 77
  fi
  small_volume_wine="Z:${small_volume//\//\\}"
}
