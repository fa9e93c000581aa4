#!/usr/bin/env bash
# Installs every Debian package Velmora needs to build, test and run.
# Idempotent: does nothing when everything is already present.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git python3
  # Qt 6
  qt6-base-dev qt6-base-dev-tools qt6-pdf-dev qt6-svg-dev qt6-image-formats-plugins
  libgl-dev fonts-dejavu-core
  # codecs and document libraries
  libheif-dev libjpeg-dev libpng-dev libtiff-dev libraw-dev libgif-dev libtesseract-dev tesseract-ocr-eng
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  libzip-dev libarchive-dev libbz2-dev libqpdf-dev libxml2-dev libplist-dev nlohmann-json3-dev libsimdjson-dev
  # tests and benchmarks (clang builds the libFuzzer targets; the start-up
  # benchmark watches the program on a virtual display under a window manager,
  # with a session bus as a desktop has)
  libbenchmark-dev clang libclang-rt-14-dev xvfb openbox libxext-dev dbus-daemon
  # a desktop platform theme with fonts of its own, which the window tests load
  qt6ct
  # headless browser that opens converted e-mail pages in the tests
  chromium
  # the programs that read text results, which the tests render them with
  # (rst2html, Org's export in Emacs, groff's ms and man macros, makeinfo,
  # Asciidoctor, xmllint resolving XIncludes in DocBook, JATS and TEI;
  # LibreOffice, below, opens RTF and OpenDocument results)
  python3-docutils emacs-nox groff texinfo asciidoctor libxml2-utils
  # engines and system tools used end to end
  ffmpeg pandoc imagemagick
  libreoffice-writer-nogui libreoffice-calc-nogui libreoffice-impress-nogui
  unar libemail-outlook-message-perl libemail-address-perl
  zip unzip libarchive-tools poppler-utils libheif-examples qpdf
  locales
  # the sandbox that document engines run in (no network, no view of the user's files)
  bubblewrap
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
