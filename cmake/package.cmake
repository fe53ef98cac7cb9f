# The Debian package (cpack -G DEB in the build folder, or scripts/package.sh):
# what the install rules put under /usr, with Depends worked out from the
# programs' shared libraries by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zlpack)
set(CPACK_PACKAGE_VERSION ${ZL_VERSION})
set(CPACK_PACKAGE_VENDOR "the zlpack authors")
set(CPACK_PACKAGE_CONTACT ${ZL_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "art-pack viewer, application form and music-module tool")
# The long description, wrapped for an 80-column terminal.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "The Zephyrlancers art-pack programs for a machine of today: apply, the group's"
  "application form; viewer, the pack viewer for ANSI, ASCII and NFO art with RAD"
  "tunes; radtool, which inspects, traces, renders and plays RAD v1.0 music"
  "modules; and tunec, which compiles text tunes into modules."
  "."
  "The programs run in a window that looks exactly like the VGA text mode, in a"
  "terminal (also over SSH), or headless from a key script, and play their music"
  "through their own OPL2 (YM3812) chip emulator. A demo pack is included.")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The libraries opened only when needed, which dpkg-shlibdeps cannot see:
# the window and sound device, archives, tracker modules, animations, and
# FFmpeg's for recordings (frontends/headless/av_library.h).
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libsdl2-2.0-0 (>= 2.0.16), libarchive13, libopenmpt0, libgif7, libwebp7, libwebpmux3, ${ZL_FFMPEG_DEBIAN_avcodec}, ${ZL_FFMPEG_DEBIAN_avformat}, ${ZL_FFMPEG_DEBIAN_avutil}, ${ZL_FFMPEG_DEBIAN_swscale}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR}/package)
include(CPack)
