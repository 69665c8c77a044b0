# Fails when a source under SOURCES includes against the direction of the layers:
#   - a Model/ folder never includes a Controllers/ folder (controllers use models, not back);
#   - a service folder of the application (any top-level folder but UI/, Shell/, Platform/ and
#     the kit) never includes UI/, with one inversion: the hotkeys drive the popup through its
#     controlling interface (UI/Popup/Controllers/PopupControlling.hpp);
#   - a header directly in Platform/ includes only Core, Gleaner and Platform/;
#   - only Shell/, the assemblies (UI/**/*Assembly.*) and Platform/Linux/ itself include
#     Platform/Linux/ (the backends are chosen and wired in one place).
# Includes are read as written ("Library/Path.hpp" from Sources/); the system's own headers in
# angle brackets are not ours and not checked.
set(app ${SOURCES}/QuorinAction)
file(GLOB_RECURSE files RELATIVE ${SOURCES} ${SOURCES}/*.cpp ${SOURCES}/*.hpp)
set(found "")
foreach(file ${files})
  file(STRINGS ${SOURCES}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" included "${line}")
    set(why "")
    if(file MATCHES "/Model/" AND included MATCHES "/Controllers/")
      set(why "a model includes a controller")
    elseif(file MATCHES "^QuorinAction/([^/]+)/" AND NOT file MATCHES "^QuorinAction/(UI|Shell|Platform|QuorinKit)/"
           AND included MATCHES "^QuorinAction/UI/"
           AND NOT (file MATCHES "^QuorinAction/Hotkeys/"
                    AND included STREQUAL "QuorinAction/UI/Popup/Controllers/PopupControlling.hpp"))
      set(why "a service includes the UI")
    elseif(file MATCHES "^QuorinAction/Platform/[^/]+\\.hpp$"
           AND NOT included MATCHES "^(Core|Gleaner|QuorinAction/Platform)/")
      set(why "a platform interface includes more than Core, Gleaner and Platform/")
    elseif(included MATCHES "^QuorinAction/Platform/Linux/"
           AND NOT file MATCHES "^QuorinAction/(Shell|Platform/Linux)/"
           AND NOT file MATCHES "^QuorinAction/UI/(.*/)?[A-Za-z]*Assembly\\.(hpp|cpp)$")
      set(why "only the shell and the assemblies wire the Linux backends")
    endif()
    if(why)
      list(APPEND found "${file}: ${line} (${why})")
    endif()
  endforeach()
endforeach()
if(found)
  list(JOIN found "\n" report)
  message(FATAL_ERROR "Includes against the direction of the layers:\n${report}")
endif()
list(LENGTH files count)
message(STATUS "Include direction holds in ${count} source files")
