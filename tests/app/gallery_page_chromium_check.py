#!/usr/bin/python3
"""The --gallery page in a real browser: Debian's chromium, headless.

Converts copies of the sample pictures under odd names (spaces, '&', '<',
'#', '%', non-ASCII) plus one damaged file into an output folder whose name
has a space, writes the gallery page there, then lets headless Chromium load
it with a small check script added at its end, and asserts that every <img>
loaded (complete, naturalWidth above 0) and that every link reaches its source:
once for one size in one format, once for two sizes in WebP and JPEG, where
the browser must take the WebP files.

Usage: gallery_page_chromium_check.py PLAVENOR_BATCH SAMPLES_DIR [SCREENSHOT_DIR]
With SCREENSHOT_DIR, also writes gallery.png and gallery-dark.png there.
Installs chromium when it is missing, which needs root: exit status 77
(skipped) without root or when it cannot be installed.
"""
import glob
import html
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import urllib.parse

SKIPPED = 77
ODD_NAMES = ["two words", "salt & pepper", "<em> it's \"quoted\" >", "#hash?query", "100% żółw café"]
# Added to a copy of the page: records each image once all are settled.
CHECK_SCRIPT = """<script>
(function () {
  var started = Date.now();
  function settled() {
    var images = Array.prototype.slice.call(document.images);
    if (images.some(function (i) { return !i.complete; }) && Date.now() - started < 8000) {
      setTimeout(settled, 100);
      return;
    }
    var out = document.createElement('pre');
    out.id = 'image-check';
    out.textContent = JSON.stringify(images.map(function (i) {
      var shown = i.getBoundingClientRect(), cell = i.closest('a').getBoundingClientRect();
      return { src: i.currentSrc, loaded: i.complete && i.naturalWidth > 0,
               // The cell keeps its 4:3: a picture never stretches it.
               inside: shown.width > 0 && cell.height <= cell.width * 3 / 4 + 1 && shown.left >= cell.left - 0.5 && shown.right <= cell.right + 0.5 &&
                       shown.top >= cell.top - 0.5 && shown.bottom <= cell.bottom + 0.5 };
    }));
    document.body.appendChild(out);
  }
  window.addEventListener('load', settled);
})();
</script>
"""


def chromium_available():
    if shutil.which("chromium"):
        return True
    if os.geteuid() != 0:
        return False
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    apt = ["apt-get", "-o", "DPkg::Lock::Timeout=600"]
    if subprocess.run(apt + ["update", "-qq"], env=env).returncode != 0:
        return False
    subprocess.run(apt + ["install", "-y", "-qq", "--no-install-recommends", "chromium"], env=env)
    return shutil.which("chromium") is not None


def chromium(*arguments):
    # Root needs --no-sandbox; the virtual time lets lazy images and the
    # check script finish before the DOM is dumped.
    command = ["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
               "--window-size=1200,800", "--virtual-time-budget=10000", *arguments]
    return subprocess.run(command, capture_output=True, text=True, timeout=120)


def make_tree(root, samples):
    sources = os.path.join(root, "sources")
    os.makedirs(sources)
    pictures = sorted(glob.glob(os.path.join(samples, "*.bmp")))
    for index, name in enumerate(ODD_NAMES):
        shutil.copy(pictures[index % len(pictures)], os.path.join(sources, name + ".bmp"))
    with open(os.path.join(sources, "damaged & cut.bmp"), "wb") as damaged:
        damaged.write(b"BM" + b"\0" * 10)
    return sources


def check_page(program, sources, outputs, page, options, several):
    run = subprocess.run([program, "-q", "-o", outputs, *options, "--gallery", page, sources],
                         capture_output=True, text=True)
    assert run.returncode == 1, f"one damaged source, status {run.returncode}: {run.stderr}"
    text = open(page, encoding="utf-8").read()
    assert "://" not in text, "the page fetches nothing from elsewhere"
    if several:
        assert text.count("<picture>") == len(ODD_NAMES), "a <picture> for each source"
        assert text.count('type="image/webp"') == len(ODD_NAMES), "WebP offered first"
        assert text.count(" srcset=") >= 2 * len(ODD_NAMES) and " sizes=" in text, "srcset and sizes"

    # Every link reaches its source through the encoded relative path.
    links = [html.unescape(href) for href in re.findall(r'<a href="([^"]*)"', text)]
    assert len(links) == len(ODD_NAMES) + 1, links
    for link in links:
        target = os.path.normpath(os.path.join(outputs, urllib.parse.unquote(link)))
        assert os.path.isfile(target), f"link {link!r} reaches no file"
    for name in ODD_NAMES:
        assert html.escape(name, quote=True).replace("&#x27;", "&#39;") in text, f"{name!r} is not escaped"

    checked = os.path.join(outputs, "gallery-check.html")
    with open(checked, "w", encoding="utf-8") as copy:
        copy.write(text.replace("</body>", CHECK_SCRIPT + "</body>"))
    dump = chromium("--dump-dom", "file://" + urllib.parse.quote(checked))
    found = re.search(r'<pre id="image-check">(.*?)</pre>', dump.stdout, re.S)
    assert found, f"the check script left no result: {dump.stderr[-2000:]}"
    images = json.loads(html.unescape(found.group(1)))
    assert len(images) == len(ODD_NAMES), images
    not_loaded = [image["src"] for image in images if not image["loaded"]]
    assert not not_loaded, f"not loaded: {not_loaded}"
    outside = [image["src"] for image in images if not image["inside"]]
    assert not outside, f"drawn outside their cell: {outside}"
    if several:
        chosen = [image["src"] for image in images if not image["src"].endswith(".webp")]
        assert not chosen, f"the browser took another format than WebP: {chosen}"
    print(f"{len(images)} images loaded, {len(links)} links reach their sources ({' '.join(options)})")


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    program, samples = sys.argv[1], sys.argv[2]
    shots = sys.argv[3] if len(sys.argv) > 3 else None
    if not chromium_available():
        print("chromium is missing and cannot be installed here")
        return SKIPPED
    # One size in one format; then several of each, where every <img>
    # carries srcset and sizes inside a <picture> with WebP first.
    runs = (("one", ["--width", "320", "--height", "240"]),
            ("several", ["--size", "160x120,320x240", "--format", "webp,jpg"]))
    with tempfile.TemporaryDirectory() as root:
        sources = make_tree(root, samples)
        for label, options in runs:
            outputs = os.path.join(root, label + " thumbs here")
            page = os.path.join(outputs, "gallery.html")
            check_page(program, sources, outputs, page, options, label == "several")
            if shots and label == "several":
                os.makedirs(shots, exist_ok=True)
                url = "file://" + urllib.parse.quote(page)
                for name, extra in (("gallery.png", []), ("gallery-dark.png", ["--force-dark-mode"])):
                    chromium(*extra, "--screenshot=" + os.path.join(os.path.abspath(shots), name), url)
    return 0


if __name__ == "__main__":
    sys.exit(main())
