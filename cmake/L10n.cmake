# Message catalogues: the committed data in app/generated/l10n/data is checked and turned into
# lookup tables and the S accessors at build time. The check fails the build when the data
# break the catalogue rules.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(L10N_DATA_DIR ${PROJECT_SOURCE_DIR}/app/generated/l10n/data)
set(L10N_OUT_DIR ${CMAKE_BINARY_DIR}/generated/l10n)
set(L10N_GENERATOR ${PROJECT_SOURCE_DIR}/scripts/l10n/gen_catalogues.py)
set(L10N_OUTPUTS
  ${L10N_OUT_DIR}/s.h
  ${L10N_OUT_DIR}/s_accessors.cpp
  ${L10N_OUT_DIR}/catalogue_tables.cpp)
file(GLOB L10N_DATA CONFIGURE_DEPENDS ${L10N_DATA_DIR}/*.tsv)

add_custom_command(
  OUTPUT ${L10N_OUTPUTS}
  COMMAND Python3::Interpreter ${L10N_GENERATOR} --data ${L10N_DATA_DIR} --out ${L10N_OUT_DIR}
  DEPENDS ${L10N_GENERATOR} ${PROJECT_SOURCE_DIR}/scripts/l10n/catalogue_io.py ${L10N_DATA}
  COMMENT "Checking the message catalogues and generating the S accessors"
  VERBATIM)
add_custom_target(l10n_generated DEPENDS ${L10N_OUTPUTS})

target_sources(appfoundation PRIVATE ${L10N_OUTPUTS})
add_dependencies(appfoundation l10n_generated)
