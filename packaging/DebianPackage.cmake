# `cpack -G DEB` in a build folder packs what `cmake --install` installs into
# a Debian package; tools/package.sh drives it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "shrink image files by recompressing them as JPEG")
set(CPACK_PACKAGE_DESCRIPTION "\
Velmora recompresses JPEG, BMP, TIFF, PNG, PCX, Photo CD, HEIC/HEIF, AVIF,
WebP and GIF pictures as baseline JPEG files. Its window shows the result of
a dropped picture at once, with its new size, and converts it again whenever
the quality, smoothing, grayscale or size settings change. velmora-convert
does the same for any number of files from a shell, several at a time.
.
Pictures are turned upright and keep their colour profile; other metadata
is dropped.")
# The maintainer is whoever signed the latest changelog entry.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/changelog signature REGEX "^ -- " LIMIT_COUNT 1)
string(REGEX REPLACE "^ -- ([^>]*>).*" "\\1" CPACK_DEBIAN_PACKAGE_MAINTAINER "${signature}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The libraries come from what the programs link (libexiv2 among them, for
# velmora-convert --keep-metadata); what they only start or
# load at run time cannot be read from them: libheif is loaded when the
# first HEIF or AVIF file is opened, xdg-open shows a result full screen,
# Qt's SVG plugin draws the window icon, and Qt's translations make its
# dialogs speak the window's Chinese. The bar's label places its percent
# signs with blanks, which only a font whose blanks are half a Chinese
# character wide puts beside their boxes: the window asks for WenQuanYi Zen
# Hei Mono by name, so its package is a dependency, not a recommendation.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libheif1, fonts-wqy-zenhei")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, libqt6svg6, qt6-translations-l10n")
include(CPack)
