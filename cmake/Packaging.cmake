# What the Debian package holds beyond the programs' own install rules: the
# services and their worker, the icon at the theme's sizes, the AppStream
# metainfo, manual pages and bash completion; then CPack's DEB generator
# (`bash scripts/package`).

set(TAMBLIN_APP_ID "org.tamblin.Tamblin")
set(TAMBLIN_HOMEPAGE "https://tamblin.example.org" CACHE STRING "The project's web address, named by the package and the metainfo")

install(TARGETS tamblin-services tamblin-synth RUNTIME DESTINATION bin)
# The services find their worker beside them or here.
install(TARGETS tamblin-reconstruct RUNTIME DESTINATION lib/tamblin)

# The icon: one drawing, rasterised at the sizes the icon theme asks for.
set(icon_source ${PROJECT_SOURCE_DIR}/resources/desktop/tamblin.svg)
install(FILES ${icon_source} DESTINATION share/icons/hicolor/scalable/apps)
find_program(RSVG_CONVERT rsvg-convert)
if(RSVG_CONVERT)
  foreach(size 48 128 256)
    set(icon ${CMAKE_BINARY_DIR}/icons/${size}/tamblin.png)
    add_custom_command(OUTPUT ${icon}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}
      COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${icon} ${icon_source}
      DEPENDS ${icon_source} VERBATIM)
    list(APPEND icons ${icon})
    install(FILES ${icon} DESTINATION share/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(tamblin_icons ALL DEPENDS ${icons})
endif()

# AppStream metainfo, its release named after this build.
execute_process(COMMAND git log -1 --format=%cs WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  OUTPUT_VARIABLE TAMBLIN_RELEASE_DATE OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT TAMBLIN_RELEASE_DATE)
  string(TIMESTAMP TAMBLIN_RELEASE_DATE "%Y-%m-%d" UTC)
endif()
set(metainfo ${CMAKE_BINARY_DIR}/packaging/${TAMBLIN_APP_ID}.metainfo.xml)
configure_file(${PROJECT_SOURCE_DIR}/packaging/metainfo.xml.in ${metainfo} @ONLY)
install(FILES ${metainfo} DESTINATION share/metainfo)

# The documents every Debian package carries: the copyright, and a
# changelog naming this build (dated by its commit).
execute_process(COMMAND git log -1 --format=%aD WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  OUTPUT_VARIABLE TAMBLIN_CHANGELOG_DATE OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT TAMBLIN_CHANGELOG_DATE)
  string(TIMESTAMP TAMBLIN_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
endif()
find_program(GZIP gzip)
set(changelog ${CMAKE_BINARY_DIR}/packaging/changelog)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${changelog} @ONLY)
if(GZIP)
  add_custom_command(OUTPUT ${changelog}.gz COMMAND ${GZIP} -9nkf ${changelog} DEPENDS ${changelog} VERBATIM)
  add_custom_target(tamblin_changelog ALL DEPENDS ${changelog}.gz)
  install(FILES ${changelog}.gz DESTINATION share/doc/tamblin)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION share/doc/tamblin)

install(FILES ${PROJECT_SOURCE_DIR}/packaging/tamblin.bash-completion DESTINATION share/bash-completion/completions
  RENAME tamblin)
foreach(program tamblin-services tamblin-synth)
  install(CODE "file(CREATE_LINK tamblin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/bash-completion/completions/${program}\" SYMBOLIC)")
endforeach()

# Manual pages from the programs' own --help, compressed. Only where the
# programs run as shipped (a sanitizer build's programs report at exit).
find_program(HELP2MAN help2man)
if(HELP2MAN AND GZIP AND NOT TAMBLIN_SANITIZE)
  set(man_tamblin "photogrammetry client: capture, import, submit and view 3D scenes")
  set(man_tamblin-services "local stand-ins of the reconstruction, storage and gallery services")
  set(man_tamblin-synth "render synthetic capture sequences with ground truth")
  foreach(program tamblin tamblin-services tamblin-synth)
    set(page ${CMAKE_BINARY_DIR}/man/${program}.1)
    add_custom_command(OUTPUT ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen TAMBLIN_HOME=${CMAKE_BINARY_DIR}/man/home
        ${HELP2MAN} --no-info --no-discard-stderr --name "${man_${program}}" --version-string ${TAMBLIN_PACKAGE_VERSION}
        --output ${page} $<TARGET_FILE:${program}>
      COMMAND ${GZIP} -9nf ${page}
      DEPENDS ${program} VERBATIM)
    list(APPEND pages ${page}.gz)
    install(FILES ${page}.gz DESTINATION share/man/man1)
  endforeach()
  add_custom_target(tamblin_manual_pages ALL DEPENDS ${pages})
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tamblin)
set(CPACK_PACKAGE_VERSION ${TAMBLIN_PACKAGE_VERSION})
set(CPACK_PACKAGE_CONTACT "The Tamblin developers <developers@tamblin.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "handheld photogrammetry client")
set(CPACK_PACKAGE_DESCRIPTION "Photograph an object from all sides, with a camera, a video or a folder of
photos; a reconstruction service turns the photos into a textured 3D model,
shown in an interactive viewer, mailed as a scene package or published to a
community gallery. The package also holds local stand-ins of the services,
which reconstruct on this machine when colmap is installed.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${TAMBLIN_HOMEPAGE})
# Libraries from the programs themselves; the programs they start beside.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "colmap, gstreamer1.0-plugins-good, gstreamer1.0-libav")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/postinst ${PROJECT_SOURCE_DIR}/packaging/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
