# Layers that the build keeps. Each layer under src/ is a static library
# labels_NAME that sees, through its own include tree, only its own folder
# and the folders of the layers below it, so a wrong-way include is not
# found. labels_NAME_layer_check links every object of the layer against
# only those layers, so a wrong-way call, even through a declaration of
# its own, is an undefined reference. The checks build with the tests.
#
#   labels_layer(NAME [USES LAYER...] [LIBS LIBRARY...])
#
# LIBS are outside libraries the layer's code uses (headers and link).

define_property(GLOBAL PROPERTY labels_layers
                BRIEF_DOCS "The layers, lowest first")

# Writes the layer's include tree: a symlink per folder it may see.
function(labels_include_tree root)
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root})
  foreach(folder IN LISTS ARGN)
    cmake_path(GET folder FILENAME link)
    file(CREATE_LINK ${folder} ${root}/${link} SYMBOLIC)
  endforeach()
endfunction()

# The layers NAME may use: those it names and everything below them.
function(labels_layer_closure out)
  set(closure "")
  foreach(used IN LISTS ARGN)
    if(NOT TARGET labels_${used})
      message(FATAL_ERROR "layer ${used} is used before it is declared")
    endif()
    get_property(below GLOBAL PROPERTY labels_below_${used})
    list(APPEND closure ${used} ${below})
  endforeach()
  list(REMOVE_DUPLICATES closure)
  set(${out} ${closure} PARENT_SCOPE)
endfunction()

function(labels_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 layer "" "" "USES;LIBS")
  labels_layer_closure(below ${layer_USES})
  set_property(GLOBAL PROPERTY labels_below_${name} ${below})
  set_property(GLOBAL APPEND PROPERTY labels_layers ${name})

  set(folders ${name} ${below})
  list(TRANSFORM folders PREPEND ${PROJECT_SOURCE_DIR}/src/)
  set(root ${PROJECT_BINARY_DIR}/layers/${name})
  labels_include_tree(${root} ${folders})

  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${name}/*.cpp)
  add_library(labels_${name} STATIC ${sources})
  target_include_directories(labels_${name} PUBLIC ${root})
  set(used_targets ${layer_USES})
  list(TRANSFORM used_targets PREPEND labels_)
  target_link_libraries(labels_${name} PUBLIC ${used_targets} ${layer_LIBS})

  if(LABELS_TESTS)
    labels_layer_check(${name})
  endif()
endfunction()

# A program made of every object of the layer and nothing above it.
function(labels_layer_check name)
  set(stub ${PROJECT_BINARY_DIR}/layers/check_main.cpp)
  if(NOT EXISTS ${stub})
    file(WRITE ${stub} "int main() { return 0; }\n")
  endif()
  add_executable(labels_${name}_layer_check ${stub})
  target_link_libraries(labels_${name}_layer_check PRIVATE
                        "$<LINK_LIBRARY:WHOLE_ARCHIVE,labels_${name}>")
endfunction()
