# Sorts the application's test sources into three programs by what they need, read from what
# they include (directly or through the tests' own support headers), so a new file lands in the
# right program without a list to keep:
#   AppDesktopTests  starts a private desktop (Tests/Support/DesktopSession.hpp): the real X
#                    server, window manager and buses; ctest label x11
#   AppQtTests       Qt (offscreen), or a header of the Qt, input or keyring libraries
#   AppUnitTests     neither: links libvelloq-app alone, without Qt's include paths or
#                    libraries, so a controller or model that grows a Qt include fails to build
#                    here
# A .cpp that is not a test (*Tests.cpp), a support source (Support/) or the programs' main fails
# the configuration, as does a *DesktopTests.cpp that starts no private desktop.

set(_velloq_tests_root ${PROJECT_SOURCE_DIR}/Tests)

# The levels, ordered: 0 unit, 1 Qt, 2 desktop.
function(_velloq_test_level file out)
  get_property(known GLOBAL PROPERTY "velloq_test_level:${file}" SET)
  if(known)
    get_property(level GLOBAL PROPERTY "velloq_test_level:${file}")
    set(${out} ${level} PARENT_SCOPE)
    return()
  endif()
  # Marked first: an include cycle then ends here.
  set_property(GLOBAL PROPERTY "velloq_test_level:${file}" 0)
  set(level 0)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  get_filename_component(dir ${file} DIRECTORY)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*" "\\1" included "${line}")
    if(included STREQUAL "Support/DesktopSession.hpp")
      set(level 2)
      break()
    elseif(line MATCHES "<(Q[A-Z]|Qt|X11/|xcb/|atspi/)"
           OR included MATCHES "^QuorinAction/(Platform/Linux|Shell/Qt)/"
           OR (included MATCHES "^QuorinAction/UI/" AND NOT included MATCHES "^QuorinAction/UI/(.*/)?(Model|Controllers)/"))
      set(level 1)
    elseif(line MATCHES "\"")
      # The tests' own headers: beside the file, or from Tests/.
      set(path "")
      if(EXISTS ${dir}/${included} AND NOT IS_DIRECTORY ${dir}/${included})
        set(path ${dir}/${included})
      elseif(EXISTS ${_velloq_tests_root}/${included} AND NOT IS_DIRECTORY ${_velloq_tests_root}/${included})
        set(path ${_velloq_tests_root}/${included})
      endif()
      if(path)
        get_filename_component(path ${path} REALPATH)
        _velloq_test_level(${path} inner)
        if(inner GREATER level)
          set(level ${inner})
        endif()
        if(level EQUAL 2)
          break()
        endif()
      endif()
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY "velloq_test_level:${file}" ${level})
  set(${out} ${level} PARENT_SCOPE)
endfunction()

# Fills <prefix>_UNIT, <prefix>_QT and <prefix>_DESKTOP with the tests of each program, and
# <prefix>_SUPPORT_UNIT, _SUPPORT_QT and _SUPPORT_DESKTOP with the support sources (the programs'
# main among them) by their own level: a program links the support of its level and those below.
function(velloq_sort_app_tests prefix)
  foreach(kind UNIT QT DESKTOP SUPPORT_UNIT SUPPORT_QT SUPPORT_DESKTOP)
    set(${kind} "")
  endforeach()
  set(levels UNIT QT DESKTOP)
  set(misfits "")
  foreach(source IN LISTS ARGN)
    file(RELATIVE_PATH relative ${CMAKE_CURRENT_SOURCE_DIR} ${source})
    _velloq_test_level(${source} level)
    list(GET levels ${level} kind)
    if(relative MATCHES "(^|/)Support/" OR relative STREQUAL "TestMain.cpp")
      list(APPEND SUPPORT_${kind} ${source})
    elseif(NOT relative MATCHES "Tests\\.cpp$")
      list(APPEND misfits "${relative} (neither a test, *Tests.cpp, nor in a Support/ folder)")
    elseif(relative MATCHES "DesktopTests\\.cpp$" AND NOT level EQUAL 2)
      list(APPEND misfits "${relative} (named a desktop test, but starts no private desktop)")
    else()
      list(APPEND ${kind} ${source})
    endif()
  endforeach()
  if(misfits)
    list(JOIN misfits "\n  " report)
    message(FATAL_ERROR "Test sources that fit none of the test programs:\n  ${report}")
  endif()
  foreach(kind UNIT QT DESKTOP SUPPORT_UNIT SUPPORT_QT SUPPORT_DESKTOP)
    set(${prefix}_${kind} ${${kind}} PARENT_SCOPE)
  endforeach()
endfunction()
