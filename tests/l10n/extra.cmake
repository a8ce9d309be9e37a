# The catalogue-check tests run the build's generator on altered copies of the data.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
target_compile_definitions(${target} PRIVATE
  TELVI_L10N_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  TELVI_PYTHON="${Python3_EXECUTABLE}")
