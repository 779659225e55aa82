# Turns the official list of tax office codes (resources/tax_offices.tsv: code,
# official name, name in ordinary letter case) into the rows of the table that
# logic/tax_offices.cpp compiles in, so the program never runs without it.
function(tarvalo_generate_tax_offices tsv out)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${tsv})
  file(STRINGS ${tsv} lines ENCODING UTF-8)
  set(rows "")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^([0-9][0-9][0-9][0-9])\t([^\t\"\\\\]+)\t([^\t\"\\\\]+)$")
      message(FATAL_ERROR "tax_offices.tsv: unreadable line '${line}'")
    endif()
    string(APPEND rows "    {\"${CMAKE_MATCH_1}\", \"${CMAKE_MATCH_2}\", \"${CMAKE_MATCH_3}\"},\n")
  endforeach()
  file(CONFIGURE OUTPUT ${out} CONTENT "// Generated from resources/tax_offices.tsv; edit that file.\n${rows}" @ONLY)
endfunction()
