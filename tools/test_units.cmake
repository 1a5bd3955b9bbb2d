# Compiles a test program's files a few at a time: each unit parses the Qt, GoogleTest and program headers once
# for several test files, which is most of what a test file costs to compile.
#
# A unit includes every header its files include first, at global scope, then each file inside a namespace of
# its own, so that helpers and anonymous namespaces of different files never meet. Units name the files
# relative to the source tree, so clones in other folders produce the same units and share the compiler cache.
# A file is put in a unit by a hash of its name: adding a file changes only the unit it lands in.

include(${CMAKE_CURRENT_LIST_DIR}/unit_files.cmake)

set(KV_TEST_FILES_PER_UNIT 16)

# Files that cannot live inside a namespace (C linkage) compile alone.
function(kv_compiles_alone file out)
  file(STRINGS ${file} c_linkage REGEX "extern \"C\"")
  if(c_linkage)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

function(kv_test_units out name)
  set(alone)
  set(grouped)
  foreach(file ${ARGN})
    kv_compiles_alone(${file} is_alone)
    if(is_alone)
      list(APPEND alone ${file})
    else()
      list(APPEND grouped ${file})
    endif()
  endforeach()
  list(LENGTH grouped count)
  math(EXPR unit_count "(${count} + ${KV_TEST_FILES_PER_UNIT} - 1) / ${KV_TEST_FILES_PER_UNIT}")
  if(unit_count EQUAL 0)
    set(${out} ${alone} PARENT_SCOPE)
    return()
  endif()

  foreach(k RANGE 1 ${unit_count})
    set(members_${k})
  endforeach()
  foreach(file ${grouped})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${file})
    kv_unit_index(${rel} ${unit_count} value)
    list(APPEND members_${value} ${rel})
  endforeach()

  set(units ${alone})
  set(unit_dir ${CMAKE_BINARY_DIR}/test_units)
  foreach(k RANGE 1 ${unit_count})
    if(NOT members_${k})
      continue()
    endif()
    list(SORT members_${k})
    set(includes)
    set(bodies)
    set(i 0)
    foreach(rel ${members_${k}})
      file(STRINGS ${CMAKE_SOURCE_DIR}/${rel} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
      foreach(line ${lines})
        string(STRIP "${line}" line)
        list(FIND includes "${line}" seen)
        if(seen EQUAL -1)
          list(APPEND includes "${line}")
        endif()
      endforeach()
      math(EXPR i "${i} + 1")
      string(APPEND bodies "namespace kv_unit_${i} {\n#include \"${rel}\"\n}  // namespace kv_unit_${i}\n")
    endforeach()
    string(JOIN "\n" head ${includes})
    set(content "// Generated from the test files below; see tools/test_units.cmake.\n${head}\n\n${bodies}")
    set(unit ${unit_dir}/${name}_${k}.cpp)
    kv_write_unit(${unit} "${content}")
    # GCC takes the included test files for headers and warns of every test whose fixture lies in the
    # file's anonymous namespace; here each file's namespace is its own, so the warning tells nothing.
    set_source_files_properties(${unit} PROPERTIES COMPILE_OPTIONS $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    list(APPEND units ${unit})
  endforeach()
  set(${out} ${units} PARENT_SCOPE)
endfunction()
