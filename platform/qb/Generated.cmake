# The pinyin table of GetHeadPYs, generated from Debian's unicode-data (Unihan kMandarin).
find_package(BZip2 REQUIRED)
set(ROLLCALL_UNIHAN_READINGS /usr/share/unicode/Unihan_Readings.txt.bz2
    CACHE FILEPATH "Unihan readings (bzip2), package unicode-data")
if(NOT EXISTS ${ROLLCALL_UNIHAN_READINGS})
  message(FATAL_ERROR "${ROLLCALL_UNIHAN_READINGS} not found: install the package unicode-data")
endif()

add_executable(PinyinTableGen ${CMAKE_CURRENT_SOURCE_DIR}/tools/PinyinTableGen.cpp)
set_target_properties(PinyinTableGen PROPERTIES AUTOMOC OFF
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
target_link_libraries(PinyinTableGen PRIVATE Qt6::Core BZip2::BZip2)

set(QB_PINYIN_TABLE ${CMAKE_CURRENT_BINARY_DIR}/PinyinTable.cpp)
add_custom_command(OUTPUT ${QB_PINYIN_TABLE}
  COMMAND PinyinTableGen ${ROLLCALL_UNIHAN_READINGS} ${QB_PINYIN_TABLE}
  DEPENDS PinyinTableGen ${ROLLCALL_UNIHAN_READINGS}
  COMMENT "Generating the pinyin table from Unihan"
  VERBATIM)
target_sources(qb PRIVATE ${QB_PINYIN_TABLE})
set_source_files_properties(${QB_PINYIN_TABLE} PROPERTIES SKIP_AUTOMOC ON)
