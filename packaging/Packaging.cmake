# `make package`: a Debian package of both programs, made by CPack. The
# shared-library dependencies come from dpkg-shlibdeps, so they follow the
# libraries the build actually links.

# Example scripts, which the window offers when its working folder has none.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/scripts/ DESTINATION ${CMAKE_INSTALL_DATADIR}/plavenor/scripts
        FILES_MATCHING PATTERN "*.lua")
# File managers make thumbnails of the types the desktop's own loaders miss
# (HEIF, AVIF, JPEG XL, WebP) or read only in part (TGA) through plavenor-batch.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/plavenor.thumbnailer DESTINATION ${CMAKE_INSTALL_DATADIR}/thumbnailers)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/plavenor-batch.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME plavenor-batch)

# Debian's policy files: the copyright and a changelog; the changelog and
# the manual pages compressed as packages ship them.
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
set(plavenor_uncompressed ${CMAKE_BINARY_DIR}/packaging/changelog)
foreach(manual IN ITEMS plavenor.1 plavenor-batch.1)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${manual} ${CMAKE_BINARY_DIR}/packaging/${manual} COPYONLY)
  list(APPEND plavenor_uncompressed ${CMAKE_BINARY_DIR}/packaging/${manual})
endforeach()
list(TRANSFORM plavenor_uncompressed APPEND .gz OUTPUT_VARIABLE plavenor_compressed)
add_custom_command(OUTPUT ${plavenor_compressed}
  COMMAND gzip -9nkf ${plavenor_uncompressed}
  DEPENDS ${plavenor_uncompressed})
add_custom_target(plavenor_policy_files ALL DEPENDS ${plavenor_compressed})
if(PLAVENOR_BUILD_GUI)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/plavenor.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES ${CMAKE_BINARY_DIR}/packaging/plavenor-batch.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/plavenor)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME plavenor)
set(CPACK_PACKAGE_VENDOR "The Plavenor developers")
set(CPACK_PACKAGE_CONTACT "The Plavenor developers <plavenor@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "batch thumbnail maker with a drop window and a command")
set(CPACK_PACKAGE_DESCRIPTION "Plavenor makes thumbnails of many images at once: drop files or folders on
its small window, or name them to plavenor-batch. Images in JPEG, PNG, BMP,
TGA, TIFF, HEIC, AVIF, WebP, JPEG XL, GIF or camera RAW are loaded, optionally
auto-cropped, sized, sharpened or blurred, run through Lua scripts and written
as JPG, PNG, BMP, TGA, TIF, WebP or AVIF; an existing file is never
overwritten.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window draws its icons with Qt's SVG engine, a plugin no linker sees;
# libheif, libde265, dav1d, libjxl and LibRaw are opened at run time, which dpkg-shlibdeps cannot see
# either: the packages holding them are named here.
set(plavenor_runtime_packages libqt6svg6)
foreach(module IN ITEMS HEIF DE265 DAV1D JXL JXL_THREADS RAW)
  list(GET ${module}_LINK_LIBRARIES 0 path)
  get_filename_component(directory "${path}" DIRECTORY)
  execute_process(COMMAND dpkg-query -S "${directory}/${PLAVENOR_${module}_SONAME}" OUTPUT_VARIABLE owner
    ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REGEX REPLACE ":.*" "" owner "${owner}")
  if(NOT owner)
    message(FATAL_ERROR "no installed package holds ${PLAVENOR_${module}_SONAME}")
  endif()
  list(APPEND plavenor_runtime_packages ${owner})
endforeach()
# libjxl's package holds its thread runner too.
list(REMOVE_DUPLICATES plavenor_runtime_packages)
string(REPLACE ";" ", " CPACK_DEBIAN_PACKAGE_DEPENDS "${plavenor_runtime_packages}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://example.org/plavenor")
include(CPack)
