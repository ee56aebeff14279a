# The JNI tests start a JVM in the test process: they link libjvm (only this program
# does) and load the built Java host from its jar.
find_package(JNI REQUIRED COMPONENTS JVM)
target_link_libraries(${name} PRIVATE JNI::JVM)
add_dependencies(${name} cb_host_java)
target_compile_definitions(${name} PRIVATE CITYBUS_HOST_JAR="${CB_HOST_JAR}")
