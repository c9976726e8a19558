#!/usr/bin/env bash
# Installs the Debian packages TUNEBOX needs. `install-deps.sh program` installs only what
# building the program takes; with no argument, also what its tests, benchmarks, fuzz
# target and Debian package take.
set -euo pipefail
program=(
  build-essential cmake pkg-config
  libncurses-dev            # ncursesw with form, menu and panel
  libutf8proc-dev           # Unicode composition of typed text
  zlib1g-dev                # the table journal's checksums (crc32)
  libfontconfig-dev         # where the PDF printout's font is
  libfreetype-dev           # the PDF printout's font read: its glyphs, widths and metrics
  fonts-dejavu-core         # DejaVu Sans Mono, the PDF printout's font
  libdiscid-dev             # a disc's MusicBrainz and freedb IDs from its table of contents
  libcurl4-openssl-dev      # asking MusicBrainz and gnudb without blocking the screen
  nlohmann-json3-dev        # JSON: tunebox-table catalogue --json, MusicBrainz's answers (header only)
  libcdio-dev               # the drive, disc images (CUE sheets, cdrdao TOC files) and CD-Text, via libcdio
)
everything=(
  "${program[@]}"
  libgtest-dev libgmock-dev # unit tests
  libvterm-dev              # the terminal emulator of the end-to-end tests
  libssl-dev                # the tests' HTTPS server, with a throwaway certificate made as it starts
  pxlib-dev                 # an independent Paradox reader the tests check our tables against
  libsqlite3-dev            # the benchmark's comparison store
  poppler-utils             # pdfinfo, pdftotext, pdftoppm: the tests read the PDF back
  locales                   # locale sources: the tests compile locales with their paper sizes
  clang libclang-rt-dev     # the fuzz target: clang with its libFuzzer and sanitizer runtimes
  dpkg-dev file             # the Debian package: dependencies read from the binaries
  lintian                   # the Debian package's check against Debian's policy
)
case "${1:-everything}" in
  program) packages=("${program[@]}") ;;
  everything) packages=("${everything[@]}") ;;
  *) echo "usage: $0 [program]" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
fi
