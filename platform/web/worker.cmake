# Writes SITE/sw.js from WORKER with @VERSION@ replaced by a hash of every
# other file in the folder SITE, so that the worker changes with any of
# them. Run by the web build, and by a test on a site it changed:
#   cmake -DSITE=DIR -DWORKER=FILE -P worker.cmake
file(GLOB files RELATIVE ${SITE} ${SITE}/*)
list(REMOVE_ITEM files sw.js)
list(SORT files)
set(all "")
foreach(f IN LISTS files)
  file(SHA256 ${SITE}/${f} sum)
  string(APPEND all "${f} ${sum}\n")
endforeach()
string(SHA256 VERSION "${all}")
string(SUBSTRING ${VERSION} 0 16 VERSION)
string(REPLACE ";" "', '" FILES "${files}")
configure_file(${WORKER} ${SITE}/sw.js @ONLY)
