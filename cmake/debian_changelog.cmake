# The program's versions come from debian/changelog alone, so that a new changelog entry is the
# whole of a release. Read here rather than with dpkg-parsechangelog, which a build of the
# program alone (make run) does not install; the tests compare the two. Sets
#   TAVELLINE_VERSION       the newest entry's version, as the Debian package has it
#   TAVELLINE_CMAKE_VERSION its leading numbers, for project(VERSION)
#   TAVELLINE_RELEASE_DATE  the newest entry's date, YYYY-MM-DD
#   TAVELLINE_RELEASES      one AppStream <release> element an entry, the newest first, with
#                           the entry's changes as its description's list
set(changelog ${CMAKE_CURRENT_LIST_DIR}/../debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog})
# Its lines as a list: a semicolon would split a line, and a bracket join lines, so both stand
# as characters no changelog holds until a change is written out.
file(READ ${changelog} changelog_text)
string(ASCII 29 open_bracket)
string(ASCII 30 close_bracket)
string(ASCII 31 semicolon)
string(REPLACE ";" "${semicolon}" changelog_text "${changelog_text}")
string(REPLACE "[" "${open_bracket}" changelog_text "${changelog_text}")
string(REPLACE "]" "${close_bracket}" changelog_text "${changelog_text}")
string(REPLACE "\n" ";" changelog_lines "${changelog_text}")
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
set(entry_version "")
set(entry_changes "")
set(change "")
set(TAVELLINE_RELEASES "")

# The change being read, a list item of the entry's notes, its text escaped for XML.
macro(end_change)
  if(NOT change STREQUAL "")
    string(REPLACE "${semicolon}" ";" change "${change}")
    string(REPLACE "${open_bracket}" "[" change "${change}")
    string(REPLACE "${close_bracket}" "]" change "${change}")
    string(REPLACE "&" "&amp;" change "${change}")
    string(REPLACE "<" "&lt;" change "${change}")
    string(REPLACE ">" "&gt;" change "${change}")
    string(APPEND entry_changes "\n          <li>${change}</li>")
    set(change "")
  endif()
endmacro()

foreach(line IN LISTS changelog_lines)
  if(line MATCHES "^tavelline \\(([^)]+)\\) ")
    set(entry_version "${CMAKE_MATCH_1}")
    set(entry_changes "")
  elseif(NOT entry_version STREQUAL "" AND line MATCHES "^  +[*+-] +(.*[^ ]) *$")
    # A change, or a change within one: each an item, since AppStream's lists do not nest.
    end_change()
    set(change "${CMAKE_MATCH_1}")
  elseif(NOT change STREQUAL "" AND line MATCHES "^    +(.*[^ ]) *$")
    string(APPEND change " ${CMAKE_MATCH_1}")
  elseif(line MATCHES "^ *$" OR line MATCHES "^  ${open_bracket}.*${close_bracket} *$")
    # A blank line, or the name of whoever made the changes that follow.
    end_change()
  elseif(line MATCHES "^ -- .*>  [A-Z][a-z][a-z], +([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    if(entry_version STREQUAL "")
      message(FATAL_ERROR "${changelog}: a trailer line without an entry: ${line}")
    endif()
    set(day "${CMAKE_MATCH_1}")
    set(year "${CMAKE_MATCH_3}")
    list(FIND months "${CMAKE_MATCH_2}" month)
    if(month LESS 0)
      message(FATAL_ERROR "${changelog}: no month in: ${line}")
    endif()
    math(EXPR month "${month} + 1")
    string(LENGTH "${month}" length)
    if(length EQUAL 1)
      string(PREPEND month 0)
    endif()
    string(LENGTH "${day}" length)
    if(length EQUAL 1)
      string(PREPEND day 0)
    endif()
    if(NOT DEFINED TAVELLINE_VERSION)
      set(TAVELLINE_VERSION "${entry_version}")
      set(TAVELLINE_RELEASE_DATE "${year}-${month}-${day}")
    else()
      string(APPEND TAVELLINE_RELEASES "\n    ")
    endif()
    end_change()
    if(entry_changes STREQUAL "")
      message(FATAL_ERROR "${changelog}: the entry of ${entry_version} lists no change")
    endif()
    string(APPEND TAVELLINE_RELEASES "<release version=\"${entry_version}\" date=\"${year}-${month}-${day}\">
      <description>
        <ul>${entry_changes}
        </ul>
      </description>
    </release>")
    set(entry_version "")
  endif()
endforeach()
# An epoch ("1:") is left out, and so is what follows the numbers ("~rc1").
if(NOT DEFINED TAVELLINE_VERSION OR NOT TAVELLINE_VERSION MATCHES "^([0-9]+:)?([0-9]+(\\.[0-9]+)*)")
  message(FATAL_ERROR "${changelog}: no entry with a version that starts with a number")
endif()
set(TAVELLINE_CMAKE_VERSION "${CMAKE_MATCH_2}")
