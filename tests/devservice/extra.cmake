# The program itself is started by the tests of its command line and data folder.
add_dependencies(${target} devservice)
