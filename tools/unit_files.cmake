# What the test and library units share: the unit a file goes to, and writing a unit's text.
include_guard(GLOBAL)

# The unit (1..count) a file goes to, by a hash of its path in the tree: adding a file changes only the unit
# it lands in.
function(kv_unit_index rel count out)
  string(MD5 hash ${rel})
  string(SUBSTRING ${hash} 0 6 head)
  math(EXPR value "0x${head} % ${count} + 1")
  set(${out} ${value} PARENT_SCOPE)
endfunction()

# Written only when it changes, so that a new configure run rebuilds nothing.
function(kv_write_unit unit content)
  set(old "")
  if(EXISTS ${unit})
    file(READ ${unit} old)
  endif()
  if(NOT old STREQUAL content)
    file(WRITE ${unit} "${content}")
  endif()
endfunction()
