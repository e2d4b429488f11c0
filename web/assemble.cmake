# Writes OUT: the page PAGE with the worker's script (the engine ENGINE, then
# WORKER) in place of /*tarvok-worker*/, as the text of a script element that the
# page turns into a Blob for its Worker.
cmake_minimum_required(VERSION 3.20)
file(READ ${PAGE} page)
file(READ ${ENGINE} engine)
file(READ ${WORKER} worker)
set(script "${engine}\n${worker}")
string(FIND "${script}" "</script" closing)
if(NOT closing EQUAL -1)
  message(FATAL_ERROR "the worker's script holds </script and cannot be inlined")
endif()
string(REPLACE "/*tarvok-worker*/" "${script}" page "${page}")
file(WRITE ${OUT} "${page}")
