# Writes SITE/sw.js from WORKER with @BUILD@ replaced by the build as JSON:
# its version, a hash of every other file in the folder SITE, so that the
# worker changes with any of them, and each file's SHA-256, which the
# worker checks what it keeps against. Run by the web build, and by a test
# on a site it changed:
#   cmake -DSITE=DIR -DWORKER=FILE -P worker.cmake
file(GLOB files RELATIVE ${SITE} ${SITE}/*)
list(REMOVE_ITEM files sw.js)
list(SORT files)
set(all "")
set(sums "")
foreach(f IN LISTS files)
  file(SHA256 ${SITE}/${f} sum)
  string(APPEND all "${f} ${sum}\n")
  list(APPEND sums "\"${f}\": \"${sum}\"")
endforeach()
string(SHA256 VERSION "${all}")
string(SUBSTRING ${VERSION} 0 16 VERSION)
list(JOIN sums ", " sums)
set(BUILD "{\"version\": \"${VERSION}\", \"files\": {${sums}}}")
configure_file(${WORKER} ${SITE}/sw.js @ONLY)
