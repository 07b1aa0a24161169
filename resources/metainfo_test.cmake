cmake_minimum_required(VERSION 3.25)
# Fails unless appstreamcli, asked for every hint it has (pedantic ones too), reports none for
# METAINFO but those whose tags are in the list ALLOWED. Its YAML report is read for the tags, so
# that a change of its messages' wording cannot pass a hint over or fail a clean file.
execute_process(COMMAND ${APPSTREAMCLI} validate --pedantic --no-net --format yaml ${METAINFO}
                OUTPUT_VARIABLE report ERROR_VARIABLE errors RESULT_VARIABLE status)
string(REGEX MATCHALL "(^|\n)- tag: [^\n]*" issues "${report}")
set(unexpected "")
foreach(issue IN LISTS issues)
  string(REGEX REPLACE "^\n?- tag: *" "" tag "${issue}")
  string(STRIP "${tag}" tag)
  if(NOT tag IN_LIST ALLOWED)
    list(APPEND unexpected ${tag})
  endif()
endforeach()
if(unexpected)
  message(FATAL_ERROR "appstreamcli: ${unexpected}\n${report}")
endif()
# A report that is not the YAML asked for, or a failure with no tag, is no pass either.
if(NOT status EQUAL 0 OR NOT report MATCHES "^---\n")
  message(FATAL_ERROR "appstreamcli failed (${status}): ${errors}\n${report}")
endif()
list(LENGTH issues count)
message(STATUS "${METAINFO}: no hint but ${count} allowed one(s)")
