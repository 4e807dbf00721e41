# Every .cpp below the given folders belongs to the target; new files need no
# edit of the build files.
function(orvane_collect_sources out)
  set(result)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND result ${found})
  endforeach()
  list(SORT result)
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# A target's include path holds links to the src/ folders it adds, nothing
# else; the targets it links to bring theirs. So orvane-core cannot reach web/,
# views/ or app/ headers, nor orvane-web views/ or app/: such an include fails
# to compile. scripts/check-layers checks the order inside orvane-core.
function(orvane_layer_includes target)
  set(dir ${CMAKE_BINARY_DIR}/layers/${target})
  file(REMOVE_RECURSE ${dir})
  file(MAKE_DIRECTORY ${dir})
  foreach(layer IN LISTS ARGN)
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${layer} ${dir}/${layer} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC ${dir})
endfunction()
