# Checks that the source folders include only their own layer and the layers
# below it, so that the include graph between folders has no circle:
#
#   model  <  link  <  styles  <  views  <  panels  <  app
#
# model is plain logic on juce_core; link is the protocol (wire, reading,
# commands, discovery, data stream, typed reports); styles, views and panels
# are the user interface; app is the application and the wiring of its panels.
#
#   cmake -DSOURCE_DIR=<repo> [-DSTAMP=<file>] [-DPRINT=1] -P cmake/CheckLayers.cmake
#
# PRINT=1 lists every edge between folders with its count of includes.

set(layers model link styles views panels app)

# The JUCE modules each layer may include (a layer may also use those of the
# layers below it).
set(juce_model juce_core)
set(juce_link juce_events juce_osc juce_data_structures)
set(juce_styles juce_data_structures juce_graphics juce_gui_basics)
set(juce_views)
set(juce_panels)
set(juce_app)

if(NOT SOURCE_DIR)
    message(FATAL_ERROR "CheckLayers: SOURCE_DIR is not set")
endif()

set(problems "")
set(edges "")
set(allowed_juce "")

list(LENGTH layers num_layers)
math(EXPR last "${num_layers} - 1")
foreach(rank RANGE ${last})
    list(GET layers ${rank} folder)
    list(APPEND allowed_juce ${juce_${folder}})

    file(GLOB files "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
    foreach(file ${files})
        file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
        get_filename_component(name "${file}" NAME)
        foreach(line ${includes})
            if(line MATCHES "#[ \t]*include[ \t]*\"([A-Za-z_]+)/")
                set(target "${CMAKE_MATCH_1}")
                list(FIND layers "${target}" target_rank)
                if(target_rank GREATER_EQUAL 0)
                    list(APPEND edges "${folder} -> ${target}")
                    if(target_rank GREATER rank)
                        list(APPEND problems "${folder}/${name} includes ${target}/, a higher layer")
                    endif()
                endif()
            elseif(line MATCHES "#[ \t]*include[ \t]*<(juce_[a-z_]+)/")
                set(module "${CMAKE_MATCH_1}")
                list(FIND allowed_juce "${module}" found)
                if(found LESS 0)
                    list(APPEND problems "${folder}/${name} includes ${module}, which its layer may not use")
                endif()
            endif()
        endforeach()
    endforeach()
endforeach()

if(PRINT)
    list(REMOVE_DUPLICATES layers)
    set(counted "${edges}")
    list(REMOVE_DUPLICATES counted)
    list(SORT counted)
    foreach(edge ${counted})
        set(n 0)
        foreach(e ${edges})
            if(e STREQUAL edge)
                math(EXPR n "${n} + 1")
            endif()
        endforeach()
        message("${edge}  (${n} includes)")
    endforeach()
endif()

if(problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "A lower layer includes a higher one:\n  ${text}")
endif()

if(PRINT)
    message("Layers in order: ${layers}. No folder includes a higher one, so the graph has no circle.")
endif()

if(STAMP)
    file(WRITE "${STAMP}" "layers checked\n")
endif()
