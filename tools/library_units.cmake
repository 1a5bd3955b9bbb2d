# Compiles a library's .cpp files a few at a time: each unit parses the standard, Qt and program headers once
# for several files, which is most of what a library file costs to compile.
#
# A unit includes its files one after another by their path in the source tree (never an absolute path), so
# clones in other folders produce the same units and share the compiler cache. A file is put in a unit by a
# hash of its path: adding or removing a file changes only the unit it lands in (unless the number of units
# changes), and editing a file changes no unit's text. The globs that list the files rerun the configure step
# when a file is added or removed, which remakes the units.
#
# Unlike a test file, a library file cannot be wrapped in a namespace of its own, so the names one file keeps
# to itself are seen by the files after it in its unit: tools/check-units.py fails the build when two files of
# one unit share such a name. Rename it inside the file, or list the file below to compile it alone.

include(${CMAKE_CURRENT_LIST_DIR}/unit_files.cmake)

option(KORVANTIS_LIBRARY_UNITS "Compile the libraries' files in units of several files" ON)
# Eight files a unit: after one file's edit its unit recompiles in 13-21 s of CPU against 8 s for the file
# alone, and the header parsing it shares is most of the saving already; sixteen would double the wait and
# meet more shared names.
set(KV_LIBRARY_FILES_PER_UNIT 8 CACHE STRING "Library files compiled together in one unit")

# Files compiled alone (paths relative to the source tree): each shares a file-local name with another file
# its unit would hold, most the one-line helpers Q and S that many forms keep.
set(KV_LIBRARY_FILES_ALONE
  src/collection/erasing.cpp
  src/collection/history_checks.cpp
  src/collection/history_services.cpp
  src/collection/repair_registries.cpp
  src/collection/resets.cpp
  src/collection/retention.cpp
  src/collection/subset_learning.cpp
  src/collection/subset_operations.cpp
  src/collection/titles.cpp
  src/collection/tree.cpp
  src/collection/tree_editing.cpp
  src/components/component_data.cpp
  src/components/component_registry_links.cpp
  src/components/element_text.cpp
  src/components/element_text_block.cpp
  src/element_window/articles.cpp
  src/element_window/element_window_core.cpp
  src/element_window/ui/el_wind_templates.cpp
  src/element_window/ui/image_download_dialog.cpp
  src/exchange/filter_collection.cpp
  src/exchange/program_state.cpp
  src/exchange/text_similarity.cpp
  src/exchange/ui/html_export_dialog.cpp
  src/exchange/ui/import_txt_dlg.cpp
  src/exchange/ui/mail_import_dialog.cpp
  src/exchange/ui/web_import_dialog.cpp
  src/exchange/web_import.cpp
  src/exchange/xml_exchange.cpp
  src/foundation/stopwatch.cpp
  src/foundation/ui/progress_form.cpp
  src/foundation/ui/small_dialogs_choice.cpp
  src/foundation/ui/small_dialogs_input.cpp
  src/foundation/ui/system_ui.cpp
  src/navigation/ui/contents_model.cpp
  src/navigation/ui/contents_window.cpp
  src/navigation/ui/element_filter_dialog.cpp
  src/navigation/ui/find_dialog.cpp
  src/navigation/ui/task_manager.cpp
  src/plan_sleep/ui/plan_window.cpp
  src/plan_sleep/ui/sleep_window.cpp
  src/platform/mail_compose.cpp
  src/platform/mail_reading.cpp
  src/platform/media_device.cpp
  src/registries/ui/category_editor.cpp
  src/registries/ui/registry_form.cpp
  src/registries/ui/registry_form_commands.cpp
  src/registries/ui/registry_form_panes.cpp
  src/registries/ui/registry_form_search.cpp
  src/registries/ui/tasklist_editor.cpp
  src/registries/ui/translation_export_dlg.cpp
  src/scheduling/ui/element_parameters_task.cpp
  src/scheduling/ui/postpone_dialog.cpp
  src/scheduling/ui/priority_dialog.cpp
  src/scheduling/ui/simulation_dialog.cpp
  src/scheduling/ui/tool_dialogs.cpp
  src/shell/sample_collection.cpp
  src/shell/ui/kr_main.cpp
  src/shell/ui/kr_main_categories.cpp
  src/shell/ui/kr_main_menus.cpp
  src/shell/ui/layouts_dialog.cpp
  src/shell/ui/localization_ui.cpp
  src/shell/ui/main_timers.cpp
  src/shell/ui/options_dialog.cpp
  src/shell/ui/questionnaire_dialog.cpp
  src/shell/ui/tips_dialog.cpp
  src/shell/ui/window_links.cpp
  src/statistics/statistics_rows.cpp
  src/statistics/ui/graph_painter.cpp
  src/statistics/ui/statistics_window.cpp
  src/statistics/ui/workload_window.cpp
)

function(kv_library_units out name)
  if(NOT KORVANTIS_LIBRARY_UNITS)
    set(${out} ${ARGN} PARENT_SCOPE)
    return()
  endif()
  set(alone)
  set(grouped)
  foreach(file ${ARGN})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${file})
    if(NOT rel MATCHES "\\.cpp$")
      list(APPEND alone ${file})
    elseif(rel IN_LIST KV_LIBRARY_FILES_ALONE)
      list(APPEND alone ${file})
    else()
      list(APPEND grouped ${rel})
    endif()
  endforeach()
  list(LENGTH grouped count)
  math(EXPR unit_count "(${count} + ${KV_LIBRARY_FILES_PER_UNIT} - 1) / ${KV_LIBRARY_FILES_PER_UNIT}")
  set(units ${alone})
  if(unit_count EQUAL 0)
    set(${out} ${units} PARENT_SCOPE)
    return()
  endif()
  foreach(k RANGE 1 ${unit_count})
    set(members_${k})
  endforeach()
  foreach(rel ${grouped})
    kv_unit_index(${rel} ${unit_count} value)
    list(APPEND members_${value} ${rel})
  endforeach()

  set(unit_dir ${CMAKE_BINARY_DIR}/library_units)
  set(made)
  foreach(k RANGE 1 ${unit_count})
    list(LENGTH members_${k} size)
    if(size EQUAL 0)
      continue()
    elseif(size EQUAL 1)
      # A unit of one file is the file itself.
      list(APPEND units ${CMAKE_SOURCE_DIR}/${members_${k}})
      continue()
    endif()
    list(SORT members_${k})
    set(content "// Generated from the files below; see tools/library_units.cmake.\n")
    foreach(rel ${members_${k}})
      string(APPEND content "#include \"${rel}\"\n")
    endforeach()
    set(unit ${unit_dir}/${name}_${k}.cpp)
    kv_write_unit(${unit} "${content}")
    # GCC takes the included files for headers and warns of every class whose member's type lies in the
    # file's anonymous namespace; compiled alone the file is the main file and the warning never fires.
    set_source_files_properties(${unit} PROPERTIES COMPILE_OPTIONS $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    list(APPEND units ${unit})
    list(APPEND made ${unit})
  endforeach()
  # Units of an earlier configure that this one no longer makes would only mislead.
  file(GLOB earlier ${unit_dir}/${name}_*.cpp)
  foreach(unit ${earlier})
    if(unit MATCHES "/${name}_[0-9]+\\.cpp$" AND NOT unit IN_LIST made)
      file(REMOVE ${unit})
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY KV_LIBRARY_UNIT_FILES ${made})
  set(${out} ${units} PARENT_SCOPE)
endfunction()
