# Installs the build into a scratch prefix, checks what landed there, and plays the installed
# game from another folder: it must find its data through its own location, not the sources.
#   BUILD      the build tree to install
#   PREFIX     scratch prefix (emptied first)
#   APP_ID     the desktop id (file names of the entry, metainfo and icons)
#   ICON_SIZES sizes of the hicolor icons
#   DESKTOP_FILE_VALIDATE, APPSTREAMCLI  the validators, when installed

function(fail what)
  message(FATAL_ERROR "${what}")
endfunction()

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  fail("cmake --install ${BUILD} --prefix ${PREFIX} failed (${rc}): ${err}")
endif()

set(expected bin/vorx share/vorx/arena.json share/vorx/arena.nav share/vorx/sounds/fire.wav
  share/vorx/clips/TankRush.mp4 share/applications/${APP_ID}.desktop
  share/metainfo/${APP_ID}.metainfo.xml)
foreach(size IN LISTS ICON_SIZES)
  list(APPEND expected share/icons/hicolor/${size}x${size}/apps/${APP_ID}.png)
endforeach()
foreach(path IN LISTS expected)
  if(NOT EXISTS "${PREFIX}/${path}")
    fail("the install lacks ${path}")
  endif()
endforeach()

# Another working folder, no data override, no named profile, a player's data folder that must
# stay untouched.
set(ENV{VORX_ASSETS_DIR} "")
set(ENV{VORX_DATA_DIR} "")
set(ENV{XDG_DATA_HOME} "${PREFIX}/player")
file(MAKE_DIRECTORY "${PREFIX}/elsewhere")
execute_process(COMMAND "${PREFIX}/bin/vorx" sim --mode classic --matches 1 --json
  WORKING_DIRECTORY "${PREFIX}/elsewhere"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "\"headline\":\"TIME OUT!\"")
  fail("the installed vorx sim failed (${rc}):\n${out}${err}")
endif()
if(EXISTS "${PREFIX}/player/vorx")
  fail("the installed vorx sim wrote into the player's data folder ${PREFIX}/player/vorx")
endif()

# The data it played is the installed one: damaged there, the game says so, naming that folder.
file(REAL_PATH "${PREFIX}/share/vorx" installed)
file(WRITE "${installed}/arena.nav" "not a nav mesh")
execute_process(COMMAND "${PREFIX}/bin/vorx" sim --mode classic
  WORKING_DIRECTORY "${PREFIX}/elsewhere"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(FIND "${err}" "${installed}" named)
if(rc EQUAL 0 OR named EQUAL -1)
  fail("with a damaged ${installed}/arena.nav the installed vorx said (${rc}):\n${out}${err}")
endif()

if(DESKTOP_FILE_VALIDATE)
  execute_process(COMMAND "${DESKTOP_FILE_VALIDATE}"
    "${PREFIX}/share/applications/${APP_ID}.desktop" RESULT_VARIABLE rc OUTPUT_VARIABLE out
    ERROR_VARIABLE out)
  if(NOT rc EQUAL 0 OR NOT out STREQUAL "")
    fail("desktop-file-validate: ${out}")
  endif()
else()
  message(STATUS "desktop-file-validate is not installed (Debian: desktop-file-utils)")
endif()
if(APPSTREAMCLI)
  execute_process(COMMAND "${APPSTREAMCLI}" validate --no-net --pedantic
    "${PREFIX}/share/metainfo/${APP_ID}.metainfo.xml" RESULT_VARIABLE rc OUTPUT_VARIABLE out
    ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    fail("appstreamcli validate: ${out}")
  endif()
else()
  message(STATUS "appstreamcli is not installed (Debian: appstream)")
endif()
message(STATUS "installed into ${PREFIX}; the installed game plays from another folder")
