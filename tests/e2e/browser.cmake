# The web page in three browser engines, for the web build (platform/web):
# headless Chromium, headless Firefox, and WebKitGTK's MiniBrowser on an X
# server of the test's own. Each test serves the built site, starts its own
# browser and drives the page with real input. They share the desktop window
# tests' expectations.
find_program(GRAINPIT_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED NO_CMAKE_FIND_ROOT_PATH)
# The match test compares the page's frame with the desktop build's tool.
set(GRAINPIT_SIM ${root}/build/grainpit-sim CACHE FILEPATH "grainpit-sim of the desktop build (scripts/build.sh)")

function(browser_test name)
  foreach(engine chromium firefox webkit)
    add_test(NAME browser_${name}_${engine}
      COMMAND ${GRAINPIT_PYTHON} -B ${CMAKE_CURRENT_LIST_DIR}/browser_${name}_test.py
        --engine ${engine} ${site} ${ARGN})
    set_tests_properties(browser_${name}_${engine} PROPERTIES TIMEOUT 600 LABELS "browser;${engine}"
      ENVIRONMENT PYTHONPATH=${root}/tests)
  endforeach()
endfunction()

# The longest first, so that two at a time end together rather than one
# long test alone at the end.
browser_test(offline)
browser_test(match ${GRAINPIT_SIM})
browser_test(touch)
browser_test(mouse)
browser_test(page)
browser_test(focus)
browser_test(rate)
# A minute of play, in the engine whose web process died under it.
add_test(NAME browser_play_webkit
  COMMAND ${GRAINPIT_PYTHON} -B ${CMAKE_CURRENT_LIST_DIR}/browser_play_test.py --engine webkit ${site})
set_tests_properties(browser_play_webkit PROPERTIES TIMEOUT 600 LABELS "browser;webkit" COST 100
  ENVIRONMENT PYTHONPATH=${root}/tests)
