# oneTBB built from its source as a static library, for a module that must not
# need libtbb on the machine that loads it. find_package(TBB) in the layers
# then finds this build: an empty config in the redirect folder, which
# find_package reads first, stands for the TBB::tbb target made here.
if(NOT EXISTS ${MORLIN_TBB_SOURCE_DIR}/src/tbb/CMakeLists.txt)
  message(FATAL_ERROR "MORLIN_TBB_SOURCE_DIR (${MORLIN_TBB_SOURCE_DIR}) is not oneTBB's source")
endif()
block(SCOPE_FOR VARIABLES)
  # oneTBB's own options take these values rather than resetting them.
  set(CMAKE_POLICY_DEFAULT_CMP0077 NEW)
  set(BUILD_SHARED_LIBS OFF)
  set(TBB_TEST OFF)
  set(TBB_EXAMPLES OFF)
  set(TBB_STRICT OFF)
  set(TBBMALLOC_BUILD OFF)
  set(TBB_DISABLE_HWLOC_AUTOMATIC_SEARCH ON)
  set(TBB_INSTALL OFF)
  # Build it, rather than look for the config that the layers' find_package
  # left in TBB_DIR on the configure before.
  set(TBB_FIND_PACKAGE OFF)
  set(TBB_DIR "")
  # Hidden like the rest of the module; --exclude-libs hides it on ELF too.
  set(CMAKE_CXX_VISIBILITY_PRESET hidden)
  # Its warnings are not this project's to fix.
  set(CMAKE_CXX_FLAGS "${CMAKE_CXX_FLAGS} -w")
  add_subdirectory(${MORLIN_TBB_SOURCE_DIR} ${CMAKE_BINARY_DIR}/onetbb EXCLUDE_FROM_ALL SYSTEM)
endblock()
if(NOT TARGET TBB::tbb)
  message(FATAL_ERROR "${MORLIN_TBB_SOURCE_DIR} made no TBB::tbb target")
endif()
file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/tbb-config.cmake
     "# TBB::tbb is the static build of ${MORLIN_TBB_SOURCE_DIR}.\n")
file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/tbb-config-version.cmake
     "set(PACKAGE_VERSION_COMPATIBLE TRUE)\nset(PACKAGE_VERSION_EXACT TRUE)\n")
