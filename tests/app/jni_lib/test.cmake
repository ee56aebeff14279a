# The game stepped by a host (no VM) and, end to end, the Java desktop host driving the
# built library in `java` processes, with small Java drivers of its own (the burst, the
# natives' refusals).
target_link_libraries(${name} PRIVATE cb_hosted)
find_package(Java 17 REQUIRED COMPONENTS Runtime Development)
include(UseJava)
set(CMAKE_JAVA_COMPILE_FLAGS --release 17 -Xlint:all -Werror)
add_jar(cb_host_test_java SOURCES ${dir}/java/citybus/hosttest/MessageBurst.java
  ${dir}/java/citybus/hosttest/NativeChecks.java
  INCLUDE_JARS cb_host_java OUTPUT_NAME citybus-host-test)
get_target_property(CB_HOST_TEST_JAR cb_host_test_java JAR_FILE)
add_dependencies(${name} citybus_jni cb_host_java cb_host_test_java)
target_compile_definitions(${name} PRIVATE
  CITYBUS_JNI_LIB="$<TARGET_FILE:citybus_jni>"
  CITYBUS_HOST_JAR="${CB_HOST_JAR}"
  CITYBUS_HOST_TEST_JAR="${CB_HOST_TEST_JAR}"
  CITYBUS_JAVA="${Java_JAVA_EXECUTABLE}")
# Under the sanitizers the library needs their runtime loaded first into a `java` that has
# none of its own, and the C++ runtime with it: the sanitizer finds the C++ functions it
# wraps (throwing) only among the libraries there when it starts.
if(CITYBUS_SANITIZE)
  set(CB_PRELOAD "")
  foreach(lib libasan.so libstdc++.so)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${lib}
      OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
    file(REAL_PATH ${found} found)
    list(APPEND CB_PRELOAD ${found})
  endforeach()
  list(JOIN CB_PRELOAD ":" CB_PRELOAD)
  target_compile_definitions(${name} PRIVATE CITYBUS_SANITIZER_PRELOAD="${CB_PRELOAD}")
endif()
