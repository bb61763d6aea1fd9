# Node.js for the interface's build and for the window tests' scripts.
#
#   -DQV_NODE_BIN_DIR=<folder>   the folder whose node and npm to use; the
#                                scripts pass the one scripts/bootstrap chose
#
# Left empty: the first node on PATH when it is 20.19 or later, else the
# project's own runtime in .node/bin (scripts/bootstrap installs it there
# when the system's is older). Sets QV_NODE, QV_NPM and QV_NODE_BIN_DIR_USED;
# commands run with QV_WITH_NODE in front of them (a `cmake -E env`, so
# NAME=VALUE settings may follow it) find that folder first on PATH, so the
# tools npm starts never run on an older node that comes first on the
# caller's PATH. Included where Node.js is needed.
include_guard(DIRECTORY)

set(QV_NODE_BIN_DIR "" CACHE PATH "Folder of the node and npm to use (empty: the first node on PATH when 20.19 or later, else .node/bin)")

# qv_node_recent(<node> <out>): <out> is true when <node> runs and is 20.19
# or later.
function(qv_node_recent node out)
  set(ok FALSE)
  if(EXISTS "${node}")
    execute_process(COMMAND "${node}" --version OUTPUT_VARIABLE version RESULT_VARIABLE status
      ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(status EQUAL 0 AND version MATCHES "^v([0-9]+)\\.([0-9]+)\\.")
      if(CMAKE_MATCH_1 GREATER 20 OR (CMAKE_MATCH_1 EQUAL 20 AND CMAKE_MATCH_2 GREATER_EQUAL 19))
        set(ok TRUE)
      endif()
    endif()
  endif()
  set(${out} ${ok} PARENT_SCOPE)
endfunction()

if(QV_NODE_BIN_DIR)
  set(QV_NODE_BIN_DIR_USED ${QV_NODE_BIN_DIR})
else()
  find_program(path_node node NO_CACHE)
  qv_node_recent("${path_node}" path_node_recent)
  if(path_node_recent)
    get_filename_component(QV_NODE_BIN_DIR_USED "${path_node}" DIRECTORY)
  else()
    set(QV_NODE_BIN_DIR_USED ${CMAKE_SOURCE_DIR}/.node/bin)
  endif()
endif()
set(QV_NODE ${QV_NODE_BIN_DIR_USED}/node)
qv_node_recent("${QV_NODE}" node_recent)
if(NOT node_recent)
  message(FATAL_ERROR "Node.js 20.19 or later is needed and ${QV_NODE} is not it: run scripts/bootstrap, "
    "which installs the project's runtime into .node/ when the system's is older, or set QV_NODE_BIN_DIR")
endif()
set(QV_NPM ${QV_NODE_BIN_DIR_USED}/npm)
if(NOT EXISTS ${QV_NPM})
  message(FATAL_ERROR "${QV_NODE_BIN_DIR_USED} has node but no npm: run scripts/bootstrap")
endif()
set(QV_WITH_NODE ${CMAKE_COMMAND} -E env --modify PATH=path_list_prepend:${QV_NODE_BIN_DIR_USED})
message(STATUS "Node.js: ${QV_NODE}")
