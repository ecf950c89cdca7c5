# Included right after project() in the cross build (run.sh passes it as
# CMAKE_PROJECT_kelvara_INCLUDE): GoogleTest compiled from the sources that
# Debian's libgtest-dev ships, standing in for find_package(GTest).
set(KELVARA_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the cross build")
if(EXISTS ${KELVARA_GTEST_SOURCE}/CMakeLists.txt)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  include(FetchContent)
  FetchContent_Declare(GTest SOURCE_DIR ${KELVARA_GTEST_SOURCE} OVERRIDE_FIND_PACKAGE)
  FetchContent_MakeAvailable(GTest)
endif()

# Test lists are read when ctest runs, not right after linking, so building
# never starts Wine.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
