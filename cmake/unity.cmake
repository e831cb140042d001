# Unity batches: a target's sources compile a few at a time as one translation unit each, so the
# headers they share (Qt, QCoro, nlohmann's JSON, GoogleTest, the layers' own) are read, their
# templates instantiated and their inline functions compiled once per batch instead of once per
# file. tools/build/unity_batches.py forms the batches so that no name one file keeps to itself
# reaches another file of its batch (files that would clash go to different batches; nothing is
# renamed or hidden). The batch files name their members by relative paths, so a second checkout
# of the same commit compiles the same text and the compiler cache serves it.
#
#   velmora_unity(<target>...)   marks targets whose sources may be batched
#   velmora_unity(TESTS <target>...)   the same for test programs, whose batches may be larger
#   velmora_unity_apply()        forms the batches; called once, after every target is defined
#
# A source with settings of its own (COMPILE_DEFINITIONS, COMPILE_OPTIONS) or marked
# SKIP_UNITY_BUILD_INCLUSION compiles on its own, as do generated sources, a source that includes its
# own moc output and one that defines main (the tests' main in a static library is linked only
# into programs without one of their own).
# -DVELMORA_UNITY=OFF compiles every file on its own (an editor's compile_commands.json then lists
# each file, where it lists the batches otherwise).

option(VELMORA_UNITY "Compile each target's sources in batches, one translation unit a batch" ON)
# Sixteen a batch for the library's layers, the runner, the sandbox and the tests' support library:
# the library built from nothing took 10 % less CPU time than with eight (the clash rules leave 71
# batches of its layers instead of 83), and its largest batch compiles in about 0.6 GB.
set(VELMORA_UNITY_BATCH 16 CACHE STRING "Most sources in one unity batch")
# Test programs compile without optimisation (VELMORA_TEST_OPTIMIZE), so a batch of them costs less
# time and memory than one of the library's, and their headers (QtTest, GoogleTest, the widgets) are
# the dearest to read: up to twenty-four a batch (the largest test compile takes about 1.6 GB).
set(VELMORA_UNITY_TEST_BATCH 24 CACHE STRING "Most sources in one unity batch of a test program")

function(velmora_unity)
  set(size ${VELMORA_UNITY_BATCH})
  set(targets ${ARGN})
  if(ARGV0 STREQUAL "TESTS")
    set(size ${VELMORA_UNITY_TEST_BATCH})
    list(POP_FRONT targets)
  endif()
  foreach(target IN LISTS targets)
    set_property(TARGET ${target} PROPERTY VELMORA_UNITY_BATCH ${size})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY VELMORA_UNITY_TARGETS ${targets})
endfunction()

function(velmora_unity_apply)
  if(NOT VELMORA_UNITY)
    return()
  endif()
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(out ${CMAKE_BINARY_DIR}/unity)
  set(tool ${CMAKE_SOURCE_DIR}/tools/build/unity_batches.py)
  get_property(targets GLOBAL PROPERTY VELMORA_UNITY_TARGETS)
  set(manifest "")
  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  set(members)
  foreach(target IN LISTS targets)
    get_target_property(size ${target} VELMORA_UNITY_BATCH)
    get_target_property(sources ${target} SOURCES)
    get_target_property(dir ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
      if(NOT source MATCHES "\\.cpp$" OR source MATCHES "\\$<")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} NORMALIZE OUTPUT_VARIABLE path)
      set(own FALSE)
      foreach(property IN ITEMS COMPILE_DEFINITIONS COMPILE_OPTIONS SKIP_UNITY_BUILD_INCLUSION GENERATED)
        get_source_file_property(value ${path} TARGET_DIRECTORY ${target} ${property})
        if(value)
          set(own TRUE)
        endif()
      endforeach()
      if(NOT own AND NOT path MATCHES "/autogen/" AND EXISTS ${path})
        string(APPEND manifest "${target}\t${size}\t${path}\n")
        list(APPEND members ${path})
      endif()
    endforeach()
    # The moc output of the target's headers (one file that includes every moc file) is read as
    # part of a batch: as a unit of its own it read the layer's headers once more for itself.
    get_target_property(automoc ${target} AUTOMOC)
    if(automoc AND NOT multi_config)
      get_target_property(autogen_dir ${target} AUTOGEN_BUILD_DIR)
      if(NOT autogen_dir)
        get_target_property(binary_dir ${target} BINARY_DIR)
        set(autogen_dir ${binary_dir}/${target}_autogen)
      endif()
      string(APPEND manifest "${target}\tmoc\t${autogen_dir}/mocs_compilation.cpp\n")
    endif()
  endforeach()
  file(MAKE_DIRECTORY ${out})
  file(CONFIGURE OUTPUT ${out}/manifest.txt CONTENT "${manifest}")
  # The project's headers, whose declarations the grouping reads, and the folders their quoted
  # includes name them from (app/'s layers, tests/ and the checkout itself, as the include roots
  # and test targets see them).
  set(header_folders ${CMAKE_SOURCE_DIR}/app ${CMAKE_SOURCE_DIR}/engine ${CMAKE_SOURCE_DIR}/tests
    ${CMAKE_SOURCE_DIR}/tools/sandbox ${CMAKE_SOURCE_DIR}/runner ${CMAKE_SOURCE_DIR}/bench)
  set(include_roots "${CMAKE_SOURCE_DIR}/app;${CMAKE_SOURCE_DIR}/tests;${CMAKE_SOURCE_DIR}")
  execute_process(
    COMMAND ${Python3_EXECUTABLE} ${tool} write ${out}/manifest.txt ${out} "${include_roots}" ${header_folders}
    COMMAND_ERROR_IS_FATAL ANY)
  include(${out}/batches.cmake)
  foreach(target IN LISTS targets)
    if(unity_batches_${target})
      target_sources(${target} PRIVATE ${unity_batches_${target}})
      set_source_files_properties(${unity_members_${target}} ${unity_mocs_${target}} TARGET_DIRECTORY ${target}
        PROPERTIES HEADER_FILE_ONLY ON)
      # g++ spares the main file of a unit its warning about a type with linkage (a coroutine's
      # frame) holding one of the anonymous namespace, as a source's own types cannot be defined
      # twice; in a batch every source but the batch file is an included one.
      set_source_files_properties(${unity_batches_${target}} TARGET_DIRECTORY ${target}
        PROPERTIES COMPILE_OPTIONS $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
      add_dependencies(${target} velmora_unity_check)
    endif()
  endforeach()

  # The batches were formed from the files as they were at configure time. Before anything compiles,
  # a check reads the changed files again; when a batch's files now clash it fails the build and
  # marks the configuration stale, so the next build forms the batches anew.
  set(stale ${out}/regroup)
  if(NOT EXISTS ${stale})
    file(TOUCH ${stale})
  endif()
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${stale} ${tool})
  set(headers)
  foreach(folder IN LISTS header_folders)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${folder}/*.h)
    list(APPEND headers ${found})
  endforeach()
  list(REMOVE_DUPLICATES members)
  add_custom_command(OUTPUT ${out}/check.stamp
    COMMAND ${Python3_EXECUTABLE} ${tool} check ${out} ${out}/check.stamp ${stale}
    DEPENDS ${tool} ${members} ${headers}
    COMMENT "Checking the unity batches"
    VERBATIM)
  add_custom_target(velmora_unity_check DEPENDS ${out}/check.stamp)
endfunction()
