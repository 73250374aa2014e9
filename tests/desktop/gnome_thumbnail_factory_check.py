#!/usr/bin/python3
"""GNOME's own thumbnail factory against plavenor-batch.

Installs plavenor.thumbnailer into a temporary XDG_DATA_DIRS, lets
GnomeDesktop.DesktopThumbnailFactory make, save and look up thumbnails of a
HEIC, an AVIF, a JPEG XL and a 16-bit TGA file through it (in the factory's
bubblewrap sandbox), then checks that the factory's lookup accepts the
thumbnails `plavenor-batch --xdg-cache` writes.

Usage: gnome_thumbnail_factory_check.py PLAVENOR_BATCH TEST_DATA_DIR THUMBNAILER_FILE
The sandbox only shows /usr, so the program is copied into a temporary
folder below /usr/local for the run: the check needs root, and installs the
packages it uses (gir1.2-gnomedesktop-3.0, python3-gi, bubblewrap) when they
are missing. Exit status 77 (skipped) without root.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

SKIPPED = 77
TOOLS = ["gir1.2-gnomedesktop-3.0", "python3-gi", "bubblewrap"]


def install_missing_tools():
    missing = []
    for package in TOOLS:
        status = subprocess.run(["dpkg-query", "-W", "-f=${db:Status-Status}", package],
                                capture_output=True, text=True).stdout
        if status != "installed":
            missing.append(package)
    if missing:
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        apt = ["apt-get", "-o", "DPkg::Lock::Timeout=600"]
        subprocess.run(apt + ["update", "-qq"], check=True, env=env)
        subprocess.run(apt + ["install", "-y", "-qq", "--no-install-recommends"] + missing, check=True, env=env)


def tga_16bit(width, height):
    """A 16-bit (A1R5G5B5) TGA stored top row first: red above, blue below.

    Debian 12's gdk-pixbuf cannot read 16-bit TGA files."""
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 16, 0x20)
    red, blue = 0x7C00, 0x001F
    rows = [struct.pack("<%dH" % width, *([red if y < height // 2 else blue] * width)) for y in range(height)]
    return header + b"".join(rows)


def main():
    program, data, entry = sys.argv[1:4]
    if os.geteuid() != 0:
        print("skipped: copying the program below /usr needs root")
        return SKIPPED
    install_missing_tools()

    work = tempfile.mkdtemp(prefix="plavenor-factory-")
    usr_copy = tempfile.mkdtemp(prefix="plavenor-factory-", dir="/usr/local/lib")
    try:
        return run_checks(program, data, entry, work, usr_copy)
    finally:
        shutil.rmtree(work, ignore_errors=True)
        shutil.rmtree(usr_copy, ignore_errors=True)


def run_checks(program, data, entry, work, usr_copy):
    batch = os.path.join(usr_copy, "plavenor-batch")
    shutil.copy2(program, batch)
    share = os.path.join(work, "share")
    os.makedirs(os.path.join(share, "thumbnailers"))
    # The package's own entry, pointing at the copy; MIME data and schemas
    # from the system, nothing else: no other thumbnailer takes the types.
    with open(entry) as source:
        text = source.read().replace("/usr/bin/plavenor-batch", batch)
    with open(os.path.join(share, "thumbnailers", "plavenor.thumbnailer"), "w") as target:
        target.write(text)
    os.symlink("/usr/share/mime", os.path.join(share, "mime"))
    os.environ.update(XDG_DATA_DIRS=share, XDG_DATA_HOME=os.path.join(work, "home-share"),
                      XDG_CACHE_HOME=os.path.join(work, "cache"), HOME=os.path.join(work, "home"),
                      GSETTINGS_SCHEMA_DIR="/usr/share/glib-2.0/schemas", GSETTINGS_BACKEND="memory")
    os.makedirs(os.environ["HOME"])

    import gi
    gi.require_version("GnomeDesktop", "3.0")
    gi.require_version("GdkPixbuf", "2.0")
    from gi.repository import GdkPixbuf, Gio, GnomeDesktop

    pictures = os.path.join(work, "pictures")
    os.makedirs(pictures)
    samples = {}
    for name in ["rgb.heic", "phone.heic", "rgba.avif", "lossy.jxl"]:
        samples[name] = shutil.copy(os.path.join(data, "modern", name), pictures)
    samples["red-over-blue.tga"] = os.path.join(pictures, "red-over-blue.tga")
    with open(samples["red-over-blue.tga"], "wb") as tga:
        tga.write(tga_16bit(40, 20))

    def mean_difference(a, b):
        """Mean absolute difference of the RGB samples of two same-size pixbufs."""
        a_bytes, b_bytes = a.get_pixels(), b.get_pixels()
        total = count = 0
        for y in range(a.get_height()):
            for x in range(a.get_width()):
                for c in range(3):
                    total += abs(a_bytes[y * a.get_rowstride() + x * a.get_n_channels() + c] -
                                 b_bytes[y * b.get_rowstride() + x * b.get_n_channels() + c])
                    count += 1
        return total / count

    def pixel(pixbuf, x, y):
        at = y * pixbuf.get_rowstride() + x * pixbuf.get_n_channels()
        return tuple(pixbuf.get_pixels()[at:at + 3])

    factory = GnomeDesktop.DesktopThumbnailFactory.new(GnomeDesktop.DesktopThumbnailSize.NORMAL)
    failures = []

    def check(condition, message):
        print(("ok    " if condition else "FAIL  ") + message)
        if not condition:
            failures.append(message)

    for name, path in samples.items():
        uri = Gio.File.new_for_path(path).get_uri()
        mtime = int(os.stat(path).st_mtime)
        mime = Gio.File.new_for_path(path).query_info("standard::content-type", 0, None).get_content_type()
        check(factory.can_thumbnail(uri, mime, mtime), "%s (%s): the factory has a thumbnailer" % (name, mime))
        try:
            made = factory.generate_thumbnail(uri, mime, None)
        except Exception as error:  # the factory raises GLib.Error
            made = None
            print("      %s" % error)
        check(made is not None, "%s: generated" % name)
        if made is None:
            continue
        factory.save_thumbnail(made, uri, mtime, None)
        found = factory.lookup(uri, mtime)
        check(found is not None, "%s: lookup finds the saved thumbnail" % name)
        if found is None:
            continue
        thumbnail = GdkPixbuf.Pixbuf.new_from_file(found)
        size = (thumbnail.get_width(), thumbnail.get_height())
        if name == "phone.heic":
            # 4:3, the short side rounded either way.
            check(size[0] == 128 and abs(size[1] - 96) <= 1, "%s: 640 x 480 fits the 128 box, got %s" % (name, size))
        elif name == "red-over-blue.tga":
            check(size == (40, 20), "%s: kept at 40 x 20, got %s" % (name, size))
            top, bottom = pixel(thumbnail, 20, 2), pixel(thumbnail, 20, 17)
            check(top[0] > 200 and top[2] < 50 and bottom[2] > 200 and bottom[0] < 50,
                  "%s: red above blue, upright (top %s, bottom %s)" % (name, top, bottom))
        else:
            reference = GdkPixbuf.Pixbuf.new_from_file(os.path.join(data, "modern", name + ".ref.png"))
            check(size == (reference.get_width(), reference.get_height()),
                  "%s: the picture's own size %s, got %s" % (name, (reference.get_width(), reference.get_height()), size))
            if size == (reference.get_width(), reference.get_height()):
                difference = mean_difference(thumbnail, reference)
                check(difference < 6, "%s: upright and like the reference (mean difference %.2f)" % (name, difference))

    # --xdg-cache: the factory's lookup takes its files, names and keys alike,
    # also for names GLib escapes.
    filled = os.path.join(work, "filled")
    os.makedirs(filled)
    cached = []
    for name, target in [("rgb.heic", "a b#%\u00e9.heic"), ("lossy.jxl", "x-large.jxl")]:
        cached.append(shutil.copy(os.path.join(data, "modern", name), os.path.join(filled, target)))
    for size, flavour in [(GnomeDesktop.DesktopThumbnailSize.NORMAL, "normal"),
                          (GnomeDesktop.DesktopThumbnailSize.XLARGE, "x-large")]:
        result = subprocess.run([batch, "--xdg-cache", flavour, filled], capture_output=True, text=True)
        check(result.returncode == 0, "--xdg-cache %s: exit status %d %s" % (flavour, result.returncode, result.stderr))
        sized = GnomeDesktop.DesktopThumbnailFactory.new(size)
        for path in cached:
            uri = Gio.File.new_for_path(path).get_uri()
            found = sized.lookup(uri, int(os.stat(path).st_mtime))
            check(found is not None and found.startswith(os.path.join(os.environ["XDG_CACHE_HOME"], "thumbnails", flavour)),
                  "--xdg-cache %s: the factory's lookup accepts %s (%s)" % (flavour, uri, found))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
