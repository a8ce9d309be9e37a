# The data-folder test starts the stand-in service's program.
add_dependencies(${target} devservice)
