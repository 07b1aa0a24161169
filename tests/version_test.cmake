# Fails unless the newest entries of the Debian changelog and of the AppStream releases name
# VERSION, the CMake project version.
file(STRINGS ${CHANGELOG} changelog LIMIT_COUNT 1)
string(REGEX MATCH "^tavelline \\(([^)]*)\\)" _ "${changelog}")
set(changelog_version "${CMAKE_MATCH_1}")

file(READ ${METAINFO} metainfo)
string(REGEX MATCH "<release [^>]*version=\"([^\"]*)\"" _ "${metainfo}")
set(metainfo_version "${CMAKE_MATCH_1}")

if(NOT changelog_version STREQUAL VERSION OR NOT metainfo_version STREQUAL VERSION)
  message(FATAL_ERROR "version mismatch: CMake project ${VERSION}, debian/changelog "
                      "'${changelog_version}', AppStream release '${metainfo_version}'")
endif()
message(STATUS "version ${VERSION} everywhere")
