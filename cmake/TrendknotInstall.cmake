# What `cmake --install` puts under the prefix (XDG layout): the program and
# its runners in bin/, the bundled sample in share/trendknot/samples/, the
# standard populations in share/trendknot/stdpops/, the
# desktop entry and its icon where desktop menus look for them.
include(GNUInstallDirs)

set(tk_install_programs "")
foreach(target IN ITEMS trendknot tk-run tk-dump tk-tables tk-export tk-graph tk-report)
  if(TARGET ${target})
    list(APPEND tk_install_programs ${target})
  endif()
endforeach()
# The sanitizer builds link the folder libraries as shared libraries of the
# build tree (TK_SHARED_LIBS); their installed programs keep finding them there.
if(TK_SHARED_LIBS)
  set_target_properties(${tk_install_programs} PROPERTIES INSTALL_RPATH "${CMAKE_BINARY_DIR}")
endif()
install(TARGETS ${tk_install_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The .xls reader's own program, beside the modules.
if(TK_SHARED_LIBS)
  set_target_properties(trendknot-xls-reader PROPERTIES INSTALL_RPATH "${CMAKE_BINARY_DIR}")
endif()
install(TARGETS trendknot-xls-reader RUNTIME DESTINATION ${CMAKE_INSTALL_LIBDIR}/trendknot)
if(TARGET trendknot-network)
  install(TARGETS trendknot-network trendknot-charts LIBRARY DESTINATION ${TK_MODULE_INSTALL_DIR})
endif()

install(FILES
    ${CMAKE_SOURCE_DIR}/samples/README.md
    ${CMAKE_SOURCE_DIR}/samples/sample.ini
    ${CMAKE_SOURCE_DIR}/samples/sample.txt
    ${CMAKE_SOURCE_DIR}/samples/make_sample.py
    ${CMAKE_SOURCE_DIR}/samples/journey_jump.ini
    ${CMAKE_SOURCE_DIR}/samples/journey_jump.txt
  DESTINATION ${CMAKE_INSTALL_DATADIR}/trendknot/samples)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/app/data/stdpops/ DESTINATION ${CMAKE_INSTALL_DATADIR}/trendknot/stdpops
  FILES_MATCHING PATTERN "*.txt")

if(TARGET trendknot)
  install(FILES ${CMAKE_SOURCE_DIR}/app/data/trendknot.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${CMAKE_SOURCE_DIR}/app/data/trendknot.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()
